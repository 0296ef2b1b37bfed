// TalkChannelComponent (factory key 0x83E8094A): the main component of a
// player's "TalkChannel" object, which lives in that player's "MyTalk"
// session; other players' clients join the session and hold copies. The
// owning client (the object's authority) keeps the machines of the users
// who announced themselves; the remote methods carry chat, voice packets,
// stream controls and small values to every holder or to one user's
// machine. Each copy feeds what it receives into its voice stream (none
// headless: nothing is queued then).
//
// Methods 0 to 5 act only on copies, AnnounceUser only on the authority,
// UserMessage on any machine; a call from outside is read by the method's
// argument readers, which check every size against the call's bits.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/gameflow/talk_channels.h"
#include "game/interfaces/voice_services.h"
#include "src/core/text/string.h"

class TalkChannelComponent final : public ComponentBase, public ITalkChannel {
 public:
  static constexpr uint32_t kFactoryKey = 0x83E8094Au;
  static constexpr uint32_t kNoUser = 0xFFFFFFFFu;
  static constexpr uint32_t kMethodCount = 8;
  // Method indices.
  static constexpr uint32_t kChatText = 0;
  static constexpr uint32_t kVoicePacket = 1;
  static constexpr uint32_t kStreamControlA = 2;
  static constexpr uint32_t kStreamControlB = 3;
  static constexpr uint32_t kUserValue = 4;
  static constexpr uint32_t kCloseRequest = 5;
  static constexpr uint32_t kAnnounceUser = 6;
  static constexpr uint32_t kUserMessage = 7;
  // Every machine that holds the object.
  static constexpr uint32_t kRouteHolders = 14;

  TalkChannelComponent(GameObject* owner, const void* data);
  ~TalkChannelComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The user id, then the eight methods.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // Registers with the talk channels; a copy announces its user to the
  // authority.
  void OnActivated() override;
  // A copy announces its user gone (the player's own channel tells the
  // comms component that the local commander left it); the channel leaves
  // the talk channels and lets its stream go.
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  // A copy whose user id arrived after its activation registers again
  // under that id.
  void OnVariablesReceived() override;

  // ITalkChannel.
  void SetMuted(bool muted) override { muted_ = muted; }
  bool IsMuted() const override { return muted_; }
  bool IsConnectedTo(uint32_t user) const override;
  void AskToClose(uint32_t user) override;
  void LeaveChannel() override;
  bool IsStreamActive() const override { return stream_ != nullptr && stream_->IsActive(); }
  void StreamControlA(bool on) override;
  void StreamControlB() override;
  void SendValueToUser(uint32_t user, int32_t value) override;
  void SendValueToWantedUsers(bool value) override;
  // The line goes with the player's display name (empty when none).
  bool SendTextToUser(uint32_t user, const oStringA& text) override;
  void SetVoiceStream(const VoiceStreamRef& stream) override { stream_ = stream; }
  std::vector<std::shared_ptr<const oStringA>> GetQueuedPackets() const override;
  void SetUserId(uint32_t user) override { user_ = user; }
  uint32_t GetUserId() const override { return user_; }

  // Sending: chat and voice packets to every holder, or voice packets to
  // the listed users; each packet takes the next sequence number.
  void SendChatText(uint32_t sender, const oStringA& text, const oStringA& name);
  void SendVoicePacket(const oStringA& data);
  void SendVoicePacketTo(const std::vector<uint32_t>& users, const oStringA& data);

  uint8_t LastSequence() const { return lastSequence_; }
  const std::map<uint32_t, oNet2::MachineHandle>& Connections() const { return connections_; }
  const VoiceStreamRef& Stream() const { return stream_; }

  // Receipt, as the methods run it (the sending machine is the call's). A
  // chat line is shown as a comms text and reaches the comms panel as a
  // line from the channel's owner (its user id, not the one the call
  // names) under the name the call carries.
  void ReceiveChatText(uint32_t sender, const oStringA& text, const oStringA& name);
  void ReceiveVoicePacket(uint8_t sequence, const oStringA& data);
  // A member joining or leaving: entered in (or taken out of) the
  // connections, and reported to the comms component.
  void ReceiveAnnounceUser(const oNet2::MachineHandle& sender, uint32_t user, bool present);

 private:
  template <class... Args>
  TypedRemoteMethod<Args...>* Handler(uint32_t index) const;
  bool IsAuthorityHere() const;
  uint32_t LocalUser() const;
  TalkChannelsComponent* Channels() const;

  std::vector<RemoteMethodHandler*> handlers_;
  uint32_t user_ = kNoUser;
  uint8_t lastSequence_ = 0;
  VoiceStreamRef stream_;
  bool muted_ = true;
  std::map<uint32_t, oNet2::MachineHandle> connections_;
  TalkChannelsComponent* registeredWith_ = nullptr;
  uint32_t registeredUser_ = kNoUser;
};
