// Talk channels: every client owns one replicated "TalkChannel" object in a
// session of its own ("MyTalk"); other players who want to talk to it join
// that session. TalkChannelsComponent keeps the table of the users the
// player wants to reach: for each it asks the web API to introduce the two
// machines ("user/talk"), waits until its own channel reports a connection
// to the user, and keeps it open, retrying every 15 s (60 s after a
// failure). The server's "talk" introduction names the other machine and
// the session to join.
//
// The voice side (input level, output streams) is the audio's: without it
// channels get no voice stream, queue nothing and report no voice activity.
//
// The component runs its update from the frame-update hub while it is
// attached (from its attach hook to its deactivation).
//
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/session.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/voice_services.h"
#include "src/core/app/subscriber_hub.h"

class GameWebRequest;

// The channel interface of a "TalkChannel" object: what the talk channels
// ask of a channel.
class ITalkChannel {
 public:
  static constexpr const char* kInterfaceName = "ITalkChannel";
  virtual void SetMuted(bool muted) = 0;
  virtual bool IsMuted() const = 0;
  // The user's machine announced itself and is a member of the channel's
  // session.
  virtual bool IsConnectedTo(uint32_t user) const = 0;
  // Asks the user's machine to leave the channel.
  virtual void AskToClose(uint32_t user) = 0;
  // This machine leaves the channel's session.
  virtual void LeaveChannel() = 0;
  virtual bool IsStreamActive() const = 0;
  virtual void StreamControlA(bool on) = 0;
  virtual void StreamControlB() = 0;
  virtual void SendValueToUser(uint32_t user, int32_t value) = 0;
  // Sends the value to every announced user the talk channels want.
  virtual void SendValueToWantedUsers(bool value) = 0;
  // Chat to one announced user's machine; false when the user is not there.
  virtual bool SendTextToUser(uint32_t user, const oStringA& text) = 0;
  virtual void SetVoiceStream(const VoiceStreamRef& stream) = 0;
  // The voice stream's queued packets in queue order (none without one).
  virtual std::vector<std::shared_ptr<const oStringA>> GetQueuedPackets() const = 0;
  virtual void SetUserId(uint32_t user) = 0;
  virtual uint32_t GetUserId() const = 0;

 protected:
  ~ITalkChannel() = default;
};

// One wanted or known user.
struct TalkEntry {
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kRequested = 1;
  static constexpr uint32_t kWaiting = 2;
  static constexpr uint32_t kConnected = 3;
  static constexpr uint32_t kClosing = 4;
  static constexpr uint32_t kFailed = 5;
  static constexpr uint32_t kWanted = 3;

  TalkEntry();
  ~TalkEntry();
  TalkEntry(TalkEntry&&) noexcept;
  TalkEntry& operator=(TalkEntry&&) noexcept;

  uint32_t user = 0;
  uint32_t state = kIdle;
  uint32_t kind = 0;
  std::unique_ptr<GameWebRequest> request;
  float timer = 0.0f;
};

class TalkChannelsComponent final : public ComponentBase, public IServerMessageHandler {
 public:
  static constexpr const char* kInterfaceName = "TalkChannels";
  // Known to data as "TalkChannelManager".
  static constexpr uint32_t kFactoryKey = 0x5B393105u;
  static constexpr float kRetry = 15.0f;
  static constexpr float kFailedRetry = 60.0f;

  TalkChannelsComponent(GameObject* owner, const void* data);
  ~TalkChannelsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Registers the "talk" handler with the server admin register.
  void OnAttached() override;
  // This machine leaves every joined talk session; the update stops.
  void OnDeactivated() override;

  // One frame: makes the own channel once a talk session id and object ids
  // are there, then runs every entry's state.
  void Update(float dt);
  // The frame-update hub's call: the update, staying subscribed.
  bool FrameUpdate(float dt);
  bool IsSubscribed() const { return slot_.GetState() != SubscriberSlot::kNone; }

  // The talk interface. A registered channel gets a new voice stream when
  // the audio side makes them.
  void RegisterChannel(ITalkChannel* channel);
  void UnregisterChannel(ITalkChannel* channel);
  void WantUser(uint32_t user) { Entry(user).kind = TalkEntry::kWanted; }
  void DropUser(uint32_t user) { Entry(user).kind = 0; }
  void HangUp(uint32_t user);
  void SetUserAudible(uint32_t user, bool on);
  bool IsUserAudible(uint32_t user) const;
  // Users connected (state 3) whose channel is registered.
  std::vector<uint32_t> GetWantedUsers() const;
  bool HasChannel(uint32_t user) const { return channels_.count(user) != 0; }
  bool IsChannelActive(uint32_t user) const;
  bool IsConnected(uint32_t user) const;
  bool IsWanted(uint32_t user) const;
  bool HasFailed(uint32_t user) const;
  ITalkChannel* GetOwnChannel() const { return own_; }
  // On: the first stream control with the voice input's activity; off: the
  // second.
  void SetChannelState(uint32_t user, bool on);
  std::vector<std::shared_ptr<const oStringA>> GetUserQueuedPackets(uint32_t user) const;
  std::map<uint32_t, std::vector<std::shared_ptr<const oStringA>>> CollectQueuedPackets() const;
  bool SendToUser(uint32_t user, int32_t value);
  bool HasOwnChannel() const { return own_ != nullptr; }

  // The server's "talk" introduction: the other machine and the session it
  // names join; an introduction without the machine's address is skipped.
  void OnServerMessage(ServerAdmin* context, const XmlElement& root) override;

  const TalkEntry* FindEntry(uint32_t user) const;
  const SessionHandle& MyTalk() const { return myTalk_; }
  const GameObjectHandle& OwnChannelObject() const { return ownObject_; }
  SessionHandle JoinedSession(const oNet2::MachineHandle& machine) const;

 private:
  TalkEntry& Entry(uint32_t user);
  void MakeOwnChannel();
  ITalkChannel* ChannelOf(uint32_t user) const;

  std::unique_ptr<NamedRegistration> registration_;
  std::map<uint32_t, TalkEntry> entries_;
  std::unordered_map<const oNet2::Machine*, std::pair<oNet2::MachineHandle, SessionHandle>> joined_;
  SessionHandle myTalk_;
  GameObjectHandle ownObject_;
  ITalkChannel* own_ = nullptr;
  std::unordered_map<uint32_t, ITalkChannel*> channels_;
  SubscriberSlot slot_;
  static const UpdatePass<TalkChannelsComponent, &TalkChannelsComponent::slot_, float,
                          &TalkChannelsComponent::FrameUpdate>
      kPass;
};
