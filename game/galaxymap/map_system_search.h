// MapSystemSearch: the galaxy map's "find a system" box. A text of three or
// more characters searches the galaxy's names near the route origin (up to
// 100 matches) and takes the first match the player may visit; the same
// text again steps on to the next match, wrapping round. Shorter texts, and
// any text asked for exactly, are looked up as one whole name. A result that
// has not resolved yet is held for half a second and handed over as soon as
// it resolves.
//
// Game thread (the map UI's message handler and its update).
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/text/string.h"

class IGalacticRegion;
class SystemAccess;

class MapSystemSearch {
 public:
  static constexpr uint32_t kMaxMatches = 100;
  static constexpr uint32_t kMinSearchLength = 3;
  // Longer texts are cut to this many bytes before the search.
  static constexpr uint32_t kMaxTextBytes = 255;
  static constexpr float kPendingSeconds = 0.5f;

  // Runs one search from the cell of `routeOrigin` (0 for none). Returns
  // the result when it is resolved already (to be selected at once); an
  // unresolved result is held instead and an empty reference returned.
  // A text that matches nothing leaves any held result as it is.
  SystemRequestRef Find(IGalacticRegion& regions, SystemAccess& access, const char* text, bool exact,
                        SystemAddress routeOrigin);

  // Each frame: the held result once it resolves (and no longer held); else
  // the timer runs down by the frame time and the result is dropped at 0.
  SystemRequestRef Update(float frameTime);

  bool HasPending() const { return static_cast<bool>(pending_); }
  int32_t LastMatchIndex() const { return lastMatch_; }

 private:
  SystemRequestRef Search(IGalacticRegion& regions, SystemAccess& access, const oStringA& text, bool exact,
                          SystemAddress routeOrigin);

  oStringA lastText_;
  int32_t lastMatch_ = -1;
  SystemRequestRef pending_;
  float timer_ = 0.0f;
};
