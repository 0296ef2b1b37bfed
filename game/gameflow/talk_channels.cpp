/*
 * Keeps the local player's talk links: it makes the player's own channel, files the channels of
 * others, and moves one entry per user through a request, a wait, a connection and a close. Update
 * does the moving each frame, while OnServerMessage only joins the session that a server
 * introduction names. The two meet in the own channel: an entry becomes connected when own_
 * reports the user's machine present. own_ and channels_ hold plain pointers, so a channel must
 * unregister before it goes.
 */
#include "game/gameflow/talk_channels.h"

#include <cstdlib>

#include "engine/net/address.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/xml/xml_document.h"

TalkEntry::TalkEntry() = default;
TalkEntry::~TalkEntry() = default;
TalkEntry::TalkEntry(TalkEntry&&) noexcept = default;
TalkEntry& TalkEntry::operator=(TalkEntry&&) noexcept = default;

TalkChannelsComponent::TalkChannelsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

const UpdatePass<TalkChannelsComponent, &TalkChannelsComponent::slot_, float, &TalkChannelsComponent::FrameUpdate>
    TalkChannelsComponent::kPass;

// Needed for a component that was attached but not deactivated; after OnDeactivated it is a second
// call on the same slot.
TalkChannelsComponent::~TalkChannelsComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void TalkChannelsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<TalkChannelsComponent>(registry, this, clearing);
}

void TalkChannelsComponent::OnAttached() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // The frame subscription comes first and does not depend on the register. The check on
  // registration_ keeps a second attach from registering "talk" twice.
  ServerAdminRegister* reg = LookupInterface<ServerAdminRegister>();
  if (reg == nullptr || registration_ != nullptr) return;
  registration_ = NamedRegistration::To(reg, "talk", this);
}

bool TalkChannelsComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void TalkChannelsComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // The sessions are left before the clearing drops the handles needed to leave them.
  for (auto& [machine, joined] : joined_) joined.second.LeaveLocalMachine();
  joined_.clear();
}

TalkEntry& TalkChannelsComponent::Entry(uint32_t user) {
  // Makes the entry on first use, where FindEntry only looks. The key is copied in because Update
  // works from entry.user.
  TalkEntry& entry = entries_[user];
  entry.user = user;
  return entry;
}

const TalkEntry* TalkChannelsComponent::FindEntry(uint32_t user) const {
  auto it = entries_.find(user);
  return it != entries_.end() ? &it->second : nullptr;
}

ITalkChannel* TalkChannelsComponent::ChannelOf(uint32_t user) const {
  auto it = channels_.find(user);
  return it != channels_.end() ? it->second : nullptr;
}

SessionHandle TalkChannelsComponent::JoinedSession(const oNet2::MachineHandle& machine) const {
  auto it = joined_.find(machine.Get());
  return it != joined_.end() ? it->second.second : SessionHandle();
}

// --- The talk interface ----------------------------------------------------------------

void TalkChannelsComponent::RegisterChannel(ITalkChannel* channel) {
  if (channel == nullptr) return;
  const auto* commander = LookupInterface<ICommanderDataService>();
  // The own channel is known by its user id, so that id must be set before it registers; otherwise
  // it would be filed among the others. It stays out of channels_, so ChannelOf does not find it.
  if (commander != nullptr && channel->GetUserId() == commander->GetLocalUserId()) {
    own_ = channel;
  } else {
    channels_[channel->GetUserId()] = channel;
  }
  // Registering again, as a channel does when its id changes, replaces its stream too.
  if (auto* streams = LookupInterface<IAudioOutputStreamManager>()) channel->SetVoiceStream(streams->NewVoiceStream());
}

void TalkChannelsComponent::UnregisterChannel(ITalkChannel* channel) {
  if (channel == nullptr) return;
  if (own_ == channel) {
    own_ = nullptr;
    return;
  }
  // By the channel itself: its user id may have changed since it came.
  for (auto it = channels_.begin(); it != channels_.end(); ++it) {
    if (it->second == channel) {
      channels_.erase(it);
      return;
    }
  }
}

void TalkChannelsComponent::HangUp(uint32_t user) {
  if (ITalkChannel* channel = ChannelOf(user)) channel->LeaveChannel();
}

void TalkChannelsComponent::SetUserAudible(uint32_t user, bool on) {
  if (ITalkChannel* channel = ChannelOf(user)) channel->SetMuted(!on);
}

bool TalkChannelsComponent::IsUserAudible(uint32_t user) const {
  const ITalkChannel* channel = ChannelOf(user);
  return channel != nullptr && !channel->IsMuted();
}

std::vector<uint32_t> TalkChannelsComponent::GetWantedUsers() const {
  std::vector<uint32_t> users;
  for (const auto& [user, entry] : entries_) {
    // Goes by state, not by kind: a user no longer wanted is still listed until Update starts
    // closing the connection.
    if (entry.state == TalkEntry::kConnected && HasChannel(user)) users.push_back(user);
  }
  return users;
}

bool TalkChannelsComponent::IsChannelActive(uint32_t user) const {
  const ITalkChannel* channel = ChannelOf(user);
  return channel != nullptr && channel->IsStreamActive();
}

bool TalkChannelsComponent::IsConnected(uint32_t user) const {
  // The stored state, which follows the own channel only when Update runs; SendToUser asks the
  // channel itself.
  const TalkEntry* entry = FindEntry(user);
  return entry != nullptr && entry->state == TalkEntry::kConnected;
}

bool TalkChannelsComponent::IsWanted(uint32_t user) const {
  const TalkEntry* entry = FindEntry(user);
  return entry != nullptr && entry->kind == TalkEntry::kWanted;
}

bool TalkChannelsComponent::HasFailed(uint32_t user) const {
  const TalkEntry* entry = FindEntry(user);
  if (entry == nullptr) return false;
  // The second case is a user whose machine is connected to the own channel but whose own channel
  // has not been registered here by the time the entry's timer has run out.
  return entry->state == TalkEntry::kFailed ||
         (entry->state == TalkEntry::kConnected && !HasChannel(user) && entry->timer <= 0.0f);
}

void TalkChannelsComponent::SetChannelState(uint32_t user, bool on) {
  ITalkChannel* channel = ChannelOf(user);
  if (channel == nullptr) return;
  // Without the voice input nothing is above its activation level.
  if (on) {
    const auto* input = LookupInterface<IVoiceInputService>();
    channel->StreamControlA(input != nullptr && input->IsAboveActivationLevel());
  } else {
    channel->StreamControlB();
  }
}

std::vector<std::shared_ptr<const oStringA>> TalkChannelsComponent::GetUserQueuedPackets(uint32_t user) const {
  const ITalkChannel* channel = ChannelOf(user);
  return channel != nullptr ? channel->GetQueuedPackets() : std::vector<std::shared_ptr<const oStringA>>();
}

std::map<uint32_t, std::vector<std::shared_ptr<const oStringA>>> TalkChannelsComponent::CollectQueuedPackets() const {
  std::map<uint32_t, std::vector<std::shared_ptr<const oStringA>>> packets;
  // A user with nothing queued still gets an empty list; the own channel is not among them.
  for (const auto& [user, channel] : channels_) packets[user] = channel->GetQueuedPackets();
  return packets;
}

bool TalkChannelsComponent::SendToUser(uint32_t user, int32_t value) {
  if (own_ == nullptr || !own_->IsConnectedTo(user)) return false;
  own_->SendValueToUser(user, value);
  return true;
}

// --- Introductions ----------------------------------------------------------------------

namespace {

oStringA Child(const XmlElement& root, const char* name) {
  XmlElement* child = root.FindChild(name);
  return child != nullptr ? XmlElementRef(child).GetText(oStringA()) : oStringA();
}

}  // namespace

void TalkChannelsComponent::OnServerMessage(ServerAdmin*, const XmlElement& root) {
  oNet2::Address address;
  const oStringA headline = Child(root, "ip_headline");
  // Without the other machine's address there is nobody to talk to: no
  // machine at 0.0.0.0:0 and no session with it.
  if (!oNet2::ParseAddress(headline.Text(), address) || address.ipv4 == 0 || address.port == 0) {
    ObjectLogFormat(1, "Talk introduction without an address (\"%s\"): skipped", headline.Text());
    return;
  }
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr) return;
  const oNet2::MachineHandle machine = transport->FindOrCreateMachine(address);
  // The other ways to reach the machine go to the transport, in the order
  // it takes them; an address that is missing or does not parse is none.
  auto addressOf = [&](const char* name) {
    oNet2::Address other;
    const oStringA text = Child(root, name);
    if (text.IsEmpty() || !oNet2::ParseAddress(text.Text(), other)) other = oNet2::Address();
    return other;
  };
  const oStringA rc = Child(root, "rc");
  const auto boolOf = [&](const char* name) {
    XmlElement* child = root.FindChild(name);
    return child != nullptr && XmlElementRef(child).GetTextBool(false);
  };
  // A missing rc gives 0, since strtoul finds no digits in an empty text, and a missing flag gives
  // false.
  machine->ApplyRoute(addressOf("ip_lan"), addressOf("ip_turns"), addressOf("ip_turnr"),
                      static_cast<uint32_t>(std::strtoul(rc.Text(), nullptr, 10)), boolOf("isUpnp"),
                      boolOf("bSingleNat"));
  const oStringA comms = Child(root, "commsID");
  const uint64_t sessionId = comms.IsEmpty() ? 0 : std::strtoull(comms.Text(), nullptr, 10);
  SessionHandle session = context->FindOrCreateSession(sessionId, oStringA("Talk"));
  session.JoinLocalMachine();
  session.AddMachine(machine);
  // Keyed by machine, so a later introduction of the same one replaces the entry. No TalkEntry
  // changes here: Update sees the connection once the other side has announced itself.
  joined_[machine.Get()] = {machine, session};
}

// --- The frame --------------------------------------------------------------------------

void TalkChannelsComponent::MakeOwnChannel() {
  const auto* commander = LookupInterface<ICommanderDataService>();
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (commander == nullptr || context == nullptr || spawner == nullptr) return;
  const uint64_t talkSession = commander->GetTalkSessionId();
  // Nothing has been made or joined up to this point, so a return here leaves nothing behind and
  // Update tries again next frame. An id of 0 counts as no session.
  if (talkSession == 0 || !context->GetIdProvider().CanAllocate()) return;
  myTalk_ = context->FindOrCreateSession(talkSession, oStringA("MyTalk"));
  myTalk_.JoinLocalMachine();
  const ObjectId id = context->GetIdProvider().AllocateId();
  // Once this handle is set Update stops calling, so what follows gets a single try.
  ownObject_ = spawner->CreateObjectWithId("TalkChannel", id, GameObjectHandle());
  GameObject* object = GameObject::FromHandle(ownObject_);
  if (object == nullptr) return;
  object->GoLive();
  // The user id is given once the object's starting values are fixed (at
  // its going live), so that it differs from what every copy starts from
  // and travels to them; the channel registers only later, when it is
  // activated.
  if (auto* channel = static_cast<ITalkChannel*>(object->QueryInterface(InterfaceIdFor<ITalkChannel>()))) {
    channel->SetUserId(commander->GetLocalUserId());
  }
  myTalk_.AddObject(ownObject_);
}

void TalkChannelsComponent::Update(float dt) {
  if (!ownObject_.IsSet()) MakeOwnChannel();
  // own_ is set when the own channel registers on activation, not when it is made. Until then
  // timers stand still and no requests go out.
  if (own_ == nullptr) return;
  for (auto& [user, entry] : entries_) {
    if (entry.timer > 0.0f) entry.timer -= dt;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    TalkEntry& entry = it->second;
    const bool connected = own_->IsConnectedTo(entry.user);
    const bool timedOut = entry.timer <= 0.0f;
    bool remove = false;
    switch (entry.state) {
      case TalkEntry::kRequested:
        // The request's Update is called only while it is unfinished, and a true result is read as
        // finished. Success leads to waiting, since the connection still depends on the other
        // machine announcing itself.
        if (entry.request != nullptr && (entry.request->IsFinished() || entry.request->Update())) {
          const bool ok = entry.request->Succeeded();
          entry.state = ok ? TalkEntry::kWaiting : TalkEntry::kFailed;
          entry.timer = ok ? kRetry : kFailedRetry;
        }
        break;
      case TalkEntry::kWaiting:
        if (connected) {
          entry.timer = kRetry;
          entry.state = TalkEntry::kConnected;
        } else if (timedOut) {
          // The timer starts again on giving up, so an answered request that brings nobody is
          // followed by the next one after two kRetry spans: one here and one in kIdle.
          entry.timer = kRetry;
          entry.state = TalkEntry::kIdle;
        }
        break;
      case TalkEntry::kConnected:
        if (connected) {
          if (entry.kind != TalkEntry::kWanted) {
            own_->AskToClose(entry.user);
            entry.timer = kRetry;
            entry.state = TalkEntry::kClosing;
          }
        } else {
          entry.timer = kRetry;
          entry.state = TalkEntry::kIdle;
        }
        break;
      case TalkEntry::kClosing:
        if (!connected) {
          entry.state = TalkEntry::kIdle;
        } else if (timedOut) {
          // Back to kConnected, where the next frame asks again if the user is still unwanted; if
          // wanted by now, the connection simply stays.
          entry.state = TalkEntry::kConnected;
        }
        break;
      case TalkEntry::kIdle:
      case TalkEntry::kFailed:
        // Tested first, so a user who connects without a request from this side is taken up too,
        // even while a failure is being waited out. An unwanted one is then closed from
        // kConnected.
        if (connected) {
          entry.timer = kRetry;
          entry.state = TalkEntry::kConnected;
        } else if (entry.kind != TalkEntry::kWanted) {
          remove = true;
        } else {
          if (entry.request == nullptr) {
            WebRequestContext context;
            context.login = LookupInterface<oWeb::IWebApiLogin>();
            entry.request = std::make_unique<GameWebRequest>(context, GameEndpoint::kUserTalk);
          }
          // A request still under way is waited for, not sent twice.
          if (entry.request->IsPending()) {
            entry.state = TalkEntry::kRequested;
          } else if (timedOut) {
            entry.request->Send(WebRequestParams::UserTalk(entry.user));
            entry.state = TalkEntry::kRequested;
          }
        }
        break;
      default:
        break;
    }
    // The removal waits until the switch is done, as erasing destroys the entry that the reference
    // points to; erase then gives the next position.
    it = remove ? entries_.erase(it) : std::next(it);
  }
}
