// Two steps of the system map's readiness: the wait line while the server's
// star-system reply is pending, and how often a failed request is sent
// again (at most once per 5 s, however often the readiness is polled).
//
// Threads: the frame thread.
#pragma once

#include "src/core/text/string.h"

namespace system_map {

inline constexpr const char* kStarSystemRequestPath = "1.5/vantor/starsystem";
inline constexpr double kStarSystemResendSeconds = 5.0;

// "Delayed because the web request '<path>' has not yet completed."
oStringA WebRequestDelayReason(const char* path);

// Whether a failed request may be sent again now: the first failure at
// once, then once kStarSystemResendSeconds have passed since the last send.
class RequestResendGate {
 public:
  // Call when the request is sent (the first send too).
  void NoteSent(double now) {
    lastSent_ = now;
    sent_ = true;
  }
  bool MayResend(double now) const { return !sent_ || now - lastSent_ >= kStarSystemResendSeconds; }

 private:
  double lastSent_ = 0.0;
  bool sent_ = false;
};

}  // namespace system_map
