// A small object world for the camera classes: the camera module started,
// the frame hub between the frame update and the frame end in the global
// registry, data records with their texts in the resource arena, and a
// frame that runs that hub as the application does. Activity blocks and
// everything the tests place lie in one arena block that the tests' owners
// name as the data their activities were loaded in, as a loaded machine
// names its definition.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_manager_interface.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_module.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/engine/objects/object_fixture.h"

namespace camera_test {

// The bits of a float, for data blocks of 32-bit words.
inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

using ScriptedInput = input_test::ScriptedInput;

// A head-mounted display with a scripted presence and pose; acquisitions
// are logged as the mode, releases as its negative.
class FakeOculus final : public IOculus {
 public:
  bool IsInitialised() const override { return true; }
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
  uint32_t GetHeadPose(oMatrix44* out) override {
    *out = pose;
    return 1;
  }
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
  float GetEyeFovUp(int32_t) const override { return 1.0f; }
  float GetEyeFovDown(int32_t) const override { return 1.0f; }
  float GetEyeFovLeft(int32_t) const override { return 1.0f; }
  float GetEyeFovRight(int32_t) const override { return 1.0f; }
  float GetEyeViewOffsetX(int32_t) const override { return 0.0f; }
  void AddCorrectionRequest(int32_t mode) override { requests.push_back(mode); }
  void RemoveCorrectionRequest(int32_t mode) override { requests.push_back(-mode); }
  void SetPixelsPerDisplayPixel(float) override {}
  float GetPixelsPerDisplayPixel() const override { return 1.0f; }
  bool hmd = false;
  oMatrix44 pose = oMatrix44::Identity();
  std::vector<int32_t> requests;
};

// A row's three lanes against the expected ones.
inline void ExpectNear(oVector4 actual, oVector4 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
  EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

// An owner of activities that names their data and otherwise answers as
// the component does.
class DataOwner final : public IActivityOwner {
 public:
  DataOwner(ComponentBase* component, const ActivityDataSpan& data) : inner_(component), data_(data) {}
  GameObject* GetGameObject() const override { return inner_.GetGameObject(); }
  void* LookupInterface(InterfaceId id) const override { return inner_.LookupInterface(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data_; }

 private:
  ComponentActivityOwner inner_;
  ActivityDataSpan data_;
};

class CameraWorld : public object_test::ObjectWorld {
 protected:
  static constexpr size_t kDataBytes = 64 * 1024;

  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectWorld::SetUp();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, kDataBytes);
    arenaBlocks_.push_back(data_);
    CameraModule::StartUp();
    global_.Register(InterfaceIdFor<PreFrameEndHub>(), &frameHub_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &simulationHub_);
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    for (void* p : arenaBlocks_) ResourceArena::Get()->Free(p);
    arenaBlocks_.clear();
    gCameraHub.ReleaseLists();
    frameHub_.ReleaseLists();
    simulationHub_.ReleaseLists();
    ObjectWorld::TearDown();
    CameraModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // A copy of the bytes in the test's data (16-byte aligned).
  template <class T = char>
  const T* InArena(const void* bytes, size_t size) {
    const size_t at = (used_ + 15) & ~size_t{15};
    if (data_ == nullptr || size > kDataBytes - at) {
      ADD_FAILURE() << "the test's data is full";
      return nullptr;
    }
    std::memcpy(data_ + at, bytes, size);
    used_ = at + (size == 0 ? 1 : size);
    return reinterpret_cast<const T*>(data_ + at);
  }
  // An activity block in the test's data.
  const uint32_t* InData(const std::vector<uint32_t>& words) {
    return InArena<uint32_t>(words.data(), words.size() * sizeof(uint32_t));
  }
  template <size_t N>
  const uint32_t* InData(const uint32_t (&words)[N]) {
    return InArena<uint32_t>(words, sizeof words);
  }
  // count zeroed words in the test's data, for a block the test fills.
  uint32_t* DataWords(size_t count) {
    const std::vector<uint32_t> zeros(count, 0u);
    return const_cast<uint32_t*>(InData(zeros));
  }
  ActivityDataSpan Data() const { return {data_, kDataBytes}; }
  Ptr32<const char> Text(const char* text) { return Ptr32<const char>(InArena(text, std::strlen(text) + 1)); }
  Ptr32<const uint8_t> Modes(const std::vector<uint8_t>& modes) {
    return Ptr32<const uint8_t>(InArena<uint8_t>(modes.data(), modes.size()));
  }

  ObjectPrototype& NewPrototype(const char* name) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    return *prototypes_.back();
  }
  GameObjectHandle MakeLive(const ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  template <class T>
  static T* ComponentOf(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* component = dynamic_cast<T*>(base)) return component;
    }
    return nullptr;
  }

  // One frame: the object pass, the simulation hub, then the frame hub that
  // runs the camera manager.
  void Frame(float seconds = 1.0f / 60.0f) {
    system_->RunPass(seconds);
    simulationHub_.Run(&seconds);
    frameHub_.Run(&seconds);
  }

  SubscriberHub frameHub_;
  SubscriberHub simulationHub_;
  std::vector<GameObjectHandle> objects_;
  std::vector<void*> arenaBlocks_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

}  // namespace camera_test
