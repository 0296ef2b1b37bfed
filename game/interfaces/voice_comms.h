// IVoiceCommsService: the voice comms side as the comms panel's chat asks
// it about other players (a minimal declaration for the voice side to
// extend): mute state, the peer test (a friend of the player), a second
// relation test, the voice comms group, players by name, the voice
// conversation and its state, and the two voice actions of the player
// pop-up. IChatLogRecorder keeps the received chat for player reports.
// Player ids are the web API's user ids; -1 names nobody.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IVoiceCommsService {
 public:
  static constexpr const char* kInterfaceName = "IVoiceCommsService";

  virtual bool IsMuted(int32_t player) const = 0;
  virtual bool IsPeer(int32_t player) const = 0;
  virtual bool IsRelated(int32_t player) const = 0;
  virtual int32_t VoiceGroupMembers() const = 0;
  // A player whose name begins the text, without regard to case: the id
  // and the matched name; -1 when none.
  virtual int32_t FindPlayerByName(const oStringA& text, oStringA* matched) const = 0;
  virtual bool IsInCall(int32_t player) const = 0;
  // 1 a request of ours waits, 2 theirs waits for our answer, 3 and 4 a
  // conversation opens or runs; other values none.
  virtual int32_t VoiceState(int32_t player) const = 0;
  virtual bool CanBeMuted(int32_t player) const = 0;
  virtual void SetMuted(int32_t player, bool muted) = 0;
  // The pop-up's voice entries: 1 request or accept, 2 cancel, decline or
  // close.
  virtual void VoiceAction(int32_t action, int32_t player, const GameObjectHandle& ship) = 0;

 protected:
  ~IVoiceCommsService() = default;
};

class IChatLogRecorder {
 public:
  static constexpr const char* kInterfaceName = "IChatLogRecorder";
  // One line at a game time, with its direction word ("received") and the
  // other player's id.
  virtual void Record(double seconds, const char* word, int32_t player, const oStringA& text) = 0;

 protected:
  ~IChatLogRecorder() = default;
};

// The text chat's way out to other players (the social component offers
// it on the root and sends through the player's talk channel): one line to
// a player by id; false when it could not be sent or queued.
class ITextChatSender {
 public:
  static constexpr const char* kInterfaceName = "ITextChatSender";
  virtual bool SendChatText(int32_t player, const oStringA& text) = 0;

 protected:
  ~ITextChatSender() = default;
};
