/*
 * Connects the names of UI messages to operations of event interfaces, and keeps lists of method
 * names per panel. An Add function fills a caller's UIHandlerTable with one name and one handler
 * function per message; the handler is a template instance with the interface and operation
 * compiled in, so nothing is stored here for it. The sets up to the trade one register Route
 * handlers directly, while the later ones go through the Add template and register RouteCounted,
 * which also carries the message name. ArgumentCount and ReportShortMessage serve argument checks,
 * and the latter keeps the only mutable state, behind a lock. The second half is constant,
 * null-terminated arrays measured by Count.
 */
#include "engine/ui/ui_handler_sets.h"

#include <mutex>
#include <set>
#include <string>

#include "src/core/diagnostics/log_file.h"

namespace UIHandlerSets {

// A null table makes the call do nothing, and the same test opens each of the set functions below.
// ItemSelected and BackPressed are also names in the station services and multiplayer options
// sets; adding two such sets to one table registers a name twice, and which handler answers then
// is up to Register.
void AddListHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  // The interface and the member pointer are template arguments, so each line yields its own plain
  // function and Register needs no object or closure. The string is what the table is given to
  // match: renaming the operation does not affect it, but changing the string alone would leave
  // the old message name without this handler.
  table->Register("ItemSelected", &Route<IUIListEvents, &IUIListEvents::OnItemSelected>);
  table->Register("LinkSelected", &Route<IUIListEvents, &IUIListEvents::OnLinkSelected>);
  table->Register("BackPressed", &Route<IUIListEvents, &IUIListEvents::OnBackPressed>);
}

// The External names here and the Internal names of the systems panel set keep the two panels'
// popup and panel messages apart, so both sets can go into one table without sharing a name.
// MissionSelected is the exception to watch with other sets: station services registers it too,
// for a different interface.
void AddTargetPanelHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("TargetHighlighted", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnTargetHighlighted>);
  table->Register("TargetSelected", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnTargetSelected>);
  // A target and one of its modules are told apart by the message name, not by a flag, so
  // highlight and selection each have two operations. A handler for TargetHighlighted is not
  // reached by TargetModuleHighlighted unless both names are registered.
  table->Register("TargetModuleHighlighted",
                  &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnTargetModuleHighlighted>);
  table->Register("TargetModuleSelected", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnTargetModuleSelected>);
  table->Register("TargetCargoSelected", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnTargetCargoSelected>);
  table->Register("RequestFullTargetDetails",
                  &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnRequestFullTargetDetails>);
  table->Register("LocationSelected", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnLocationSelected>);
  table->Register("ExternalOnPanel", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnExternalOnPanel>);
  table->Register("ExternalOnPopup", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnExternalOnPopup>);
  table->Register("ExternalPopupRowSelected",
                  &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnExternalPopupRowSelected>);
  table->Register("CancelJump", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnCancelJump>);
  table->Register("ShowGalaxyMap", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnShowGalaxyMap>);
  table->Register("ShowSystemMap", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnShowSystemMap>);
  table->Register("MissionSelected", &Route<IUITargetPanelEvents, &IUITargetPanelEvents::OnMissionSelected>);
}

// None of these names occurs in another set of this namespace, so the set can be added beside the
// others without registering a name twice. Similar names stay distinct keys: CargoSelected here is
// not the target panel's TargetCargoSelected.
void AddSystemsPanelHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("ToggleModuleState", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnToggleModuleState>);
  table->Register("ModulePriority", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnModulePriority>);
  table->Register("CargoSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnCargoSelected>);
  table->Register("ModifyCapacitorRechargeWeight",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnModifyCapacitorRechargeWeight>);
  table->Register("ModuleGroupSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnModuleGroupSelected>);
  table->Register("RefreshFireGroupData",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnRefreshFireGroupData>);
  table->Register("InternalOnPanel", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnInternalOnPanel>);
  // Combo, slider and null options arrive as three messages with an operation each. A further kind
  // of option needs its own name, its own interface operation and its own line here.
  table->Register("ComboOptionSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnComboOptionSelected>);
  table->Register("SliderOptionSelected",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnSliderOptionSelected>);
  table->Register("NullOptionSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnNullOptionSelected>);
  table->Register("InternalOnPopup", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnInternalOnPopup>);
  // A popup can report a row or a range, and the two are separate operations; the comms panel's
  // PopupRowSelected lacks the prefix and is therefore a different key.
  table->Register("InternalPopupRowSelected",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnInternalPopupRowSelected>);
  table->Register("InternalPopupRangeSelected",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnInternalPopupRangeSelected>);
  table->Register("HopperItemSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnHopperItemSelected>);
  table->Register("BinItemSelected", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnBinItemSelected>);
  table->Register("ChangeStatusPanel", &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnChangeStatusPanel>);
  // Selecting and deselecting a faction are two messages, so a receiver that keeps the current
  // faction has to handle both to know when there is none.
  table->Register("SystemFactionSelected",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnSystemFactionSelected>);
  table->Register("SystemFactionDeselected",
                  &Route<IUISystemsPanelEvents, &IUISystemsPanelEvents::OnSystemFactionDeselected>);
}

// These names appear in no other set here, so the set can join any of them in one table without a
// clash. The two Complete messages have no counterpart here for the start of a show or hide.
void AddVisibilityHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("ShowComplete", &Route<IUIVisibilityEvents, &IUIVisibilityEvents::OnShowComplete>);
  table->Register("HideComplete", &Route<IUIVisibilityEvents, &IUIVisibilityEvents::OnHideComplete>);
  table->Register("ElementVisible", &Route<IUIVisibilityEvents, &IUIVisibilityEvents::OnElementVisible>);
}

// Exit is also registered by the map, trade, friends and groups, report and outfitting sets, each
// time for an operation of their own interface. This set is for a table that has none of those;
// together with one of them it would register Exit twice.
void AddExitHandler(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("Exit", &Route<IUIExitEvents, &IUIExitEvents::OnExit>);
}

// Takes the same message as the first line of AddListHandlers but routes it to a smaller
// interface, for a receiver that has no use for LinkSelected and BackPressed. Use one or the other
// for a table, not both.
void AddItemSelected(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("ItemSelected", &Route<IUIItemSelectedEvents, &IUIItemSelectedEvents::OnItemSelected>);
}

// Some message names begin with On and some do not, while the operations all do; the strings are
// literal keys, so OnMouseOver maps to OnMouseOver but FindSystem to OnFindSystem. Do not even out
// the prefixes on one side only.
void AddMapHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  // The same name is registered by AddButtonStateHandler for IUIButtonStateEvents, so a table
  // filled here should not get that set as well.
  table->Register("ButtonStateChanged", &Route<IUIMapEvents, &IUIMapEvents::OnButtonStateChanged>);
  // The kind of the new visualisation (none, enum or scalar) is part of the message name, so the
  // table lookup already picks the operation. Another kind would need a new name, a new operation
  // and a new line.
  table->Register("OnVisualisationChangedTypeNone",
                  &Route<IUIMapEvents, &IUIMapEvents::OnVisualisationChangedTypeNone>);
  table->Register("OnVisualisationChangedTypeEnum",
                  &Route<IUIMapEvents, &IUIMapEvents::OnVisualisationChangedTypeEnum>);
  table->Register("OnVisualisationChangedTypeScalar",
                  &Route<IUIMapEvents, &IUIMapEvents::OnVisualisationChangedTypeScalar>);
  table->Register("OnRealisticViewToggle", &Route<IUIMapEvents, &IUIMapEvents::OnRealisticViewToggle>);
  table->Register("OnMouseOver", &Route<IUIMapEvents, &IUIMapEvents::OnMouseOver>);
  table->Register("OnMouseOut", &Route<IUIMapEvents, &IUIMapEvents::OnMouseOut>);
  table->Register("OnSelectLock", &Route<IUIMapEvents, &IUIMapEvents::OnSelectLock>);
  // Text input begin and end are registered under the same two names by the name screen, comms
  // panel, friends and groups, and multiplayer options sets. Each routes them to its own
  // interface, so only one of these sets fits a table without a repeated name.
  table->Register("TextInputBegin", &Route<IUIMapEvents, &IUIMapEvents::OnTextInputBegin>);
  table->Register("TextInputEnd", &Route<IUIMapEvents, &IUIMapEvents::OnTextInputEnd>);
  table->Register("FindSystem", &Route<IUIMapEvents, &IUIMapEvents::OnFindSystem>);
  table->Register("Exit", &Route<IUIMapEvents, &IUIMapEvents::OnExit>);
  // The two trade filters and the switch that enables them are independent messages: changing a
  // category does not by itself reach the commodity operation.
  table->Register("OnTradeCommodityFilterChange", &Route<IUIMapEvents, &IUIMapEvents::OnTradeCommodityFilterChange>);
  table->Register("OnTradeCategoryFilterChange", &Route<IUIMapEvents, &IUIMapEvents::OnTradeCategoryFilterChange>);
  table->Register("OnTradeEnabledChange", &Route<IUIMapEvents, &IUIMapEvents::OnTradeEnabledChange>);
  table->Register("OnSelectSystemInfoBtn", &Route<IUIMapEvents, &IUIMapEvents::OnSelectSystemInfoBtn>);
  table->Register("CargoSliderChanged", &Route<IUIMapEvents, &IUIMapEvents::OnCargoSliderChanged>);
  table->Register("ShortestStateChanged", &Route<IUIMapEvents, &IUIMapEvents::OnShortestStateChanged>);
  table->Register("LowFuelStateChanged", &Route<IUIMapEvents, &IUIMapEvents::OnLowFuelStateChanged>);
}

// The name step and the package step have separate confirm and cancel messages, so the operation
// called already says which of the two screens was answered.
void AddNameScreenHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("OnSelectNameConfirm", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnSelectNameConfirm>);
  table->Register("OnSelectNameCancel", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnSelectNameCancel>);
  table->Register("OnSelectPackageConfirm", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnSelectPackageConfirm>);
  table->Register("OnSelectPackageCancel", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnSelectPackageCancel>);
  table->Register("TextInputBegin", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnTextInputBegin>);
  table->Register("TextInputEnd", &Route<IUINameScreenEvents, &IUINameScreenEvents::OnTextInputEnd>);
}

// Each value type has its own message, so a boolean, an unsigned and a float option reach three
// different operations. Binding and axis options send a Selected message instead of a Changed one.
void AddOptionsHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("Save", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnSave>);
  table->Register("Cancel", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnCancel>);
  table->Register("BoolOptionChanged", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnBoolOptionChanged>);
  table->Register("UintOptionChanged", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnUintOptionChanged>);
  table->Register("FloatOptionChanged", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnFloatOptionChanged>);
  table->Register("BindingOptionSelected", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnBindingOptionSelected>);
  table->Register("AxisOptionSelected", &Route<IUIOptionsEvents, &IUIOptionsEvents::OnAxisOptionSelected>);
}

// One message on an interface of its own, for a receiver that wants button states without the rest
// of the map operations, where the same name is also registered.
void AddButtonStateHandler(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("ButtonStateChanged", &Route<IUIButtonStateEvents, &IUIButtonStateEvents::OnButtonStateChanged>);
}

// Leaving is called OnSelectExit here, not Exit, so this set shares no name with AddExitHandler.
// OnSelectOptionsBack is likewise a different key from BackPressed.
void AddShipyardHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("OnSelectShip", &Route<IUIShipyardEvents, &IUIShipyardEvents::OnSelectShip>);
  table->Register("OnSelectExit", &Route<IUIShipyardEvents, &IUIShipyardEvents::OnSelectExit>);
  table->Register("OnSelectOption", &Route<IUIShipyardEvents, &IUIShipyardEvents::OnSelectOption>);
  table->Register("OnSelectOptionsBack", &Route<IUIShipyardEvents, &IUIShipyardEvents::OnSelectOptionsBack>);
  table->Register("OnSelectDialogueOption", &Route<IUIShipyardEvents, &IUIShipyardEvents::OnSelectDialogueOption>);
}

// ItemSelected and BackPressed repeat names of the list set, and MissionSelected repeats one of
// the target panel set. All three go to IUIStationServicesEvents here, so this set takes the place
// of those in a table and is not an addition to them.
void AddStationServicesHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("WelcomeAnimComplete",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnWelcomeAnimComplete>);
  table->Register("ItemSelected", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnItemSelected>);
  table->Register("BackPressed", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnBackPressed>);
  // Resupply, repair and refuel each have an All message and a narrower one. The narrower one is
  // called Single for resupply and repair but Partial for refuel, and repair has a further message
  // of its own for wear.
  table->Register("OnSelectResupplyAll",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectResupplyAll>);
  table->Register("OnSelectRepairAll", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectRepairAll>);
  table->Register("OnSelectRepairTearAndWear",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectRepairTearAndWear>);
  table->Register("OnSelectRefuelAll", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectRefuelAll>);
  table->Register("OnSelectRefuelPartial",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectRefuelPartial>);
  table->Register("OnSelectResupplySingle",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectResupplySingle>);
  table->Register("OnSelectRepairSingle",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSelectRepairSingle>);
  table->Register("MissionSelected", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnMissionSelected>);
  table->Register("AcceptMission", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnAcceptMission>);
  table->Register("DeclineMission", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnDeclineMission>);
  table->Register("CancelMissionWaiting",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnCancelMissionWaiting>);
  // The request, next and previous messages are separate keys, so paging through the list never
  // reaches the operation of the first request.
  table->Register("RequestCartographyData",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnRequestCartographyData>);
  table->Register("RequestNextCartographyList",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnRequestNextCartographyList>);
  table->Register("RequestPrevCartographyList",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnRequestPrevCartographyList>);
  table->Register("SellCartographyData",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSellCartographyData>);
  table->Register("BuyCartographyData",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnBuyCartographyData>);
  table->Register("SellAllCartographyData",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnSellAllCartographyData>);
  // Fines, bounties, bounty vouchers and bond vouchers have one message each. BountyItemSelected
  // and BountyVoucherItemSelected differ by one word and go to different operations, which is easy
  // to mix up when adding a line.
  table->Register("FineItemSelected", &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnFineItemSelected>);
  table->Register("BountyVoucherItemSelected",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnBountyVoucherItemSelected>);
  table->Register("BountyItemSelected",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnBountyItemSelected>);
  table->Register("BondVoucherItemSelected",
                  &Route<IUIStationServicesEvents, &IUIStationServicesEvents::OnBondVoucherItemSelected>);
}

// The last set that registers Route directly; the sets after the helpers go through the Add
// template. Exit belongs to IUITradeEvents here, so AddExitHandler must not be applied to the same
// table.
void AddTradeHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  table->Register("ConfirmSale", &Route<IUITradeEvents, &IUITradeEvents::OnConfirmSale>);
  table->Register("TradeDataSelect", &Route<IUITradeEvents, &IUITradeEvents::OnTradeDataSelect>);
  table->Register("Exit", &Route<IUITradeEvents, &IUITradeEvents::OnExit>);
}

namespace {

// Registers one message with a handler that knows its own name. Name is both the table key and a
// template argument of RouteCounted, so the name a handler was built with cannot drift from the
// one it is registered under. The string literal at each use is turned into a MessageName at
// compile time. Operation is deduced, so it has to name a member that is not overloaded. The table
// is not tested here: each caller has already returned on null.
template <MessageName Name, typename Events, auto Operation>
void Add(UIHandlerTable* table) {
  // Name is a template parameter of class type, for which the language keeps one object with
  // static storage duration. The pointer in text therefore stays valid for the whole run, even if
  // the table keeps the pointer and not a copy.
  table->Register(Name.text, &RouteCounted<Name, Events, Operation>);
}

}  // namespace

// Gives 0 in three cases that the caller cannot tell apart: a null reference, a value for which
// AsArray yields nothing, and an array with no elements. An array of three gives 3. A single value
// that is not an array thus counts as no arguments, not as one.
uint32_t ArgumentCount(const UIValueRef& arguments) {
  // The reference is tested before it is followed, because AsArray is called through it; with a
  // null one the local array is null as well and the next line returns 0.
  UIRef<UIValueArray> array = arguments ? arguments->AsArray() : nullptr;
  return array ? array->Count() : 0;
}

// Logs a dropped message at most once per name for the whole run, so a movie that repeats a short
// message cannot flood the log. With "Exit", 0 given and 1 wanted, the line reads: UI: message
// 'Exit' dropped: 0 of 1 arguments. A later "Exit" is silent even if its counts differ or it was
// meant for another interface, since only the name is remembered. The name must not be null,
// because a std::string is made from it.
void ReportShortMessage(const char* name, uint32_t given, uint32_t wanted) {
  // The lock guards the set below and nothing else. Both are local statics of a function that is
  // not a template, so all handler instances share this one pair and a name is counted once across
  // them.
  static std::mutex lock;
  // Holds copies of the names, so the caller's text need not outlive the call. It is never cleared
  // and grows by one entry per distinct name.
  static std::set<std::string> said;
  {
    // The inner block ends the lock before the log is touched. Writing under it would make other
    // threads wait for the log, and could deadlock if the log ever led back to this function.
    std::lock_guard<std::mutex> hold(lock);
    // insert does the lookup and the marking in one step: second is false when the name was
    // already there. Of two threads reporting the same name at once, exactly one goes on to write.
    if (!said.insert(name).second) return;
  }
  // The name is already marked at this point, so when there is no log instance the report is
  // skipped and a later call with the same name does not make up for it.
  if (LogFile* log = LogFile::Instance()) {
    log->Write(0, oStringA::FromFormat("UI: message '%s' dropped: %u of %u arguments", name, given, wanted));
  }
}

// From here on the sets use Add, so their handlers are RouteCounted instances that carry the
// message name. A line takes the name, the interface and the operation as template arguments and
// only the table as a call argument.
void AddCommsPanelHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"TextInputBegin", IUICommsPanelEvents, &IUICommsPanelEvents::OnTextInputBegin>(table);
  Add<"TextInputEnd", IUICommsPanelEvents, &IUICommsPanelEvents::OnTextInputEnd>(table);
  // TextInput is a third message beside the begin and end pair, and of all the sets here only this
  // one registers it.
  Add<"TextInput", IUICommsPanelEvents, &IUICommsPanelEvents::OnTextInput>(table);
  Add<"SpacePressed", IUICommsPanelEvents, &IUICommsPanelEvents::OnSpacePressed>(table);
  // A group entry picked in the main menu has its own message, so the receiver learns from the
  // operation where the selection came from.
  Add<"GroupEntrySelected", IUICommsPanelEvents, &IUICommsPanelEvents::OnGroupEntrySelected>(table);
  Add<"MainMenuGroupEntrySelected", IUICommsPanelEvents, &IUICommsPanelEvents::OnMainMenuGroupEntrySelected>(table);
  Add<"OnChatPopup", IUICommsPanelEvents, &IUICommsPanelEvents::OnChatPopup>(table);
  Add<"PopupRowSelected", IUICommsPanelEvents, &IUICommsPanelEvents::OnPopupRowSelected>(table);
}

// ButtonPressed is also a name of the multiplayer options set. This small interface is for a
// receiver with buttons only.
void AddButtonHandler(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"ButtonPressed", IUIButtonEvents, &IUIButtonEvents::OnButtonPressed>(table);
}

// The update and confirm messages are separate operations, so a receiver can take changed options
// without treating them as confirmed. No other set here uses these names.
void AddOptionsUpdateHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"SetOptionsUpdate", IUIOptionsUpdateEvents, &IUIOptionsUpdateEvents::OnSetOptionsUpdate>(table);
  Add<"SetOptionsConfirm", IUIOptionsUpdateEvents, &IUIOptionsUpdateEvents::OnSetOptionsConfirm>(table);
  Add<"SetDeclareBankrupcyConfirm", IUIOptionsUpdateEvents, &IUIOptionsUpdateEvents::OnSetDeclareBankrupcyConfirm>(
      table);
}

// Registered in the movie's order; the operations are not all in it.
void AddFriendsAndGroupsHandlers(UIHandlerTable* table) {
  // Because the order below follows the movie and not the interface, compare the names one by one
  // when the interface gains an operation; the position of a line says nothing about the position
  // of its operation.
  if (table == nullptr) return;
  Add<"OnPanel", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnPanel>(table);
  Add<"GetFriendsData", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetFriendsData>(table);
  // Answers to requests use Set names, while starting or withdrawing a request uses Send and
  // Cancel. The group lines further down follow the same split with SetGroupRequestAccept,
  // SendGroupJoinRequest and CancelGroupJoinRequest.
  Add<"SetFriendRequestAccept", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetFriendRequestAccept>(table);
  Add<"GetFriendOptions", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetFriendOptions>(table);
  Add<"SetChosenFriendOption", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetChosenFriendOption>(table);
  Add<"GetFriendSearch", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetFriendSearch>(table);
  Add<"SendFriendRequest", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSendFriendRequest>(table);
  Add<"CancelFriendRequest", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnCancelFriendRequest>(table);
  Add<"GetGroupsData", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetGroupsData>(table);
  Add<"GetGroupSearch", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetGroupSearch>(table);
  // The player's own group and the search for groups are different messages from GetGroupsData, so
  // each of the three reaches a separate operation.
  Add<"GetYourGroupData", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetYourGroupData>(table);
  Add<"GetGroupRoster", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetGroupRoster>(table);
  Add<"GetGroupMemberOptions", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetGroupMemberOptions>(table);
  Add<"SetChosenGroupMemberOption", IUIFriendsAndGroupsEvents,
      &IUIFriendsAndGroupsEvents::OnSetChosenGroupMemberOption>(table);
  Add<"SetGroupCreate", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetGroupCreate>(table);
  Add<"SetGroupInviteAccept", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetGroupInviteAccept>(table);
  Add<"SetGroupRequestAccept", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetGroupRequestAccept>(table);
  Add<"SendGroupJoinRequest", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSendGroupJoinRequest>(table);
  Add<"CancelGroupJoinRequest", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnCancelGroupJoinRequest>(table);
  // Leaving and disbanding a group are separate messages, so the receiver does not have to work
  // out from the player's role which of the two was meant.
  Add<"SetLeaveGroup", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetLeaveGroup>(table);
  Add<"SetDisbandGroup", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetDisbandGroup>(table);
  Add<"GetBlockedPlayers", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnGetBlockedPlayers>(table);
  Add<"SetPlayerUnblock", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetPlayerUnblock>(table);
  Add<"TextInputBegin", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnTextInputBegin>(table);
  Add<"TextInputEnd", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnTextInputEnd>(table);
  Add<"SetMessageWindowSelectOk", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnSetMessageWindowSelectOk>(
      table);
  Add<"Exit", IUIFriendsAndGroupsEvents, &IUIFriendsAndGroupsEvents::OnExit>(table);
}

// Gathers names that the list, button and back sets register singly (ItemSelected, ButtonPressed,
// BackPressed) on one interface, together with the text input pair. A table filled here should get
// none of those sets in addition.
void AddMultiplayerOptionsHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"ItemSelected", IUIMultiplayerOptionsEvents, &IUIMultiplayerOptionsEvents::OnItemSelected>(table);
  Add<"ButtonPressed", IUIMultiplayerOptionsEvents, &IUIMultiplayerOptionsEvents::OnButtonPressed>(table);
  Add<"BackPressed", IUIMultiplayerOptionsEvents, &IUIMultiplayerOptionsEvents::OnBackPressed>(table);
  Add<"TextInputBegin", IUIMultiplayerOptionsEvents, &IUIMultiplayerOptionsEvents::OnTextInputBegin>(table);
  Add<"TextInputEnd", IUIMultiplayerOptionsEvents, &IUIMultiplayerOptionsEvents::OnTextInputEnd>(table);
  Add<"SelectionBoxIndexChanged", IUIMultiplayerOptionsEvents,
      &IUIMultiplayerOptionsEvents::OnSelectionBoxIndexChanged>(table);
}

// Exit goes to the report interface, so closing without sending is told apart from SendReport by
// the operation called.
void AddReportHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"SendReport", IUIReportEvents, &IUIReportEvents::OnSendReport>(table);
  Add<"Exit", IUIReportEvents, &IUIReportEvents::OnExit>(table);
}

// Buying, selling and swapping modules each take several messages, and each message is routed on
// its own. Nothing here enforces their order, so the receiver has to cope with a Proceed or a
// Chosen message that arrives without its Request.
void AddOutfittingHandlers(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"Exit", IUIOutfittingEvents, &IUIOutfittingEvents::OnExit>(table);
  Add<"ModuleSlotFocused", IUIOutfittingEvents, &IUIOutfittingEvents::OnModuleSlotFocused>(table);
  Add<"ModuleRequestOptions", IUIOutfittingEvents, &IUIOutfittingEvents::OnModuleRequestOptions>(table);
  Add<"ModuleEquipChosen", IUIOutfittingEvents, &IUIOutfittingEvents::OnModuleEquipChosen>(table);
  Add<"ModuleBuySelectedItem", IUIOutfittingEvents, &IUIOutfittingEvents::OnModuleBuySelectedItem>(table);
  Add<"ModuleSellChosen", IUIOutfittingEvents, &IUIOutfittingEvents::OnModuleSellChosen>(table);
  Add<"LiverySlotApplyChosen", IUIOutfittingEvents, &IUIOutfittingEvents::OnLiverySlotApplyChosen>(table);
  // A swap has two steps: this message asks for it and ProceedModuleSwap goes ahead. Only the
  // second name says that the swap is to happen.
  Add<"RequestModuleSwap", IUIOutfittingEvents, &IUIOutfittingEvents::OnRequestModuleSwap>(table);
  Add<"ProceedModuleSwap", IUIOutfittingEvents, &IUIOutfittingEvents::OnProceedModuleSwap>(table);
  Add<"RequestModuleItemData", IUIOutfittingEvents, &IUIOutfittingEvents::OnRequestModuleItemData>(table);
  Add<"RequestCompareItemData", IUIOutfittingEvents, &IUIOutfittingEvents::OnRequestCompareItemData>(table);
  Add<"SetItemFocused", IUIOutfittingEvents, &IUIOutfittingEvents::OnSetItemFocused>(table);
  Add<"RequestShipLoadout", IUIOutfittingEvents, &IUIOutfittingEvents::OnRequestShipLoadout>(table);
  Add<"RequestShipLivery", IUIOutfittingEvents, &IUIOutfittingEvents::OnRequestShipLivery>(table);
  Add<"SetCameraToDefault", IUIOutfittingEvents, &IUIOutfittingEvents::OnSetCameraToDefault>(table);
  Add<"SetShopStepBack", IUIOutfittingEvents, &IUIOutfittingEvents::OnSetShopStepBack>(table);
  // The start and the cancelling of a sale are messages of their own beside ModuleSellChosen. A
  // receiver that changes state on the first has to undo it on the second.
  Add<"SetAboutToSellModuleItem", IUIOutfittingEvents, &IUIOutfittingEvents::OnSetAboutToSellModuleItem>(table);
  Add<"SetCancelSellModuleItem", IUIOutfittingEvents, &IUIOutfittingEvents::OnSetCancelSellModuleItem>(table);
}

// A single message on its own interface, under a name that no other set uses, so it can be added
// to a table that already holds any of them.
void AddHoldingFocusHandler(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"HoldingFocus", IUIHoldingFocusEvents, &IUIHoldingFocusEvents::OnHoldingFocus>(table);
}

// For a screen that only needs to know about going back. The list, station services and
// multiplayer options sets already register BackPressed, so do not combine it with them.
void AddBackHandler(UIHandlerTable* table) {
  if (table == nullptr) return;
  Add<"BackPressed", IUIBackEvents, &IUIBackEvents::OnBackPressed>(table);
}

}  // namespace UIHandlerSets

namespace UIMethodLists {

// The format of all lists below: names in byte order without duplicates, closed by nullptr.
// Capitals sort before small letters. The terminator is what Count stops at, so a list must keep
// it as its last entry. A new name put in its sorted place moves the index of those after it,
// which matters to code that holds an index. An array declared const at namespace scope is private
// to its source file unless an extern declaration was seen first, so a new list needs one in the
// header to be used elsewhere.
const char* const kGalaxyMapPanel[] = {"CancelTextInput",
                                       "ClearSelectedData",
                                       "ConfigurePanelVisibility",
                                       "Hide",
                                       "HideSystemInfoPopup",
                                       "SetConnections",
                                       "SetDataFields",
                                       "SetDate",
                                       "SetFocusOnGUI",
                                       "SetJumpRange",
                                       "SetOptionData",
                                       "SetRouteData",
                                       "SetSelectedData",
                                       "SetShipsData",
                                       "SetSystemInfoPopupDataAndShow",
                                       "SetTime",
                                       "SetTradeFields",
                                       "Show",
                                       "UpdatePopupPos",
                                       nullptr};
// Count gives 3 for this list: the terminator is not counted.
const char* const kGalaxyMapLabels[] = {"SetGridLabels", "SetRegionNames", "SetStarNames", nullptr};
const char* const kSystemMap[] = {"SetButtonStates", "Show", nullptr};
// HideMissionDetail and ShowMissionDetail also stand in kMissionDetail; the arrays are
// independent, so a renamed method has to be changed in both.
const char* const kStationServicesMenu[] = {"HideMissionDetail",
                                            "PlayWelcomeAnim",
                                            "SetAuthorityData",
                                            "SetCartographyData",
                                            "SetCartographyUpdateData",
                                            "SetCombatBondsData",
                                            "SetCommanderName",
                                            "SetCredits",
                                            "SetDate",
                                            "SetFactionInfo",
                                            "SetFuelLevels",
                                            "SetHull",
                                            "SetLocation",
                                            "SetMenuData",
                                            "SetMenuItemSelectability",
                                            "SetMenuItemToggled",
                                            "SetMissionsData",
                                            "SetMunitionsData",
                                            "SetNewsData",
                                            "SetPilotsFedData",
                                            "SetQuickActionData",
                                            "SetRank",
                                            "SetRepairsData",
                                            "SetShip",
                                            "SetTime",
                                            "SetTransparantWaitState",
                                            "SetWaitState",
                                            "Show",
                                            "ShowMissionDetail",
                                            "SwitchPanel",
                                            nullptr};
// Laid out in two columns that read from left to right, then down: SetEquipModuleData comes
// second, not SetInventory. Keep this in mind when inserting a name in order.
const char* const kOutfitting[] = {"SetCompareItemDetails", "SetEquipModuleData",
                                   "SetInventory",          "SetModuleItemDetails",
                                   "SetModuleSelectedData", "SetModuleSwapData",
                                   "SetShipInfo",           "SetShipLivery",
                                   "SetShipLoadout",        "SetShipSelectiveInfo",
                                   "SetWalletBalance",      "Show",
                                   "UpdateNotify",          nullptr};
const char* const kShipyard[] = {"HideDialogueBox",
                                 "HideOptionsPanel",
                                 "SetCredits",
                                 "SetDialogueBoxDataAndShow",
                                 "SetLocation",
                                 "SetOptionsPanelDataAndShow",
                                 "SetShipData",
                                 "SetWaitState",
                                 "Show",
                                 nullptr};
const char* const kMarket[] = {"SetBlackMarket", "SetData", "SetDate", "SetLocation",
                               "SetMessage",     "SetTime", "Show",    nullptr};
// Shows the byte order at work: SetFriendSearchData stands before SetFriendsData because a capital
// S sorts before a small s, and SetGroupSearchData before SetGroupsData for the same reason. An
// order that ignores case would place them differently.
const char* const kFriendsAndGroups[] = {"SetBlockedData",
                                         "SetFriendOptions",
                                         "SetFriendSearchData",
                                         "SetFriendsData",
                                         "SetGroupMemberOptions",
                                         "SetGroupRosterData",
                                         "SetGroupSearchData",
                                         "SetGroupsData",
                                         "SetInitData",
                                         "SetMessage",
                                         "SetUpdateNotify",
                                         "Show",
                                         nullptr};
const char* const kNewCommander[] = {"SetData",        "SetNameScreenCancelLabel", "SetNameScreenCancelSelectable",
                                     "ShowNameScreen", "ShowPackageScreen",        nullptr};
const char* const kGameFlowStart[] = {"SetInitialData",       "SetInvoiceData", "SetMessage",
                                      "SetStartLocationData", "Show",           nullptr};
// A list of one name still needs its terminator; Count gives 1.
const char* const kGameFlowInputEnable[] = {"SetInputEnabled", nullptr};
const char* const kOptions[] = {"DisplayInfo", "ReleaseBindingLock", "SetData",      "SetItemSelectable",
                                "Show",        "UpdateData",         "UpdateOption", nullptr};
const char* const kPreFlightChecklist[] = {"Hide", "HighlightItem", "SetChecklistData", "SetControlInfoData",
                                           "Show", nullptr};
// Has the three names of kScenarioList plus SetCountdownTime. The shorter list is a separate array
// and not a view into this one, so a change to one does not reach the other.
const char* const kListDialog[] = {"SetCountdownTime", "SetData", "SetItemSelectability", "Show", nullptr};
const char* const kScenarioList[] = {"SetData", "SetItemSelectability", "Show", nullptr};
// The comms and services panel lists contain these two names as well, written out again, as no
// list here is built from another.
const char* const kModuleFocus[] = {"FocusOff", "FocusOn", nullptr};
const char* const kModuleProgress[] = {"SetLockedProp", "SetParallax", "SetProgress", "SetTime", nullptr};
const char* const kModuleShowHide[] = {"Hide", "Show", nullptr};
// Adding, hiding, removing and updating each exist for one indicator and for a list of them. Plain
// Hide and Show are separate names, the same two that make up kModuleShowHide.
const char* const kModuleIndicators[] = {"AddIndicator",
                                         "AddIndicatorsList",
                                         "Hide",
                                         "HideIndicator",
                                         "HideIndicatorsList",
                                         "RemoveIndicator",
                                         "RemoveIndicatorsList",
                                         "Show",
                                         "UpdateIndicator",
                                         "UpdateIndicatorsList",
                                         nullptr};
// Has the same content as the next list but is a separate array, so the two can be extended
// independently.
const char* const kFrontEndDataA[] = {"SetData", nullptr};
const char* const kFrontEndDataB[] = {"SetData", nullptr};
const char* const kFrontEndMessage[] = {"SetData", "SetMessage", "Show", nullptr};
const char* const kFrontEndPagedList[] = {"SetCurrentIndex", "SetData", nullptr};
const char* const kFrontEndTextOverlay[] = {"HideText", "ShowText", nullptr};
const char* const kFrontEndImage[] = {"SetImage", nullptr};
const char* const kFrontEndTextItem[] = {"SetAlign", "SetText", "SetTransform", nullptr};
const char* const kFrontEndShown[] = {"Show", nullptr};
const char* const kCommsPanel[] = {"FocusOff",
                                   "FocusOn",
                                   "HidePopup",
                                   "PushMessageToLog",
                                   "PushMultipleMessagesToLog",
                                   "RemoveTextFromInputField",
                                   "SetGroupList",
                                   "SetLeaderField",
                                   "ShowPopup",
                                   nullptr};
const char* const kFuelScoopGauge[] = {"SetFuelLevel", "SetHeat", "SetScoopingEfficiency", nullptr};
// The longest list here. ClearTargetLocation stands before ClearTargetedSystem, and SetFSDCooldown
// before SetFuelLevels, because capitals sort first.
const char* const kGaugePanel[] = {"ClearCruiseInfo",
                                   "ClearScoopData",
                                   "ClearTarget",
                                   "ClearTargetLocation",
                                   "ClearTargetedSystem",
                                   "HideCargoScoopMessage",
                                   "HighlightCompass",
                                   "IndicateEnginePowerInput",
                                   "IndicateResetPowerInput",
                                   "IndicateSystemPowerInput",
                                   "IndicateWeaponPowerInput",
                                   "SetCompassData",
                                   "SetCompassVisible",
                                   "SetCruiseInfo",
                                   "SetDamage",
                                   "SetDeployables",
                                   "SetDockingData",
                                   "SetDockingInfoText",
                                   "SetDockingMode",
                                   "SetFSDCooldown",
                                   "SetFuelLevels",
                                   "SetHeat",
                                   "SetLocalLegalStatus",
                                   "SetLocationInfo",
                                   "SetMassLock",
                                   "SetPowerAssignment",
                                   "SetPowerAssignmentVisible",
                                   "SetPowerLevels",
                                   "SetScoopData",
                                   "SetShieldRotation",
                                   "SetSignature",
                                   "SetTarget",
                                   "SetTargetDamage",
                                   "SetTargetLocation",
                                   "SetTargetShieldRotation",
                                   "SetTargetedSystem",
                                   "SetTargetedSystemDamage",
                                   "SetThrottle",
                                   "ShowCargoScoopMessage",
                                   nullptr};
// Only the general alarm has a Clear method in this list; the other warnings and alerts have just
// a Set method.
const char* const kInfoPanel[] = {"AddMessage",
                                  "ClearGeneralAlarm",
                                  "SetCentralWarning",
                                  "SetDangerIndicatorVisible",
                                  "SetFlightAlert",
                                  "SetGForceAlert",
                                  "SetGeneralAlarm",
                                  "SetLifeSupportAlarm",
                                  "SetLifeSupportFailureIn",
                                  "SetMissileAlert",
                                  "SetNavigationAlert",
                                  "SetProximityAlert",
                                  nullptr};
const char* const kHUDRing[] = {"SetCurrentFiregroup", "SetWeapons", "UpdateWeaponAmmos", "UpdateWeapons", nullptr};
const char* const kServicesPanel[] = {"FocusOff",    "FocusOn",        "SetButtons", "SetDate",
                                      "SetLocation", "SetStationName", "SetTime",    nullptr};
// Shares the jumping panel, popup and warning methods with kInternalDataPanel, each with a Show
// and a Hide name. The rest differs, so a method added to one panel is not thereby in the other's
// list.
const char* const kExternalDataPanel[] = {
    "ClearDockingData",    "ClearTarget",       "ClearTargetModule", "HideJumpingPanel",   "HidePopup",
    "HideWarning",         "SetContactDetails", "SetContactList",    "SetDestinationData", "SetDockingData",
    "SetJumpingInfo",      "SetMissionList",    "SetTarget",         "SetTargetCargoList", "SetTargetModule",
    "SetTargetModuleList", "ShowJumpingPanel",  "ShowPopup",         "ShowWarning",        nullptr};

const char* const kInternalDataPanel[] = {
    "HideJumpingPanel",      "HidePopup",         "HideWarning", "SetActiveFireGroup", "SetCargoData",
    "SetDetailedPlayerInfo", "SetFireGroups",     "SetHeat",     "SetModuleList",      "SetOptionsList",
    "SetPlayerInfo",         "SetRefineryData",   "SetShipInfo", "ShowJumpingPanel",   "ShowPopup",
    "ShowWarning",           "UpdateOptionsList", nullptr};

// Show and ShowMissionDetail are different entries; a match on the beginning of a name would
// confuse them, so names have to be compared whole.
const char* const kMissionDetail[] = {"HideMissionDetail", "HideWaiting", "SetData", "Show",
                                      "ShowMissionDetail", "ShowWaiting", nullptr};

// Counts the names before the terminator: 2 for kSystemMap, and 0 for a null list or one that
// begins with nullptr. The list has to end with nullptr, since there is no other bound and the
// loop would read past the end without it. The null test comes first in the condition, so a null
// list is never indexed.
uint32_t Count(const char* const* list) {
  uint32_t count = 0;
  while (list != nullptr && list[count] != nullptr) ++count;
  // count is also the index of the terminator, so valid indices run from 0 to count - 1. Each call
  // walks the list again; keep the result when looping over a long one.
  return count;
}

}  // namespace UIMethodLists
