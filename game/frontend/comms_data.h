// The comms panel's data objects for its movies: a log line, a system
// line, the player pop-up with its entries, and the date of a chat log.
// Each builder makes exactly its fields in order and returns one reference
// (null when the value pool has no room).
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData {

// {"type" Int, "target" String, "message" String, "group" Int}: type 1 a
// player line of ours, 0 a received one.
UIValueRef MakeCommsLogLine(int32_t type, const oStringA& target, const oStringA& message, int32_t group);
// {"type" Int 2, "message" String}.
UIValueRef MakeSystemLogEntry(const oStringA& message);
// {"id" Int, "label" text}: one entry of the player pop-up.
UIValueRef MakePopupEntry(int32_t id, const char* label);
// {"playerID" UInt, "objectID" {"high", "low"}, "buttons" the entries}.
UIValueRef MakePlayerPopup(uint32_t playerId, uint64_t objectId, UIValueRef buttons);
// {"year", "month", "day", "hour", "minute" (UInt), "playerName" text,
// "audioAvailable" Boolean}.
UIValueRef MakeChatLogDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                           const char* playerName, bool audioAvailable);

}  // namespace UIData
