/*
 * Copies an item record into a movie object one member at a time, and leaves out what the record
 * does not hold, so a script can tell a missing figure from one that is zero.
 */
#include "engine/ui/ui_item_data.h"

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"

namespace {

void SetText(sui::Movie* movie, const sui::Value& object, const char* member, const std::string& text) {
  sui::Value value;
  movie->CreateString(&value, text.c_str());
  object.SetMember(member, value);
}

void SetNumber(const sui::Value& object, const char* member, const std::optional<double>& number) {
  if (number.has_value()) object.SetMember(member, sui::Value(*number));
}

}  // namespace

void WriteItemDataObject(const UIItemData& item, sui::Movie* movie, sui::Value* out) {
  if (movie == nullptr || out == nullptr) return;
  movie->CreateObject(out);
  if (!item.name.empty()) SetText(movie, *out, "name", item.name);
  if (!item.longName.empty()) SetText(movie, *out, "longName", item.longName);
  if (!item.info.empty()) SetText(movie, *out, "info", item.info);
  if (!item.marketCategory.empty()) {
    SetText(movie, *out, "marketCategoryName", "$" + item.marketCategory + "_name;");
    SetText(movie, *out, "marketCategoryIcon", item.marketCategory);
    SetText(movie, *out, "marketCategoryAbbrev", "$" + item.marketCategory + "_abbrev;");
  }
  SetNumber(*out, "basePrice", item.basePrice);
  SetNumber(*out, "moduleSize", item.moduleSize);
  SetNumber(*out, "moduleClass", item.moduleClass);
  SetNumber(*out, "modulePowerConsumption", item.modulePowerConsumption);
  // Written directly, since SetNumber would widen the integer to a double.
  if (item.weaponMode.has_value()) out->SetMember("weaponMode", sui::Value(*item.weaponMode));
  // Each figure is tested by itself, so an item with a mass gets this member even when it has no
  // module size or class.
  SetNumber(*out, "moduleMass", item.mass);
}
