/*
 * Switches the shared access service into restricted mode from Start to Stop; when construction
 * finds no owner or no service, both calls do nothing.
 */
#include "galaxy/service/tutorial_galaxy_activity.h"

#include "galaxy/sectors/system_access.h"

TutorialGalaxyActivity::TutorialGalaxyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) access_ = owner->LookupInterface<SystemAccess>();
}

void TutorialGalaxyActivity::Start() {
  if (access_ != nullptr) access_->SetRestricted(true);
}

void TutorialGalaxyActivity::Stop() {
  if (access_ != nullptr) access_->SetRestricted(false);
}
