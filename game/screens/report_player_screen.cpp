/*
 * Drives a player report from the dialog's opening to the outcome message. Opening the movie picks
 * the player and caches the recent messages; sending builds the web request from that cached state
 * and the movie's arguments; the frame update then drives the request until it ends. The state
 * value ties these together: only a sent report is driven, and closing the movie sets it back to
 * idle.
 */
#include "game/screens/report_player_screen.h"

#include <ctime>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_message_adapters.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/screens/screen_records.h"

namespace {

// The movie sends positions in these two tables, so their order is part of the contract with it:
// reason 2 goes out as "abusive", kind 1 as "voice".
constexpr const char* kReasons[] = {"spamming", "obscene", "abusive", "criminal", "hacking", "other"};
constexpr const char* kKinds[] = {"text", "voice", "other"};

using ReportProxy = ScreenProxy<UIMethodLists::kFrontEndMessage>;

}  // namespace

// A null owner leaves the three service pointers null, and the methods below test each before use.
// The one request object is made here and serves every report of this screen.
ReportPlayerActivity::ReportPlayerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      serverTime_(owner != nullptr ? owner->LookupInterface<oWeb::IServerTime>() : nullptr),
      handlers_(static_cast<IUIReportEvents*>(this), &UIHandlerSets::AddReportHandlers),
      request_(std::make_unique<GameWebRequest>(WebRequestContext(owner), oWeb::kHttpPost, kPath)) {}

// Covers a screen destroyed without its closing hook having run; the handlers point at this object
// and must not outlive it.
ReportPlayerActivity::~ReportPlayerActivity() { handlers_.Detach(Binding().Interface()); }

oStringA ReportPlayerActivity::IncidentDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                            uint32_t minute) {
  return oStringA::FromFormat("%u-%02u-%02u %02u:%02u:00", year, month, day, hour, minute);
}

void ReportPlayerActivity::OnMovieOpened() {
  proxy_ = Binding().GetProxy<ReportProxy>();
  // Without a proxy the handlers stay off and nothing is sent to the movie.
  if (proxy_ == nullptr) return;
  handlers_.Attach(Binding().Interface());
  recentMessages_ = flow_ != nullptr ? flow_->GetRecentPlayerMessages() : std::map<uint32_t, std::vector<oStringA>>();
  selectedPlayer_ = -1;
  oStringA name;
  if (commanders_ == nullptr || !commanders_->GetPlayerToReport(&selectedPlayer_, &name)) {
    // The lookup writes through both pointers, so a failed one must not leave a half-filled id or
    // name behind.
    selectedPlayer_ = -1;
    name = oStringA();
  }
  // The server's clock, the local one without a server time.
  const time_t now = static_cast<time_t>(serverTime_ != nullptr ? serverTime_->GetServerTime() : time(nullptr));
  tm fields{};
  gmtime_r(&now, &fields);
  const auto found = recentMessages_.find(static_cast<uint32_t>(selectedPlayer_));
  UIRef<UIDataObject> data = UIDataObject7::Create();
  if (data.Get() != nullptr) {
    // tm counts years from 1900 and months from 0, so tm_mon 0 is sent as month 1.
    data->SetUIntField(0, "year", static_cast<uint32_t>(fields.tm_year + 1900));
    data->SetUIntField(1, "month", static_cast<uint32_t>(fields.tm_mon + 1));
    data->SetUIntField(2, "day", static_cast<uint32_t>(fields.tm_mday));
    data->SetUIntField(3, "hour", static_cast<uint32_t>(fields.tm_hour));
    data->SetUIntField(4, "minute", static_cast<uint32_t>(fields.tm_min));
    data->SetCountedStringField(5, "playerName", name);
    // As a map key, id -1 becomes 0xFFFFFFFF; the separate test keeps an entry under that key from
    // counting as messages of a chosen player.
    data->SetBoolField(6, "audioAvailable",
                       selectedPlayer_ != -1 && found != recentMessages_.end() && !found->second.empty());
    proxy_->Invoke("SetData", UIValueRef(data));
  }
  proxy_->Show();
}

void ReportPlayerActivity::OnMovieClosing() {
  recentMessages_.clear();
  notes_ = oStringA();
  selectedPlayer_ = -1;
  // Back to idle, so Update no longer drives a request whose dialog has gone.
  state_ = kIdle;
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

void ReportPlayerActivity::OnSendReport(uint32_t player, const oStringA& name, uint32_t reason, uint32_t kind,
                                        const oStringA& notes, bool voice, const UIRef<UIValueArray>& date) {
  constexpr uint32_t kReasonCount = sizeof kReasons / sizeof kReasons[0];
  constexpr uint32_t kKindCount = sizeof kKinds / sizeof kKinds[0];
  // Both indices come from the movie and are checked before they reach the tables.
  if (reason >= kReasonCount || kind >= kKindCount) {
    // The flag is static, so the log line appears once for all instances together.
    static bool said = false;
    if (!said) ObjectLogFormat(0, "UI: report not sent: reason %u or kind %u is not one of the list", reason, kind);
    said = true;
    return;
  }
  const int32_t reporter = commanders_ != nullptr ? static_cast<int32_t>(commanders_->GetLocalUserId()) : -1;
  // The movie's player value only tells "nobody" from "somebody"; the id itself is the one stored
  // when the movie opened.
  const int32_t reported = player == 0xFFFFFFFFu ? -1 : selectedPlayer_;
  const UIValueRef fields(date);
  const oStringA incident = IncidentDate(UIMessageAdapter::UIntAt(fields, 0), UIMessageAdapter::UIntAt(fields, 1),
                                         UIMessageAdapter::UIntAt(fields, 2), UIMessageAdapter::UIntAt(fields, 3),
                                         UIMessageAdapter::UIntAt(fields, 4));
  const oStringA kindText(kKinds[kind]);
  std::vector<oStringA> lines;
  // Messages are left out only when both conditions hold: a set voice flag with kind "text" still
  // sends them.
  if (!voice || kindText != oStringA("voice")) {
    const auto found = recentMessages_.find(static_cast<uint32_t>(reported));
    if (found != recentMessages_.end()) lines = found->second;
  }
  notes_ = notes;
  request_->Send(WebRequestParams::UserReport(kindText, incident, oStringA(kReasons[reason]), reporter, reported, name,
                                              notes_, lines));
  state_ = kSent;
}

bool ReportPlayerActivity::Update(float seconds) {
  (void)seconds;
  // The state is tested first, so the request is driven only between sending and its end.
  if (state_ != kSent || !request_->Update()) return false;
  if (proxy_ != nullptr) {
    proxy_->Invoke(
        "SetMessage",
        UIValue::MakeString(request_->Succeeded() ? oStringA("$REPORT_PLAYER_player_reported;")
                                                  : oStringA::FromFormat("error %u", request_->GetHttpStatus())));
  }
  // Set with or without a proxy, so the end of a request is handled once.
  state_ = kShown;
  return false;
}

void ReportPlayerActivity::OnExit() {
  // A record without an exit state, or an owner without a state machine, makes Exit do nothing.
  const StateRecord* state = ParamState(0);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}
