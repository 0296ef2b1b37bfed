// The kinematics module: the component types of the kinematic attachment
// (class key 0x69D7ACC2, 256 objects reserved), the kinematic service
// (class key 0x77C276CB, 20 objects reserved) and the kinematic rig (class
// key 0x0C17707C, 256 objects reserved), then the "KRig" resource type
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
