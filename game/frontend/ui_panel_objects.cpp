/*
 * Builds the data objects for ammunition, docking, cruise, mission, rebuy and loan displays, and
 * appends named parameters to a text token. Most builders fill a fixed set of fields in one go and
 * return null when the object cannot be created. The loan object differs: MakeLoanObject returns
 * it unfilled, and the SetLoanField functions then write single fields, taking their names from
 * the invoice's field table. AppendTokenParameters stands apart and works on plain strings.
 */
#include "game/frontend/ui_panel_objects.h"

#include "game/frontend/ui_invoice_data.h"

#include <utility>

namespace UIData {

UIValueRef MakeAmmoEntry(uint32_t id, int32_t ammoType, float ammoProp, const oStringA& ammoString) {
  UIRef<UIDataObject> entry = UIDataObjectN<4>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetUInt(0, "id", id);
  entry->SetInt(1, "ammoType", ammoType);
  entry->SetFloat(2, "ammoProp", ammoProp);
  entry->SetString(3, "ammoString", ammoString);
  return entry;
}

UIValueRef MakeDockingProgress(float percent, float number) {
  UIRef<UIDataObject> data = UIDataObjectN<2>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetFloat(0, "percent", percent);
  data->SetFloat(1, "number", number);
  return data;
}

UIValueRef MakeDockingMotion(UIValueRef speed, const float (&position)[4]) {
  UIRef<UIDataObject> data = UIDataObjectN<2>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "speed", std::move(speed));
  // The position is turned into a value of its own here, while the speed arrives ready made and is
  // only moved in.
  data->SetValue(1, "pos", UIValue::MakeVector3(position));
  return data;
}

UIValueRef MakeCruiseGauge(float min, float max, float prop, const oStringA& text) {
  UIRef<UIDataObject> data = UIDataObjectN<4>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetFloat(0, "min", min);
  data->SetFloat(1, "max", max);
  data->SetFloat(2, "prop", prop);
  data->SetString(3, "text", text);
  return data;
}

UIValueRef MakeCruiseTarget(bool aligned, UIValueRef distance, UIValueRef speed) {
  UIRef<UIDataObject> data = UIDataObjectN<3>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetBool(0, "aligned", aligned);
  data->SetValue(1, "distance", std::move(distance));
  data->SetValue(2, "speed", std::move(speed));
  return data;
}

// Wraps the list in an object with a single field, so that the movie reads it by name.
UIValueRef MakeBlockedList(UIValueRef blocked) {
  UIRef<UIDataObject> data = UIDataObjectN<1>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "blocked", std::move(blocked));
  return data;
}

UIValueRef MakeMissionListRow(int32_t id, const char* label, const char* contact, const char* reward, bool selectable,
                              uint32_t icon, bool isAcceptable) {
  UIRef<UIDataObject> row = UIDataObjectN<8>::Create();
  if (row.Get() == nullptr) return nullptr;
  // The row kind is fixed by the builder: 2 here, 3 in MakeStationContactRow and 0 in
  // MakeMissionCriterion.
  row->SetInt(0, "type", 2);
  row->SetInt(1, "id", id);
  row->SetText(2, "label", label);
  row->SetText(3, "contact", contact);
  row->SetText(4, "reward", reward);
  row->SetBool(5, "selectable", selectable);
  row->SetUInt(6, "icon", icon);
  row->SetBool(7, "isAcceptable", isAcceptable);
  return row;
}

// Matches MakeMissionListRow in its first seven fields but has no "isAcceptable", hence seven
// fields and not eight.
UIValueRef MakeStationContactRow(int32_t id, const char* label, const char* contact, const char* reward,
                                 bool selectable, uint32_t icon) {
  UIRef<UIDataObject> row = UIDataObjectN<7>::Create();
  if (row.Get() == nullptr) return nullptr;
  row->SetInt(0, "type", 3);
  row->SetInt(1, "id", id);
  row->SetText(2, "label", label);
  row->SetText(3, "contact", contact);
  row->SetText(4, "reward", reward);
  row->SetBool(5, "selectable", selectable);
  row->SetUInt(6, "icon", icon);
  return row;
}

UIValueRef MakeMissionCriterion(const oStringA& label, const oStringA& detail, bool met, int32_t change) {
  UIRef<UIDataObject> row = UIDataObjectN<5>::Create();
  if (row.Get() == nullptr) return nullptr;
  row->SetString(0, "label", label);
  row->SetString(1, "detail", detail);
  // The field holds the opposite of the argument: met true stores false. The key's spelling is
  // part of what the movie sees, so changing it here alone would break the match.
  row->SetBool(2, "criteraNotMet", !met);
  row->SetInt(3, "change", change);
  row->SetInt(4, "type", 0);
  return row;
}

UIValueRef MakeMissionOffer(const MissionOffer& offer) {
  UIRef<UIDataObject> data = UIDataObjectN<11>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetInt(0, "id", offer.id);
  data->SetUInt(1, "type", offer.type);
  data->SetString(2, "contactName", offer.contactName);
  data->SetString(3, "title", offer.title);
  data->SetString(4, "subtitle", offer.subtitle);
  data->SetString(5, "description", offer.description);
  // The offer is const, so details is passed on without a move and the caller can build from the
  // same offer again.
  data->SetValue(6, "details", offer.details);
  data->SetString(7, "acceptLabel", offer.acceptLabel);
  data->SetString(8, "declineLabel", offer.declineLabel);
  data->SetBool(9, "acceptEnabled", offer.acceptEnabled);
  data->SetBool(10, "acceptVisible", offer.acceptVisible);
  return data;
}

UIValueRef MakeRebuyLists(UIValueRef options, UIValueRef weapons, UIValueRef armour, UIValueRef modules) {
  UIRef<UIDataObject> data = UIDataObjectN<5>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "options", std::move(options));
  data->SetValue(1, "weapons", std::move(weapons));
  data->SetValue(2, "armour", std::move(armour));
  data->SetValue(3, "modules", std::move(modules));
  // Not a parameter: a new rebuy object says false here whatever the lists contain.
  data->SetBool(4, "confirmAvailable", false);
  return data;
}

// Returns the object type and not a plain value reference, because the setters below need a
// UIDataObject to write to. It can be null, which those setters accept and answer with false.
UIRef<UIDataObject> MakeLoanObject() { return UIDataObjectN<kLoanFields>::Create(); }

// The loan object's fields are the insurance invoice's, in its order.
static_assert(kLoanFields == static_cast<uint32_t>(kInvoiceFieldCount));

// The bound is checked before the cast, so the invoice table is never asked for an index outside
// the loan's fields. An index past the end gives an empty name.
const char* LoanFieldName(uint32_t index) {
  return index < kLoanFields ? InvoiceFieldKey(static_cast<int32_t>(index)).Text() : "";
}

// An object with fewer fields than a loan is refused outright, even when the index itself would
// fit, which keeps loan names out of some smaller object passed by mistake. The name comes from
// the index, so the two cannot disagree.
bool SetLoanFieldInt(UIDataObject* object, uint32_t index, int32_t value) {
  if (object == nullptr || index >= kLoanFields || object->FieldCount() < kLoanFields) return false;
  return object->SetInt(index, LoanFieldName(index), value);
}

bool SetLoanFieldNumber(UIDataObject* object, uint32_t index, double value) {
  if (object == nullptr || index >= kLoanFields || object->FieldCount() < kLoanFields) return false;
  // Stores the double as a Number value, where SetLoanFieldInt stores an Int; the caller picks the
  // kind for each field.
  return object->SetValue(index, LoanFieldName(index), UIValue::MakeNumber(value));
}

}  // namespace UIData

// Adds ":name=value" for each pair behind what the text already holds. Text "T" with a pair N
// whose provider string is "7" and a pair M with key 0 becomes "T:N=7:M=<DATA NOT FILLED>". A
// count of 0 changes nothing.
void AppendTokenParameters(oStringA* text, const TokenParameter* pairs, uint16_t count, ITokenValueProvider* provider) {
  if (text == nullptr || pairs == nullptr) return;
  for (uint16_t i = 0; i < count; ++i) {
    // The placeholder stays when the key is 0, when there is no provider, or when the provider
    // gives nothing or a value that is not a string. Numbers are not converted, so a provider has
    // to hand them over as text.
    oStringA value("<DATA NOT FILLED>");
    if (pairs[i].key != 0 && provider != nullptr) {
      const UIValueRef given = provider->TokenValue(pairs[i].key);
      if (given && given->Type() == kUIValueString) value = given->AsStringA();
    }
    *text += oStringA(":") + oStringA(pairs[i].name != nullptr ? pairs[i].name : "") + oStringA("=") + value;
  }
}
