// The bindings component in an object world: the semantics from the
// controls overlay, the built-in presets of a game folder, the player's
// folder, reloads when pads come and go, and the preset operations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/input/bindings/bindings_component.h"
#include "engine/input/bindings/bindings_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/input/input_world.h"

namespace {

constexpr const char* kControls = R"(<ObjectPack>
  <AvaliableBindings name="TestBindings">
    <Group first="0" second="0" exempt="0">
      <Semantic name="ThrustForward" kind="0" word="0" toggle="0"/>
      <Semantic name="LandingGear" kind="0" word="0" toggle="1"/>
      <Semantic name="YawAxis" kind="1" word="0" toggle="0"/>
      <Semantic name="ThrottleIncrement" kind="16" word="0" toggle="0"/>
    </Group>
  </AvaliableBindings>
</ObjectPack>)";

// A scheme that binds W, toggles G and sets the throttle increment.
std::string Scheme(const char* increment, bool withThrust = true) {
  std::string text = "<Root><KeyboardLayout>en-US</KeyboardLayout>";
  if (withThrust) {
    text +=
        "<ThrustForward><Primary Device=\"Keyboard\" Key=\"Key_W\"/><Secondary Device=\"{NoDevice}\" "
        "Key=\"\"/></ThrustForward>";
  }
  text +=
      "<LandingGear><Primary Device=\"Keyboard\" Key=\"Key_G\"/><Secondary/><ToggleOn Value=\"1\"/>"
      "</LandingGear><YawAxis><Binding/><Inverted Value=\"0\"/><Deadzone Value=\"0.1\"/></YawAxis>"
      "<ThrottleIncrement Value=\"";
  return text + increment + "\"/></Root>";
}

class Listener final : public BindingsListener {
 public:
  void OnBindingsChanged() override { ++calls; }
  int calls = 0;
};

}  // namespace

class BindingsWorld : public InputWorld {
 protected:
  void SetUp() override {
    InputWorld::SetUp();
    BindingsModule::StartUp();
    BindingsModule::SetOptionsFolder(oStringA(temp_.PathOf("Options").c_str()));
    BindingsModule::SetGameFolder(oStringA(temp_.PathOf("game").c_str()));
    WriteControls(kControls);
  }
  void TearDown() override {
    KillRoot();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    BindingsModule::ShutDown();
    InputWorld::TearDown();
  }
  void Write(const std::string& relative, const std::string& text) {
    const std::string path = temp_.PathOf(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream file(temp_.PathOf(relative), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(temp_.PathOf(relative)); }
  char* ArenaText(const char* text) {
    auto* block = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1, 4));
    std::memcpy(block, text, std::strlen(text) + 1);
    blocks_.push_back(block);
    return block;
  }
  // The root with the input manager and the bindings component, made but
  // not yet live.
  GameObject* CreateBindingsRoot(const char* bindingsName) {
    auto* names = static_cast<Ptr32<char>*>(ResourceArena::Get()->Allocate(sizeof(Ptr32<char>), 4));
    blocks_.push_back(names);
    *names = Ptr32<char>(ArenaText("Generic Pad"));
    BindingsComponentData data{};
    data.bindingsName = Ptr32<char>(ArenaText(bindingsName));
    data.defaultPreset = Ptr32<char>(ArenaText("StandInKeyboard"));
    data.xb360PadName = Ptr32<char>(ArenaText("Xbox Pad"));
    data.genericPadNames = Ptr32<Ptr32<char>>(names);
    data.genericPadCount = 1;
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(InputManager::kClassKey));
    EXPECT_TRUE(prototype_->AddComponentByKey(BindingsComponent::kClassKey, &data, sizeof(data)));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    return GameObject::FromHandle(root_);
  }
  // The same root, live.
  BindingsComponent* MakeBindingsRoot(const char* bindingsName = "TestBindings") {
    GameObject* object = CreateBindingsRoot(bindingsName);
    if (object == nullptr) return nullptr;
    object->GoLive();
    for (int i = 0; i < 100 && !root_.IsLive(); ++i) system_->RunPass(kStep);
    EXPECT_TRUE(root_.IsLive());
    manager_ = static_cast<InputManager*>(object->Components()[0]);
    return static_cast<BindingsComponent*>(object->Components()[1]);
  }

  std::vector<void*> blocks_;
};

TEST_F(BindingsWorld, FirstStartLoadsTheBuiltInPresetsAndWritesTheStartPreset) {
  Write("game/ControlSchemes/StandInKeyboard.binds", Scheme("0.25"));
  Write("game/ControlSchemes/StandInPad.binds", Scheme("0.5", false));  // one semantic missing
  Write("game/ControlSchemes/Broken.binds", "<Root><KeyboardLayout>zz-ZZ</KeyboardLayout></Root>");
  Devices("");
  BindingsComponent* bindings = MakeBindingsRoot();
  ASSERT_NE(bindings, nullptr);
  EXPECT_EQ(bindings->Semantics().size(), 4u);
  EXPECT_EQ(Read("Options/Bindings/StartPreset.start"), "StandInKeyboard");
  ASSERT_EQ(bindings->PresetCount(), 2);
  const PresetRecord* current = bindings->GetPreset(bindings->CurrentPreset());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->name, oStringA("StandInKeyboard"));
  EXPECT_TRUE(current->builtIn);
  EXPECT_FALSE(bindings->IsUserPreset(bindings->CurrentPreset()));
  EXPECT_EQ(bindings->GetEditableSettings(bindings->CurrentPreset()), nullptr);
  EXPECT_FLOAT_EQ(bindings->GetFloat("ThrottleIncrement"), 0.25f);
  ButtonBinding thrust;
  ASSERT_TRUE(bindings->FindButton("thrustforward", &thrust));
  EXPECT_EQ(thrust.primary.count, 1u);
  const std::string log = Read("Options/Bindings/LoadErrors.log");
  EXPECT_NE(log.find("There where errors when loading preset file: Broken.binds\r\n"
                     "The keyboard layout zz-ZZ was unrecognised\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to find semantic: ThrustForward\r\n"), std::string::npos) << log;
  // The toggled button has a state, the others none.
  EXPECT_FALSE(bindings->GetToggleState("LandingGear"));
  bindings->SetToggleState("LandingGear", true);
  bindings->SetToggleState("ThrustForward", true);
  EXPECT_TRUE(bindings->GetToggleState("LandingGear"));
  EXPECT_FALSE(bindings->GetToggleState("ThrustForward"));
  // Selecting writes the start preset even for the current one.
  std::filesystem::remove(temp_.PathOf("Options/Bindings/StartPreset.start"));
  bindings->SelectPreset(bindings->CurrentPreset());
  EXPECT_EQ(Read("Options/Bindings/StartPreset.start"), "StandInKeyboard");
}

TEST_F(BindingsWorld, APluggedPadReloadsOnceInTheNextFrame) {
  Write("game/ControlSchemes/StandInKeyboard.binds", Scheme("0.25"));
  Devices("wait 100\npad add one 0x1234 0x5678\nwait 200\npad add two 0x1234 0x5679\n");
  BindingsComponent* bindings = MakeBindingsRoot();
  ASSERT_NE(bindings, nullptr);
  Listener listener;
  bindings->AddListener(&listener);
  const uint32_t before = bindings->ReloadCount();
  const InputDeviceManager* devices = InputDeviceManager::Get();
  for (int i = 0; i < 100 && devices->GetPadCount() == 0; ++i) Frame();
  ASSERT_EQ(devices->GetPadCount(), 1u);
  Frame();
  EXPECT_EQ(bindings->ReloadCount(), before + 1);
  EXPECT_EQ(listener.calls, 1);
  uint32_t id = 0;
  EXPECT_TRUE(bindings->DeviceNames().IdFromName(oStringA("Generic Pad"), &id));
  EXPECT_EQ(id, 0x12345678u);
  // Frames without a change reload nothing; the second pad reloads once.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(bindings->ReloadCount(), before + 1);
  for (int i = 0; i < 100 && devices->GetPadCount() == 1; ++i) Frame();
  ASSERT_EQ(devices->GetPadCount(), 2u);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(bindings->ReloadCount(), before + 2);
  EXPECT_EQ(listener.calls, 2);
  bindings->RemoveListener(&listener);
}

// The schemes are loaded as soon as the semantics are there; the start
// takes them up unless the devices changed in between, and a start after a
// stop loads them again.
TEST_F(BindingsWorld, TheStartRescansWhenTheDevicesChangedSinceTheSchemesWereLoaded) {
  Write("game/ControlSchemes/StandInKeyboard.binds", Scheme("0.25"));
  Devices("");
  GameObject* object = CreateBindingsRoot("TestBindings");
  ASSERT_NE(object, nullptr);
  // The hooks in the object system's order, with room between them.
  auto* bindings = static_cast<BindingsComponent*>(object->Components()[1]);
  bindings->OnAttached();
  ReadinessReporter reporter;
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    ready = bindings->ReadinessPhase1(reporter);
    ResourceManager::Get()->ProcessQueue();
  }
  ASSERT_TRUE(ready);
  ASSERT_EQ(bindings->Semantics().size(), 4u);
  EXPECT_EQ(Read("Options/Bindings/StartPreset.start"), "StandInKeyboard");
  EXPECT_EQ(bindings->DeviceNames().StoredPadCount(), 0u);

  // A pad arrives and a preset is added before the start.
  InputDeviceManager::Destroy();
  Devices("pad add one 0x1234 0x5678\n");
  ASSERT_EQ(InputDeviceManager::Get()->GetPadCount(), 1u);
  Write("game/ControlSchemes/StandInPad.binds", Scheme("0.5"));
  bindings->OnActivated();
  EXPECT_EQ(bindings->DeviceNames().StoredPadCount(), 1u);
  uint32_t id = 0;
  EXPECT_TRUE(bindings->DeviceNames().IdFromName(oStringA("Generic Pad"), &id));
  EXPECT_EQ(id, 0x12345678u);
  EXPECT_EQ(bindings->PresetCount(), 2);
  EXPECT_FLOAT_EQ(bindings->GetFloat("ThrottleIncrement"), 0.25f);
  // The start saw the pad: the frame pass has nothing to reload.
  const uint32_t reloads = bindings->ReloadCount();
  bindings->FramePass(kStep);
  EXPECT_EQ(bindings->ReloadCount(), reloads);

  // Stopped and started again with the same devices: loaded afresh.
  bindings->OnDeactivated();
  Write("game/ControlSchemes/Another.binds", Scheme("0.75"));
  bindings->OnActivated();
  EXPECT_EQ(bindings->PresetCount(), 3);
  bindings->OnDeactivated();
}

TEST_F(BindingsWorld, SavingDeletingAndIndexesOutsideTheList) {
  Write("Options/Bindings/Mine.binds", Scheme("0.75"));
  Write("Options/Bindings/StartPreset.start", "Mine");
  Devices("");
  BindingsComponent* bindings = MakeBindingsRoot();
  ASSERT_NE(bindings, nullptr);
  ASSERT_EQ(bindings->PresetCount(), 1);  // no built-in folder: the player's file alone
  EXPECT_EQ(Read("Options/Bindings/StartPreset.start"), "Mine");
  EXPECT_TRUE(bindings->IsUserPreset(0));
  ControlSchemeSettings* editable = bindings->GetEditableSettings(0);
  ASSERT_NE(editable, nullptr);
  editable->SetFloatByKind(SchemeKind::kThrottleIncrement, 0.125f);

  // Saved under a new name: on disk at once, in the list after a reload.
  bindings->SaveCurrentAs(oStringA("Copy"));
  EXPECT_TRUE(Exists("Options/Bindings/Copy.binds"));
  EXPECT_EQ(bindings->PresetCount(), 1);
  EXPECT_EQ(Read("Options/Bindings/StartPreset.start"), "Mine");
  bindings->Reload();
  ASSERT_EQ(bindings->PresetCount(), 2);
  const int32_t copy = bindings->Folder().IndexOf("Copy");
  ASSERT_GE(copy, 0);
  EXPECT_FLOAT_EQ(bindings->GetPreset(copy)->settings.GetFloat("ThrottleIncrement"), 0.125f);

  // Indexes outside the list answer null or false and change nothing.
  for (int32_t index : {-1, 2, 1000}) {
    EXPECT_EQ(bindings->GetPreset(index), nullptr) << index;
    EXPECT_FALSE(bindings->IsUserPreset(index)) << index;
    EXPECT_EQ(bindings->GetEditableSettings(index), nullptr) << index;
    const int32_t before = bindings->CurrentPreset();
    bindings->SelectPreset(index);
    EXPECT_EQ(bindings->CurrentPreset(), before) << index;
  }

  // Deleting every preset leaves the defaults to answer.
  Listener listener;
  bindings->AddListener(&listener);
  bindings->DeleteCurrent();
  bindings->DeleteCurrent();
  EXPECT_EQ(bindings->PresetCount(), 0);
  EXPECT_EQ(listener.calls, 2);
  EXPECT_FALSE(Exists("Options/Bindings/Copy.binds"));
  EXPECT_FALSE(Exists("Options/Bindings/Mine.binds"));
  EXPECT_EQ(bindings->GetPreset(bindings->CurrentPreset()), nullptr);
  EXPECT_FLOAT_EQ(bindings->GetFloat("ThrottleIncrement"), 0.0f);
  EXPECT_EQ(bindings->GetText("YawToRollMode"), oStringA());
  AxisBinding axis;
  EXPECT_TRUE(bindings->FindAxis("YawAxis", &axis));  // the defaults hold every semantic
  bindings->DeleteCurrent();                          // nothing left: no change
  bindings->SelectPreset(0);
  EXPECT_EQ(bindings->PresetCount(), 0);
  // A reload brings the generated "Custom".
  bindings->Reload();
  ASSERT_EQ(bindings->PresetCount(), 1);
  EXPECT_EQ(bindings->GetPreset(0)->name, oStringA("Custom"));
  EXPECT_FALSE(bindings->GetPreset(0)->builtIn);
  bindings->RemoveListener(&listener);
}

// The stand-in controls and presets: the keyboard preset's keys, the pad's
// stick and the mouse reach the flight controls through the configurable,
// throttle, mouse and yaw-into-roll nodes.
TEST_F(BindingsWorld, TheStandInFlightControlsFollowTheStandInPreset) {
  WriteStandInControls();
  std::filesystem::create_directories(temp_.PathOf("game"));
  std::filesystem::copy(STANDIN_CONTROL_SCHEMES, temp_.PathOf("game/ControlSchemes"),
                        std::filesystem::copy_options::recursive);
  Devices(R"(pad add xb 0x045E 0x028E xinput
wait 200
key down W
wait 500
key up W
key down G
wait 50
key up G
pad xb axis LX -16100
wait 1500
key down R
wait 50
key up R
wait 100
key down R
wait 50
key up R
wait 100
key down X
wait 50
key up X
pad xb axis LX 0
mouse move 60 0
wait 100
)");
  BindingsComponent* bindings = MakeBindingsRoot("StandInBindings");
  ASSERT_NE(bindings, nullptr);
  ASSERT_EQ(bindings->PresetCount(), 2);
  EXPECT_EQ(bindings->GetPreset(bindings->CurrentPreset())->name, oStringA("StandInKeyboard"));
  EXPECT_FALSE(Exists("Options/Bindings/LoadErrors.log")) << Read("Options/Bindings/LoadErrors.log");
  ControlGroupRequestRef flight = manager_->RequestGroupEnabled("StandInFlight", 1);
  ASSERT_TRUE(flight);
  const char* names[] = {"ThrustForward", "ThrustRepeat", "LandingGear", "LandingGearDown",
                         "Throttle",      "Yaw",          "Roll",        "MouseStick"};
  std::map<std::string, InputControlRef> controls;
  std::map<std::string, int> presses;
  for (const char* name : names) controls[name] = manager_->GetControl(name);
  std::vector<float> throttleSteps;
  float yawHeld = 0.0f, rollHeld = 0.0f, stickMost = 0.0f;
  for (int i = 0; i < 190; ++i) {
    Frame();
    for (const char* name : names) presses[name] += controls[name]->presses;
    const float throttle = controls["Throttle"]->value;
    if (throttleSteps.empty() || throttleSteps.back() != throttle) throttleSteps.push_back(throttle);
    if (i == 125) {
      yawHeld = controls["Yaw"]->value;
      rollHeld = controls["Roll"]->value;
    }
    stickMost = std::max(stickMost, controls["MouseStick"]->value);
  }
  EXPECT_EQ(presses["ThrustForward"], 1);
  EXPECT_GE(presses["ThrustRepeat"], 4);
  // One press of the toggled gear: down until the next press.
  EXPECT_EQ(presses["LandingGear"], 1);
  EXPECT_EQ(controls["LandingGear"]->down, 0);
  EXPECT_EQ(controls["LandingGearDown"]->down, 1);
  EXPECT_TRUE(bindings->GetToggleState("LandingGear"));
  // Two steps of the preset's increment, then zero.
  EXPECT_EQ(throttleSteps, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.0f}));
  // Half the stick through the preset's dead zone of 0.25 is a third; held
  // for a second, the yaw has turned into as much roll.
  EXPECT_NEAR(yawHeld, -1.0f / 3.0f, 0.01f);
  EXPECT_NEAR(rollHeld, 1.0f / 3.0f, 0.01f);
  EXPECT_GT(stickMost, 0.0f);  // the mouse moved the virtual stick
}
