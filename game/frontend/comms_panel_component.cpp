/*
 * Ties the comms panel's movies, the ship's text chat and the server's announcements to the one
 * CommsChat it owns, and serves that chat as its host. Typed lines and pop-up choices come in
 * through the handlers, ship lines through the ear, and the log goes out through proxy_, which
 * belongs to the own movie or to one attached over it. OnAttached reads the record,
 * ReadinessPhase1 makes the own movie's binding, OnActivated opens it and subscribes the frame
 * update, and OnDeactivated takes both down. While subscribed, Update drives the log pump, the
 * held chat log request and the timed releases.
 */
#include "game/frontend/comms_panel_component.h"

#include <utility>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/comms_data.h"
#include "game/frontend/record_names.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/server_messages.h"
#include "game/interfaces/ui_sound_events.h"
#include "game/interfaces/voice_comms.h"
#include "src/core/xml/xml_document.h"

namespace comms_panel_detail {

using PanelProxy = ScreenProxy<UIMethodLists::kCommsPanel>;

// Subscribing and unsubscribing both name this one pass, which binds slot_ to Update.
const UpdatePass<CommsPanelComponent, &CommsPanelComponent::slot_, float, &CommsPanelComponent::Update> kPanelPass;

// Null when there is no player service, or when the local ship offers no live sensor contacts. The
// map belongs to the ship's contacts, so callers look it up anew for each search instead of
// keeping the pointer.
const RadarContactMap* ShipContacts(const ComponentBase& panel) {
  const auto* players = panel.LookupInterface<IPlayerService>();
  if (players == nullptr) return nullptr;
  const GameObjectHandle ship = players->GetLocalShip();
  const auto* contacts = ship.GetLiveInterface<ISensorContacts>();
  return contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
}

}  // namespace comms_panel_detail

// Leaves `unchanged` out: CacheGroupEntry writes that mark on its stored copy, and it says nothing
// about the content.
bool CommsGroupEntry::SameAs(const CommsGroupEntry& other) const {
  return id == other.id && key == other.key && value == other.value && text == other.text &&
         flags[0] == other.flags[0] && flags[1] == other.flags[1] && flags[2] == other.flags[2] &&
         value64 == other.value64 && value32 == other.value32;
}

CommsPanelComponent::PanelHandlers::PanelHandlers(CommsPanelComponent* panel) : panel_(panel) {
  UIHandlerSets::AddCommsPanelHandlers(&table_);
}

void CommsPanelComponent::PanelHandlers::OnTextInput(const oStringA& text) { panel_->chat_.SendTypedLine(text); }

void CommsPanelComponent::PanelHandlers::OnGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) {
  // The movie sends the 64-bit object id in two halves, high first: b = 1 and c = 2 give
  // 4294967298. The widening cast has to come before the shift, as a 32-bit value cannot be
  // shifted by 32. An `a` of 0xFFFFFFFF becomes player id -1.
  panel_->chat_.ShowPlayerPopup(static_cast<int32_t>(a), (static_cast<uint64_t>(b) << 32) | c);
}

// The row goes on as the action itself, so it has to be the id of the pop-up entry (11 for mute,
// say), not its position in the list.
void CommsPanelComponent::PanelHandlers::OnPopupRowSelected(int32_t row) { panel_->chat_.OnPlayerActionChosen(row); }

// The chat, the handlers and the ear are all given this component's address. The chat starts
// without services because they are looked up only in OnAttached.
CommsPanelComponent::CommsPanelComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), chat_(this, nullptr, nullptr), handlers_(this), ear_(this) {}

CommsPanelComponent::~CommsPanelComponent() {
  // The hook holds `this`, so it must not outlive the component. If it has already run,
  // LetUiValuesGo has cleared hooked_ and there is nothing to remove.
  if (hooked_) UIKitSystem::RemoveShutdownHook(this);
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, comms_panel_detail::kPanelPass);
  if (shipChat_ != nullptr) shipChat_->RemoveListener(&ear_);
  shipChat_ = nullptr;
  chat_.SetLogProxies(nullptr, nullptr);
  // A screen detaches its movie before it closes it; only the own movie
  // (while the binding still holds it) is left to leave.
  UIMovieInterface* own = ownMovie_ != nullptr ? ownMovie_->Interface() : nullptr;
  if (own != nullptr && listenedTo_.count(own) != 0) own->DetachListener(&handlers_);
  listenedTo_.clear();
  if (ownMovie_ != nullptr) ownMovie_->Close();
}

void CommsPanelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICommsPanel>(registry, this, clearing);
  RegisterInterface<CommsPanelComponent>(registry, this, clearing);
}

void CommsPanelComponent::OnAttached() {
  chat_.SetServices(LookupInterface<IVoiceCommsService>(), LookupInterface<IChatLogRecorder>());
  const auto* data = static_cast<const CommsPanelComponentData*>(Data());
  // An object without a record is accepted silently: the group names stay as they are. A record
  // that is too short is logged and ignored.
  if (data == nullptr || DataBytes() == 0) return;
  if (DataBytes() < sizeof(CommsPanelComponentData)) {
    ObjectLogFormat(0, "CommsPanelComponent: the record is ignored: %u bytes, %u needed", DataBytes(),
                    static_cast<uint32_t>(sizeof(CommsPanelComponentData)));
    return;
  }
  // The names are read into locals and moved over only once both reads succeed, so a bad record
  // never leaves half of its names behind.
  std::vector<std::string> groups;
  std::string own;
  oStringA error;
  if (!ReadRecordNames(data, data->inputGroupCount, data->inputGroups, "input group names", &groups, &error) ||
      !ReadRecordName(data, data->ownInputGroup, "own input group name", &own, &error)) {
    ObjectLogFormat(0, "CommsPanelComponent: the record is ignored: %s", error.Text());
    return;
  }
  inputGroups_ = std::move(groups);
  ownInputGroup_ = std::move(own);
}

// May be called repeatedly until the panel is ready, so the interface and the binding are each
// made only once. It waits first for the UI, then for the own movie, then for the loading spinner.
bool CommsPanelComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (ui_ == nullptr) ui_ = LookupInterface<IUserInterface>();
  // A run that ships no UI: nothing to show, the panel goes on without its
  // movie.
  if (ui_ != nullptr && !ui_->IsUiReady() && ui_->IsUiMissing()) return true;
  if (ui_ == nullptr || !ui_->IsUiReady()) {
    return AppendInterfaceWait<IUserInterface>(reporter, *this, ServiceRef(InterfaceIdFor<IUserInterface>()));
  }
  if (ownMovie_ == nullptr) ownMovie_ = std::make_unique<ScreenMovieBinding>(ui_, kMovie, kMovie, kBindingName);
  ui_->ShowLoadingSpinner();
  if (!ownMovie_->IsReady()) {
    return reporter.AppendUiMovieWait(oStringA::FromFormat("Delayed by UI movie '%s' (Loading)", kMovie));
  }
  return ui_->IsLoadingSpinnerReady();
}

// listenedTo_ keeps the handlers attached at most once per movie, even when the own movie is also
// passed to AttachMovie. StopListening relies on the same set and ignores a movie that was never
// listened to.
void CommsPanelComponent::Listen(UIMovieInterface* movie) {
  if (movie == nullptr || !listenedTo_.insert(movie).second) return;
  movie->AttachListener(&handlers_);
}

void CommsPanelComponent::StopListening(UIMovieInterface* movie) {
  if (movie == nullptr || listenedTo_.erase(movie) == 0) return;
  movie->DetachListener(&handlers_);
}

void CommsPanelComponent::OnActivated() {
  if (ownMovie_ != nullptr) {
    ownMovie_->Open();
    proxy_ = ownMovie_->GetProxy<comms_panel_detail::PanelProxy>();
    // Marks a proxy that lives only as long as ownMovie_'s binding, so that Update and
    // OnDeactivated know when to drop it.
    proxyIsOwn_ = proxy_ != nullptr;
    Listen(ownMovie_->Interface());
    chat_.SetLogProxies(proxy_, nullptr);
  }
  groupList_ = UIValueArray::Create(0);
  // The UI kit frees its values' pool when it shuts down, which in the
  // client comes before the root's objects are gone: the panel's own
  // values go first.
  if (!hooked_) {
    UIKitSystem::AddShutdownHook(this, [this] { LetUiValuesGo(); });
    hooked_ = true;
  }
  if (auto* input = LookupInterface<IInputManager>()) backControl_ = input->GetControl(kBackControl);
  // The earlier registration is let go before a new one is made, so a second activation does not
  // leave two handlers announcing the same text.
  announce_.reset();
  if (auto* names = LookupInterface<IServerMessageNames>()) {
    announce_ = names->RegisterMessage(kAnnounceMessage,
                                       [this](const XmlElement& root) { Announce(root.GetTextValue().AsString()); });
  }
  if (!subscribed_)
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, comms_panel_detail::kPanelPass) != nullptr;
}

void CommsPanelComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, comms_panel_detail::kPanelPass);
  subscribed_ = false;
  chatLogRequest_.reset();
  backControl_.Reset();
  // The owner is going: the own movie goes now rather than with the
  // component, since a UI on the same object waits in its own teardown for
  // every movie to be let go, and the component outlives that teardown.
  if (ownMovie_ != nullptr) {
    StopListening(ownMovie_->Interface());
    // The chat's copies of the proxy are cleared before the binding is closed and destroyed, so no
    // later log line goes to a dead proxy. A proxy from another movie is left in place.
    if (proxyIsOwn_) {
      proxy_ = nullptr;
      proxyIsOwn_ = false;
      chat_.SetLogProxies(nullptr, nullptr);
    }
    ownMovie_->Close();
    ownMovie_.reset();
  }
}

// A binding whose movie lacks the panel's methods changes nothing, and only the first such case is
// logged. Otherwise the movie becomes the log's target and is brought up to date with the group
// list and the waiting lines that pass the filter.
void CommsPanelComponent::AttachMovie(UIInterfaceRef* binding) {
  auto* proxy = binding != nullptr ? binding->GetProxy<comms_panel_detail::PanelProxy>() : nullptr;
  if (proxy == nullptr) {
    if (!saidNoProxy_) {
      saidNoProxy_ = true;
      ObjectLogFormat(0, "comms panel: movie '%s' lacks the comms panel's methods: not attached",
                      binding != nullptr ? binding->Name().Text() : "(none)");
    }
    return;
  }
  proxy_ = proxy;
  proxyIsOwn_ = ownMovie_ != nullptr && binding == ownMovie_->Reference();
  attachedMovie_ = binding->Interface();
  Listen(attachedMovie_);
  chat_.SetLogProxies(proxy_, nullptr);
  proxy_->Invoke("SetGroupList", UIValueRef(groupList_));
  const auto& log = chat_.Pending();
  UIRef<UIValueArray> lines = UIValueArray::Create(static_cast<uint32_t>(log.size()));
  for (const CommsLogEntry& entry : log) {
    // The array is null when it could not be made; the lines are then skipped and the movie is
    // still attached.
    if (CommsChat::ShownUnder(entry, chat_.filter) && lines) lines->Append(CommsChat::LineObject(entry));
  }
  if (lines && lines->Count() != 0) proxy_->Invoke("PushMultipleMessagesToLog", UIValueRef(std::move(lines)));
  ++openCount_;
}

// Leaves the panel without a proxy, even when the own movie is still open; the next AttachMovie or
// OnActivated sets one.
void CommsPanelComponent::DetachMovie() {
  --openCount_;
  // The own movie stays listened to; a movie attached on top of it leaves.
  if (attachedMovie_ != nullptr && (ownMovie_ == nullptr || attachedMovie_ != ownMovie_->Interface())) {
    StopListening(attachedMovie_);
  }
  attachedMovie_ = nullptr;
  proxy_ = nullptr;
  proxyIsOwn_ = false;
  chat_.SetLogProxies(nullptr, nullptr);
}

UIMovieBinding* CommsPanelComponent::GetOwnMovie() const {
  return ownMovie_ != nullptr ? ownMovie_->Reference() : nullptr;
}

// Queued as a player line of ours (kind 0, group 2). Without `translate` the text is not a token,
// so it is kept with a leading "&" and shown literally.
void CommsPanelComponent::AddMessage(const oStringA& sender, const oStringA& text, bool translate, bool showInMode1,
                                     bool showInMode0) {
  chat_.QueueLogEntry(0, 2, showInMode1, showInMode0, sender, text, translate);
}

// The result tells whether the set changed: adding a known object or removing an unknown one gives
// false.
bool CommsPanelComponent::AddObject(const GameObjectHandle& object) { return chat_.knownPlayers.insert(object).second; }

bool CommsPanelComponent::RemoveObject(const GameObjectHandle& object) { return chat_.knownPlayers.erase(object) != 0; }

// Appends one request per input group to disable and then one to enable the own group, so three
// groups add four entries. Without an input manager the entries are empty, but their number and
// order stay the same.
void CommsPanelComponent::CollectInputControls(std::vector<ControlGroupRequestRef>* requests) {
  if (requests == nullptr) return;
  auto* input = LookupInterface<IInputManager>();
  requests->reserve(requests->size() + inputGroups_.size() + 1);
  for (const std::string& name : inputGroups_) {
    requests->push_back(input != nullptr ? input->RequestGroupDisabled(name.c_str(), 0) : ControlGroupRequestRef());
  }
  requests->push_back(input != nullptr ? input->RequestGroupEnabled(ownInputGroup_.c_str(), 0)
                                       : ControlGroupRequestRef());
}

// At most one chat is listened to: the ear leaves the old one before it joins the new one, and
// null only leaves. The pointer is not owned and is used again in the destructor, so a chat has to
// unregister before it is destroyed.
void CommsPanelComponent::RegisterChat(ITextChat* chat) {
  if (chat == shipChat_) return;
  if (shipChat_ != nullptr) shipChat_->RemoveListener(&ear_);
  shipChat_ = chat;
  if (shipChat_ != nullptr) shipChat_->AddListener(&ear_);
  ObjectLogFormat(1, "Comms panel: the ship's text chat is %s", shipChat_ != nullptr ? "registered" : "gone");
}

void CommsPanelComponent::UnregisterChat(ITextChat* chat) {
  // Another chat's leaving changes nothing.
  if (chat != nullptr && chat == shipChat_) RegisterChat(nullptr);
}

void CommsPanelComponent::ShipChatEar::OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                                                  const GameObjectHandle& extra) {
  (void)extra;
  // A sender without live ship control keeps id -1 and an empty name, which the chat treats as a
  // computer sender.
  int32_t senderId = -1;
  oStringA name;
  if (const auto* control = from.GetLiveInterface<IShipControl>()) {
    senderId = control->GetPilotCharacterNumber();
    name = control->GetPilotName();
  }
  // Any kind other than a player line is taken as a localisation token; a player's text is shown
  // literally.
  panel_->chat_.OnChatMessageReceived(senderId, from, name, text, kind != ITextChat::kPlayerLineKind, false);
}

void CommsPanelComponent::Announce(const oStringA& text) { chat_.PostSystemMessage(text, false); }

// True only when the entry was stored as new content. Sending the same entry twice gives true,
// then false with the stored copy marked `unchanged`. An entry turned away by the filter also
// gives false, but leaves the cache untouched.
bool CommsPanelComponent::CacheGroupEntry(const CommsGroupEntry& entry) {
  const int32_t mode = chat_.filter;
  if (mode < 0 || mode > 2) return false;
  if (mode == 1 && !entry.flags[0] && !entry.flags[1]) return false;
  // An entry with id -1 is filed under its key instead, the same choice FindGroupEntry makes when
  // looking it up.
  CommsGroupEntry& stored = entry.id != -1 ? groupById_[entry.id] : groupByKey_[entry.key];
  if (!stored.SameAs(entry)) {
    stored = entry;
    stored.unchanged = false;
    return true;
  }
  stored.unchanged = true;
  return false;
}

const CommsGroupEntry* CommsPanelComponent::FindGroupEntry(int32_t id, int32_t key) const {
  if (id != -1) {
    auto it = groupById_.find(id);
    return it != groupById_.end() ? &it->second : nullptr;
  }
  auto it = groupByKey_.find(key);
  return it != groupByKey_.end() ? &it->second : nullptr;
}

// Kind 1 needs a live local ship and a live target whose ship control has flagsA[0] clear. Kinds 2
// and 3 ask the game flow about channelId, and any other kind is unusable.
bool CommsPanelComponent::CanUseChannel() const {
  switch (channelKind) {
    case 1: {
      const auto* players = LookupInterface<IPlayerService>();
      const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
      if (!ship.IsLive() || !channelTarget.IsLive()) return false;
      const auto* control = channelTarget.GetLiveInterface<IShipControl>();
      return control != nullptr && !control->flagsA[0];
    }
    case 2:
    case 3: {
      const auto* flow = LookupInterface<IMainGameFlow>();
      if (flow == nullptr) return false;
      return channelKind == 2 ? flow->IsGroupChannelReady(channelId) : flow->IsSecondChannelReady(channelId);
    }
    default:
      return false;
  }
}

// Run by the UI kit's shutdown hook. Clearing hooked_ keeps the destructor from removing a spent
// hook and lets a later activation add a new one.
void CommsPanelComponent::LetUiValuesGo() {
  hooked_ = false;
  groupList_.Reset();
  timedReleases_.clear();
}

void CommsPanelComponent::AddTimedRelease(UIValueRef object, float seconds) {
  timedReleases_.push_back({std::move(object), seconds});
}

bool CommsPanelComponent::Update(float seconds) {
  // A negative, NaN or huge frame time counts as 0. NaN fails both comparisons, so it cannot get
  // into seconds_, where it would stay for good.
  const float dt = seconds >= 0.0f && seconds < 1e30f ? seconds : 0.0f;
  seconds_ += dt;
  // The UI went first: the own movie's proxy went with its binding.
  if (proxyIsOwn_ && (ownMovie_ == nullptr || ownMovie_->Reference() == nullptr)) {
    proxy_ = nullptr;
    proxyIsOwn_ = false;
    chat_.SetLogProxies(nullptr, nullptr);
  }
  auto* login = LookupInterface<oWeb::IWebApiLogin>();
  const bool sessionReady = login != nullptr && login->IsLoggedIn();
  // The request is held exactly while the player is signed in. Testing it against the session
  // state makes and logs it once per change, not every frame.
  if (chatLogRequest_ == nullptr && sessionReady) {
    chatLogRequest_ = std::make_unique<GameWebRequest>(WebRequestContext(this), oWeb::kHttpPost, kChatLogPath);
    ObjectLogFormat(1, "Comms panel: signed in, the chat log request (POST %s) is held", kChatLogPath);
  } else if (chatLogRequest_ != nullptr && !sessionReady) {
    chatLogRequest_.reset();
    ObjectLogFormat(1, "Comms panel: signed out, the chat log request is let go");
  }
  chat_.UpdateMessageLog(dt);
  if (!timedReleases_.empty()) {
    // Only the front entry counts down, and at most one goes per frame. Entries of 2 s and 3 s
    // added together are therefore released after about 2 s and 5 s.
    TimedRelease& first = timedReleases_.front();
    first.secondsLeft -= dt;
    if (first.secondsLeft <= 0.0f) timedReleases_.pop_front();
  }
  return false;
}

GameObjectHandle CommsPanelComponent::FindShipByPilotName(const oStringA& text, bool skipOwned, oStringA* pilotName) {
  const RadarContactMap* ships = comms_panel_detail::ShipContacts(*this);
  if (ships == nullptr) return GameObjectHandle();
  for (const auto* node = ships->First(); node != nullptr; node = ships->Next(node)) {
    const auto* control = node->key.GetLiveInterface<IShipControl>();
    if (control == nullptr || (skipOwned && control->IsOwned())) continue;
    const oStringA& name = control->GetPilotName();
    // Here the text has to start with the name, not the other way round, since a typed line goes
    // on after the name. An empty name would match any text, so it is skipped.
    if (name.IsEmpty() || !text.StartsWithNoCase(name)) continue;
    if (pilotName != nullptr) *pilotName = name;
    return node->key;
  }
  return GameObjectHandle();
}

bool CommsPanelComponent::IsSecuritySender(const GameObjectHandle& ship) {
  (void)ship;
  return false;
}

bool CommsPanelComponent::IsChatPlayerTest(int32_t player) {
  (void)player;
  return false;
}

GameObjectHandle CommsPanelComponent::FindChatContact(uint64_t objectId) {
  const RadarContactMap* ships = comms_panel_detail::ShipContacts(*this);
  // Object id 0 stands for no subject in the pop-up, so it never matches a contact.
  if (ships == nullptr || objectId == 0) return GameObjectHandle();
  for (const auto* node = ships->First(); node != nullptr; node = ships->Next(node)) {
    if (node->key.IsSet() && node->key.GetId() == objectId) return node->key;
  }
  return GameObjectHandle();
}

void CommsPanelComponent::PostSound(const char* event) {
  if (auto* sounds = LookupInterface<IUiSoundEvents>()) sounds->PostEvent(event, CommsChat::kSoundObject);
}

bool CommsPanelComponent::GetRequestContext(WebRequestContext* out) {
  *out = WebRequestContext(this);
  return true;
}

bool CommsPanelComponent::SendChatText(const ChatTarget& target, const oStringA& text) {
  // With a ship chat registered, a type-1 target goes this way or fails; it does not fall back to
  // the player id. Without one it is sent by id below, like type 2, and an id of -1 is refused.
  // Type 3 is not sent from here.
  if (target.type == 1 && shipChat_ != nullptr) {
    // Ship to ship: the target's own chat delivers it where its pilot is.
    if (!target.handle.IsFullyLive() || target.handle.GetInterface<ITextChat>() == nullptr) return false;
    shipChat_->SendTo(target.handle, ITextChat::kPlayerLineKind, text, GameObjectHandle());
    return true;
  }
  if ((target.type != 1 && target.type != 2) || target.id == -1) return false;
  auto* sender = LookupInterface<ITextChatSender>();
  return sender != nullptr && sender->SendChatText(target.id, text);
}
