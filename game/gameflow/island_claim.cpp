#include "game/gameflow/island_claim.h"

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
  island_ = island;
  wake_ = wake;
  claimed_ = true;
  // A listener may remove itself while it is told.
  const std::vector<IIslandClaimListener*> listeners(listeners_.begin(), listeners_.end());
  for (IIslandClaimListener* listener : listeners) {
    if (listeners_.count(listener) != 0) listener->OnIslandClaimed(*this);
  }
}
