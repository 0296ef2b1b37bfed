/*
 * Fills planet and ring render instances from their owners' values and derives the numbers the
 * atmosphere shaders take. A description is copied into an instance, whose cloud textures, views
 * and samplers are then held as counted references and exchanged as one set. The frame, squash and
 * scattering values feed two functions without side effects, which yield the world matrix and the
 * scattering constants. Ring setters write to both halves alike, and each half reads the radii
 * from its ring, so the halves part in their sort distance.
 */
#include "galaxy/bodyrender/atmosphere_ring_instances.h"

#include <cmath>
#include <new>

#include "engine/renderer/frustum_planes.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

constexpr float kAtmospherePi = 3.1415927f;

oVector4 AtmoVector(const float v[4]) { return oVector4(v[0], v[1], v[2], v[3]); }

// The w of the input row is dropped, so a scaled axis stays a direction that no translation can
// reach.
oVector4 ScaledRow(const oVector4& row, float s) {
  return oVector4(row.Lane(0) * s, row.Lane(1) * s, row.Lane(2) * s, 0.0f);
}

}  // namespace

// --- Atmosphere ---------------------------------------------------------------------------------

bool AtmosphereDescription::IsValid() const {
  // The three cloud textures are required even when hasClouds is 0.
  if (cloudDiffuse == nullptr || cloudNormal == nullptr || cloudHeight == nullptr) return false;
  // The comparison is strict, so equal radii fail. Without an atmosphere the radii are not looked
  // at.
  if (hasAtmosphere != 0) return innerRadius < outerRadius;
  return true;
}

// Does not touch the frame, the scattering values or the cloud resources: MakeAtmosphereInstance
// copies the frame itself, and code that calls this on an existing instance has to update the
// frame separately.
void AtmosphereInstance::CopyDescription(const AtmosphereDescription& d) {
  id = d.id;
  planetScale = d.planetScale;
  innerRadius = d.innerRadius;
  outerRadius = d.outerRadius;
  cloudRadius = d.cloudRadius;
  cloudSpecularPower = d.cloudSpecularPower;
  hasAtmosphere = d.hasAtmosphere;
  hasClouds = d.hasClouds;
  position = AtmoVector(d.position);
  centre = position;
  squashScale = AtmoVector(d.squashScale);
  radius = d.radius;
  tint = AtmoVector(d.tint);
}

AtmosphereInstance* MakeAtmosphereInstance(const AtmosphereDescription& description) {
  // A failed allocation comes back as null rather than as an exception. On success the caller owns
  // the instance.
  auto* instance = new (std::nothrow) AtmosphereInstance();
  if (instance == nullptr) return nullptr;
  instance->CopyDescription(description);
  for (int i = 0; i < 4; ++i) instance->frame.Row(i) = AtmoVector(description.frame[i]);
  return instance;
}

AtmosphereInstance::~AtmosphereInstance() { ReleaseResources(nullptr); }

void AtmosphereInstance::SetCloudResources(const AtmosphereCloudResources& resources, o3dDeviceContext* context) {
  ReleaseResources(context);
  for (uint32_t i = 0; i < 3; ++i) {
    if (resources.textures[i] != nullptr) resources.textures[i]->AddRef();
    if (resources.views[i] != nullptr) resources.views[i]->AddRef();
    if (resources.samplers[i] != nullptr) resources.samplers[i]->AddRef();
  }
  // Copies the raw pointers whose uses were counted just above; ReleaseResources gives back
  // exactly these, skipping the null ones.
  cloud_ = resources;
  cloudCamera = resources.camera;
  for (int i = 0; i < 3; ++i) cloudRotation[i] = resources.rotation[i];
}

// Each pointer is nulled once released, so a second call, such as the destructor's after an
// explicit release, finds nothing to drop. The cloud camera and rotation keep their values.
void AtmosphereInstance::ReleaseResources(o3dDeviceContext* context) {
  for (uint32_t i = 0; i < 3; ++i) {
    if (o3dTextureBindingObject* view = cloud_.views[i]) {
      // The context's slots hold no use of their own: the view leaves them
      // before its last use goes.
      if (context != nullptr) context->UnbindTextureBinding(view);
      view->Release();
      cloud_.views[i] = nullptr;
    }
    if (o3dTexture* texture = cloud_.textures[i]) {
      texture->Release();
      cloud_.textures[i] = nullptr;
    }
    if (o3dSamplerState* sampler = cloud_.samplers[i]) {
      sampler->Release();
      cloud_.samplers[i] = nullptr;
    }
  }
}

// The surface glow scale is not among the eight values and stays as it was.
void AtmosphereInstance::SetScattering(const float values[8]) {
  scattering.scaleL = values[0];
  scattering.e = values[1];
  scattering.kR = values[2];
  scattering.kM = values[3];
  scattering.gM = values[4];
  scattering.cR[0] = values[5];
  scattering.cR[1] = values[6];
  scattering.cR[2] = values[7];
}

// --- Ring ---------------------------------------------------------------------------------------

oVector4 RingInstanceHalf::SortDistance(const oVector4& camera) const {
  const float dx = position.Lane(0) - camera.Lane(0), dy = position.Lane(1) - camera.Lane(1),
              dz = position.Lane(2) - camera.Lane(2);
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // With the centre 100 away, inner radius 20 and outer radius 40, the near half gets 60 and the
  // far half 120, which leaves a planet at distance 100 between them. Once the camera is within
  // the outer radius the near half stays at 0.
  const float sorted = near_ ? std::fmax(0.0f, d - ring_->outerRadius) : d + ring_->innerRadius;
  return oVector4(sorted, 0.0f, 0.0f, 0.0f);
}

bool RingInstanceHalf::IsVisible(const FrustumPlanes& frustum) const {
  // A sphere that merely crosses the frustum counts as visible. Both halves test the full ring's
  // sphere, so at the same position they are culled together.
  return frustum.SphereVisible(position, ring_->outerRadius) >= 0;
}

void RingInstance::SetFrame(const oMatrix44& rows) {
  for (RingInstanceHalf* half : {&far_, &near_}) {
    half->frame = rows;
    half->position = rows.translation;
  }
}

void RingInstance::SetFrameFromTransform(const oMatrix44& rotation, const double position[3]) {
  oMatrix44 rows = rotation;
  // Replaces whatever translation the rotation matrix carried. Narrowing to float rounds large
  // coordinates: 16777217 becomes 16777216.
  rows.translation =
      oVector4(static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2]), 1.0f);
  SetFrame(rows);
}

void RingInstance::SetFade(float value) { far_.fade = near_.fade = value; }
void RingInstance::SetHalfVector(const oVector4& vector) { far_.vector = near_.vector = vector; }
void RingInstance::SetSizeFade(uint8_t on) { far_.sizeFade = near_.sizeFade = on; }

void RingInstance::SetTexture(o3dTexture* texture) {
  // Taking the new use before dropping the old one keeps the texture alive when the same one is
  // set again and this ring holds its last use.
  if (texture != nullptr) texture->AddRef();
  if (texture_ != nullptr) texture_->Release();
  texture_ = texture;
}

void RingInstance::Release() { SetTexture(nullptr); }

// --- Scattering constants -------------------------------------------------------------------------

AtmosphereScatteringConstants ComputeScatteringConstants(const AtmosphereLayerSettings& s,
                                                         const AtmosphereScatteringParams& p) {
  AtmosphereScatteringConstants c{};
  // The mode switches the whole group of scattering values at once; everything after the decay
  // term comes from the settings in both modes.
  if (s.overrideMode) {
    c.kR = s.overrideKR, c.kM = s.overrideKM, c.e = s.overrideE, c.gM = s.overrideGM, c.scaleL = s.overrideScaleL;
    c.surfaceGlowScale = s.overrideGlowScale;
    for (int i = 0; i < 3; ++i) c.cR[i] = s.overrideCR[i];
  } else {
    c.kR = p.kR, c.kM = p.kM, c.e = p.e, c.gM = p.gM, c.scaleL = p.scaleL, c.surfaceGlowScale = p.surfaceGlowScale;
    for (int i = 0; i < 3; ++i) c.cR[i] = p.cR[i];
  }
  // Has to follow the branch, since it uses the values chosen there. The default override values
  // give 0.0727 * 0.235 + 0.0071, about 0.0242, for red; the default instance values give 0.014 *
  // 0.625 - 0.026 = -0.01725, so the term can be negative.
  for (int i = 0; i < 3; ++i) c.exponentialDecayTerm[i] = c.kR * c.cR[i] + c.kM;
  c.scaleH = s.scaleHeight;
  c.curveMultiplier = s.curveMultiplier;
  c.curveFalloff = s.curveFalloff;
  c.curveOffset = s.curveOffset;
  c.curvePower = s.curvePower;
  c.outScatterScale4Pi = s.outScatterScale * kAtmospherePi * 4.0f;
  // Each pair sums to 1: a balance of 0.25 gives (0.75, 0.25). Nothing is clamped, so a setting
  // outside 0 to 1 makes one weight negative.
  c.eyeOutScatterBalance[0] = 1.0f - s.eyeOutScatterBalance, c.eyeOutScatterBalance[1] = s.eyeOutScatterBalance;
  c.sampleMidPointBody[0] = 1.0f - s.bodySampleMidPoint, c.sampleMidPointBody[1] = s.bodySampleMidPoint;
  c.sampleMidPointSilhouette[0] = 1.0f - s.silhouetteSampleMidPoint;
  c.sampleMidPointSilhouette[1] = s.silhouetteSampleMidPoint;
  // The second value centres a span of length n within 0 to 1: an amount of 0.025 gives 0.4875,
  // and the span ends at 0.5125.
  c.noiseParams[0] = s.noiseAmount, c.noiseParams[1] = 0.5f * (1.0f - s.noiseAmount);
  c.integralStart = s.integralStart;
  // The integer and float counts are separate settings, neither derived from the other: the
  // out-scatter defaults are 8 and 8.7.
  c.inScatter = s.inScatterSamples, c.outScatter = s.outScatterSamples;
  c.inScatterF = s.inScatterSamplesF, c.outScatterF = s.outScatterSamplesF;
  return c;
}

oMatrix44 AtmosphereWorldMatrix(const oMatrix44& frame, float planetScale, const oVector4& squash) {
  oMatrix44 world;
  // Scaling whole rows squashes along the planet's own axes, whatever its orientation. Scale 2
  // with squash (1, 0.9, 1) multiplies the rows by 2, 1.8 and 2.
  for (int i = 0; i < 3; ++i) world.rows[i] = ScaledRow(frame.rows[i], planetScale * squash.Lane(i));
  world.translation = oVector4(frame.translation.Lane(0), frame.translation.Lane(1), frame.translation.Lane(2), 1.0f);
  return world;
}
