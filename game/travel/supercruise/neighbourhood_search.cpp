/*
 * Finds the systems in a sphere around a centre system in short time slices, so that a caller can
 * spread the search over many frames. Start resolves the centre and sets up the filter and the
 * walk over it, Step is called until it returns true, and Take moves the results out. The walk
 * only gathers requests in pending_; once it has ended, Step turns them into found_ entries as
 * their stars become known.
 */
#include "game/travel/supercruise/neighbourhood_search.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "galaxy/sectors/system_request.h"

// The walk runs over filter_, so it is dropped before the filter is destroyed. The filter was
// built inside storage_, hence the explicit destructor call in place of a delete.
void NeighbourhoodSearch::Release() {
  pending_.clear();
  walk_ = GalaxySystemIterator();
  if (filter_ != nullptr) filter_->~SphereSystemFilter();
  filter_ = nullptr;
}

void NeighbourhoodSearch::Reset() {
  Release();
  access_ = nullptr;
  started_ = ended_ = false;
}

bool NeighbourhoodSearch::Start(SystemAccess& access, SystemAddress centre, float radiusLY, double stepSeconds) {
  Reset();
  stepSeconds_ = stepSeconds;
  found_.clear();
  started_ = true;
  SystemRequestRef middle = access.GetSystem(centre);
  if (!middle || !middle.Resolve()) {
    // A centre that does not resolve ends the search at once: the next Step returns true and Take
    // gives an empty list.
    ended_ = true;
    return false;
  }
  access_ = &access;
  centre_ = middle.GetPosition();
  filter_ = access.MakeSphereFilter(storage_, centre_, radiusLY, 0xFFFFFFFFu, 0xFFFFFFFFu);
  walk_ = GalaxySystemIterator::Start(filter_);
  return true;
}

bool NeighbourhoodSearch::Step() {
  if (ended_) return true;
  if (filter_ == nullptr) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(stepSeconds_);
  while (walk_.State() != GalaxySystemIterator::kEnded) {
    if (!walk_.Advance()) return false;
    if (walk_.State() == GalaxySystemIterator::kEnded) break;
    if (walk_.Current()) pending_.push_back(walk_.Current());
    walk_.Next();
    // The clock is read after a system is taken, so even a zero time slice moves the walk on by
    // one.
    if (std::chrono::steady_clock::now() >= until) return false;
  }
  // The systems found, once their stars are known.
  std::vector<SystemRequestRef> waiting;
  for (SystemRequestRef& request : pending_) {
    if (request->Resolve() == SystemRequest::kUnresolved) {
      // Requests still unresolved are carried over to the next Step; those already turned into
      // entries are not visited again.
      waiting.push_back(std::move(request));
      continue;
    }
    const SectorStar* star = request->Star();
    if (star == nullptr || star->source != kStarSource) continue;
    const oVector4 at = request.GetPosition();
    const double dx = static_cast<double>(at.x()) - centre_.x();
    const double dy = static_cast<double>(at.y()) - centre_.y();
    const double dz = static_cast<double>(at.z()) - centre_.z();
    NearbySystem system;
    system.address = request.GetAddress().Value();
    system.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    system.starIndex = star->primaryId;
    system.accepted = access_->IsAccessible(request);
    system.name = request.GetName();
    system.request = request;
    found_.push_back(system);
  }
  pending_ = std::move(waiting);
  if (!pending_.empty()) return false;
  // The walk's cells are not needed any more.
  Release();
  ended_ = true;
  return true;
}

std::vector<NearbySystem> NeighbourhoodSearch::Take() {
  std::vector<NearbySystem> out = std::move(found_);
  found_.clear();
  return out;
}
