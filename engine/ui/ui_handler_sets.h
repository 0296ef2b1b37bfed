// The events screens and panels take from their movies, by set. A
// registration set adds a fixed group of event names to a handler table;
// each name's callback reads the event's arguments in order with fixed
// kinds (UIMessageAdapter's rules: a wrong kind or a missing argument reads
// as 0, false or the empty text) and calls the owner's operation for that
// event. An owner kind implements the event interface of each set it
// registers; the table's owner (what its listener hands the callbacks) is
// the owner's UIEventOwner, from which each callback finds the interface
// of its set (an owner without it takes nothing). A name registered by two
// sets keeps the later set's callback.
//
// Threads: the game thread that delivers the movie's events.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_message_adapters.h"
#include "src/core/text/string.h"

// The base every event interface shares (virtually), so one owner may
// implement several sets.
class UIEventOwner {
 public:
  // The virtual destructor makes the base polymorphic, which the dynamic_cast in Route depends on.
  // Because the interfaces derive from this class virtually, C++ refuses a static_cast from
  // UIEventOwner down to one of them, so the runtime cast is the way back from the base to an
  // interface.
  virtual ~UIEventOwner() = default;
};

// OnItemSelected(int32_t) has the same signature here, in IUIItemSelectedEvents and in
// IUIStationServicesEvents. An owner that implements several of these has a single override
// answering for each of them, and can't tell from the call which set it came through.
class IUIListEvents : public virtual UIEventOwner {
 public:
  virtual void OnItemSelected(int32_t item) = 0;
  // Text arguments are read into a temporary inside CallWith and bound to this reference. The
  // string lives until the operation returns, so an owner that needs it later must copy it rather
  // than keep the reference or a pointer into it.
  virtual void OnLinkSelected(const oStringA& link) = 0;
  virtual void OnBackPressed() = 0;
};

// The parameter list of an operation is also its argument layout: parameter n reads argument n
// with the reader of its type. Reordering parameters or changing a type, even int32_t to uint32_t,
// changes what is read from the movie with no error at the call.
class IUITargetPanelEvents : public virtual UIEventOwner {
 public:
  virtual void OnTargetHighlighted(uint32_t a, uint32_t b) = 0;
  virtual void OnTargetSelected(uint32_t a, uint32_t b) = 0;
  virtual void OnTargetModuleHighlighted(uint32_t module) = 0;
  virtual void OnTargetModuleSelected(uint32_t module) = 0;
  virtual void OnTargetCargoSelected(uint32_t cargo, int32_t amount) = 0;
  virtual void OnRequestFullTargetDetails(uint32_t a, uint32_t b) = 0;
  virtual void OnLocationSelected(uint32_t location) = 0;
  virtual void OnExternalOnPanel(int32_t panel) = 0;
  virtual void OnExternalOnPopup(int32_t popup) = 0;
  virtual void OnExternalPopupRowSelected(int32_t row) = 0;
  virtual void OnCancelJump() = 0;
  virtual void OnShowGalaxyMap() = 0;
  virtual void OnShowSystemMap() = 0;
  // The index comes from argument 0 as a signed integer, and a and b from arguments 1 and 2 as
  // unsigned ones. IUIStationServicesEvents has an operation of this name with one parameter; the
  // two are separate virtual functions, so an owner of both interfaces overrides each.
  virtual void OnMissionSelected(int32_t index, uint32_t a, uint32_t b) = 0;
};

class IUISystemsPanelEvents : public virtual UIEventOwner {
 public:
  virtual void OnToggleModuleState(uint32_t module) = 0;
  virtual void OnModulePriority(uint32_t module, int32_t priority) = 0;
  virtual void OnCargoSelected(uint32_t cargo, int32_t amount) = 0;
  // The kinds are mixed: argument 0 is read as an integer and argument 1 as a float. A message
  // without the second argument still arrives, with a weight of 0, so a weight of 0 does not prove
  // that the movie sent one.
  virtual void OnModifyCapacitorRechargeWeight(int32_t capacitor, float weight) = 0;
  virtual void OnModuleGroupSelected(uint32_t a, uint32_t b) = 0;
  virtual void OnRefreshFireGroupData() = 0;
  virtual void OnInternalOnPanel(int32_t panel) = 0;
  virtual void OnComboOptionSelected(int32_t option) = 0;
  virtual void OnSliderOptionSelected(int32_t option, bool value) = 0;
  virtual void OnNullOptionSelected(int32_t option) = 0;
  virtual void OnInternalOnPopup(int32_t popup) = 0;
  virtual void OnInternalPopupRowSelected(int32_t row) = 0;
  virtual void OnInternalPopupRangeSelected(int32_t first, int32_t last) = 0;
  virtual void OnHopperItemSelected(int32_t item) = 0;
  virtual void OnBinItemSelected(int32_t item) = 0;
  virtual void OnChangeStatusPanel(int32_t panel) = 0;
  virtual void OnSystemFactionSelected(uint32_t a, uint32_t b) = 0;
  virtual void OnSystemFactionDeselected(uint32_t a, uint32_t b) = 0;
};

class IUIVisibilityEvents : public virtual UIEventOwner {
 public:
  virtual void OnShowComplete() = 0;
  virtual void OnHideComplete() = 0;
  virtual void OnElementVisible(uint32_t element, bool visible) = 0;
};

class IUIExitEvents : public virtual UIEventOwner {
 public:
  virtual void OnExit() = 0;
};

class IUIItemSelectedEvents : public virtual UIEventOwner {
 public:
  virtual void OnItemSelected(int32_t item) = 0;
};

class IUIMapEvents : public virtual UIEventOwner {
 public:
  virtual void OnButtonStateChanged(int32_t button, int32_t state) = 0;
  virtual void OnVisualisationChangedTypeNone(int32_t a, int32_t b) = 0;
  virtual void OnVisualisationChangedTypeEnum(int32_t a, int32_t b, uint32_t value) = 0;
  // Four positional arguments: 0 and 1 are read as integers, 2 and 3 as floats. Nothing on the way
  // here orders or clamps low and high, so an owner that needs low <= high must check it itself.
  virtual void OnVisualisationChangedTypeScalar(int32_t a, int32_t b, float low, float high) = 0;
  virtual void OnRealisticViewToggle(bool on) = 0;
  virtual void OnMouseOver() = 0;
  virtual void OnMouseOut() = 0;
  virtual void OnSelectLock() = 0;
  virtual void OnTextInputBegin() = 0;
  virtual void OnTextInputEnd() = 0;
  virtual void OnFindSystem(const oStringA& name, bool select) = 0;
  // An OnExit() without parameters is also declared by IUIExitEvents, IUITradeEvents and other
  // sets. One override in an owner serves every one of those interfaces it implements.
  virtual void OnExit() = 0;
  virtual void OnTradeCommodityFilterChange(uint32_t commodity, bool on) = 0;
  virtual void OnTradeCategoryFilterChange(uint32_t category, bool on) = 0;
  virtual void OnTradeEnabledChange(bool on) = 0;
  virtual void OnSelectSystemInfoBtn(int32_t button) = 0;
  virtual void OnCargoSliderChanged(float value) = 0;
  virtual void OnShortestStateChanged(int32_t state) = 0;
  virtual void OnLowFuelStateChanged(int32_t state) = 0;
};

class IUINameScreenEvents : public virtual UIEventOwner {
 public:
  virtual void OnSelectNameConfirm(const oStringA& name) = 0;
  virtual void OnSelectNameCancel() = 0;
  virtual void OnSelectPackageConfirm(int32_t package) = 0;
  virtual void OnSelectPackageCancel() = 0;
  virtual void OnTextInputBegin() = 0;
  virtual void OnTextInputEnd() = 0;
};

class IUIOptionsEvents : public virtual UIEventOwner {
 public:
  virtual void OnSave() = 0;
  virtual void OnCancel() = 0;
  virtual void OnBoolOptionChanged(int32_t option, bool value) = 0;
  virtual void OnUintOptionChanged(int32_t option, uint32_t value) = 0;
  virtual void OnFloatOptionChanged(int32_t option, float value) = 0;
  virtual void OnBindingOptionSelected(int32_t option, int32_t binding) = 0;
  virtual void OnAxisOptionSelected(int32_t option) = 0;
};

class IUIButtonStateEvents : public virtual UIEventOwner {
 public:
  virtual void OnButtonStateChanged(int32_t button, int32_t state) = 0;
};

class IUIShipyardEvents : public virtual UIEventOwner {
 public:
  virtual void OnSelectShip(int32_t ship) = 0;
  virtual void OnSelectExit() = 0;
  virtual void OnSelectOption(int32_t option) = 0;
  virtual void OnSelectOptionsBack() = 0;
  virtual void OnSelectDialogueOption(uint32_t option) = 0;
};

// The station services movie's events; each screen answers those it takes
// and the rest do nothing.
class IUIStationServicesEvents : public virtual UIEventOwner {
 public:
  // These operations have empty bodies instead of being pure, so a screen overrides just the ones
  // it needs. The cost is that a signature that doesn't match, such as an unsigned item for a
  // signed one, leaves the empty body in place and the event is lost quietly; marking overrides
  // with the override keyword makes the compiler catch it.
  virtual void OnWelcomeAnimComplete() {}
  virtual void OnItemSelected(int32_t) {}
  virtual void OnBackPressed() {}
  virtual void OnSelectResupplyAll() {}
  virtual void OnSelectRepairAll() {}
  virtual void OnSelectRepairTearAndWear() {}
  virtual void OnSelectRefuelAll() {}
  virtual void OnSelectRefuelPartial() {}
  virtual void OnSelectResupplySingle(int32_t, int32_t) {}
  virtual void OnSelectRepairSingle(int32_t, float) {}
  virtual void OnMissionSelected(int32_t) {}
  virtual void OnAcceptMission(int32_t) {}
  virtual void OnDeclineMission(int32_t) {}
  virtual void OnCancelMissionWaiting() {}
  virtual void OnRequestCartographyData(uint32_t) {}
  virtual void OnRequestNextCartographyList() {}
  virtual void OnRequestPrevCartographyList() {}
  virtual void OnSellCartographyData(uint32_t) {}
  virtual void OnBuyCartographyData(uint32_t) {}
  virtual void OnSellAllCartographyData() {}
  virtual void OnFineItemSelected(uint32_t) {}
  virtual void OnBountyVoucherItemSelected(uint32_t) {}
  virtual void OnBountyItemSelected(uint32_t) {}
  virtual void OnBondVoucherItemSelected(uint32_t) {}
};

class IUITradeEvents : public virtual UIEventOwner {
 public:
  // The vector is built for this call from the whole argument list and destroyed after it returns,
  // so sales to be kept must be copied.
  virtual void OnConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales) = 0;
  virtual void OnTradeDataSelect(int32_t item) = 0;
  virtual void OnExit() = 0;
};

namespace UIHandlerSets {

// Each function fills the table it is given and takes no owner, so the callbacks learn the owner
// when an event is delivered. Where two sets share a name, the order of these calls decides which
// callback stays: the set added last wins.
void AddListHandlers(UIHandlerTable* table);
void AddTargetPanelHandlers(UIHandlerTable* table);
void AddSystemsPanelHandlers(UIHandlerTable* table);
void AddVisibilityHandlers(UIHandlerTable* table);
void AddExitHandler(UIHandlerTable* table);
void AddItemSelected(UIHandlerTable* table);
void AddMapHandlers(UIHandlerTable* table);
void AddNameScreenHandlers(UIHandlerTable* table);
void AddOptionsHandlers(UIHandlerTable* table);
void AddButtonStateHandler(UIHandlerTable* table);
void AddShipyardHandlers(UIHandlerTable* table);
void AddStationServicesHandlers(UIHandlerTable* table);
void AddTradeHandlers(UIHandlerTable* table);

// The argument readers by the operation's parameter kinds.
template <typename T>
struct Reader;
// The primary template is declared without a body, so an operation with a parameter type that has
// no specialization fails to compile instead of reading something wrong. A new parameter kind
// needs its own specialization, written for the plain type, since CallWith strips const and
// reference first.
template <>
struct Reader<int32_t> {
  static int32_t Read(const UIValueRef& a, uint32_t i) { return UIMessageAdapter::IntAt(a, i); }
};
template <>
struct Reader<uint32_t> {
  static uint32_t Read(const UIValueRef& a, uint32_t i) { return UIMessageAdapter::UIntAt(a, i); }
};
template <>
struct Reader<float> {
  static float Read(const UIValueRef& a, uint32_t i) { return UIMessageAdapter::FloatAt(a, i); }
};
template <>
struct Reader<bool> {
  static bool Read(const UIValueRef& a, uint32_t i) { return UIMessageAdapter::BoolAt(a, i); }
};
template <>
struct Reader<oStringA> {
  static oStringA Read(const UIValueRef& a, uint32_t i) { return UIMessageAdapter::TextAt(a, i); }
};
// Every argument is one sale.
template <>
struct Reader<std::vector<UIMessageAdapter::Sale>> {
  // The index is ignored because the sales take up the whole list. An operation using this reader
  // should have it as its sole parameter: a second parameter would read argument 1, which is also
  // one of the sales.
  static std::vector<UIMessageAdapter::Sale> Read(const UIValueRef& a, uint32_t) {
    return UIMessageAdapter::SalesOf(a);
  }
};

template <typename Events, typename... Args, size_t... I>
void CallWith(Events* events, void (Events::*operation)(Args...), const UIValueRef& arguments,
              std::index_sequence<I...>) {
  (events->*operation)(Reader<std::decay_t<Args>>::Read(arguments, static_cast<uint32_t>(I))...);
}

// The callback of one event: the owner (a UIEventOwner) as Events, its
// arguments read by the operation's kinds.
template <typename Events, auto Operation>
void Route(void* owner, const UIValueRef& arguments) {
  // The void pointer must have been made from a UIEventOwner*, not from a pointer to the concrete
  // screen. With virtual inheritance the base generally sits at a different address from the
  // object, and the static_cast from void* can't adjust for that. The dynamic_cast then finds
  // Events wherever it lies in the owner.
  auto* events = owner != nullptr ? dynamic_cast<Events*>(static_cast<UIEventOwner*>(owner)) : nullptr;
  // Both a null owner and an owner without this interface end here, before an argument is read.
  if (events == nullptr) return;
  // The lambda exists to deduce Args from the operation's type. That fixes the form an operation
  // may have: it returns void, is not const and is declared in Events itself, not inherited from
  // another interface. Names must also stay unique within an interface, because an overloaded name
  // gives the auto template parameter no single type to deduce.
  [&]<typename... Args>(void (Events::*operation)(Args...)) {
    CallWith(events, operation, arguments, std::index_sequence_for<Args...>{});
  }(Operation);
}

}  // namespace UIHandlerSets

// The method names a movie kind must offer before its screen gets its
// typed proxy: null-terminated lists, used as a proxy class's Methods().
namespace UIMethodLists {
// The arrays are declared without a size, so sizeof can't measure them here and the null entry is
// the one mark of the end. An edit to a list must keep that entry last, or a walk over it runs
// past the array.
extern const char* const kGalaxyMapPanel[];
extern const char* const kGalaxyMapLabels[];
extern const char* const kSystemMap[];
extern const char* const kStationServicesMenu[];
extern const char* const kOutfitting[];
extern const char* const kShipyard[];
extern const char* const kMarket[];
extern const char* const kFriendsAndGroups[];
extern const char* const kNewCommander[];
extern const char* const kGameFlowStart[];
extern const char* const kGameFlowInputEnable[];
extern const char* const kOptions[];
extern const char* const kPreFlightChecklist[];
extern const char* const kListDialog[];
extern const char* const kScenarioList[];
extern const char* const kModuleFocus[];
extern const char* const kModuleProgress[];
extern const char* const kModuleShowHide[];
extern const char* const kModuleIndicators[];
extern const char* const kFrontEndDataA[];
extern const char* const kFrontEndDataB[];
extern const char* const kFrontEndMessage[];
extern const char* const kFrontEndPagedList[];
extern const char* const kFrontEndTextOverlay[];
extern const char* const kFrontEndImage[];
extern const char* const kFrontEndTextItem[];
extern const char* const kFrontEndShown[];
// The cockpit panels' lists.
extern const char* const kCommsPanel[];
extern const char* const kFuelScoopGauge[];
extern const char* const kGaugePanel[];
extern const char* const kInfoPanel[];
extern const char* const kHUDRing[];
extern const char* const kServicesPanel[];
extern const char* const kExternalDataPanel[];
extern const char* const kInternalDataPanel[];
// A mission detail panel's list: complete, though no proxy reads it.
extern const char* const kMissionDetail[];
// The number of names of a list.
uint32_t Count(const char* const* list);
}  // namespace UIMethodLists

// The front end's sets. Unlike the sets above, a message with fewer
// arguments than its operation takes is dropped (reported once per message
// name); arguments of another kind still read by the value's accessors.
class IUICommsPanelEvents : public virtual UIEventOwner {
 public:
  virtual void OnTextInputBegin() = 0;
  virtual void OnTextInputEnd() = 0;
  virtual void OnTextInput(const oStringA& text) = 0;
  virtual void OnSpacePressed(const oStringA& text) = 0;
  virtual void OnGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void OnMainMenuGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void OnChatPopup(int32_t popup) = 0;
  virtual void OnPopupRowSelected(int32_t row) = 0;
};

class IUIButtonEvents : public virtual UIEventOwner {
 public:
  virtual void OnButtonPressed(int32_t button) = 0;
};

class IUIOptionsUpdateEvents : public virtual UIEventOwner {
 public:
  // The array reference can be null: its reader returns null when the argument holds no value. The
  // count check before the call looks at how many arguments came, not at their kinds, so an owner
  // must test values before using it.
  virtual void OnSetOptionsUpdate(int32_t option, const UIRef<UIValueArray>& values) = 0;
  virtual void OnSetOptionsConfirm() = 0;
  virtual void OnSetDeclareBankrupcyConfirm() = 0;
};

class IUIFriendsAndGroupsEvents : public virtual UIEventOwner {
 public:
  virtual void OnPanel(uint32_t panel) = 0;
  virtual void OnGetFriendsData() = 0;
  virtual void OnSetFriendRequestAccept(uint32_t request, bool accept) = 0;
  virtual void OnGetFriendOptions(uint32_t friendId) = 0;
  virtual void OnSetChosenFriendOption(uint32_t friendId, uint32_t option) = 0;
  virtual void OnGetFriendSearch(const oStringA& text) = 0;
  virtual void OnSendFriendRequest(uint32_t player) = 0;
  virtual void OnCancelFriendRequest(uint32_t player) = 0;
  virtual void OnGetGroupsData() = 0;
  virtual void OnSetGroupRequestAccept(uint32_t request, bool accept) = 0;
  virtual void OnSetGroupInviteAccept(uint32_t invite, bool accept) = 0;
  virtual void OnGetGroupRoster(uint32_t group) = 0;
  virtual void OnGetGroupMemberOptions(uint32_t member) = 0;
  virtual void OnSetChosenGroupMemberOption(uint32_t member, uint32_t option) = 0;
  virtual void OnGetYourGroupData() = 0;
  virtual void OnSetGroupCreate(const oStringA& name, bool isPrivate) = 0;
  virtual void OnGetGroupSearch(const oStringA& text) = 0;
  virtual void OnSendGroupJoinRequest(uint32_t group) = 0;
  virtual void OnCancelGroupJoinRequest(uint32_t group) = 0;
  virtual void OnSetLeaveGroup(uint32_t group) = 0;
  virtual void OnSetDisbandGroup(uint32_t group) = 0;
  virtual void OnGetBlockedPlayers() = 0;
  virtual void OnSetPlayerUnblock(uint32_t player) = 0;
  virtual void OnTextInputBegin() = 0;
  virtual void OnTextInputEnd() = 0;
  virtual void OnSetMessageWindowSelectOk() = 0;
  virtual void OnExit() = 0;
};

class IUIMultiplayerOptionsEvents : public virtual UIEventOwner {
 public:
  // This takes two arguments, unlike the OnItemSelected of the list set. Under the counted rule a
  // message carrying the item alone is dropped as 1 of 2 and the owner hears nothing, rather than
  // receiving a value of 0.
  virtual void OnItemSelected(int32_t item, int32_t value) = 0;
  virtual void OnButtonPressed(int32_t button) = 0;
  virtual void OnBackPressed() = 0;
  virtual void OnTextInputBegin() = 0;
  virtual void OnTextInputEnd() = 0;
  virtual void OnSelectionBoxIndexChanged(const oStringA& box, int32_t index) = 0;
};

class IUIReportEvents : public virtual UIEventOwner {
 public:
  // The longest operation here, with seven arguments: 0 player, 1 name, 2 reason, 3 detail, 4
  // text, 5 block, 6 extra. A message with six is dropped whole, so a movie with nothing extra to
  // send must still fill the last place. The extra reference may be null.
  virtual void OnSendReport(uint32_t player, const oStringA& name, uint32_t reason, uint32_t detail,
                            const oStringA& text, bool block, const UIRef<UIValueArray>& extra) = 0;
  virtual void OnExit() = 0;
};

class IUIOutfittingEvents : public virtual UIEventOwner {
 public:
  virtual void OnExit() = 0;
  virtual void OnModuleSlotFocused(uint32_t slot) = 0;
  virtual void OnModuleBuySelectedItem(uint32_t slot, uint32_t item) = 0;
  virtual void OnModuleSellChosen(uint32_t slot) = 0;
  virtual void OnModuleRequestOptions(uint32_t slot) = 0;
  virtual void OnModuleEquipChosen(uint32_t slot) = 0;
  virtual void OnLiverySlotApplyChosen(uint32_t slot) = 0;
  virtual void OnRequestModuleSwap(uint32_t slot) = 0;
  virtual void OnProceedModuleSwap(uint32_t from, uint32_t to) = 0;
  virtual void OnRequestModuleItemData(uint32_t item) = 0;
  virtual void OnRequestCompareItemData(uint32_t item, uint32_t other) = 0;
  virtual void OnSetItemFocused(uint32_t item) = 0;
  virtual void OnRequestShipLoadout(uint32_t ship) = 0;
  virtual void OnRequestShipLivery() = 0;
  virtual void OnSetCameraToDefault() = 0;
  virtual void OnSetShopStepBack() = 0;
  virtual void OnSetAboutToSellModuleItem(uint32_t item) = 0;
  virtual void OnSetCancelSellModuleItem() = 0;
};

class IUIHoldingFocusEvents : public virtual UIEventOwner {
 public:
  virtual void OnHoldingFocus(bool holding) = 0;
};

// The back set of the help and statistics screens: "BackPressed" alone.
class IUIBackEvents : public virtual UIEventOwner {
 public:
  virtual void OnBackPressed() = 0;
};

namespace UIHandlerSets {

void AddCommsPanelHandlers(UIHandlerTable* table);
void AddButtonHandler(UIHandlerTable* table);
void AddOptionsUpdateHandlers(UIHandlerTable* table);
void AddFriendsAndGroupsHandlers(UIHandlerTable* table);
void AddMultiplayerOptionsHandlers(UIHandlerTable* table);
void AddReportHandlers(UIHandlerTable* table);
void AddOutfittingHandlers(UIHandlerTable* table);
void AddHoldingFocusHandler(UIHandlerTable* table);
void AddBackHandler(UIHandlerTable* table);

// This specialization must be seen before the first Route whose operation takes an array, since
// the template would otherwise be instantiated from the bodiless primary. Callbacks instantiated
// after this header is included meet that.
template <>
struct Reader<UIRef<UIValueArray>> {
  static UIRef<UIValueArray> Read(const UIValueRef& a, uint32_t i) {
    // An empty value is tested before AsArray is called on it, and is passed on to the owner as
    // null.
    UIValueRef value = UIMessageAdapter::ArgumentAt(a, i);
    return value ? value->AsArray() : nullptr;
  }
};

// The number of arguments of an event (0 for anything but an array).
uint32_t ArgumentCount(const UIValueRef& arguments);
// "UI: message '<name>' dropped: <given> of <wanted> arguments", once per
// message name.
void ReportShortMessage(const char* name, uint32_t given, uint32_t wanted);

// A message name as a template argument.
template <size_t N>
struct MessageName {
  // N counts the terminating null, so "BackPressed" gives N = 12 for its 11 letters. The member
  // has to be public: a class type used as a template argument may have no private data.
  char text[N];
  // Being implicit, this lets RouteCounted take a string literal directly as its first template
  // argument, with N deduced from the literal.
  constexpr MessageName(const char (&name)[N]) {  // NOLINT: converts from the literal
    // Copies the terminator too, so text can be handed on as an ordinary C string.
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// Just the type of the pointer matters; its value is unused, hence the unnamed parameter.
// OnSendReport gives 7 and OnExit gives 0.
template <typename Events, typename... Args>
constexpr uint32_t ArityOf(void (Events::*)(Args...)) {
  return static_cast<uint32_t>(sizeof...(Args));
}

// Route, but a call with fewer arguments than the operation takes is
// dropped and reported.
template <MessageName Name, typename Events, auto Operation>
void RouteCounted(void* owner, const UIValueRef& arguments) {
  // Taken from the operation's signature at compile time, so adding a parameter to an event raises
  // the number its message must bring without another place to update.
  constexpr uint32_t wanted = ArityOf(Operation);
  // An operation without parameters has nothing to count, so its message goes straight to Route
  // whatever arguments came with it.
  if constexpr (wanted > 0) {
    const uint32_t given = ArgumentCount(arguments);
    // Extra arguments pass and are left unread. For OnSetGroupCreate wanted is 2: one argument is
    // dropped, two or three are delivered. Arguments that are not an array count as 0, so they are
    // dropped for any operation that takes parameters.
    if (given < wanted) {
      // The count comes before the owner is looked at, so a short message is reported even when
      // the owner is null or lacks the interface. Name.text belongs to a template argument, which
      // has static storage, so the pointer stays valid after this call.
      ReportShortMessage(Name.text, given, wanted);
      return;
    }
  }
  Route<Events, Operation>(owner, arguments);
}

}  // namespace UIHandlerSets
