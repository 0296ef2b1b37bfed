// ScriptVectorMath: the arithmetic of the vector opcodes and of the vector
// rules of the arithmetic opcodes, on 32-bit float components: lengths in
// double rounded to float, normalise / resize factors in double with the
// FLT_MIN guard, rotations with sine and cosine from double, the signed
// angle, the near-zero test and the text forms. Pure functions, callable
// from any thread; NaN and infinite components follow IEEE rules.
#pragma once

#include <cstddef>

struct ScriptVec2 {
  float x, y;
};
struct ScriptVec3 {
  float x, y, z;
};

float ScriptV2Length(ScriptVec2 v);
float ScriptV2LengthSquared(ScriptVec2 v);
// v · (1 / (FLT_MIN + length)), the factor in double.
ScriptVec2 ScriptV2Normalise(ScriptVec2 v);
// v · (target / (FLT_MIN + length)), the factor in double.
ScriptVec2 ScriptV2Resize(ScriptVec2 v, float target);
float ScriptV2Dot(ScriptVec2 a, ScriptVec2 b);
// Counter-clockwise: (x·c − y·s, y·c + x·s); clockwise: (x·c + y·s, y·c − x·s).
ScriptVec2 ScriptV2RotateCounterClockwise(ScriptVec2 v, float angle);
ScriptVec2 ScriptV2RotateClockwise(ScriptVec2 v, float angle);
float ScriptV2CrossSignedMagnitude(ScriptVec2 a, ScriptVec2 b);
// Signed angle from a to b, about -3.14159 to 3.14159.
float ScriptV2ClockwiseAngleTo(ScriptVec2 a, ScriptVec2 b);
ScriptVec2 ScriptV2RightVector(ScriptVec2 v);
bool ScriptV2IsZero(ScriptVec2 v);
// "(%.3f, %.3f)" and "%.3f,%.3f"; return the text length.
size_t ScriptV2ToString(ScriptVec2 v, char* out, size_t size);
size_t ScriptV2ToSimpleString(ScriptVec2 v, char* out, size_t size);

float ScriptV3Length(ScriptVec3 v);
float ScriptV3LengthSquared(ScriptVec3 v);
float ScriptV3Dot(ScriptVec3 a, ScriptVec3 b);
ScriptVec3 ScriptV3Cross(ScriptVec3 a, ScriptVec3 b);
// Each component times the float reciprocal of the length; (0, 0, 1) for a
// zero length.
ScriptVec3 ScriptV3Normalise(ScriptVec3 v);
ScriptVec3 ScriptV3Resize(ScriptVec3 v, float target);
// Rotation of v about the axis k by the angle (k taken as unit length); an
// angle below 1e-20 in size returns v unchanged.
ScriptVec3 ScriptV3RotateAround(ScriptVec3 v, ScriptVec3 k, float angle);

// The 90-degree rotations, by opcode order: clockwise about x, y, z, then
// anticlockwise about x, y, z.
enum ScriptRot90 { kRot90CwX, kRot90CwY, kRot90CwZ, kRot90AcwX, kRot90AcwY, kRot90AcwZ };
ScriptVec3 ScriptV3Rotate90(ScriptVec3 v, ScriptRot90 which);
