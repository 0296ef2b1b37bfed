// A world for the input manager: the file system, the resource system
// rooted in a temporary folder (where the controls overlay is compiled to
// "Win32/Controls/Controls.ovl"), the "ControlGroup" type, the input module,
// an object system with a root object holding the input manager, and
// scripted devices. A frame is what the client runs: the objects' pass,
// the frame-update hub, then the input manager's update.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input/control_group_type.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_module.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

// A test calls MakeRoot to get a live input manager and then steps it with Frame; controls and
// scripted devices are added through their own helpers when a test needs them. Log lines are
// collected along the way for CountLines.
class InputWorld : public testing::Test {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;

  // Each step builds on the ones before it. A failed ASSERT here skips the test body, but TearDown
  // still runs, so TearDown has to cope with members that were not yet created.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    ControlGroupType::Register();
    InputModule::StartUp();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    SetObjectLogObserver(&InputWorld::Observe, this);
  }
  void TearDown() override {
    // The root goes first because its removal needs passes of the object system. The rest follows
    // in reverse order of creation: the factory refers to the system, and the system to the
    // context.
    KillRoot();
    factory_.reset();
    system_.reset();
    context_.reset();
    InputDeviceManager::Destroy();
    InputModule::ShutDown();
    ControlGroupType::Unregister();
    // Queued resource work is handled while the resource system is still up. The manager may be
    // null if SetUp stopped early.
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    // The observer holds a pointer to this fixture, so it must be cleared before the fixture dies.
    // Doing it last still catches the lines logged during shutdown.
    SetObjectLogObserver(nullptr, nullptr);
  }

  // Compiles an object source to the controls overlay's path.
  void WriteControls(const std::string& source) {
    // A failed ASSERT in a helper leaves only the helper: the calling test goes on, with the
    // failure recorded.
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    std::filesystem::create_directories(temp_.Path() + "/Win32/Controls");
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Win32/Controls/Controls"));
  }
  void WriteStandInControls() {
    std::ifstream file(STANDIN_CONTROLS_SOURCE);
    std::stringstream text;
    text << file.rdbuf();
    WriteControls(text.str());
  }
  void Devices(const std::string& script) {
    ASSERT_NE(InputDeviceManager::Create(sinput::CreateScriptedPlatform(script, "")), nullptr);
  }
  // The root with the input manager, live.
  InputManager* MakeRoot() {
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(InputManager::kClassKey));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(root_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // Going live can take several passes. They run directly on the system, so neither the frame
    // count nor the hub advances, and the limit of 50 turns a stuck object into a failure instead
    // of a hang.
    for (int i = 0; i < 50 && !root_.IsLive(); ++i) system_->RunPass(kStep);
    EXPECT_TRUE(root_.IsLive());
    // The cast is unchecked and relies on the prototype having this one component, at index 0.
    manager_ = static_cast<InputManager*>(GameObject::FromHandle(root_)->Components()[0]);
    return manager_;
  }
  void Frame(float dt = kStep) {
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    // During KillRoot the object can be gone while manager_ still points to it, so the handle is
    // asked before the pointer is used.
    if (manager_ != nullptr && root_.IsLive()) manager_->Update(dt);
    ++frame_;
  }
  void KillRoot() {
    if (!root_.IsSet()) return;
    root_.KillObject(0);
    // Runs frames until no object is left, at most 200; only then is the pointer into the killed
    // root cleared.
    for (int i = 0; i < 200 && system_->ObjectCount() != 0; ++i) Frame();
    manager_ = nullptr;
    root_.Reset();
  }
  size_t CountLines(const std::string& part) const {
    size_t n = 0;
    // Counts matching lines, not matches: a line that contains the text twice adds one.
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<InputWorld*>(user)->lines_.push_back(line.Text());
  }

  // Declared first and so destroyed last, after the members that may still use the folder.
  test_support::TempFolder temp_{"input_world_"};
  // The context and the system are given the addresses of this and the next member, so both are
  // declared before them and outlive them.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle root_;
  // Borrowed from the root object, which owns the component.
  InputManager* manager_ = nullptr;
  std::vector<std::string> lines_;
  int frame_ = 0;
};
