// An item for the sound tests: its definition's audio word (19) names an
// AudioDescription in the arena with the name given; and a database that
// knows that one item by its key. Needs a running arena for its lifetime.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "game/audio/audio_component.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"

namespace audio_test {

// Builds one item whose definition leads to a zeroed record block in the resource arena, and a
// database that hands that item out by its key. The constructor allocates the record and the
// description, links them through word 19, and publishes the record's address in the entry of
// Scope, which gives that same entry for whatever name it is asked. AudioItemDatabase holds a
// reference to the item, not a copy, so the item must outlive it.
class AudioItem {
 public:
  AudioItem(const char* itemName, const char* audioName) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * ItemEntry::kRecordSlots));
    // Slots other than 19 are not written later, so they read as zero.
    std::memset(root_, 0, 4 * ItemEntry::kRecordSlots);
    description_ = static_cast<AudioDescription*>(arena->Allocate(sizeof(AudioDescription)));
    *description_ = AudioDescription();
    description_->name = audioName;
    // The slot is 32 bits wide, so it takes the description's arena offset and not its address.
    root_[19] = arena->OffsetOf(description_);
    entry_.name = itemName;
    entry_.key = ItemKeyOfName(itemName);
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.definition = ResourceRef(oStringA((std::string(itemName) + ":item").c_str()), scope_);
  }
  ~AudioItem() {
    // The definition is emptied first, so entry_ no longer refers to the scope when that is
    // released and the two arena blocks behind it are freed.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(description_);
    ResourceArena::Get()->Free(root_);
  }
  AudioItem(const AudioItem&) = delete;
  AudioItem& operator=(const AudioItem&) = delete;

  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  uint32_t Key() const { return entry_.key; }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  ItemEntry entry_;
  uint32_t* root_ = nullptr;
  AudioDescription* description_ = nullptr;
};

class AudioItemDatabase final : public IItemDatabase {
 public:
  explicit AudioItemDatabase(const AudioItem& item) : item_(item) {}
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override { return key == item_.Key() ? item_.Handle() : ItemHandle(); }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  const AudioItem& item_;
};

}  // namespace audio_test
