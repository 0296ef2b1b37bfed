// A station's landing pads on two machines over loopback. The station is
// A's; its attach component makes the pads there, as subsidiaries of the
// station, and B builds its copies of them under its copy of the station
// from the letters that announce them: B makes no pads of its own, and each
// copy joins B's pad registry at the index A gives it. When the station's
// authority moves, the pads' hangars hold still for 3 s on both machines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_params_component.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/ship_module.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_bay_registries.h"
#include "game/stations/docking/launch_pad_component.h"
#include "game/stations/docking/launch_pad_rules.h"
#include "game/stations/modules/modular_station_attach_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/stations/two_machines.h"
#include "tests/support/wait_until.h"

namespace pads_two_machines_test {

using two_machines::Machine;

oMatrix44 Placed(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A ready rig with a few named nodes below its root: the station's carries
// a node per pad, a pad's its base.
class NodeRig final : public ComponentBase, public IKinematicRig {
 public:
  NodeRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    for (const char* name : {"Pad0", "Pad1"}) nodes_[name] = KinematicOutput{Placed(0.0f, 0.0f, 30.0f), &root_};
    nodes_["Base"] = KinematicOutput{oMatrix44::Identity(), &root_};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  // While copiesWait holds, a rig whose object this machine does not own
  // is not ready, so a copy of the station waits before making its pads.
  bool ReportState() const override { return !copiesWait || GetOwnerHandle().HasLocalAuthority(); }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto found = nodes_.find(name);
    return found != nodes_.end() ? &found->second : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return root_; }
  bool AttachChildNode(const KinematicOutput*, const GameObjectHandle&, const KinematicOutput*, int32_t) override {
    return true;
  }
  static inline bool copiesWait = false;

 private:
  oMatrix44 root_ = oMatrix44::Identity();
  std::map<std::string, KinematicOutput> nodes_;
};

// A pad's model: a 40 x 20 footprint, no textures of note.
class PadModel final : public ComponentBase, public IModule, public ITextureParams {
 public:
  PadModel(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const float size[2] = {40.0f, 20.0f};
    std::memcpy(record_, size, sizeof(size));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ITextureParams>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
  const uint32_t* GetItemData() const override { return record_; }
  void SetTexture(const char*, const char*) override {}

 private:
  uint32_t record_[2] = {};
};

// A pad's machines: each state its retraction machine is sent is written to
// the test's log with the pad's machine and the time it was sent at.
class PadMachines final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  struct Sent {
    std::string machine, state;
    float at;
  };
  PadMachines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override {
    return std::string(name) == "LandingPad" || std::string(name) == "PadRetraction";
  }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out = BoundInterface{this, std::string(name) == "PadRetraction" ? 1 : 0};
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t key, const char* text) override {
    if (key == 1 && log != nullptr) log->push_back(Sent{machineName, text, *clock});
    return true;
  }
  const char* GetBoundName(int32_t) const override { return "Idle"; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }

  std::string machineName;
  static inline std::vector<Sent>* log = nullptr;
  static inline const float* clock = nullptr;
};

struct OnlineFlow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return true; }
};

class PadsTwoMachines : public ::testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    PadMachines::log = &sent_;
    PadMachines::clock = &clock_;
    NodeRig::copiesWait = false;

    auto* pads = static_cast<LaunchBayPadEntry*>(Allocate(2 * sizeof(LaunchBayPadEntry)));
    for (int i = 0; i < 2; ++i) new (&pads[i]) LaunchBayPadEntry();
    bayData_.padEntries = ResourceArena::Get()->OffsetOf(pads);
    bayData_.padCount = 2;
    bayData_.padPrefix = Text("Pad");

    // Pad1 is listed first: the indices come from the bay's routes, not
    // from the order the pads are made or arrive in.
    auto* entries = static_cast<uint32_t*>(Allocate(2 * 32));
    const char* names[2] = {"Pad1", "Pad0"};
    for (int i = 0; i < 2; ++i) {
      uint32_t* entry = entries + i * 8;
      entry[0] = Text(names[i]);
      entry[1] = 0;
      entry[2] = Text(names[i]);
      entry[3] = Text("TwinStation");
      entry[4] = Text(names[i]);
      entry[5] = Text("Base");
      entry[6] = 1;
      const float rpm = 0.0f;
      std::memcpy(&entry[7], &rpm, 4);
    }
    attachData_[0] = Text("TwinStation");
    attachData_[1] = ResourceArena::Get()->OffsetOf(entries);
    attachData_[2] = 2;

    for (ObjectPrototype* prototype : {&station_, &pad0_, &pad1_}) prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(station_.AddComponent(oStringA("NodeRig")));
    ASSERT_TRUE(station_.AddComponentByKey(LaunchPadRegistry::kClassKey));
    ASSERT_TRUE(station_.AddComponentByKey(LaunchBayComponent::kClassKey, &bayData_, sizeof(bayData_)));
    ASSERT_TRUE(station_.AddComponentByKey(ModularStationAttachComponent::kClassKey, attachData_, sizeof(attachData_)));
    for (ObjectPrototype* pad : {&pad0_, &pad1_}) {
      ASSERT_TRUE(pad->AddComponent(oStringA(GenericParamsComponent::kClassName)));
      ASSERT_TRUE(pad->AddComponent(oStringA("NodeRig")));
      ASSERT_TRUE(pad->AddComponent(oStringA("PadModel")));
      ASSERT_TRUE(pad->AddComponent(oStringA("PadMachines")));
      ASSERT_TRUE(pad->AddComponentByKey(LaunchPad::kClassKey, &padData_, sizeof(padData_)));
    }

    a_ = std::make_unique<Machine>(0x0000000200000000ull, this);
    b_ = std::make_unique<Machine>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    for (Machine* machine : {a_.get(), b_.get()}) {
      machine->global.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
      machine->global.Register(InterfaceIdFor<IPrototypeSpawner>(),
                               static_cast<IPrototypeSpawner*>(machine->factory.get()));
    }
    Machine::Meet(*a_, *b_);
    stationId_ = a_->Make(station_).GetId();
  }
  void TearDown() override {
    b_.reset();
    a_.reset();
    PadMachines::log = nullptr;
    PadMachines::clock = nullptr;
    NodeRig::copiesWait = false;
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&station_, &pad0_, &pad1_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  void* Allocate(size_t bytes) {
    void* block = ResourceArena::Get()->Allocate(bytes);
    std::memset(block, 0, bytes);
    blocks_.push_back(block);
    return block;
  }
  uint32_t Text(const char* text) {
    char* copy = static_cast<char*>(Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // Frames of dt on both machines, the pads' own update among them while
  // padsRun_ holds.
  void Frame(float dt) {
    if (padsRun_) {
      gFrameUpdateHub.Run(&dt);
      clock_ += dt;
    }
    a_->Pump(dt);
    b_->Pump(dt);
  }
  template <class Done>
  bool PumpUntil(Done done) {
    return test_support::WaitUntil([&] {
      Frame(0.001f);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return done();
    });
  }
  GameObjectHandle Station(Machine& machine) { return machine.Find(stationId_); }
  ILaunchPadRegistry* Registry(Machine& machine) {
    const GameObjectHandle station = Station(machine);
    return station.IsLive() ? station.GetInterfacePlain<ILaunchPadRegistry>() : nullptr;
  }
  // The machine's pad of the index, once it is live (null before).
  GameObjectHandle PadObject(Machine& machine, uint8_t index) {
    ILaunchPadRegistry* registry = Registry(machine);
    ILaunchPad* pad = registry != nullptr ? registry->GetPad(index) : nullptr;
    if (pad == nullptr) return GameObjectHandle();
    auto* component = static_cast<LaunchPad*>(pad);
    return component->GetOwnerHandle().IsLive() ? component->GetOwnerHandle() : GameObjectHandle();
  }
  // Every pad object the machine holds, by id.
  std::set<ObjectId> PadsHeld(Machine& machine) {
    std::set<ObjectId> ids;
    for (GameObject* object : {GameObject::FromHandle(Station(machine))}) {
      if (object == nullptr) continue;
      for (GameObject* child : object->Children()) ids.insert(child->Handle().GetId());
    }
    return ids;
  }
  bool PadsLiveOnBoth() {
    for (Machine* machine : {a_.get(), b_.get()}) {
      for (uint8_t i = 0; i < 2; ++i) {
        if (!PadObject(*machine, i).IsSet()) return false;
      }
    }
    return true;
  }
  // What each machine holds, for a failure's message.
  std::string Describe() {
    std::string text;
    for (Machine* machine : {a_.get(), b_.get()}) {
      const GameObjectHandle station = Station(*machine);
      text += std::string(machine == a_.get() ? "A" : "B") + ": station " + std::to_string(station.GetState());
      if (const auto* attach = static_cast<const ModularStationAttachComponent*>(
              GameObject::FromHandle(station) != nullptr ? GameObject::FromHandle(station)->Components()[3]
                                                         : nullptr)) {
        text += attach->ChildrenCreated() ? " children made" : " children not made";
        for (const ModularStationAttachComponent::Entry& entry : attach->Entries()) {
          text += ", " + std::string(entry.name.Text()) + " " + entry.child.GetDebugName().Text() + " state " +
                  std::to_string(entry.child.GetState());
        }
      }
      text += ", readiness '" +
              std::string(GameObject::FromHandle(station) != nullptr
                              ? GameObject::FromHandle(station)->ReadinessText().Text()
                              : "") +
              "'; ";
    }
    return text;
  }
  void NameMachines() {
    for (Machine* machine : {a_.get(), b_.get()}) {
      for (uint8_t i = 0; i < 2; ++i) {
        auto* host = static_cast<PadMachines*>(PadObject(*machine, i).GetInterfacePlain<IStateMachineHost>());
        host->machineName = std::string(machine == a_.get() ? "A" : "B") + std::to_string(i);
      }
    }
  }

  ObjectPrototype station_{"TwinStation"};
  ObjectPrototype pad0_{"Pad0"};
  ObjectPrototype pad1_{"Pad1"};
  ComponentType<NodeRig> rigType_{"NodeRig", 8};
  ComponentType<PadModel> modelType_{"PadModel", 8};
  ComponentType<PadMachines> machinesType_{"PadMachines", 8};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
  ComponentType<LaunchPadRegistry> registryType_{LaunchPadRegistry::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                 LaunchPadRegistry::kClassKey};
  ComponentType<LaunchBayComponent> bayType_{LaunchBayComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                             LaunchBayComponent::kClassKey};
  ComponentType<ModularStationAttachComponent> attachType_{ModularStationAttachComponent::kClassName, 4,
                                                           FixedPool::kUnlimitedBlocks,
                                                           ModularStationAttachComponent::kClassKey};
  ComponentType<LaunchPad> padType_{LaunchPad::kClassName, 8, FixedPool::kUnlimitedBlocks, LaunchPad::kClassKey};
  OnlineFlow flow_;
  LaunchBayData bayData_;
  uint32_t attachData_[3] = {};
  LaunchPadData padData_{1, 0, 0, 0.0f};
  std::vector<void*> blocks_;
  std::vector<PadMachines::Sent> sent_;
  float clock_ = 0.0f;
  bool padsRun_ = true;
  std::unique_ptr<Machine> a_, b_;
  ObjectId stationId_ = 0;
};

// B's pads are A's: the same two objects, built under B's copy of the
// station (so they join its registry, at A's indices), none made by B.
TEST_F(PadsTwoMachines, TheCopiesOfTheStationHoldTheAuthoritysPadsUnderThemAtTheSameIndices) {
  ASSERT_TRUE(PumpUntil([&] { return PadsLiveOnBoth(); })) << Describe();
  EXPECT_FALSE(Station(*b_).HasLocalAuthority()) << "B holds a copy of the station";
  for (uint8_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    const GameObjectHandle onA = PadObject(*a_, i), onB = PadObject(*b_, i);
    EXPECT_EQ(onA.GetId(), onB.GetId());
    EXPECT_EQ(GameObject::FromHandle(onA)->Name(), oStringA(i == 0 ? "Pad0" : "Pad1"));
    EXPECT_EQ(GameObject::FromHandle(onB)->Name(), oStringA(i == 0 ? "Pad0" : "Pad1"));
    EXPECT_EQ(GameObject::ParentHandleOf(onB), Station(*b_)) << "B's pad hangs under B's station";
    EXPECT_FALSE(onB.HasLocalAuthority());
  }
  EXPECT_EQ(Registry(*b_)->GetPadCount(), 2u);
  EXPECT_EQ(PadsHeld(*a_), PadsHeld(*b_)) << "B makes no pads of its own";
  EXPECT_EQ(PadsHeld(*b_).size(), 2u);
}

// B's copy of the station has A's pad count and handles, and waits on its
// rig before its pads are done, when the station's authority moves to B:
// B takes A's pads and makes none of its own, so each machine holds one set.
TEST_F(PadsTwoMachines, AStationTakenOverAfterItsPadCountArrivedMakesNoSecondSet) {
  NodeRig::copiesWait = true;
  auto handlesOnB = [&] {
    const GameObject* station = GameObject::FromHandle(Station(*b_));
    if (station == nullptr) return false;
    const auto* attach = static_cast<const ModularStationAttachComponent*>(station->Components()[3]);
    for (const ModularStationAttachComponent::Entry& entry : attach->Entries()) {
      if (!entry.child.IsSet()) return false;
    }
    return !attach->ChildrenCreated();
  };
  ASSERT_TRUE(PumpUntil(handlesOnB)) << Describe();
  const std::set<ObjectId> made = PadsHeld(*a_);
  ASSERT_EQ(made.size(), 2u);

  Station(*a_).ClaimAuthority(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
  ASSERT_TRUE(PumpUntil([&] {
    return Station(*b_).HasLocalAuthority() && !Station(*a_).HasLocalAuthority() && PadsLiveOnBoth();
  })) << Describe();
  for (int i = 0; i < 20; ++i) Frame(0.05f);
  EXPECT_EQ(PadsHeld(*b_), made) << "B holds A's pads and none of its own";
  EXPECT_EQ(PadsHeld(*a_), made) << "A is sent no second set";
  EXPECT_EQ(Registry(*b_)->GetPadCount(), 2u);
  for (uint8_t i = 0; i < 2; ++i) EXPECT_EQ(PadObject(*a_, i).GetId(), PadObject(*b_, i).GetId()) << int{i};
}

// The station's authority moves from A to B with the pads. A hangar request
// made right then reaches both machines' pads, but neither moves its hangar
// until 3 s after the move; then both do.
TEST_F(PadsTwoMachines, AnAuthorityMoveHoldsThePadsHangarFor3Seconds) {
  ASSERT_TRUE(PumpUntil([&] { return PadsLiveOnBoth(); })) << Describe();
  NameMachines();
  for (int i = 0; i < 20; ++i) Frame(0.05f);
  ASSERT_TRUE(sent_.empty()) << "no hangar request yet";

  // The pads sit still while the authority moves, so that both see the
  // move in the same frame.
  padsRun_ = false;
  const GameObjectHandle padOnB = PadObject(*b_, 0);
  Station(*a_).ClaimAuthority(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
  ASSERT_TRUE(PumpUntil([&] {
    return Station(*b_).HasLocalAuthority() && !Station(*a_).HasLocalAuthority() && padOnB.HasLocalAuthority();
  }));
  padsRun_ = true;
  Frame(0.0f);
  const float moved = clock_;
  static_cast<LaunchPad*>(padOnB.GetInterfacePlain<ILaunchPad>())->RequestHangarState(launch_pad::kInsideHangar);
  ASSERT_TRUE(PumpUntil([&] {
    return static_cast<LaunchPad*>(PadObject(*a_, 0).GetInterfacePlain<ILaunchPad>())->GetEffectiveHangarState() ==
           launch_pad::kInsideHangar;
  }));
  while (clock_ < moved + 2.9f) Frame(0.05f);
  EXPECT_TRUE(sent_.empty()) << sent_.front().machine << " sent " << sent_.front().state << " at "
                             << sent_.front().at - moved << " s";
  while (clock_ < moved + 3.2f) Frame(0.05f);
  std::set<std::string> moving;
  for (const PadMachines::Sent& sent : sent_) {
    // No anchor object is live here: the hangar is reached at once.
    EXPECT_EQ(sent.state, "StateTeleport_Inside_Hangar") << sent.machine;
    EXPECT_GE(sent.at - moved, 3.0f - 0.06f) << sent.machine;
    moving.insert(sent.machine);
  }
  EXPECT_EQ(moving, (std::set<std::string>{"A0", "B0"}));
}

}  // namespace pads_two_machines_test
