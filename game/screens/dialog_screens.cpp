/*
 * Shows list dialogs whose texts, buttons and target states come from a parameter record.
 * ListDialogScreen does the common work: it validates the button block, refuses to start on a
 * fault, and on opening attaches its event handlers, sends the result of MakeData and shows the
 * movie. The derived dialogs supply MakeData, and several also choose in Start whether to hold the
 * state machine. A selected item comes back as an id that leads to a state for the state machine,
 * after side effects such as restarting a scenario or notifying a quit.
 */
#include "game/screens/dialog_screens.h"

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/ship_quit_state.h"
#include "game/screens/screen_records.h"

namespace {

// The record's word n (parameter n) before the activity exists.
uint32_t RecordWord(const uint32_t* block, uint32_t words, uint32_t n) {
  // Parameter n lies at block[n + 1], past one leading word. With words equal to 2 only parameter
  // 0 can be read; parameter 1 gives 0.
  return block != nullptr && n + 1 < words ? block[n + 1] : 0;
}

// The base constructor needs the movie name before any member function can be used, so the raw
// block is read here instead of through Param. Any non-zero word 1 selects the station movie.
const char* StationMovie(const uint32_t* block, uint32_t words) {
  return RecordWord(block, words, 1) != 0 ? ListDialogScreen::kStationDialogBox : ListDialogScreen::kDialogBox;
}

}  // namespace

namespace ScreenPayloads {

UIValueRef ListItem(const char* label, int32_t id, bool selectable) {
  return UIData::MakeListItem(label, id, selectable);
}

}  // namespace ScreenPayloads

// --- ListDialogScreen ---------------------------------------------------------

ListDialogScreen::ListDialogScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* movie)
    : UiScreenActivity(owner, block, words, movie, movie, movie),
      handlers_(static_cast<IUIItemSelectedEvents*>(this), &UIHandlerSets::AddItemSelected) {}

// The handler set points at this object, so it is detached here as well, in case the closing step
// never ran.
ListDialogScreen::~ListDialogScreen() { handlers_.Detach(Binding().Interface()); }

void ListDialogScreen::ReadButtons(uint32_t blockWord, uint32_t countWord, uint32_t words) {
  const uint32_t count = Param(countWord);
  // The number of words per button is kept as the stride for ButtonWord; dialogs with extra data
  // per button pass a larger one.
  buttonWords_ = words;
  buttons_ = ScreenRecords::Block(Param(blockWord), count, words);
  if (count > 0 && buttons_ == nullptr) {
    SetFault(oStringA::FromFormat("Dialog record: its %u buttons do not lie in the resource arena", count));
    return;
  }
  // Set last, so after a rejected block ButtonWord never indexes the null pointer.
  buttonCount_ = count;
}

uint32_t ListDialogScreen::ButtonWord(uint32_t index, uint32_t k) const {
  // With three words per button, word 1 of button 2 is buttons_[7]. An index outside either range
  // gives 0 instead of reading past the block.
  return index < buttonCount_ && k < buttonWords_ ? buttons_[index * buttonWords_ + k] : 0;
}

const char* ListDialogScreen::ButtonLabel(uint32_t index) const { return ScreenRecords::Text(ButtonWord(index, 0)); }

const StateRecord* ListDialogScreen::ButtonState(uint32_t index) const {
  return ScreenRecords::State(ButtonWord(index, 1));
}

UIValueRef ListDialogScreen::ButtonItems() const {
  UIRef<UIValueArray> items = UIValueArray::Create(buttonCount_);
  for (uint32_t i = 0; items && i < buttonCount_; ++i) {
    // The item id is the button's index, which is what lets RequestButtonState find the button
    // again from a selection.
    items->Append(ScreenPayloads::ListItem(ButtonLabel(i), static_cast<int32_t>(i), true));
  }
  return UIValueRef(items);
}

void ListDialogScreen::RequestButtonState(int32_t index) {
  // Negative ids are dropped before the cast to unsigned. An id past the last button needs no test
  // here, because ButtonWord gives 0 for it.
  if (index < 0) return;
  const StateRecord* state = ButtonState(static_cast<uint32_t>(index));
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

void ListDialogScreen::HoldState() {
  if (StateMachine() != nullptr) StateMachine()->Hold();
}

bool ListDialogScreen::IsReadyToStart(ReadinessReporter& reporter) {
  // A fault found in the constructor surfaces here: the screen stays not ready and reports the
  // reason, and the base class is not asked.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return UiScreenActivity::IsReadyToStart(reporter);
}

void ListDialogScreen::OnMovieOpened() {
  proxy_ = Binding().GetProxy<ListDialogProxy>();
  if (proxy_ == nullptr) return;  // the movie lacks a method: shown without data
  // Attached before the movie is filled and shown, so a selection cannot arrive while nobody is
  // listening.
  handlers_.Attach(Binding().Interface());
  // MakeData may do more than format text: the quit dialog also starts its countdown in it. It
  // runs once per opening.
  const UIValueRef data = MakeData();
  if (data) proxy_->Invoke("SetData", data);
  proxy_->Show();
}

void ListDialogScreen::OnMovieClosing() {
  // Detached while the binding can still be asked for its interface; clearing the proxy afterwards
  // makes later updates that test it do nothing.
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

// --- DialogBoxActivity --------------------------------------------------------

DialogBoxActivity::DialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ListDialogScreen(owner, block, words, StationMovie(block, words)) {
  // Word 4 locates the buttons and word 5 counts them. Words 2 and 3 are the texts MakeData sends.
  ReadButtons(4, 5);
}

void DialogBoxActivity::Start() {
  // Only the exact value 1 holds the state machine, and the hold is placed before the base class
  // starts the screen.
  if (Param(0) == 1) HoldState();
  UiScreenActivity::Start();
}

UIValueRef DialogBoxActivity::MakeData() {
  return UIData::MakeListDialog(ScreenRecords::Text(Param(2)), ScreenRecords::Text(Param(3)),
                                static_cast<int32_t>(Param(6)), Param(7) != 0, ButtonItems(), false);
}

// --- GenericDialogBoxActivity -------------------------------------------------

GenericDialogBoxActivity::GenericDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ListDialogScreen(owner, block, words, StationMovie(block, words)),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr) {
  // Each count word follows the word locating its block, so 4 covers words 3 and 4 (first text)
  // and 7 covers words 6 and 7 (second text).
  for (const uint32_t countWord : {4u, 7u}) {
    const uint32_t count = Param(countWord);
    if (count > 0 && ScreenRecords::Block(Param(countWord - 1), count, 2) == nullptr) {
      SetFault(oStringA::FromFormat("Dialog record: its %u text parameters do not lie in the resource arena", count));
      // Leaves without reading the buttons; the fault already keeps the dialog from starting.
      return;
    }
  }
  ReadButtons(8, 9);
}

void GenericDialogBoxActivity::Start() {
  if (Param(0) == 1) HoldState();
  UiScreenActivity::Start();
}

// Builds one token from a key and its pairs. Key "Foo" with the pair "who" and "bar", where the
// table holds the text "Ann" under "bar", gives "$Foo:who=Ann;". With no pairs the result is just
// "$Foo;".
oStringA GenericDialogBoxActivity::ParameterisedText(uint32_t keyWord, uint32_t paramsWord, uint32_t countWord) const {
  oStringA text = oStringA("$") + oStringA(ScreenRecords::Text(Param(keyWord)));
  const uint32_t count = Param(countWord);
  const uint32_t* pairs = ScreenRecords::Block(Param(paramsWord), count, 2);
  for (uint32_t i = 0; pairs != nullptr && i < count; ++i) {
    // The second word of a pair is the key in the parameter table; the first is the name written
    // into the token.
    const ParamValueRef value =
        params_ != nullptr ? params_->Get(ScreenRecords::Text(pairs[i * 2 + 1])) : ParamValueRef();
    // Kinds are compared by address, and only a match makes the static_cast below valid. A missing
    // or non-text value shows kNotFilled, so the parameter still appears in the token.
    const bool isText = value && &value->GetKind() == &ParamText::Kind();
    text += oStringA(":") + oStringA(ScreenRecords::Text(pairs[i * 2])) + oStringA("=") +
            (isText ? static_cast<const TypedParamValue<ParamText>*>(value.Get())->value : oStringA(kNotFilled));
  }
  return text + oStringA(";");
}

UIValueRef GenericDialogBoxActivity::MakeData() {
  // The text parameters are looked up when the movie opens; later changes to the table do not
  // alter a dialog already on screen.
  const oStringA title = ParameterisedText(2, 3, 4);
  const oStringA dialog = ParameterisedText(5, 6, 7);
  return UIData::MakeListDialog(title.Text(), dialog.Text(), static_cast<int32_t>(Param(10)), Param(11) != 0,
                                ButtonItems(), false);
}

// --- DisconnectDialogBoxActivity ----------------------------------------------

DisconnectDialogBoxActivity::DisconnectDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ListDialogScreen(owner, block, words, kDialogBox),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr) {}

// Types 2 and 3 share a text, as do 4 and 5. Zero and any unlisted number give the generic text,
// so a new type needs a case here to get its own.
const char* DisconnectDialogBoxActivity::DialogTextFor(int32_t disconnectType) {
  switch (disconnectType) {
    case 1:
      return "$DIALOG_Disconnect_vqServer_Connection_Error;";
    case 2:
    case 3:
      return "$DIALOG_Disconnect_Webserver_Connection_Error;";
    case 4:
    case 5:
      return "$DIALOG_Disconnect_Webserver_Response_Error;";
    case 6:
      return "$DIALOG_Disconnect_Missions_Failed_Error;";
    case 7:
      return "$DIALOG_Disconnect_Missions_Timeout_Error;";
    default:
      return "$DIALOG_Disconnect_Generic_Error;";
  }
}

UIValueRef DisconnectDialogBoxActivity::MakeData() {
  UIRef<UIValueArray> items = UIValueArray::Create(1);
  if (items) items->Append(ScreenPayloads::ListItem(ScreenRecords::Text(Param(2)), 0, true));
  // Without the flow service the type counts as 0, which leads to the generic text.
  return UIData::MakeListDialog(ScreenRecords::Text(Param(1)),
                                DialogTextFor(flow_ != nullptr ? flow_->GetDisconnectType() : 0), 0, false,
                                UIValueRef(items), false);
}

void DisconnectDialogBoxActivity::OnItemSelected(int32_t item) {
  (void)item;
  // The item id is ignored because the dialog has a single button; any selection goes to the state
  // in word 0.
  const StateRecord* state = ParamState(0);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

// --- QuitDialogBoxActivity ----------------------------------------------------

QuitDialogBoxActivity::QuitDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ListDialogScreen(owner, block, words, kDialogBox),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr) {}

void QuitDialogBoxActivity::Start() {
  // The player's object is looked up once here, and MakeData and OnItemSelected work from this
  // handle. It must therefore be set before the base Start.
  player_ = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  // With no live player character there is nothing to wait for, so MakeData skips the countdown
  // and "yes" is available at once.
  immediateQuit_ = player_.GetLiveInterface<IPlayerCharacter>() == nullptr;
  HoldState();
  UiScreenActivity::Start();
}

UIValueRef QuitDialogBoxActivity::MakeData() {
  // A negative value means no countdown is running. It is reset first so that a value left from an
  // earlier opening does not carry over.
  countdown_ = -1.0f;
  if (!immediateQuit_) {
    const IPlayerCharacter* character = player_.GetLiveInterface<IPlayerCharacter>();
    const GameObjectHandle ship = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
    const IShipQuitState* state = ship.GetInterface<IShipQuitState>();
    // The countdown needs a live character, a ship offering the quit state, and that state asking
    // for it; if one is absent the dialog opens without a countdown.
    if (state != nullptr && state->NeedsQuitCountdown()) countdown_ = ParamFloat(5);
  }
  const bool counting = countdown_ >= 0.0f;
  UIRef<UIValueArray> items = UIValueArray::Create(2);
  if (items) {
    items->Append(ScreenPayloads::ListItem("$DIALOG_No;", 0, true));
    // "Yes" stays unselectable while counting; Update unlocks it by this same id, 1.
    items->Append(ScreenPayloads::ListItem("$DIALOG_Yes;", 1, !counting));
  }
  oStringA dialog(ScreenRecords::Text(Param(3)));
  if (counting) {
    // The countdown text is appended to the normal text as a second token: key "Foo" with 15
    // seconds adds "$Foo:#seconds=15;".
    dialog += oStringA::FromFormat("$%s:#seconds=%d;", ScreenRecords::Text(Param(4)), static_cast<int32_t>(countdown_));
  }
  return UIData::MakeListDialog(ScreenRecords::Text(Param(2)), dialog.Text(), 0, true, UIValueRef(items), false);
}

bool QuitDialogBoxActivity::Update(float seconds) {
  // A finished or unused countdown is negative and ends here, as does an update without an open
  // movie.
  if (countdown_ < 0.0f || Proxy() == nullptr) return false;
  countdown_ -= seconds;
  if (countdown_ >= 0.0f) {
    // Adding 1 before truncating shows the second in progress: 9.4 left shows 10 and 0.3 shows 1.
    // Zero is therefore sent only when the time has run out.
    Proxy()->SetCountdownTime(UIValue::MakeInt(static_cast<int32_t>(countdown_ + 1.0f)));
    return false;
  }
  // Run out: the last value and the "yes" button, once.
  countdown_ = -1.0f;
  Proxy()->SetCountdownTime(UIValue::MakeInt(0));
  Proxy()->SetItemSelectability(UIValue::MakeInt(1), UIValue::MakeBool(true));
  return false;
}

// Item 1 is "yes" and first notifies the live player object of the quit; item 0 is "no" and only
// changes state.
void QuitDialogBoxActivity::OnItemSelected(int32_t item) {
  if (item == 1) {
    if (IShipQuitState* state = player_.GetLiveInterface<IShipQuitState>()) state->NotifyQuit(1);
  } else if (item != 0) {
    return;
  }
  // Words 0 and 1 hold the states for "no" and "yes", so the item id doubles as the parameter
  // number. Other ids had to be turned away above, since word 2 is the title and not a state.
  const StateRecord* state = ScreenRecords::State(Param(static_cast<uint32_t>(item)));
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

// --- ScenarioContextDialogBoxActivity -----------------------------------------

ScenarioContextDialogBoxActivity::ScenarioContextDialogBoxActivity(IActivityOwner* owner, const uint32_t* block,
                                                                   uint32_t words)
    : ListDialogScreen(owner, block, words, kDialogBox),
      scenario_(owner != nullptr ? owner->LookupInterface<IScenarioService>() : nullptr) {
  // Three words per button here: label, state, and a third that asks for a restart when non-zero.
  ReadButtons(1, 2, 3);
}

void ScenarioContextDialogBoxActivity::Start() {
  HoldState();
  UiScreenActivity::Start();
}

UIValueRef ScenarioContextDialogBoxActivity::MakeData() {
  oStringA dialog("$DIALOG_Restart_Scenario_Text;");
  const char* key = ScreenRecords::Text(Param(4));
  if (key[0] != '\0') {
    oStringA name;
    // Reset on failure, so text the call may have left in name is not used.
    if (scenario_ == nullptr || !scenario_->GetCurrentScenarioName(&name)) name = oStringA();
    // The scenario name becomes part of the key itself: "Foo" and "Bar" give "$FooBar;", so each
    // scenario can have its own text. Without a name the token is "$Foo;".
    dialog = oStringA("$") + oStringA(key) + name + oStringA(";");
  }
  return UIData::MakeListDialog(ScreenRecords::Text(Param(0)), dialog.Text(), 0, Param(3) != 0, ButtonItems(), false);
}

void ScenarioContextDialogBoxActivity::OnItemSelected(int32_t item) {
  // Checked here because the item is used for the restart word as well as for the state.
  if (item < 0 || static_cast<uint32_t>(item) >= ButtonCount()) return;
  // The restart is requested before the state change, and a button may do either or both.
  if (ButtonWord(static_cast<uint32_t>(item), 2) != 0 && scenario_ != nullptr) scenario_->RestartScenario();
  RequestButtonState(item);
}

// --- DeathDialogBoxActivity ---------------------------------------------------

DeathDialogBoxActivity::DeathDialogBoxActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ListDialogScreen(owner, block, words, kDialogBox),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr) {
  ReadButtons(3, 4);
}

// Asks for the player's object anew on each call, so the answer follows a character that appears,
// dies or recovers between calls.
bool DeathDialogBoxActivity::DialogDue() const {
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  const IPlayerCharacter* character = player.GetLiveInterface<IPlayerCharacter>();
  return character != nullptr && character->GetInDangerOrDead();
}

bool DeathDialogBoxActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!ListDialogScreen::IsReadyToStart(reporter)) return false;
  // Being ready means more than having a character: it must also be in danger or dead. Until then
  // the screen waits, giving the character interface as the reason.
  if (DialogDue()) return true;
  return reporter.AddReason(Reason::InterfaceNotBound("IPlayerCharacter"));
}

void DeathDialogBoxActivity::Start() {
  // Tested again because the condition may have passed between readiness and start.
  if (DialogDue()) {
    if (Param(0) == 1) HoldState();
  } else {
    // The dialog is no longer due: the flow is given death state 2 and the machine is aimed at the
    // state in word 1, without a hold. The base Start below runs in either case.
    if (flow_ != nullptr) flow_->SetDeathState(2);
    const StateRecord* state = ParamState(1);
    if (state != nullptr && StateMachine() != nullptr) StateMachine()->SetTargetState(state);
  }
  UiScreenActivity::Start();
}

UIValueRef DeathDialogBoxActivity::MakeData() {
  oStringA name;
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (const GenericParamTable* params = player.GetLiveInterface<GenericParamTable>()) {
    const ParamValueRef value = params->Get(kKiller);
    // The stored value must be an object handle before it may be cast, as the table can hold other
    // kinds under the same key.
    if (value && &value->GetKind() == &ParamHandle::Kind()) {
      const GameObjectHandle& ship = static_cast<const TypedParamValue<ParamHandle>*>(value.Get())->value;
      // Needs the killer's ship to be live still; if it is gone, the name stays empty and the
      // unnamed text is used.
      if (const IShipControl* control = ship.GetLiveInterface<IShipControl>()) name = control->GetDisplayName();
    }
  }
  // A name "Foo" gives "$DIALOG_TITLE_ship_dialog_named:#name=Foo;". The empty name has its own
  // token, so the player never sees a sentence with a gap.
  const oStringA dialog = name.IsEmpty()
                              ? oStringA("$DIALOG_TITLE_ship_dialog;")
                              : oStringA::FromFormat("$DIALOG_TITLE_ship_dialog_named:#name=%s;", name.Text());
  return UIData::MakeListDialog(ScreenRecords::Text(Param(2)), dialog.Text(), static_cast<int32_t>(Param(5)),
                                Param(6) != 0, ButtonItems(), false);
}
