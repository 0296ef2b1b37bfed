/*
 * Runs the creation of a commander as a small state machine. The movie's package confirmation
 * starts a send, and the per-frame Update polls the request and chooses between finishing,
 * resending and going back to naming. Both sides meet in state_: a confirmation is judged by it,
 * and Update does nothing while it is kNaming or kCreated. The movie's proxy is held just while
 * the movie is open, so reporting a refusal has to check it first.
 */
#include "game/screens/new_commander_screen.h"

#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/systems/game_services.h"
#include "game/commander/commander_requests.h"
#include "game/commander/user_reply.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/item_database.h"

namespace {

// The list carries no count, so the closing null has to stay last.
const char* const kNewCommanderMethods[] = {"SetExitText", "ShowNameScreen", "SetMessage", nullptr};
using NewCommanderProxy = ScreenProxy<kNewCommanderMethods>;

}  // namespace

NewCommanderScreen::NewCommanderScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      items_(owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      handlers_(static_cast<IUINameScreenEvents*>(this), &UIHandlerSets::AddNameScreenHandlers),
      createRequest_(std::make_unique<CommanderCreateRequest>(WebRequestContext(owner))) {}

// Covers a screen destroyed without OnMovieClosing, since the handlers were built with a pointer
// to this object.
NewCommanderScreen::~NewCommanderScreen() { handlers_.Detach(Binding().Interface()); }

void NewCommanderScreen::OnMovieOpened() {
  proxy_ = Binding().GetProxy<NewCommanderProxy>();
  if (proxy_ == nullptr) return;
  handlers_.Attach(Binding().Interface());
  proxy_->Invoke("SetExitText", UIValue::MakeString(oStringA("$NEW_COMMANDER_SCREEN_Exit;")));
  proxy_->Target()->Invoke("ShowNameScreen", nullptr);
}

void NewCommanderScreen::OnMovieClosing() {
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

void NewCommanderScreen::OnSelectPackageConfirm(int32_t package) {
  (void)package;
  // Lets a confirmation through only from kNaming, so a second press can't start another create
  // while one is under way or done.
  if (state_ == kSent || state_ == kWaitingToResend || state_ == kCreated) return;
  resends_ = 0;
  Send();
}

void NewCommanderScreen::Send() {
  createRequest_->Send(WebRequestParams::CommanderCreate(name_));
  state_ = kSent;
}

bool NewCommanderScreen::Update(float seconds) {
  // The wait is counted down in frame time. A resend leaves Update at once, so its reply is first
  // polled on the next frame.
  if (state_ == kWaitingToResend) {
    resendIn_ -= seconds;
    if (resendIn_ > 0.0f) return false;
    ++resends_;
    Send();
    return false;
  }
  if (state_ != kSent || !createRequest_->Update()) return false;
  if (createRequest_->Succeeded()) {
    const std::vector<CommanderSummary> made = ReadCreatedCommanders(createRequest_->GetReplyText());
    if (commanders_ != nullptr) commanders_->SetCommanderSummaries(made);
    state_ = kCreated;
    Leave();
    return false;
  }
  const uint32_t status = createRequest_->GetHttpStatus();
  // Resends_ is 0 at the first send and 5 at the last, so a server that keeps failing gets six
  // requests before the player is told.
  if (status == 0 || status >= 500) {
    // The server could not take it: the same name again a little later,
    // a bounded number of times, so a server that is down is not asked
    // for ever.
    if (resends_ < kMaxRetries) {
      state_ = kWaitingToResend;
      resendIn_ = kRetryDelay;
      return false;
    }
    Refused("NewCommanderError");
    return false;
  }
  Refused(status == 402 ? "CommanderNameTaken" : status == 403 ? "CommanderNameForbidden" : "NewCommanderError");
  return false;
}

void NewCommanderScreen::Refused(const char* key) {
  // Reset before the proxy check, so that a later confirmation is accepted even if the movie was
  // closed when the refusal came.
  state_ = kNaming;
  resends_ = 0;
  if (proxy_ == nullptr) return;
  proxy_->Invoke("SetMessage", UIValue::MakeString(oStringA(key)));
  proxy_->Target()->Invoke("ShowNameScreen", nullptr);
}

void NewCommanderScreen::Leave() {
  const StateRecord* state = ParamState(0);
  if (state == nullptr) state = ParamState(1);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}
