/*
 * Follows one system from its address to its star and answers questions about that star through a
 * counted reference. A request starts unresolved unless it is given its star; Resolve fetches and
 * generates the cell, then settles the state as resolved or as having no star. The getters of the
 * reference never resolve by themselves: without a star they return a fixed fallback, so callers
 * resolve first. The final release goes through the cache, whose stripe lock also covers lookups.
 */
#include "galaxy/sectors/system_request.h"

#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_request_cache.h"

SystemRequest::SystemRequest(SystemRequestCache* cache, SystemAddress address, SectorCell* cell, SectorStar* star,
                             SystemRequestBlock* block)
    : state_(star != nullptr ? kResolved : kUnresolved),
      cache_(cache),
      block_(block),
      address_(address),
      cell_(cell),
      star_(star) {
  // A request in a block takes no reference of its own, since the block holds one on the cell for
  // all its slots. Counting here as well would keep the cell alive for good.
  if (cell != nullptr && block == nullptr) cell->AddRef();
}

SystemRequest::~SystemRequest() = default;

// Several threads may run this at once. kResolved and kNoStar are final, while a failure to get or
// generate the cell leaves the request unresolved, so a later call can try again.
int32_t SystemRequest::Resolve() {
  const int32_t state = State();
  if (state != kUnresolved) return state;
  SectorCell* cell = Cell();
  if (cell == nullptr) {
    SectorCellRef ref = cache_->Cells().GetCell(address_);
    if (!ref) return kUnresolved;
    SectorCell* expected = nullptr;
    // The thread that installs the cell hands its reference over to the request with Detach; a
    // loser keeps its own, which ref drops on leaving the block. The cell is read again afterwards
    // because another thread's may be the one installed.
    if (cell_.compare_exchange_strong(expected, ref.Get(), std::memory_order_acq_rel)) ref.Detach();
    cell = Cell();
  }
  if (cell->State() != SectorCell::kGenerated) {
    cell->Generate();
    if (cell->State() != SectorCell::kGenerated) return kUnresolved;
  }
  SectorStar* star = cell->GetStar(address_.SystemIndex());
  // The star is stored before the state, so that a reader who sees kResolved also finds the star.
  star_.store(star, std::memory_order_release);
  int32_t expected = kUnresolved;
  // Only the first thread moves the state out of kUnresolved; the others return what it settled.
  state_.compare_exchange_strong(expected, star != nullptr ? kResolved : kNoStar, std::memory_order_acq_rel);
  return State();
}

void SystemRequest::Release() {
  int32_t n = references_.load(std::memory_order_relaxed);
  // Above one, the count drops without a lock; a failed exchange reloads n and the loop tests it
  // again. Going from one to zero here could let a lookup take a reference to a request about to
  // be destroyed, so ReleaseLast does that step.
  while (n > 1) {
    if (references_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return;
  }
  // Maybe the last: decided under the lock that lookups of the address take.
  cache_->ReleaseLast(this);
}

oVector4 SystemRequest::Position() const {
  const SectorStar* star = Star();
  if (star == nullptr) return oVector4::Zero();
  return star->Address().StarPositionLY(star->offsets[0], star->offsets[1], star->offsets[2]);
}

oVector4 SystemRequestRef::GetPosition() const { return request_ ? request_->Position() : oVector4::Zero(); }

oStringA SystemRequestRef::GetName() const {
  SectorStar* star = request_ ? request_->Star() : nullptr;
  // Empty without a star, and also when the cache was made without names.
  if (star == nullptr || request_->Cache()->Names() == nullptr) return oStringA();
  return sector_star::GetName(*star, request_->Cache()->MetaData(), *request_->Cache()->Names());
}

uint32_t SystemRequestRef::GetStarValue() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star == nullptr ? 0 : sector_star::GetMass(*star);
}

bool SystemRequestRef::Resolve() const {
  if (request_ == nullptr) return false;
  // Only an unresolved request is tried; one known to have no star gives false without further
  // work.
  if (request_->State() == SystemRequest::kUnresolved) request_->Resolve();
  return request_->State() == SystemRequest::kResolved;
}

uint32_t SystemRequestRef::GetStarKind() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? star->Kind() : kStarKindCount - 1;
}

uint32_t SystemRequestRef::GetStarSubclass() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? star->SubclassDigit() : 0;
}

uint32_t SystemRequestRef::GetStarLuminosity() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? star->LuminosityIndex() : 25;
}

int32_t SystemRequestRef::GetStarAbsoluteMagnitude() const {
  SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? sector_star::GetAbsoluteMagnitude(*star) : 40 << 16;
}

uint32_t SystemRequestRef::GetStarColour() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? sector_star::GetClassColour(*star) : 0xFFFFFFFFu;
}

uint32_t SystemRequestRef::GetStarClassColour() const {
  const SectorStar* star = request_ ? request_->Star() : nullptr;
  return star ? sector_star::GetKindColour(*star) : 0xFFFFFFFFu;
}

const char* StarClassText(int32_t kind, int32_t luminosity) {
  const bool super = luminosity >= 0 && luminosity <= 9;
  const bool giant = luminosity >= 10 && luminosity <= 17;
  if ((kind == 1 || kind == 2) && super) return "A_BlueWhiteSuperGiant";
  if ((kind == 3 || kind == 4) && super) return "F_WhiteSuperGiant";
  // Kind 5 splits between 5 and 6 rather than between 9 and 10: luminosity 5 is a red supergiant,
  // 6 an orange giant, and 0 falls through to the kind's letters.
  if (kind == 5 && luminosity >= 1 && luminosity <= 5) return "M_RedSuperGiant";
  if (kind == 5 && luminosity >= 6 && luminosity <= 17) return "K_OrangeGiant";
  if (kind == 6 && super) return "M_RedSuperGiant";
  if (kind == 6 && giant) return "M_RedGiant";
  // Guards the table index below; the combinations above match valid kinds only.
  if (kind < 0 || kind >= static_cast<int32_t>(kStarKindCount)) return "ERROR";
  return kStarKindLetters[kind];
}
