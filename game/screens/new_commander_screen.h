// NewCommanderScreen: the screen on "NewCommanderScreen" where a player
// without a commander names one and creates it on the server (PUT
// "1.5/vantor/commander/create", "cmdrName=" and the name as upper-case
// hexadecimal text).
//
// Opening sets the exit text "$NEW_COMMANDER_SCREEN_Exit;" ("SetExitText")
// and shows the name screen ("ShowNameScreen"). "OnSelectNameConfirm"
// keeps the name; "OnSelectPackageConfirm" sends the create request with
// it (one at a time). Each frame the request is polled:
//   - success: the reply's "commanders" (empty when it has none or does
//     not parse) become the player's commanders on the commander data
//     service, and the screen asks its state machine for the state named by
//     its first argument (the second when the first is empty);
//   - a server failure (no reply or a 5xx): sent again with the same name
//     after kRetryDelay seconds, at most kMaxRetries times; after the last
//     one "SetMessage" "NewCommanderError" and the name screen again;
//   - any other failure: "SetMessage" "CommanderNameTaken" (402),
//     "CommanderNameForbidden" (403) or "NewCommanderError", then the name
//     screen again.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class CommanderCreateRequest;
class ICommanderDataService;
class IItemDatabase;
class IMainGameFlow;
class UIMovieProxy;

class NewCommanderScreen final : public UiScreenActivity, public IUINameScreenEvents {
 public:
  static constexpr const char* kClassName = "NewCommanderScreen";
  static constexpr uint32_t kClassKey = 0x17933285;
  static constexpr const char* kMovie = "NewCommanderScreen";
  static constexpr float kRetryDelay = 3.0f;
  static constexpr uint32_t kMaxRetries = 5;
  enum State : uint32_t { kNaming = 0, kSent = 1, kWaitingToResend = 2, kCreated = 3 };

  NewCommanderScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~NewCommanderScreen() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<NewCommanderScreen>(); }

  // The name entered, and the create that sends it.
  void OnSelectNameConfirm(const oStringA& name) override { name_ = name; }
  void OnSelectPackageConfirm(int32_t package) override;
  // The movie's own steps back and text input need nothing of the screen.
  void OnSelectNameCancel() override {}
  void OnSelectPackageCancel() override {}
  void OnTextInputBegin() override {}
  void OnTextInputEnd() override {}

  uint32_t CreateState() const { return state_; }
  uint32_t Resends() const { return resends_; }
  const oStringA& KeptName() const { return name_; }
  IItemDatabase* ItemDatabase() const { return items_; }

 private:
  void Send();
  void Refused(const char* key);
  void Leave();

  IItemDatabase* items_;
  IMainGameFlow* flow_;
  ICommanderDataService* commanders_;
  ScreenHandlers handlers_;
  std::unique_ptr<CommanderCreateRequest> createRequest_;
  UIMovieProxy* proxy_ = nullptr;
  oStringA name_;
  uint32_t state_ = kNaming;
  uint32_t resends_ = 0;
  float resendIn_ = 0.0f;
};
