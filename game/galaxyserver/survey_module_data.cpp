/*
 * Decodes the survey settings held in a scanner item's data and, built on that, tells whether a
 * ship carries a surface-capable scanner. Read checks the item's category before it touches the
 * block, and nothing but the category bit is kept between calls.
 */
#include "game/galaxyserver/survey_module_data.h"

#include <cstring>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_module.h"
#include "game/items/module_category.h"

namespace {

// The category bit of scanner modules.
uint64_t ScannerCategoryBit() {
  // Looked up by name on the first call and then kept. If no name matches, the bit is 0 and Read
  // turns down every item.
  static const uint64_t bit = [] {
    for (uint32_t i = 0; i < ModuleCategory::kNamedBits; ++i) {
      if (oStringA(ModuleCategory::BitName(i)) == oStringA(SurveyModuleData::kScannerCategory)) return uint64_t{1} << i;
    }
    return uint64_t{0};
  }();
  return bit;
}

}  // namespace

bool SurveyModuleData::Read(const ItemHandle& item, SurveyModuleData* out) {
  if (item.IsEmpty()) return false;
  const ModuleItemRecord record(item);
  // Other modules keep their own records in the same slot (a drive its
  // drive record): only a scanner's is a survey block.
  if ((record.CategoryMask() & ScannerCategoryBit()) == 0) return false;
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, kBytes);
  if (block == nullptr) return false;
  // Copied out with memcpy because the block is raw bytes with no promised alignment. Seven words
  // of 4 bytes make up kBytes.
  uint32_t words[7];
  std::memcpy(words, block, sizeof(words));
  out->bit = static_cast<int32_t>(words[0]);
  // The order of this list is the data layout: entry i takes word i + 1.
  float* fields[6] = {&out->range, &out->passiveRange, &out->cone, &out->time, &out->cooldown, &out->threshold};
  for (int i = 0; i < 6; ++i) std::memcpy(fields[i], &words[i + 1], sizeof(float));
  return true;
}

bool SurveyModuleData::ShipHasSurfaceScanner(const GameObjectHandle& ship) {
  const IModuleProvider* modules = ship.GetInterface<IModuleProvider>();
  if (modules == nullptr) return false;
  // The last index is inclusive, and a negative first index ends the loop at once.
  for (int32_t i = modules->GetFirstModuleIndex(); i >= 0 && i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    const IModule* found = module.GetInterfacePlain<IModule>();
    SurveyModuleData data;
    if (found != nullptr && Read(found->GetItem(), &data) && data.IsSurfaceCapable()) return true;
  }
  return false;
}
