// ReportPlayerActivity: the screen on "ReportPlayerDialog" from which the
// player reports another player to the web API (POST
// "1.5/vantor/user/report"). Record word 0: the exit state, requested on
// "Exit".
//
// When its movie opens it takes the flow's recent messages of other
// players, the player to report from the commander data (id -1 and no name
// when none is named) and the server time, and sends "SetData" {"year",
// "month", "day", "hour", "minute" (uint, UTC), "playerName",
// "audioAvailable" (the reported player has recent messages)} and "Show".
// "SendReport" (selection, name, reason index, kind index, notes, voice
// flag, date fields year, month, day, hour, minute) sends the report: the
// reporter is the local user, the reported user -1 for the selection -1
// (all bits) else the player to report; reason "spamming", "obscene",
// "abusive", "criminal", "hacking" or "other"; kind "text", "voice" or
// "other"; the date "YYYY-MM-DD hh:mm:00"; the reported player's recent
// messages go with it unless the voice flag is set and the kind is
// "voice". A reason or kind index outside its table sends nothing (logged
// once) and the screen stays idle. Each frame while sent the request is
// driven; its end shows "SetMessage" "$REPORT_PLAYER_player_reported;" or
// "error <status>", once. Closing the movie forgets the messages, the
// player and the outcome.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class GameWebRequest;
class ICommanderDataService;
class IMainGameFlow;
namespace oWeb {
class IServerTime;
}

class ReportPlayerActivity final : public UiScreenActivity, public IUIReportEvents {
 public:
  static constexpr const char* kClassName = "ReportPlayerActivity";
  static constexpr const char* kMovie = "ReportPlayerDialog";
  static constexpr const char* kPath = "1.5/vantor/user/report";
  enum State : uint32_t { kIdle = 0, kSent = 1, kShown = 2 };

  ReportPlayerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ReportPlayerActivity() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ReportPlayerActivity>(); }

  void OnSendReport(uint32_t player, const oStringA& name, uint32_t reason, uint32_t kind, const oStringA& notes,
                    bool voice, const UIRef<UIValueArray>& date) override;
  void OnExit() override;

  // "YYYY-MM-DD hh:mm:00", month, day, hour and minute with two digits.
  static oStringA IncidentDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute);

  uint32_t ReportState() const { return state_; }
  int32_t SelectedPlayer() const { return selectedPlayer_; }
  const GameWebRequest* Request() const { return request_.get(); }

 private:
  ICommanderDataService* commanders_;
  IMainGameFlow* flow_;
  oWeb::IServerTime* serverTime_;
  ScreenHandlers handlers_;
  std::unique_ptr<GameWebRequest> request_;
  UIMovieProxy* proxy_ = nullptr;
  uint32_t state_ = kIdle;
  int32_t selectedPlayer_ = -1;
  oStringA notes_;
  std::map<uint32_t, std::vector<oStringA>> recentMessages_;
};
