/*
 * Writes the data's deploy state to hardpoints, either the owner's single one or a run of the
 * ship's list. ChangeHardpointUnitState uses AnyInRange for both halves of its work: Start passes
 * a visitor that sets the state, IsBlocking one that looks for a state still different. Both read
 * the same parameters.
 */
#include "game/cockpit/hardpoint_state_activities.h"

#include <algorithm>

#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_module_list.h"

SetHardpointState::SetHardpointState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), hardpoint_(owner != nullptr ? owner->LookupInterface<IHardpoint>() : nullptr) {}

void SetHardpointState::Start() {
  if (hardpoint_ != nullptr) hardpoint_->SetDeployState(static_cast<int32_t>(Param(0)));
}

ChangeHardpointUnitState::ChangeHardpointUnitState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), units_(owner != nullptr ? owner->LookupInterface<IShipModuleList>() : nullptr) {}

template <class Visit>
bool ChangeHardpointUnitState::AnyInRange(Visit visit) const {
  if (units_ == nullptr) return false;
  int32_t first = static_cast<int32_t>(Param(0));
  int32_t last = static_cast<int32_t>(Param(1));
  if (first > last) std::swap(first, last);
  // Only indices the list holds can have a hardpoint.
  first = std::max(first, 0);
  // With 4 units, bounds 6 and 2 become 2 to 3. An empty list gives a last index of -1, so the
  // loop does not run.
  last = std::min(last, units_->Count() - 1);
  for (int32_t index = first; index <= last; ++index) {
    IHardpoint* hardpoint = units_->GetHardpoint(index);
    if (hardpoint != nullptr && visit(*hardpoint)) return true;
  }
  return false;
}

void ChangeHardpointUnitState::Start() {
  const int32_t state = static_cast<int32_t>(Param(2));
  AnyInRange([state](IHardpoint& hardpoint) {
    hardpoint.SetDeployState(state);
    // False keeps the walk going; true would end it at the first hardpoint.
    return false;
  });
}

bool ChangeHardpointUnitState::IsBlocking() const {
  const int32_t state = static_cast<int32_t>(Param(2));
  return AnyInRange([state](IHardpoint& hardpoint) { return hardpoint.GetDeployState() != state; });
}
