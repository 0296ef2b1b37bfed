/*
 * Turns an address into a star record by resolving one system request and mapping its state to an
 * answer: the pending state is tested before the star is read, and the caller's record is written
 * just when found.
 */
#include "galaxy/stargen/authored_star_lookup.h"

#include "galaxy/sectors/system_access.h"

IAuthoredStarLookup::Answer AuthoredStarOfAddress(SystemAccess& access, SystemAddress address, SectorStar* out) {
  if (address.IsNull()) return IAuthoredStarLookup::kNotFound;
  SystemRequestRef request = access.GetSystem(address);
  if (!request) return IAuthoredStarLookup::kNotFound;
  const int32_t state = request->Resolve();
  if (state == SystemRequest::kUnresolved) return IAuthoredStarLookup::kPending;
  const SectorStar* star = request->Star();
  if (state != SystemRequest::kResolved || star == nullptr) return IAuthoredStarLookup::kNotFound;
  *out = *star;
  return IAuthoredStarLookup::kFound;
}
