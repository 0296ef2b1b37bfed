#include "engine/input/hmd/hmd_device.h"

#include "platform/hmd/shmd.h"

namespace {

void ToMatrix(const shmd::Pose& pose, oMatrix44* out) {
  *out = oMatrix44::Identity();
  for (int r = 0; r < 4; ++r) {
    out->Row(r) = oVector4(pose.m[r * 4 + 0], pose.m[r * 4 + 1], pose.m[r * 4 + 2], pose.m[r * 4 + 3]);
  }
}

}  // namespace

HmdDevice::~HmdDevice() { Destroy(); }

void HmdDevice::Destroy() {
  if (hmd_ != nullptr) {
    if (window_ != 0) shmd::AttachToWindow(hmd_, 0);
    shmd::Destroy(hmd_);
  }
  hmd_ = nullptr;
  window_ = 0;
}

bool HmdDevice::Create(int32_t kind, int32_t mode) {
  Destroy();
  if (!shmd::IsInitialized() && !shmd::Initialize()) return false;
  if (mode == 0 || mode == 1) {
    if (shmd::Detect() > 0) hmd_ = shmd::Create(0);
    if (hmd_ != nullptr) {
      shmd::SetEnabledCaps(hmd_, kEnabledCaps);
      if (!shmd::ConfigureTracking(hmd_, kTrackingSupported, kTrackingRequired)) {
        Destroy();
        if (mode == 0) return false;
      }
    }
  }
  if (hmd_ == nullptr && (mode == 1 || mode == 2)) {
    hmd_ = shmd::CreateVirtual(kind);
    if (hmd_ != nullptr) shmd::ConfigureTracking(hmd_, kTrackingSupported, kTrackingRequired);
  }
  return hmd_ != nullptr;
}

bool HmdDevice::AttachToWindow(uintptr_t window) {
  if (hmd_ == nullptr || !shmd::AttachToWindow(hmd_, window)) return false;
  window_ = window;
  return true;
}

bool HmdDevice::IsExtendedDesktop() const {
  return hmd_ != nullptr && (shmd::GetDesc(hmd_).hmdCaps & shmd::kHmdCapExtendDesktop) != 0;
}

bool HmdDevice::GetDisplayInfo(DisplayInfo* out) const {
  *out = DisplayInfo();
  if (hmd_ == nullptr) return false;
  shmd::Desc d = shmd::GetDesc(hmd_);
  out->width = d.width;
  out->height = d.height;
  out->monitor = d.monitor;
  return !IsExtendedDesktop() || d.monitor >= 0;
}

void HmdDevice::GetHmdInfo(HmdInfo* out) const {
  *out = HmdInfo();
  if (hmd_ == nullptr) return;
  shmd::Desc d = shmd::GetDesc(hmd_);
  switch (d.kind) {
    case shmd::kKindNone:
    case shmd::kKindDK1:
    case shmd::kKindDKHD:
    case shmd::kKindDK2:
      out->kind = static_cast<uint8_t>(d.kind);
      break;
    default:
      out->kind = 5;
      break;
  }
  out->hasPositionTracking = (d.trackingCaps & shmd::kTrackingPosition) != 0;
  if (out->hasPositionTracking) {
    out->cameraFrustumH = d.cameraFrustumHFov;
    out->cameraFrustumV = d.cameraFrustumVFov;
  }
}

HmdDevice::TimingInfo HmdDevice::GetTimingInfo() const {
  TimingInfo t;
  if (hmd_ == nullptr) return t;
  shmd::Timing s = shmd::GetTiming(hmd_);
  t.interval = s.interval;
  t.delay1 = s.delay1;
  t.delay2 = s.delay2;
  t.scanOutKind = s.scanOutKind >= 0 && s.scanOutKind <= 3 ? s.scanOutKind : 4;
  return t;
}

double HmdDevice::GetTime() const { return shmd::GetTime(); }

uint32_t HmdDevice::PoseAt(double time, oMatrix44* out) const {
  if (hmd_ == nullptr) {
    *out = oMatrix44::Identity();
    return 0;
  }
  shmd::Pose pose;
  uint32_t status = shmd::GetPose(hmd_, time, &pose);
  ToMatrix(pose, out);
  return status;
}

uint32_t HmdDevice::EyePoseAt(int32_t eye, double time, oMatrix44* out) const {
  uint32_t status = PoseAt(time, out);
  if (hmd_ == nullptr) return status;
  float offset[3];
  shmd::GetEyeOffset(hmd_, eye == 0 ? 0 : 1, offset);
  // The eye's offset is in head space: along the pose's own axes.
  float p[4];
  out->Row(3).Store(p);
  for (int r = 0; r < 3; ++r) {
    float axis[4];
    out->Row(r).Store(axis);
    for (int i = 0; i < 3; ++i) p[i] += axis[i] * offset[r];
  }
  out->Row(3) = oVector4(p[0], p[1], p[2], 1.0f);
  return status;
}

void HmdDevice::RecenterPose() {
  if (hmd_ != nullptr) shmd::RecenterPose(hmd_);
}

HmdDevice::HealthWarningState HmdDevice::GetHealthWarningState() const {
  HealthWarningState out;
  if (hmd_ == nullptr) return out;
  shmd::HealthWarning w = shmd::GetHealthWarning(hmd_);
  out.displayed = w.displayed;
  if (w.displayed) {
    double left = w.dismissibleAt - shmd::GetTime();
    out.secondsUntilDismissible = left > 0.0 ? left : 0.0;
  }
  return out;
}

bool HmdDevice::DismissHealthWarning() { return hmd_ != nullptr && shmd::DismissHealthWarning(hmd_); }
