// ITextChat: a ship's text chat, the ship-to-ship text channel. Other
// components send through it a localisation token of a message kind to one
// target ship, or to the ship's chat participants (ChatContactSet), with
// an extra handle (null for none); the recipient's chat delivers it on the
// machine with authority over the recipient to its listeners
// (ITextChatListener). Deliver and DeliverNotice are the recipient's side.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ITextChatListener {
 public:
  virtual void OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                          const GameObjectHandle& extra) = 0;

 protected:
  ~ITextChatListener() = default;
};

class ITextChat {
 public:
  static constexpr const char* kInterfaceName = "ITextChat";
  // A line a player typed (shown as it is, never translated).
  static constexpr int32_t kPlayerLineKind = 0;
  static constexpr int32_t kChatterKind = 5;
  virtual void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
                      const GameObjectHandle& extra) = 0;
  virtual void SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle& extra) = 0;
  // Listeners hear each delivered text in the order they were added; a
  // listener is kept once.
  virtual void AddListener(ITextChatListener* listener) { (void)listener; }
  virtual void RemoveListener(ITextChatListener* listener) { (void)listener; }
  // A message to this ship's own pilot from another object (a station's
  // messages are kind 6).
  virtual void Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                       const GameObjectHandle& extra) {
    (void)from, (void)kind, (void)text, (void)extra;
  }
  virtual void DeliverNotice(const GameObjectHandle& from, int32_t kind) { (void)from, (void)kind; }

 protected:
  ~ITextChat() = default;
};

// The ships a ship's chat participants are (a ship service; declared
// minimal for its owner to extend).
class ChatContactSet {
 public:
  static constexpr const char* kInterfaceName = "ChatContactSet";
  virtual std::vector<GameObjectHandle> GetContacts() const = 0;

 protected:
  ~ChatContactSet() = default;
};
