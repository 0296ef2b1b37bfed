// The game's web API request objects: each is a WebApiRequest (the logout a
// WebApiRequestBase) built on an owner component, whose endpoint (verb and
// path) is fixed at construction, with the WebRequestContext of the
// services it was built with.
//
// WebRequestContext looks up, on the owner (a component or an activity
// owner), the web API login (the source
// of the request's connection) and the commander data service (the source
// of the commander id the query builders put in front). A null owner gives
// a context of null services and a request without a connection, which
// fails when sent.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_api_request.h"
#include "game/gameflow_api/web_request_parameters.h"

class IPlayerCharacter;

class ComponentBase;
class IActivityOwner;
class ICommanderDataService;

struct WebRequestContext {
  WebRequestContext() = default;
  explicit WebRequestContext(const ComponentBase* owner);
  explicit WebRequestContext(const IActivityOwner* owner);

  // The login's current connection with a reference added for the caller
  // (null without a login or a connection).
  oWeb::WebApiConnection* GetConnection() const;

  oWeb::IWebApiLogin* login = nullptr;
  ICommanderDataService* commander = nullptr;
};

// The game-flow endpoints: verb and path (under the web API root).
enum class GameEndpoint : uint32_t {
  kCommsJoin,
  kCommsLeave,
  kCommanderSaveGame,
  kUserFriends,
  kServerList,
  kUserIgnore,
  kUserTalk,
  kResurrectQuote,
  kResurrectChoice,
  kUserLogout,
  kCargoEject,
  kCommanderHyperspace,
  // The friends and ignore lists' changes (invite, ignore and their
  // reverses).
  kUserFriendsChange,
  kUserIgnoreChange,
  // A canister the cargo scoop took in.
  kCargoCollect,
};

struct GameEndpointInfo {
  uint32_t verb;
  const char* path;
};
GameEndpointInfo EndpointInfo(GameEndpoint endpoint);

class GameWebRequest : public oWeb::WebApiRequest {
 public:
  GameWebRequest(const ComponentBase* owner, GameEndpoint endpoint);
  GameWebRequest(const ComponentBase* owner, uint32_t verb, const char* path);
  // On services already looked up.
  GameWebRequest(const WebRequestContext& context, GameEndpoint endpoint);
  GameWebRequest(const WebRequestContext& context, uint32_t verb, const char* path);

  const WebRequestContext& Context() const { return context_; }
  // Sends the built texts (raw flag clear, retrying as the text says).
  uint32_t Send(const WebRequestParams::WebApiQuery& query);
  using oWeb::WebApiRequest::Send;

 private:
  WebRequestContext context_;
};

// The commander id of a player object: its IPlayerCharacter's id when the
// handle is at least going live and the interface exists, else all bits
// set.
uint64_t GetCommanderId(const GameObjectHandle& player);
// "cmdrId=" and the character's commander id when there is a character and
// its id is known; otherwise empty.
oStringA CommanderPrefixOf(const IPlayerCharacter* character);
// The same for the context's commander object, once it is live.
oStringA BuildCommanderPrefix(const WebRequestContext& context);
// Sends a request whose query is the commander prefix alone.
uint32_t SendWithPrefix(GameWebRequest& request);
// Sends a request with an empty query and body.
uint32_t SendEmpty(GameWebRequest& request);
// Sends the logout once ("1.5/vantor/user/logout", PUT, empty query and
// body); nothing waits for the reply. Answers the attempt's handle (0 when
// it could not be sent).
uint32_t SendLogout(const ComponentBase* owner);
uint32_t SendLogout(const WebRequestContext& context);

namespace ServerListRequest {
// A "server/list" request built on the owner; the caller sends it, reads
// its reply and destroys it.
std::unique_ptr<GameWebRequest> Create(const ComponentBase* owner);
}  // namespace ServerListRequest

namespace CargoEjectRequest {
// A "cargo/eject" request (PUT) built on the owner, for the cargo hatch and
// the cargo scoop; the caller builds the form body and sends it.
std::unique_ptr<GameWebRequest> Create(const ComponentBase* owner);
}  // namespace CargoEjectRequest
