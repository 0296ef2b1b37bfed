// UIData: the rows that screens and panels hand to their movies. Each
// builder makes a data object of exactly as many fields as it sets, names
// and kinds fixed (the movies read them by name), and returns it with one
// reference (null when the value pool has no room). Value arguments are
// taken over: the builder holds them in its fields and lets its own
// reference go.
//
// Kinds: Int and UInt 32-bit, Float a float sent as a Number, Number a
// double, Text a C text, String a counted text (binding labels wide),
// Vector4 a colour {"x", "y", "z", "w"}, Value any value, an id 64 bits as
// {"high", "low"}.
//
// A few send at once through a movie proxy: the indicator lists and the
// text areas, whose ids come from one pool shared by every screen that
// holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/containers/cyclic_id_pool.h"
#include "src/core/text/string.h"

class UIMovieInterface;
class UIMovieProxy;

namespace UIData {

// ---- options screens ----
UIValueRef MakeOptionRow(int32_t callbackId, const char* label, bool selectable, uint32_t initialValue,
                         UIValueRef comboList, const char* description);
UIValueRef MakeButtonBindingRow(int32_t callbackId, const oStringA& label, bool selectable, const oStringW& primary,
                                const oStringW& secondary, bool toggleAvailable, bool toggleMode,
                                const char* description);
UIValueRef MakeAxisBindingRow(int32_t callbackId, const oStringA& label, bool selectable, const oStringW& primary,
                              bool inverted, float deadzone, bool toggleModeAvailable, const char* description);
UIValueRef MakeToggleOptionRow(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                               bool isOffspring, const char* description);
UIValueRef MakeOptionValue(int32_t id, const oStringA& label, const oStringA& curValue, int32_t nextOption);

// ---- dialogs ----
// The wait animation goes as Int 0 or 1.
UIValueRef MakeListDialog(const char* title, const char* dialog, int32_t defaultItem, bool showWaitAnim,
                          UIValueRef items, bool embiggen);
UIValueRef MakeDialogueBox(const oStringA& title, const oStringA& text, UIValueRef items);
UIValueRef MakeIdLabel(uint32_t id, const oStringA& label);

// ---- galaxy map ----
UIValueRef MakeNamedItem(uint32_t uid, const oStringA& name, bool selected);
UIValueRef MakeMapButton(int32_t buttonId, int32_t state, const oStringA& label);
UIValueRef MakeColouredLabel(const oStringA& label, const float (&colour)[4]);
UIValueRef MakeTreeItem(uint32_t uid, const oStringA& name, uint32_t colourIndex, bool selected, UIValueRef children);
UIValueRef MakeFilterGroup(int32_t uid, const oStringA& label);
UIValueRef MakeEnumFilter(int32_t uid, const oStringA& label, UIValueRef values);
UIValueRef MakeFilterValue(uint32_t uid, const oStringA& label, const float (&colour)[4], bool selected);
UIValueRef MakeScalarFilter(int32_t uid, const oStringA& label, float min, float max, bool isLogarithmic,
                            const float (&colourLow)[4], const float (&colourHigh)[4], float currMin, float currMax);

// ---- market, shipyard, outfitting ----
struct MarketRow {
  uint32_t uid = 0;
  uint32_t itemDatabaseId = 0;
  double buyPrice = 0;
  double sellPrice = 0;
  uint32_t demandLevel = 0;
  uint32_t demand = 0;
  uint32_t cargoStock = 0;
  double cargoItemBoughtFor = 0;
  uint32_t stationStock = 0;
  uint32_t stationStockLevel = 0;
  oStringA categoryName;
  oStringA itemName;
  oStringA itemInfo;
  oStringA additionalField;
  bool illegal = false;
  bool stolen = false;
  bool rare = false;
  oStringA importedFrom;
  oStringA exportedTo;
};
UIValueRef MakeMarketRow(const MarketRow& row);
UIValueRef MakeTradeSummary(double balance, uint32_t cargoOccupied, uint32_t cargoCapacity, const char* commanderName,
                            const char* shipName, UIValueRef commodities, UIValueRef tradeDataSystems);
// "price" is the localisation token of the whole price; "priceNum" its low
// 32 bits, as the movies read them; no sub-systems send undefined.
UIValueRef MakePriceItem(uint32_t itemId, const oStringA& name, const oStringA& distance, int64_t price, bool canAfford,
                         bool isValid, UIValueRef subSystems);
// "$PRICE:#value=<price>;"
oStringA PriceToken(int64_t price);

// ---- checks, cargo, status ----
UIValueRef MakeCheckItem(int32_t uid, const oStringA& label, int32_t state);
UIValueRef MakeBindingCheckItem(int32_t uid, const oStringA& label, const oStringW& bindingLabel, int32_t state);
// One value and one integer per entry.
struct ShieldEntry {
  float value = 0.0f;
  int32_t index = 0;
  bool operator==(const ShieldEntry&) const = default;
};
// The entries as one array of 2n Numbers: each entry's value, then its
// integer.
UIValueRef MakePairArray(const std::vector<ShieldEntry>& entries);
UIValueRef MakeContactDetails(float hull, const std::vector<ShieldEntry>& shields);
UIValueRef MakeCargoData(int32_t capacity, UIValueRef cargo);
UIValueRef MakeStateList(int32_t state, UIValueRef list);
UIValueRef MakeRefineryBin(int32_t id, const oStringA& label, float percent, bool assigned);
UIValueRef MakeStatusHeading(const oStringA& label);
UIValueRef MakeStatusIconRow(const oStringA& label, const oStringA& icon, bool isCurrent);
UIValueRef MakeStatusPowerHeadingRow(const oStringA& icon, const oStringA& label, const oStringA& value,
                                     int32_t change);
UIValueRef MakeInfoSection(const oStringA& label, bool dataReady, UIValueRef info);

// ---- navigation ----
struct FrameShiftInfo {
  oStringA system;
  oStringA location;
  oStringA jurisdiction;
  UIValueRef destinationList;
  oStringA destination;
  oStringA distance;
  bool jumping = false;
  bool charging = false;
  float timeLeft = 0;
  float totalTime = 0;
};
UIValueRef MakeFrameShiftInfo(const FrameShiftInfo& info);
struct LocationEntry {
  uint32_t id = 0;
  uint32_t depth = 0;
  int32_t type = 0;
  oStringA label;
  oStringA distance;
  bool selectable = false;
  bool current = false;
  bool currentLocation = false;
  oStringA disabledReason;
  bool onRoute = false;
};
UIValueRef MakeLocationEntry(const LocationEntry& entry);
UIValueRef MakeFireGroupSlot(uint32_t slotIndex, uint32_t moduleItemId, UIValueRef groups, uint32_t slotSize);
UIValueRef MakeUid(uint32_t uid);

// ---- cockpit panels ----
UIValueRef MakeWeaponState(uint32_t uid, int32_t state, float percent, bool hit);
// "type" 0 and the label.
UIValueRef MakeLabelRow(const oStringA& label);
UIValueRef MakeRefineryProgressRow(int32_t id, const oStringA& label, float originalPercent, float percent,
                                   bool visible);
UIValueRef MakeUidAndType(uint32_t uid, int32_t type);
UIValueRef MakeListHeading(int32_t type, const char* label);
struct TargetData {
  uint64_t id = 0;
  const char* type = "";
  const char* name = "";
  const char* legalStatus = "";
  bool scanInProgress = false;
  const char* distance = "";
  int32_t legalStatusEnum = 0;
  const char* rankString = "";
  int32_t rankIndex = 0;
  const char* faction = "";
};
UIValueRef MakeTargetData(const TargetData& target);
UIValueRef MakeThrottleData(float speedProp, float max, float desired, bool desiredVisible, UIValueRef speedString,
                            float optimal);
UIValueRef MakeDeployableWeapon(uint32_t id, uint32_t moduleItemId, float deployDuration, float retractDuration,
                                int32_t weaponType);
UIValueRef MakeIndicator(int32_t state, int32_t side, float range, uint32_t id);
UIValueRef MakeMapListItem(int32_t id, const char* label, bool selectable, const char* icon);
UIValueRef MakeContactEntry(float x, float y, const char* label, const char* info, const char* wantedInfo,
                            bool hasStoredShip, bool hasMission, const std::vector<UIValueRef>& buttons);

// ---- cockpit contacts, targets and markers ----
// A contact row by what is known of it: {"id", "texture", "prototype",
// "relationship"}; named, {..., "pilotName", "rank"}; in full, {...,
// "pilotName", "canBeAttacked", "bounty", "faction", "rank"}.
UIValueRef MakeContactEntry(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship);
UIValueRef MakeContactEntryNamed(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship,
                                 const oStringA& pilotName, const oStringA& rank);
UIValueRef MakeContactEntryFull(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship,
                                const oStringA& pilotName, bool canBeAttacked, double bounty, const oStringA& faction,
                                const oStringA& rank);
// One module of the target: {"id" its index, "moduleType" its 64-bit type
// key, "label", "powerOn", "healthPercent"}; {"id", "name"}.
UIValueRef MakeTargetModuleEntry(uint32_t index, uint64_t moduleType, const oStringA& label, bool powerOn,
                                 float healthPercent);
UIValueRef MakeModule(int32_t id, const oStringA& name);
// {"itemDatabaseID" UInt, "quantity", "detail", "detailString", "stolen",
// "illegal"}.
UIValueRef MakeCargoRow(uint32_t itemKey, int32_t quantity, int32_t detail, const oStringA& detailText, bool stolen,
                        bool illegal);
// {"uid", "label", "distance", "type", "state", "eta", "mode"}.
UIValueRef MakeLocationMarker(uint32_t uid, int32_t type, const oStringA& label, const oStringA& distance,
                              const oStringA& eta, int32_t state, int32_t mode);
// {"string", "index"}.
UIValueRef MakeRank(const oStringA& text, int32_t index);

// ---- cockpit popups ----
// {"title" String, "buttons" Array of rows in order, "state" Int (the
// popup kind)}.
UIValueRef MakePopup(const oStringA& title, UIValueRef rows, int32_t state);
// {"id", "label", "type" 2, "sourcePanel" 1 on the left panel, else 0}.
UIValueRef MakePopupButton(int32_t id, const oStringA& label, bool leftPanel);
// {"id", "label", "min", "max", "type" 2, "sourcePanel" 0}.
UIValueRef MakePopupAmountRow(int32_t id, const oStringA& label, int32_t min, int32_t max);
// {"label", "detail", "type" 1}.
UIValueRef MakePopupDataRow(const oStringA& label, const oStringA& detail);
// {"text", "type" 0}.
UIValueRef MakePopupTextRow(const oStringA& text);

// The graphics options' label of a display mode:
// "$RESOLUTION:#horizontal=<w>:#vertical=<h>;", or "$RESOLUTION_INTERLACED…"
// for an interlaced mode.
oStringA ResolutionLabel(uint32_t width, uint32_t height, bool interlaced);

// ---- sending ----
struct IndicatorRecord {
  int32_t uid;
  int32_t type;
};
// "AddIndicatorsList" with {uid, type} of every record whose uid is not -1.
bool SendIndicatorsList(UIMovieProxy* proxy, const std::vector<IndicatorRecord>& records);
// "AddIndicator" with the indicator's object.
bool SendIndicator(UIMovieProxy* proxy, UIValueRef indicator);

// The text-area ids of the screens, handed out in turn: one pool while
// anyone holds it.
class TextAreaIds {
 public:
  static constexpr uint32_t kIds = 256;
  // The pool, made by the first holder.
  static std::shared_ptr<TextAreaIds> Share();
  // The next free id (-1 when every id is in use); Release frees one.
  int32_t Acquire();
  void Release(int32_t id);

 private:
  std::mutex lock_;
  CyclicIdPool pool_{kIds};
};
// "CreateTextArea" with a new id as UInt; the id (-1 when the pool is
// full: nothing is sent).
int32_t CreateTextArea(UIMovieProxy* proxy, TextAreaIds& ids);
// Gives the id back, then "DestroyTextArea" with it.
bool DestroyTextArea(UIMovieProxy* proxy, TextAreaIds& ids, int32_t id);

// List selectability: each item that may change asks the rule with its two
// words; those whose answer differs are stored and sent together as
// "SetItemSelectability" with {"index", "selectable"} rows (nothing is sent
// when none changed). True when something was sent.
struct SelectableItem {
  uintptr_t data[2] = {0, 0};
  bool mayChange = false;
  bool selectable = false;
};
bool UpdateItemSelectability(UIMovieProxy* proxy, std::vector<SelectableItem>& items,
                             const std::function<bool(uintptr_t, uintptr_t)>& rule);

// The hint text of tutorial and front-end screens: while hints wait, the
// hint movie is opened (when it is not open yet, remembering that this did
// it) and shows the first with "ShowText" (its text and flag); with none
// waiting, "HideText", and the movie is closed when this opened it.
class HintText {
 public:
  struct Hint {
    oStringA text;
    bool flag = false;
  };
  // True when a call was made.
  bool Update(UIMovieInterface* movie, const std::vector<Hint>& pending);
  bool OpenedMovie() const { return opened_; }

 private:
  bool opened_ = false;
};

}  // namespace UIData
