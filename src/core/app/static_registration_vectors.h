// The vector and matrix constants built by the start-up initialisers.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// The 3 x 4 identity: rows (1,0,0,0), (0,1,0,0), (0,0,1,0).
extern const oMatrix33 gStartupIdentity34;
// (1, 1, 1, 1).
extern const oVector4 gStartupOnes;
// The eight cube corners (±1, ±1, ±1, 0), x changing slowest and z
// fastest, from (-1, -1, -1, 0).
extern const oVector4 gStartupCubeCorners[8];
// Lane 0 only (the other lanes 0): cos(π/8), sin(π/8), 1e-8 and
// 5.828427 (3 + 2√2).
extern const oVector4 gStartupCosPiOver8;
extern const oVector4 gStartupSinPiOver8;
extern const oVector4 gStartupTiny;
extern const oVector4 gStartupThreePlusTwoRootTwo;
// (0.8 x π/2, π/2, π/2, π/2).
extern const oVector4 gStartupHalfPiLimits;
// (1/√(4π), 1, 1, 1) and (√(4π), 4, 4, 4).
extern const oVector4 gStartupInverseRootFourPi;
extern const oVector4 gStartupRootFourPi;
// Rows (1,0,0,0), (0,1,0,0), (0,0,-1,1), (0,0,0,1).
extern const oMatrix44 gStartupDepthFlip;
