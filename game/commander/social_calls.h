// The user requests of the social screens, one at a time: each call has a
// fixed name ("GameWebRequests::" and the call) whose DJB2 hash is its code,
// and its own request class (verb and path under "1.5/vantor/"). A
// SocialCallHolder keeps the screen's one pending request with the code of
// its call: starting a call replaces (and destroys) the previous request,
// whose reply is then never read.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/gameflow_api/web_request_context.h"

enum class SocialCall : uint32_t {
  kChangeFriendStatus,
  kChangeOwnGroupMembership,
  kChangeOwnGroupStatus,
  kGetGroupRoster,
  kGetUserData,
  kGetUserIgnoreList,
  kInviteUserToOwnGroup,
  kJoinOtherGroup,
  kSearchForUsers,
  kSetUserIgnore,
};

struct SocialCallInfo {
  const char* name;  // the full call name
  uint32_t verb;
  const char* path;
  // A new request of the call's class.
  std::unique_ptr<GameWebRequest> (*make)(const WebRequestContext& context);
};
SocialCallInfo SocialCallOf(SocialCall call);
// The call's code: HashString of its full name, computed once.
uint32_t SocialCallCode(SocialCall call);

class SocialCallHolder {
 public:
  // A new request of the call's class made the pending one (the previous
  // one destroyed), the pending code set to the call's; the caller sends it.
  GameWebRequest* StartCall(const WebRequestContext& context, SocialCall call);
  // The pending call is `call` (compared as codes).
  bool IsCall(SocialCall call) const { return pendingCall_ == SocialCallCode(call); }
  GameWebRequest* Pending() const { return pendingRequest_.get(); }
  uint32_t PendingCode() const { return pendingCall_; }
  // Destroys the pending request; the code stays for the reply handling.
  void Drop() { pendingRequest_.reset(); }

 private:
  std::unique_ptr<GameWebRequest> pendingRequest_;
  uint32_t pendingCall_ = 0;
};
