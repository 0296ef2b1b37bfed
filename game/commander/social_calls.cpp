#include "game/commander/social_calls.h"

#include "engine/webservices/http_connection.h"
#include "src/core/text/string.h"

namespace {

constexpr uint32_t kCallCount = static_cast<uint32_t>(SocialCall::kSetUserIgnore) + 1;

constexpr SocialCallInfo kCalls[kCallCount] = {
    {"GameWebRequests::ChangeFriendStatus", oWeb::kHttpPut, "1.5/vantor/user/friends"},
    {"GameWebRequests::ChangeOwnGroupMembership", oWeb::kHttpPut, "1.5/vantor/user/privategroup"},
    {"GameWebRequests::ChangeOwnGroupStatus", oWeb::kHttpPut, "1.5/vantor/user"},
    {"GameWebRequests::GetGroupRoster", oWeb::kHttpGet, "1.5/vantor/user/privategroup"},
    {"GameWebRequests::GetUserData", oWeb::kHttpGet, "1.5/vantor/user"},
    {"GameWebRequests::GetUserIgnoreList", oWeb::kHttpGet, "1.5/vantor/user/ignore"},
    {"GameWebRequests::InviteUserToOwnGroup", oWeb::kHttpPut, "1.5/vantor/user/privategroup"},
    {"GameWebRequests::JoinOtherGroup", oWeb::kHttpPut, "1.5/vantor/user/privategroup"},
    {"GameWebRequests::SearchForUsers", oWeb::kHttpGet, "1.5/vantor/user/search"},
    {"GameWebRequests::SetUserIgnore", oWeb::kHttpPut, "1.5/vantor/user/ignore"},
};

}  // namespace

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
  const SocialCallInfo info = SocialCallOf(call);
  request_ = std::make_unique<GameWebRequest>(context, info.verb, info.path);
  code_ = SocialCallCode(call);
  return request_.get();
}
