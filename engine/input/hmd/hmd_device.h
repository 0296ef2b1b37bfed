// HmdDevice: the head-mounted display as the game uses it, over the display
// runtime (platform/hmd). Create opens a real HMD or a virtual one; the rest
// answers the display, the tracking, the timing and the poses of the device.
// Times are seconds on the runtime's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"

namespace shmd {
struct Hmd;
}
struct HmdDistortionMeshes;

class HmdDevice {
 public:
  // Capabilities enabled on a real HMD: low persistence and dynamic
  // prediction.
  static constexpr uint32_t kEnabledCaps = 0x280;
  // Tracking asked of a real HMD: orientation, yaw correction and position,
  // of which orientation is required.
  static constexpr uint32_t kTrackingSupported = 0x70;
  static constexpr uint32_t kTrackingRequired = 0x10;

  struct DisplayInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t monitor = -1;
  };
  struct HmdInfo {
    uint8_t kind = 0;  // 0 none, 1 DK1, 2 DKHD, 4 DK2, 5 other
    float cameraFrustumH = 0.0f;
    float cameraFrustumV = 0.0f;
    bool hasPositionTracking = false;
  };
  struct TimingInfo {
    float interval = 0.0f;
    float delay1 = 0.0f;
    float delay2 = 0.0f;
    int32_t scanOutKind = 4;  // 0 to 3; any other reported kind is 4
  };
  struct HealthWarningState {
    bool displayed = false;
    double secondsUntilDismissible = 0.0;
  };

  // Each eye's render-target size.
  struct TextureSizes {
    int32_t width[2] = {0, 0};
    int32_t height[2] = {0, 0};
  };
  // The rendering set-up: the output the eyes are shown on, and whether the
  // runtime composes the frame itself (then the eye poses are the runtime's).
  struct RenderSetup {
    int32_t width = 0;
    int32_t height = 0;
    bool runtimeRenders = false;
  };
  struct FrameTiming {
    uint32_t frameIndex = 0;  // 0: no frame began
    double thisFrame = 0.0;
    double nextFrame = 0.0;
    double scanOutMidpoint = 0.0;
  };
  // The device's constants.
  struct Constants {
    int32_t width = 0;
    int32_t height = 0;
    float interpupillaryDistance = 0.0f;
    float eyeHeight = 0.0f;
  };
  // The per-eye values: the four tangents of the field of view and the
  // eye's sideways offset from the head.
  enum EyeValue : int32_t { kFovUp = 0, kFovDown, kFovLeft, kFovRight, kViewOffsetX, kEyeValueCount };
  // The rendering states.
  static constexpr int32_t kNotConfigured = 0;
  static constexpr int32_t kConfigured = 1;
  static constexpr int32_t kRuntimeRenders = 2;

  HmdDevice() = default;
  ~HmdDevice();
  HmdDevice(const HmdDevice&) = delete;
  HmdDevice& operator=(const HmdDevice&) = delete;

  // Mode 0: the first real HMD only; mode 1: a real HMD, else a virtual one
  // of the kind; mode 2: the virtual HMD only. False (and no HMD held) when
  // the runtime does not start, no HMD is present or a real HMD's tracking
  // cannot be configured.
  bool Create(int32_t kind, int32_t mode);
  bool IsValid() const { return hmd_ != nullptr; }

  // Window 0 detaches.
  bool AttachToWindow(uintptr_t window);
  bool IsAttached() const { return window_ != 0; }
  bool IsExtendedDesktop() const;

  // True when the HMD's display was found (always in direct mode).
  bool GetDisplayInfo(DisplayInfo* out) const;
  void GetHmdInfo(HmdInfo* out) const;
  TimingInfo GetTimingInfo() const;
  double GetTime() const;

  // The head pose at a time; the status has bit 0x01 always and bit 0x02
  // when the position is tracked.
  uint32_t PoseAt(double time, oMatrix44* out) const;
  // The head pose at a time moved by the eye's offset (eye 0 or 1).
  uint32_t EyePoseAt(int32_t eye, double time, oMatrix44* out) const;
  void RecenterPose();
  HealthWarningState GetHealthWarningState() const;
  bool DismissHealthWarning();

  // Rendering. Eyes are 0 (left) and 1 (right); other values mean 1.
  TextureSizes GetFovTextureSizes(float pixelsPerDisplayPixel) const;
  // On success the first frame begins.
  bool ConfigureRendering(const RenderSetup& setup);
  // 0 not configured, 1 configured, 2 the runtime renders; negative on error.
  int32_t GetRenderingState() const;
  // Submits both eye textures, then begins the next frame and answers its
  // timing (frame index 0 when rendering is not configured).
  FrameTiming EndFrame(const void* const textures[2]);
  // The eye pose the runtime renders with, kept for EndFrame when store is
  // true; the status is that of the runtime's pose.
  void RuntimeEyePose(int32_t eye, bool store, oMatrix44* out);
  // Row-vector projection looking along +z: the eye's field of view onto
  // x and y in [-1, 1], near onto z 0 and far onto z 1.
  void EyeProjection(int32_t eye, float nearZ, float farZ, oMatrix44* out) const;
  // A 2-D layer of (x, y) units scaled by (scaleX, scaleY) and shown on a
  // plane at distance in front of the head, projected for the eye.
  void EyeOrthoProjection(int32_t eye, float scaleX, float scaleY, float distance, oMatrix44* out) const;
  // The rotations that carry view directions of the eye at the start and at
  // the end of its scan-out back to the pose it was rendered with.
  void TimewarpMatrices(int32_t eye, const oMatrix44& renderPose, double start, double end, oMatrix44 out[2]) const;
  void GetPixelsPerTanAngle(int32_t eye, float out[2]) const;
  void GetCameraPose(oMatrix44* out) const;
  Constants GetConstants() const;
  float GetEyeValue(int32_t eye, int32_t which) const;
  // Each eye's distortion mesh (a grid of kDistortionCells x
  // kDistortionCells quads; position and view tangents, two floats each) and
  // the eye render description: the UV scales of both eyes, then their UV
  // offsets. The data stays valid until the next call or the device goes;
  // false without an HMD.
  static constexpr int32_t kDistortionCells = 16;
  bool GetDistortionMeshes(HmdDistortionMeshes* out) const;

 private:
  void Destroy();

  shmd::Hmd* hmd_ = nullptr;
  uintptr_t window_ = 0;
  // The last meshes handed out: x, y, tangent x, tangent y per vertex.
  mutable std::vector<float> meshVertices_[2];
  mutable std::vector<uint16_t> meshIndices_[2];
};
