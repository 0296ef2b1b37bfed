// The livery record of a paint job or decal item (its fitting record's
// livery slot): the scheme's own name, the livery item's name and the
// product's name, read through ModuleItemRecord's checks. Game thread, or
// any thread while the item data stays loaded.
#pragma once

#include <cstdint>

#include "game/interfaces/module_item_layout.h"

struct LiveryRecordTexts {
  const char* scheme = "";
  const char* liveryItem = "";
  const char* product = "";
};

// The item's three livery texts; false, `out` untouched, when the record
// has no livery record or it lies outside its data. A null text, or one the
// record refuses, reads as empty.
inline bool ReadLiveryRecord(const ModuleItemRecord& record, LiveryRecordTexts* out) {
  using namespace ModuleItemLayout;
  if (record.Block(kLiveryRecord, kLiveryRecordBytes) == nullptr) return false;
  const auto text = [&](uint32_t field) {
    const char* t = record.BlockText(kLiveryRecord, field, kLiveryRecordBytes);
    return t != nullptr ? t : "";
  };
  out->scheme = text(kLiveryFirstText);
  out->liveryItem = text(kLiverySecondText);
  out->product = text(kLiveryProductText);
  return true;
}
