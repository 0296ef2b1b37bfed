// The "ControlGroup" resource type (group "Project", version 1, tag
// "controls"): registered by the application's start-up; the input manager
// enters the loaded items of this type into its group table.
// Start-up and shutdown thread.
#pragma once

class ResourceTypeInfo;

namespace ControlGroupType {
// Registers the type (once; counted).
void Register();
void Unregister();
// The registration (null while none).
const ResourceTypeInfo* Get();
}  // namespace ControlGroupType
