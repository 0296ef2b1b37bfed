// A device manager over the scripted input platform for the input tests:
// each test names its script; frames advance the platform's clock by their
// time exactly (10 ms by default), so event times are script times.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/control_code.h"
#include "engine/input/input_device_manager.h"
#include "platform/input/sinput_platform.h"

class ScriptedInput : public ::testing::Test {
 protected:
  void Start(const std::string& script, const std::string& layout = "") {
    auto platform = sinput::CreateScriptedPlatform(script, layout);
    platform_ = platform.get();
    ASSERT_TRUE(platform_->Error().empty()) << platform_->Error();
    manager_ = InputDeviceManager::Create(std::move(platform));
    ASSERT_NE(manager_, nullptr);
    // The devices are acquired on their first read: events before it are
    // not buffered.
    manager_->Frame(0.0f);
  }
  void TearDown() override { InputDeviceManager::Destroy(); }
  void Frames(int count, float dt = 0.01f) {
    for (int i = 0; i < count; ++i) manager_->Frame(dt);
  }
  static uint32_t Key(uint32_t index, uint32_t threshold = 0) {
    return ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, threshold, index);
  }

  sinput::Platform* platform_ = nullptr;
  InputDeviceManager* manager_ = nullptr;
};
