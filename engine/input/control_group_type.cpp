/*
 * Counts Register and Unregister calls so that the resource type is created by the first and
 * deleted by the last; Get returns null outside that span.
 */
#include "engine/input/control_group_type.h"

#include "src/core/resource/resource_type_info.h"

namespace {
GenericResourceType* gType = nullptr;
int32_t gStarts = 0;
}  // namespace

namespace ControlGroupType {

void Register() {
  if (gStarts++ != 0) return;
  gType = RegisterResourceType("Project", "ControlGroup", 1, "controls");
}

void Unregister() {
  if (gStarts == 0 || --gStarts != 0) return;
  delete gType;
  gType = nullptr;
}

const ResourceTypeInfo* Get() { return gType; }

}  // namespace ControlGroupType
