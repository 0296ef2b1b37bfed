// OculusComponent (class key 0x53E7A3F1, a pool of one): the game's
// head-mounted display. Readiness check 2 starts the HMD service on a
// thread of its own ("OculusServiceInitialisation") while the game keeps
// running; a frame-update pass takes the device over once the thread is
// done. Then, once per frame, the component recentres on "OculusReset",
// watches whether the HMD's camera still tracks the head's position, drives
// the lost-tracking picture fade, picks the pose correction and keeps the
// HMD attached to the game's main window while the HMD renders. IOculus
// offers the rest; most of it forwards to the HMD device.
//
// Definition record:
//   8-23  f32 x 4  picture values while position tracking is lost
//   24-27 f32      fade time (s)
//   28-31 f32      prediction scale (0 switches the frame timing off)
//   32-35 f32      how long the direct-mode message shows (s)
//   36    byte     start the HMD service (0: the component stays idle)
//   37    byte     direct-mode message policy, 0 to 3
//   38    byte     message interval N of policy 3
//
// "Oculus/Settings.xml" in the settings folder counts how often the
// direct-mode message was shown:
//   <OculusUserSettings><DirectModeMessageCounter>N</DirectModeMessageCounter></OculusUserSettings>
//
// The game's update thread, except HmdDevice::Create on the service thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/graphics/graphics_config.h"
#include "engine/input/control_groups.h"
#include "engine/input/hmd/hmd_device.h"
#include "engine/input/hmd/hmd_frame_timing.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/render_camera.h"
#include "src/core/diagnostics/debug_value.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class DebugPanel;
class oThread;
struct HmdDistortionMeshes;

// The component's debug-values page "Oculus": three floats the developer can
// tune from the debug display, each between 0 and 1 in steps of 0.01. The
// component itself reads none of them.
class OculusDebugValues final : public DebugValue {
 public:
  static constexpr const char* kPageName = "Oculus";
  static constexpr int32_t kCount = 3;
  static constexpr float kMin = 0.0f;
  static constexpr float kMax = 1.0f;
  static constexpr float kStep = 0.01f;

  struct Value {
    const char* name;
    float value;
  };

  const char* PageName() const { return kPageName; }
  int32_t TabCount() const { return 1; }
  const char* TabName(int32_t tab) const { return tab == 0 ? kPageName : nullptr; }
  // One line per value, "name value" with two decimals; nothing for a tab
  // that does not exist.
  void PrintTab(int32_t tab, DebugPanel* panel) const;
  // Moves value `index` by whole steps, kept inside the range; false for an
  // index outside the page.
  bool Adjust(int32_t index, int32_t steps);
  const Value& At(int32_t index) const { return values_[index]; }

 private:
  Value values_[kCount] = {{"InnerSphereRadius", 0.3f}, {"OuterSphereRadius", 0.7f}, {"InnerSphereFwdOffset", 0.0f}};
};

struct OculusData {
  uint32_t words[2];
  float lostValues[4];      // 8
  float fadeTime;           // 24
  float predictionScale;    // 28
  float messageTime;        // 32
  uint8_t startService;     // 36
  uint8_t messagePolicy;    // 37
  uint8_t messageInterval;  // 38
  uint8_t pad;
};
static_assert(sizeof(OculusData) == 40);

class IOculus {
 public:
  static constexpr const char* kInterfaceName = "IOculus";

  struct HealthWarningState {
    bool displayed = false;
    double secondsUntilDismissible = 0.0;
  };
  struct MessageState {
    bool shown = false;
    double secondsLeft = 0.0;
  };

  virtual bool IsInitialised() const = 0;
  virtual bool HasHmd() const = 0;
  virtual bool IsFrameTimingActive() const = 0;
  virtual bool IsExtendedDesktop() const = 0;
  virtual HealthWarningState GetHealthWarningState() const = 0;
  virtual bool DismissHealthWarning() = 0;
  virtual MessageState GetDirectModeMessageState() = 0;
  virtual void AcknowledgeDirectModeMessage() = 0;
  virtual void SetFrameTimingEnabled(bool on) = 0;
  virtual bool GetDisplayInfo(HmdDevice::DisplayInfo* out) const = 0;
  virtual void GetHmdInfo(HmdDevice::HmdInfo* out) const = 0;
  // The status of the pose (bit 0x01 always, 0x02 position tracked).
  virtual uint32_t GetHeadPose(oMatrix44* out) = 0;
  virtual void RecenterPose() = 0;
  // Rendering, forwarded to the HMD device (eyes 0 and 1). Without an HMD
  // the answers are empty: sizes and values 0, identity matrices, state 0.
  // Each eye's render-target size at the current pixels per display pixel.
  virtual HmdDevice::TextureSizes GetRecommendedTextureSizes() const = 0;
  virtual bool ConfigureRendering(const HmdDevice::RenderSetup& setup) = 0;
  virtual void GetEyePixelsPerTanAngle(int32_t eye, float out[2]) const = 0;
  virtual void GetTrackingCameraPose(oMatrix44* out) const = 0;
  virtual int32_t GetRenderingState() const = 0;
  // Submits both eye textures and begins the next frame.
  virtual HmdDevice::FrameTiming EndFrame(const void* const textures[2]) = 0;
  // The pose an eye is rendered with (the status as GetHeadPose's; 3 when the
  // runtime renders, 0 in a rendering state that is neither 0, 1 nor 2).
  virtual uint32_t GetEyePose(int32_t eye, bool store, oMatrix44* out) = 0;
  virtual void GetEyeProjection(int32_t eye, float nearZ, float farZ, oMatrix44* out) const = 0;
  virtual void GetEyeOrthoProjection(int32_t eye, float scaleX, float scaleY, float distance, oMatrix44* out) const = 0;
  // Between the eye's predicted scan-out start and end; a time not above 0
  // is the current time.
  virtual void GetEyeTimewarpMatrices(int32_t eye, const oMatrix44& renderPose, oMatrix44 out[2]) const = 0;
  virtual HmdDevice::Constants GetDeviceConstants() const = 0;
  virtual float GetEyeFovUp(int32_t eye) const = 0;
  virtual float GetEyeFovDown(int32_t eye) const = 0;
  virtual float GetEyeFovLeft(int32_t eye) const = 0;
  virtual float GetEyeFovRight(int32_t eye) const = 0;
  virtual float GetEyeViewOffsetX(int32_t eye) const = 0;
  virtual void AddCorrectionRequest(int32_t mode) = 0;
  virtual void RemoveCorrectionRequest(int32_t mode) = 0;
  virtual void SetPixelsPerDisplayPixel(float value) = 0;
  virtual float GetPixelsPerDisplayPixel() const = 0;
  // The display's distortion meshes and eye render description for the
  // stereo frame combine; false when the display gives none.
  virtual bool GetDistortionMeshes(HmdDistortionMeshes* out) const {
    (void)out;
    return false;
  }
  // The HMD device while one is connected (null otherwise): the views' eye
  // sizes, projections and GUI quads read it.
  virtual HmdDevice* GetHmdDevice() const { return nullptr; }

 protected:
  ~IOculus() = default;
};

class OculusComponent final : public ComponentBase, public IOculus {
 public:
  static constexpr const char* kClassName = "OculusComponent";
  static constexpr uint32_t kClassKey = 0x53E7A3F1u;
  static constexpr const char* kResetControl = "OculusReset";
  static constexpr const char* kControlGroup = "Oculus";
  static constexpr const char* kSettingsFile = "Oculus/Settings.xml";

  enum Flags : uint8_t {
    kPollTracking = 0x01,
    kTrackingLost = 0x02,
    kRecentreOnRecovery = 0x04,
    kInitialised = 0x10,
    kPolicyEvaluated = 0x20,
    kMessagePending = 0x40,
    kMessageShowing = 0x80,
  };

  OculusComponent(GameObject* owner, const void* data);
  ~OculusComponent() override;

  // The folder "Oculus/Settings.xml" lives under (by default the
  // configuration folder).
  static void SetSettingsFolder(const oStringA& folder);
  static oStringA SettingsFolder();

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  // The frame-update passes.
  bool CompleteServiceInitialisation(float dt);
  bool Update(float dt);
  bool AttachWindow(float dt);
  // Takes the device (or null) the service thread produced.
  void OnServiceInitialised(std::unique_ptr<HmdDevice> device);

  // IOculus.
  bool IsInitialised() const override { return (flags_ & kInitialised) != 0; }
  bool HasHmd() const override { return device_ != nullptr; }
  bool IsFrameTimingActive() const override { return timing_.IsActive(); }
  bool IsExtendedDesktop() const override;
  HealthWarningState GetHealthWarningState() const override;
  bool DismissHealthWarning() override;
  MessageState GetDirectModeMessageState() override;
  void AcknowledgeDirectModeMessage() override { flags_ = static_cast<uint8_t>(flags_ & ~kMessagePending); }
  void SetFrameTimingEnabled(bool on) override { timing_.SetEnabled(on); }
  bool GetDisplayInfo(HmdDevice::DisplayInfo* out) const override;
  void GetHmdInfo(HmdDevice::HmdInfo* out) const override;
  uint32_t GetHeadPose(oMatrix44* out) override;
  void RecenterPose() override;
  HmdDevice::TextureSizes GetRecommendedTextureSizes() const override;
  bool ConfigureRendering(const HmdDevice::RenderSetup& setup) override;
  void GetEyePixelsPerTanAngle(int32_t eye, float out[2]) const override;
  void GetTrackingCameraPose(oMatrix44* out) const override;
  int32_t GetRenderingState() const override;
  HmdDevice::FrameTiming EndFrame(const void* const textures[2]) override;
  uint32_t GetEyePose(int32_t eye, bool store, oMatrix44* out) override;
  void GetEyeProjection(int32_t eye, float nearZ, float farZ, oMatrix44* out) const override;
  void GetEyeOrthoProjection(int32_t eye, float scaleX, float scaleY, float distance, oMatrix44* out) const override;
  void GetEyeTimewarpMatrices(int32_t eye, const oMatrix44& renderPose, oMatrix44 out[2]) const override;
  HmdDevice::Constants GetDeviceConstants() const override;
  float GetEyeFovUp(int32_t eye) const override { return EyeValue(eye, HmdDevice::kFovUp); }
  float GetEyeFovDown(int32_t eye) const override { return EyeValue(eye, HmdDevice::kFovDown); }
  float GetEyeFovLeft(int32_t eye) const override { return EyeValue(eye, HmdDevice::kFovLeft); }
  float GetEyeFovRight(int32_t eye) const override { return EyeValue(eye, HmdDevice::kFovRight); }
  float GetEyeViewOffsetX(int32_t eye) const override { return EyeValue(eye, HmdDevice::kViewOffsetX); }
  void AddCorrectionRequest(int32_t mode) override;
  void RemoveCorrectionRequest(int32_t mode) override;
  void SetPixelsPerDisplayPixel(float value) override { pixelsPerDisplayPixel_ = value; }
  float GetPixelsPerDisplayPixel() const override { return pixelsPerDisplayPixel_; }
  bool GetDistortionMeshes(HmdDistortionMeshes* out) const override {
    return device_ != nullptr && device_->GetDistortionMeshes(out);
  }

  // Inspection.
  uint8_t Flags() const { return flags_; }
  int32_t CorrectionMode() const { return correctionMode_; }
  const HmdDevice* Device() const { return device_.get(); }
  HmdDevice* GetHmdDevice() const override { return HasHmd() ? device_.get() : nullptr; }
  const HmdFrameTiming& Timing() const { return timing_; }
  const PictureFade& Fade() const { return fade_; }
  OculusDebugValues& DebugValues() { return debugValues_; }
  const RenderCamera& TrackingVolume() const { return trackingVolume_; }
  // The tracking volume's camera: at (0, 0, -2.5) looking along +z, near
  // plane 2.425, far plane 10, aspect 1.7396, vertical field of view 0.2074
  // rad; its frustum (corners and planes) is built.
  static void SetUpTrackingVolume(RenderCamera* camera);
  // The pose correction of a mode applied to a position (x, y, z): mode 1
  // keeps z at most -0.1; mode 2 moves a point outside the volume's frustum
  // onto its nearest point (on a face, an edge or a corner).
  static void CorrectPosition(int32_t mode, const RenderCamera& volume, float position[3]);

  SubscriberSlot completionSlot_;
  SubscriberSlot updateSlot_;
  SubscriberSlot attachSlot_;

 private:
  struct ServiceThread;

  void StartService();
  void StopPasses();
  void ApplyCorrection(oMatrix44* pose) const;
  float EyeValue(int32_t eye, int32_t which) const { return HasHmd() ? device_->GetEyeValue(eye, which) : 0.0f; }
  IGraphicsConfig* Graphics() const;

  OculusData data_{};
  std::unique_ptr<HmdDevice> device_;
  std::unique_ptr<ServiceThread> service_;
  HmdFrameTiming timing_;
  PictureFade fade_;
  RenderCamera trackingVolume_;
  OculusDebugValues debugValues_;
  InputControlRef reset_;
  ControlGroupRequestRef groupRequest_;
  float messageTimer_ = 0.0f;
  uint32_t correctionRequests_[3] = {0, 0, 0};
  int32_t selectedMode_ = 0;
  int32_t correctionMode_ = 0;
  uint32_t poseStatus_ = 0;
  uint8_t flags_ = 0;
  float pixelsPerDisplayPixel_ = 1.0f;
  bool completionSubscribed_ = false;
  bool passesSubscribed_ = false;
};

namespace OculusModule {
// The component type (a pool of one) and the three activity types; counted.
void StartUp();
void ShutDown();
}  // namespace OculusModule
