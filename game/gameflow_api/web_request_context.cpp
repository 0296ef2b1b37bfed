#include "game/gameflow_api/web_request_context.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "engine/webservices/http_connection.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"

namespace {

// Holds the reference GetConnection added until the base constructor has
// taken its own.
struct ConnectionRef {
  explicit ConnectionRef(oWeb::WebApiConnection* c) : connection(c) {}
  ~ConnectionRef() {
    if (connection != nullptr) connection->Release();
  }
  ConnectionRef(const ConnectionRef&) = delete;
  ConnectionRef& operator=(const ConnectionRef&) = delete;
  oWeb::WebApiConnection* connection;
};

oArray<uint8_t> BodyBytes(const oStringA& text) {
  oArray<uint8_t> bytes;
  bytes.CopyBytes(reinterpret_cast<const uint8_t*>(text.Text()), static_cast<uint32_t>(text.Length()));
  return bytes;
}

}  // namespace

WebRequestContext::WebRequestContext(const ComponentBase* owner) {
  if (owner == nullptr) return;
  login = owner->LookupInterface<oWeb::IWebApiLogin>();
  commander = owner->LookupInterface<ICommanderDataService>();
}

WebRequestContext::WebRequestContext(const IActivityOwner* owner) {
  if (owner == nullptr) return;
  login = owner->LookupInterface<oWeb::IWebApiLogin>();
  commander = owner->LookupInterface<ICommanderDataService>();
}

oWeb::WebApiConnection* WebRequestContext::GetConnection() const {
  return login != nullptr ? login->GetConnection() : nullptr;
}

GameEndpointInfo EndpointInfo(GameEndpoint endpoint) {
  switch (endpoint) {
    case GameEndpoint::kCommsJoin:
      return {oWeb::kHttpPut, "1.5/vantor/comms/join"};
    case GameEndpoint::kCommsLeave:
      return {oWeb::kHttpPut, "1.5/vantor/comms/leave"};
    case GameEndpoint::kCommanderSaveGame:
      return {oWeb::kHttpDelete, "1.5/vantor/commander/savegame"};
    case GameEndpoint::kUserFriends:
      return {oWeb::kHttpGet, "1.5/vantor/user/friends"};
    case GameEndpoint::kServerList:
      return {oWeb::kHttpGet, "1.5/vantor/server/list"};
    case GameEndpoint::kUserIgnore:
      return {oWeb::kHttpGet, "1.5/vantor/user/ignore"};
    case GameEndpoint::kUserTalk:
      return {oWeb::kHttpGet, "1.5/vantor/user/talk"};
    case GameEndpoint::kResurrectQuote:
      return {oWeb::kHttpGet, "1.5/vantor/commander/resurrect"};
    case GameEndpoint::kResurrectChoice:
      return {oWeb::kHttpPut, "1.5/vantor/commander/resurrect"};
    case GameEndpoint::kUserLogout:
      return {oWeb::kHttpPut, "1.5/vantor/user/logout"};
    case GameEndpoint::kCargoEject:
      return {oWeb::kHttpPut, "1.5/vantor/cargo/eject"};
    case GameEndpoint::kCommanderHyperspace:
      return {oWeb::kHttpPut, "1.5/vantor/commander/hyperspace"};
    case GameEndpoint::kUserFriendsChange:
      return {oWeb::kHttpPut, "1.5/vantor/user/friends"};
    case GameEndpoint::kUserIgnoreChange:
      return {oWeb::kHttpPut, "1.5/vantor/user/ignore"};
    case GameEndpoint::kCargoCollect:
      return {oWeb::kHttpPut, "1.5/vantor/cargo/collect"};
  }
  return {oWeb::kHttpGet, ""};
}

GameWebRequest::GameWebRequest(const ComponentBase* owner, GameEndpoint endpoint)
    : GameWebRequest(WebRequestContext(owner), EndpointInfo(endpoint).verb, EndpointInfo(endpoint).path) {}

GameWebRequest::GameWebRequest(const ComponentBase* owner, uint32_t verb, const char* path)
    : GameWebRequest(WebRequestContext(owner), verb, path) {}

GameWebRequest::GameWebRequest(const WebRequestContext& context, GameEndpoint endpoint)
    : GameWebRequest(context, EndpointInfo(endpoint).verb, EndpointInfo(endpoint).path) {}

GameWebRequest::GameWebRequest(const WebRequestContext& context, uint32_t verb, const char* path)
    : oWeb::WebApiRequest(ConnectionRef(context.GetConnection()).connection, verb, path), context_(context) {}

uint32_t GameWebRequest::Send(const WebRequestParams::WebApiQuery& query) {
  return Send(query.query, BodyBytes(query.body), false, query.retry);
}

uint64_t GetCommanderId(const GameObjectHandle& player) {
  const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>();
  return character != nullptr ? character->GetCommanderId() : WebRequestParams::kAbsentId;
}

oStringA CommanderPrefixOf(const IPlayerCharacter* character) {
  if (character == nullptr || !character->HasCommanderId()) return oStringA();
  return WebRequestParams::CommanderPrefix(character->GetCommanderId());
}

oStringA BuildCommanderPrefix(const WebRequestContext& context) {
  if (context.commander == nullptr) return oStringA();
  const GameObjectHandle player = context.commander->GetCommanderObject();
  return CommanderPrefixOf(player.GetLiveInterface<IPlayerCharacter>());
}

uint32_t SendWithPrefix(GameWebRequest& request) {
  return request.Send(WebRequestParams::WithPrefix(BuildCommanderPrefix(request.Context())));
}

uint32_t SendEmpty(GameWebRequest& request) { return request.Send(WebRequestParams::Empty()); }

uint32_t SendLogout(const ComponentBase* owner) { return SendLogout(WebRequestContext(owner)); }

uint32_t SendLogout(const WebRequestContext& context) {
  const GameEndpointInfo info = EndpointInfo(GameEndpoint::kUserLogout);
  oWeb::WebApiRequestBase request(ConnectionRef(context.GetConnection()).connection, info.verb, info.path);
  return request.Send(oStringA(), oArray<uint8_t>(), false, false);
}

namespace ServerListRequest {
std::unique_ptr<GameWebRequest> Create(const ComponentBase* owner) {
  return std::make_unique<GameWebRequest>(owner, GameEndpoint::kServerList);
}
}  // namespace ServerListRequest

namespace CargoEjectRequest {
std::unique_ptr<GameWebRequest> Create(const ComponentBase* owner) {
  return std::make_unique<GameWebRequest>(owner, GameEndpoint::kCargoEject);
}
}  // namespace CargoEjectRequest
