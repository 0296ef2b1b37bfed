// libFuzzer target for the handler sets: every set's messages, and names
// no set has, delivered with argument lists of kinds and counts chosen by
// the input (undefined, Boolean, int, uint, float, Number, text, array,
// object, none) to an owner of every front-end set and to an owner of none.
// Whatever the arguments, a call reads only what the list holds, a short
// list drops the call, and every value goes back to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ui_handler_set_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

// An owner of every front-end set, touching each argument it is given.
class EveryEvent final : public IUICommsPanelEvents,
                         public IUIButtonEvents,
                         public IUIOptionsUpdateEvents,
                         public IUIFriendsAndGroupsEvents,
                         public IUIMultiplayerOptionsEvents,
                         public IUIReportEvents,
                         public IUIOutfittingEvents,
                         public IUIHoldingFocusEvents,
                         public IUIBackEvents {
 public:
  // A call without arguments has nothing to read and just counts itself. An override that takes
  // arguments passes each of them to Use, so a new one should do the same, or a bad argument could
  // arrive unread.
  void OnTextInputBegin() override { ++calls; }
  void OnTextInputEnd() override { ++calls; }
  void OnTextInput(const oStringA& a0) override { Use(a0); }
  void OnSpacePressed(const oStringA& a0) override { Use(a0); }
  void OnGroupEntrySelected(uint32_t a0, uint32_t a1, uint32_t a2) override {
    Use(a0);
    Use(a1);
    Use(a2);
  }
  void OnMainMenuGroupEntrySelected(uint32_t a0, uint32_t a1, uint32_t a2) override {
    Use(a0);
    Use(a1);
    Use(a2);
  }
  void OnChatPopup(int32_t a0) override { Use(a0); }
  void OnPopupRowSelected(int32_t a0) override { Use(a0); }
  void OnButtonPressed(int32_t a0) override { Use(a0); }
  // The array may be a null reference, so it goes to Use, which tests it, and is not dereferenced
  // here.
  void OnSetOptionsUpdate(int32_t a0, const UIRef<UIValueArray>& a1) override {
    Use(a0);
    Use(a1);
  }
  void OnSetOptionsConfirm() override { ++calls; }
  void OnSetDeclareBankrupcyConfirm() override { ++calls; }
  void OnPanel(uint32_t a0) override { Use(a0); }
  void OnGetFriendsData() override { ++calls; }
  // The argument's type picks the Use overload: an a0 of 5 and an a1 of true add 1 each, so this
  // call adds 2.
  void OnSetFriendRequestAccept(uint32_t a0, bool a1) override {
    Use(a0);
    Use(a1);
  }
  void OnGetFriendOptions(uint32_t a0) override { Use(a0); }
  void OnSetChosenFriendOption(uint32_t a0, uint32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnGetFriendSearch(const oStringA& a0) override { Use(a0); }
  void OnSendFriendRequest(uint32_t a0) override { Use(a0); }
  void OnCancelFriendRequest(uint32_t a0) override { Use(a0); }
  void OnGetGroupsData() override { ++calls; }
  void OnSetGroupRequestAccept(uint32_t a0, bool a1) override {
    Use(a0);
    Use(a1);
  }
  void OnSetGroupInviteAccept(uint32_t a0, bool a1) override {
    Use(a0);
    Use(a1);
  }
  void OnGetGroupRoster(uint32_t a0) override { Use(a0); }
  void OnGetGroupMemberOptions(uint32_t a0) override { Use(a0); }
  void OnSetChosenGroupMemberOption(uint32_t a0, uint32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnGetYourGroupData() override { ++calls; }
  void OnSetGroupCreate(const oStringA& a0, bool a1) override {
    Use(a0);
    Use(a1);
  }
  void OnGetGroupSearch(const oStringA& a0) override { Use(a0); }
  void OnSendGroupJoinRequest(uint32_t a0) override { Use(a0); }
  void OnCancelGroupJoinRequest(uint32_t a0) override { Use(a0); }
  void OnSetLeaveGroup(uint32_t a0) override { Use(a0); }
  void OnSetDisbandGroup(uint32_t a0) override { Use(a0); }
  void OnGetBlockedPlayers() override { ++calls; }
  void OnSetPlayerUnblock(uint32_t a0) override { Use(a0); }
  void OnSetMessageWindowSelectOk() override { ++calls; }
  void OnExit() override { ++calls; }
  void OnItemSelected(int32_t a0, int32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnBackPressed() override { ++calls; }
  void OnSelectionBoxIndexChanged(const oStringA& a0, int32_t a1) override {
    Use(a0);
    Use(a1);
  }
  // The longest signature here, with seven arguments of four kinds. The fuzz loop appends up to
  // eight values to a list, so this one can be filled completely as well as left short.
  void OnSendReport(uint32_t a0, const oStringA& a1, uint32_t a2, uint32_t a3, const oStringA& a4, bool a5,
                    const UIRef<UIValueArray>& a6) override {
    Use(a0);
    Use(a1);
    Use(a2);
    Use(a3);
    Use(a4);
    Use(a5);
    Use(a6);
  }
  void OnModuleSlotFocused(uint32_t a0) override { Use(a0); }
  void OnModuleBuySelectedItem(uint32_t a0, uint32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnModuleSellChosen(uint32_t a0) override { Use(a0); }
  void OnModuleRequestOptions(uint32_t a0) override { Use(a0); }
  void OnModuleEquipChosen(uint32_t a0) override { Use(a0); }
  void OnLiverySlotApplyChosen(uint32_t a0) override { Use(a0); }
  void OnRequestModuleSwap(uint32_t a0) override { Use(a0); }
  void OnProceedModuleSwap(uint32_t a0, uint32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnRequestModuleItemData(uint32_t a0) override { Use(a0); }
  void OnRequestCompareItemData(uint32_t a0, uint32_t a1) override {
    Use(a0);
    Use(a1);
  }
  void OnSetItemFocused(uint32_t a0) override { Use(a0); }
  void OnRequestShipLoadout(uint32_t a0) override { Use(a0); }
  void OnRequestShipLivery() override { ++calls; }
  void OnSetCameraToDefault() override { ++calls; }
  void OnSetShopStepBack() override { ++calls; }
  void OnSetAboutToSellModuleItem(uint32_t a0) override { Use(a0); }
  void OnSetCancelSellModuleItem() override { ++calls; }
  void OnHoldingFocus(bool a0) override { Use(a0); }
  // Running sum that the overrides add to, made from the values they receive. It is not an exact
  // count of calls: an even integer, a false or an empty text adds nothing. Being unsigned, it
  // would wrap rather than overflow.
  uint64_t calls = 0;

 private:
  // Adds the lowest bit, so the result depends on the argument's value: 7 adds 1 and 6 adds 0.
  void Use(uint32_t v) { calls += v & 1; }
  // The conversion to unsigned is defined for negative values too: -1 becomes 0xFFFFFFFF and adds
  // 1.
  void Use(int32_t v) { calls += static_cast<uint32_t>(v) & 1; }
  void Use(bool v) { calls += v ? 1 : 0; }
  // Reads the length only; the characters themselves are not visited.
  void Use(const oStringA& v) { calls += static_cast<uint32_t>(v.Length()); }
  // A null reference counts as an empty array. Only the count is read, not the elements.
  void Use(const UIRef<UIValueArray>& v) { calls += v ? v->Count() : 0; }
};

// Implements no handler interface, so a handler given this owner has nothing to call and must
// notice that before it uses the pointer as one of the sets' interfaces.
class NoEvents final : public UIEventOwner {};

// Names the fuzz loop picks by index, with the range taken from std::size, so a name can be added
// without changing a count. A name that none of the chosen sets registered is harmless, as the
// lookup fails and the loop moves on. Adding or removing names changes which message a saved input
// selects.
const char* const kMessages[] = {
    "AcceptMission",
    "AxisOptionSelected",
    "BackPressed",
    "BinItemSelected",
    "BindingOptionSelected",
    "BondVoucherItemSelected",
    "BoolOptionChanged",
    "BountyItemSelected",
    "BountyVoucherItemSelected",
    "ButtonPressed",
    "ButtonStateChanged",
    "BuyCartographyData",
    "Cancel",
    "CancelFriendRequest",
    "CancelGroupJoinRequest",
    "CancelJump",
    "CancelMissionWaiting",
    "CargoSelected",
    "CargoSliderChanged",
    "ChangeStatusPanel",
    "ComboOptionSelected",
    "ConfirmSale",
    "DeclineMission",
    "ElementVisible",
    "Exit",
    "ExternalOnPanel",
    "ExternalOnPopup",
    "ExternalPopupRowSelected",
    "FindSystem",
    "FineItemSelected",
    "FloatOptionChanged",
    "GetBlockedPlayers",
    "GetFriendOptions",
    "GetFriendSearch",
    "GetFriendsData",
    "GetGroupMemberOptions",
    "GetGroupRoster",
    "GetGroupSearch",
    "GetGroupsData",
    "GetYourGroupData",
    "GroupEntrySelected",
    "HideComplete",
    "HoldingFocus",
    "HopperItemSelected",
    "InternalOnPanel",
    "InternalOnPopup",
    "InternalPopupRangeSelected",
    "InternalPopupRowSelected",
    "ItemSelected",
    "LinkSelected",
    "LiverySlotApplyChosen",
    "LocationSelected",
    "LowFuelStateChanged",
    "MainMenuGroupEntrySelected",
    "MissionSelected",
    "ModifyCapacitorRechargeWeight",
    "ModuleBuySelectedItem",
    "ModuleEquipChosen",
    "ModuleGroupSelected",
    "ModulePriority",
    "ModuleRequestOptions",
    "ModuleSellChosen",
    "ModuleSlotFocused",
    "NullOptionSelected",
    "OnChatPopup",
    "OnMouseOut",
    "OnMouseOver",
    "OnPanel",
    "OnRealisticViewToggle",
    "OnSelectDialogueOption",
    "OnSelectExit",
    "OnSelectLock",
    "OnSelectNameCancel",
    "OnSelectNameConfirm",
    "OnSelectOption",
    "OnSelectOptionsBack",
    "OnSelectPackageCancel",
    "OnSelectPackageConfirm",
    "OnSelectRefuelAll",
    "OnSelectRefuelPartial",
    "OnSelectRepairAll",
    "OnSelectRepairSingle",
    "OnSelectRepairTearAndWear",
    "OnSelectResupplyAll",
    "OnSelectResupplySingle",
    "OnSelectShip",
    "OnSelectSystemInfoBtn",
    "OnTradeCategoryFilterChange",
    "OnTradeCommodityFilterChange",
    "OnTradeEnabledChange",
    "OnVisualisationChangedTypeEnum",
    "OnVisualisationChangedTypeNone",
    "OnVisualisationChangedTypeScalar",
    "PopupRowSelected",
    "ProceedModuleSwap",
    "RefreshFireGroupData",
    "RequestCartographyData",
    "RequestCompareItemData",
    "RequestFullTargetDetails",
    "RequestModuleItemData",
    "RequestModuleSwap",
    "RequestNextCartographyList",
    "RequestPrevCartographyList",
    "RequestShipLivery",
    "RequestShipLoadout",
    "Save",
    "SelectionBoxIndexChanged",
    "SellAllCartographyData",
    "SellCartographyData",
    "SendFriendRequest",
    "SendGroupJoinRequest",
    "SendReport",
    "SetAboutToSellModuleItem",
    "SetCameraToDefault",
    "SetCancelSellModuleItem",
    "SetChosenFriendOption",
    "SetChosenGroupMemberOption",
    "SetDeclareBankrupcyConfirm",
    "SetDisbandGroup",
    "SetFriendRequestAccept",
    "SetGroupCreate",
    "SetGroupInviteAccept",
    "SetGroupRequestAccept",
    "SetItemFocused",
    "SetLeaveGroup",
    "SetMessageWindowSelectOk",
    "SetOptionsConfirm",
    "SetOptionsUpdate",
    "SetPlayerUnblock",
    "SetShopStepBack",
    "ShortestStateChanged",
    "ShowComplete",
    "ShowGalaxyMap",
    "ShowSystemMap",
    "SliderOptionSelected",
    "SpacePressed",
    "SystemFactionDeselected",
    "SystemFactionSelected",
    "TargetCargoSelected",
    "TargetHighlighted",
    "TargetModuleHighlighted",
    "TargetModuleSelected",
    "TargetSelected",
    "TextInput",
    "TextInputBegin",
    "TextInputEnd",
    "ToggleModuleState",
    "TradeDataSelect",
    "UintOptionChanged",
    "WelcomeAnimComplete",
};

// Builds one value of a kind chosen by the input, calling itself for the contents of arrays and
// objects. Callers outside pass depth 0 and each nesting adds 1; containers at depth 3 stay empty,
// so at most four sit inside one another. When the input has run out, the choice falls to 0, an
// undefined value, which also ends the recursion.
UIValueRef MakeValue(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return UIValue::MakeUndefined();
    case 1:
      return UIValue::MakeBool(in.ConsumeBool());
    case 2:
      return UIValue::MakeInt(in.ConsumeIntegral<int32_t>());
    case 3:
      return UIValue::MakeUInt(in.ConsumeIntegral<uint32_t>());
    case 4:
      // The provider scales its bytes into the type's finite range, so neither this case nor the
      // double below yields a NaN or an infinity.
      return UIValue::MakeFloat(in.ConsumeFloatingPoint<float>());
    case 5:
      return UIValue::MakeNumber(in.ConsumeFloatingPoint<double>());
    case 6:
      // Passing c_str() cuts the text at its first NUL, so it can be shorter than the bytes
      // consumed.
      return UIValue::MakeText(in.ConsumeRandomLengthString(32).c_str());
    case 7: {
      UIRef<UIValueArray> array = UIValueArray::Create(4);
      // At the depth limit the count is 0 without taking any input. Below it, up to 4 elements are
      // made, which matches the size passed to Create.
      const int n = depth < 3 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
      // The array is tested before the first append because Create may give a null reference; in
      // that case the null is returned as the value.
      for (int i = 0; array && i < n; ++i) array->Append(MakeValue(in, depth + 1));
      return array;
    }
    case 8: {
      UIRef<UIValueObject> object = UIValueObject::Create();
      // An object gets one entry at most, and none at depth 3. The key is cut at its first NUL
      // like the texts above.
      if (object && depth < 3) object->Set(oStringA(in.ConsumeRandomLengthString(8).c_str()), MakeValue(in, depth + 1));
      return object;
    }
    default:
      // A drawn 9 ends up here and gives a null reference, the "none" kind, so callers must accept
      // a result that holds no value.
      return nullptr;
  }
}

// One-time set-up, in a fixed order: the engine's early set-up comes first, then the symbol table
// that message names need, then the value pool. The && stops at the first failure, so the pool is
// not created without a symbol table.
bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

}  // namespace

// Each input first chooses which sets fill a handler table, then sends messages through it until
// its bytes run out, and finally checks that no value is left in the pool. An empty input adds the
// first set alone and sends nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-local static runs Start on the first input only; later inputs share the same symbol
  // table and pool.
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  {
    // Table and owners are made anew for each input, so no registration carries over and a failing
    // input can be replayed by itself.
    UIHandlerTable table;
    // All the functions share one signature, so the input can pick them by index; a new set needs
    // only a line here.
    void (*const sets[])(UIHandlerTable*) = {
        UIHandlerSets::AddCommsPanelHandlers,
        UIHandlerSets::AddButtonHandler,
        UIHandlerSets::AddOptionsUpdateHandlers,
        UIHandlerSets::AddFriendsAndGroupsHandlers,
        UIHandlerSets::AddMultiplayerOptionsHandlers,
        UIHandlerSets::AddReportHandlers,
        UIHandlerSets::AddOutfittingHandlers,
        UIHandlerSets::AddHoldingFocusHandler,
        UIHandlerSets::AddListHandlers,
        UIHandlerSets::AddOptionsHandlers,
        UIHandlerSets::AddBackHandler,
    };
    // The sets in an order of the input's (a later set keeps a shared name).
    const int count = in.ConsumeIntegralInRange<int>(1, 10);
    // Picks may repeat, so a set can be added to the same table twice: indices 0, 0, 9 add the
    // comms panel set two times and then the options set.
    for (int i = 0; i < count; ++i) {
      sets[in.ConsumeIntegralInRange<size_t>(0, std::size(sets) - 1)](&table);
    }
    EveryEvent every;
    NoEvents none;
    // ConsumeBool takes a byte on every pass, even one that ends at the continue, so the loop must
    // finish.
    while (in.remaining_bytes() > 0) {
      std::string name = in.ConsumeBool() ? kMessages[in.ConsumeIntegralInRange<size_t>(0, std::size(kMessages) - 1)]
                                          : in.ConsumeRandomLengthString(24);
      // The name is looked up as a symbol, which is why Start has to acquire the symbol table
      // first. A random name is cut at its first NUL here.
      UIEventHandler handler = table.Find(oSymbol(oStringA(name.c_str())));
      // Skipping before the arguments are built leaves the remaining bytes for the next message.
      if (handler == nullptr) continue;
      UIRef<UIValueArray> arguments = UIValueArray::Create(8);
      // Zero is included, so handlers also meet an empty list, the shortest a list can be.
      const int n = in.ConsumeIntegralInRange<int>(0, 8);
      for (int i = 0; arguments && i < n; ++i) arguments->Append(MakeValue(in, 0));
      // The handler gets only a UIEventOwner pointer, here the one reached through the button
      // interface. A handler of another set therefore starts from that same pointer and has to
      // find its own interface from it.
      UIEventOwner* owner = in.ConsumeBool() ? static_cast<UIEventOwner*>(static_cast<IUIButtonEvents*>(&every))
                                             : static_cast<UIEventOwner*>(&none);
      // In place of the list, the handler may get a single value of any kind, such as an int or a
      // null reference, so it cannot assume that it was given an array. The list built above is
      // then simply released at the end of the pass.
      handler(owner, in.ConsumeBool() ? UIValueRef(arguments) : MakeValue(in, 0));
    }
  }
  // This stands after the inner block so that the table, the owners and the last references are
  // gone before counting. The pool outlives the input, so checking each time ties a kept reference
  // to the input that caused it.
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
