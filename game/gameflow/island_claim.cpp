/*
 * Hands the server's answer to the listeners and sends area updates and the release back through
 * the admin of the claim's link. A nonzero id marks the claim as held; once it is zero, updates
 * and releases do nothing.
 */
#include "game/gameflow/island_claim.h"

#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"

oStringA IslandClaim::GetIdText() const { return oStringA::FromFormat("0x%08x", id_); }

void IslandClaim::AddListener(IIslandClaimListener* listener) {
  if (listener != nullptr) listeners_.insert(listener);
}

void IslandClaim::RemoveListener(IIslandClaimListener* listener) { listeners_.erase(listener); }

void IslandClaim::OnClaimed(const SessionHandle& island, const SessionHandle& wake,
                            const std::vector<oNet2::MachineHandle>& machines) {
  island.JoinLocalMachine();
  wake.JoinLocalMachine();
  for (const oNet2::MachineHandle& machine : machines) {
    island.AddMachine(machine);
    wake.AddMachine(machine);
  }
  // The sessions and the flag are stored before the listeners run, because a listener may read
  // them from the claim it is handed.
  island_ = island;
  wake_ = wake;
  claimed_ = true;
  // A listener may remove itself while it is told.
  const std::vector<IIslandClaimListener*> listeners(listeners_.begin(), listeners_.end());
  for (IIslandClaimListener* listener : listeners) {
    // The set is checked again for each entry of the copy, since an earlier listener may have
    // removed this one and its pointer may no longer be valid.
    if (listeners_.count(listener) != 0) listener->OnIslandClaimed(*this);
  }
}

IslandClaim::~IslandClaim() {
  if (id_ != 0) {
    if (ServerAdmin* admin = Admin()) admin->ReleaseIsland(id_);
    if (owner_ != nullptr) owner_->ForgetClaim(this);
  }
}

ServerAdmin* IslandClaim::Admin() const { return link_ != nullptr ? link_->Admin() : nullptr; }

void IslandClaim::UpdateArea(const DoubleTransform& placement, float inner, float outer) {
  ServerAdmin* admin = id_ != 0 ? Admin() : nullptr;
  if (admin != nullptr) admin->UpdateIsland(id_, placement, inner, outer);
}

void IslandClaim::ReleaseClaim() {
  if (id_ == 0) return;
  if (ServerAdmin* admin = Admin()) admin->ReleaseIsland(id_);
  if (owner_ != nullptr) owner_->ForgetClaim(this);
  // Clearing the owner and the id makes the destructor skip its own release, so the admin is told
  // once.
  owner_ = nullptr;
  id_ = 0;
}
