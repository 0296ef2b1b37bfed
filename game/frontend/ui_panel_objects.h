// The data objects cockpit panels, station screens and front-end dialogs
// hand their movies (ammunition, docking and cruise gauges, blocked lists,
// mission rows, offers and criteria, the rebuy lists and the finance
// panel's loan object), and the parameter list a dialog appends to a
// localisation token. Each builder makes exactly its fields in order and
// returns one reference (null when the value pool has no room); values
// handed in are held by the object. The cargo entry is
// UIData::MakeCargoRow; the id-and-label entry UIData::MakeIdLabel.
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData {

// {"id" UInt, "ammoType" Int, "ammoProp" Float, "ammoString" String}.
UIValueRef MakeAmmoEntry(uint32_t id, int32_t ammoType, float ammoProp, const oStringA& ammoString);
// {"percent" Float, "number" Float}.
UIValueRef MakeDockingProgress(float percent, float number);
// {"speed" value, "pos" {"x", "y", "z"}}.
UIValueRef MakeDockingMotion(UIValueRef speed, const float (&position)[4]);
// {"min", "max", "prop" Float, "text" String}.
UIValueRef MakeCruiseGauge(float min, float max, float prop, const oStringA& text);
// {"aligned" Boolean, "distance" value, "speed" value}.
UIValueRef MakeCruiseTarget(bool aligned, UIValueRef distance, UIValueRef speed);
// {"blocked" value}.
UIValueRef MakeBlockedList(UIValueRef blocked);
// {"type" 2, "id" Int, "label", "contact", "reward" text, "selectable",
// "icon" UInt, "isAcceptable"}.
UIValueRef MakeMissionListRow(int32_t id, const char* label, const char* contact, const char* reward, bool selectable,
                              uint32_t icon, bool isAcceptable);
// {"type" 3, "id" Int, "label", "contact", "reward" text, "selectable",
// "icon" UInt}: a station list row.
UIValueRef MakeStationContactRow(int32_t id, const char* label, const char* contact, const char* reward,
                                 bool selectable, uint32_t icon);
// {"label", "detail" String, "criteraNotMet" (not met), "change" Int,
// "type" 0}.
UIValueRef MakeMissionCriterion(const oStringA& label, const oStringA& detail, bool met, int32_t change);
struct MissionOffer {
  int32_t id = 0;
  uint32_t type = 0;
  oStringA contactName, title, subtitle, description;
  UIValueRef details;
  oStringA acceptLabel, declineLabel;
  bool acceptEnabled = false;
  bool acceptVisible = false;
};
// {"id", "type" UInt, "contactName", "title", "subtitle", "description",
// "details" value, "acceptLabel", "declineLabel", "acceptEnabled",
// "acceptVisible"}.
UIValueRef MakeMissionOffer(const MissionOffer& offer);
// {"options", "weapons", "armour", "modules" value, "confirmAvailable"
// false}.
UIValueRef MakeRebuyLists(UIValueRef options, UIValueRef weapons, UIValueRef armour, UIValueRef modules);

// The finance panel's loan object: 21 fields named by LoanFieldName.
constexpr uint32_t kLoanFields = 21;
UIRef<UIDataObject> MakeLoanObject();
// "initialBalance" ... "finalBalance"; "" above 20.
const char* LoanFieldName(uint32_t index);
// Set field `index` under its name; false (nothing set) for an index above
// 20 or no object.
bool SetLoanFieldInt(UIDataObject* object, uint32_t index, int32_t value);
bool SetLoanFieldNumber(UIDataObject* object, uint32_t index, double value);

}  // namespace UIData

// What a dialog's token parameters read their values from.
class ITokenValueProvider {
 public:
  // The value of a key (null when there is none).
  virtual UIValueRef TokenValue(uint32_t key) = 0;

 protected:
  ~ITokenValueProvider() = default;
};

struct TokenParameter {
  const char* name;
  uint32_t key;
};

// Appends ":<name>=<value>" for each pair: the provider's string for a
// key other than 0, else "<DATA NOT FILLED>". The caller writes the token's
// key before and the ";" after. A null name counts as empty.
void AppendTokenParameters(oStringA* text, const TokenParameter* pairs, uint16_t count, ITokenValueProvider* provider);
