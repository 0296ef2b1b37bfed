// ITextChat: a ship's text chat as other components send through it: a
// localisation token of a message kind to one target ship, or to the
// ship's chat participants, with an extra handle (null for none). Declared
// minimal here for the text chat component to extend. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ITextChat {
 public:
  static constexpr const char* kInterfaceName = "ITextChat";
  static constexpr int32_t kChatterKind = 5;
  virtual void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
                      const GameObjectHandle& extra) = 0;
  virtual void SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle& extra) = 0;
  // A message to this ship's own pilot from another object (a station's
  // messages are kind 6).
  virtual void Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                       const GameObjectHandle& extra) {
    (void)from, (void)kind, (void)text, (void)extra;
  }

 protected:
  ~ITextChat() = default;
};
