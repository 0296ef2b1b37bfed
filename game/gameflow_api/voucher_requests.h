// The kill notices a ship's destruction sends to the web API server: an
// "npc/kill" when a commander destroys a computer-controlled ship, and a
// "voucher/create" for each bounty or bond paid to him. Both are PUT
// requests of the owner's request context, form-encoded, sent once; their
// replies are not waited for. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class GameObject;
struct WebRequestContext;

namespace NpcKillRequest {

inline constexpr const char* kPath = "1.5/vantor/npc/kill";

// Sends "otherCmdrId=..&uid=..&rank=..": the killer's commander id, the
// destroyed ship's object id and the rank of its unit. Answers the
// attempt's handle (0 when it could not be sent).
uint32_t Send(const WebRequestContext& context, uint64_t killerCommanderId, uint64_t shipId, uint32_t rank);

}  // namespace NpcKillRequest

namespace VoucherCreateRequest {

inline constexpr const char* kPath = "1.5/vantor/voucher/create";

// Sends one "voucher/create" attempt (awardedTo, factionId, value, type and
// a new unique id from the owner's id provider); the server keeps the id,
// so a repeated request makes no second voucher. Answers the attempt's
// handle (0 when it could not be sent).
uint32_t Send(const WebRequestContext& context, GameObject* owner, uint64_t awardedTo, uint64_t factionId,
              uint64_t value, const oStringA& type);

}  // namespace VoucherCreateRequest
