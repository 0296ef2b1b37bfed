// ISocialLists: the player's social lists as the ships' text chat uses
// them (declared minimal for the lists' owner to extend): whether a user
// is on the ignore list, the notice of a chat from a user, and a pilot's
// chat closing. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class ISocialLists {
 public:
  static constexpr const char* kInterfaceName = "SocialLists";

  virtual bool IsIgnored(int32_t user) const = 0;
  virtual void OnChatReceived(int32_t user, const GameObjectHandle& from, int32_t kind) = 0;
  virtual void OnChatClosed(int32_t user) = 0;

 protected:
  ~ISocialLists() = default;
};
