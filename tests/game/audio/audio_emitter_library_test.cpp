// The emitter library over a fake item database: its readiness steps and
// texts, the loaded data's scope as the resource context, the release at
// shutdown and the second start, the alias rows (first row wins, no case,
// rows outside the arena skipped) and the set of registered managers.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_library.h"
#include "game/audio/audio_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Counts holds instead of managing its own life: AddRef adds one to uses and Release takes one
// off, so zero means nobody holds the unit. A test sets loaded and scope by hand to play the
// stages of a load.
class LibraryUnit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  ResourceObject* DataScope() const override { return scope; }
  int uses = 0;
  bool loaded = false;
  ResourceObject* scope = nullptr;

 private:
  oStringA path_{"Win32/Items/Library/Data"};
};

// A database of one item. FindItem notes the name before it compares, so failed lookups show up in
// asked too, and a test can tell how often and with which spelling the library searched.
class LibraryItems final : public IItemDatabase {
 public:
  LibraryItems() {
    entry.name = oStringA("ShipAudio");
    // The entry points at the unit inside this same object, so a copy of LibraryItems would still
    // point at the first object's unit.
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    asked.push_back(name);
    // A result of 0 from strcasecmp means equal, so "shipaudio" finds "ShipAudio".
    if (strcasecmp(name, entry.name.Text()) != 0) return ItemHandle();
    return ItemHandle::FromEntry(&entry);
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}

  // Mutable because the const lookups hand out a non-const pointer to it.
  mutable ItemEntry entry;
  LibraryUnit unit;
  bool ready = true;
  mutable std::vector<std::string> asked;
};

// The component's constructor receives just its owner and a data pointer, so the fake database
// reaches it through this global. It has to be set before an object with LibraryServices is
// created.
LibraryItems* gLibraryItems = nullptr;

class LibraryServices final : public ComponentBase {
 public:
  LibraryServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IItemDatabase>(registry, gLibraryItems, clearing);
  }
};

// Managers are only counted by the library.
IAudioEmitterManager* FakeManager(uintptr_t n) { return reinterpret_cast<IAudioEmitterManager*>(n * 16); }

class AudioEmitterLibraryTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gLibraryItems = &items_;
    RegisterAudioModule();
  }
  // The world goes down first, while the audio module is still registered and gLibraryItems still
  // points at the fake, so that components being torn down can still reach both.
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gLibraryItems = nullptr;
  }

  // Allocates in the resource arena because the library's data refers to its strings and rows
  // through 32-bit Ptr32 values. The memory is zeroed, so a field nobody fills reads as null or 0.
  template <class T>
  T* Array(size_t count) {
    auto* items = static_cast<T*>(ResourceArena::Get()->Allocate(sizeof(T) * count, 4));
    std::memset(static_cast<void*>(items), 0, sizeof(T) * count);
    return items;
  }
  Ptr32<const char> Text(const char* text) {
    char* copy = Array<char>(std::strlen(text) + 1);
    std::memcpy(copy, text, std::strlen(text) + 1);
    return Ptr32<const char>(copy);
  }
  AudioEmitterAliasRow Row(const char* set, std::initializer_list<const char*> aliases) {
    auto* names = Array<Ptr32<const char>>(aliases.size());
    size_t i = 0;
    for (const char* alias : aliases) names[i++] = Text(alias);
    return {Text(set), Ptr32<const Ptr32<const char>>(names), static_cast<uint32_t>(aliases.size())};
  }
  // Builds an object with the fake services and a library. data_ is reset first, so a second call
  // in one test does not inherit the item or rows of the first. A null item leaves the field
  // unset, and a failed creation returns nullptr, which callers must check.
  AudioEmitterLibrary* Make(const char* item, std::vector<AudioEmitterAliasRow> rows = {}) {
    data_ = AudioEmitterLibraryData{};
    if (item != nullptr) data_.item = Text(item);
    if (!rows.empty()) {
      auto* stored = Array<AudioEmitterAliasRow>(rows.size());
      std::copy(rows.begin(), rows.end(), stored);
      data_.rows = Ptr32<const AudioEmitterAliasRow>(stored);
      data_.rowCount = static_cast<uint32_t>(rows.size());
    }
    prototypes_.push_back(std::make_unique<ObjectPrototype>("LibraryRoot"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("LibraryServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(AudioEmitterLibrary::kClassKey, &data_, sizeof(data_)));
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object_ == nullptr) return nullptr;
    // The cast is unchecked and relies on the library being the last component added above.
    return static_cast<AudioEmitterLibrary*>(object_->Components().back());
  }

  LibraryItems items_;
  AudioEmitterLibraryData data_{};
  GameObject* object_ = nullptr;
  ComponentType<LibraryServices> servicesType_{"LibraryServices", 1};
};

TEST_F(AudioEmitterLibraryTest, ItWaitsForTheDatabaseAndTheItemsDataThenLendsItsScope) {
  AudioEmitterLibrary* library = Make("shipaudio");
  ASSERT_NE(library, nullptr);
  auto* offered = static_cast<IAudioEmitterLibrary*>(object_->QueryInterface(InterfaceIdFor<IAudioEmitterLibrary>()));
  EXPECT_EQ(offered, static_cast<IAudioEmitterLibrary*>(library));

  // With the database not ready the library must not search at all, which the empty asked list
  // shows.
  items_.ready = false;
  ReadinessReporter noDatabase(true);
  EXPECT_FALSE(library->CheckReady(noDatabase));
  EXPECT_NE(std::string(noDatabase.Text().Text()).find("IItemDatabase"), std::string::npos) << noDatabase.Text().Text();
  EXPECT_TRUE(items_.asked.empty());

  items_.ready = true;
  // The second pass shows that waiting neither repeats the lookup nor takes a second hold: asked
  // keeps one name and uses stays 1. The text repeats the name as the data spells it, not as the
  // item does.
  for (int pass = 0; pass < 2; ++pass) {
    ReadinessReporter waiting(true);
    EXPECT_FALSE(library->CheckReady(waiting));
    EXPECT_STREQ(waiting.Text().Text(), "waiting for item databased to load shipaudio");
  }
  EXPECT_EQ(items_.asked, std::vector<std::string>{"shipaudio"}) << "looked up once";
  EXPECT_EQ(items_.unit.uses, 1);
  EXPECT_FALSE(library->IsReady());
  EXPECT_EQ(library->ResourceContext(), nullptr);

  // The library only passes the scope on.
  alignas(16) char scopeBytes[64];
  // No ResourceObject is ever constructed here; the bytes just supply an address to compare.
  auto* scope = reinterpret_cast<ResourceObject*>(scopeBytes);
  items_.unit.scope = scope;
  items_.unit.loaded = true;
  ReadinessReporter loaded(true);
  EXPECT_TRUE(library->CheckReady(loaded));
  EXPECT_TRUE(library->IsReady());
  EXPECT_EQ(library->ResourceContext(), scope);

  // Shutdown lets the item go; a new start finds it again.
  EXPECT_TRUE(library->Shutdown(loaded));
  EXPECT_FALSE(library->IsReady());
  EXPECT_EQ(items_.unit.uses, 0);
  EXPECT_TRUE(library->Item().IsEmpty());
  // The unit is still loaded, so one call is enough to become ready again. The second entry in
  // asked proves that the item was searched for anew and not remembered across the shutdown.
  EXPECT_TRUE(library->CheckReady(loaded));
  EXPECT_EQ(items_.asked.size(), 2u);
  // The scope points into this function's stack while items_ lives on into TearDown, so the
  // pointer is cleared before the array goes.
  items_.unit.scope = nullptr;
}

// A library on a ship finds the database its location (or the
// application) offers, not only one on the ship itself.
TEST_F(AudioEmitterLibraryTest, ALibraryFindsTheDatabaseOfItsParent) {
  ObjectPrototype parentPrototype("LibraryParent");
  ASSERT_TRUE(parentPrototype.AddComponent("LibraryServices"));
  const GameObjectHandle parent = Create(parentPrototype);
  ASSERT_TRUE(parent.IsSet());
  data_ = AudioEmitterLibraryData{};
  data_.item = Text("ShipAudio");
  ObjectPrototype childPrototype("LibraryChild");
  // The child gets no LibraryServices, so the database can be reached only through the parent
  // passed to Create.
  ASSERT_TRUE(childPrototype.AddComponentByKey(AudioEmitterLibrary::kClassKey, &data_, sizeof(data_)));
  GameObject* child = GameObject::FromHandle(Create(childPrototype, parent));
  ASSERT_NE(child, nullptr);
  auto* library = static_cast<AudioEmitterLibrary*>(child->Components().back());
  items_.unit.loaded = true;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(library->CheckReady(reporter)) << reporter.Text().Text();
  EXPECT_EQ(items_.asked, std::vector<std::string>{"ShipAudio"});
}

TEST_F(AudioEmitterLibraryTest, AnUnknownItemNeverLoads) {
  AudioEmitterLibrary* library = Make("NoSuchItem");
  ASSERT_NE(library, nullptr);
  // The one unit is marked loaded so that a library that ignored the failed lookup would wrongly
  // become ready.
  items_.unit.loaded = true;  // another item's data
  ReadinessReporter reporter(true);
  EXPECT_FALSE(library->CheckReady(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "waiting for item databased to load NoSuchItem");
  EXPECT_FALSE(library->IsReady());
}

TEST_F(AudioEmitterLibraryTest, NamesResolveThroughTheFirstRowListingThemWithoutCase) {
  AudioEmitterLibrary* library =
      Make("ShipAudio", {Row("Fighter", {"Egret", "Vireo"}), Row("Trader", {"Hoopoe", "vireo"}), Row("Empty", {})});
  ASSERT_NE(library, nullptr);
  struct Case {
    const char* name;
    const char* set;
  };
  // "VIREO" is listed by both Fighter and Trader and goes to Fighter, the earlier row. "hoopoe" is
  // found in the second row, and "Petrel" and the empty name match no row and come back unchanged.
  const Case cases[] = {
      {"Egret", "Fighter"}, {"VIREO", "Fighter"}, {"hoopoe", "Trader"}, {"Petrel", "Petrel"}, {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(library->ResolveName(oStringA(c.name)).Text(), c.set);
  }
}

TEST_F(AudioEmitterLibraryTest, RowsOutsideTheArenaAreSkippedAndNoRowsKeepNames) {
  AudioEmitterAliasRow broken = Row("Broken", {"Egret"});
  // With four-byte pointers this count needs 0x40000000 * 4 = 2^32 bytes, which is 0 in 32-bit
  // arithmetic, so the range check has to survive that overflow.
  broken.aliasCount = 0x40000000u;  // past the arena's end
  AudioEmitterAliasRow nameless = Row("Nameless", {"Egret"});
  nameless.emitterSet = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
  // All three rows list "Egret" and the first match wins, so "Fighter" can come out only if both
  // bad rows are passed over.
  AudioEmitterLibrary* library = Make("ShipAudio", {broken, nameless, Row("Fighter", {"Egret"})});
  ASSERT_NE(library, nullptr);
  EXPECT_STREQ(library->ResolveName(oStringA("Egret")).Text(), "Fighter");

  AudioEmitterLibrary* plain = Make("ShipAudio");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->ResolveName(oStringA("Egret")).Text(), "Egret");
}

TEST_F(AudioEmitterLibraryTest, ManagersRegisterOnce) {
  AudioEmitterLibrary* library = Make("ShipAudio");
  ASSERT_NE(library, nullptr);
  // The fake managers are the bare addresses 16, 32 and 48 and must never be dereferenced.
  // Registering 1, 1, 2 and null leaves two users; removing the unregistered 3 changes nothing,
  // and removing 1 leaves one.
  library->RegisterUser(FakeManager(1));
  library->RegisterUser(FakeManager(1));
  library->RegisterUser(FakeManager(2));
  library->RegisterUser(nullptr);
  EXPECT_EQ(library->UserCount(), 2u);
  library->UnregisterUser(FakeManager(3));
  EXPECT_EQ(library->UserCount(), 2u);
  library->UnregisterUser(FakeManager(1));
  EXPECT_EQ(library->UserCount(), 1u);
}

}  // namespace
