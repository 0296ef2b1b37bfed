// Head trackers: HeadTrackerComponent (class key 0x91FC56A6) reads the
// player's head pose from an infrared head-tracking program through its
// client library (FreeTrack or TrackIR), found through the registry and
// loaded at run time (platform/headtrack). Each frame it polls its trackers
// in priority order; the first that answers supplies the rotation (yaw,
// pitch, roll in radians) and position of the frame, and the owner's named
// value "TrackIRActive" (kind "float") says whether any tracker delivers.
// The cameras look IHeadTracker up on their owner.
//
// Definition record: four f32 at bytes 8 to 23: rotation scale,
// translation scale, bind delay (s) and data time-out (s).
//
// Tracker states: 0 unloaded, 1 loaded and waiting to bind, 2 bound and
// waiting for valid data, 3 tracking, 4 given up (a required export is
// missing). Everything runs on the game's update thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace strk {
struct Library;
}

class IHeadTracker {
 public:
  static constexpr const char* kInterfaceName = "IHeadTracker";
  // Rows 0 to 2: the rotation of oQuaternion::FromEuler(rotation) (row i
  // the image of axis i); row 3: the position. Returns out.
  virtual oMatrix44* GetHeadTransform(oMatrix44* out) const = 0;
  virtual oVector4 GetRotation() const = 0;
  virtual oVector4 GetPosition() const = 0;
  virtual bool HasTrackers() const = 0;
  // "TrackIRActive" is above 0.
  virtual bool IsActive() const = 0;

 protected:
  ~IHeadTracker() = default;
};

struct HeadTrackerSettings {
  float rotationScale = 1.0f;
  float translationScale = 1.0f;
  float bindDelay = 0.0f;
  float dataTimeOut = 0.0f;
};

struct HeadTrackerData {
  uint32_t words[2];
  HeadTrackerSettings settings;  // 8
};
static_assert(sizeof(HeadTrackerData) == 24);

class HeadTrackerComponent;

// One installed tracker program.
class HeadTracker {
 public:
  enum State : int32_t { kUnloaded = 0, kLoaded = 1, kBound = 2, kTracking = 3, kGivenUp = 4 };

  explicit HeadTracker(const HeadTrackerSettings* settings) : settings_(settings) {}
  virtual ~HeadTracker() = default;
  virtual const char* Name() const = 0;
  virtual int32_t Priority() const = 0;
  // Loads the library.
  virtual void Start();
  virtual void Stop() = 0;
  // True when this tracker supplies the pose of this frame.
  bool Poll(float dt, oVector4* position, oVector4* rotation);

  int32_t State() const { return state_; }
  float Timer() const { return timer_; }

 protected:
  // The library's full path; empty when the program is not installed.
  virtual oStringA Locate() const = 0;
  virtual void Bind() = 0;
  virtual bool DataStep(float dt, oVector4* position, oVector4* rotation) = 0;
  void Load();
  void FreeModule();
  void* Find(const char* name) const;

  const HeadTrackerSettings* settings_;
  strk::Library* module_ = nullptr;
  int32_t state_ = kUnloaded;
  float timer_ = 0.0f;
};

// One tracker program's provider: it answers whether the program is
// installed and makes its tracker. Providers enter the global list when
// constructed and leave it when destroyed.
class HeadTrackerProvider {
 public:
  HeadTrackerProvider();
  virtual ~HeadTrackerProvider();
  HeadTrackerProvider(const HeadTrackerProvider&) = delete;
  HeadTrackerProvider& operator=(const HeadTrackerProvider&) = delete;
  virtual bool IsAvailable() const = 0;
  virtual std::unique_ptr<HeadTracker> Create(HeadTrackerComponent* component,
                                              const HeadTrackerSettings* settings) const = 0;

  // The providers in construction order (null when there are none).
  static const std::vector<HeadTrackerProvider*>* List();
};

// The library path of a program from its registry key: the "Path" value
// (terminated, whatever its stored form), "\" appended unless it ends in
// "\" or "/", then the file name; empty when the key or value is missing.
oStringA LocateTrackerLibrary(const char* key, const char* fileName);

class HeadTrackerComponent final : public ComponentBase, public IHeadTracker {
 public:
  static constexpr const char* kClassName = "HeadTrackerComponent";
  static constexpr uint32_t kClassKey = 0x91FC56A6u;
  static constexpr const char* kActiveValue = "TrackIRActive";

  HeadTrackerComponent(GameObject* owner, const void* data);
  ~HeadTrackerComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The frame update.
  bool Update(float dt);

  // IHeadTracker.
  oMatrix44* GetHeadTransform(oMatrix44* out) const override;
  oVector4 GetRotation() const override { return rotation_; }
  oVector4 GetPosition() const override { return position_; }
  bool HasTrackers() const override { return !trackers_.empty(); }
  bool IsActive() const override { return active_ != nullptr && *active_ > 0.0f; }

  // Inspection.
  const std::vector<std::unique_ptr<HeadTracker>>& Trackers() const { return trackers_; }
  uint32_t ActiveIndex() const { return activeIndex_; }
  const HeadTrackerSettings& Settings() const { return settings_; }
  bool Subscribed() const { return subscribed_; }

  SubscriberSlot slot_;

 private:
  HeadTrackerSettings settings_;
  std::vector<std::unique_ptr<HeadTracker>> trackers_;
  uint32_t activeIndex_ = 0;
  oVector4 rotation_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 position_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  float* active_ = nullptr;
  bool subscribed_ = false;
};

namespace HeadTrackerModule {
// The component type (a pool of one) and the two providers, FreeTrack
// first; counted.
void StartUp();
void ShutDown();
}  // namespace HeadTrackerModule
