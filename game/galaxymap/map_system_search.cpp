/*
 * Finds a system by typed text and, when it is not resolved yet, hands it over later. Find runs
 * Search and returns a resolved match at once; otherwise it parks the match in pending_ and
 * returns an empty reference. Update then asks for it again on each call until it resolves or the
 * timer runs out.
 */
#include "game/galaxymap/map_system_search.h"

#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "src/core/containers/array.h"

SystemRequestRef MapSystemSearch::Search(IGalacticRegion& regions, SystemAccess& access, const oStringA& text,
                                         bool exact, SystemAddress routeOrigin) {
  if (static_cast<uint32_t>(text.Length()) >= kMinSearchLength && !exact) {
    // The comparison has to come before lastText_ is overwritten.
    const bool repeat = lastText_ == text;
    lastText_ = text;
    oArray<oStringA> names;
    const SystemAddress near = routeOrigin.IsNull() ? SystemAddress() : routeOrigin.CellPart();
    regions.SearchNames(text.Text(), &names, kMaxMatches, near, false);
    const uint32_t count = names.Count() < kMaxMatches ? names.Count() : kMaxMatches;
    if (count == 0) return SystemRequestRef();
    // Repeating the same text moves on one match and wraps: with 3 names and lastMatch_ 2 the
    // start is 0. The loop then tries the previous match last, so a sole accessible match is
    // returned again.
    const uint32_t start = repeat ? static_cast<uint32_t>(lastMatch_ + 1) % count : 0u;
    for (uint32_t step = 0; step < count; ++step) {
      const uint32_t index = (start + step) % count;
      const SystemAddress address = regions.FindSystemByName(names[index].Text());
      if (address.IsNull()) continue;
      SystemRequestRef request = access.GetSystem(address);
      if (request && access.IsAccessible(request)) {
        lastMatch_ = static_cast<int32_t>(index);
        return request;
      }
    }
    return SystemRequestRef();
  }
  const SystemAddress address = regions.FindSystemByName(text.Text());
  if (address.IsNull()) return SystemRequestRef();
  SystemRequestRef request = access.GetSystem(address);
  return request && access.IsAccessible(request) ? request : SystemRequestRef();
}

SystemRequestRef MapSystemSearch::Find(IGalacticRegion& regions, SystemAccess& access, const char* text, bool exact,
                                       SystemAddress routeOrigin) {
  if (text == nullptr) return SystemRequestRef();
  SystemRequestRef result = Search(regions, access, oStringA::FromCharsMax(text, kMaxTextBytes), exact, routeOrigin);
  if (!result) return SystemRequestRef();
  if (result->State() == SystemRequest::kResolved) {
    // An earlier pending system is dropped so that Update does not deliver it after this result.
    pending_.Release();
    return result;
  }
  pending_ = result;
  timer_ = kPendingSeconds;
  return SystemRequestRef();
}

SystemRequestRef MapSystemSearch::Update(float frameTime) {
  if (!pending_) return SystemRequestRef();
  pending_.Resolve();
  if (pending_->State() == SystemRequest::kResolved) {
    SystemRequestRef result;
    // The swap empties pending_, so a system is delivered once. Testing the state before the timer
    // still delivers one that resolves in the last frame.
    result.Swap(pending_);
    return result;
  }
  timer_ -= frameTime;
  if (timer_ <= 0.0f) pending_.Release();
  return SystemRequestRef();
}
