// The munition's replicated value types. Its floats travel as "float"
// (the 32 bits), refused when not finite. Its end transform travels as
// "fTransform": the
// rotation as a rotation vector (unit axis times angle, three floats),
// then the translation (three floats). Reading rebuilds the rotation (the
// identity for an angle of at most 2^-23) and sets the translation; the
// w lane of each row stays as the destination has it. A value with a
// number that is not finite is refused: the variable keeps its value and
// a remote call carrying one is dropped.
// Game thread, like every replicated value.
#pragma once

#include <cstdint>

#include "engine/replication/remote_method.h"
#include "engine/replication/replicated_variable.h"
#include "src/core/maths/matrix.h"
#include "src/core/serialisation/bit_stream.h"

struct MunitionEndTransform {
  static constexpr uint32_t kBits = 192;

  MunitionEndTransform() = default;
  MunitionEndTransform(const oMatrix44& m) : matrix(m) {}  // NOLINT: a transform is one
  operator oMatrix44() const { return matrix; }

  oMatrix44 matrix = oMatrix44::Identity();
};

void WriteFTransform(oBitStream& stream, const oMatrix44& transform);
// False (the destination untouched) when a number read is not finite.
bool ReadFTransform(oBitStream& stream, oMatrix44* transform);

// A float refused when not finite (or, when asked, negative).
ReplRef<ReplicatedVariable> MakeFiniteFloatVariable(float* member, bool nonNegative = false);
// The replicated variable of an end transform.
ReplRef<ReplicatedVariable> MakeFTransformVariable(MunitionEndTransform* member);

template <>
struct RemoteArgument<MunitionEndTransform> {
  static constexpr uint32_t kMinimumBits = MunitionEndTransform::kBits;
  static void Write(oBitStream& s, const MunitionEndTransform& v) { WriteFTransform(s, v.matrix); }
  static bool Read(oBitStream& s, MunitionEndTransform& v) { return ReadFTransform(s, &v.matrix); }
};
