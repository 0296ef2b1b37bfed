// The render instances the atmosphere and ring layers draw: one
// AtmosphereInstance per planet with an atmosphere or clouds (its radii,
// squash, cloud shell values and scattering parameters), and one
// RingInstance per ring or ring cell, made of a far and a near half that
// sort apart around the planet (far half, planet, near half when the camera
// is outside the ring).
//
// The render item base of the body renderer (shared render data, per-pass
// items, ready flags) and the cloud textures' device resources belong to the
// renderer; the instances here hold the values the layers read.
//
// Threads: written by the body render objects and visuals in their updates,
// read by the layers while the frame is drawn (the renderer's order keeps
// them apart).
#pragma once

#include <array>
#include <cstdint>

#include "galaxy/bodyrender/body_overlap_groups.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FrustumPlanes;
class MaterialRenderState;
class RenderItem;
class o3dDeviceContext;
class o3dSamplerState;
class o3dTexture;
class o3dTextureBindingObject;
struct DynamicMeshWriteSet;

// The scattering values of one atmosphere (the layer reads the first seven
// when its override mode is off).
struct AtmosphereScatteringParams {
  float scaleL = 0.028f;
  float e = 0.071f;
  float kR = 0.014f;
  float kM = -0.026f;
  float cR[3] = {0.625f, 0.583f, 0.568f};
  float gM = -0.802f;
  float surfaceGlowScale = 1.0f;
  // Kept for the owner.
  float ownerValueA = 5.0f;
  int32_t ownerCount = 5;
  float ownerValueB = 0.74f;
};

// What the owner fills to make an atmosphere instance.
struct AtmosphereDescription {
  uint32_t id = 0;
  float planetScale = 1.0f;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  float cloudRadius = 0.0f;
  float cloudSpecularPower = 0.0f;
  o3dTexture* cloudDiffuse = nullptr;
  o3dTexture* cloudNormal = nullptr;
  o3dTexture* cloudHeight = nullptr;
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t hasAtmosphere = 0;
  uint8_t hasClouds = 0;
  uint8_t reservedFlag = 0;
  float radius = 0.0f;  // the planet's
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t reservedWord = 0;
  // The planet's frame rows (three axes, then the position).
  float frame[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float squashScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  // False when a cloud texture is missing, or with an atmosphere unless the
  // inner radius is below the outer.
  bool IsValid() const;
};

// The cloud shell's device resources as the owner lays them out: for the
// diffuse, normal and height textures, in that order, the texture, its
// sampled view and its sampler state; then the cloud camera and the cloud
// rotation rows.
struct AtmosphereCloudResources {
  static constexpr uint32_t kDiffuse = 0, kNormal = 1, kHeight = 2;
  o3dTexture* textures[3] = {};
  o3dTextureBindingObject* views[3] = {};
  o3dSamplerState* samplers[3] = {};
  oVector4 camera = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 rotation[3] = {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)};
};

// The planet's record is also its node in the body renderer: the node's
// position and radius are the planet's, its centre the position, and the
// binder that draws it is set by the renderer's planet layer (none: the
// record is submitted but not drawn).
class AtmosphereInstance : public BodyGroupNode {
 public:
  AtmosphereInstance() = default;
  // The cloud resources still held are dropped (without a context to take
  // the views out of: the owner releases them with its context first).
  ~AtmosphereInstance();
  AtmosphereInstance(const AtmosphereInstance&) = delete;
  AtmosphereInstance& operator=(const AtmosphereInstance&) = delete;

  // Drops the resources held, then takes a use of each of the nine given
  // (null ones stay empty) and the cloud camera and rotation rows.
  void SetCloudResources(const AtmosphereCloudResources& resources, o3dDeviceContext* context);
  // Drops the nine cloud resources; each sampled view is first taken out of
  // every shader slot of the context (when given) that holds it. Nothing
  // to do without resources.
  void ReleaseResources(o3dDeviceContext* context);
  o3dTexture* CloudTexture(uint32_t i) const { return i < 3 ? cloud_.textures[i] : nullptr; }
  o3dTextureBindingObject* CloudView(uint32_t i) const { return i < 3 ? cloud_.views[i] : nullptr; }
  o3dSamplerState* CloudSampler(uint32_t i) const { return i < 3 ? cloud_.samplers[i] : nullptr; }

  // Everything but the textures (the owner makes the cloud resources).
  void CopyDescription(const AtmosphereDescription& description);
  // Scale_L, E, K_R, K_M, G_M, C_R red, green, blue.
  void SetScattering(const float values[8]);

  uint32_t id = 0;
  float planetScale = 1.0f;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  float cloudRadius = 0.0f;
  float cloudSpecularPower = 0.0f;
  uint8_t hasAtmosphere = 0;
  uint8_t hasClouds = 0;
  oVector4 squashScale = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 tint = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  // The planet's frame (rotation rows and translation), row-vector form.
  oMatrix44 frame = oMatrix44::Identity();
  oVector4 cloudCamera = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 cloudRotation[3] = {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)};
  AtmosphereScatteringParams scattering;
  uint8_t flag = 1;
  // What the planet's visual writes for its draws: the view's fade, whether
  // it is drawn at all and drawn in flight, the sphere mesh of its
  // container and the visual's seven draw-state words.
  float fade = 1.0f;
  uint8_t enabled = 1;
  uint8_t inFlight = 0;
  const DynamicMeshWriteSet* mesh = nullptr;
  uint32_t drawState[7] = {};

  // What the planet's owner hands over once its textures are bound: the
  // technique set of the planet's own surface material (none: the surface
  // pass draws nothing), the render item of each pass index (its lighting
  // and render layer are bound for the draws of that pass) and the
  // primary light: whether one lights the planet and its direction.
  static constexpr uint32_t kPassItems = 10;
  const MaterialRenderState* surfaceMaterial = nullptr;
  // The technique sets the shells are drawn with in place of the
  // renderer's own sky and cloud materials (none: the renderer's).
  const MaterialRenderState* skyMaterial = nullptr;
  const MaterialRenderState* cloudMaterial = nullptr;
  std::array<const RenderItem*, kPassItems> items{};
  uint8_t hasPrimaryLight = 0;
  oVector4 lightDirection = oVector4(0.0f, 0.0f, 1.0f, 0.0f);

 private:
  AtmosphereCloudResources cloud_;
};

// The CPU half of making an instance from its description: the copied
// values and the frame rows (the renderer makes the cloud resources).
AtmosphereInstance* MakeAtmosphereInstance(const AtmosphereDescription& description);

class RingInstance;

class RingInstanceHalf {
 public:
  RingInstanceHalf(RingInstance* ring, bool nearHalf) : ring_(ring), near_(nearHalf) {}

  // |position - camera| over x, y, z; the far half adds the inner radius,
  // the near half takes the outer radius off (0 at least).
  oVector4 SortDistance(const oVector4& camera) const;
  // False only when the sphere (position, outer radius) lies wholly outside.
  bool IsVisible(const FrustumPlanes& frustum) const;

  bool IsNear() const { return near_; }
  RingInstance* Ring() const { return ring_; }

  oMatrix44 frame = oMatrix44::Identity();
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  float fade = 1.0f;
  oVector4 vector = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  uint8_t sizeFade = 0;

 private:
  RingInstance* ring_;
  bool near_;
};

class RingInstance {
 public:
  RingInstance() : far_(this, false), near_(this, true) {}
  ~RingInstance() { Release(); }
  RingInstance(const RingInstance&) = delete;
  RingInstance& operator=(const RingInstance&) = delete;

  // Right, up, forward and translation rows into both halves; the
  // translation row is also each half's position.
  void SetFrame(const oMatrix44& rows);
  // The rotation rows and, as the fourth row, the position in float.
  void SetFrameFromTransform(const oMatrix44& rotation, const double position[3]);
  void SetFade(float value);
  void SetHalfVector(const oVector4& vector);
  void SetSizeFade(uint8_t on);
  oVector4 GetPosition() const { return far_.position; }
  // A counted reference on the ring's texture (the old one dropped).
  void SetTexture(o3dTexture* texture);
  // Drops the texture.
  void Release();

  RingInstanceHalf& Far() { return far_; }
  RingInstanceHalf& Near() { return near_; }
  o3dTexture* Texture() const { return texture_; }

  uint32_t bodyId = 0;  // 9 bits
  uint8_t miniature = 0;
  uint32_t ringType = 0;  // 0 icy, 1 rocky, 2 metal-rich, 3 metallic
  float ownerValue = 1.0f;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  uint8_t nearFade = 0;

 private:
  o3dTexture* texture_ = nullptr;
  RingInstanceHalf far_;
  RingInstanceHalf near_;
};

// The scattering constants the atmosphere layer writes, from its settings
// and an instance's parameters (or the layer's override values).
struct AtmosphereLayerSettings {
  int32_t inScatterSamples = 8;
  float inScatterSamplesF = 8.0f;
  int32_t outScatterSamples = 8;
  float outScatterSamplesF = 8.7f;
  float overrideGM = -0.9273f;
  float overrideKM = 0.0071f;
  float overrideKR = 0.0727f;
  float overrideE = 10.0f;
  float overrideCR[3] = {0.235f, 0.5149f, 0.6889f};
  float overrideScaleL = 0.4993f;
  float overrideGlowScale = 1.246f;
  float scaleHeight = 3.2661f;
  float outScatterScale = 1.0f;
  float eyeOutScatterBalance = 0.25f;
  float bodySampleMidPoint = 0.75f;
  float silhouetteSampleMidPoint = 0.5f;
  float integralStart = 0.9f;
  float noiseAmount = 0.025f;
  float curveMultiplier = 1.0f;
  float curveFalloff = 0.1697f;
  float curveOffset = 0.0f;
  float curvePower = 12.8331f;
  bool overrideMode = false;
};

struct AtmosphereScatteringConstants {
  float kR, kM, e, cR[3], gM, scaleL, surfaceGlowScale;
  float exponentialDecayTerm[3];  // K_R C_R + K_M per channel
  float scaleH;
  float curveMultiplier, curveFalloff, curveOffset, curvePower;
  float outScatterScale4Pi;
  float eyeOutScatterBalance[2];  // (1 - b, b)
  float sampleMidPointBody[2];
  float sampleMidPointSilhouette[2];
  float noiseParams[2];  // (n, 0.5 (1 - n))
  float integralStart;
  int32_t inScatter, outScatter;
  float inScatterF, outScatterF;
};

AtmosphereScatteringConstants ComputeScatteringConstants(const AtmosphereLayerSettings& settings,
                                                         const AtmosphereScatteringParams& params);

// The atmosphere's world matrix: the frame (rotation rows with w cleared,
// translation w 1) with its rotation rows scaled by r s.x, r s.y, r s.z.
oMatrix44 AtmosphereWorldMatrix(const oMatrix44& frame, float planetScale, const oVector4& squash);
