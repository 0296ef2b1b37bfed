// HmdDistortionOperator: the stereo frame combine's operator for a
// head-mounted display. Each eye image is drawn through the display's
// distortion mesh for that eye (the effect "Stereoscopic_FrameCombineNode",
// techniques 3 to 5) with the display's UV scale and offset, optionally
// turned by the timewarp rotations of the eye's scan-out and blended with
// the previous frame's output (overdrive compensation, two history targets
// used in turn).
//
// The meshes come from the display as `HmdDistortionMeshes`, plain data
// checked before anything is uploaded (`UploadMeshes`): each eye's vertex
// and index bytes must lie inside what the display gave, the vertex layout
// must match the vertex size and every index must name a vertex of the
// eye's mesh. Data that fails leaves the operator without meshes: it still
// clears its output but draws nothing.
//
// Threads: the RunLoop thread (pipeline playback); the draws go to the
// calling thread's device context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/stereo_frame_combine.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
struct o3dVertexElement;

// The distortion meshes and the eye render description as the display
// gives them.
struct HmdDistortionMeshes {
  // The UV scales of eyes 0 and 1, then their UV offsets (x and y of each
  // 16-byte value).
  oVector4 description[4];
  // The vertex layout and the size of one vertex.
  const o3dVertexElement* layout = nullptr;
  uint32_t layoutCount = 0;
  uint32_t vertexSize = 0;
  struct Eye {
    const void* vertices = nullptr;
    uint32_t vertexCount = 0;
    // The bytes the display gave at `vertices`.
    size_t vertexBytes = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    // The bytes the display gave at `indices`.
    size_t indexBytes = 0;
  };
  Eye eyes[2];
};

// The display's timewarp: the rotations that carry the eye's view
// directions at the start and at the end of its scan-out back to the pose
// the eye was rendered with.
class HmdTimewarpSource {
 public:
  virtual void EyeTimewarp(int32_t eye, const oMatrix44& renderPose, oMatrix44 out[2]) const = 0;

 protected:
  ~HmdTimewarpSource() = default;
};

class HmdDistortionOperator final : public CombineOperator {
 public:
  // The requested and current flag bits.
  static constexpr uint8_t kTimewarp = 0x1;
  static constexpr uint8_t kHighQualityAa = 0x2;
  static constexpr uint8_t kOverdrive = 0x4;
  // The effect's techniques: distortion, with timewarp, with timewarp and
  // overdrive.
  static constexpr int32_t kDistortTechnique = 3;
  static constexpr int32_t kTimewarpTechnique = 4;
  static constexpr int32_t kOverdriveTechnique = 5;
  // States: no meshes, meshes ready.
  static constexpr int32_t kNoMeshes = 0;
  static constexpr int32_t kMeshesReady = 1;
  // The output's clear: every colour target to opaque black.
  static constexpr uint32_t kClearMask = 255;
  static constexpr uint32_t kClearColour = 0xFF000000u;

  // Takes a reference to `effect` (may be null: nothing is drawn).
  HmdDistortionOperator(o3dDevice* device, o3dxEffect* effect);
  ~HmdDistortionOperator() override;
  HmdDistortionOperator(const HmdDistortionOperator&) = delete;
  HmdDistortionOperator& operator=(const HmdDistortionOperator&) = delete;

  // Why the display's data cannot be uploaded, or null when it can.
  static const char* CheckMeshes(const HmdDistortionMeshes& data);
  // Checks the data, makes the vertex declaration and both eyes' buffers on
  // the device and takes them (`SetMeshes`). On refused data the old meshes
  // go and the operator has none; each reason is logged once.
  bool UploadMeshes(const HmdDistortionMeshes& data, const HmdTimewarpSource* timewarp);
  // The description in the order scale 0, offset 0, scale 1, offset 1; the
  // buffers gain a reference each (a missing one leaves that eye undrawn);
  // the history targets go.
  void SetMeshes(const HmdTimewarpSource* timewarp, const oVector4 scaleOffset[4], o3dVertexDeclaration* declaration,
                 o3dVertexBuffer* const vertices[2], const uint32_t vertexCounts[2], o3dIndexBuffer* const indices[2],
                 const uint32_t indexCounts[2]);

  void SetTimewarp(bool on) { SetRequested(kTimewarp, on); }
  void SetOverdrive(bool on) { SetRequested(kOverdrive, on); }
  // The poses the two eyes were rendered with (the timewarp's reference).
  void SetEyeTransforms(const oMatrix44& first, const oMatrix44& second);

  // --- CombineOperator ---
  void Begin(void* context, o3dSurface* output) override;
  void SetSource(o3dTexture* eye, const oVector4& placement) override;
  void Draw(o3dSurface* output, bool firstEye) override;
  void End(void* context, o3dSurface* output) override;

  int32_t State() const { return state_; }
  int32_t Technique() const { return technique_; }
  uint8_t CurrentFlags() const { return current_; }
  uint8_t RequestedFlags() const { return requested_; }
  uint32_t PingPong() const { return pingPong_; }
  o3dTexture* HistoryTarget(uint32_t index) const { return index < 2 ? history_[index] : nullptr; }
  const oVector4& ScaleOffset(uint32_t index) const { return scaleOffset_[index < 4 ? index : 0]; }
  const oMatrix44& EyeTransform(uint32_t eye) const { return eyePose_[eye < 2 ? eye : 0]; }
  o3dxEffect* Effect() const { return effect_; }

 private:
  void SetRequested(uint8_t bit, bool on) {
    requested_ = static_cast<uint8_t>(on ? (requested_ | bit) : (requested_ & ~bit));
  }
  void ApplyFlags();
  void EnsureHistoryTargets(o3dSurface* output);
  void ReleaseMeshes();
  void ReleaseHistory();

  o3dDevice* device_;
  o3dxEffect* effect_;
  const HmdTimewarpSource* timewarp_ = nullptr;
  oVector4 scaleOffset_[4];
  oMatrix44 eyePose_[2] = {oMatrix44::Identity(), oMatrix44::Identity()};
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* vertices_[2] = {nullptr, nullptr};
  o3dIndexBuffer* indices_[2] = {nullptr, nullptr};
  uint32_t vertexCounts_[2] = {0, 0};
  uint32_t indexCounts_[2] = {0, 0};
  o3dTexture* history_[2] = {nullptr, nullptr};
  uint32_t pingPong_ = 0;
  // The eye the last SetSource bound (0 first, 1 second).
  uint32_t sourceEye_ = 0;
  int32_t technique_ = kDistortTechnique;
  int32_t state_ = kNoMeshes;
  uint8_t current_ = 0;
  uint8_t requested_ = 0;
  // The refusal reasons already logged, one bit each.
  uint32_t loggedReasons_ = 0;
  const o3dxEffectParam* source0_ = nullptr;
  const o3dxEffectParam* source1_ = nullptr;
  const o3dxEffectParam* placement_ = nullptr;
  const o3dxEffectParam* uvScale_ = nullptr;
  const o3dxEffectParam* uvOffset_ = nullptr;
  const o3dxEffectParam* rotationStart_ = nullptr;
  const o3dxEffectParam* rotationEnd_ = nullptr;
  const o3dxEffectParam* useOverdrive_ = nullptr;
  const o3dxEffectParam* useHqAa_ = nullptr;
};
