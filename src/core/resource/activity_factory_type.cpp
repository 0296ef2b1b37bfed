/*
 * Gives activity factory items an address in the resource arena. A handler hashes its item's name
 * when created; at finalise it turns that key into a factory through the installed lookup, the
 * factory into a cell through CellOf, and writes the cell's address into the matching symbols. The
 * factory-to-cell map and the set of logged keys are shared by all handlers and guarded by
 * gCellsLock.
 */
#include "src/core/resource/activity_factory_type.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "src/core/file/file_notes.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/default_block_handler.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/symbol_record.h"

namespace {

std::atomic<ActivityFactoryLookup> gLookup{nullptr};
std::mutex gCellsLock;
// Cells of the running arena, by factory.
std::unordered_map<void*, uint32_t>* gCells = nullptr;
uintptr_t gCellsArena = 0;
std::set<uint32_t>* gLoggedKeys = nullptr;

// Called with gCellsLock held. Offsets belong to one arena, so a changed base empties the map.
std::unordered_map<void*, uint32_t>& Cells(ResourceArena* arena) {
  if (gCells == nullptr) gCells = new std::unordered_map<void*, uint32_t>();
  // A new arena has none of the old cells.
  if (gCellsArena != arena->Base()) {
    gCells->clear();
    gCellsArena = arena->Base();
  }
  return *gCells;
}

class ActivityFactoryHandler : public DefaultBlockHandler {
 public:
  // Keeps the pointer, not a copy: the name must outlive the handler, which reads it again at
  // finalise.
  ActivityFactoryHandler(const char* name)
      : key_(ResourceRef::HashItemName(name, static_cast<uint32_t>(std::strlen(name)))), name_(name) {}
  void FinaliseStepWithSymbols(uint32_t, SymbolRecord* symbols, uint32_t count) override {
    ActivityFactoryLookup lookup = gLookup.load(std::memory_order_acquire);
    void* factory = lookup != nullptr ? lookup(key_) : nullptr;
    const uint32_t cell = factory != nullptr ? ActivityFactoryType::CellOf(factory) : 0;
    // No lookup, an unknown key and a cell that could not be made all end here. CellOf has
    // released gCellsLock by now; the mutex is not recursive, so calling it under the guard below
    // would deadlock.
    if (cell == 0) {
      std::lock_guard<std::mutex> guard(gCellsLock);
      if (gLoggedKeys == nullptr) gLoggedKeys = new std::set<uint32_t>();
      if (gLoggedKeys->insert(key_).second) {
        oStringA note("Resources: no activity factory for ");
        note.AppendCString(name_);
        FileNote(note.Text());
      }
      return;
    }
    void* address = ResourceArena::Get()->PointerAt(cell);
    for (uint32_t i = 0; i < count; ++i) {
      if (std::strcmp(symbols[i].name, name_) == 0) symbols[i].SetPlacementAddress(address);
    }
  }

 private:
  uint32_t key_;
  const char* name_;
};

}  // namespace

ResourceHandler* ActivityFactoryType::Create(const char* itemName, void*) {
  return new ActivityFactoryHandler(itemName != nullptr ? itemName : "");
}

void ActivityFactoryType::SetLookup(ActivityFactoryLookup lookup) { gLookup.store(lookup, std::memory_order_release); }

uint32_t ActivityFactoryType::CellOf(void* factory) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || factory == nullptr) return 0;
  std::lock_guard<std::mutex> guard(gCellsLock);
  auto& cells = Cells(arena);
  auto it = cells.find(factory);
  if (it != cells.end()) {
    // A later arena may lie at the same base: a cached cell counts only
    // while it is still a cell of this arena naming this factory.
    const auto* cell = static_cast<const OutsideCell<void>*>(arena->PointerAt(it->second));
    if (arena->IsCell(it->second) && cell != nullptr && cell->object == factory) return it->second;
    cells.erase(it);
  }
  const uint32_t offset = arena->NewCellOffset(factory);
  // A 0 is not cached, so a later call tries again.
  if (offset != 0) cells.emplace(factory, offset);
  return offset;
}

void ActivityFactoryType::ForgetFactory(void* factory) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return;
  std::lock_guard<std::mutex> guard(gCellsLock);
  auto& cells = Cells(arena);
  auto it = cells.find(factory);
  if (it == cells.end()) return;
  // The cell stays in place, so slots already holding its offset read null. With the entry gone,
  // CellOf makes a fresh cell if the same address registers again.
  static_cast<OutsideCell<void>*>(arena->PointerAt(it->second))->object = nullptr;
  cells.erase(it);
}
