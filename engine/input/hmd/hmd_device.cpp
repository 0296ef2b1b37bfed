/*
 * Wraps one runtime HMD handle and turns the runtime's answers into engine matrices and plain
 * structs. Create obtains the handle and Destroy gives it back; apart from GetTime, the queries
 * test it first and answer a neutral default, an identity matrix or false without one. Poses pass
 * through ToMatrix, which puts the position in row 3, and the eye, projection and timewarp code
 * builds on that layout. Rendering is a chain: ConfigureRendering begins the first frame, and each
 * successful EndFrame submits one and begins the next. The distortion meshes live in members,
 * because the caller receives only pointers into them.
 */
#include "engine/input/hmd/hmd_device.h"

#include "engine/graphics/hmd_distortion_operator.h"
#include "platform/hmd/shmd.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// The sixteen floats are read row by row, so m[12] to m[14] land in row 3 as the position that
// EyePoseAt later moves.
void ToMatrix(const shmd::Pose& pose, oMatrix44* out) {
  *out = oMatrix44::Identity();
  for (int r = 0; r < 4; ++r) {
    out->Row(r) = oVector4(pose.m[r * 4 + 0], pose.m[r * 4 + 1], pose.m[r * 4 + 2], pose.m[r * 4 + 3]);
  }
}

// Folds every value but 0 onto eye 1, so that an index such as -1 or 2 never reaches the runtime.
int32_t EyeIndex(int32_t eye) { return eye == 0 ? 0 : 1; }

// The rotation rows of a pose as a 3x3 array.
void RotationOf(const oMatrix44& m, float r[3][3]) {
  for (int row = 0; row < 3; ++row) {
    // A row stores four floats; the fourth is dropped in the copy.
    float v[4];
    m.Row(row).Store(v);
    for (int c = 0; c < 3; ++c) r[row][c] = v[c];
  }
}

}  // namespace

HmdDevice::~HmdDevice() { Destroy(); }

// Safe to repeat, since the members are cleared at the end; Create relies on this to start from an
// empty state and to back out of a failed set-up. The window is detached while the handle still
// exists.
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
  // Mode 1 tries the real HMD first and reaches the virtual branch below whenever hmd_ is still
  // null, whether none was detected or its tracking was refused.
  if (mode == 0 || mode == 1) {
    if (shmd::Detect() > 0) hmd_ = shmd::Create(0);
    if (hmd_ != nullptr) {
      shmd::SetEnabledCaps(hmd_, kEnabledCaps);
      if (!shmd::ConfigureTracking(hmd_, kTrackingSupported, kTrackingRequired)) {
        // Gives the half-configured HMD back and nulls hmd_, which is what lets mode 1 fall
        // through to the virtual one.
        Destroy();
        if (mode == 0) return false;
      }
    }
  }
  if (hmd_ == nullptr && (mode == 1 || mode == 2)) {
    hmd_ = shmd::CreateVirtual(kind);
    // The result is not tested here: a virtual HMD is kept even when tracking is refused.
    if (hmd_ != nullptr) shmd::ConfigureTracking(hmd_, kTrackingSupported, kTrackingRequired);
  }
  return hmd_ != nullptr;
}

bool HmdDevice::AttachToWindow(uintptr_t window) {
  // On failure window_ keeps its former value, so IsAttached still describes the last attachment
  // that succeeded.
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
  // The size and monitor are filled in even when the answer is false, which happens for an
  // extended desktop whose monitor index is negative.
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
    // Any kind not listed above becomes 5, so callers meet a closed set of values.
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
  // A kind outside 0 to 3, for example 7, becomes 4, which HmdFrameTiming handles in its default
  // case.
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

// Starts from the head pose and changes only row 3, so the rotation and the status are those of
// the head.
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
    // Adds each offset component along the matching pose axis. If row 0 is (0, 0, -1), an offset
    // of (0.03, 0, 0) moves the eye by (0, 0, -0.03).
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
    // Clamped because the time may already have passed: dismissible at 12.0 gives 1.5 at time 10.5
    // and 0 at time 13.0.
    out.secondsUntilDismissible = left > 0.0 ? left : 0.0;
  }
  return out;
}

bool HmdDevice::DismissHealthWarning() { return hmd_ != nullptr && shmd::DismissHealthWarning(hmd_); }

HmdDevice::TextureSizes HmdDevice::GetFovTextureSizes(float pixelsPerDisplayPixel) const {
  TextureSizes sizes;
  if (hmd_ == nullptr) return sizes;
  for (int32_t eye = 0; eye < 2; ++eye) {
    shmd::GetFovTextureSize(hmd_, eye, pixelsPerDisplayPixel, &sizes.width[eye], &sizes.height[eye]);
  }
  return sizes;
}

bool HmdDevice::ConfigureRendering(const RenderSetup& setup) {
  if (hmd_ == nullptr) return false;
  shmd::RenderConfig config;
  config.width = setup.width;
  config.height = setup.height;
  config.runtimeRenders = setup.runtimeRenders;
  if (!shmd::ConfigureRendering(hmd_, config)) return false;
  // Opens a frame at once, so that the first EndFrame has one to end.
  shmd::BeginFrame(hmd_);
  return true;
}

int32_t HmdDevice::GetRenderingState() const { return hmd_ == nullptr ? kNotConfigured : shmd::GetRenderState(hmd_); }

HmdDevice::FrameTiming HmdDevice::EndFrame(const void* const textures[2]) {
  FrameTiming timing;
  const int32_t state = GetRenderingState();
  // An unconfigured or negative error state returns the default timing, whose frame index 0 tells
  // the caller that no frame began.
  if (state != kConfigured && state != kRuntimeRenders) return timing;
  shmd::EndFrame(hmd_, textures);
  shmd::FrameTiming f = shmd::BeginFrame(hmd_);
  timing.frameIndex = f.frameIndex;
  timing.thisFrame = f.thisFrame;
  timing.nextFrame = f.nextFrame;
  timing.scanOutMidpoint = f.scanOutMidpoint;
  return timing;
}

void HmdDevice::RuntimeEyePose(int32_t eye, bool store, oMatrix44* out) {
  if (hmd_ == nullptr) {
    *out = oMatrix44::Identity();
    return;
  }
  ToMatrix(shmd::GetEyeRenderPose(hmd_, EyeIndex(eye), store), out);
}

void HmdDevice::EyeProjection(int32_t eye, float nearZ, float farZ, oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (hmd_ == nullptr) return;
  const shmd::FovPort f = shmd::GetEyeDesc(hmd_, EyeIndex(eye)).fov;
  // x / z = right maps to 1 and x / z = -left to -1; y likewise.
  const float sx = 2.0f / (f.left + f.right);
  // With left 1.0 and right 0.6, sx is 1.25 and ox is 0.25: the right edge gives 0.6 * 1.25 + 0.25
  // = 1 and the left edge -1.25 + 0.25 = -1.
  const float ox = (f.left - f.right) / (f.left + f.right);
  const float sy = 2.0f / (f.up + f.down);
  const float oy = (f.down - f.up) / (f.up + f.down);
  // Together with row 3 this gives z * depth - nearZ * depth, divided by w = z: 0 at nearZ and 1
  // at farZ. The two distances must differ.
  const float depth = farZ / (farZ - nearZ);
  out->Row(0) = oVector4(sx, 0.0f, 0.0f, 0.0f);
  out->Row(1) = oVector4(0.0f, sy, 0.0f, 0.0f);
  out->Row(2) = oVector4(ox, oy, depth, 1.0f);
  out->Row(3) = oVector4(0.0f, 0.0f, -nearZ * depth, 0.0f);
}

void HmdDevice::EyeOrthoProjection(int32_t eye, float scaleX, float scaleY, float distance, oMatrix44* out) const {
  *out = oMatrix44::Identity();
  // Written as a negated comparison so that a NaN distance is refused along with 0 and negative
  // ones, before the divisions below.
  if (hmd_ == nullptr || !(distance > 0.0f)) return;
  const shmd::EyeDesc e = shmd::GetEyeDesc(hmd_, EyeIndex(eye));
  const shmd::FovPort& f = e.fov;
  const float sx = 2.0f / (f.left + f.right);
  const float ox = (f.left - f.right) / (f.left + f.right);
  const float sy = 2.0f / (f.up + f.down);
  const float oy = (f.down - f.up) / (f.up + f.down);
  // The layer point (x, y) lies at (x scaleX - eye offset, y scaleY,
  // distance) in the eye's space.
  out->Row(0) = oVector4(sx * scaleX / distance, 0.0f, 0.0f, 0.0f);
  // Dividing by the distance turns a position on the plane into a view tangent, the unit sx and sy
  // expect.
  out->Row(1) = oVector4(0.0f, sy * scaleY / distance, 0.0f, 0.0f);
  // The layer is flat: its z is ignored, and w stays 1 from row 3, so no perspective divide
  // follows.
  out->Row(2) = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  // The eye offset shifts the layer sideways by less the farther it is. With sx 1 and an offset of
  // 0.032 the shift is -0.016 at distance 2 and -0.008 at distance 4, which is the parallax that
  // places the plane in depth.
  out->Row(3) = oVector4(ox - sx * e.viewOffset[0] / distance, oy, 0.0f, 1.0f);
}

void HmdDevice::TimewarpMatrices(int32_t eye, const oMatrix44& renderPose, double start, double end,
                                 oMatrix44 out[2]) const {
  out[0] = out[1] = oMatrix44::Identity();
  if (hmd_ == nullptr) return;
  float rendered[3][3];
  RotationOf(renderPose, rendered);
  const double times[2] = {start, end};
  for (int i = 0; i < 2; ++i) {
    oMatrix44 pose;
    // Only the rotation of this pose is used, so head movement between rendering and scan-out is
    // not corrected, just turning.
    EyePoseAt(eye, times[i], &pose);
    float now[3][3];
    RotationOf(pose, now);
    // now x rendered^T: a direction in the eye's frame at that time, carried
    // to the world and back into the rendered eye's frame.
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // The rows of rendered serve as columns here, which is its transpose and, for a pure
        // rotation, its inverse. If the head has not turned, the product is the identity.
        m[r][c] = now[r][0] * rendered[c][0] + now[r][1] * rendered[c][1] + now[r][2] * rendered[c][2];
      }
    }
    for (int r = 0; r < 3; ++r) out[i].Row(r) = oVector4(m[r][0], m[r][1], m[r][2], 0.0f);
  }
}

void HmdDevice::GetPixelsPerTanAngle(int32_t eye, float out[2]) const {
  out[0] = out[1] = 0.0f;
  if (hmd_ == nullptr) return;
  const shmd::EyeDesc e = shmd::GetEyeDesc(hmd_, EyeIndex(eye));
  out[0] = e.pixelsPerTanAngle[0];
  out[1] = e.pixelsPerTanAngle[1];
}

void HmdDevice::GetCameraPose(oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (hmd_ != nullptr) ToMatrix(shmd::GetCameraPose(hmd_), out);
}

HmdDevice::Constants HmdDevice::GetConstants() const {
  Constants c;
  if (hmd_ == nullptr) return c;
  const shmd::Desc d = shmd::GetDesc(hmd_);
  c.width = d.width;
  c.height = d.height;
  c.interpupillaryDistance = d.interpupillaryDistance;
  c.eyeHeight = d.eyeHeight;
  return c;
}

float HmdDevice::GetEyeValue(int32_t eye, int32_t which) const {
  if (hmd_ == nullptr) return 0.0f;
  const shmd::EyeDesc e = shmd::GetEyeDesc(hmd_, EyeIndex(eye));
  switch (which) {
    case kFovUp:
      return e.fov.up;
    case kFovDown:
      return e.fov.down;
    case kFovLeft:
      return e.fov.left;
    case kFovRight:
      return e.fov.right;
    case kViewOffsetX:
      return e.viewOffset[0];
    default:
      return 0.0f;
  }
}

bool HmdDevice::GetDistortionMeshes(HmdDistortionMeshes* out) const {
  if (hmd_ == nullptr || out == nullptr) return false;
  // Static, because out keeps a pointer to it after the return.
  static const o3dVertexElement kLayout[] = {{o3dFormat_R32G32f_In32, "POSITION", 0},
                                             {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  *out = HmdDistortionMeshes();
  out->layout = kLayout;
  out->layoutCount = 2;
  out->vertexSize = 4 * sizeof(float);
  for (int32_t eye = 0; eye < 2; ++eye) {
    shmd::DistortionMesh mesh;
    // A failure at either eye ends the call with out partly filled, so its contents count only
    // when the answer is true.
    if (!shmd::CreateDistortionMesh(hmd_, eye, kDistortionCells, &mesh)) return false;
    std::vector<float>& vertices = meshVertices_[eye];
    vertices.clear();
    // Flattens each vertex to four floats, matching the 16-byte vertexSize and the two-element
    // layout.
    for (const shmd::DistortionVertex& v : mesh.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.tanX, v.tanY});
    meshIndices_[eye] = std::move(mesh.indices);
    HmdDistortionMeshes::Eye& target = out->eyes[eye];
    // The pointer is taken only after the vector is filled, since growing it could move the
    // storage. The next call refills the same vectors, which ends the life of these pointers.
    target.vertices = vertices.data();
    target.vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    // Bytes, not elements: 3 vertices make 12 floats and 48 bytes.
    target.vertexBytes = vertices.size() * sizeof(float);
    target.indices = meshIndices_[eye].data();
    target.indexCount = static_cast<uint32_t>(meshIndices_[eye].size());
    target.indexBytes = meshIndices_[eye].size() * sizeof(uint16_t);
    float scale[2], offset[2];
    shmd::GetEyeUvScaleOffset(hmd_, eye, scale, offset);
    // Scales of both eyes first, then their offsets.
    out->description[eye] = oVector4(scale[0], scale[1], 0.0f, 0.0f);
    out->description[2 + eye] = oVector4(offset[0], offset[1], 0.0f, 0.0f);
  }
  return true;
}
