// The kinematics module: the component types, in this order, of the
// kinematic attachment (factory key 0x69D7ACC2, 256 objects reserved), the
// output spawner (0x965C820D, 20), the kinematic service (0x77C276CB, 20),
// the kinematic rig (0x0C17707C, 256) and the rig overrides (0xC5DD140B,
// 20), the kinematic activities DriveKinematicCurve (0xF80F5F59, 64),
// DriveKinematicCurveMultiple (0x0F02CD45, 20) and
// GenericParamDriveKinematicActivity (0xDA3AC58F, 20), then the "KRig"
// resource type
// (group "Project", tag "kinematic", version 4). Registered once at
// start-up by the client's module table; the mirror at shutdown.
#pragma once

class KRigType;

namespace KinematicsModule {
// The registered type while the module is up.
KRigType* Rigs();
void Register();
void Unregister();
bool IsRegistered();
}  // namespace KinematicsModule
