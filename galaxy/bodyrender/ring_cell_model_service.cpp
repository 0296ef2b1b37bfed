/*
 * Turns a model name into a filled entry. ReadModel goes from the name to a record, from the
 * record's arena offset to the loaded block around it, and lets ReadRingCellModel check and copy
 * it. LoadCellModel runs that for the name asked, then for the fallback, and touches the caller's
 * entry once one of them has passed. The directory and the rock source are atomics loaded at each
 * use, so a rebind can fall between two steps of one call.
 */
#include "galaxy/bodyrender/ring_cell_model_service.h"

#include "engine/replication/object_log.h"
#include "engine/startup_resources/resource_directory.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

// The exchange hands back the old pointer, so binding the same directory again leaves the report
// said.
void RingCellModelService::BindDirectory(const IResourceDirectory* directory) {
  if (directory_.exchange(directory, std::memory_order_acq_rel) != directory) {
    missingReported_.store(false, std::memory_order_relaxed);
  }
}

bool RingCellModelService::ReadModel(const char* name, RingCellModelContents* out, oStringA* error) const {
  const IResourceDirectory* directory = Directory();
  const void* record = directory != nullptr && name != nullptr ? directory->FindRingCellModel(name) : nullptr;
  if (record == nullptr) {
    if (error != nullptr) *error = "it is not filed";
    return false;
  }
  const ResourceArena* arena = ResourceArena::Get();
  // FindAddress is asked about addresses inside the arena alone. A file found here implies that
  // arena is not null, which the offset and base below rely on.
  ResourceOverlay* overlay =
      arena != nullptr && arena->Contains(record) ? ResourceSystem::FindAddress(record) : nullptr;
  const ResourceLoadInfo* file = overlay != nullptr ? overlay->LoadInfo() : nullptr;
  const uint32_t offset = file != nullptr ? arena->OffsetOf(record) : 0;
  const ResourceLoadInfo::BlockSpan span = file != nullptr ? file->FindBlock(offset) : ResourceLoadInfo::BlockSpan();
  if (span.size == 0 || offset < span.start) {
    if (error != nullptr) *error = "it lies in no loaded block";
    return false;
  }
  const void* block = reinterpret_cast<const void*>(arena->Base() + span.start);
  return ReadRingCellModel(block, span.size, record, out, error);
}

bool RingCellModelService::LoadCellModel(const char* name, RingCellModelEntry* entry) {
  if (entry == nullptr) return false;
  RingCellModelContents contents;
  oStringA error;
  bool found = ReadModel(name, &contents, &error);
  if (!found) {
    const IResourceDirectory* directory = Directory();
    // ReadModel answers false both for a name that is not filed and for a refused model; this
    // second lookup tells them apart, as the refusal alone is logged here.
    if (directory != nullptr && name != nullptr && directory->FindRingCellModel(name) != nullptr) {
      ObjectLogFormat(1, "RingCellModelService: \"%s\" is refused (%s); \"%s\" is used", name, error.Text(),
                      kRingCellModelFallback);
    }
    found = ReadModel(kRingCellModelFallback, &contents, &error);
  }
  if (!found) {
    if (!missingReported_.exchange(true, std::memory_order_relaxed)) {
      ObjectLogFormat(1, "RingCellModelService: no cell model for \"%s\": \"%s\" cannot be used (%s)",
                      name != nullptr ? name : "", kRingCellModelFallback, error.Text());
    }
    return false;
  }
  FillCellModelEntry(contents, entry);
  if (const IRingRockModelSource* rocks = RockModels()) {
    for (RingCellModelRef& rock : entry->models) {
      RingRockModelFound model;
      if (rock.itemName.Text() != nullptr && rocks->FindRockModel(rock.itemName.Text(), &model)) {
        rock.model = RingRockModel(model.record, model.lods, model.lightWord);
      }
    }
  }
  return true;
}
