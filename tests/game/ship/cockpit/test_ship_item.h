// A test item whose definition record 11 (ship data) and fitting record
// live in the arena, bound through a scope that answers every name with
// them; blocks made through it are freed with it (before the arena stops).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/interfaces/item_database.h"
#include "game/ship/cockpit/defence_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"

namespace ship_item_test {

class TestItem {
 public:
  TestItem(const char* name, uint32_t shipWords, uint32_t dataWords)
      : definitionScope_(new Scope()), fittingScope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = Words(23);
    if (shipWords > 0) {
      ship_ = Words(shipWords);
      root_[11] = arena->OffsetOf(ship_);
      entry_.recordWords[11] = shipWords;
    }
    definitionScope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.definition = ResourceRef(oStringA(name) + ":item", definitionScope_);
    if (dataWords > 0) {
      data_ = Words(dataWords);
      fittingScope_->entry.dataWord = reinterpret_cast<uintptr_t>(data_);
      entry_.fitting = ResourceRef(oStringA(name) + ":fittable", fittingScope_);
      entry_.fittingWords = dataWords;
    }
    entry_.name = name;
  }
  ~TestItem() {
    entry_.definition = ResourceRef();
    entry_.fitting = ResourceRef();
    definitionScope_->Release();
    fittingScope_->Release();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
  }
  TestItem(const TestItem&) = delete;
  TestItem& operator=(const TestItem&) = delete;

  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  void SetShipFloat(uint32_t word, float value) { std::memcpy(ship_ + word, &value, 4); }
  void SetShipWord(uint32_t word, uint32_t value) { ship_[word] = value; }
  // The fitting record's words (null without one).
  uint32_t* DataWords() { return data_; }
  // Zeroed words in the arena, freed with the item.
  uint32_t* Words(uint32_t n) {
    auto* words = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(4 * n));
    std::memset(words, 0, 4 * n);
    blocks_.push_back(words);
    return words;
  }
  uint32_t OffsetOf(const void* block) const { return ResourceArena::Get()->OffsetOf(block); }
  // The armour record behind the fitting record's word 15.
  float* MakeArmour(const ArmourRecord& record) {
    auto* armour = reinterpret_cast<float*>(Words(ArmourRecord::kWords));
    std::memcpy(armour, record.words, sizeof record.words);
    data_[DefenceSystem::kArmourPointerWord] = ResourceArena::Get()->OffsetOf(armour);
    return armour;
  }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* definitionScope_;
  Scope* fittingScope_;
  uint32_t* root_ = nullptr;
  uint32_t* ship_ = nullptr;
  uint32_t* data_ = nullptr;
  std::vector<void*> blocks_;
  ItemEntry entry_;
};

}  // namespace ship_item_test
