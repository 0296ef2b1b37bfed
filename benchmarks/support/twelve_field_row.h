// One row of a screen's list as the front end sends it: a twelve-field UI
// data object (ids, a label, numbers, flags, texts), and the same values as
// a plain vector of named variants for comparison.
//
// Needs the UI value pool (UIValuePool::Create). Any one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ui/ui_value.h"

namespace bench {

using PlainField = std::pair<std::string, std::variant<int32_t, uint32_t, float, bool, std::string>>;

inline UIRef<UIDataObject> TwelveFieldRow(int i) {
  UIRef<UIDataObject> row = UIDataObject12::Create();
  row->SetIntField(0, "id", i);
  row->SetStringField(1, "label", "Palladium");
  row->SetFloatField(2, "price", 13215.5f);
  row->SetUIntField(3, "stock", static_cast<uint32_t>(i) * 7u);
  row->SetBoolField(4, "selectable", (i & 1) != 0);
  row->SetIntField(5, "demand", -i);
  row->SetStringField(6, "category", "Metals");
  row->SetFloatField(7, "mean", 12990.0f);
  row->SetUIntField(8, "type", 3u);
  row->SetBoolField(9, "illegal", false);
  row->SetIntField(10, "order", i % 60);
  row->SetStringField(11, "description", "$COMMODITY_Palladium_desc;");
  return row;
}

// The row's field names, interned once (made after the value pool).
struct TwelveFieldNames {
  UIFieldName id{"id"}, label{"label"}, price{"price"}, stock{"stock"}, selectable{"selectable"}, demand{"demand"},
      category{"category"}, mean{"mean"}, type{"type"}, illegal{"illegal"}, order{"order"}, description{"description"};
};

// The same row named by the interned names.
inline UIRef<UIDataObject> TwelveFieldRow(int i, const TwelveFieldNames& n) {
  UIRef<UIDataObject> row = UIDataObject12::Create();
  row->SetIntField(0, n.id, i);
  row->SetStringField(1, n.label, "Palladium");
  row->SetFloatField(2, n.price, 13215.5f);
  row->SetUIntField(3, n.stock, static_cast<uint32_t>(i) * 7u);
  row->SetBoolField(4, n.selectable, (i & 1) != 0);
  row->SetIntField(5, n.demand, -i);
  row->SetStringField(6, n.category, "Metals");
  row->SetFloatField(7, n.mean, 12990.0f);
  row->SetUIntField(8, n.type, 3u);
  row->SetBoolField(9, n.illegal, false);
  row->SetIntField(10, n.order, i % 60);
  row->SetStringField(11, n.description, "$COMMODITY_Palladium_desc;");
  return row;
}

inline std::vector<PlainField> TwelvePlainFields(int i) {
  std::vector<PlainField> row;
  row.reserve(12);
  row.emplace_back("id", int32_t{i});
  row.emplace_back("label", std::string("Palladium"));
  row.emplace_back("price", 13215.5f);
  row.emplace_back("stock", static_cast<uint32_t>(i) * 7u);
  row.emplace_back("selectable", (i & 1) != 0);
  row.emplace_back("demand", int32_t{-i});
  row.emplace_back("category", std::string("Metals"));
  row.emplace_back("mean", 12990.0f);
  row.emplace_back("type", 3u);
  row.emplace_back("illegal", false);
  row.emplace_back("order", int32_t{i % 60});
  row.emplace_back("description", std::string("$COMMODITY_Palladium_desc;"));
  return row;
}

}  // namespace bench
