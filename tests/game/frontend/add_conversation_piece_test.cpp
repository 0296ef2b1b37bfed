// The AddConversationPiece activity over a fragment the object pack writes
// into an item's data: the pieces and their parameters in order of
// precedence, the select values, the owner's id, resolved expressions,
// publishing between Start and Stop in the parent's registry, and the
// fragment that is missing, broken or without a registry to publish in;
// the fragment reader's checks on blocks that claim too much.
#include "game/frontend/add_conversation_piece.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "game/frontend/conversation_module.h"
#include "game/frontend/conversation_text_resolver.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace add_conversation_piece_test {

// The speaker's item database: one item, "Trader", whose data unit is the
// test's overlay node.
class Stage final : public ComponentBase, public IItemDatabase, public ItemDataUnit {
 public:
  static constexpr const char* kClassName = "ConversationTestStage";
  // The stage acts as the database and as the data unit of its single entry, so a test steers
  // loading and lookup through its loaded and scope fields.
  Stage(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    entry.name = oStringA("Trader");
    entry.key = ItemKeyOfName("Trader");
    entry.dataUnit = this;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IItemDatabase>(registry, this, clearing);
  }
  // Lookups by definition and by key find nothing; only the name "Trader" leads to the entry.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Trader") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Counting does nothing because the stage is a component and lives as long as its game object,
  // whoever refers to it as a data unit.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }

  // Mutable because the const lookups hand out a pointer to it that is not const.
  mutable ItemEntry entry;
  // Set to false by a test to act out a data unit that is still loading.
  bool loaded = true;
  oStringA path;
  ResourceObject* scope = nullptr;
};

// The activity's data block with its texts after the words: the item, the
// fragment, the expression pairs and the translation pairs.
class DataBlock {
 public:
  // Word 0 is the class key, 1 the item, 2 the fragment, 3 and 4 the two pair tables, 5 and 6
  // their counts. Words 1 to 4 stay zero until Place() knows the addresses. Texts are copied as
  // bytes, so the arguments need not outlive the call.
  DataBlock(const char* item, const char* fragment, const std::vector<std::pair<const char*, const char*>>& expressions,
            const std::vector<std::pair<const char16_t*, const char16_t*>>& translations) {
    words_.assign(7, 0);
    words_[0] = AddConversationPiece::kClassKey;
    texts_.push_back({1, Bytes(item)});
    texts_.push_back({2, Bytes(fragment)});
    pairs_.push_back({3, {}});
    for (const auto& [name, value] : expressions) pairs_.back().second.push_back({Bytes(name), Bytes(value)});
    pairs_.push_back({4, {}});
    for (const auto& [name, value] : translations) pairs_.back().second.push_back({Wide(name), Wide(value)});
    words_[5] = static_cast<uint32_t>(expressions.size());
    words_[6] = static_cast<uint32_t>(translations.size());
  }
  // Lays the block out in the arena; answers its words.
  const uint32_t* Place() {
    // The block is first built in a vector with targets relative to its start, because its arena
    // offset is known only after its full size has been allocated.
    std::vector<uint8_t> bytes(words_.size() * 4, 0);
    std::vector<std::pair<uint32_t, uint32_t>> slots;  // byte offset -> target byte offset
    // Pads to a multiple of 4 before each piece, so tables and wide texts start aligned. For
    // example "Trader" takes 7 bytes from 28 to 35, and the next text starts at 36.
    auto append = [&](const std::vector<uint8_t>& data) {
      while (bytes.size() % 4 != 0) bytes.push_back(0);
      const auto at = static_cast<uint32_t>(bytes.size());
      bytes.insert(bytes.end(), data.begin(), data.end());
      return at;
    };
    for (const auto& [word, text] : texts_) slots.push_back({word * 4, append(text)});
    for (const auto& [word, list] : pairs_) {
      // A list without pairs gets no table, so its offset word stays 0 next to a count of 0.
      if (list.empty()) continue;
      // The table is reserved before its texts, 8 bytes a pair. Pair i then has its name's offset
      // at 8 * i and its value's at 8 * i + 4, both filled in through slots.
      const uint32_t table = append(std::vector<uint8_t>(list.size() * 8, 0));
      slots.push_back({word * 4, table});
      for (size_t i = 0; i < list.size(); ++i) {
        slots.push_back({table + static_cast<uint32_t>(i) * 8, append(list[i].first)});
        slots.push_back({table + static_cast<uint32_t>(i) * 8 + 4, append(list[i].second)});
      }
    }
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    memory_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes.size(), 16));
    std::memcpy(memory_, bytes.data(), bytes.size());
    const uint32_t base = ResourceArena::Get()->OffsetOf(memory_);
    // The plain words must go in before the slots are patched: words_ holds zeros at 1 to 4 and
    // would wipe the offsets if written afterwards.
    for (size_t i = 0; i < words_.size(); ++i) std::memcpy(memory_ + 4 * i, &words_[i], 4);
    for (const auto& [at, target] : slots) {
      const uint32_t offset = base + target;
      std::memcpy(memory_ + at, &offset, 4);
    }
    // The length is given in words, not bytes. The padding above makes the size a multiple of 4,
    // so the division loses nothing.
    words = static_cast<uint32_t>(bytes.size() / 4);
    return reinterpret_cast<const uint32_t*>(memory_);
  }
  // Clears the pointer, so a second call does nothing.
  void Free() {
    if (memory_ != nullptr) ResourceArena::Get()->Free(memory_);
    memory_ = nullptr;
  }
  uint32_t words = 0;

 private:
  static std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
  }
  // Counts up to the terminator and copies it too, at two bytes a character: u"#who" has 4
  // characters and gives 10 bytes.
  static std::vector<uint8_t> Wide(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    return std::vector<uint8_t>(bytes, bytes + 2 * (n + 1));
  }
  std::vector<uint32_t> words_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> texts_;
  // For each pair table, the word that points to it and its name and value bytes.
  std::vector<std::pair<uint32_t, std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>>> pairs_;
  // Growing the vector of blocks copies this pointer into the new element and may leave it in the
  // old one as well. Freeing therefore belongs in Free() and not in a destructor.
  uint8_t* memory_ = nullptr;
};

// Yields five pieces: the first response with "Buy" and "Leave", then "Haggle", then "Goodbye".
// The option without text and the second response's empty text make none, though that response's
// option still counts.
constexpr const char* kFragment =
    "<ObjectPack><ConversationFragment name=\"Greeting\">"
    "<Parameter name=\"Speaker\" value=\"Trader\"/>"
    "<Parameter name=\"Mood\" value=\"calm\"/>"
    "<Parameter name=\"Empty\"/>"
    "<Response text=\"Welcome aboard\">"
    "<Parameter name=\"Mood\" value=\"\"/>"
    "<Option text=\"Buy\" select=\"buy\"/>"
    "<Option text=\"\" select=\"dropped\"/>"
    "<Option text=\"Leave\"/>"
    "</Response>"
    "<Response text=\"\"><Option text=\"Haggle\" select=\"haggle\"/></Response>"
    "<Response text=\"Goodbye\"><Parameter name=\"Speaker\" value=\"Pilot\"/></Response>"
    "</ConversationFragment></ObjectPack>";

// Holds a speaker whose activities read a mounted fragment. A test mounts the pack, makes the
// speaker and then calls Make() as often as it likes; TearDown() destroys whatever is still in
// made_.
class ConversationWorld : public object_test::ObjectWorld {
 protected:
  // Each service is started after those it builds on, and TearDown() stops them in the opposite
  // order.
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterConversationModule());
    node_ = ResourceSystem::NewOverlayNode(1);
    lines_ = std::make_unique<object_test::LogLines>();
  }
  // Activities go first, as they refer to the blocks, to owner_ and to the speaker's objects.
  // owner_ wraps a component, so it goes before ObjectWorld::TearDown() ends the objects.
  void TearDown() override {
    for (Activity* a : made_) a->Destroy();
    made_.clear();
    for (DataBlock& block : blocks_) block.Free();
    owner_.reset();
    lines_.reset();
    ObjectWorld::TearDown();
    ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(0));
    // Slot 0 is empty in a test that mounted no pack, and then there is nothing to unmount.
    if (held != nullptr) UnmountOverlay(node_, 0, &held);
    // Lets the queued work of the unmount run while the node and the resource system still exist.
    ResourceManager::Get()->ProcessQueue();
    node_->Release();
    UnregisterConversationModule();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Compiles the XML to a pack in the temporary folder and mounts it in slot 0 of node_. A failed
  // assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  void MountPack(const char* source) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/talk"));
    oStringA path;
    NormalisePath(path, oStringA((temp_.Path() + "/talk").c_str()));
    ASSERT_NE(MountOverlay(node_, 0, path.Text()), nullptr);
    // Works off the queue so that the pack's contents can be found by the time the helper returns.
    ResourceManager::Get()->ProcessQueue();
  }
  // The speaker (stage, parameters, resolver) under a root that holds the
  // registry, or alone.
  void MakeSpeaker(bool withRegistry, bool withStage = true) {
    // Passed as data to the components whose settings do not matter here.
    const char byte = 0;
    const GenericParamsComponentData params{};
    // Stays unset without a registry, and the speaker is then created with no parent.
    GameObjectHandle parent;
    if (withRegistry) {
      ObjectPrototype& root = Prototype("Talk", {});
      ASSERT_TRUE(root.AddComponentByKey(ConversationPieceRegistry::kClassKey, &byte, 1));
      parent = Create(root);
      // The void pointer has to become the interface it was asked for before it is cast down to
      // the class. Going straight to the class would skip the address adjustment that several
      // bases can need.
      registry_ = static_cast<ConversationPieceIndex*>(static_cast<IConversationPieceRegistry*>(
          GameObject::FromHandle(parent)->QueryInterface(InterfaceIdFor<IConversationPieceRegistry>())));
      ASSERT_NE(registry_, nullptr);
    }
    ObjectPrototype& speaker = Prototype("Speaker", {});
    if (withStage) {
      ASSERT_TRUE(speaker.AddComponent(oStringA(Stage::kClassName), &byte, 1));
    }
    ASSERT_TRUE(speaker.AddComponent(GenericParamsComponent::kClassName, &params, sizeof params));
    ASSERT_TRUE(speaker.AddComponentByKey(ConversationTextResolver::kClassKey, &byte, 1));
    const GameObjectHandle handle = Create(speaker, parent);
    speaker_ = GameObject::FromHandle(handle);
    ASSERT_NE(speaker_, nullptr);
    // Live objects have their parents' registries at hand.
    for (const GameObjectHandle& live : {parent, handle}) {
      if (!live.IsSet()) continue;
      GameObject::FromHandle(live)->GoLive();
      PassUntil([&] { return live.IsLive(); });
      ASSERT_TRUE(live.IsLive());
    }
    // The speaker's parameter table, from which expressions such as "=Ware" take their values.
    table_ = static_cast<GenericParamTable*>(speaker_->QueryInterface(InterfaceIdFor<GenericParamTable>()));
    if (!withStage) {
      // The activities' owner is the resolver; items come from elsewhere.
      owner_ = std::make_unique<ComponentActivityOwner>(
          static_cast<ConversationTextResolver*>(static_cast<IConversationTextResolver*>(
              speaker_->QueryInterface(InterfaceIdFor<IConversationTextResolver>()))));
      return;
    }
    stage_ =
        static_cast<Stage*>(static_cast<IItemDatabase*>(speaker_->QueryInterface(InterfaceIdFor<IItemDatabase>())));
    // Points the data unit at the node the pack is mounted on, which is where the fragment is to
    // be found.
    stage_->scope = node_;
    owner_ = std::make_unique<ComponentActivityOwner>(stage_);
  }
  // The block is moved into blocks_ before Place() runs, so the kept object is the one that knows
  // the memory to free. The words lie in the arena and do not move when blocks_ grows.
  AddConversationPiece* Make(DataBlock block) {
    blocks_.push_back(std::move(block));
    const uint32_t* words = blocks_.back().Place();
    Activity* a =
        FindActivityFactory(AddConversationPiece::kClassKey)->Create(owner_.get(), words, blocks_.back().words);
    made_.push_back(a);
    return static_cast<AddConversationPiece*>(a);
  }
  // Writes a piece as its text, its parameters and, where it has a "Select" translation, that
  // value in brackets. An option without a select value shows "[]", while a response shows no
  // brackets at all.
  static std::string Describe(const ConversationPiece& piece) {
    std::string out = std::string(piece.Text().Text()) + ":";
    for (const auto& [name, value] : piece.GetParameters()) out += " " + name + "=" + value.rendered.Text();
    const auto select = piece.GetTranslationParameters().find(u"Select");
    if (select != piece.GetTranslationParameters().end()) {
      out += " [" + std::string(oStringA::FromWideLowBytes(select->second).Text()) + "]";
    }
    return out;
  }
  // Returns the matching texts sorted and joined by commas, so that a comparison does not depend
  // on the order of the set.
  std::string Query(const std::vector<std::pair<const char*, const char*>>& conditions) {
    IConversationPieceRegistry::Conditions list;
    for (const auto& [name, value] : conditions) list.emplace_back(oStringA(name), oStringA(value));
    IConversationPieceRegistry::PieceSet found;
    registry_->Query(&found, list);
    std::vector<std::string> texts;
    for (const ConversationPiece* piece : found) texts.push_back(piece->Text().Text());
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : ",") + t;
    return joined;
  }

  test_support::TempFolder temp_{"game_conversation_test_"};
  ResourceOverlayNode* node_ = nullptr;
  // These two make the classes known by name, which AddComponent() in MakeSpeaker() needs. As
  // members they are in place before SetUp() runs.
  ComponentType<Stage> stageType_{Stage::kClassName, 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  std::unique_ptr<object_test::LogLines> lines_;
  std::unique_ptr<ComponentActivityOwner> owner_;
  std::vector<DataBlock> blocks_;
  std::vector<Activity*> made_;
  GameObject* speaker_ = nullptr;
  Stage* stage_ = nullptr;
  GenericParamTable* table_ = nullptr;
  ConversationPieceIndex* registry_ = nullptr;
};

TEST_F(ConversationWorld, TheFragmentBecomesPiecesPublishedBetweenStartAndStop) {
  ASSERT_NO_FATAL_FAILURE(MountPack(kFragment));
  ASSERT_NO_FATAL_FAILURE(MakeSpeaker(true));
  // "Ware" and "Title" give "=Ware" and "=Title" something to resolve to. "Nobody" is not in the
  // table, so "=Nobody" comes out empty.
  ASSERT_TRUE(table_->Set("Ware", ParamValueRef(new TypedParamValue<ParamText>(oStringA("Tea")))));
  ASSERT_TRUE(table_->Set("Title", ParamValueRef(new TypedParamValue<ParamText>(oStringA("Commander")))));
  // A value with a leading "=" is looked up, while "warm" is taken as it stands. "#this" is given
  // a value here to show that the owner's id wins over it.
  AddConversationPiece* a =
      Make(DataBlock("Trader", "Greeting", {{"Goods", "=Ware"}, {"Speaker", "=Nobody"}, {"Tone", "warm"}},
                     {{u"#who", u"=Title"}, {u"#this", u"replaced"}}));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(a->IsReadyToStart(reporter));
  // Not loaded yet: asked again.
  stage_->loaded = false;
  // False means not finished, call again; true means that no more calls are needed.
  EXPECT_FALSE(a->Build(0.016f));
  stage_->loaded = true;
  EXPECT_TRUE(a->Build(0.016f));
  EXPECT_TRUE(a->IsReadyToStart(reporter));

  // Response and fragment parameters, "Part", then the expressions: the
  // response's empty "Mood" and the empty "=Nobody" remove their names.
  const std::vector<std::string> expected = {
      "Welcome aboard: Empty= Goods=Tea Part=Response Tone=warm",
      "Buy: Empty= Goods=Tea Part=Options Tone=warm [buy]",
      "Leave: Empty= Goods=Tea Part=Options Tone=warm []",
      "Haggle: Empty= Goods=Tea Mood=calm Part=Options Tone=warm [haggle]",
      "Goodbye: Empty= Goods=Tea Mood=calm Part=Response Tone=warm",
  };
  std::vector<std::string> pieces;
  // "Goodbye" shows the whole order. The fragment sets Speaker to "Trader", the response changes
  // it to "Pilot", and the empty "=Nobody" then removes it, while Mood stays "calm". The
  // fragment's own valueless "Empty" is kept with an empty value.
  for (const ConversationPiece& piece : a->Pieces()) pieces.push_back(Describe(piece));
  EXPECT_EQ(pieces, expected);
  const std::string id = oStringA::FromFormat("%" PRIu64, static_cast<uint64_t>(speaker_->Handle().GetId())).Text();
  const auto& translations = a->Pieces()[0].GetTranslationParameters();
  // The id is compared as decimal text. Keeping only the low byte of each wide character is
  // enough, as both values are plain ASCII.
  EXPECT_EQ(std::string(oStringA::FromWideLowBytes(translations.at(u"#this")).Text()), id);
  EXPECT_EQ(std::string(oStringA::FromWideLowBytes(translations.at(u"#who")).Text()), "Commander");

  // Building alone publishes nothing.
  EXPECT_EQ(registry_->NameCount(), 0u);
  // The second start must not publish again: the single StopAll() below has to leave the registry
  // empty.
  a->StartAll();
  a->StartAll();
  const std::vector<std::pair<const char*, const char*>> options = {
      {"Part", "Options"}, {"Empty", "*"}, {"Goods", "Tea"}, {"Tone", "*"}};
  // "*" accepts any value, even the empty one of "Empty". "Haggle" also has Part=Options and
  // Goods=Tea but is left out, because it carries a Mood that these conditions do not name.
  EXPECT_EQ(Query(options), "Buy,Leave");
  // The reverse case: "Welcome aboard" is left out because Mood is asked for, even with "*", and
  // that piece has none.
  EXPECT_EQ(Query({{"Part", "Response"}, {"Empty", ""}, {"Goods", "Tea"}, {"Tone", "warm"}, {"Mood", "*"}}), "Goodbye");
  a->StopAll();
  EXPECT_EQ(registry_->NameCount(), 0u);
  // A restart publishes the pieces already built, without another Build().
  a->StartAll();
  EXPECT_EQ(Query(options), "Buy,Leave");
  // Destroying the running activity withdraws its pieces.
  made_.pop_back();
  // The activity has been taken out of made_, so TearDown() does not destroy it a second time.
  a->Destroy();
  EXPECT_EQ(registry_->NameCount(), 0u);
}

TEST_F(ConversationWorld, AMissingFragmentLeavesTheActivityNotReadyAndSaysWhyOnce) {
  ASSERT_NO_FATAL_FAILURE(MountPack(kFragment));
  ASSERT_NO_FATAL_FAILURE(MakeSpeaker(true));
  struct Case {
    const char* item;
    const char* fragment;
    const char* reason;
  };
  // The resource name is the whole fragment name with ":cfrag" added, so a colon inside the name
  // is kept and gives "Greeting:x:cfrag".
  const Case cases[] = {
      {"Trader", "Farewell", "conversation fragment 'Farewell:cfrag' not found"},
      {"Trader", "Greeting:x", "conversation fragment 'Greeting:x:cfrag' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    AddConversationPiece* a = Make(DataBlock(c.item, c.fragment, {}, {}));
    // A fragment that is not there still finishes the build, as waiting longer would not help. The
    // failure shows in the readiness check instead, and the second call must not log it again.
    EXPECT_TRUE(a->Build(0.016f));
    EXPECT_TRUE(a->Build(0.016f));
    ReadinessReporter reporter(true);
    EXPECT_FALSE(a->IsReadyToStart(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(c.reason), std::string::npos) << reporter.Text().Text();
    EXPECT_EQ(lines_->CountContaining(c.reason), 1u);
    EXPECT_TRUE(a->Pieces().empty());
  }
  // An item the database does not hold never loads: not ready, no reason.
  AddConversationPiece* unknown = Make(DataBlock("Nobody", "Greeting", {}, {}));
  // The stage knows only "Trader", so the handle is empty and Build() goes on answering false.
  EXPECT_TRUE(unknown->Item().IsEmpty());
  EXPECT_FALSE(unknown->Build(0.016f));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(unknown->IsReadyToStart(reporter));
}

TEST_F(ConversationWorld, WithoutARegistryThePiecesAreBuiltButNotPublished) {
  ASSERT_NO_FATAL_FAILURE(MountPack(kFragment));
  ASSERT_NO_FATAL_FAILURE(MakeSpeaker(false));
  AddConversationPiece* a = Make(DataBlock("Trader", "Greeting", {}, {}));
  EXPECT_TRUE(a->Build(0.016f));
  EXPECT_EQ(a->Pieces().size(), 5u);
  // Two starts try to publish, yet the missing registry is logged only once.
  a->StartAll();
  a->StopAll();
  a->StartAll();
  for (const ConversationPiece& piece : a->Pieces()) EXPECT_FALSE(piece.IsPublished());
  EXPECT_EQ(lines_->CountContaining("no conversation piece registry"), 1u);
}

// The stand-in item "StandInConversation" from the built stand-in item
// set: the real item database loads its data unit, which holds the
// fragment "StandInGreeting".
TEST_F(ConversationWorld, TheStandInConversationItemHoldsTheGreeting) {
  ASSERT_TRUE(RegisterItemDatabaseTypes());
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  auto database = std::make_unique<ItemDatabase>(root);
  // The overlays are queued, so the queue is worked off before the database is built from them.
  database->LoadInstanceOverlays();
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(database->BuildDatabase(nullptr));
  // The speaker is made without a stage and has no item database of its own, so the activity has
  // to find this one through the global registry.
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database.get()));
  ASSERT_NO_FATAL_FAILURE(MakeSpeaker(true, false));
  AddConversationPiece* a = Make(DataBlock("StandInConversation", "StandInGreeting", {}, {}));
  ASSERT_FALSE(a->Item().IsEmpty());
  // The data unit loads over frames; a hang guard only.
  for (int frame = 0; frame < 600 && !a->Build(0.016f); ++frame) {
    // Both calls are made on each pass so that the resource queue and the database can move the
    // loading on.
    ResourceManager::Get()->ProcessQueue();
    database->UpdateAll();
  }
  // Tells a finished build from a loop that ran out of frames.
  ASSERT_TRUE(a->IsBuilt());
  std::vector<std::string> pieces;
  for (const ConversationPiece& piece : a->Pieces()) pieces.push_back(Describe(piece));
  EXPECT_EQ(pieces, (std::vector<std::string>{
                        "Welcome aboard, commander.: Mood=calm Part=Response Speaker=StandInTrader",
                        "Show me your wares.: Mood=calm Part=Options Speaker=StandInTrader [trade]",
                        "Goodbye.: Mood=calm Part=Options Speaker=StandInTrader []",
                        "Safe travels.: Part=Response Speaker=StandInTrader",
                    }));
  a->StartAll();
  EXPECT_EQ(Query({{"Part", "Options"}, {"Speaker", "StandInTrader"}, {"Mood", "*"}}), "Goodbye.,Show me your wares.");
  a->StopAll();
  // The activity is destroyed here and not in TearDown(), because its item belongs to the database
  // that goes away below.
  made_.pop_back();
  a->Destroy();
  bool done = false;
  // The database may need several calls to let go of its data and answers true once it is done, so
  // it is asked up to eight times.
  for (int ask = 0; ask < 8 && !done; ++ask) done = database->TearDown(nullptr);
  EXPECT_TRUE(done);
  database.reset();
  ResourceManager::Get()->ProcessQueue();
  // The types are unregistered only after the database is gone and the queue has been worked off.
  UnregisterItemDatabaseTypes();
}

// A fragment laid out by hand in one arena block: the root, one response
// with one parameter and one option, and the texts; each case breaks one
// word (byte offset, value; a value of kOutside points one byte past the
// block, kEdge at its last byte, which holds no terminator).
TEST(ConversationFragmentReaderTest, EveryCountTextAndReferenceIsCheckedAgainstTheBlock) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  constexpr uint32_t kBytes = 128;
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
  const uint32_t base = ResourceArena::Get()->OffsetOf(block);
  // Markers for addresses that depend on where the block lands; the loop turns them into base +
  // 128 and base + 127.
  constexpr uint32_t kOutside = 0xFFFFFFFFu, kEdge = 0xFFFFFFFEu;
  struct Case {
    uint32_t at, value;
    const char* error;
  };
  // A response takes 20 bytes from 16 on, so 5 would end at 116 but 6 end at 136, past the 128.
  // The count 0x40000000 times 20 is a multiple of 2^32 and would pass as 0 in 32-bit arithmetic,
  // as would 0x20000000 options of 8 bytes. A count of 1 at 8 goes with a parameter table offset
  // of 0.
  const Case cases[] = {
      {0, 0, ""},
      {12, 6, "the 6 responses leave the fragment"},
      {12, 0x40000000u, "the 1073741824 responses leave the fragment"},
      {4, kOutside, "the 1 responses leave the fragment"},
      {4, 18, "the 1 responses leave the fragment"},
      {28, 0x10000000u, "the 268435456 parameters of response 0 leave the fragment"},
      {8, 1, "the 1 parameters of the fragment leave the fragment"},
      {20, kEdge, "the text of response 0 leaves the fragment"},
      {32, 0x20000000u, "the 536870912 options of response 0 leave the fragment"},
      {40, kOutside, "option 0 of response 0 has a text that leaves the fragment"},
      {44, 97, "option 0 of response 0 has a text that leaves the fragment"},
      {48, kEdge, "parameter 0 of response 0 has a text that leaves the fragment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The whole layout is written anew for each case, so one broken word does not carry over to
    // the next.
    std::memset(block, 0, kBytes);
    auto put = [&](uint32_t at, uint32_t value) { std::memcpy(block + at, &value, 4); };
    // Root at 0: no fragment pairs, responses at 16, 0 pairs, 1 response.
    put(4, base + 16);
    // The root's words are the parameter table at 0, the responses at 4 and their two counts at 8
    // and 12. The count at 8 stays 0 from the memset.
    put(12, 1);
    // Response at 16: pairs at 48, text at 64, options at 40, 1 pair, 1 option.
    put(16, base + 48);
    put(20, base + 64);
    put(24, base + 40);
    put(28, 1);
    put(32, 1);
    // Option at 40: text at 72, select (wide) at 80. Pair at 48: name 88, value 96.
    put(40, base + 72);
    put(44, base + 80);
    put(48, base + 88);
    put(52, base + 96);
    std::memcpy(block + 64, "Hello", 6);
    std::memcpy(block + 72, "Buy", 4);
    // Six bytes are two wide characters and a wide terminator. The lengths around it include their
    // terminators too.
    std::memcpy(block + 80, u"go", 6);
    std::memcpy(block + 88, "Mood", 5);
    std::memcpy(block + 96, "calm", 5);
    // Ends the block on a byte that is not zero, so a text starting there has no terminator inside
    // the block.
    block[kBytes - 1] = 'x';
    if (c.error[0] != 0) {
      put(c.at, c.value == kOutside ? base + kBytes : c.value == kEdge ? base + kBytes - 1 : c.value);
      // Here the value is relative to the block. Offset 97 lies inside it and even meets a wide
      // terminator before the end, so the odd address is what makes it unfit for two-byte
      // characters.
      if (c.at == 44) put(c.at, base + c.value);
    }
    ConversationFragmentView view;
    oStringA error;
    const bool read = ReadConversationFragment(base, {base, kBytes}, &view, &error);
    // The case with an empty error is the untouched layout, which must be read and leave no
    // message.
    EXPECT_EQ(read, c.error[0] == 0);
    EXPECT_EQ(std::string(error.Text()), c.error);
    if (!read) {
      // A failed read must not leave part of the fragment in the view.
      EXPECT_TRUE(view.responses.empty());
      continue;
    }
    // Stops the test here if the size is wrong, before the first element is used.
    ASSERT_EQ(view.responses.size(), 1u);
    EXPECT_STREQ(view.responses[0].text, "Hello");
    ASSERT_EQ(view.responses[0].options.size(), 1u);
    EXPECT_STREQ(view.responses[0].options[0].text, "Buy");
    EXPECT_EQ(std::u16string(view.responses[0].options[0].select), u"go");
    ASSERT_EQ(view.responses[0].parameters.size(), 1u);
    EXPECT_STREQ(view.responses[0].parameters[0].value, "calm");
  }
  ResourceArena::Get()->Free(block);
  ResourceArena::Stop();
}

}  // namespace add_conversation_piece_test
