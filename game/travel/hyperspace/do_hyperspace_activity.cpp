/*
 * Carries a jump from the player's chosen target to a placed arrival, one step per frame. Start
 * sends the web request if the character qualifies and joins the frame update either way. Update
 * then works in two phases: while no star system is held it follows the request and asks for the
 * system, and once one is held it waits for that system and places the arrival. The flags sent_,
 * answered_ and placed_ record the progress, and IsBlocking reads placed_ together with the game
 * flow's disconnect state.
 */
#include "game/travel/hyperspace/do_hyperspace_activity.h"

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/system_body.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/xml/xml_document.h"

const UpdatePass<DoHyperspaceActivity, &DoHyperspaceActivity::slot_, float, &DoHyperspaceActivity::Update>
    DoHyperspaceActivity::kPass;

uint32_t DisconnectTypeFromHttpStatus(uint32_t status) {
  if (status == 0) return 3;
  if (status >= 400 && status <= 499) return 4;
  if (status >= 500 && status <= 599) return 5;
  return 2;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole unsigned decimal number between optional blanks; 0 for anything
// else, an overflow included.
uint64_t ParseSystemKey(const oStringA& text) {
  const char* p = text.Text();
  const char* end = p + text.Length();
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  if (p == end) return 0;
  uint64_t value = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Rejects the digit before the multiplication can wrap. With value 1844674407370955161, digit
    // 5 gives a limit of 1844674407370955161 and passes, making the largest 64-bit number; digit 6
    // lowers the limit to 1844674407370955160 and returns 0.
    if (value > (~0ull - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

HyperspaceReply ReadHyperspaceReply(const oStringA& text) {
  HyperspaceReply reply;
  XmlDocument document;
  if (!document.Parse(text, nullptr) || document.Root() == nullptr) return reply;
  reply.parsed = true;
  if (XmlElement* message = document.Root()->FindChild("message")) {
    reply.message = XmlElementRef(message).GetText(oStringA());
  }
  if (XmlElement* key = document.Root()->FindChild("systemKey")) {
    // Set as soon as the element exists, even if its text is unreadable. Such a reply still counts
    // as having a key, with the value 0.
    reply.hasKey = true;
    reply.systemKey = ParseSystemKey(XmlElementRef(key).GetText(oStringA()));
  }
  return reply;
}

DoHyperspaceActivity::DoHyperspaceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      players_(owner != nullptr ? owner->LookupInterface<IPlayerService>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      systems_(owner != nullptr ? owner->LookupInterface<IKilnstar>() : nullptr) {
  // The request is only prepared here; Start decides whether it is sent.
  request_ = std::make_unique<GameWebRequest>(WebRequestContext(owner), GameEndpoint::kCommanderHyperspace);
}

// Also covers an activity destroyed without Stop, so the hub is not left with a slot inside a dead
// object. The body is in this file because destroying request_ needs the complete GameWebRequest
// type, which the header only forward declares.
DoHyperspaceActivity::~DoHyperspaceActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Looked up afresh on each call rather than cached, so a character that appears late or is
// replaced between frames is picked up.
IPlayerCharacter* DoHyperspaceActivity::LocalCharacter() const {
  GameObjectHandle player;
  if (players_ == nullptr || !players_->GetLocalCharacter(&player)) return nullptr;
  return player.GetInterface<IPlayerCharacter>();
}

bool DoHyperspaceActivity::DestinationSystem(SystemAddress* out) const {
  const IPlayerCharacter* character = LocalCharacter();
  BodyReference destination;
  if (character == nullptr || !character->GetJumpDestination(&destination)) return false;
  *out = SystemAddress(destination.address & BodyAddress::kSystemMask);
  return true;
}

void DoHyperspaceActivity::Start() {
  const IPlayerCharacter* character = LocalCharacter();
  SystemAddress system;
  // DestinationSystem comes last because it fills system, which the request needs; the earlier
  // tests rule out a null character first.
  if (character != nullptr && character->IsServerCommander() && character->HasCommanderId() &&
      DestinationSystem(&system)) {
    request_->Send(WebRequestParams::CommanderHyperspace(BuildCommanderPrefix(request_->Context()), system.Value()));
    sent_ = true;
  }
  // Joined even when nothing was sent, because Update also does the keyless lookup and the
  // placement.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

bool DoHyperspaceActivity::IsBlocking() const { return !placed_ && !(flow_ != nullptr && flow_->HasDisconnect()); }

void DoHyperspaceActivity::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Returns true only for a failed request, which ends the frame updates. On the other paths it
// returns false, and Update moves on to Place once destination_ is set.
bool DoHyperspaceActivity::UpdateRequest() {
  SystemAddress system;
  // A successful reply without a usable key sets answered_ and returns, so this branch takes over
  // on the next frame. It repeats each frame until a system is obtained.
  if (!sent_ || answered_) {
    // Never sent, or answered without a key: the destination without one.
    if (systems_ != nullptr && DestinationSystem(&system)) destination_ = systems_->GetStarSystem(system, 0, 0, 0);
    return false;
  }
  if (request_->IsPending()) request_->Update();
  if (!request_->IsFinished()) return false;
  answered_ = true;
  const HyperspaceReply reply = ReadHyperspaceReply(request_->GetReplyText());
  if (!request_->Succeeded()) {
    const oStringA reason = oStringA("Hyperspace. Reason: ") + reply.message;
    if (flow_ != nullptr) {
      flow_->ReportDisconnect(reason, static_cast<int32_t>(DisconnectTypeFromHttpStatus(request_->GetHttpStatus())));
    }
    return true;
  }
  if (reply.hasKey && systems_ != nullptr && DestinationSystem(&system)) {
    // The 64-bit key is passed as two halves, low word first: 0x0000000500000007 goes in as 7,
    // then 5.
    destination_ = systems_->GetStarSystem(system, 2, static_cast<uint32_t>(reply.systemKey),
                                           static_cast<uint32_t>(reply.systemKey >> 32));
  }
  return false;
}

bool DoHyperspaceActivity::Place() {
  // Update calls this only when destination_ is set, so the pointer is used without a check. Each
  // false return below means another try on the next frame.
  StarSystem* system = destination_.Get();
  if (placed_ || system->MadeLevel() < kReadyLevel || system->GetState() != StarSystem::kReady) return false;
  IPlayerCharacter* character = LocalCharacter();
  if (character == nullptr || systems_ == nullptr) return false;
  SystemBodyRef star = system->FindLeadingStar();
  if (!star) return false;
  const BodyReference record(star->Address(), oMatrix44d::Identity());
  // Overwrites the same jump destination that DestinationSystem reads. By now the system is held
  // in destination_, so the target is no longer needed for finding it.
  character->SetJumpDestination(systems_->PlaceOutsideBody(record, kArrivalDistanceFactor, kArrivalTilt));
  placed_ = true;
  return true;
}

bool DoHyperspaceActivity::Update(float) {
  // The frame that obtains the system ends here; placement starts on the following frame at the
  // earliest.
  if (!destination_) return UpdateRequest();
  return Place();
}
