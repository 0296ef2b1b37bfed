// InstanceMatrixParams: writes per-item transforms into a matrix-array
// shader parameter. Each transform holds four rows of three floats (three
// rotation rows and the translation, in the x, y and z of four vectors);
// each lands as the transposed 4 x 4 matrix whose fourth column is
// (0, 0, 0, 1).
//
// Threads: those of the effect written. Bad input: a missing parameter, an
// object parameter or one too small for even one matrix writes nothing;
// transforms beyond the parameter's size are dropped.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class o3dxEffect;
struct o3dxEffectParam;

namespace InstanceMatrixParams {

// The number of transforms written.
uint32_t Write(o3dxEffect* effect, const o3dxEffectParam* param, const oMatrix44* transforms, uint32_t count);

}  // namespace InstanceMatrixParams
