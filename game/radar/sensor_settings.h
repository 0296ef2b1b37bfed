// The settings records of the sensors and the detection rule they share.
//
// Radar settings (the type-specific settings of a sensor module's item
// data; little-endian f32 at the byte offsets given; 24 is not read):
//   0 range (m)  4 pingInterval (s)  8/12/16 referenceRange[0..2] (m)
//   20 falloffExponent  28 signalThreshold  32 contactHoldTime (s)
//   36 targetHoldTime (s)
// Visual settings (a component's prototype data; 0 and 4 are not read):
//   8 acquireRange (m)  12 keepRange (m)  16 halfAngle (degrees)
//   20 lostSightTime (s)  24 interval (s)
//
// The readers check a record before anything uses it: its size, every field
// finite, ranges and intervals positive, times not negative, the threshold
// in [0, 1). A record that fails gives false and a reason (the output is
// left alone); the component that owns it stays inert.
//
// SignalStrength is the one detection rule: for channels 0, 1 and 2 of the
// signature, s / (d / referenceRange)^exponent, the power taken as
// 2^(log2(x) * exponent) and a result that is not a number counting as 0;
// the strength is the largest of the three. Weapons call it with records of
// their own whose referenceRange and exponent lie at the radar's offsets.
// Pure functions; any thread (ping jobs call them on workers).
#pragma once

#include <cstdint>

#include "game/interfaces/sensor_source.h"

class ISignature;

bool ReadRadarSettings(const void* data, uint32_t bytes, RadarSettings* out, const char** reason = nullptr);
bool ReadVisualSettings(const void* data, uint32_t bytes, VisualSettings* out, const char** reason = nullptr);

// 0 when the signature or the reference ranges are missing.
float SignalStrength(float distance, const ISignature* signature, const float* referenceRange, float falloffExponent);
float SignalStrength(float distance, const ISignature* signature, const RadarSettings* settings);

// A raw strength after the sensor's threshold: 1 at or above 1, the share of
// the span above the threshold, 0 at or below it.
float ThresholdSignal(float raw, float signalThreshold);
