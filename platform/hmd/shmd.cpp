#include "platform/hmd/shmd.h"

#include <chrono>
#include <cmath>

namespace shmd {

struct Hmd {
  Desc desc;
  bool isVirtual = false;
  uint32_t enabledCaps = 0;
  uint32_t trackingSupported = 0;
  bool trackingConfigured = false;
  float yawOrigin = 0.0f;
  uintptr_t window = 0;
  bool warningDismissed = false;
  int32_t renderState = kRenderNone;
  RenderConfig renderConfig;
  uint32_t frameIndex = 0;
  bool frameBegun = false;
  Pose storedEyePoses[2] = {};
  bool storedEyePose[2] = {false, false};
};

namespace {

struct State {
  bool scripted = false;
  Script script;
  double clock = 0.0;
  bool initialized = false;
  std::vector<std::string> calls;
  std::vector<SubmittedFrame> frames;
};

State& S() {
  static State state;
  return state;
}

void Record(const char* name) {
  if (S().scripted) S().calls.emplace_back(name);
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SetScript(const Script& script) {
  S().scripted = true;
  S().script = script;
  S().clock = script.startTime;
  S().initialized = false;
  S().calls.clear();
  S().frames.clear();
}

void ClearScript() {
  S().scripted = false;
  S().script = Script();
  S().initialized = false;
  S().calls.clear();
  S().frames.clear();
}

void AdvanceClock(double seconds) { S().clock += seconds; }

std::vector<std::string> Calls() { return S().calls; }

Desc VirtualDesc(int32_t kind) {
  Desc d;
  d.kind = kind;
  d.hmdCaps = kHmdCapExtendDesktop;
  d.trackingCaps = kTrackingOrientation | kTrackingMagYawCorrection;
  d.monitor = -1;
  switch (kind) {
    case kKindDK1:
      d.width = 1280;
      d.height = 800;
      break;
    case kKindDKHD:
      d.width = 1920;
      d.height = 1080;
      break;
    case kKindDK2:
      d.width = 1920;
      d.height = 1080;
      d.hmdCaps = 0;
      d.trackingCaps |= kTrackingPosition;
      d.cameraFrustumHFov = 1.292f;
      d.cameraFrustumVFov = 0.942f;
      break;
    default:
      d.kind = kind == kKindNone ? kKindNone : kKindOther;
      d.width = 1920;
      d.height = 1080;
      break;
  }
  return d;
}

bool Initialize() {
  Record("Initialize");
  S().initialized = !S().scripted || S().script.runtimeStarts;
  return S().initialized;
}

bool IsInitialized() { return S().initialized; }

int32_t Detect() {
  Record("Detect");
  if (!S().initialized || !S().scripted) return 0;
  return S().script.hmdPresent ? 1 : 0;
}

Hmd* Create(int32_t index) {
  Record("Create");
  if (index < 0 || index >= Detect()) return nullptr;
  Hmd* hmd = new Hmd();
  hmd->desc = S().script.desc;
  return hmd;
}

Hmd* CreateVirtual(int32_t kind) {
  Record("CreateVirtual");
  if (!S().initialized) return nullptr;
  Hmd* hmd = new Hmd();
  hmd->desc = VirtualDesc(kind);
  hmd->isVirtual = true;
  return hmd;
}

void Destroy(Hmd* hmd) {
  if (hmd == nullptr) return;
  Record("Destroy");
  delete hmd;
}

double GetTime() { return S().scripted ? S().clock : SteadySeconds(); }

Desc GetDesc(const Hmd* hmd) { return hmd->desc; }

void SetEnabledCaps(Hmd* hmd, uint32_t caps) {
  Record("SetEnabledCaps");
  hmd->enabledCaps = caps;
}

uint32_t GetEnabledCaps(const Hmd* hmd) { return hmd->enabledCaps; }

bool ConfigureTracking(Hmd* hmd, uint32_t supported, uint32_t required) {
  Record("ConfigureTracking");
  if ((hmd->desc.trackingCaps & required) != required) return false;
  if (!hmd->isVirtual && S().scripted && !S().script.trackingConfigures) return false;
  hmd->trackingSupported = supported & hmd->desc.trackingCaps;
  hmd->trackingConfigured = true;
  return true;
}

uint32_t GetPose(Hmd* hmd, double time, Pose* out) {
  Record("GetPose");
  PoseKey key;
  bool scripted = S().scripted && !hmd->isVirtual;
  if (scripted) {
    for (const PoseKey& k : S().script.poses) {
      if (k.time <= time) key = k;
    }
  }
  float yaw = key.yaw - hmd->yawOrigin;
  float c = std::cos(yaw), s = std::sin(yaw);
  const float m[16] = {c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, key.x, key.y, key.z, 1.0f};
  for (int i = 0; i < 16; ++i) out->m[i] = m[i];
  uint32_t status = kStatusOrientationTracked;
  if (hmd->trackingConfigured && (hmd->trackingSupported & kTrackingPosition) != 0) {
    bool lost = false;
    if (scripted) {
      for (const Interval& i : S().script.positionLost) {
        if (time >= i.begin && time < i.end) lost = true;
      }
    }
    if (!lost) status |= kStatusPositionTracked;
  }
  return status;
}

void GetEyeOffset(const Hmd* /*hmd*/, int32_t eye, float out[3]) {
  out[0] = eye == 0 ? -0.032f : 0.032f;
  out[1] = 0.0f;
  out[2] = 0.0f;
}

void RecenterPose(Hmd* hmd) {
  Record("RecenterPose");
  PoseKey key;
  if (S().scripted && !hmd->isVirtual) {
    for (const PoseKey& k : S().script.poses) {
      if (k.time <= GetTime()) key = k;
    }
  }
  hmd->yawOrigin = key.yaw;
}

Timing GetTiming(const Hmd* hmd) {
  if (S().scripted && !hmd->isVirtual) return S().script.timing;
  return Timing();
}

HealthWarning GetHealthWarning(const Hmd* hmd) {
  HealthWarning w;
  if (S().scripted && !hmd->isVirtual && !hmd->warningDismissed) w = S().script.healthWarning;
  return w;
}

bool DismissHealthWarning(Hmd* hmd) {
  Record("DismissHealthWarning");
  HealthWarning w = GetHealthWarning(hmd);
  if (!w.displayed || GetTime() < w.dismissibleAt) return false;
  hmd->warningDismissed = true;
  return true;
}

bool AttachToWindow(Hmd* hmd, uintptr_t window) {
  Record(window != 0 ? "AttachToWindow" : "DetachFromWindow");
  hmd->window = window;
  return true;
}

EyeDesc GetEyeDesc(const Hmd* hmd, int32_t eye) {
  EyeDesc e;
  const float* f = hmd->desc.eyeFov;
  // The right eye mirrors the left one.
  e.fov = eye == 0 ? FovPort{f[0], f[1], f[2], f[3]} : FovPort{f[0], f[1], f[3], f[2]};
  // Each eye sees its half of the display across its field of view.
  const float across = e.fov.left + e.fov.right;
  const float upDown = e.fov.up + e.fov.down;
  e.pixelsPerTanAngle[0] = across > 0.0f ? 0.5f * static_cast<float>(hmd->desc.width) / across : 0.0f;
  e.pixelsPerTanAngle[1] = upDown > 0.0f ? static_cast<float>(hmd->desc.height) / upDown : 0.0f;
  GetEyeOffset(hmd, eye, e.viewOffset);
  return e;
}

bool CreateDistortionMesh(const Hmd* hmd, int32_t eye, int32_t cells, DistortionMesh* out) {
  Record("CreateDistortionMesh");
  if (hmd == nullptr || out == nullptr || cells < 1 || cells > 64) return false;
  const EyeDesc e = GetEyeDesc(hmd, eye);
  const uint32_t side = static_cast<uint32_t>(cells) + 1;
  out->vertices.assign(side * side, DistortionVertex());
  out->indices.clear();
  // The left eye draws into x in [-1, 0], the right eye into [0, 1].
  const float left = eye == 0 ? -1.0f : 0.0f;
  for (uint32_t row = 0; row < side; ++row) {
    for (uint32_t column = 0; column < side; ++column) {
      const float s = static_cast<float>(column) / static_cast<float>(cells);
      const float t = static_cast<float>(row) / static_cast<float>(cells);
      DistortionVertex& v = out->vertices[row * side + column];
      v.x = left + s;
      v.y = 1.0f - 2.0f * t;
      // Across the field of view, then bent by the lens about the centre.
      const float cx = 2.0f * s - 1.0f, cy = 2.0f * t - 1.0f;
      const float bend = 1.0f + kLensFactor * (cx * cx + cy * cy) * 0.5f;
      v.tanX = (-e.fov.left + s * (e.fov.left + e.fov.right)) * bend;
      v.tanY = (e.fov.up - t * (e.fov.up + e.fov.down)) * bend;
    }
  }
  for (uint32_t row = 0; row < static_cast<uint32_t>(cells); ++row) {
    for (uint32_t column = 0; column < static_cast<uint32_t>(cells); ++column) {
      const uint16_t a = static_cast<uint16_t>(row * side + column);
      const uint16_t b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + side);
      const uint16_t d = static_cast<uint16_t>(c + 1);
      for (uint16_t index : {a, b, c, b, d, c}) out->indices.push_back(index);
    }
  }
  return true;
}

void GetEyeUvScaleOffset(const Hmd* hmd, int32_t eye, float scale[2], float offset[2]) {
  const EyeDesc e = GetEyeDesc(hmd, eye);
  const float across = e.fov.left + e.fov.right;
  const float upDown = e.fov.up + e.fov.down;
  scale[0] = across > 0.0f ? 1.0f / across : 0.0f;
  offset[0] = across > 0.0f ? e.fov.left / across : 0.0f;
  scale[1] = upDown > 0.0f ? -1.0f / upDown : 0.0f;
  offset[1] = upDown > 0.0f ? e.fov.up / upDown : 0.0f;
}

void GetFovTextureSize(const Hmd* hmd, int32_t eye, float pixelsPerDisplayPixel, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  if (!(pixelsPerDisplayPixel > 0.0f)) return;
  EyeDesc e = GetEyeDesc(hmd, eye);
  *width = static_cast<int32_t>(std::ceil(e.pixelsPerTanAngle[0] * (e.fov.left + e.fov.right) * pixelsPerDisplayPixel));
  *height = static_cast<int32_t>(std::ceil(e.pixelsPerTanAngle[1] * (e.fov.up + e.fov.down) * pixelsPerDisplayPixel));
}

bool ConfigureRendering(Hmd* hmd, const RenderConfig& config) {
  Record("ConfigureRendering");
  hmd->frameBegun = false;
  if (config.width <= 0 || config.height <= 0 || config.width > 16384 || config.height > 16384) {
    hmd->renderState = kRenderError;
    return false;
  }
  hmd->renderConfig = config;
  hmd->renderState = config.runtimeRenders ? kRenderByRuntime : kRenderConfigured;
  return true;
}

int32_t GetRenderState(const Hmd* hmd) { return hmd->renderState; }

Pose GetEyeRenderPose(Hmd* hmd, int32_t eye, bool store) {
  Record("GetEyeRenderPose");
  eye = eye == 0 ? 0 : 1;
  const double t = hmd->frameBegun ? GetTime() + GetTiming(hmd).delay1 : GetTime();
  Pose pose;
  GetPose(hmd, t, &pose);
  float offset[3];
  GetEyeOffset(hmd, eye, offset);
  for (int i = 0; i < 3; ++i) {
    pose.m[12 + i] += pose.m[i] * offset[0] + pose.m[4 + i] * offset[1] + pose.m[8 + i] * offset[2];
  }
  if (store) {
    hmd->storedEyePoses[eye] = pose;
    hmd->storedEyePose[eye] = true;
  }
  return pose;
}

FrameTiming BeginFrame(Hmd* hmd) {
  Record("BeginFrame");
  Timing timing = GetTiming(hmd);
  FrameTiming f;
  f.frameIndex = ++hmd->frameIndex;
  f.thisFrame = GetTime();
  f.nextFrame = f.thisFrame + timing.interval;
  f.scanOutMidpoint = f.nextFrame + timing.delay1 + 0.5 * timing.interval;
  hmd->frameBegun = true;
  hmd->storedEyePose[0] = hmd->storedEyePose[1] = false;
  return f;
}

bool EndFrame(Hmd* hmd, const void* const textures[2]) {
  Record("EndFrame");
  if (hmd->renderState != kRenderConfigured && hmd->renderState != kRenderByRuntime) return false;
  if (!hmd->frameBegun) return false;
  SubmittedFrame frame;
  frame.frameIndex = hmd->frameIndex;
  for (int eye = 0; eye < 2; ++eye) {
    frame.textures[eye] = textures[eye];
    if (hmd->storedEyePose[eye]) {
      // Rows 0 and 2 of a yaw rotation hold cos and sin.
      frame.eyePoseYaw[eye] = std::atan2(-hmd->storedEyePoses[eye].m[2], hmd->storedEyePoses[eye].m[0]);
    }
  }
  if (S().scripted) S().frames.push_back(frame);
  hmd->frameBegun = false;
  return true;
}

Pose GetCameraPose(const Hmd* hmd) {
  Pose pose = {};
  pose.m[0] = pose.m[5] = pose.m[10] = pose.m[15] = 1.0f;
  // A camera has a pose only with position tracking: 2.5 m before the
  // user, looking at them along +z.
  if ((hmd->desc.trackingCaps & kTrackingPosition) != 0) pose.m[14] = -2.5f;
  return pose;
}

std::vector<SubmittedFrame> SubmittedFrames() { return S().frames; }

}  // namespace shmd
