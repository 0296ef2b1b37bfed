/*
 * Carries text chat between ships. The sender's component checks a message, logs it where needed
 * and calls Deliver on the target's chat, which passes it through a remote method to that ship's
 * listeners. RegisterVariables sets up the two remote methods; handling a call here or through a
 * handler ends in the same TakeDelivery or TakeNotice. Activation pairs with deactivation for the
 * frame pass and the comms panel, and records the pilot's user id that closing the chat reports to
 * the social lists.
 */
#include "game/ship/flight/text_chat_component.h"

#include <algorithm>
#include <cinttypes>
#include <functional>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/social_lists.h"

const UpdatePass<TextChatComponent, &TextChatComponent::slot_, float, &TextChatComponent::Update>
    TextChatComponent::kPass;

TextChatComponent::TextChatComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

TextChatComponent::~TextChatComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_.slot, kPass);
}

void TextChatComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITextChat>(registry, this, clearing);
}

void TextChatComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The handlers go straight to TakeDelivery and TakeNotice. Going through Deliver or
  // DeliverNotice would issue the remote call again on arrival.
  deliver_ = dispatcher.AddRemoteHandler<GameObjectHandle, int32_t, oStringA, GameObjectHandle>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const int32_t&, const oStringA&, const GameObjectHandle&)>(
          [this](const GameObjectHandle& from, const int32_t& kind, const oStringA& text,
                 const GameObjectHandle& extra) { TakeDelivery(from, kind, text, extra); }));
  deliverNotice_ = dispatcher.AddRemoteHandler<GameObjectHandle, int32_t>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const int32_t&)>(
          [this](const GameObjectHandle& from, const int32_t& kind) { TakeNotice(from, kind); }));
}

void TextChatComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_.slot, kPass) != nullptr;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr) return;
  if (control->IsFlownByLocalPlayer() && !registered_) {
    // registered_ is set only when a panel was found, so a later activation can try again and
    // OnDeactivated unregisters only what was registered.
    if (auto* panel = LookupInterface<ICommsPanel>()) {
      registered_ = true;
      panel->RegisterChat(this);
    }
  }
  // For an AI pilot userId_ keeps its earlier value, which is -1 if no user's id was ever
  // recorded.
  if (!control->aiPiloted) userId_ = control->GetPilotUserId();
}

void TextChatComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_.slot, kPass);
  subscribed_ = false;
  if (registered_) {
    // The panel is looked up afresh and may be gone by now; the flag is cleared either way, so
    // that the next activation can register again.
    if (auto* panel = LookupInterface<ICommsPanel>()) panel->UnregisterChat(this);
    registered_ = false;
  }
  // Runs whether or not the chat was registered, with the id recorded at activation rather than
  // the pilot's current one.
  if (auto* lists = LookupInterface<ISocialLists>()) lists->OnChatClosed(userId_);
}

bool TextChatComponent::Update(float dt) {
  (void)dt;
  return false;
}

oStringA TextChatComponent::LogQuery(float seconds, const char* type, int32_t toUser, int32_t fromUser) {
  oStringA query("textTime=");
  query.AppendFloat(seconds);
  // Each id passes through uint32_t before it is widened. Converting -1 straight to 64 bits would
  // extend the sign and print 18446744073709551615 instead of 4294967295.
  query.Append(oStringA::FromFormat("&type=%s&toUser=%" PRIu64 "&fromUser=%" PRIu64, type,
                                    static_cast<uint64_t>(static_cast<uint32_t>(toUser)),
                                    static_cast<uint64_t>(static_cast<uint32_t>(fromUser))));
  return query;
}

void TextChatComponent::SendLog(float seconds, int32_t toUser, int32_t fromUser, const oStringA& text) {
  // The inner block ends the request's life before the connection it was built with is released.
  // Keep that order when changing this method.
  oWeb::WebApiConnection* connection = WebRequestContext(this).GetConnection();
  {
    oWeb::WebApiRequestBase request(connection, oWeb::kHttpPost, kLogPath);
    oArray<uint8_t> body;
    body.CopyBytes(reinterpret_cast<const uint8_t*>(text.Text()), static_cast<uint32_t>(text.Length()));
    lastLog_ = request.Send(LogQuery(seconds, "sent", toUser, fromUser), body, false, false);
  }
  if (connection != nullptr) connection->Release();
}

// The checks run from cheapest to most specific, and a failed one drops the text without telling
// the caller. The ignore test precedes both logging and delivery, so an ignored user's ship gets
// neither.
void TextChatComponent::SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
                               const GameObjectHandle& extra) {
  if (!target.IsFullyLive() || !target.IsGoingLiveOrLater()) return;
  ITextChat* chat = target.GetInterface<ITextChat>();
  if (chat == nullptr) return;
  const ICommanderDataService* commander = LookupInterface<ICommanderDataService>();
  // A missing service does not stop the message: the sender's id, the time and the target's id
  // each fall back to 0. Without a ship control on the target, the ignore list is therefore asked
  // about user 0.
  const int32_t fromUser = commander != nullptr ? static_cast<int32_t>(commander->GetLocalUserId()) : 0;
  oWeb::IServerTime* time = LookupInterface<oWeb::IServerTime>();
  const float seconds = time != nullptr ? static_cast<float>(time->GetServerTime()) : 0.0f;
  const IShipControl* targetControl = target.GetInterface<IShipControl>();
  const int32_t toUser = targetControl != nullptr ? targetControl->GetPilotUserId() : 0;
  if (const ISocialLists* lists = LookupInterface<ISocialLists>(); lists != nullptr && lists->IsIgnored(toUser)) {
    return;
  }
  const IShipControl* own = LookupInterface<IShipControl>();
  // Both ships need a ship control that is not AI-piloted. If either fails this, the text is still
  // delivered, just not logged.
  if (own != nullptr && !own->aiPiloted && targetControl != nullptr && !targetControl->aiPiloted) {
    SendLog(seconds, toUser, fromUser, text);
  }
  chat->Deliver(GetOwnerHandle(), kind, text, extra);
}

// Each contact goes through the whole of SendTo, so ignoring and logging are decided one by one.
// Three user-flown contacts that pass the checks mean three log requests from a user-flown ship,
// and lastLog_ keeps the handle of the last.
void TextChatComponent::SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle& extra) {
  const ChatContactSet* contacts = LookupInterface<ChatContactSet>();
  if (contacts == nullptr) return;
  for (const GameObjectHandle& handle : contacts->GetContacts()) {
    if (handle.IsFullyLive()) SendTo(handle, kind, text, extra);
  }
}

void TextChatComponent::AddListener(ITextChatListener* listener) {
  // Refusing duplicates means a listener hears each text once however often it was added.
  if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void TextChatComponent::RemoveListener(ITextChatListener* listener) { std::erase(listeners_, listener); }

void TextChatComponent::Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                                const GameObjectHandle& extra) {
  // The text is handled here when no remote method has been registered yet, or when Call answers
  // true; otherwise this machine does nothing more with it. DeliverNotice follows the same rule.
  if (deliver_ == nullptr || deliver_->Call(from, kind, text, extra)) TakeDelivery(from, kind, text, extra);
}

void TextChatComponent::DeliverNotice(const GameObjectHandle& from, int32_t kind) {
  if (deliverNotice_ == nullptr || deliverNotice_->Call(from, kind)) TakeNotice(from, kind);
}

void TextChatComponent::TakeDelivery(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                                     const GameObjectHandle& extra) {
  // A listener may leave while it hears the text.
  const std::vector<ITextChatListener*> listeners = listeners_;
  // Looping over the copy keeps the iteration valid, but a listener removed part way through is
  // still called for this text, so it must outlive the loop. One added meanwhile first hears the
  // next text.
  for (ITextChatListener* listener : listeners) listener->OnTextChat(from, kind, text, extra);
}

void TextChatComponent::TakeNotice(const GameObjectHandle& from, int32_t kind) {
  const IShipControl* own = LookupInterface<IShipControl>();
  if (own != nullptr && own->aiPiloted) return;
  // The sender may no longer be live when the notice is handled. Its user id is read from its ship
  // control here, because the notice carries only the handle and the kind.
  if (!from.IsFullyLive()) return;
  const IShipControl* sender = from.GetInterface<IShipControl>();
  if (sender == nullptr) return;
  if (auto* lists = LookupInterface<ISocialLists>()) lists->OnChatReceived(sender->GetPilotUserId(), from, kind);
}
