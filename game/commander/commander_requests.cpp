/*
 * Builds crime commit requests and hands their ownership to the caller.
 */
#include "game/commander/commander_requests.h"

std::unique_ptr<CrimeCommitRequest> NewCrimeRequest(const ComponentBase* owner) {
  return std::make_unique<CrimeCommitRequest>(owner);
}
