// The cinematic activity over a description written as real pack bytes: the
// actors it finds in the cache or spawns, the three track kinds on them, the
// end of play and Stop; the resolver's flag rules; the holder.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cameras/cinematic_activity.h"
#include "game/cameras/cinematic_actor_cache.h"
#include "game/cameras/cinematic_lighting_data.h"
#include "game/cameras/cinematic_module.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/interfaces/spawn_context.h"
#include "src/core/cinematic/cinematic_desc.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/game/cameras/camera_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/packwriter/pack_writer.h"

namespace {

using camera_test::Bits;
using camera_test::ExpectNear;

// One log shared by the actors, in call order. It lives outside them so the lines survive a
// spawned actor's death, and SetUp empties it because a function static carries over from one test
// to the next.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// The (time, weight) of every Play, kept apart from the actors: a spawned
// actor is killed when its play ends.
std::vector<std::pair<float, float>>& Plays() {
  static std::vector<std::pair<float, float>> plays;
  return plays;
}

// Three significant digits hide float rounding: 0.8f prints as "0.8", not 0.800000012, so the
// expected event strings can be written by hand.
std::string Format(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(v));
  return text;
}

// Building a std::string from a null pointer is undefined, and a rig message may carry a null
// target. The marker also lets a test tell null from an empty text.
std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

// An actor object that records what the player and the tracks do to it.
class FakeActor final : public ComponentBase,
                        public ISequenceActor,
                        public ICinematicActor,
                        public ICinematicRigMessages,
                        public ICinematicThrust,
                        public IObjectPlacement {
 public:
  // The name ties three places together: the ComponentType in the fixture registers it, prototypes
  // add the component by it, and both must use this constant.
  static constexpr const char* kClassName = "CinematicTestActor";
  FakeActor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISequenceActor>(registry, this, clearing);
    RegisterInterface<ICinematicActor>(registry, this, clearing);
    RegisterInterface<ICinematicRigMessages>(registry, this, clearing);
    RegisterInterface<ICinematicThrust>(registry, this, clearing);
    RegisterInterface<IObjectPlacement>(registry, this, clearing);
  }
  // ISequenceActor
  bool IsPending() override { return false; }
  // Ready follows the owner object: an actor that is still being spawned answers false until its
  // object is live.
  bool IsReady() override { return GetOwnerHandle().IsLive(); }
  void Activate() override { Record("activate"); }
  void Deactivate() override { Record("deactivate"); }
  void AttachTrack(CinematicTrack*) override {}
  void DetachTrack(CinematicTrack*) override {}
  void* QueryActorInterface(InterfaceId which) const override { return LookupInterface(which); }
  // ICinematicActor
  bool StartFade(float seconds) override {
    // A refused request is logged as well, so a second fade without a Stop between would show up
    // as "fade 0.5 refused" and break an exact comparison of the events.
    Record("fade " + Format(seconds) + (fading ? " refused" : ""));
    if (fading) return false;
    fading = true;
    return true;
  }
  void Play(const void* clip, float time, float weight, const oMatrix44&, bool keep) override {
    // Play runs once a frame while a clip is active, so it goes to Plays() and not to Events(),
    // where some hundred lines would drown the few that matter.
    lastClip = clip;
    Plays().push_back({time, weight});
    (void)keep;
  }
  void Stop() override {
    // Ends the fade that StartFade took, so the same actor can accept another one afterwards.
    fading = false;
    Record("stop");
  }
  uint32_t GetActorId() const override { return id; }
  void GetHandle(GameObjectHandle* out) const override { *out = GetOwnerHandle(); }
  // ICinematicRigMessages
  void OnMessage(const char* target, const char* message, const char* value) override {
    Record("message " + Text(target) + " " + Text(message) + " " + Text(value));
  }
  // ICinematicThrust
  void Add(const oStringA& attachment, const oStringA& thruster, float level) override {
    Record("thrust " + std::string(attachment.Text()) + "/" + thruster.Text() + " " + Format(level));
  }
  void Remove(const oStringA& attachment, const oStringA& thruster) override {
    Record("thrust off " + std::string(attachment.Text()) + "/" + thruster.Text());
  }
  // IObjectPlacement
  void SetInitialTransform(const GameObjectHandle&, const oMatrix44& transform) override {
    // The matrix is stored as given, so a test can check the placement the actor received before
    // it was activated.
    placed = transform;
    Record("placed");
  }
  void Move(const oMatrix44&, float, bool) override {}

  void Record(const std::string& what) { Events().push_back(tag + ": " + what); }

  // Objects made through the stage's spawner keep this tag. A test that makes its own actor
  // overwrites it, which shows in the log whose call it was.
  std::string tag = "spawned";
  // The same default for every new actor: two of them collide in a cache keyed by id unless a test
  // changes one.
  uint32_t id = 7;
  bool fading = false;
  const void* lastClip = nullptr;
  oMatrix44 placed = oMatrix44::Identity();
};

// The stage object's services: one item with its data in the test's node,
// the actor cache, a spawner over the test's prototypes and the spawn mode.
class FakeStage final : public ComponentBase,
                        public IItemDatabase,
                        public ICinematicActorCache,
                        public IPrototypeSpawner,
                        public ISpawnModeQuery,
                        public ItemDataUnit {
 public:
  static constexpr const char* kClassName = "CinematicTestStage";
  FakeStage(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The entry points back at the stage as its data unit, so the fields loaded, path and scope
    // below decide what an activity sees of the item "FlyBy".
    entry.name = oStringA("FlyBy");
    entry.key = ItemKeyOfName("FlyBy");
    entry.dataUnit = this;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IItemDatabase>(registry, this, clearing);
    RegisterInterface<ICinematicActorCache>(registry, this, clearing);
    RegisterInterface<IPrototypeSpawner>(registry, this, clearing);
    RegisterInterface<ISpawnModeQuery>(registry, this, clearing);
  }
  // IItemDatabase
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  // Lookups by key or definition find nothing; an item can be reached here by its name alone.
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // An unknown or null name gives an empty handle, not an error. The test with "Unknown" relies
    // on this.
    return name != nullptr && std::strcmp(name, "FlyBy") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // ItemDataUnit
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  // ICinematicActorCache
  bool Find(uint32_t id, GameObjectHandle* handle, ISequenceActor** actor) const override {
    // A plain miss returns before either out value is written. A cached object without the actor
    // interface does write both, then answers false with a null actor.
    auto found = cached.find(id);
    if (found == cached.end()) return false;
    *handle = found->second;
    *actor = handle->GetInterface<ISequenceActor>();
    return *actor != nullptr;
  }
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void AddActor(const GameObjectHandle&) override {}
  void RemoveActor(const GameObjectHandle&) override {}
  const std::list<GameObjectHandle>& Actors() const override { return listed; }
  // IPrototypeSpawner
  GameObjectHandle Spawn(const oStringA& name, bool local, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), local, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool local, const GameObjectHandle& parent) override {
    // Noted before the lookup, so a request for an unknown prototype counts here but not in
    // spawned. The two vectors therefore need not have the same length.
    spawnedLocal.push_back(local);
    auto found = prototypes.find(name != nullptr ? name : "");
    if (found == prototypes.end()) return GameObjectHandle();
    // The handle is returned at once, while the object may still be on its way to live; tests run
    // frames or wait before they rely on it.
    GameObjectHandle made = factory->CreateFromPrototype(*found->second, local, parent);
    spawned.push_back(made);
    return made;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // ISpawnModeQuery
  bool SpawnsShared() const override { return shared; }

  // Mutable because the const lookups hand out a non-const pointer to it.
  mutable ItemEntry entry;
  bool loaded = true;
  oStringA path;
  ResourceObject* scope = nullptr;
  std::map<uint32_t, GameObjectHandle> cached;
  std::list<GameObjectHandle> listed;
  // Filled by the tests: a name that is not in here makes CreateObject return an empty handle.
  std::map<std::string, const ObjectPrototype*> prototypes;
  ObjectFactory* factory = nullptr;
  std::vector<GameObjectHandle> spawned;
  std::vector<bool> spawnedLocal;
  bool shared = false;
};

// A description laid out as one block: the record at 0, then arrays, data
// records and texts; slots become local relocations.
class Layout {
 public:
  // Appends zeroed bytes and returns their offset. Sizes round up to four, so every offset stays
  // aligned: "Wave" needs 5 bytes with its terminator and takes 8. Callers keep offsets, not
  // pointers, because a later call may move the storage. A size of zero returns the current end
  // and adds nothing.
  uint32_t Reserve(uint32_t bytes) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(at + ((bytes + 3) & ~3u), 0);
    return at;
  }
  // Copied bytewise, since the byte vector holds no uint32_t objects. The four bytes at this
  // offset must have been reserved before.
  void Word(uint32_t at, uint32_t value) { std::memcpy(&bytes_[at], &value, 4); }
  void Float(uint32_t at, float value) { std::memcpy(&bytes_[at], &value, 4); }
  // Only notes the pair; the word in the block stays zero. The target reaches the pack through
  // Slots(), which Mount turns into relocations.
  void Slot(uint32_t at, uint32_t target) { slots_.push_back({at, target}); }
  void Text(uint32_t at, const char* text) {
    // The terminator is counted and copied. Each call appends its own copy, so equal texts are
    // stored twice.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    const uint32_t place = Reserve(length);
    std::memcpy(&bytes_[place], text, length);
    Slot(at, place);
  }
  PackWriterBlock Block() const {
    PackWriterBlock block;
    block.bytes = bytes_;
    // The block lists where its pointers are, not where they lead; the targets are passed
    // separately from Slots().
    for (const auto& [at, target] : slots_) block.pointerSlots.push_back(at);
    return block;
  }
  const std::vector<std::pair<uint32_t, uint32_t>>& Slots() const { return slots_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<uint32_t, uint32_t>> slots_;
};

// One key: its kind and its data record's words (texts by index into the
// key's texts, marked with kText + i; kNoRecord leaves the slot null).
struct TestKey {
  float start;
  float duration;
  const char* kind;
  // One entry for each 32-bit word, floats given through Bits(). An empty vector means no data
  // record at all.
  std::vector<uint32_t> record;
  std::vector<const char*> texts;
  std::vector<std::vector<const char*>> nameArrays = {};
};
// The top four bits mark a word as a reference and the low byte is the index. Plain words must
// stay clear of both marks: small counts and positive floats do, for example Bits(0.5f) is
// 0x3F000000.
constexpr uint32_t kText = 0xF0000000u;
// Marks a slot that leads to an array of text pointers. The element count is not written for it;
// the record gives it as a word of its own, as kThrust does with the 2 after kNames.
constexpr uint32_t kNames = 0xE0000000u;
// One item of the variant. Each inner vector of lists becomes one key list, a null prototype
// leaves that slot null, and flags takes the resolver's bits.
struct TestItem {
  const char* actor;
  uint32_t id;
  const char* prototype;
  uint32_t flags;
  std::vector<std::vector<TestKey>> lists;
};

// Writes the tree from the top down. Each array is reserved whole before the texts and children of
// its elements, because the elements must lie side by side while everything else is appended
// behind them.
Layout LayOut(const std::vector<TestItem>& items) {
  Layout l;
  // The first reservation, so the record lands at offset 0. It takes 16 bytes, the variant follows
  // at 16 to 27, the text "Default" at 28 to 35, and the items start at 36.
  const uint32_t d = l.Reserve(16);
  const uint32_t v = l.Reserve(12);
  l.Slot(d + 8, v);
  l.Word(d + 12, 1);
  l.Text(v, "Default");
  // An item takes 24 bytes: actor name at 0, id at 4, prototype at 8, flags at 12, the slot of its
  // lists at 16 and their count at 20.
  const uint32_t ir = l.Reserve(24 * static_cast<uint32_t>(items.size()));
  l.Slot(v + 4, ir);
  l.Word(v + 8, static_cast<uint32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const TestItem& item = items[i];
    const uint32_t at = ir + 24 * static_cast<uint32_t>(i);
    l.Text(at, item.actor);
    l.Word(at + 4, item.id);
    // Without a prototype there must be no slot either, so the word stays zero and reads as null.
    if (item.prototype != nullptr) l.Text(at + 8, item.prototype);
    l.Word(at + 12, item.flags);
    const uint32_t lists = l.Reserve(8 * static_cast<uint32_t>(item.lists.size()));
    l.Slot(at + 16, lists);
    l.Word(at + 20, static_cast<uint32_t>(item.lists.size()));
    for (size_t k = 0; k < item.lists.size(); ++k) {
      const std::vector<TestKey>& keys = item.lists[k];
      const uint32_t lr = lists + 8 * static_cast<uint32_t>(k);
      const uint32_t kr = l.Reserve(16 * static_cast<uint32_t>(keys.size()));
      l.Slot(lr, kr);
      l.Word(lr + 4, static_cast<uint32_t>(keys.size()));
      for (size_t n = 0; n < keys.size(); ++n) {
        const TestKey& key = keys[n];
        const uint32_t kat = kr + 16 * static_cast<uint32_t>(n);
        // A key takes 16 bytes in another order than TestKey has: start at 0, kind at 4, data
        // record at 8, duration at 12.
        l.Float(kat, key.start);
        l.Text(kat + 4, key.kind);
        l.Float(kat + 12, key.duration);
        // The data slot at 8 stays null. "Silent" keys use this, and so does the test of a
        // messager without its record.
        if (key.record.empty()) continue;
        const uint32_t rec = l.Reserve(4 * static_cast<uint32_t>(key.record.size()));
        l.Slot(kat + 8, rec);
        for (size_t w = 0; w < key.record.size(); ++w) {
          const uint32_t word = key.record[w];
          const uint32_t wat = rec + 4 * static_cast<uint32_t>(w);
          if ((word & 0xF0000000u) == kText) {
            // A null text leaves the word zero. In kGear the first word becomes null, the second
            // leads to "Gear", and the last two lead to separate copies of "ON".
            if (key.texts[word & 0xFFu] != nullptr) l.Text(wat, key.texts[word & 0xFFu]);
          } else if ((word & 0xF0000000u) == kNames) {
            const std::vector<const char*>& names = key.nameArrays[word & 0xFFu];
            // The pointers are reserved together first; adding the texts in between would scatter
            // the array.
            const uint32_t array = l.Reserve(4 * static_cast<uint32_t>(names.size()));
            l.Slot(wat, array);
            for (size_t t = 0; t < names.size(); ++t) l.Text(array + 4 * static_cast<uint32_t>(t), names[t]);
          } else {
            l.Word(wat, word);
          }
        }
      }
    }
  }
  return l;
}

// Holds the mounted pack, the stage and the activities of one test. A test normally fills the
// stage, calls Mount, then Make, then Run; TearDown stops and destroys whatever is left.
class CinematicPlay : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    // Both modules are registered before the stage prototype is built, which adds the holder by
    // its class key.
    RegisterCinematicModule();
    RegisterCinematicRigModule();
    clipType_ = new RawBlockResourceType("OMNIX", "Animation", 268, "mani");
    node_ = ResourceSystem::NewOverlayNode(1);
    Events().clear();
    Plays().clear();

    actorPrototype_ = &NewPrototype("CinematicActorThing");
    ASSERT_TRUE(actorPrototype_->AddComponent(oStringA(FakeActor::kClassName)));
    ObjectPrototype& stage = NewPrototype("Stage");
    stagePrototype_ = &stage;
    ASSERT_TRUE(stage.AddComponent(oStringA(FakeStage::kClassName)));
    ASSERT_TRUE(stage.AddComponentByKey(CinematicActivityHolderComponent::kClassKey));
    stageHandle_ = MakeLive(stage);
    // A raw pointer into the live stage object, good only while that object exists. TearDown has
    // to finish with it before the base class takes its objects down.
    stage_ = ComponentOf<FakeStage>(stageHandle_);
    stage_->scope = node_;
    stage_->factory = factory_.get();
    stage_->prototypes["CinematicActorThing"] = actorPrototype_;
    holder_ = ComponentOf<CinematicActivityHolderComponent>(stageHandle_);
    // The activities are owned through the stage component, so what they ask of their owner is
    // answered by the fakes and the holder on that object.
    owner_ = std::make_unique<ComponentActivityOwner>(stage_);
  }
  void TearDown() override {
    for (Activity* a : made_) {
      // An activity made with start set to false has no entry yet; the lookup adds one as false,
      // and the activity is destroyed without being stopped.
      if (started_[a]) a->StopAll();
      a->Destroy();
    }
    made_.clear();
    owner_.reset();
    // Hands the spawned objects over to the fixture's own object list and drops the handles kept
    // in the stage, while stage_ is still valid.
    for (GameObjectHandle& h : stage_->spawned) objects_.push_back(h);
    stage_->spawned.clear();
    stage_->cached.clear();
    CameraWorld::TearDown();
    // Tests that never mount a pack leave slot 0 empty. What is mounted goes first, then the queue
    // is worked off, and only after that are the node and the clip's type released.
    ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(0));
    if (held != nullptr) UnmountOverlay(node_, 0, &held);
    ResourceManager::Get()->ProcessQueue();
    node_->Release();
    delete clipType_;
    UnregisterCinematicRigModule();
    UnregisterCinematicModule();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // Writes the description "FlyBy" and the clip "Wave" (2 s long) as one
  // pack and mounts it in the stage's data scope.
  void Mount(const std::vector<TestItem>& items) {
    const Layout desc = LayOut(items);
    Layout clip;
    // The clip is a bare 16-byte block whose first float is its length, here 2 s.
    clip.Float(clip.Reserve(16), 2.0f);
    const ResourceTypeInfo* cinematicType = CinematicDescResourceType();
    ASSERT_NE(cinematicType, nullptr);
    // Builds the whole pack from the two layouts. Without indices the block definitions get 0 and
    // 1; the return value is the item indices, which can be read only once the writer has built.
    auto build = [&](const std::vector<uint32_t>& indices, PackWriterOutput& out) {
      PackWriter w;
      const uint32_t t0 = w.AddType("OMNIX4:CinematicDesc:cinematic", cinematicType->Key(), 3);
      const uint32_t t1 = w.AddType("OMNIX:Animation:mani", clipType_->Key(), 268);
      w.AddItem("FlyBy", t0);
      w.AddItem("Wave", t1);
      PackWriterStream main;
      main.name = "STATIC";
      const Layout* layouts[2] = {&desc, &clip};
      for (uint32_t n = 0; n < 2; ++n) {
        main.blocks.push_back(layouts[n]->Block());
        // The slot and its target lie in the same block, so n appears twice.
        for (const auto& [at, target] : layouts[n]->Slots()) main.locals.push_back({n, at, n, target});
        main.blockDefs.push_back({indices.empty() ? n : indices[n], n, 0});
      }
      w.AddStream(main);
      std::string error;
      // EXPECT and not ASSERT: a fatal assertion returns nothing and does not compile in a lambda
      // that returns a value.
      EXPECT_TRUE(w.Build(out, &error)) << error;
      return std::vector<uint32_t>{w.ItemIndex(0), w.ItemIndex(1)};
    };
    PackWriterOutput probe;
    // The first build only serves to learn the item indices. The second puts them into the block
    // definitions, so each block belongs to its item whatever order the writer chose.
    const std::vector<uint32_t> indices = build({}, probe);
    PackWriterOutput out;
    build(indices, out);
    MountPack(out);
  }
  // Writes the pack and mounts it in the stage's data scope.
  void MountPack(const PackWriterOutput& out) {
    // Slot 0 of the node is the one TearDown unmounts, so a test mounts one pack. The queue is
    // worked off here so that the mount is processed before an activity starts.
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/flyby"));
    oStringA path;
    NormalisePath(path, oStringA((temp_.Path() + "/flyby").c_str()));
    ASSERT_NE(MountOverlay(node_, 0, path.Text()), nullptr);
    ResourceManager::Get()->ProcessQueue();
  }

  CinematicActivity* Make(const char* item, bool start = true) {
    // The activity's data is two words: its class key and the offset of the item's name, 0 for
    // none. The block is kept in blocks_; growing the outer vector moves the inner ones without
    // moving their storage, so data() stays valid.
    blocks_.push_back({CinematicActivity::kClassKey, item != nullptr ? CameraWorld::Text(item).Offset() : 0u});
    Activity* a = FindActivityFactory(CinematicActivity::kClassKey)
                      ->Create(owner_.get(), blocks_.back().data(), static_cast<uint32_t>(blocks_.back().size()));
    made_.push_back(a);
    // With start set to false the caller gets an activity that is created but idle. If it starts
    // it later, it must set started_ as well, or TearDown will not stop it.
    if (start) {
      a->StartAll();
      started_[a] = true;
    }
    return static_cast<CinematicActivity*>(a);
  }
  void Stop(Activity* a) {
    a->StopAll();
    // Keeps TearDown from stopping it a second time; the activity itself lives on until then, so
    // its state can still be checked.
    started_[a] = false;
  }
  void Run(float seconds) {
    // The half rounds to the nearest whole frame, so a product just below a whole number does not
    // lose one: 0.1 s gives 6 frames and 2.5 s gives 150.
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) Frame(1.0f / 60.0f);
  }
  static FakeActor* ActorOf(const GameObjectHandle& h) { return ComponentOf<FakeActor>(h); }

  // The component types are members, so they exist before SetUp adds the classes to prototypes by
  // name.
  ComponentType<FakeActor> actorType_{FakeActor::kClassName, 4};
  ComponentType<FakeStage> stageType_{FakeStage::kClassName, 2};
  test_support::TempFolder temp_{"game_cinematic_test_"};
  RawBlockResourceType* clipType_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
  ObjectPrototype* actorPrototype_ = nullptr;
  ObjectPrototype* stagePrototype_ = nullptr;
  GameObjectHandle stageHandle_;
  FakeStage* stage_ = nullptr;
  CinematicActivityHolderComponent* holder_ = nullptr;
  std::unique_ptr<ComponentActivityOwner> owner_;
  std::vector<std::vector<uint32_t>> blocks_;
  std::vector<Activity*> made_;
  std::map<Activity*, bool> started_;
};

// Runs from 0 to 2 s and so sets the length of the play it is in. The record is the clip's name
// and two fades of half a second.
const std::vector<TestKey> kAnimation = {{0.0f, 2.0f, "Animation", {kText, Bits(0.5f), Bits(0.5f)}, {"Wave"}}};
// Active from 0.5 to 1.0 s. The record is target, message, start value and end value; with "ON"
// for both, a full run logs the same line twice.
const std::vector<TestKey> kGear = {
    {0.5f, 0.5f, "CinematicRigMessager", {kText, kText + 1, kText + 2, kText + 2}, {nullptr, "Gear", "ON"}}};
// Active from 1.1 to 1.6 s, clear of the gear key, so the order of the logged events is fixed. The
// record is attachment, level, thruster names and their count.
const std::vector<TestKey> kThrust = {
    {1.1f, 0.5f, "CinematicThrustController", {kText, Bits(0.8f), kNames, 2}, {"Ship"}, {{"Left", "Right"}}}};

// The animation ends last, at 2.0 s. The two runs add up to 2.6 s, which leaves time for the end
// of the play.
TEST_F(CinematicPlay, ASpawnedActorPlaysTheThreeTrackKindsAndIsKilledWhenThePlayEnds) {
  Mount({{"Rig", 0, "CinematicActorThing", CinematicObjectResolver::kSpawnedActor, {kAnimation, kGear, kThrust}}});
  CinematicActivity* activity = Make("FlyBy");
  EXPECT_EQ(holder_->GetActivity(), activity);
  ASSERT_TRUE(activity->Playing());
  // The spawn needs some frames to go live. Six are enough here and end well before the first
  // message at 0.5 s.
  Run(0.1f);
  ASSERT_EQ(stage_->spawned.size(), 1u);
  EXPECT_EQ(stage_->spawnedLocal, std::vector<bool>{true});
  const GameObjectHandle rig = stage_->spawned[0];
  // Used only for the checks before the long run; the object is killed when the play ends, and
  // after that the test looks at the handle alone.
  FakeActor* actor = ActorOf(rig);
  ASSERT_NE(actor, nullptr);
  EXPECT_TRUE(rig.IsLive());
  // No "MainView" stack: the origin, turned to face back.
  ExpectNear(actor->placed.rows[0], oVector4(-1.0f, 0.0f, 0.0f));
  ExpectNear(actor->placed.rows[1], oVector4(0.0f, 1.0f, 0.0f));
  ExpectNear(actor->placed.rows[2], oVector4(0.0f, 0.0f, -1.0f));
  ExpectNear(actor->placed.translation, oVector4(0.0f, 0.0f, 0.0f));

  Run(2.5f);
  // "ON" comes at 0.5 s and again at 1.0 s, the thrusters go on at 1.1 s and off at 1.6 s, and the
  // animation's stop comes last before the actor is let go.
  EXPECT_EQ(Events(), (std::vector<std::string>{"spawned: placed", "spawned: activate", "spawned: fade 0.5",
                                                "spawned: message <null> Gear ON", "spawned: message <null> Gear ON",
                                                "spawned: thrust Ship/Left 0.8", "spawned: thrust Ship/Right 0.8",
                                                "spawned: thrust off Ship/Left", "spawned: thrust off Ship/Right",
                                                "spawned: stop", "spawned: deactivate"}));
  // The clip's weight rises over the fade in and falls over the fade out;
  // its time runs over the clip's 2 s.
  ASSERT_GT(Plays().size(), 100u);
  float peak = 0.0f;
  for (const auto& [time, weight] : Plays()) peak = std::max(peak, weight);
  EXPECT_FLOAT_EQ(peak, 1.0f);
  // A fade of 0.5 s spans 30 frames, so the first and last weights must be close to zero but need
  // not be exactly zero.
  EXPECT_LT(Plays().front().second, 0.1f);
  EXPECT_LT(Plays().back().second, 0.1f);
  // The time is a fraction of the clip's length: 60 frames are 1 s, and 1 s of 2 s is 0.5. A frame
  // adds about 0.0083, so the tolerance allows two frames either way. The size check above keeps
  // the index in range.
  EXPECT_NEAR(Plays()[60].first, 0.5f, 0.02f);  // 1 s into a 2 s clip
  // The play ended: the spawned actor was released and killed.
  PassUntil([&] { return !rig.IsGoingLiveOrLater(); });
  EXPECT_FALSE(rig.IsGoingLiveOrLater());
  // The activity still holds its play after the play has ended by itself; the manager is the one
  // to ask whether it runs.
  EXPECT_FALSE(activity->Manager()->IsPlaying(activity->Playing(), kCinematicAny));
}

TEST_F(CinematicPlay, ABorrowedActorIsDrivenThroughItsBindingAndOutlivesStop) {
  GameObjectHandle ship = MakeLive(*actorPrototype_);
  ActorOf(ship)->tag = "ship";
  // The key must equal the id of the item below; that is how the resolver gets to this actor.
  stage_->cached[7] = ship;
  Mount({{"Ship",
          7,
          nullptr,
          CinematicObjectResolver::kExistingActor | CinematicObjectResolver::kSpawnedActor,
          {kGear, std::vector<TestKey>{{0.0f, 10.0f, "Silent", {}, {}}}}}});
  CinematicActivity* activity = Make("FlyBy");
  // 45 frames, halfway through the gear key from 0.5 to 1.0 s, so its start message is out and its
  // end message is not. No "placed" is logged: a borrowed actor stays where it is.
  Run(0.75f);
  EXPECT_EQ(Events(), (std::vector<std::string>{"ship: activate", "ship: message <null> Gear ON"}));
  EXPECT_TRUE(stage_->spawned.empty());  // both flags: the cache alone decides
  Stop(activity);
  EXPECT_EQ(holder_->GetActivity(), nullptr);
  // Stop closes the key that is still active, which sends its end value, and then lets the actor
  // go. The object itself was not spawned by the play and stays live.
  EXPECT_EQ(Events(), (std::vector<std::string>{"ship: activate", "ship: message <null> Gear ON",
                                                "ship: message <null> Gear ON", "ship: deactivate"}));
  EXPECT_TRUE(ship.IsLive());
  EXPECT_FALSE(activity->IsSubscribed());
}

TEST_F(CinematicPlay, BadRecordsAndAMissingClipLeaveTheirTracksInertWithANote) {
  // Must be in place before the play is made, because it gathers the lines logged from here on.
  object_test::LogLines log;
  const std::vector<TestKey> noRecord = {{0.0f, 1.0f, "CinematicRigMessager", {}, {}}};
  const std::vector<TestKey> missingClip = {{0.0f, 1.0f, "Animation", {kText, 0, 0}, {"NoSuchClip"}}};
  Mount({{"Rig", 0, "CinematicActorThing", CinematicObjectResolver::kSpawnedActor, {noRecord, missingClip}}});
  Make("FlyBy");
  Run(1.5f);
  // The track is updated over many frames but complains once.
  EXPECT_EQ(log.CountContaining("Cinematic track 'CinematicRigMessager'"), 1u);
  ASSERT_EQ(stage_->spawned.size(), 1u);
  // Nothing was sent, faded or played (the spawned actor is gone by now).
  EXPECT_EQ(Events(), (std::vector<std::string>{"spawned: placed", "spawned: activate", "spawned: deactivate"}));
}

TEST_F(CinematicPlay, TheResolverFollowsTheFlagBitsAndKeepsEachBindingApart) {
  GameObjectHandle ship = MakeLive(*actorPrototype_);
  stage_->cached[7] = ship;
  const uint32_t prototype = CameraWorld::Text("CinematicActorThing").Offset();
  // This name has no entry in the stage's prototypes, so the spawner returns an empty handle for
  // it.
  const uint32_t unknown = CameraWorld::Text("Nothing").Offset();
  const uint32_t notAnActor = CameraWorld::Text("Stage").Offset();
  // The stage can be spawned but has no actor interface. This gives the case in which the spawn
  // works and the resolver still has nothing to drive.
  stage_->prototypes["Stage"] = stagePrototype_;
  CinematicObjectResolver resolver(owner_.get());
  // The words are the id, the offset of the prototype's name and the flags. Bit 1 asks for an
  // existing actor, bit 2 for a spawned one, and 3 has both.
  auto item = [](uint32_t id, uint32_t spawn, uint32_t flags) {
    CinematicItem i{};
    i.words[0] = id;
    i.words[1] = spawn;
    i.words[2] = flags;
    return i;
  };
  struct Case {
    const char* what;
    CinematicItem item;
    bool resolves, borrowed;
  } const cases[] = {
      {"cached actor", item(7, 0, 1), true, true},
      {"the same actor again", item(7, 0, 1), true, true},
      {"both bits, not cached", item(8, prototype, 3), false, false},
      {"spawned", item(8, prototype, 2), true, false},
      {"spawned, unknown prototype", item(8, unknown, 2), false, false},
      {"spawned, not an actor", item(8, notAnActor, 2), false, false},
      {"no bits", item(7, prototype, 0), false, false},
  };
  std::vector<CinematicActor*> given;
  for (const Case& c : cases) {
    CinematicActor* actor = nullptr;
    // Starts as the opposite of what is expected, so a Resolve that leaves the flag unwritten
    // fails the check.
    bool borrowed = !c.borrowed;
    EXPECT_EQ(resolver.Resolve(&c.item, &actor, &borrowed), c.resolves) << c.what;
    if (!c.resolves) continue;
    EXPECT_EQ(borrowed, c.borrowed) << c.what;
    ASSERT_NE(actor, nullptr) << c.what;
    given.push_back(actor);
  }
  ASSERT_EQ(given.size(), 3u);
  // The same object resolved twice gives two separate bindings, so one can be released without
  // ending the other.
  EXPECT_NE(given[0], given[1]);
  EXPECT_EQ(resolver.BorrowedCount(), 2u);
  EXPECT_EQ(resolver.SpawnedCount(), 1u);
  // Two of the cases reach a prototype: the plain spawn, stored first, and the stage, stored
  // second. The unknown name made no object, and with both bits set nothing was spawned.
  ASSERT_EQ(stage_->spawned.size(), 2u);
  const GameObjectHandle spawned = stage_->spawned[0];
  PassUntil([&] { return spawned.IsLive(); });
  EXPECT_TRUE(spawned.IsLive());
  // What was spawned for nothing to drive does not stay.
  const GameObjectHandle orphan = stage_->spawned[1];
  PassUntil([&] { return !orphan.IsGoingLiveOrLater(); });
  EXPECT_FALSE(orphan.IsGoingLiveOrLater());

  // Was never given out by this resolver. The release must pass over it, so that the actors in
  // given are still there to be released one by one.
  NullCinematicActor stranger;
  resolver.Release(&stranger);
  for (CinematicActor* actor : given) resolver.Release(actor);
  EXPECT_EQ(resolver.BorrowedCount(), 0u);
  EXPECT_EQ(resolver.SpawnedCount(), 0u);
  PassUntil([&] { return !spawned.IsGoingLiveOrLater(); });
  EXPECT_FALSE(spawned.IsGoingLiveOrLater());
  EXPECT_TRUE(ship.IsLive());
}

TEST_F(CinematicPlay, TheHolderKeepsTheNewestActivityAndIsClearedOnlyByItsOwn) {
  CinematicActivity* first = Make("FlyBy", false);
  CinematicActivity* second = Make("FlyBy", false);
  // The holder knows the activity from its creation; neither of the two has started yet.
  EXPECT_EQ(holder_->GetActivity(), second);
  first->StartAll();
  started_[first] = true;
  // The first one ends while the second is held, which must not clear the holder.
  Stop(first);
  EXPECT_EQ(holder_->GetActivity(), second);
  second->StartAll();
  started_[second] = true;
  Stop(second);
  EXPECT_EQ(holder_->GetActivity(), nullptr);
}

TEST_F(CinematicPlay, AnItemWithoutLoadedDataOrUnknownNeverBecomesReady) {
  // Read through IsLoadedDeep. Each check makes a new activity, so no answer is carried over from
  // the one before.
  stage_->loaded = false;
  ReadinessReporter reporter;
  EXPECT_FALSE(Make("FlyBy", false)->IsReadyToStart(reporter));
  stage_->loaded = true;
  EXPECT_TRUE(Make("FlyBy", false)->IsReadyToStart(reporter));
  EXPECT_FALSE(Make("Unknown", false)->IsReadyToStart(reporter));
  EXPECT_TRUE(Make("Unknown", false)->Item().IsEmpty());
}

TEST_F(CinematicPlay, TheActorCacheKeepsTheNewestActorOfAnIdAndOneEntryOfEachListedActor) {
  ObjectPrototype& scene = NewPrototype("CacheScene");
  ASSERT_TRUE(scene.AddComponentByKey(CinematicActorCacheComponent::kClassKey));
  // This test uses the real cache component in a scene of its own, not the stage's fake cache.
  ICinematicActorCache* cache = ComponentOf<CinematicActorCacheComponent>(MakeLive(scene));
  ASSERT_NE(cache, nullptr);
  GameObjectHandle first = MakeLive(*actorPrototype_);
  GameObjectHandle second = MakeLive(*actorPrototype_);
  GameObjectHandle other = MakeLive(*actorPrototype_);
  // Set before Register so that this actor does not share the default id 7 with the other two.
  ActorOf(other)->id = 9;

  cache->Register(first);
  cache->Register(second);  // the same id: replaces the first
  cache->Register(other);
  cache->Register(stageHandle_);  // no actor interfaces: not cached
  GameObjectHandle found;
  ISequenceActor* actor = nullptr;
  ASSERT_TRUE(cache->Find(7, &found, &actor));
  EXPECT_EQ(found, second);
  // The cast matters: FakeActor has several bases, so its ISequenceActor part can have another
  // address than the object.
  EXPECT_EQ(actor, static_cast<ISequenceActor*>(ActorOf(second)));
  ASSERT_TRUE(cache->Find(9, &found, &actor));
  EXPECT_EQ(found, other);
  // A miss leaves the out values alone.
  EXPECT_FALSE(cache->Find(8, &found, &actor));
  EXPECT_EQ(found, other);
  cache->Unregister(other);
  EXPECT_FALSE(cache->Find(9, &found, &actor));
  // A cached object that went no longer answers an actor.
  second.KillObject(0);
  PassUntil([&] { return !second.IsGoingLiveOrLater(); });
  // The first actor also had id 7, but it was replaced and does not come back when the second one
  // goes.
  EXPECT_FALSE(cache->Find(7, &found, &actor));
  // Unlike a plain miss, a dead entry does write the out value. Before this call the pointer still
  // held the actor found for id 9.
  EXPECT_EQ(actor, nullptr);

  cache->AddActor(first);
  cache->AddActor(other);
  cache->AddActor(first);
  // Adding the first actor again neither doubles it nor moves it to the end.
  EXPECT_EQ(cache->Actors(), (std::list<GameObjectHandle>{first, other}));
  cache->RemoveActor(first);
  EXPECT_EQ(cache->Actors(), std::list<GameObjectHandle>{other});
}

TEST_F(CinematicPlay, TheObjectPackWritesCinematicsThatPlay) {
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(CompileObjectPack(
      "<ObjectPack><Cinematic name=\"FlyBy\"><Variant name=\"Default\">"
      "<Item actor=\"Rig\" prototype=\"CinematicActorThing\" flags=\"2\">"
      "<Keys><CinematicRigMessager start=\"0.1\" duration=\"0.2\" message=\"Gear\" startValue=\"ON\" "
      "endValue=\"OFF\"/></Keys>"
      "<Keys><CinematicThrustController start=\"0.4\" duration=\"0.2\" attachment=\"Ship\" level=\"0.5\">"
      "<Thruster name=\"Main\"/></CinematicThrustController><Key start=\"0.7\" duration=\"0.1\" "
      "action=\"Silent\"/></Keys>"
      "</Item></Variant></Cinematic></ObjectPack>",
      out, &error))
      << error;
  MountPack(out);
  Make("FlyBy");
  // The last key, a silent one, ends at 0.8 s, so one second covers the whole play. The messages
  // fall at 0.1 and 0.3 s and the thruster runs from 0.4 to 0.6 s. No "stop" is logged, since
  // there is no animation.
  Run(1.0f);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"spawned: placed", "spawned: activate", "spawned: message <null> Gear ON",
                                      "spawned: message <null> Gear OFF", "spawned: thrust Ship/Main 0.5",
                                      "spawned: thrust off Ship/Main", "spawned: deactivate"}));
  EXPECT_FALSE(
      CompileObjectPack("<ObjectPack><Cinematic name=\"Bad\"><Variant><Item><Keys><Wobble start=\"0\" "
                        "duration=\"1\"/></Keys></Item></Variant></Cinematic></ObjectPack>",
                        out, &error));
  // The error has to name the unknown element, so that the author of the XML can find it.
  EXPECT_NE(error.find("Wobble"), std::string::npos);
}

TEST_F(CinematicPlay, TheObjectPackWritesLightingDataTheReaderTakes) {
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(
      CompileObjectPack("<ObjectPack><CinematicLighting name=\"RigLights\">"
                        "<Point point=\"Nose\" colour=\"1 0.5 0\" intensity=\"150\" flag=\"1\"/>"
                        "<Spot point=\"Belly\" colour=\"1 1 1\" intensity=\"2\" parameter=\"0.3\" cone=\"1.5707964\" "
                        "range=\"40\" secondParameter=\"0.7\"/>"
                        "<Described point=\"Tail\" description=\"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\"/>"
                        "</CinematicLighting></ObjectPack>",
                        out, &error))
      << error;
  MountPack(out);
  ResourceRef ref(oStringA("RigLights:cinematiclightingdata"), node_);
  // Taken before the data's address is read and held to the end of the test, because the reader
  // works on the bytes in place.
  ResourceLock lock;
  ASSERT_TRUE(ref.HasData());
  const auto* data = reinterpret_cast<const void*>(ref.DataAddress());
  ResourceArena* arena = ResourceArena::Get();
  // The reader takes arena offsets, not pointers. The offset finds the block that holds the
  // record, and the block's start and size give the reader its bounds.
  const uint32_t offset = arena->OffsetOf(data);
  const ResourceLoadInfo::BlockSpan span = ref.Entry()->loadInfo->FindBlock(offset);
  const CinematicBlock block{reinterpret_cast<const uint8_t*>(arena->Base()), span.start, span.size};
  CinematicLighting lighting;
  oStringA reason;
  ASSERT_TRUE(ReadCinematicLighting(block, offset, &lighting, &reason)) << reason.Text();
  ASSERT_EQ(lighting.points.size(), 1u);
  EXPECT_STREQ(lighting.points[0].point, "Nose");
  // An intensity of 150 counts as 100: the halves give 50, where limiting the finished product
  // would have given 75.
  ExpectNear(lighting.points[0].colour, oVector4(100.0f, 50.0f, 0.0f));
  EXPECT_TRUE(lighting.points[0].flag);
  ASSERT_EQ(lighting.spots.size(), 1u);
  EXPECT_NEAR(lighting.spots[0].range, 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(lighting.spots[0].secondParameter, 0.7f);
  ASSERT_EQ(lighting.described.size(), 1u);
  // The name's slot takes the first four bytes of the entry, so the 20 floats start at 4. Offset
  // 24 is then the sixth of them, with the value 6, and the next holds 7.
  EXPECT_FLOAT_EQ(lighting.described[0].firstParameter, 6.0f);  // the entry's float at 24
  EXPECT_FLOAT_EQ(lighting.described[0].secondParameter, 7.0f);
}

}  // namespace
