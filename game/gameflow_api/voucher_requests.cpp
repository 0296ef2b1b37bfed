#include "game/gameflow_api/voucher_requests.h"

#include "engine/objects/game_object.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"

namespace {

// One PUT of the query's texts on the context's connection, not waited for.
uint32_t SendOnce(const WebRequestContext& context, const char* path, const WebRequestParams::WebApiQuery& query) {
  oWeb::WebApiConnection* connection = context.GetConnection();
  oWeb::WebApiRequestBase request(connection, oWeb::kHttpPut, path);
  if (connection != nullptr) connection->Release();
  oArray<uint8_t> body;
  body.CopyBytes(reinterpret_cast<const uint8_t*>(query.body.Text()), static_cast<uint32_t>(query.body.Length()));
  return request.Send(query.query, body, false, false);
}

}  // namespace

namespace NpcKillRequest {

uint32_t Send(const WebRequestContext& context, uint64_t killerCommanderId, uint64_t shipId, uint32_t rank) {
  return SendOnce(context, kPath, WebRequestParams::NpcKill(killerCommanderId, shipId, rank));
}

}  // namespace NpcKillRequest

namespace VoucherCreateRequest {

uint32_t Send(const WebRequestContext& context, GameObject* owner, uint64_t awardedTo, uint64_t factionId,
              uint64_t value, const oStringA& type) {
  uint64_t uid = 0;
  if (owner != nullptr && owner->GetContext() != nullptr) {
    IDProvider& ids = owner->GetContext()->GetIdProvider();
    uid = ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
  }
  return SendOnce(context, kPath, WebRequestParams::VoucherCreate(awardedTo, factionId, value, type, uid));
}

}  // namespace VoucherCreateRequest
