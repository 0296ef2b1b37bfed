/*
 * Runs the radar's vertex and pixel effects as C++ callbacks registered with sd3d. Registration
 * lays out the constants of each effect's two stages and binds each layout to its callback. On
 * every call the callback decodes the constant bytes through that layout into a local struct,
 * picks the effect's branch, unpacks the input rows and leaves the shape or colour to the radar
 * functions. Row 0 of a vertex result is the clip position, and the rows after it reach the pixel
 * side one lower, so out[1] there is in[0] here. The two sides of an effect therefore have to
 * change together.
 */
#include "game/radar/radar_kernels.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/d3d11/sd3d_kernels.h"

namespace {

// Indexed by the effect's numeric value, so the order has to follow the enumerators. Registration
// adds "_vs" and "_ps" to these to form the kernel names.
constexpr const char* kNames[kRadarKernelEffectCount] = {
    "radar_symbol", "radar_stalk",  "radar_thin_stalk", "radar_silhouette", "radar_player", "radar_range",
    "radar_plane",  "radar_sphere", "radar_bracket",    "radar_asteroid",   "radar_cruise"};
// Uses the same index as kNames, so an effect added to one table needs its entry at the same place
// in the other.
constexpr const char* kEffects[kRadarKernelEffectCount] = {
    "RadarSymbolEffect",       "StalkEffect", "ThinDashedStalkEffect", "SilhouetteEffect",     "PlayerEffect",
    "RangeIndicatorEffect",    "PlaneEffect", "SphereEffect",          "BracketOverlayEffect", "AsteroidOverlayEffect",
    "SupercruiseOverlayEffect"};

// The constants a kernel reads, their values and their bytes in the
// register file.
struct ConstantKind {
  // Compared by content, so the spelling here must equal the one in the parameter lists below. A
  // mismatch is not reported: the register turns into kNone and its value is never decoded.
  const char* param;
  RadarConstant constant;
  // The size without padding. RadarStageRegisters rounds it up to 16 when it places the next
  // register, while the size check in DecodeRadarStage uses it as it stands.
  uint32_t bytes;
};
// The colour matrix is 48 bytes because it holds three rows of four floats. The two overlay scales
// at the end share one constant, which works because no effect's parameter list names both.
constexpr ConstantKind kConstants[] = {
    {"c_viewProjectionMatrix", RadarConstant::kViewProjection, 64},
    {"c_worldMatrix", RadarConstant::kWorld, 64},
    {"c_colourMatrix", RadarConstant::kColourMatrix, 48},
    {"c_pulseCycle", RadarConstant::kPulseCycle, 4},
    {"c_pulseSpeed", RadarConstant::kPulseSpeed, 4},
    {"c_luminance", RadarConstant::kLuminance, 4},
    {"c_sizeScale", RadarConstant::kSizeScale, 4},
    {"c_radarRadius", RadarConstant::kRadarRadius, 4},
    {"c_cubeScale", RadarConstant::kCubeScale, 16},
    {"c_stalkScale", RadarConstant::kStalkScale, 16},
    {"c_thinDashedStalkScale", RadarConstant::kThinDashedStalkScale, 16},
    {"c_radiusScale", RadarConstant::kRadiusScale, 16},
    {"c_playerScale", RadarConstant::kPlayerScale, 16},
    {"c_rangeIndicatorScale", RadarConstant::kRangeIndicatorScale, 16},
    {"c_bracketOverlayScale", RadarConstant::kBracketOverlayScale, 16},
    {"c_ecmAlpha", RadarConstant::kEcmAlpha, 4},
    {"c_ecmRange", RadarConstant::kEcmRange, 4},
    {"c_sphereLocation", RadarConstant::kSphereLocation, 16},
    {"c_sphereRadius", RadarConstant::kSphereRadius, 4},
    {"c_sphereColour", RadarConstant::kSphereColour, 16},
    {"c_asteroidOverlayScale", RadarConstant::kOverlayScale, 16},
    {"c_supercruiseOverlayScale", RadarConstant::kOverlayScale, 16},
};

// A linear search, run while a layout is built and not for each vertex or pixel. The result points
// into the static table and stays valid; an unknown name gives null, which the caller handles.
const ConstantKind* KindOf(const char* param) {
  for (const ConstantKind& kind : kConstants) {
    if (std::strcmp(kind.param, param) == 0) return &kind;
  }
  return nullptr;
}

// The vertex stages' constants: the common ones, then the effect's shape
// scales.
std::vector<const char*> VertexParams(RadarKernelEffect effect) {
  // The plane and the sphere leave here with complete lists of their own, since they take no pulse
  // constants in the vertex stage and so cannot start from the common list.
  switch (effect) {
    case RadarKernelEffect::kPlane:
      return {"c_viewProjectionMatrix", "c_worldMatrix", "c_sizeScale"};
    case RadarKernelEffect::kSphere:
      return {"c_viewProjectionMatrix", "c_worldMatrix", "c_sizeScale", "c_radarRadius", "c_stalkScale"};
    default:
      break;
  }
  // The order of names is the memory layout, so inserting one moves everything after it. Here the
  // matrices lie at 0 and 64 and the four scalars at 128, 144, 160 and 176, which puts the first
  // shape scale at 192 and a second at 208.
  std::vector<const char*> params = {"c_viewProjectionMatrix", "c_worldMatrix", "c_pulseCycle",
                                     "c_pulseSpeed",           "c_sizeScale",   "c_radarRadius"};
  switch (effect) {
    case RadarKernelEffect::kSymbol:
      params.push_back("c_cubeScale");
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kStalk:
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kThinStalk:
      params.push_back("c_thinDashedStalkScale");
      break;
    case RadarKernelEffect::kSilhouette:
      params.push_back("c_radiusScale");
      break;
    case RadarKernelEffect::kPlayer:
      params.push_back("c_playerScale");
      break;
    case RadarKernelEffect::kRangeIndicator:
      params.push_back("c_rangeIndicatorScale");
      break;
    case RadarKernelEffect::kBracket:
      params.push_back("c_bracketOverlayScale");
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kAsteroidOverlay:
      params.push_back("c_asteroidOverlayScale");
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kSupercruiseOverlay:
      params.push_back("c_supercruiseOverlayScale");
      params.push_back("c_stalkScale");
      break;
    // Both have already returned from the first switch; the cases only keep this one complete.
    case RadarKernelEffect::kPlane:
    case RadarKernelEffect::kSphere:
      break;
  }
  return params;
}

// Offsets of the pixel stage start again at 0, apart from the vertex stage's, so the same name may
// lie at different places in the two. With the default list the colour matrix is at 0 and the
// luminance at 48.
std::vector<const char*> PixelParams(RadarKernelEffect effect) {
  switch (effect) {
    case RadarKernelEffect::kPlane:
      return {"c_colourMatrix", "c_pulseCycle", "c_pulseSpeed",     "c_luminance",    "c_sizeScale",   "c_radarRadius",
              "c_ecmAlpha",     "c_ecmRange",   "c_sphereLocation", "c_sphereRadius", "c_sphereColour"};
    case RadarKernelEffect::kSphere:
      return {"c_colourMatrix", "c_sizeScale", "c_radarRadius"};
    case RadarKernelEffect::kAsteroidOverlay:
      return {"c_colourMatrix", "c_luminance", "c_asteroidOverlayScale"};
    case RadarKernelEffect::kSupercruiseOverlay:
      return {"c_colourMatrix"};
    default:
      return {"c_colourMatrix", "c_luminance"};
  }
}

// Copied through memcpy because a byte pointer carries no promise of float alignment. The caller
// must have checked that 16 bytes are there.
oVector4 LoadVector(const uint8_t* at) {
  float f[4];
  std::memcpy(f, at, sizeof(f));
  return oVector4(f[0], f[1], f[2], f[3]);
}

// Rows lie one after another, 16 bytes each, so row 2 starts at byte 32. Needs 64 readable bytes.
oMatrix44 LoadMatrix(const uint8_t* at) {
  oMatrix44 m;
  for (int r = 0; r < 4; ++r) m.Row(r) = LoadVector(at + 16 * r);
  return m;
}

// A stage's register places, worked out once for its kernel.
using Registers = std::shared_ptr<const std::vector<RadarRegister>>;

// Fetches the bytes and size of constant buffer 0 and fills the struct through the stage's layout.
// With a null plane the plane's own values are skipped. Fields for which the layout or the buffer
// has nothing keep the values they had before the call.
void Decode(const Registers& registers, const sd3d::KernelInputs& inputs, RadarEffectConstants* c,
            RadarPlaneValues* plane = nullptr) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  DecodeRadarStage(*registers, bytes, size, c, plane);
}

oVector4 In(const float (*in)[4], int i) { return oVector4(in[i][0], in[i][1], in[i][2], in[i][3]); }

void Put(float* out, const oVector4& v) { v.Store(out); }

// The ring intensity and the centre fade at an instance's place p.
void RingAndFade(const RadarEffectConstants& c, const oVector4& p, float time, float* h, float* f) {
  // Measured from the instance's place and not from the vertex, so all vertices of one symbol get
  // the same ring and fade.
  const float d = RadarPlaneDistance(RadarSpacePoint(c, p, false));
  *h = RadarRingIntensity(RadarPulsePosition(time, c.pulseSpeed, c.pulseCycle), d);
  *f = RadarCentreFade(d, c.radarRadius, c.radiusScale.x());
}

// The plane: (u, v, x, z), (radar scalar, time, display range, plane
// index), (plane vector 0's first two floats, plane vector 1's), (the two
// plane parameters).
void PlaneVertex(const RadarEffectConstants& c, const float (*in)[4], float (*out)[4]) {
  // The index travels as a float in the vertex data and goes on to the pixel stage in the same
  // form.
  const float index = in[1][3];
  const RadarPlaneCorner corner =
      RadarPlanePoint(c, in[0][2], in[0][3], index, oVector4(in[2][0], in[2][1], 0.0f, 0.0f),
                      oVector4(in[2][2], in[2][3], 0.0f, 0.0f), in[3][0]);
  Put(out[0], RadarLocalToClip(c, corner.local));
  // PlanePixel reads this row as in[0], in the order u, v, fade, index.
  Put(out[1], oVector4(in[0][0], in[0][1], corner.fade, index));
  // PlanePixel's in[1]: the time, the first float of plane vector 0, and the second plane
  // parameter, which serves there as the glitch threshold.
  Put(out[2], oVector4(in[1][1], in[2][0], in[3][1], 0.0f));
}

// A sphere: the unit vertex, (radar scalar, time, flags), colour,
// (position, sphere radius).
void SphereVertex(const RadarEffectConstants& c, const float (*in)[4], float (*out)[4]) {
  const oVector4 vertex(in[0][0], in[0][1], in[0][2], 1.0f);
  const oVector4 p(in[3][0], in[3][1], in[3][2], 1.0f);
  // The radius rides in the fourth float of the position row, which is why p is built with its own
  // w of 1 instead of being read whole.
  const oVector4 local = RadarSpherePoint(c, p, vertex, in[3][3]);
  const oVector4 centre = RadarSpacePoint(c, p, false);
  Put(out[0], RadarLocalToClip(c, local));
  Put(out[1], In(in, 2));
  // The fourth float is the coordinate at which SpherePixel samples its lines texture. It comes
  // from the unit vertex, so the lines do not depend on the sphere's size, and the absolute value
  // mirrors the two halves: y of 0.5 and of -0.5 both give 5.75.
  Put(out[2], oVector4(local.x(), local.y(), local.z(), std::fabs(vertex.y()) * 11.5f));
  Put(out[3], oVector4(centre.x(), centre.y(), centre.z(), 1.0f));
  Put(out[4], p);
}

// An overlay: (x, y, u, v), for the supercruise icon its colour, then
// (radar scalar, time, display range, spin), (position, overlay scale),
// the texture rectangle (ua, va, ub, vb), (angle).
void OverlayVertex(const RadarEffectConstants& c, bool cruise, const float (*in)[4], float (*out)[4]) {
  // The supercruise icon has a colour in row 1, which pushes its instance record down to row 2.
  // Indexing from record lets both overlays share the code below: its rows are scalar and time,
  // position, texture rectangle, angle.
  const float(*record)[4] = in + (cruise ? 2 : 1);
  const oVector4 p(record[1][0], record[1][1], record[1][2], 1.0f);
  const float scale = record[1][3];
  const oVector4 local = RadarOverlayPoint(c, p, in[0][0], in[0][1], scale, record[0][1], record[0][3], record[3][0]);
  // RingAndFade yields both values, but overlays pass on only the ring; f is dropped.
  float h = 0.0f, f = 1.0f;
  RingAndFade(c, p, record[0][1], &h, &f);
  // The length of the place as given, before RadarSpacePoint is applied, so it is not the distance
  // behind h. Only the asteroid pixel uses it.
  const float n = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
  // Maps the quad's 0 to 1 coordinates into the record's rectangle. With ua 0.5 and ub 0.75, a u
  // of 0.25 becomes 0.5 + 0.25 * 0.25 = 0.5625.
  const float tu = record[2][0] + in[0][2] * (record[2][2] - record[2][0]);
  const float tv = record[2][1] + in[0][3] * (record[2][3] - record[2][1]);
  Put(out[0], RadarLocalToClip(c, local));
  // The asteroid record has no colour, so white fills the row; the asteroid pixel does not read
  // it.
  Put(out[1], cruise ? In(in, 1) : oVector4(1.0f, 1.0f, 1.0f, 1.0f));
  Put(out[2], oVector4(h, n, tu, tv));
  // Display range and scale, which OverlayPixel hands to the asteroid function as in[2][0] and
  // in[2][1].
  Put(out[3], oVector4(record[0][2], scale, 0.0f, 0.0f));
}

// The plane, the sphere and the two overlays have output rows of their own and return early. The
// other seven effects set the locals below and share the four rows written at the end. Each case
// unpacks its rows in the order its comment gives, so a change in the vertex data has to be
// followed there.
void RadarVertex(RadarKernelEffect effect, const Registers& registers, const sd3d::KernelInputs& inputs,
                 const float (*in)[4], float (*out)[4]) {
  RadarEffectConstants c;
  Decode(registers, inputs, &c);
  if (effect == RadarKernelEffect::kPlane) return PlaneVertex(c, in, out);
  if (effect == RadarKernelEffect::kSphere) return SphereVertex(c, in, out);
  if (effect == RadarKernelEffect::kAsteroidOverlay) return OverlayVertex(c, false, in, out);
  if (effect == RadarKernelEffect::kSupercruiseOverlay) return OverlayVertex(c, true, in, out);
  oVector4 local(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 colour(1.0f, 1.0f, 1.0f, 1.0f);
  // The values an effect keeps when its case sets nothing: no ring, full fade, texture origin. The
  // range indicator, for one, leaves all of these as they are.
  float h = 0.0f, f = 1.0f, u = 0.0f, v = 0.0f, w = 1.0f, py = 0.0f;
  switch (effect) {
    case RadarKernelEffect::kSymbol: {
      // vertex, (u, v, layer scale, layer value), (scalar, time), colour, p
      const oVector4 p = In(in, 4);
      local = RadarSymbolPoint(c, p, In(in, 0), in[1][3]);
      colour = In(in, 3);
      RingAndFade(c, p, in[2][1], &h, &f);
      // w takes the vertex's own fourth float to RadarSymbolPixel, the only pixel function given
      // it.
      u = in[1][0], v = in[1][1], w = in[0][3], py = p.y();
      break;
    }
    case RadarKernelEffect::kStalk:
    case RadarKernelEffect::kThinStalk: {
      // (side, height, u, v), (scalar, time), colour, p
      const oVector4 p = In(in, 3);
      // The two stalks differ in this scale alone. Each one's layout holds only its own, so
      // choosing the other would read a field that no register had filled.
      const oVector4& scale = effect == RadarKernelEffect::kStalk ? c.stalkScale : c.thinDashedStalkScale;
      local = RadarStalkPoint(c, p, in[0][0], in[0][1], scale);
      colour = In(in, 2);
      RingAndFade(c, p, in[1][1], &h, &f);
      // The height of the instance's place goes along as py; of the pixel functions only the thin
      // stalk's takes it.
      u = in[0][2], v = in[0][3], py = p.y();
      break;
    }
    case RadarKernelEffect::kSilhouette: {
      // (x, 0, z), (u, v), (scalar, time), colour, p
      const oVector4 p = In(in, 4);
      local = RadarSilhouettePoint(c, p, in[0][0], in[0][2]);
      colour = In(in, 3);
      RingAndFade(c, p, in[2][1], &h, &f);
      u = in[1][0], v = in[1][1], py = p.y();
      break;
    }
    case RadarKernelEffect::kPlayer: {
      // (x, y, z), (u, v, layer scale, layer value), (scalar, time, first
      // step, last step), (colour, display range); at the centre, d = 0.
      local = RadarPlayerPoint(c, in[0][0], in[0][2], in[1][3], in[2][2], in[3][3]);
      colour = oVector4(in[3][0], in[3][1], in[3][2], 1.0f);
      // There is no instance place to measure from, so RingAndFade is bypassed and the fade stays
      // at 1.
      h = RadarRingIntensity(RadarPulsePosition(in[2][1], c.pulseSpeed, c.pulseCycle), 0.0f);
      u = in[1][0], v = in[1][1];
      break;
    }
    case RadarKernelEffect::kRangeIndicator:
      // (x, y, z), (scalar, time, record scale), (display range, first
      // step, last step), the record's colour
      local = RadarRangeIndicatorPoint(c, In(in, 0), in[2][0], in[2][1], in[2][2], in[1][2]);
      colour = oVector4(in[3][0], in[3][1], in[3][2], 1.0f);
      break;
    case RadarKernelEffect::kBracket: {
      // (x, y, u, v), (scalar, bracket value), colour, p; the bracket
      // value lifts the bracket and times its ring.
      const oVector4 p = In(in, 3);
      local = RadarBracketPoint(c, p, in[0][0], in[0][1], in[1][1]);
      colour = In(in, 2);
      RingAndFade(c, p, in[1][1], &h, &f);
      u = in[0][2], v = in[0][3], py = p.y();
      break;
    }
    // These returned before the switch and are listed only to keep it complete.
    case RadarKernelEffect::kPlane:
    case RadarKernelEffect::kSphere:
    case RadarKernelEffect::kAsteroidOverlay:
    case RadarKernelEffect::kSupercruiseOverlay:
      break;
  }
  Put(out[0], RadarLocalToClip(c, local));
  Put(out[1], colour);
  // RadarPixelKernel unpacks this row as in[1] and the next as in[2], in the same order of fields.
  Put(out[2], oVector4(h, f, u, v));
  Put(out[3], oVector4(w, py, 0.0f, 0.0f));
}

// The plane's pixel: the start-up glitch moves the samples and may clear
// the alpha sample; the colour is still taken where the alpha texture's red
// is as read.
RadarPixel PlanePixel(const RadarEffectConstants& c, const RadarPlaneValues& values, const sd3d::KernelInputs& inputs,
                      const float (*in)[4]) {
  const float u = in[0][0], v = in[0][1], fade = in[0][2], index = in[0][3];
  const float time = in[1][0], vector0X = in[1][1], threshold = in[1][2];
  // The glitch is worked out from the unmoved coordinates, and its offset goes only into the two
  // samples. RadarPlanePixel still gets the original u and v, so whatever it derives from them
  // does not jump.
  const RadarPlaneGlitch glitch = RadarPlaneGlitchAt(u, v, vector0X, threshold);
  float diffuse[4] = {}, alpha[4] = {};
  // Both textures take the same offset, which keeps the colour and the alpha sample in step.
  inputs.Sample(0, 0, u + glitch.du, v + glitch.dv, diffuse);
  inputs.Sample(1, 1, u + glitch.du, v + glitch.dv, alpha);
  return RadarPlanePixel(c, values, u, v, oVector4(diffuse[0], diffuse[1], diffuse[2], diffuse[3]),
                         oVector4(alpha[0], alpha[1], alpha[2], alpha[3]), time, index, fade, glitch.clearAlpha);
}

RadarPixel SpherePixel(const RadarEffectConstants& c, const sd3d::KernelInputs& inputs, const float (*in)[4]) {
  float lines[4] = {};
  // u is fixed at 0, so the texture acts as a one-dimensional strip looked up by the height
  // coordinate from SphereVertex.
  inputs.Sample(0, 0, 0.0f, in[1][3], lines);
  // w is set to 1 because the fourth float of this row held the texture coordinate, not a part of
  // the point.
  const oVector4 fragment(in[1][0], in[1][1], in[1][2], 1.0f);
  return RadarSpherePixel(c, fragment, In(in, 2), In(in, 3), oVector4(lines[0], lines[1], lines[2], lines[3]),
                          In(in, 0));
}

// An overlay's pixel from its two textures at (u, v).
RadarPixel OverlayPixel(const RadarEffectConstants& c, bool cruise, const sd3d::KernelInputs& inputs,
                        const float (*in)[4]) {
  const float h = in[1][0], n = in[1][1], u = in[1][2], v = in[1][3];
  float diffuse[4] = {}, alpha[4] = {};
  inputs.Sample(0, 0, u, v, diffuse);
  inputs.Sample(1, 1, u, v, alpha);
  const oVector4 d(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
  // Only the red channel of the alpha texture counts for either overlay. The icon is tinted by its
  // vertex colour, while the asteroid overlay takes distance, display range and scale instead.
  if (cruise) return RadarSupercruiseOverlayPixel(c, d, alpha[0], h, In(in, 0));
  return RadarAsteroidOverlayPixel(c, d, alpha[0], h, n, in[2][0], in[2][1]);
}

// Picks the effect's colour function and writes one row, colour and alpha. It returns true for
// every effect.
bool RadarPixelKernel(RadarKernelEffect effect, const Registers& registers, const sd3d::KernelInputs& inputs,
                      const float (*in)[4], float (*out)[4]) {
  RadarEffectConstants c;
  RadarPlaneValues plane;
  // Only the plane's pixel stage lists the plane values, so the other effects pass null and leave
  // the struct alone.
  Decode(registers, inputs, &c, effect == RadarKernelEffect::kPlane ? &plane : nullptr);
  const oVector4 colour = In(in, 0);
  // These names fit the seven effects that share the common rows. The plane, sphere and overlay
  // functions take in itself and read the same floats with other meanings; in[1][0] is the time
  // for the plane.
  const float h = in[1][0], f = in[1][1], u = in[1][2], v = in[1][3], w = in[2][0], py = in[2][1];
  RadarPixel pixel;
  pixel.colour = oVector4::Zero();
  switch (effect) {
    case RadarKernelEffect::kSymbol:
      pixel = RadarSymbolPixel(c, colour, h, f, w);
      break;
    case RadarKernelEffect::kStalk:
      pixel = RadarStalkPixel(c, colour, h, u);
      break;
    case RadarKernelEffect::kThinStalk:
      pixel = RadarThinStalkPixel(c, colour, h, u, v, py);
      break;
    case RadarKernelEffect::kSilhouette:
      pixel = RadarSilhouettePixel(c, colour, h, f, u, v);
      break;
    case RadarKernelEffect::kPlayer:
      pixel = RadarPlayerPixel(c, colour, h);
      break;
    case RadarKernelEffect::kRangeIndicator:
      pixel = RadarRangeIndicatorPixel(c);
      break;
    case RadarKernelEffect::kBracket:
      pixel = RadarBracketPixel(c, colour, h, u, v);
      break;
    case RadarKernelEffect::kPlane:
      pixel = PlanePixel(c, plane, inputs, in);
      break;
    case RadarKernelEffect::kSphere:
      pixel = SpherePixel(c, inputs, in);
      break;
    case RadarKernelEffect::kAsteroidOverlay:
    case RadarKernelEffect::kSupercruiseOverlay:
      pixel = OverlayPixel(c, effect == RadarKernelEffect::kSupercruiseOverlay, inputs, in);
      break;
  }
  // Store writes all four floats, so the alpha has to follow it; the other way round the colour's
  // own fourth float would replace it.
  pixel.colour.Store(out[0]);
  out[0][3] = pixel.alpha;
  return true;
}

}  // namespace

// The index is not checked, so the effect must be one of the enumerators below the count. The
// pointer is to a literal and needs no freeing.
const char* RadarKernelName(RadarKernelEffect effect) { return kNames[static_cast<uint32_t>(effect)]; }
const char* RadarKernelEffectName(RadarKernelEffect effect) { return kEffects[static_cast<uint32_t>(effect)]; }

// Turns the ordered names into registers packed from offset 0. Stage 0 is the vertex stage and any
// other number gives the pixel stage. The plane's pixel list, for example, places its colour
// matrix at 0, the pulse cycle at 48 and the sphere colour last, at 192.
std::vector<RadarRegister> RadarStageRegisters(RadarKernelEffect effect, uint32_t stage) {
  const std::vector<const char*> params = stage == 0 ? VertexParams(effect) : PixelParams(effect);
  std::vector<RadarRegister> registers;
  uint32_t at = 0;
  for (const char* param : params) {
    const ConstantKind* kind = KindOf(param);
    // A name missing from the table still takes a register of its own, so those after it keep
    // their offsets. Its kNone makes the decoder pass over it.
    const uint32_t bytes = kind != nullptr ? kind->bytes : 4;
    registers.push_back({param, at, bytes, kind != nullptr ? kind->constant : RadarConstant::kNone});
    // Rounds up to the next multiple of 16, so a 4-byte scalar takes 16 bytes while 48 and 64 stay
    // as they are. No value straddles a 16-byte boundary unless it starts on one.
    at += (bytes + 15) & ~15u;
  }
  return registers;
}

// Overwrites just the fields whose registers fit in the buffer and leaves the rest as the caller
// set them, so a null or short buffer is no error. constants must not be null; plane may be.
void DecodeRadarStage(const std::vector<RadarRegister>& registers, const uint8_t* bytes, uint32_t size,
                      RadarEffectConstants* constants, RadarPlaneValues* plane) {
  RadarEffectConstants& c = *constants;
  for (const RadarRegister& r : registers) {
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass. A register
    // ending exactly at size is accepted: offset 48 with 4 bytes needs a size of at least 52.
    if (bytes == nullptr || uint64_t{r.offset} + r.bytes > size) continue;
    const uint8_t* at = bytes + r.offset;
    float value = 0.0f;
    // Read ahead for the scalar cases. No register built by RadarStageRegisters is shorter than 4
    // bytes, so this stays within the span just checked.
    std::memcpy(&value, at, 4);
    switch (r.constant) {
      case RadarConstant::kNone:
        break;
      case RadarConstant::kViewProjection:
        c.viewProjection = LoadMatrix(at);
        break;
      case RadarConstant::kWorld:
        c.worldMatrix = LoadMatrix(at);
        break;
      case RadarConstant::kColourMatrix:
        // Three rows only; a fourth would read beyond the 48 bytes that were checked.
        for (int row = 0; row < 3; ++row) c.colourMatrix[row] = LoadVector(at + 16 * row);
        break;
      case RadarConstant::kPulseCycle:
        c.pulseCycle = value;
        break;
      case RadarConstant::kPulseSpeed:
        c.pulseSpeed = value;
        break;
      case RadarConstant::kLuminance:
        c.luminance = value;
        break;
      case RadarConstant::kSizeScale:
        c.sizeScale = value;
        break;
      case RadarConstant::kRadarRadius:
        c.radarRadius = value;
        break;
      case RadarConstant::kCubeScale:
        c.cubeScale = LoadVector(at);
        break;
      case RadarConstant::kStalkScale:
        c.stalkScale = LoadVector(at);
        break;
      case RadarConstant::kThinDashedStalkScale:
        c.thinDashedStalkScale = LoadVector(at);
        break;
      case RadarConstant::kRadiusScale:
        c.radiusScale = LoadVector(at);
        break;
      case RadarConstant::kPlayerScale:
        c.playerScale = LoadVector(at);
        break;
      case RadarConstant::kRangeIndicatorScale:
        c.rangeIndicatorScale = LoadVector(at);
        break;
      case RadarConstant::kBracketOverlayScale:
        c.bracketOverlayScale = LoadVector(at);
        break;
      case RadarConstant::kEcmAlpha:
        // This and the four cases after it go to the plane's struct, which is absent whenever
        // another effect or a vertex stage is decoded.
        if (plane != nullptr) plane->ecmAlpha = value;
        break;
      case RadarConstant::kEcmRange:
        if (plane != nullptr) plane->ecmRange = value;
        break;
      case RadarConstant::kSphereLocation:
        if (plane != nullptr) plane->sphereLocation = LoadVector(at);
        break;
      case RadarConstant::kSphereRadius:
        if (plane != nullptr) plane->sphereRadius = value;
        break;
      case RadarConstant::kSphereColour:
        if (plane != nullptr) plane->sphereColour = LoadVector(at);
        break;
      case RadarConstant::kOverlayScale:
        // Filled from either overlay's parameter, whichever the layout names.
        c.overlayScale = LoadVector(at);
        break;
    }
  }
}


// Builds the layouts once here, so that a call only has to decode and never searches names.
void RegisterRadarKernels() {
  for (uint32_t i = 0; i < kRadarKernelEffectCount; ++i) {
    const auto effect = static_cast<RadarKernelEffect>(i);
    const std::string name = kNames[i];
    // The callback captures this pointer by value, so the layout lives as long as any copy of the
    // callback, beyond the end of this loop. It is const because all calls read the same one.
    const Registers vertex = std::make_shared<const std::vector<RadarRegister>>(RadarStageRegisters(effect, 0));
    const Registers pixel = std::make_shared<const std::vector<RadarRegister>>(RadarStageRegisters(effect, 1));
    sd3d::RegisterTriangleKernel(
        name + "_vs", [effect, vertex](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
          RadarVertex(effect, vertex, inputs, in, out);
        });
    sd3d::RegisterPixelKernel(name + "_ps",
                              [effect, pixel](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return RadarPixelKernel(effect, pixel, inputs, in, out);
                              });
  }
}
// Passes a null callback under each name that RegisterRadarKernels used. The suffixes are spelled
// out in both functions and must stay equal, or a kernel would keep its callback.
void UnregisterRadarKernels() {
  for (uint32_t i = 0; i < kRadarKernelEffectCount; ++i) {
    const std::string name = kNames[i];
    sd3d::RegisterTriangleKernel(name + "_vs", nullptr);
    sd3d::RegisterPixelKernel(name + "_ps", nullptr);
  }
}
