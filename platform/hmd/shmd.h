// The head-mounted display platform (namespace shmd): the runtime calls the
// HMD device wrapper makes, shaped like the display runtime it stands in for.
//
// No display runtime exists for this platform. By default the runtime
// starts and finds no HMD; virtual HMDs (debug kinds) can always be created
// and have fixed values per kind. A test installs a Script instead: one real
// HMD (or none), a clock it advances by hand, a pose timeline, intervals in
// which the camera loses the head's position, the timing values, the
// extended-desktop bit and the health warning. Every call is recorded.
//
// Poses are 4x4 row matrices: rows 0 to 2 the rotation (row i the image of
// axis i), row 3 the position (w 1).
//
// Not thread-safe, with one exception the wrapper relies on: a Create on one
// thread while no other call runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shmd {

// HMD kinds.
enum Kind : int32_t { kKindNone = 0, kKindDK1 = 1, kKindDKHD = 2, kKindDK2 = 4, kKindOther = 5 };

// HMD capability bits.
constexpr uint32_t kHmdCapPresent = 0x0001;
constexpr uint32_t kHmdCapExtendDesktop = 0x0008;
constexpr uint32_t kHmdCapLowPersistence = 0x0080;
constexpr uint32_t kHmdCapDynamicPrediction = 0x0200;
// Tracking capability bits.
constexpr uint32_t kTrackingOrientation = 0x0010;
constexpr uint32_t kTrackingMagYawCorrection = 0x0020;
constexpr uint32_t kTrackingPosition = 0x0040;
// Tracking status bits of a pose.
constexpr uint32_t kStatusOrientationTracked = 0x01;
constexpr uint32_t kStatusPositionTracked = 0x02;

struct Hmd;

struct Desc {
  int32_t kind = kKindNone;
  uint32_t hmdCaps = 0;
  uint32_t trackingCaps = 0;
  int32_t width = 0;
  int32_t height = 0;
  // The monitor the display was found on; -1 when it was not found (only
  // meaningful for an extended-desktop display).
  int32_t monitor = -1;
  float cameraFrustumHFov = 0.0f;
  float cameraFrustumVFov = 0.0f;
  // The left eye's field of view as tangents {up, down, left, right}; the
  // right eye's is its mirror image.
  float eyeFov[4] = {1.3f, 1.3f, 1.1f, 1.0f};
  float interpupillaryDistance = 0.064f;
  float eyeHeight = 1.675f;
};

// The field of view of an eye as the tangents of its four half-angles.
struct FovPort {
  float up = 0.0f, down = 0.0f, left = 0.0f, right = 0.0f;
};

// What the runtime tells about an eye once its field of view is known.
struct EyeDesc {
  FovPort fov;
  float pixelsPerTanAngle[2] = {0.0f, 0.0f};  // at the centre, x and y
  float viewOffset[3] = {0.0f, 0.0f, 0.0f};   // from the head, in head space
};

// The rendering set-up: the size of the output the eyes are shown on, and
// whether the runtime composes the frame (distortion and time warp) itself.
struct RenderConfig {
  int32_t width = 0;
  int32_t height = 0;
  bool runtimeRenders = false;
};

// The rendering states.
enum RenderState : int32_t { kRenderError = -1, kRenderNone = 0, kRenderConfigured = 1, kRenderByRuntime = 2 };

// A frame's timing as BeginFrame reports it.
struct FrameTiming {
  uint32_t frameIndex = 0;
  double thisFrame = 0.0;        // when the frame began
  double nextFrame = 0.0;        // when the next one is due
  double scanOutMidpoint = 0.0;  // when its picture is half shown
};

// A submitted frame, as the scripted runtime recorded it.
struct SubmittedFrame {
  uint32_t frameIndex = 0;
  const void* textures[2] = {nullptr, nullptr};
  float eyePoseYaw[2] = {0.0f, 0.0f};  // of the eye poses the frame was rendered with
};

struct Timing {
  float interval = 1.0f / 75.0f;
  float delay1 = 0.0f;
  float delay2 = 0.0f;
  // 0 to 3; anything else is reported by the wrapper as 4.
  int32_t scanOutKind = 0;
};

struct HealthWarning {
  bool displayed = false;
  // Runtime time from which it may be dismissed.
  double dismissibleAt = 0.0;
};

struct Pose {
  float m[16];
};

// One point of the pose timeline: from `time` on, until the next point.
struct PoseKey {
  double time = 0.0;
  float yaw = 0.0f;  // radians about the y axis
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Interval {
  double begin = 0.0;  // inclusive
  double end = 0.0;    // exclusive
};

struct Script {
  bool runtimeStarts = true;
  bool hmdPresent = true;
  Desc desc;
  bool trackingConfigures = true;
  Timing timing;
  std::vector<PoseKey> poses;
  std::vector<Interval> positionLost;
  HealthWarning healthWarning;
  double startTime = 0.0;
};

// The scripted runtime (replacing the default) and its removal; both clear
// the recorded calls and destroy nothing the caller still holds.
void SetScript(const Script& script);
void ClearScript();
// The scripted clock moves forward by seconds.
void AdvanceClock(double seconds);
// Calls made since the script was set, by name ("Create", "RecenterPose", ...).
std::vector<std::string> Calls();

// The fixed description of a virtual HMD of a kind.
Desc VirtualDesc(int32_t kind);

// --- Runtime ----------------------------------------------------------------
bool Initialize();
bool IsInitialized();
// The number of real HMDs present.
int32_t Detect();
Hmd* Create(int32_t index);
Hmd* CreateVirtual(int32_t kind);
void Destroy(Hmd* hmd);
double GetTime();

// --- One HMD ----------------------------------------------------------------
Desc GetDesc(const Hmd* hmd);
void SetEnabledCaps(Hmd* hmd, uint32_t caps);
uint32_t GetEnabledCaps(const Hmd* hmd);
bool ConfigureTracking(Hmd* hmd, uint32_t supported, uint32_t required);
// The head pose at a runtime time; returns the status bits.
uint32_t GetPose(Hmd* hmd, double time, Pose* out);
// The offset of an eye (0 left, 1 right) from the head, in head space.
void GetEyeOffset(const Hmd* hmd, int32_t eye, float out[3]);
void RecenterPose(Hmd* hmd);
Timing GetTiming(const Hmd* hmd);
HealthWarning GetHealthWarning(const Hmd* hmd);
bool DismissHealthWarning(Hmd* hmd);
// Window 0 detaches.
bool AttachToWindow(Hmd* hmd, uintptr_t window);

// --- Rendering --------------------------------------------------------------
EyeDesc GetEyeDesc(const Hmd* hmd, int32_t eye);
// The render-target size of an eye for its field of view at a density of
// pixels per display pixel (not above 0: nothing).
void GetFovTextureSize(const Hmd* hmd, int32_t eye, float pixelsPerDisplayPixel, int32_t* width, int32_t* height);
// False (and the error state) for an output size of 0 or beyond 16384.
bool ConfigureRendering(Hmd* hmd, const RenderConfig& config);
int32_t GetRenderState(const Hmd* hmd);
// The eye pose the runtime renders the coming frame with; kept for EndFrame
// when store is true.
Pose GetEyeRenderPose(Hmd* hmd, int32_t eye, bool store);
FrameTiming BeginFrame(Hmd* hmd);
// Shows the frame's two eye textures (with the kept eye poses); false when
// rendering is not configured or no frame was begun.
bool EndFrame(Hmd* hmd, const void* const textures[2]);
// The pose of the tracking camera.
Pose GetCameraPose(const Hmd* hmd);

// --- Distortion -------------------------------------------------------------
// A vertex of an eye's distortion mesh: its place on the output (clip
// space) and the tangents of the view angle it shows (x right, y up).
struct DistortionVertex {
  float x = 0.0f, y = 0.0f;
  float tanX = 0.0f, tanY = 0.0f;
};
struct DistortionMesh {
  std::vector<DistortionVertex> vertices;
  std::vector<uint16_t> indices;
};
// The lenses' radial factor: a vertex at normalised radius r from the eye's
// centre shows the angle of (1 + k r^2) times its undistorted tangent.
constexpr float kLensFactor = 0.22f;
// The eye's mesh: a grid of cells x cells quads (1 to 64; two triangles
// each) over the eye's half of the output; false for another cell count.
bool CreateDistortionMesh(const Hmd* hmd, int32_t eye, int32_t cells, DistortionMesh* out);
// What takes an eye's view tangents to its image's texture coordinates:
// u = tanX * scale[0] + offset[0], v = tanY * scale[1] + offset[1], so the
// edges of the eye's field of view meet the image's edges.
void GetEyeUvScaleOffset(const Hmd* hmd, int32_t eye, float scale[2], float offset[2]);
// The frames submitted since the script was set.
std::vector<SubmittedFrame> SubmittedFrames();

}  // namespace shmd
