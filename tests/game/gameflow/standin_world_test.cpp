// The stand-in world from its compiled source: the root's start-up machine
// frame by frame at a fixed step, a child spawned by name that dies before
// the root, the replicate flag of the generic parameters, and an unknown
// component class in a loaded prototype.
#include <fstream>
#include <sstream>

#include "tests/game/gameflow/standin_world.h"

namespace standin_test {
namespace {

// Frames a timer of `seconds` takes at the fixed step, the elapsed time
// summed as float the way the timer sums it.
int TimerUpdates(float seconds) {
  float elapsed = 0.0f;
  int updates = 0;
  while (elapsed < seconds) {
    elapsed += 1.0f / 60.0f;
    ++updates;
  }
  return updates;
}

// Notes the order in which objects' components are destroyed, by the tag
// in their data.
std::vector<uint32_t>& Destroyed() {
  static std::vector<uint32_t> order;
  return order;
}
class DeathProbe final : public ComponentBase {
 public:
  DeathProbe(GameObject* owner, const void* data)
      : ComponentBase(owner, data), tag_(data != nullptr ? *static_cast<const uint32_t*>(data) : 0) {}
  ~DeathProbe() override { Destroyed().push_back(tag_); }

 private:
  uint32_t tag_;
};

// Adds a component to a prototype of the source.
std::string WithComponent(std::string source, const std::string& prototype, const std::string& component) {
  const std::string marker = "<Prototype name=\"" + prototype + "\">";
  source.replace(source.find(marker), marker.size(), marker + component);
  return source;
}

class StandInRun : public StandInWorld {
 protected:
  GameObjectHandle MakeRoot() {
    const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
    EXPECT_NE(prototype, nullptr);
    if (prototype == nullptr) return GameObjectHandle();
    root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    GameObject* root = GameObject::FromHandle(root_);
    EXPECT_NE(root, nullptr);
    root->SetOverrides(this);
    root->GoLive();
    return root_;
  }
  // The frames on which a machine entered each state, in order.
  std::vector<std::pair<int, std::string>> Entered(const std::string& machine) const {
    std::vector<std::pair<int, std::string>> entered;
    const std::string prefix = "State machine '" + machine + "' entering '";
    for (const Line& line : lines_) {
      if (line.text.compare(0, prefix.size(), prefix) != 0) continue;
      entered.emplace_back(line.frame, line.text.substr(prefix.size(), line.text.size() - prefix.size() - 1));
    }
    return entered;
  }
};

TEST_F(StandInRun, RootRunsItsStartUpMachineAtAFixedStep) {
  ASSERT_EQ(Mount(StandInSource(), "StandInBase"), 2) << Note();
  ASSERT_TRUE(MakeRoot().IsSet());
  ASSERT_TRUE(FramesUntil([&] { return Entered("StartUp").size() >= 5; }));
  ASSERT_TRUE(root_.IsLive());
  const auto entered = Entered("StartUp");
  ASSERT_GE(entered.size(), 5u);
  const std::vector<std::string> names = {"WaitForRoot", "Settle", "Tick", "Tock", "Tick"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entered[i].second, names[i]) << i;
  EXPECT_EQ(TimerUpdates(0.5f), 30);  // "Settle" finishes on its 30th update
  // The root goes live in the first frame, which enters "WaitForRoot"; the
  // root being live lets the next frame take "Settle". A state is left in
  // the frame after its timer's last update.
  EXPECT_EQ(entered[0].first, 0);
  EXPECT_EQ(entered[1].first - entered[0].first, 1);
  EXPECT_EQ(entered[2].first - entered[1].first, TimerUpdates(0.5f));
  EXPECT_EQ(entered[3].first - entered[2].first, TimerUpdates(1.0f));
  EXPECT_EQ(entered[4].first - entered[3].first, TimerUpdates(1.0f));
}

TEST_F(StandInRun, ChildSpawnedByNameLivesUnderTheRootAndDiesFirst) {
  ComponentType<DeathProbe> probeType("DeathProbe", 4);
  Destroyed().clear();
  std::string source =
      WithComponent(StandInSource(), "RootGameObject", "<Component class=\"DeathProbe\"><U32>1</U32></Component>");
  source = WithComponent(source, "StandInChild", "<Component class=\"DeathProbe\"><U32>2</U32></Component>");
  ASSERT_EQ(Mount(source, "StandInBase"), 2) << Note();
  ASSERT_TRUE(MakeRoot().IsSet());
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  EXPECT_FALSE(spawner->Spawn(oStringA("NoSuchPrototype"), true, root_).IsSet());
  const GameObjectHandle child = spawner->Spawn(oStringA("StandInChild"), true, root_);
  ASSERT_TRUE(child.IsSet());
  GameObject::FromHandle(child)->GoLive();
  ASSERT_TRUE(FramesUntil([&] { return child.IsLive() && Entered("TickTock").size() >= 2; }));
  EXPECT_EQ(GameObject::FromHandle(child)->Parent(), GameObject::FromHandle(root_));
  EXPECT_EQ(Entered("TickTock")[0].second, "Tick");
  EXPECT_EQ(Entered("TickTock")[1].second, "Tock");

  root_.KillObject(0);
  ASSERT_TRUE(FramesUntil([&] { return root_.GetState() == NetObjectRecord::kNoObject; }));
  EXPECT_EQ(child.GetState(), NetObjectRecord::kNoObject);
  EXPECT_EQ(Destroyed(), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

TEST_F(StandInRun, ObjectsByIdAndTheReaderByIdWorkOnlyOnRecordsWithoutAnObject) {
  ASSERT_EQ(Mount(StandInSource(), "StandInBase"), 2) << Note();
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  const ObjectId id = 0x0000000300000007ull;
  // The reader acts while the id's record is in state 1 (no object yet).
  EXPECT_EQ(source_->ReadForObject(*context_, id, oStringA("StandInChild")), nullptr);  // no record at all
  const GameObjectHandle record = context_->FindOrCreateRecord(id, false);
  ASSERT_EQ(record.GetState(), 1);
  EXPECT_NE(source_->ReadForObject(*context_, id, oStringA("StandInChild")), nullptr);
  EXPECT_EQ(source_->ReadForObject(*context_, id, oStringA("NoSuchPrototype")), nullptr);
  EXPECT_FALSE(spawner->CreateObjectWithId("NoSuchPrototype", id, GameObjectHandle()).IsSet());
  const GameObjectHandle made = spawner->CreateObjectWithId("StandInChild", id, GameObjectHandle());
  ASSERT_TRUE(made.IsSet());
  EXPECT_EQ(made.GetId(), id);
  EXPECT_EQ(source_->ReadForObject(*context_, id, oStringA("StandInChild")), nullptr);  // it has an object now
  EXPECT_FALSE(spawner->CreateObjectWithId("StandInChild", id, GameObjectHandle()).IsSet());
  const GameObjectHandle other = spawner->CreateObject("StandInChild", true, made);
  ASSERT_TRUE(other.IsSet());
  EXPECT_EQ(GameObject::FromHandle(other)->Parent(), GameObject::FromHandle(made));
  EXPECT_FALSE(spawner->CreateObject(nullptr, true, GameObjectHandle()).IsSet());
  made.KillObject(0);
  ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

TEST_F(StandInRun, ReplicateFlagDecidesTheReplicatedVariable) {
  struct Row {
    const char* flag;
    size_t variables;
  } rows[] = {{"0", 0}, {"1", 1}};
  uint32_t slot = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flag);
    const std::string name = std::string("Params") + row.flag;
    const std::string source = "<ObjectPack><Prototype name=\"" + name +
                               "\"><Component class=\"GenericParamsComponent\"><U8>" + row.flag +
                               "</U8><U8>0</U8><U8>0</U8><U8>0</U8></Component></Prototype></ObjectPack>";
    ASSERT_EQ(Mount(source, name, slot++), 2);
    const GameObjectHandle handle = factory_->Spawn(oStringA(name.c_str()), true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    ASSERT_TRUE(FramesUntil([&] { return handle.IsLive(); }));
    size_t kinds = 0;
    for (const ReplRef<ReplicatedVariable>& v : object->Variables()) {
      kinds += std::string(v->TypeName()) == "GenericParamsBase" ? 1 : 0;
    }
    EXPECT_EQ(kinds, row.variables);
    // The table is found through the object either way.
    EXPECT_NE(object->ProvideInterface<GenericParamTable>(), nullptr);
    handle.KillObject(0);
    ASSERT_TRUE(FramesUntil([&] { return handle.GetState() == NetObjectRecord::kNoObject; }));
  }
}

TEST_F(StandInRun, UnknownComponentClassIsSkippedAndTheRootStillGoesLive) {
  std::string source = StandInSource();
  const std::string marker = "<Prototype name=\"RootGameObject\">";
  source.replace(source.find(marker), marker.size(), marker + "<Component key=\"0x0BADC1A5\"><U32>1</U32></Component>");
  ASSERT_EQ(Mount(source, "StandInBase"), 2) << Note();
  ASSERT_TRUE(MakeRoot().IsSet());
  EXPECT_EQ(GameObject::FromHandle(root_)->Components().size(), 8u);
  // This world does not carry the client's start-up resource, audio,
  // streaming or input components either: the root's
  // StellarResourceManager, audio callback registry, audio condition
  // context, audio service, atmospheric mix, ambience, reverb manager,
  // flight-state sound, music engine and its companion, ResourceDirectory, memory accounting, resource
  // streaming, input manager, bindings, head-tracker, head-mounted display,
  // stand-in control log, graphics manager, text mesh service, galaxy
  // backdrop node, instanced-quad service, orbit-line service, location particles, particle rules, effect factory,
  // trail renderer, poly trail renderer, weapon visuals render service, damage decals, stand-in UI, material binding
  // provider, priority manager, debris manager, body-texture work queue, generator effects, item database, web login,
  // event queue, server clock, traffic allocations, client resource cache and holder, commander, player options,
  // location slot, comms panel,
  // mission web database flag, mission registry, system map, orrery and galaxy map launcher components are skipped the
  // same way (the game
  // flow's, the game servers register's, the island migration's, the talk channels', the social lists' and the
  // telemetry reporter's components are known).
  EXPECT_EQ(CountLines("unknown component class"), 53u);
  ASSERT_TRUE(FramesUntil([&] { return root_.IsLive() && Entered("StartUp").size() >= 2; }));
}

// The loading screen's camera object runs its camera machine from
// "Loading" as soon as it is made under a location.
TEST_F(StandInRun, TheLoadingScreenCameraRunsItsCameraMachine) {
  ASSERT_EQ(Mount(StandInSource(), "StandInBase"), 2) << Note();
  ASSERT_TRUE(MakeRoot().IsSet());
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  const GameObjectHandle camera = spawner->Spawn(oStringA("LoadingScreenCamera"), true, root_);
  ASSERT_TRUE(camera.IsSet());
  GameObject::FromHandle(camera)->GoLive();
  ASSERT_TRUE(FramesUntil([&] { return camera.IsLive() && !Entered("Camera").empty(); }));
  EXPECT_EQ(Entered("Camera")[0].second, "Loading");
  camera.KillObject(0);
}

}  // namespace
}  // namespace standin_test
