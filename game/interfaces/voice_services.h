// The voice side of the game audio as the social and talk code reach it (a
// minimal declaration for the audio side to extend): the voice chat service,
// which opens voice links to other players' objects, answers and cancels
// voice requests and shows comms texts; the comms audio service, which plays
// the voice notification sound; the voice input's activity; the output
// streams the talk channels feed with the voice packets they receive.
// Headless none of them exists: callers do without, and a channel without a
// stream queues nothing.
// Game thread, except a stream's active flag, which the audio side writes
// from its own thread (the stream reads it under its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

  // The cues of the comms requests: a connection came up, an attempt
  // failed, and the overall voice state (idle, pending, active).
  enum class Cue : uint32_t { kConnected, kFailed, kIdle, kPending, kActive };

  virtual void PlayVoiceNotification() = 0;
  virtual void PlayCue(Cue cue) = 0;

 protected:
  ~ICommsAudioService() = default;
};

// A voice output stream: the queue of received packets (an empty packet
// marks a gap), its active flag and its controls.
class IVoiceStream {
 public:
  virtual ~IVoiceStream() = default;
  // A null packet marks a gap in the sequence.
  virtual void AppendPacket(const std::shared_ptr<const oStringA>& packet) = 0;
  virtual std::vector<std::shared_ptr<const oStringA>> QueuedPackets() const = 0;
  virtual bool IsActive() const = 0;
  virtual void ControlA(bool on) = 0;
  virtual void ControlB() = 0;
  // One user's stream state.
  virtual void SetUserValue(uint32_t user, bool value) = 0;
};
using VoiceStreamRef = std::shared_ptr<IVoiceStream>;

class IAudioOutputStreamManager {
 public:
  static constexpr const char* kInterfaceName = "AudioOutputStreamManager";
  virtual VoiceStreamRef NewVoiceStream() = 0;
  // The manager has taken its template and can make streams.
  virtual bool IsReady() const { return true; }

 protected:
  ~IAudioOutputStreamManager() = default;
};

class IVoiceInputService {
 public:
  static constexpr const char* kInterfaceName = "VoiceInputService";
  // The local voice input is above its activation level.
  virtual bool IsAboveActivationLevel() const = 0;

 protected:
  ~IVoiceInputService() = default;
};

// The network side of the local player's voice: each encoded packet of the
// microphone, oldest first, and whether the player is talking (told on
// change).
class IVoiceTransport {
 public:
  static constexpr const char* kInterfaceName = "VoiceTransport";
  virtual void SendVoicePacket(const std::shared_ptr<const oStringA>& packet) = 0;
  virtual void SetTalking(bool talking) = 0;

 protected:
  ~IVoiceTransport() = default;
};

// The user interface's notifications as the comms code reaches it (a
// minimal declaration for the interface side to extend): a localisation
// token and a flag (the comms code passes 1), the chat display, the roster
// of the player's talk channel, and the voice indicator of a commander
// (kind 0: their channel reached us; kind 1: they are talking).
class IUserNotifications {
 public:
  static constexpr const char* kInterfaceName = "UserNotifications";
  static constexpr uint32_t kIndicatorChannel = 0;
  static constexpr uint32_t kIndicatorTalking = 1;
  virtual void Notify(const oStringA& token, uint32_t flag) = 0;
  virtual void ShowChat(const oStringA& text) = 0;
  virtual void ClearChannelRoster() = 0;
  virtual void RemoveFromChannelRoster(uint32_t member) = 0;
  virtual void SetVoiceIndicator(uint32_t commander, uint32_t kind, bool on) = 0;

 protected:
  ~IUserNotifications() = default;
};
