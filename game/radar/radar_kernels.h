// The radar display's kernels for the recording device, so that what the
// radar display renderer draws there becomes pixels: "<name>_vs" (triangle
// kernels) and "<name>_ps" for the symbol, stalk, thin dashed stalk,
// silhouette, player and range indicator effects, with the shapes, pulse
// ring, centre fade and colour rules of radar_effect_stages.h. The plane,
// sphere, bracket and overlay effects have none: their draws stay recorded.
//
// What a kernel reads is its stage's register file as the effect writer
// lays it out: the stage's own constants from byte 0 of constant buffer 0,
// each at the next multiple of 16 in the order the stage lists them
// (data/standin/effects/Radar.xml), a 4 x 4 matrix 64 bytes, the colour
// matrix 48, a vector or a float 16; a value the stage does not list keeps
// the effect's initial value (RadarEffectConstants' defaults). Vertex
// inputs come in the listed order of their texcoord elements.
// The vertex stage hands the pixel stage the instance colour, then (h, f,
// u, v): the ring intensity and centre fade at the instance's place and the
// corner's coordinates, then (w, p.y): the hollow layer's sign and the
// instance's height.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include <cstdint>
#include <vector>

#include "game/radar/radar_effect_stages.h"

enum class RadarKernelEffect : uint32_t { kSymbol, kStalk, kThinStalk, kSilhouette, kPlayer, kRangeIndicator };
constexpr uint32_t kRadarKernelEffectCount = 6;

// The kernel name ("radar_symbol", ...) and the effect it draws.
const char* RadarKernelName(RadarKernelEffect effect);
const char* RadarKernelEffectName(RadarKernelEffect effect);

// One constant of a stage's register file.
struct RadarRegister {
  const char* param;
  uint32_t offset;  // byte offset in the stage's own range
  uint32_t bytes;
};
// The constants a stage of the effect reads, in order (stage 0 vertex, 1
// pixel), with their places.
std::vector<RadarRegister> RadarStageRegisters(RadarKernelEffect effect, uint32_t stage);

// The constants of a stage from its register file bytes (size bytes; a
// value past the end keeps its default).
RadarEffectConstants DecodeRadarRegisters(const std::vector<RadarRegister>& registers, const uint8_t* bytes,
                                          uint32_t size);

void RegisterRadarKernels();
void UnregisterRadarKernels();
