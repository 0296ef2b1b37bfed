// The model-parts module of the kinematics library: the "GreebleDef"
// resource type, then the component type of the location priority manager
// (class key 0x626C12C2, 20 objects reserved). Registered once at start-up
// by the client's module table; the mirror at shutdown. Also the item
// model component (class key 0x729C2C29, 20 objects reserved).
#pragma once

class GreebleDefType;

namespace ModelPartsModule {
// The registered type while the module is up.
GreebleDefType* Greebles();
void Register();
void Unregister();
bool IsRegistered();
}  // namespace ModelPartsModule
