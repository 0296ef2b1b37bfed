/*
 * Keeps the backdrop's look as a copyable value that holds one texture reference, and turns it,
 * together with a view's matrices and the celestial bodies, into effect parameters. Construction
 * by copy, assignment and destruction all change the texture through SetTexture, so the reference
 * count is handled in one place. Write looks parameters up by name and calls InverseViewProjection
 * itself, but takes the brightness as an argument, which Brightness can supply.
 */
#include "engine/graphics/background_node_settings.h"

#include "engine/renderer/effect_values.h"
#include "src/core/o3d/o3d_texture.h"

BackgroundNodeSettings::BackgroundNodeSettings() {
  rows[0] = oVector4(1, 0, 0, 0);
  rows[1] = oVector4(0, 1, 0, 0);
  rows[2] = oVector4(0, 0, 1, 0);
}

// Delegating first leaves texture_ null, so the SetTexture call inside CopyFrom finds no earlier
// texture to release.
BackgroundNodeSettings::BackgroundNodeSettings(const BackgroundNodeSettings& other) : BackgroundNodeSettings() {
  CopyFrom(other);
}

BackgroundNodeSettings::~BackgroundNodeSettings() { SetTexture(nullptr); }

void BackgroundNodeSettings::CopyFrom(const BackgroundNodeSettings& other) {
  if (this == &other) return;
  for (int i = 0; i < 3; ++i) rows[i] = other.rows[i];
  for (int i = 0; i < 3; ++i) nebulaColourScale[i] = other.nebulaColourScale[i];
  for (int i = 0; i < 3; ++i) falloffColour[i] = other.falloffColour[i];
  word = other.word;
  twoWords[0] = other.twoWords[0];
  twoWords[1] = other.twoWords[1];
  blackHoleExtent = other.blackHoleExtent;
  nebulaAlphaScale = other.nebulaAlphaScale;
  starAlphaScale = other.starAlphaScale;
  falloffSpread = other.falloffSpread;
  falloffScale = other.falloffScale;
  falloffPower = other.falloffPower;
  brightness = other.brightness;
  gamma = other.gamma;
  unpackMode = other.unpackMode;
  // A plain pointer copy would leave two owners sharing one reference; this call takes a new one
  // and drops the one held before.
  SetTexture(other.texture_);
}

void BackgroundNodeSettings::SetTexture(o3dTexture* texture) {
  // The order matters when the same texture is set again: releasing first could drop its last
  // reference and destroy it before AddRef.
  if (texture != nullptr) texture->AddRef();
  if (texture_ != nullptr) texture_->Release();
  texture_ = texture;
}

float GalaxyBackgroundParams::Brightness(const BackgroundNodeSettings& settings, uint32_t viewFlags,
                                         float viewBrightness) {
  // Only bit 3 counts: viewFlags 12 takes viewBrightness, viewFlags 4 takes the settings' value.
  return (viewFlags & kBrightnessOverride) != 0 ? viewBrightness : settings.brightness;
}

oMatrix44 GalaxyBackgroundParams::InverseViewProjection(const BackgroundNodeSettings& settings, const oMatrix44& view,
                                                        const oMatrix44& projection) {
  oMatrix44 rotation = view;
  // With the view's translation removed, the backdrop turns with the camera but does not shift
  // when the camera moves.
  rotation.translation = oVector4(0, 0, 0, 1);
  oMatrix44 n;
  for (int i = 0; i < 3; ++i) {
    const oVector4 turned = rotation.TransformVector(settings.rows[i]);
    // A w of 0 keeps each row a pure direction, so the translation row set below is the sole
    // source of an offset.
    n.rows[i] = oVector4(turned.x(), turned.y(), turned.z(), 0.0f);
  }
  n.translation = oVector4(0, 0, 0, 1);
  return RowProduct(n, projection).Inverse();
}

bool GalaxyBackgroundParams::Write(o3dxEffect* effect, const BackgroundNodeSettings& settings,
                                   const BackgroundBodies& bodies, float brightness, const oMatrix44& view,
                                   const oMatrix44& projection) {
  using namespace effect_values;
  if (effect == nullptr || settings.Texture() == nullptr) return false;
  auto param = [effect](const char* name) { return effect->FindParameter(name); };
  WriteTexture(effect, param("c_nebulaTexture"), settings.Texture());
  const float* f = settings.falloffColour;
  WriteVector(effect, param("c_FalloffColour"), f[0], f[1], f[2], 0.0f);
  WriteFloat(effect, param("c_FalloffSpread"), settings.falloffSpread);
  WriteFloat(effect, param("c_FalloffScale"), settings.falloffScale);
  WriteFloat(effect, param("c_FalloffPower"), settings.falloffPower);
  const float* c = settings.nebulaColourScale;
  WriteVector(effect, param("p_nebulaColorScale"), c[0], c[1], c[2], 0.0f);
  // Brightness is applied to the nebula's alpha here and also sent by itself on the next line; at
  // brightness 2 the default 0.36 is written as 0.72.
  WriteFloat(effect, param("p_nebulaAlphaScale"), settings.nebulaAlphaScale * brightness);
  WriteFloat(effect, param("p_backgroundScale"), brightness);
  WriteFloat(effect, param("p_starAlphaScale"), settings.starAlphaScale);
  WriteFloat(effect, param("p_GammaValue"), settings.gamma);
  WriteInt(effect, param("p_unpackMode"), settings.unpackMode);
  WriteFloat(effect, param("p_BHEXtent"), settings.blackHoleExtent);
  const char* const holes[3] = {"p_blackHole1", "p_blackHole2", "p_blackHole3"};
  const char* const stars[3] = {"p_localStar1", "p_localStar2", "p_localStar3"};
  // Starting from the identity gives the matrix a valid fourth row, since the settings supply
  // three.
  oMatrix44 orientation = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) orientation.rows[i] = settings.rows[i];
  for (int i = 0; i < 3; ++i) {
    float v[4];
    // Black holes are passed on exactly as stored, while star directions are first turned by the
    // orientation; the star's w then carries its value, not a coordinate.
    bodies.blackHoles[i].Store(v);
    WriteVectors(effect, param(holes[i]), v);
    const oVector4 d = orientation.TransformVector(bodies.localStarDirections[i]);
    WriteVector(effect, param(stars[i]), d.x(), d.y(), d.z(), bodies.localStarValues[i]);
  }
  WriteFloat(effect, param("p_blackHoleRadiusFactor"), bodies.blackHoleRadiusFactor);
  WriteFloat(effect, param("p_blackHolePower"), bodies.blackHolePower);
  WriteInt(effect, param("p_blackHoleNum"), bodies.blackHoleCount);
  WriteVector(effect, param("p_localStarRadDim"), bodies.localStarRadiusDimming, 0.0f, 0.0f, 0.0f);
  WriteInt(effect, param("p_localStarNum"), bodies.localStarCount);
  const oMatrix44 inverse = InverseViewProjection(settings, view, projection);
  float m[16];
  // Flattened row by row: row 2 fills m[8] to m[11].
  for (int r = 0; r < 4; ++r) inverse.Row(r).Store(m + 4 * r);
  WriteMatrix4x4(effect, param("c_inverseViewProjectionMatrix"), m);
  return true;
}
