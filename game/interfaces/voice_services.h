// The voice side of the game audio as the social and talk code reach it (a
// minimal declaration for the audio side to extend): the voice chat service,
// which opens voice links to other players' objects, answers and cancels
// voice requests and shows comms texts, and the comms audio service, which
// plays the voice notification sound. Headless neither exists and callers
// do without.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IVoiceChatService {
 public:
  static constexpr const char* kInterfaceName = "VoiceChatService";

  virtual void OpenVoiceLink(const GameObjectHandle& peer) = 0;
  // Tells the peer its voice request is declined.
  virtual void DeclineVoiceRequest(const GameObjectHandle& peer) = 0;
  virtual void CancelVoiceRequest(const GameObjectHandle& peer) = 0;
  // A comms message; the social code passes the flag 1.
  virtual void ShowCommsText(const oStringA& text, uint32_t flag) = 0;
  // The local user went away; a peer went away.
  virtual void LocalUserLeft() = 0;
  virtual void PeerLeft(const GameObjectHandle& peer) = 0;

 protected:
  ~IVoiceChatService() = default;
};

class ICommsAudioService {
 public:
  static constexpr const char* kInterfaceName = "CommsAudioService";

  virtual void PlayVoiceNotification() = 0;

 protected:
  ~ICommsAudioService() = default;
};
