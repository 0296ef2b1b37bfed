// The commander's and the user account's web API requests: one class per
// endpoint, each a GameWebRequest whose verb and path (under "1.5/vantor/")
// are fixed by its class. Each is built on an owner (a component, or the
// services an activity owner gave) and owned by exactly one holder, which
// destroys it when it replaces it or no longer needs it. The holders send
// them with the query builders of game/gameflow_api and poll them once a
// frame; a reply is read only once the request finished and succeeded.
//
//   UserFriendsRequest         PUT "user/friends"       (friends screen)
//   UserUpdateRequest          PUT "user"               (friends screen)
//   UserRequest                GET "user"               (friends screen, host)
//   PrivateGroupRequest        GET "user/privategroup"  (friends screen)
//   PrivateGroupUpdateRequest  PUT "user/privategroup"  (friends screen)
//   UserSearchRequest          GET "user/search"        (friends screen)
//   UserIgnoreRequest          PUT "user/ignore"        (friends screen)
//   CommanderRequest           GET "commander"          (save component)
//   CommanderUpdateRequest     PUT "commander"          (save component)
//   CommanderCreateRequest     PUT "commander/create"   (new commander screen)
//   CommanderDeathRequest      PUT "commander/death"    (character)
//   CommanderStatsRequest      GET "commander/stats"    (character)
//   CommanderReputationRequest GET "commander/reputation" (reputation)
//   CrimeCommitRequest         PUT "crime/commit"       (character, one per
//                              crime, with the crime's provisional amounts)
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/webservices/http_connection.h"
#include "game/gameflow_api/web_request_context.h"

// The shared constructors of the endpoint classes: Self names the verb
// (kVerb) and the path (kPath).
template <class Self>
class CommanderEndpointRequest : public GameWebRequest {
 public:
  explicit CommanderEndpointRequest(const ComponentBase* owner) : GameWebRequest(owner, Self::kVerb, Self::kPath) {}
  explicit CommanderEndpointRequest(const WebRequestContext& context)
      : GameWebRequest(context, Self::kVerb, Self::kPath) {}
};

#define COMMANDER_ENDPOINT_REQUEST(Name, Verb, Path)                \
  class Name final : public CommanderEndpointRequest<Name> {        \
   public:                                                          \
    static constexpr uint32_t kVerb = Verb;                         \
    static constexpr const char* kPath = Path;                      \
    using CommanderEndpointRequest<Name>::CommanderEndpointRequest; \
  }

COMMANDER_ENDPOINT_REQUEST(UserFriendsRequest, oWeb::kHttpPut, "1.5/vantor/user/friends");
COMMANDER_ENDPOINT_REQUEST(UserUpdateRequest, oWeb::kHttpPut, "1.5/vantor/user");
COMMANDER_ENDPOINT_REQUEST(UserRequest, oWeb::kHttpGet, "1.5/vantor/user");
COMMANDER_ENDPOINT_REQUEST(PrivateGroupRequest, oWeb::kHttpGet, "1.5/vantor/user/privategroup");
COMMANDER_ENDPOINT_REQUEST(PrivateGroupUpdateRequest, oWeb::kHttpPut, "1.5/vantor/user/privategroup");
COMMANDER_ENDPOINT_REQUEST(UserSearchRequest, oWeb::kHttpGet, "1.5/vantor/user/search");
COMMANDER_ENDPOINT_REQUEST(UserIgnoreRequest, oWeb::kHttpPut, "1.5/vantor/user/ignore");
COMMANDER_ENDPOINT_REQUEST(CommanderRequest, oWeb::kHttpGet, "1.5/vantor/commander");
COMMANDER_ENDPOINT_REQUEST(CommanderUpdateRequest, oWeb::kHttpPut, "1.5/vantor/commander");
COMMANDER_ENDPOINT_REQUEST(CommanderCreateRequest, oWeb::kHttpPut, "1.5/vantor/commander/create");
COMMANDER_ENDPOINT_REQUEST(CommanderDeathRequest, oWeb::kHttpPut, "1.5/vantor/commander/death");
COMMANDER_ENDPOINT_REQUEST(CommanderStatsRequest, oWeb::kHttpGet, "1.5/vantor/commander/stats");
COMMANDER_ENDPOINT_REQUEST(CommanderReputationRequest, oWeb::kHttpGet, "1.5/vantor/commander/reputation");

#undef COMMANDER_ENDPOINT_REQUEST

// One committed crime on its way to the server: besides the request it
// keeps what the reply corrects, the faction and the provisional fine and
// bounty, and the victim's faction.
class CrimeCommitRequest final : public CommanderEndpointRequest<CrimeCommitRequest> {
 public:
  static constexpr uint32_t kVerb = oWeb::kHttpPut;
  static constexpr const char* kPath = "1.5/vantor/crime/commit";
  using CommanderEndpointRequest<CrimeCommitRequest>::CommanderEndpointRequest;

  uint64_t factionId = 0;
  uint32_t provisionalFine = 0;
  uint32_t provisionalBounty = 0;
  uint64_t victimFactionId = 0;
};

// A crime/commit request for the owner; CommitCrime keeps it with the
// character's pending crimes.
std::unique_ptr<CrimeCommitRequest> NewCrimeRequest(const ComponentBase* owner);
