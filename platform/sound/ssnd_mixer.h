// The mixer's arithmetic, apart from the engine's bookkeeping so that it is
// checked alone: decibels, RTPC curves, distance attenuation, the
// equal-power pan law, the one-pole low-pass, and the two aux effects (a
// feedback delay and a Schroeder reverb: four parallel combs into two
// all-passes). Pure functions and small value types; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_types.h"

namespace ssnd::mix {

float DbToGain(float db);
// Piecewise linear through the points, held flat past both ends.
float EvaluateCurve(const BankPoint* points, uint32_t count, float x);
// Linear fall from 1 at the listener to 0 at the radius; the distance is
// divided by the object's attenuation scale first. Radius 0: no attenuation.
float DistanceGain(float distance, float radius, float scale);
// Left and right gains for a pan position -1 (left) to 1 (right):
// cos and sin of (pan + 1) * pi / 4, so that L^2 + R^2 = 1.
void PanGains(float pan, float* left, float* right);
// Pan position of a source seen by the listener: the source direction's
// share along the listener's right (front x top); 0 at the listener.
float PanOf(const Transform& listener, const Vector3& source);
float Distance(const Vector3& a, const Vector3& b);

// One-pole low-pass; amount 0 passes everything, 100 removes nearly all.
struct LowPass {
  float state = 0;
  float Process(float x, float amount);
};

struct Delay {
  explicit Delay(uint32_t frames = 1);
  float Process(float x);  // feedback 0.4, wet only
  std::vector<float> line;
  uint32_t index = 0;
};

struct Reverb {
  Reverb(uint32_t sampleRate = 48000, float decay = 0.5f);
  float Process(float x);
  struct Line {
    std::vector<float> buffer;
    uint32_t index = 0;
    float gain = 0;
  };
  Line combs[4];
  Line allPasses[2];
};

}  // namespace ssnd::mix
