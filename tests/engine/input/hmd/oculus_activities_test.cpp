/*
 * Tests the activities that react to the HMD and stereo state, using small fakes in place of the
 * HMD component, the graphics configuration and the state machine. An activity looks up its
 * interfaces through its Owner, is started with StartAll and is then driven by gFrameUpdateHub;
 * the fake machine counts the state changes it requests. The waiting activity is judged by
 * IsBlocking alone. The last test checks that the module's start-up and shut-down add and remove
 * its factories.
 */
#include "engine/input/hmd/oculus_activities.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/factory_registry.h"

namespace {

// Two answers can be set, initialised and hmd, and they are independent, so a test can model a
// service that is still looking as well as one that has looked and found nothing. The other
// methods return fixed empty values.
class FakeOculus final : public IOculus {
 public:
  bool IsInitialised() const override { return initialised; }
  bool HasHmd() const override { return hmd; }
  bool IsFrameTimingActive() const override { return false; }
  bool IsExtendedDesktop() const override { return false; }
  HealthWarningState GetHealthWarningState() const override { return {}; }
  bool DismissHealthWarning() override { return false; }
  MessageState GetDirectModeMessageState() override { return {}; }
  void AcknowledgeDirectModeMessage() override {}
  void SetFrameTimingEnabled(bool) override {}
  bool GetDisplayInfo(HmdDevice::DisplayInfo*) const override { return false; }
  void GetHmdInfo(HmdDevice::HmdInfo*) const override {}
  uint32_t GetHeadPose(oMatrix44*) override { return 0; }
  void RecenterPose() override {}
  HmdDevice::TextureSizes GetRecommendedTextureSizes() const override { return {}; }
  bool ConfigureRendering(const HmdDevice::RenderSetup&) override { return false; }
  void GetEyePixelsPerTanAngle(int32_t, float*) const override {}
  void GetTrackingCameraPose(oMatrix44*) const override {}
  int32_t GetRenderingState() const override { return 0; }
  HmdDevice::FrameTiming EndFrame(const void* const*) override { return {}; }
  uint32_t GetEyePose(int32_t, bool, oMatrix44*) override { return 0; }
  void GetEyeProjection(int32_t, float, float, oMatrix44*) const override {}
  void GetEyeOrthoProjection(int32_t, float, float, float, oMatrix44*) const override {}
  void GetEyeTimewarpMatrices(int32_t, const oMatrix44&, oMatrix44*) const override {}
  HmdDevice::Constants GetDeviceConstants() const override { return {}; }
  float GetEyeFovUp(int32_t) const override { return 0.0f; }
  float GetEyeFovDown(int32_t) const override { return 0.0f; }
  float GetEyeFovLeft(int32_t) const override { return 0.0f; }
  float GetEyeFovRight(int32_t) const override { return 0.0f; }
  float GetEyeViewOffsetX(int32_t) const override { return 0.0f; }
  void AddCorrectionRequest(int32_t) override {}
  void RemoveCorrectionRequest(int32_t) override {}
  void SetPixelsPerDisplayPixel(float) override {}
  float GetPixelsPerDisplayPixel() const override { return 1.0f; }
  bool initialised = false;
  bool hmd = false;
};

// Rendering to the HMD and the stereoscopic mode are set separately, which allows a stereo mode
// that is on while the HMD does not render yet. A mode other than 0 counts as stereo on.
class FakeGraphics final : public IGraphicsConfig {
 public:
  bool IsHmdRendering() const override { return renders; }
  bool IsStereoOn() const override { return mode != 0; }
  int32_t GetStereoscopicMode() const override { return mode; }
  void SetPictureValues(const float*) override {}
  o3dDeviceContext* GetMainDeviceContext() const override { return nullptr; }
  RenderOutputHooks* GetRenderOutput() const override { return nullptr; }
  bool renders = false;
  int32_t mode = 0;
};

class FakeMachine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char*) override { return false; }
  // A request is accepted and counted, but the machine never moves: GetCurrentState stays null. A
  // trigger that asks on each frame is therefore counted once per frame.
  bool GoToState(const StateRecord* state) override {
    ++requests;
    last = state;
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  int requests = 0;
  const StateRecord* last = nullptr;
};

// The owner offers whichever of the three it has.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The fields are read at each lookup, so a test can add a component after the activity has
  // started. They are typed as the interfaces themselves, so the pointer passed through void* is
  // the one a cast back to that interface expects. A field left null means the owner lacks that
  // component.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IOculus>()) return oculus;
    if (id == InterfaceIdFor<IGraphicsConfig>()) return graphics;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    return nullptr;
  }
  IOculus* oculus = nullptr;
  IGraphicsConfig* graphics = nullptr;
  ICodeStateMachine* machine = nullptr;
};

// Runs the whole hub, so an activity that was started and not stopped is updated too.
void Frame() {
  float dt = 0.125f;
  gFrameUpdateHub.Run(&dt);
}

TEST(OculusActivities, StereoTriggerRequestsItsTargetEveryFrameWhileBothRequirementsHold) {
  struct Case {
    // 0 asks for nothing, 1 for on and 2 for off, and both requirements must hold. {2, 1} with
    // stereo mode 1 and no HMD rendering triggers; {0, 2} in the same situation does not, because
    // stereo is on.
    uint8_t hmdRequirement, stereoRequirement;
    bool graphicsPresent, renders;
    int32_t mode;
    bool requested;
  } cases[] = {
      {0, 0, false, false, 0, true},  // no requirement
      {2, 2, false, false, 0, true},  // "must be off" holds without the renderer
      {1, 0, false, false, 0, false}, {1, 1, true, true, 3, true},   {1, 1, true, false, 3, false},
      {2, 1, true, false, 1, true},   {0, 2, true, false, 1, false},
  };
  for (const Case& c : cases) {
    FakeGraphics graphics;
    graphics.renders = c.renders;
    graphics.mode = c.mode;
    FakeMachine machine;
    Owner owner;
    owner.graphics = c.graphicsPresent ? &graphics : nullptr;
    owner.machine = &machine;
    // The third word packs the HMD requirement into its low byte and the stereo requirement into
    // the next: {2, 1} becomes 2 | 256 = 258.
    const uint32_t block[3] = {0, 0, static_cast<uint32_t>(c.hmdRequirement | (c.stereoRequirement << 8))};
    OculusAndStereoTriggerNewTargetState trigger(&owner, block, 3);
    trigger.StartAll();
    // The trigger works alongside the state and does not hold it up, even when its requirements
    // are met.
    EXPECT_FALSE(trigger.IsBlocking());
    Frame();
    Frame();
    // Two frames give two requests, so the trigger does not stop after its first. The casts to int
    // make the uint8_t values print as numbers, not as characters.
    EXPECT_EQ(machine.requests, c.requested ? 2 : 0) << int(c.hmdRequirement) << int(c.stereoRequirement);
    // Stopping must come before machine and owner go out of scope at the end of the round, since
    // the frames run through a global hub.
    trigger.StopAll();
    Frame();
    EXPECT_EQ(machine.requests, c.requested ? 2 : 0) << "stopped";
  }
}

TEST(OculusActivities, HmdTriggerRequestsItsTargetOnlyWhileAnHmdIsHeld) {
  FakeOculus oculus;
  FakeMachine machine;
  Owner owner;
  owner.machine = &machine;
  const uint32_t block[2] = {0, 0};
  OculusTriggersNewTargetState trigger(&owner, block, 2);
  trigger.StartAll();
  Frame();  // no HMD component
  // The component appears after StartAll and is still picked up below, so the lookup cannot be
  // something done just once at the start.
  owner.oculus = &oculus;
  Frame();  // no HMD
  EXPECT_EQ(machine.requests, 0);
  oculus.hmd = true;
  Frame();
  Frame();
  EXPECT_EQ(machine.requests, 2);
  trigger.StopAll();
}

TEST(OculusActivities, WaitingForTheHmd) {
  struct Case {
    bool component, initialised, hmd, graphicsPresent, renders;
    int32_t mode;
    bool blocking;
  } cases[] = {
      {false, false, false, true, false, 0, false},  // no component, no stereo
      {false, false, false, true, false, 3, false},  // no component: no HMD to wait for
      {true, false, false, true, true, 3, true},     // the service still looks
      {true, true, false, true, false, 4, false},    // looked, found none
      {true, true, true, true, false, 3, true},      // found, not rendering yet
      {true, true, true, true, true, 4, false},
      {true, true, true, true, false, 2, false},   // another stereoscopic mode
      {true, true, true, false, false, 0, false},  // no graphics configuration
  };
  for (const Case& c : cases) {
    FakeOculus oculus;
    oculus.initialised = c.initialised;
    oculus.hmd = c.hmd;
    FakeGraphics graphics;
    graphics.renders = c.renders;
    graphics.mode = c.mode;
    Owner owner;
    owner.oculus = c.component ? &oculus : nullptr;
    owner.graphics = c.graphicsPresent ? &graphics : nullptr;
    // This activity reads no parameters, hence the null block of length 0. It is neither started
    // nor run for a frame, so IsBlocking has to work out its answer from the owner's present
    // state.
    WaitUntilOculusReady wait(&owner, nullptr, 0);
    EXPECT_EQ(wait.IsBlocking(), c.blocking)
        << c.component << c.initialised << c.hmd << c.graphicsPresent << c.renders << c.mode;
  }
}

}  // namespace

namespace {

TEST(OculusModule, StartUpRegistersTheHmdComponentsAndActivitiesAndShutDownRemovesThem) {
  const uint32_t activities[] = {0x0F3B698Bu, 0x9E7BB7B9u, 0x1A243556u};
  const uint32_t components[] = {0x53E7A3F1u, 0x4A51F551u};
  OculusModule::StartUp();
  // EXPECT rather than ASSERT lets the test go on to ShutDown when a key is missing, so the
  // registrations do not stay behind for other tests. The key is printed in hex to match the table
  // above.
  for (uint32_t key : activities) EXPECT_NE(FindActivityFactory(key), nullptr) << std::hex << key;
  for (uint32_t key : components) {
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
  OculusModule::ShutDown();
  // The same keys must now be gone, which shows that ShutDown undoes both kinds of registration,
  // activities as well as components.
  for (uint32_t key : activities) EXPECT_EQ(FindActivityFactory(key), nullptr) << std::hex << key;
  for (uint32_t key : components) {
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
}

}  // namespace
