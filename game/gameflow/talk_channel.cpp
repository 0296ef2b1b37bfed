/*
 * Carries one player's talk between machines through eight remote methods on a replicated object.
 * On the authority, connections_ maps each announced user to the machine its announcement came
 * from, and the calls to a single user go through that map. Copies announce themselves on
 * activation and take it back on deactivation; the voice they receive goes into the stream that
 * the talk channels component hands out at registration. lastSequence_ counts sent packets on the
 * sending side and holds the last received number on a copy.
 */
#include "game/gameflow/talk_channel.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/gameflow/comms_component.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"

TalkChannelComponent::TalkChannelComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// OnDeactivated clears registeredWith_, so this acts only when the channel goes without it. The
// pointer is used only while the look-up still finds the same component, and UnregisterChannel
// compares the channel's address without calling into it, which matters for an object half
// destroyed.
TalkChannelComponent::~TalkChannelComponent() {
  if (registeredWith_ != nullptr && registeredWith_ == Channels()) registeredWith_->UnregisterChannel(this);
}

void TalkChannelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITalkChannel>(registry, this, clearing);
  RegisterInterface<TalkChannelComponent>(registry, this, clearing);
}

TalkChannelsComponent* TalkChannelComponent::Channels() const { return LookupInterface<TalkChannelsComponent>(); }

uint32_t TalkChannelComponent::LocalUser() const {
  const auto* commander = LookupInterface<ICommanderDataService>();
  return commander != nullptr ? commander->GetLocalUserId() : kNoUser;
}

bool TalkChannelComponent::IsAuthorityHere() const { return GetOwnerHandle().HasLocalAuthority(); }

// The cast is unchecked: Args must be exactly the types the method was registered with under that
// index. Before RegisterVariables has run the list is empty, so the result is null and the callers
// send nothing.
template <class... Args>
TypedRemoteMethod<Args...>* TalkChannelComponent::Handler(uint32_t index) const {
  return index < handlers_.size() ? static_cast<TypedRemoteMethod<Args...>*>(handlers_[index]) : nullptr;
}

namespace {

template <class... Args, class F>
TypedRemoteMethod<Args...>* AddChannelHandler(MessageDispatcher& d, uint32_t deliveryClass, uint32_t route, F method) {
  return d.AddRemoteHandler<Args...>(deliveryClass, route, std::function<void(const Args&...)>(std::move(method)));
}

}  // namespace

void TalkChannelComponent::RegisterVariables(MessageDispatcher& d) {
  d.AddVariable(&user_);
  // A handler's place in the list is its method index, so the order below must match the constants
  // kChatText (0) to kUserMessage (7). Clearing first keeps that true if the variables are
  // registered again.
  handlers_.clear();
  // Methods 0 to 5 run on copies only.
  handlers_.push_back(AddChannelHandler<uint32_t, oStringA, oStringA>(
      d, 2, kRouteHolders, [this](const uint32_t& sender, const oStringA& text, const oStringA& name) {
        if (!IsAuthorityHere()) ReceiveChatText(sender, text, name);
      }));
  handlers_.push_back(
      AddChannelHandler<uint8_t, oStringA>(d, 2, kRouteHolders, [this](const uint8_t& sequence, const oStringA& data) {
        if (!IsAuthorityHere()) ReceiveVoicePacket(sequence, data);
      }));
  handlers_.push_back(AddChannelHandler<bool>(d, 0, kRouteHolders, [this](const bool& on) {
    if (!IsAuthorityHere() && stream_ != nullptr) stream_->ControlA(on);
  }));
  handlers_.push_back(AddChannelHandler<>(d, 0, kRouteHolders, [this]() {
    if (IsAuthorityHere()) return;
    // The sender starts its numbers again.
    lastSequence_ = 0;
    if (stream_ != nullptr) stream_->ControlB();
  }));
  handlers_.push_back(
      AddChannelHandler<bool, uint32_t>(d, 0, kRouteHolders, [this](const bool& value, const uint32_t& sender) {
        if (!IsAuthorityHere() && stream_ != nullptr) stream_->SetUserValue(sender, value);
      }));
  handlers_.push_back(AddChannelHandler<uint32_t>(d, 0, kRouteHolders, [this](const uint32_t& sender) {
    if (IsAuthorityHere()) return;
    LeaveChannel();
    if (auto* social = LookupInterface<CommsComponent>()) social->ForgetVoicePeer(sender, GameObjectHandle());
  }));
  // 6 on the authority only, 7 anywhere.
  handlers_.push_back(
      AddChannelHandler<uint32_t, bool>(d, 0, kRouteAuthority, [this](const uint32_t& user, const bool& present) {
        // The machine to record is the one the running call came from, which its arguments do not
        // carry; without a reader there is no sender, and the announcement is dropped.
        ReplicationReader* reader = CurrentCallReader();
        if (IsAuthorityHere() && reader != nullptr) ReceiveAnnounceUser(reader->SenderHandle(), user, present);
      }));
  handlers_.push_back(
      AddChannelHandler<uint32_t, int32_t>(d, 0, kRouteAuthority, [this](const uint32_t& sender, const int32_t& value) {
        if (auto* social = LookupInterface<CommsComponent>()) social->ReceiveUserMessage(sender, value);
      }));
}

// RegisterChannel files the channel under its present user id, and registeredUser_ remembers which
// one that was. A copy activated before its id has arrived is filed under kNoUser until
// OnVariablesReceived moves it.
void TalkChannelComponent::OnActivated() {
  if (TalkChannelsComponent* channels = Channels()) {
    channels->RegisterChannel(this);
    registeredWith_ = channels;
    registeredUser_ = user_;
  }
  if (IsAuthorityHere()) return;
  if (auto* announce = Handler<uint32_t, bool>(kAnnounceUser)) announce->Call(LocalUser(), true);
}

void TalkChannelComponent::OnDeactivated() {
  if (!IsAuthorityHere()) {
    if (auto* announce = Handler<uint32_t, bool>(kAnnounceUser)) announce->Call(LocalUser(), false);
  } else if (auto* social = LookupInterface<CommsComponent>()) {
    // The player's own channel goes: the local commander leaves it.
    social->OnChannelMemberLeft(LocalUser());
  }
  if (registeredWith_ != nullptr && registeredWith_ == Channels()) registeredWith_->UnregisterChannel(this);
  registeredWith_ = nullptr;
  stream_.reset();
}

void TalkChannelComponent::OnVariablesReceived() {
  if (registeredWith_ == nullptr || registeredUser_ == user_ || registeredWith_ != Channels()) return;
  // Unregistering comes first because UnregisterChannel removes the first entry that points to
  // this channel: with the old and the new entry both present it could take out the new one.
  registeredWith_->UnregisterChannel(this);
  registeredWith_->RegisterChannel(this);
  registeredUser_ = user_;
}

void TalkChannelComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* d = GetNetObjectService()) d->MarkChanged(&user_);
}

// --- The channel interface ------------------------------------------------------------------

bool TalkChannelComponent::IsConnectedTo(uint32_t user) const {
  // An announcement alone is not enough: the user's machine must still be in the object's first
  // session. A machine that drops out without announcing it therefore counts as not connected,
  // though its entry stays in the map.
  auto it = connections_.find(user);
  if (it == connections_.end()) return false;
  const NetObjectRecord* record = GetOwnerHandle().Record();
  if (record == nullptr || record->Sessions().empty()) return false;
  return SessionHandle(record->Sessions().front()).HasMember(it->second);
}

// Only a request: the entry stays in connections_ until the other side announces itself gone. The
// user's copy answers by leaving the session and forgetting the voice peer named by user_.
void TalkChannelComponent::AskToClose(uint32_t user) {
  auto it = connections_.find(user);
  auto* close = Handler<uint32_t>(kCloseRequest);
  if (it != connections_.end() && close != nullptr) close->SendToAny(it->second, user_);
}

void TalkChannelComponent::LeaveChannel() {
  const NetObjectRecord* record = GetOwnerHandle().Record();
  if (record == nullptr || record->Sessions().empty()) return;
  SessionHandle(record->Sessions().front()).LeaveLocalMachine();
}

void TalkChannelComponent::StreamControlA(bool on) {
  if (auto* control = Handler<bool>(kStreamControlA)) control->Call(on);
}

void TalkChannelComponent::StreamControlB() {
  if (auto* control = Handler<>(kStreamControlB)) control->Call();
  // Both ends go back to 0, so the next packet is sent as 1, the number the copies then expect.
  lastSequence_ = 0;
}

void TalkChannelComponent::SendValueToUser(uint32_t user, int32_t value) {
  auto it = connections_.find(user);
  auto* message = Handler<uint32_t, int32_t>(kUserMessage);
  if (it != connections_.end() && message != nullptr) message->SendToAny(it->second, user_, value);
}

void TalkChannelComponent::SendValueToWantedUsers(bool value) {
  TalkChannelsComponent* channels = Channels();
  auto* send = Handler<bool, uint32_t>(kUserValue);
  if (channels == nullptr || send == nullptr) return;
  const std::vector<uint32_t> wanted = channels->GetWantedUsers();
  for (const auto& [user, machine] : connections_) {
    if (std::find(wanted.begin(), wanted.end(), user) != wanted.end()) send->SendToAny(machine, value, user_);
  }
}

// True means that the call was handed over for an announced user, not that the line arrived.
bool TalkChannelComponent::SendTextToUser(uint32_t user, const oStringA& text) {
  auto it = connections_.find(user);
  auto* chat = Handler<uint32_t, oStringA, oStringA>(kChatText);
  if (it == connections_.end() || chat == nullptr) return false;
  // The player's name goes with the line, for the other's log.
  const auto* commander = LookupInterface<ICommanderDataService>();
  const oStringA* name = commander != nullptr ? commander->GetDisplayName() : nullptr;
  chat->SendToAny(it->second, user_, text, name != nullptr ? *name : oStringA());
  return true;
}

std::vector<std::shared_ptr<const oStringA>> TalkChannelComponent::GetQueuedPackets() const {
  return stream_ != nullptr ? stream_->QueuedPackets() : std::vector<std::shared_ptr<const oStringA>>();
}

void TalkChannelComponent::SendChatText(uint32_t sender, const oStringA& text, const oStringA& name) {
  if (auto* chat = Handler<uint32_t, oStringA, oStringA>(kChatText)) chat->Call(sender, text, name);
}

void TalkChannelComponent::SendVoicePacket(const oStringA& data) {
  auto* packet = Handler<uint8_t, oStringA>(kVoicePacket);
  if (packet == nullptr) return;
  ++lastSequence_;
  packet->Call(lastSequence_, data);
}

void TalkChannelComponent::SendVoicePacketTo(const std::vector<uint32_t>& users, const oStringA& data) {
  auto* packet = Handler<uint8_t, oStringA>(kVoicePacket);
  if (packet == nullptr) return;
  // One number serves all the listed users. A user left out misses it: a copy that got 4, is
  // skipped for 5 and then gets 6 appends a gap marker first.
  ++lastSequence_;
  for (uint32_t user : users) {
    auto it = connections_.find(user);
    if (it != connections_.end()) packet->SendToAny(it->second, lastSequence_, data);
  }
}

// --- Receipt --------------------------------------------------------------------------------------

void TalkChannelComponent::ReceiveChatText(uint32_t, const oStringA& text, const oStringA& name) {
  if (auto* chat = LookupInterface<IVoiceChatService>()) chat->ShowCommsText(oStringA("&") + text, 0);
  // The line is the channel's owner's, whatever id the call names: the
  // comms panel logs it as theirs (shown literally) and can reply to them.
  if (auto* panel = LookupInterface<ICommsPanel>()) {
    panel->OnChatMessageReceived(user_ == kNoUser ? -1 : static_cast<int32_t>(user_), GameObjectHandle(), name, text,
                                 false, false);
  }
}

void TalkChannelComponent::ReceiveVoicePacket(uint8_t sequence, const oStringA& data) {
  // With 7 as the last number, 8 is appended alone, while 10 puts a single null before its packet,
  // however many were lost. A repeated number counts as a gap too.
  if (!muted_ && stream_ != nullptr) {
    // A number other than the next one (255 wrapping to 0) marks a gap.
    if (sequence != static_cast<uint8_t>(lastSequence_ + 1)) stream_->AppendPacket(nullptr);
    stream_->AppendPacket(std::make_shared<const oStringA>(data));
  }
  // Kept up while muted as well, so that unmuting in the middle of a run does not look like a gap.
  lastSequence_ = sequence;
}

void TalkChannelComponent::ReceiveAnnounceUser(const oNet2::MachineHandle& sender, uint32_t user, bool present) {
  auto* social = LookupInterface<CommsComponent>();
  if (present) {
    // The map is changed before the comms component is told, so a look at the connections from
    // there already sees the new state. A repeated announcement replaces the machine.
    connections_[user] = sender;
    if (social != nullptr) social->OnChannelMemberJoined(user);
  } else {
    connections_.erase(user);
    if (social != nullptr) social->OnChannelMemberLeft(user);
  }
}
