#include "engine/graphics/quality_name_table.h"

QualityNameTable::QualityNameTable() {
  table_["Default"] = {{"SSAO", 0}, {"Planets", 1}, {"FX Quality", 2}};
  table_["High"] = {{"Planets", 2}, {"FX Quality", 2}};
  table_["Mid"] = {{"Planets", 1}, {"FX Quality", 1}};
  table_["Low"] = {{"Planets", 0}, {"FX Quality", 0}};
}

int32_t QualityNameTable::Find(const char* quality, const char* setting) const {
  if (quality == nullptr || setting == nullptr) return -1;
  const auto q = table_.find(quality);
  if (q == table_.end()) return -1;
  const auto s = q->second.find(setting);
  return s != q->second.end() ? s->second : -1;
}
