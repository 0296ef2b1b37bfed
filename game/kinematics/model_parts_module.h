// The model-parts module of the kinematics library: the component types of
// the location priority manager (class key 0x626C12C2, 20 objects
// reserved). Registered once at start-up by the client's module table; the
// mirror at shutdown.
#pragma once

namespace ModelPartsModule {
void Register();
void Unregister();
bool IsRegistered();
}  // namespace ModelPartsModule
