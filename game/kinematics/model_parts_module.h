// The model-parts module of the kinematics library: the "GreebleDef"
// resource type, then the component type of the location priority manager
// (class key 0x626C12C2, 20 objects reserved). Registered once at start-up
// by the client's module table; the mirror at shutdown. Also the item
// model components (class keys 0x729C2C29 and 0x45268331, 20 objects
// reserved each).
#pragma once

class GreebleDefType;

namespace ModelPartsModule {
// The registered type while the module is up.
GreebleDefType* Greebles();
void Register();
void Unregister();
bool IsRegistered();
}  // namespace ModelPartsModule
