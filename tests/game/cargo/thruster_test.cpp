/*
 * Runs ThrusterModule on game objects built from prototypes and checks the thrust it computes each
 * frame. A test sets the demand on the ship's Drive component, calls UpdateThrust with a chosen
 * frame time and reads the result back from the ship's parameter table. Further fakes play the
 * ship's sound, its rig and the module's own parts, and record what the module does to them.
 * Several fakes keep static flags that decide which interfaces they offer or whether they report
 * ready, so a test sets these before it makes or starts the objects concerned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cargo_fixture.h"
#include "engine/objects/generic_param_table.h"
#include "game/cargo/thruster.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_audio.h"
#include "tests/game/drive_properties_stub.h"

namespace cargo_test {
namespace {

// The ship's drive, its state and its parameter table.
class Drive final : public ComponentBase, public DrivePropertiesStub, public IDriveState, public ISupercruise {
 public:
  Drive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IDriveState>(registry, this, clearing);
    // The interface's presence is the switch. IsSupercruising answers true whenever it is asked,
    // so a ship that is not cruising must not offer ISupercruise at all.
    if (cruising) RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  void SetCargoScoopFactor(float) override {}
  // The second vector stays zero, so the thrusts expected below follow from linear alone.
  void GetDriveDemands(oVector4* l, oVector4* r) const override {
    *l = linear;
    *r = oVector4(0.0f, 0.0f, 0.0f);
  }
  // Hands out the address of rise, so a value written through it can be read back by the test. A
  // thrust of 0.5 leaves 0.5 there.
  float* LargestRise() override { return &rise; }
  GameObjectHandle GetDriveModule() const override { return driveModule; }
  int32_t GetState() const override { return state; }
  bool IsSupercruising() const override { return true; }
  oVector4 linear = oVector4(0.0f, 0.0f, 0.0f);
  int32_t state = 0;
  float rise = 0.0f;
  GameObjectHandle driveModule;
  static inline bool cruising = false;
  GenericParamTable params;
};

class ThrusterTest : public CargoWorld {
 protected:
  ThrusterModule* MakeThruster(bool cruising = false) {
    // Set before the ship is created, because Drive reads this static when its interfaces
    // register.
    Drive::cruising = cruising;
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ThrusterShip"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Drive"));
    ship_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    // The pointer goes through IDriveState, the type it was registered as, before it is cast down.
    // Drive has several bases at different addresses, so an untyped pointer taken straight as
    // Drive* could point into the middle of the object.
    drive_ = static_cast<Drive*>(static_cast<IDriveState*>(ship_.QueryInterface(InterfaceIdFor<IDriveState>())));
    ModuleData module{};
    std::snprintf(module.item, sizeof(module.item), "Gold");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Thruster"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ThrusterModule::kClassName));
    // The ship's handle is passed in here, which ties the module to the ship whose demand it reads
    // and whose parameters it writes.
    const GameObjectHandle object = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship_));
    auto* thruster =
        static_cast<ThrusterModule*>(static_cast<IThruster*>(object.QueryInterface(InterfaceIdFor<IThruster>())));
    // Mounted at (0, 0, 1), pushing along +x.
    thruster->SetMount(oVector4(1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f));
    return thruster;
  }
  // Reads the table the module writes to. A name that is not in the table yet is inserted by this
  // call, so a test may ask before a thrust has been written.
  float Thrust() { return *drive_->params.GetOrInsertFloat("Thrust"); }

  ComponentType<Drive> driveType_{"Drive", 4};
  GameObjectHandle ship_;
  Drive* drive_ = nullptr;
};

TEST_F(ThrusterTest, ADemandAlongTheThrusterGivesItsProjectionAndAgainstItNothing) {
  ThrusterModule* t = MakeThruster();
  // The thrust is twice the demand along +x, held between 0 and 1: 0.3 gives 0.6, -0.3 would give
  // -0.6 and becomes 0, and 0.8 would give 1.6 and becomes 1.
  const struct {
    float lx;
    float thrust;
  } cases[] = {{0.3f, 0.6f}, {-0.3f, 0.0f}, {0.8f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lx);
    drive_->linear = oVector4(c.lx, 0.0f, 0.0f);
    t->UpdateThrust(0.5f);  // frames far apart: no sign-change window
    EXPECT_FLOAT_EQ(Thrust(), c.thrust);
  }
  EXPECT_STREQ(t->ThrusterState().Text(), "Active");
}

TEST_F(ThrusterTest, TwoSignChangesWithinTheWindowSilenceTheThruster) {
  ThrusterModule* t = MakeThruster();
  const float raws[] = {0.5f, -0.5f, 0.5f};
  for (float raw : raws) {
    // raw is the value after the module's doubling, so half of it is the demand: 0.5 needs 0.25
    // along +x.
    drive_->linear = oVector4(raw / 2.0f, 0.0f, 0.0f);
    t->UpdateThrust(0.05f);
  }
  EXPECT_EQ(Thrust(), 0.0f) << "+1, -1, +1 in 0.15 s";
  // The demand stays at 0.25 for eight more frames, 0.4 s in all, which outlasts the 0.3 s without
  // a change that the module needs. The output then returns to 2 * 0.25 = 0.5.
  for (int i = 0; i < 8; ++i) t->UpdateThrust(0.05f);
  EXPECT_FLOAT_EQ(Thrust(), 0.5f) << "after 0.3 s without a change";
}

TEST_F(ThrusterTest, AZeroFrameOnlyAdvancesTheClockAndSupercruiseKeepsTheLastValue) {
  ThrusterModule* t = MakeThruster();
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  t->UpdateThrust(0.5f);
  const float before = Thrust();
  drive_->linear = oVector4(0.0f, 0.0f, 0.0f);
  // The demand is now zero but no time passes, so the earlier 0.5 stands. Had this frame been
  // computed, the thrust would have dropped to 0.
  t->UpdateThrust(0.0f);
  EXPECT_EQ(Thrust(), before);
  EXPECT_FLOAT_EQ(t->Clock(), 0.5f);
}

TEST_F(ThrusterTest, ASupercruisingShipComputesNoThrust) {
  ThrusterModule* t = MakeThruster(true);
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  // Without supercruise this demand gives 0.5. The clock still counts the frame, so time runs on
  // while the thrust is skipped.
  t->UpdateThrust(0.5f);
  EXPECT_EQ(Thrust(), 0.0f);
  EXPECT_FLOAT_EQ(t->Clock(), 0.5f);
}

TEST_F(ThrusterTest, TheDriveOffSilencesAndTheOverrideReplaces) {
  ThrusterModule* t = MakeThruster();
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  t->UpdateThrust(0.5f);
  EXPECT_TRUE(t->Thrusting());
  EXPECT_FLOAT_EQ(drive_->rise, 0.5f);
  // State 2 turns the drive off, and the unchanged demand then gives no thrust. Returning to 0
  // makes the module active again at the next update, with no further call.
  drive_->state = 2;
  t->UpdateThrust(0.5f);
  EXPECT_EQ(Thrust(), 0.0f);
  EXPECT_STREQ(t->ThrusterState().Text(), "Off");
  drive_->state = 0;
  t->UpdateThrust(0.5f);
  EXPECT_STREQ(t->ThrusterState().Text(), "Active");
  // The override replaces the demand and is held between 0 and 1, so 3 becomes 1 and -1 becomes 0.
  // Output and Thrusting are separate answers: 0.005 is still written as the thrust but is too
  // small to count as thrusting, while 0.02 counts, so the threshold lies between them.
  const struct {
    float value, output;
    bool thrusting;
  } cases[] = {{0.005f, 0.005f, false}, {0.02f, 0.02f, true}, {3.0f, 1.0f, true}, {-1.0f, 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    t->SetOverride(true, c.value);
    t->UpdateThrust(0.5f);
    EXPECT_FLOAT_EQ(Thrust(), c.output);
    EXPECT_EQ(t->Thrusting(), c.thrusting);
  }
}

// The ship's thruster sound: ready when told; what the modules asked.
class ThrusterSound final : public ComponentBase, public IAudioThrusterControl {
 public:
  ThrusterSound(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioThrusterControl>(registry, this, clearing);
  }
  void RegisterThruster(const GameObjectHandle& module, const oStringA& baseName) override {
    // Each call is kept in order, so the size tells a single registration from repeated ones.
    registered.emplace_back(module, baseName.Text());
  }
  void SetThrusterTransform(const GameObjectHandle& module, const oMatrix44& world) override {
    // The x coordinate is enough to recognise the place, since ModulePlace puts the module at x =
    // 7 with y and z at 0.
    placed.emplace_back(module, world.translation.x());
  }
  // Answers for the ship as a whole and ignores the handle, which is enough while the test has a
  // single module.
  bool IsThrusterRegistered(const GameObjectHandle&) const override { return !registered.empty(); }
  AudioEmitter* GetThrusterEmitter(const GameObjectHandle&) const override { return nullptr; }
  // While the flag is off, the reporter's result is the answer, so the refusal and its reason come
  // from one expression. Once it is on, the short circuit leaves no reason behind.
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("sound not ready"); }
  static inline bool ready = false;
  std::vector<std::pair<GameObjectHandle, std::string>> registered;
  std::vector<std::pair<GameObjectHandle, float>> placed;
};

// The module's place (x = 7).
class ModulePlace final : public ComponentBase, public ILocation {
 public:
  ModulePlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The fourth component is 1 because this is a position, not a direction.
    out->translation = oVector4(7.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class ThrusterSoundTest : public ThrusterTest {
 protected:
  // These members make the two classes known to prototypes for as long as the fixture lives.
  // AddComponent asks for them by the same names.
  ComponentType<ThrusterSound> soundType_{"ThrusterSound", 2};
  ComponentType<ModulePlace> placeType_{"ModulePlace", 2};
};

TEST_F(ThrusterSoundTest, WithTheShipsThrusterSoundTheModuleWaitsRegistersAndPlacesItsEmitter) {
  ThrusterSound::ready = false;
  ShipData ship{};
  std::snprintf(ship.item, sizeof(ship.item), "TestShip");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SoundShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ThrusterSound"));
  const GameObjectHandle shipObject =
      GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  auto* sound = static_cast<ThrusterSound*>(shipObject.GetInterface<IAudioThrusterControl>());
  ModuleData module{};
  std::snprintf(module.item, sizeof(module.item), "Gold");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Thruster"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ModulePlace"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(ThrusterModule::kClassName));
  const GameObjectHandle thruster = factory_->CreateFromPrototype(*prototypes_.back(), false, shipObject);
  objects_.push_back(thruster);
  // Going live is asked for on the object itself and the frames are counted by hand, because the
  // module must still be waiting at the next check.
  GameObject::FromHandle(thruster)->GoLive();
  Frames(5);
  EXPECT_FALSE(thruster.IsLive()) << "waits for the sound";
  EXPECT_TRUE(sound->registered.empty());

  // The flag is static, so the component already on the ship sees the change at once. Running five
  // frames and finding one entry in each list shows that the module registers and places its
  // emitter once, not every frame.
  ThrusterSound::ready = true;
  Frames(5);
  EXPECT_TRUE(thruster.IsLive());
  ASSERT_EQ(sound->registered.size(), 1u);
  EXPECT_TRUE(sound->registered[0].first == thruster);
  // The base name is the item name from the module's data.
  EXPECT_EQ(sound->registered[0].second, "Gold");
  ASSERT_EQ(sound->placed.size(), 1u);
  EXPECT_TRUE(sound->placed[0].first == thruster);
  EXPECT_EQ(sound->placed[0].second, 7.0f);
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

// The ship's rig: nodes by name, each with its binding; ready when told.
class ShipRig final : public ComponentBase, public IKinematicRig {
 public:
  ShipRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Returns the number of matches and writes the node only if there is room, so a capacity of 0
  // merely asks whether the name exists. The first match wins. Unused slots have empty names, so
  // an empty name would find node 0.
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const override {
    for (uint32_t i = 0; i < 8; ++i) {
      if (names[i] == name) {
        if (capacity > 0) nodes[0] = i;
        return 1;
      }
    }
    return 0;
  }
  // A node outside the rig gives null. A node of -1 becomes a huge unsigned number here and falls
  // into the same case.
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node < 8 ? &bindings[node] : nullptr; }
  static inline bool ready = true;
  std::string names[8] = {"", "", "", "ThrusterNode", "", "TestShip!Left", "", ""};
  KinematicOutput bindings[8];
};

// The thruster module object's own parts: its visual's rig (with a yaw
// control) and parameters, its attachment, its drive link and its mount
// (thrusting along +x from (0, 0, 1), yawing with the ship).
class ModuleParts final : public ComponentBase,
                          public IKinematicRig,
                          public IKinematicAttach,
                          public IDriveLink,
                          public IMountTransform {
 public:
  ModuleParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IKinematicAttach>(registry, this, clearing);
    // The drive link is optional, and without it the module has no drive object to wait for. A
    // test that wants it sets the flag before Make.
    if (linked) RegisterInterface<IDriveLink>(registry, this, clearing);
    RegisterInterface<IMountTransform>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  // IKinematicRig.
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Another name gives null, so yaw can change only through a lookup of this very control.
  float* FindControl(const char* name, uint32_t) override { return std::string(name) == "YawControl" ? &yaw : nullptr; }
  // IKinematicAttach.
  void AttachTo(const GameObjectHandle& parent, const KinematicOutput* output, const KinematicOutput*,
                int32_t mode) override {
    // The call is stored and not acted on. Tests compare the output's address with the ship rig's
    // binding to see which node was chosen.
    attachedTo = parent;
    attachedOutput = output;
    attachMode = mode;
  }
  void SetAttachEnabled(bool) override {}
  oMatrix44 GetAttachWorldTransform() const override { return oMatrix44::Identity(); }
  bool IsAttachChainReady() override { return true; }
  void SetAttachOrder(uint32_t) override {}
  bool IsAttached() const override { return attachedOutput != nullptr; }
  // IDriveLink.
  void SetDriveObject(const GameObjectHandle& drive) override { linkedDrive = drive; }
  // IMountTransform.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // A quarter turn about y: the first row points along +z and the third along -x. Thrust goes
    // against the third row, which gives the +x direction the demands are measured along.
    out->rows[0] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    out->rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    out->rows[2] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    out->translation = oVector4(0.0f, 0.0f, 1.0f, 1.0f);
  }

  static inline bool ready = true;
  static inline bool linked = false;
  GenericParamTable params;
  float yaw = 0.0f;
  GameObjectHandle attachedTo;
  const KinematicOutput* attachedOutput = nullptr;
  int32_t attachMode = -1;
  GameObjectHandle linkedDrive;
};

class ThrusterRigTest : public ThrusterTest {
 protected:
  void SetUp() override {
    ThrusterTest::SetUp();
    // These flags are static and outlive a test, so they are put back here and no test depends on
    // which one ran before it.
    ShipRig::ready = true;
    ModuleParts::ready = true;
    ModuleParts::linked = false;
    Drive::cruising = false;
  }
  // A ship (with its rig) and a thruster module on it, not yet live.
  GameObjectHandle Make(const char* mountName) {
    // The ship goes live here but the module does not, so the caller can still change flags before
    // Start. ship_ and drive_ move on to the newest ship at each call.
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("RiggedShip"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Drive"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ShipRig"));
    ship_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    drive_ = static_cast<Drive*>(static_cast<IDriveState*>(ship_.QueryInterface(InterfaceIdFor<IDriveState>())));
    ModuleData module{};
    std::snprintf(module.item, sizeof(module.item), "Gold");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("RiggedThruster"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ModuleParts"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ThrusterModule::kClassName));
    const GameObjectHandle thruster = factory_->CreateFromPrototype(*prototypes_.back(), false, ship_);
    objects_.push_back(thruster);
    // The name must be in place before Start, since the node is looked up on the way to going
    // live.
    ModuleOf(thruster)->mountName = mountName;
    return thruster;
  }
  void Start(const GameObjectHandle& thruster) {
    GameObject::FromHandle(thruster)->GoLive();
    // Nothing is checked here, because a module that has to wait is still not live after these
    // frames. The caller states which outcome it expects.
    Frames(5);
  }
  static ThrusterModule* ThrusterOf(const GameObjectHandle& thruster) {
    return static_cast<ThrusterModule*>(static_cast<IThruster*>(thruster.QueryInterface(InterfaceIdFor<IThruster>())));
  }
  static ModuleParts* PartsOf(const GameObjectHandle& thruster) {
    return static_cast<ModuleParts*>(
        static_cast<IMountTransform*>(thruster.QueryInterface(InterfaceIdFor<IMountTransform>())));
  }
  ShipRig* RigOfShip() const {
    return static_cast<ShipRig*>(static_cast<IKinematicRig*>(ship_.QueryInterface(InterfaceIdFor<IKinematicRig>())));
  }

  ComponentType<ShipRig> shipRigType_{"ShipRig", 4};
  ComponentType<ModuleParts> partsType_{"ModuleParts", 4};
  FakeModule* module_ = nullptr;
};

TEST_F(ThrusterRigTest, TheModuleHangsOnTheShipRigsNodeItNames) {
  const struct {
    const char* mountName;
    const char* lookedUp;
    int32_t node;
  } cases[] = {
      {"ThrusterNode", "ThrusterNode", 3},
      {"!Left", "TestShip!Left", 5},  // the ship item's name first, the "!" kept
      {"NoSuchNode", "NoSuchNode", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mountName);
    const GameObjectHandle thruster = Make(c.mountName);
    Start(thruster);
    ASSERT_TRUE(thruster.IsLive());
    ThrusterModule* t = ThrusterOf(thruster);
    EXPECT_STREQ(t->RigNodeName().Text(), c.lookedUp);
    EXPECT_EQ(t->RigNode(), c.node);
    ModuleParts* parts = PartsOf(thruster);
    // An unknown node leaves the module unattached but does not keep it from going live, as the
    // check above has shown.
    if (c.node < 0) {
      EXPECT_EQ(parts->attachedOutput, nullptr);
    } else {
      EXPECT_EQ(parts->attachedOutput, &RigOfShip()->bindings[c.node]);
      EXPECT_TRUE(parts->attachedTo == ship_);
      EXPECT_EQ(parts->attachMode, IKinematicAttach::kOverrideNone);
    }
  }
}

TEST_F(ThrusterRigTest, ItWaitsForBothRigsItsModuleAndTheLinkedDrive) {
  ModuleParts::linked = true;
  const GameObjectHandle driveObject = MakeShip();
  // Each entry switches one condition off and on while the others hold, so a module that stays
  // back is waiting for that one alone.
  const struct {
    const char* waitsFor;
    std::function<void(bool)> set;
  } waits[] = {
      {"the ship's rig", [](bool on) { ShipRig::ready = on; }},
      {"the module's rig", [](bool on) { ModuleParts::ready = on; }},
      {"the module", [this](bool on) { module_->itemReady = on; }},
      {"the drive's object",
       [this, driveObject](bool on) { drive_->driveModule = on ? driveObject : GameObjectHandle(); }},
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.waitsFor);
    const GameObjectHandle thruster = Make("ThrusterNode");
    // The lambdas reach the objects through module_ and drive_. Each round makes a new ship and
    // module, so both have to be current before the switch is used.
    module_ = ModuleOf(thruster);
    drive_->driveModule = driveObject;
    // Comes after driveModule has been filled in, because the last entry works by clearing it.
    w.set(false);
    Start(thruster);
    EXPECT_FALSE(thruster.IsLive());
    EXPECT_EQ(ThrusterOf(thruster)->RigNode(), -1) << "bound only once everything is ready";
    // Besides releasing the module, this leaves the static rig flags on for the next round.
    w.set(true);
    Frames(5);
    ASSERT_TRUE(thruster.IsLive());
    EXPECT_EQ(ThrusterOf(thruster)->RigNode(), 3);
    EXPECT_TRUE(PartsOf(thruster)->linkedDrive == driveObject) << "going live hands the link the drive's object";
  }
}

TEST_F(ThrusterRigTest, TheModulesOwnVisualShowsThrustRetroThrustAndYaw) {
  const GameObjectHandle thruster = Make("ThrusterNode");
  Start(thruster);
  ASSERT_TRUE(thruster.IsLive());
  ThrusterModule* t = ThrusterOf(thruster);
  ModuleParts* parts = PartsOf(thruster);
  // Reads the module's own table, while Thrust() reads the ship's. Both hold a "Thrust", with
  // different values for the same demand.
  auto visual = [&](const char* name) { return *parts->params.GetOrInsertFloat(name); };
  const struct {
    float lx;
    float shipThrust;
    float visualThrust;
    float visualRetro;
  } cases[] = {
      {0.1f, 0.2f, 0.25f, 0.0f},   // the module's law: 2 l along +x; the visual's: 2.5 l
      {-0.1f, 0.0f, 0.0f, 0.25f},  // against the thruster: the visual's retro thrust
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lx);
    drive_->linear = oVector4(c.lx, 0.0f, 0.0f);
    t->UpdateThrust(0.5f);
    EXPECT_FLOAT_EQ(Thrust(), c.shipThrust) << "the ship's parameter";
    EXPECT_FLOAT_EQ(visual("Thrust"), c.visualThrust) << "the module's own";
    EXPECT_FLOAT_EQ(visual("RetroThrust"), c.visualRetro);
  }
  // Splat fills all components, so the demand is 1 whichever of them is read. At two units a
  // second, a frame of 0.25 s moves the yaw from 0 to 0.5, halfway to the demand.
  ShipOf(ship_)->controls[IShipControl::kDemandYaw] = oVector4::Splat(1.0f);
  t->UpdateThrust(0.25f);
  EXPECT_FLOAT_EQ(parts->yaw, 0.5f) << "two units a second toward the demand";
  // The override is taken as the finished value: 0.7 appears in both tables without the factors 2
  // and 2.5 that scale a demand.
  t->SetOverride(true, 0.7f);
  t->UpdateThrust(0.5f);
  EXPECT_FLOAT_EQ(Thrust(), 0.7f);
  EXPECT_FLOAT_EQ(visual("Thrust"), 0.7f) << "the override reaches the visual too";
}

}  // namespace
}  // namespace cargo_test
