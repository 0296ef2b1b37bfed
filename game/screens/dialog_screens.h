// The front end's list dialogs on "DialogBox" (or "StationDialogBox"):
// each sends "SetData" {"title", "dialog", "defaultItem", "showWaitAnim"
// (0 or 1), "items" [{"label", "id" (its index), "selectable"}],
// "embiggen" false} and "Show" when its movie opens, and answers the
// movie's "ItemSelected" (item-selected set).
//
// DialogBoxActivity. Record words: 0 mode (1: the machine holds its
//   current state at the start, dropping a pending change), 1 station
//   style (non-zero: "StationDialogBox"), 2 title (text), 3 dialog text,
//   4 buttons (block of five-word entries: label, state, three words not
//   read here), 5 button count, 6 default item, 7 wait animation flag.
//   "ItemSelected" (i) requests button i's state.
// GenericDialogBoxActivity. Record words: 0 mode, 1 station style, 2 title
//   key, 3 title parameters (block of pairs: name, generic parameter
//   name), 4 their count, 5 text key, 6 text parameters, 7 their count,
//   8 buttons, 9 button count, 10 default item, 11 wait animation flag.
//   Title and dialog are "$<key>:<name>=<value>...;", each value the text
//   of the generic parameter of that name in the owner's parameter table,
//   "<DATA NOT FILLED>" when there is none or it holds no text.
// DisconnectDialogBoxActivity. Record words: 0 the state to go to, 1 title,
//   2 the button's label. The dialog text follows the flow's disconnect
//   type (1: "$DIALOG_Disconnect_vqServer_Connection_Error;", 2 and 3
//   "...Webserver_Connection_Error;", 4 and 5 "...Webserver_Response_
//   Error;", 6 "...Missions_Failed_Error;", 7 "...Missions_Timeout_Error;",
//   others "$DIALOG_Disconnect_Generic_Error;"). Any "ItemSelected"
//   requests the state.
//
// QuitDialogBoxActivity. Record words: 0 the state for item 0, 1 the state
//   for item 1, 2 title, 3 dialog text key, 4 countdown text key, 5
//   countdown seconds (float). Its start takes the commander's object from
//   the commander data: the quit is immediate when that object is not live
//   or offers no player character; the machine holds its state. When the
//   movie opens, a quit that is not immediate counts down the record's
//   seconds while the character's ship is at least going live and its quit
//   state asks for it (else -1, no countdown). Items "$DIALOG_No;" (0) and
//   "$DIALOG_Yes;" (1, selectable only without a countdown); the dialog
//   text is the key, with a countdown followed by "$<countdown key>
//   :#seconds=<whole seconds>;"; default item 0, wait animation on. Every
//   frame while counting: "SetCountdownTime" (seconds left + 1, whole),
//   and once it has run out "SetCountdownTime" 0 and item 1 made
//   selectable. Item 0 requests its state; item 1 first tells the quit
//   state of the commander's object (when live), then requests its state.
//
// ScenarioContextDialogBoxActivity. Record words: 0 title, 1 buttons
//   (block of three-word entries: label, state, restart flag), 2 button
//   count, 3 wait animation flag, 4 text key (none: 0). Its start always
//   holds the machine's state. The dialog text is "$<key><scenario>;" with
//   the running scenario's name (none: nothing), or
//   "$DIALOG_Restart_Scenario_Text;" without a key; default item 0.
//   "ItemSelected" (i) restarts the scenario first when the button's flag
//   is set, then requests its state.
//
// DeathDialogBoxActivity. Record words: 0 mode, 1 the state to go to when
//   no dialog is due, 2 title, 3 buttons (five-word entries), 4 button
//   count, 5 default item, 6 wait animation flag. Ready once its movie is
//   and the commander's character is in danger or dead. Its start, when
//   the character is, holds the machine's state for mode 1; when not, it
//   gives the flow the death state 2 and requests the record's state. The
//   dialog text names the ship that killed the player (the handle
//   parameter "ShipThatKilledMe" of the commander's object, its ship
//   control's display name): "$DIALOG_TITLE_ship_dialog_named:#name=<name>;",
//   else "$DIALOG_TITLE_ship_dialog;". "ItemSelected" (i) requests button
//   i's state.
//
// Button blocks and parameter blocks that do not lie in the arena leave
// the dialog not ready to start, with the reason. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class GenericParamTable;
class IScenarioService;
class ICommanderDataService;
class IMainGameFlow;

namespace ScreenPayloads {
// A button {"label", "id", "selectable"}.
UIValueRef ListItem(const char* label, int32_t id, bool selectable);
}  // namespace ScreenPayloads

// What the list dialogs share: the handler sub-object, the typed proxy,
// the button block and the hold at the start.
class ListDialogScreen : public UiScreenActivity, public IUIItemSelectedEvents {
 public:
  static constexpr const char* kDialogBox = "DialogBox";
  static constexpr const char* kStationDialogBox = "StationDialogBox";

  ~ListDialogScreen() override;
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;

  const oStringA& RecordFault() const { return recordFault_; }
  bool Listening() const { return handlers_.AttachedTo() != nullptr; }

 protected:
  ListDialogScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie);
  // The dialog's payload ("SetData"); null sends none.
  virtual UIValueRef MakeData() = 0;
  // The buttons of the record (`words` a button, label then state first),
  // checked against the arena.
  void ReadButtons(uint32_t blockWord, uint32_t countWord, uint32_t words = 5);
  uint32_t ButtonCount() const { return buttonCount_; }
  const char* ButtonLabel(uint32_t index) const;
  const StateRecord* ButtonState(uint32_t index) const;
  // Word k of button i (0 past the buttons or the button's words).
  uint32_t ButtonWord(uint32_t index, uint32_t k) const;
  // The buttons as list items, each selectable.
  UIValueRef ButtonItems() const;
  void RequestButtonState(int32_t index);
  // The machine holds its current state (a pending change is dropped).
  void HoldState();
  void SetFault(const oStringA& fault) { recordFault_ = fault; }
  UIMovieProxy* Proxy() const { return proxy_; }

 private:
  ScreenHandlers handlers_;
  UIMovieProxy* proxy_ = nullptr;
  const uint32_t* buttons_ = nullptr;
  uint32_t buttonCount_ = 0;
  uint32_t buttonWords_ = 5;
  oStringA recordFault_;
};

class DialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "DialogBoxActivity";
  DialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void OnItemSelected(int32_t item) override { RequestButtonState(item); }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<DialogBoxActivity>(); }

 protected:
  UIValueRef MakeData() override;
};

class GenericDialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "GenericDialogBoxActivity";
  static constexpr const char* kNotFilled = "<DATA NOT FILLED>";
  GenericDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void OnItemSelected(int32_t item) override { RequestButtonState(item); }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<GenericDialogBoxActivity>(); }

  // "$<key>" with ":<name>=<value>" for each parameter, then ";".
  oStringA ParameterisedText(uint32_t keyWord, uint32_t paramsWord, uint32_t countWord) const;

 protected:
  UIValueRef MakeData() override;

 private:
  GenericParamTable* params_;
};

class DisconnectDialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "DisconnectDialogBoxActivity";
  DisconnectDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void OnItemSelected(int32_t item) override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<DisconnectDialogBoxActivity>(); }

  static const char* DialogTextFor(int32_t disconnectType);

 protected:
  UIValueRef MakeData() override;

 private:
  IMainGameFlow* flow_;
};

class QuitDialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "QuitDialogBoxActivity";
  QuitDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float seconds) override;
  void OnItemSelected(int32_t item) override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<QuitDialogBoxActivity>(); }

  bool ImmediateQuit() const { return immediateQuit_; }
  // Seconds left; negative while no countdown runs.
  float Countdown() const { return countdown_; }

 protected:
  UIValueRef MakeData() override;

 private:
  ICommanderDataService* commanders_;
  GameObjectHandle player_;
  bool immediateQuit_ = true;
  float countdown_ = 0.0f;
};

class ScenarioContextDialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "ScenarioContextDialogBoxActivity";
  ScenarioContextDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void OnItemSelected(int32_t item) override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ScenarioContextDialogBoxActivity>(); }

 protected:
  UIValueRef MakeData() override;

 private:
  IScenarioService* scenario_;
};

class DeathDialogBoxActivity final : public ListDialogScreen {
 public:
  static constexpr const char* kClassName = "DeathDialogBoxActivity";
  static constexpr const char* kKiller = "ShipThatKilledMe";
  DeathDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void OnItemSelected(int32_t item) override { RequestButtonState(item); }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<DeathDialogBoxActivity>(); }

 protected:
  UIValueRef MakeData() override;

 private:
  // The commander's character answers that a death dialog is due.
  bool DialogDue() const;
  ICommanderDataService* commanders_;
  IMainGameFlow* flow_;
};
