// The friends panel's data for its movie: a friend's options (what the
// player may do with that friend) and the three lists of friends.
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"

namespace UIData {

// {"playerId" (uint), "canUnfriend", "canMessage", "canBlock", "canInvite",
// "canKick"}: every member is there, false for what is not granted. Null
// when the value pool has no room.
UIRef<UIDataObject> MakeFriendOptions(uint32_t playerId, bool canUnfriend, bool canMessage, bool canBlock,
                                      bool canInvite, bool canKick);

// {"requests", "online", "offline"}: the caller's three arrays (null ones
// stay null members). Null when the value pool has no room.
UIRef<UIDataObject> MakeFriendLists(const UIValueRef& requests, const UIValueRef& online, const UIValueRef& offline);

}  // namespace UIData
