// Joint projection after the solve: a joint whose error exceeds its
// tolerance teleports one or both of its bodies (option 1 moves B, 2 moves
// A, 3 moves both half way) so that the error is gone, and its point rows
// start from zero impulses next time. Within an island the joints are
// projected in chain order: a joint with its order flag goes after the
// joints that move the body it projects from.
//
// Stepping thread only, after the island's solver job. A missing body B is
// never moved; an orientation is only written to a rigid body. Broken
// joints and joints with option 0 are skipped.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

class Body;
class Constraint;
class JointConstraint;
class SliderConstraint;
class FixedConstraint;
class DistanceConstraint;

// Types 1-3: the anchors meet again.
void ProjectJointAnchors(JointConstraint* joint);
// Type 4: the orientation only; the slider's twelve impulse words restart
// after a correction.
void ProjectSliderJoint(SliderConstraint* joint);
// Type 5: position (B's offset in A's frame), then orientation.
void ProjectFixedJoint(FixedConstraint* joint);
// Type 6: back to the rest length (one-sided: only when too short).
void ProjectDistanceJoint(DistanceConstraint* joint);
// The operation of the joint's type (1-6) unless it is broken or has
// option 0.
void ProjectJoint(JointConstraint* joint);
// True when the two orientations are further apart than the tolerance (a
// correction was made).
bool ProjectRelativeOrientation(float tolerance, oQuaternion rest, Body* a, Body* b, uint32_t option);
// A joint of the island (island index set) that moves the body this joint
// projects from; null when none.
JointConstraint* FindChainedJoint(const JointConstraint* joint);
// The post-solve pass over one island's constraint list (reordered in
// place); every island index is INT_MAX afterwards.
void ProjectIslandJoints(Constraint** list, uint32_t count);

}  // namespace oPhysics
