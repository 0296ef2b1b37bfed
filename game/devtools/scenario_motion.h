// The motion a scenario command takes from a bone of the scenario model.
//
// CleanBoneFrame makes a bone matrix a clean frame: z = normalize(row 2),
// x = normalize(row 1 x z), y = z x x; the translation row is kept.
// EstimateBoneMotion gives the linear and angular velocity from the
// previous frame P to the current C over dt (1/dt read as 0 for dt <= 0):
// v = (C translation - P translation) / dt; w is the rotation vector of
// C Pt (C's rows in P's axes) over dt, turned into world axes through P's
// rows.
//
// Pure functions.
#pragma once

#include "src/core/maths/matrix.h"

oMatrix44 ScenarioBoneFrame(const float m[16]);
oMatrix44 CleanBoneFrame(const oMatrix44& m);
void EstimateBoneMotion(const oMatrix44& previous, const oMatrix44& current, float dt, oVector4* velocity,
                        oVector4* angularVelocity);
