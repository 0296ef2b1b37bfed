// The radar display's kernels for the recording device, so that what the
// radar display renderer draws there becomes pixels: "<name>_vs" (triangle
// kernels) and "<name>_ps" for each of the eleven radar effects (symbol,
// stalk, thin dashed stalk, silhouette, player, range indicator, plane,
// sphere, bracket, asteroid and supercruise overlays), with the shapes,
// pulse ring, centre fade and colour rules of radar_effect_stages.h.
//
// What a kernel reads is its stage's register file as the effect writer
// lays it out: the stage's own constants from byte 0 of constant buffer 0,
// each at the next multiple of 16 in the order the stage lists them
// (data/standin/effects/Radar.xml), a 4 x 4 matrix 64 bytes, the colour
// matrix 48, a vector or a float 16; a value the stage does not list keeps
// the effect's initial value (RadarEffectConstants' defaults). Vertex
// inputs come in the listed order of their elements. Each kernel
// works out its stage's register places once, when it is registered.
// The symbol, stalk, silhouette, player and range indicator vertex stages
// hand the pixel stage the instance colour, then (h, f, u, v): the ring
// intensity and centre fade at the instance's place and the corner's
// coordinates, then (w, p.y): the hollow layer's sign and the instance's
// height; the bracket's the same with its bracket value as the ring's
// time. The plane's hands on (u, v, fade, plane index) and (time, first
// float of plane vector 0, second plane parameter); its pixel stage reads
// the diffuse texture through slot 0 and the alpha texture through slot 1.
// The sphere's hands on the colour, (local fragment position, |unit vertex
// y| x 11.5), the sphere's centre and the instance's position; its pixel
// stage reads the lines texture through slot 0 at (0, |y| x 11.5). The two
// overlays' stages hand on the colour (the supercruise icon's; white for the
// asteroid tiles), (h, |p|, texture u, v) and (display range, the entry's
// overlay scale); their pixel stages read the diffuse texture through slot
// 0 and the alpha texture's red through slot 1.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include <cstdint>
#include <vector>

#include "game/radar/radar_effect_stages.h"

enum class RadarKernelEffect : uint32_t {
  kSymbol,
  kStalk,
  kThinStalk,
  kSilhouette,
  kPlayer,
  kRangeIndicator,
  kPlane,
  kSphere,
  kBracket,
  kAsteroidOverlay,
  kSupercruiseOverlay
};
constexpr uint32_t kRadarKernelEffectCount = 11;

// The kernel name ("radar_symbol", ...) and the effect it draws.
const char* RadarKernelName(RadarKernelEffect effect);
const char* RadarKernelEffectName(RadarKernelEffect effect);

// The value a register holds.
enum class RadarConstant : uint8_t {
  kNone,
  kViewProjection,
  kWorld,
  kColourMatrix,
  kPulseCycle,
  kPulseSpeed,
  kLuminance,
  kSizeScale,
  kRadarRadius,
  kCubeScale,
  kStalkScale,
  kThinDashedStalkScale,
  kRadiusScale,
  kPlayerScale,
  kRangeIndicatorScale,
  kBracketOverlayScale,
  kEcmAlpha,
  kEcmRange,
  kSphereLocation,
  kSphereRadius,
  kSphereColour,
  kOverlayScale  // the asteroid's or the supercruise overlay's scale
};

// One constant of a stage's register file.
struct RadarRegister {
  const char* param;
  uint32_t offset;  // byte offset in the stage's own range
  uint32_t bytes;
  RadarConstant constant = RadarConstant::kNone;
};
// The constants a stage of the effect reads, in order (stage 0 vertex, 1
// pixel), with their places.
std::vector<RadarRegister> RadarStageRegisters(RadarKernelEffect effect, uint32_t stage);

// The same into `constants` (a value the stage does not list keeps what
// it holds), with the plane's own values into `plane` (may be null).
void DecodeRadarStage(const std::vector<RadarRegister>& registers, const uint8_t* bytes, uint32_t size,
                      RadarEffectConstants* constants, RadarPlaneValues* plane);

void RegisterRadarKernels();
void UnregisterRadarKernels();
