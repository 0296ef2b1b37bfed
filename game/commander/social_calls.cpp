/*
 * Turns a SocialCall value into a web request by way of one table, kCalls, whose rows hold a name,
 * verb, path and factory function. StartCall picks the row, runs its factory and stores the new
 * request beside the hash of the row's name. Three calls share PrivateGroupUpdateRequest with the
 * same verb and path, so only that hash tells them apart while one is pending.
 */
#include "game/commander/social_calls.h"

#include "game/commander/commander_requests.h"
#include "src/core/text/string.h"

namespace {

template <class Request>
std::unique_ptr<GameWebRequest> Make(const WebRequestContext& context) {
  return std::make_unique<Request>(context);
}

// The ignore list is read with the game flow's own GET of "user/ignore".
std::unique_ptr<GameWebRequest> MakeIgnoreListRead(const WebRequestContext& context) {
  return std::make_unique<GameWebRequest>(context, GameEndpoint::kUserIgnore);
}

// Built from the last enumerator of SocialCall, now 9 + 1 = 10. An enumerator added after
// kSetUserIgnore has to be named here, or its value would wrap to the first row.
constexpr uint32_t kCallCount = static_cast<uint32_t>(SocialCall::kSetUserIgnore) + 1;

// The enum value is the row index, so rows must stand in enumerator order: kGetUserData is 4 and
// takes the fifth row.
constexpr SocialCallInfo kCalls[kCallCount] = {
    {"GameWebRequests::ChangeFriendStatus", UserFriendsRequest::kVerb, UserFriendsRequest::kPath,
     &Make<UserFriendsRequest>},
    {"GameWebRequests::ChangeOwnGroupMembership", PrivateGroupUpdateRequest::kVerb, PrivateGroupUpdateRequest::kPath,
     &Make<PrivateGroupUpdateRequest>},
    {"GameWebRequests::ChangeOwnGroupStatus", UserUpdateRequest::kVerb, UserUpdateRequest::kPath,
     &Make<UserUpdateRequest>},
    {"GameWebRequests::GetGroupRoster", PrivateGroupRequest::kVerb, PrivateGroupRequest::kPath,
     &Make<PrivateGroupRequest>},
    {"GameWebRequests::GetUserData", UserRequest::kVerb, UserRequest::kPath, &Make<UserRequest>},
    {"GameWebRequests::GetUserIgnoreList", oWeb::kHttpGet, "1.5/vantor/user/ignore", &MakeIgnoreListRead},
    {"GameWebRequests::InviteUserToOwnGroup", PrivateGroupUpdateRequest::kVerb, PrivateGroupUpdateRequest::kPath,
     &Make<PrivateGroupUpdateRequest>},
    {"GameWebRequests::JoinOtherGroup", PrivateGroupUpdateRequest::kVerb, PrivateGroupUpdateRequest::kPath,
     &Make<PrivateGroupUpdateRequest>},
    {"GameWebRequests::SearchForUsers", UserSearchRequest::kVerb, UserSearchRequest::kPath, &Make<UserSearchRequest>},
    {"GameWebRequests::SetUserIgnore", UserIgnoreRequest::kVerb, UserIgnoreRequest::kPath, &Make<UserIgnoreRequest>},
};

}  // namespace

// The modulo keeps the index inside the table: a value of 12 would give row 2.
SocialCallInfo SocialCallOf(SocialCall call) { return kCalls[static_cast<uint32_t>(call) % kCallCount]; }

uint32_t SocialCallCode(SocialCall call) {
  static const struct Codes {
    uint32_t code[kCallCount];
    Codes() {
      for (uint32_t i = 0; i < kCallCount; ++i) code[i] = HashString(kCalls[i].name);
    }
  } codes;
  return codes.code[static_cast<uint32_t>(call) % kCallCount];
}

GameWebRequest* SocialCallHolder::StartCall(const WebRequestContext& context, SocialCall call) {
  // The older request goes with its reply unread.
  pendingRequest_ = SocialCallOf(call).make(context);
  // Set together with the request, since IsCall compares this code and would otherwise still
  // answer for the previous call. The holder keeps ownership; the returned pointer is good only
  // until the next StartCall or Drop.
  pendingCall_ = SocialCallCode(call);
  return pendingRequest_.get();
}
