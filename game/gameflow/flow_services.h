// What the game flow's activities share in finding services: the lookup
// that also searches the root's children, and the once-only report of a
// service that is missing.
//
// Game thread.
#pragma once

#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"

// A service of the owner's object or of one of the root's children (the
// galaxy lives beside the flow, under the root); null when neither offers
// it.
void* FindFlowService(IActivityOwner* owner, InterfaceId id);
template <class I>
I* FindFlowService(IActivityOwner* owner) {
  return static_cast<I*>(FindFlowService(owner, InterfaceIdFor<I>()));
}

// The services an activity found missing: each is said once in the
// activity's life, "<type name>: no <service>" at log level 0, however
// often the activity asks for it.
class MissingServiceNotes {
 public:
  void Say(const char* typeName, const char* service);

 private:
  std::vector<std::string> said_;
};
