// The root of a floating object's rig (canisters, mining chunks): the
// first body of the rig, kept on the object's location. A transform is
// copied only when one of its rows differs in x, y or z, and the body then
// tells the broad phase that it moved. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class ILocation;
namespace oPhysics {
class RigidBody;
}

namespace cargo_detail {

// The rotation rebuilt from rows 1 and 2: x = normalise(row 1 x row 2),
// z = normalise(row 2), y = z x x; the position row is kept.
oMatrix44 Reorthonormalised(const oMatrix44& transform);

// Copies the transform into the body when it differs; true when it did.
bool CopyTransformIntoBody(oPhysics::RigidBody* body, const oMatrix44& transform);

// The location's transform (rebuilt first when asked) and its velocity and
// angular velocity into the body.
void CopyLocationIntoBody(oPhysics::RigidBody* body, const ILocation& location, bool reorthonormalise);

// A body whose pending changes still have to reach the broad phase tells
// it now and may not settle while the object takes it over.
void BindRootBody(oPhysics::RigidBody* body);

}  // namespace cargo_detail
