// The AnimationSet resource ("manis"): any number of Animation records, their
// arrays and one table of names, in three stream parts. Part 0 (main) holds
// the records behind the set's symbol table; its post-load publishes record i
// as the data of the set's Animation item i. Part 1 (names) is interned into
// that symbol table and freed. Part 2 (bulk) holds every animation's arrays;
// its post-load points the records at them and marks them ready. Unloads run
// from the bulk part down; the main part's gives the names back.
//
// Threads: the holder runs on the resource system's thread; interning takes
// the symbol table's lock. Readers test omAnimation::kReady first.
#pragma once

#include <cstdint>
#include <string>

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_type_info.h"

// The set's own record.
struct omAnimSetData {
  uint32_t setWord;  // animCount in bits 4-17, nameCount in bits 18-31
  Ptr32<uint8_t> main;
  Ptr32<uint8_t> bulk;
};
static_assert(sizeof(omAnimSetData) == 12);

// The AnimationSet's loader: one per load or unload of a set. Every buffer
// comes from the resource arena, 16-byte aligned; a set without animations
// touches none of its parts.
class omAnimSetHolder final : public ResourceHandler {
 public:
  omAnimSetHolder(omAnimSetData* set, const char* name);
  ~omAnimSetHolder() override;

  bool AllocateStep(uint32_t byteCount, uint32_t part) override;
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) override;
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t part, SymbolRecord* symbols, uint32_t count) override;
  void FinaliseStep(uint32_t part) override { FinaliseStepWithSymbols(part, nullptr, 0); }
  void UnloadStep(uint32_t part) override;
  uint32_t SymbolPass() override { return 0; }

  // The heap block bytes of a set's names part while a holder keeps it.
  static uint64_t NamesBytes(const void* set);

 private:
  void Publish(SymbolRecord* symbols, uint32_t count);
  void FreePart(uint32_t part);
  void Refuse(const std::string& reason);

  omAnimSetData* set_;
  std::string name_;
  uint8_t* names_ = nullptr;
  uint32_t sizes_[3] = {};
  bool namesInterned_ = false;
  bool started_ = false;  // a part was allocated in this load
};

// The registration: group "OMNIX", "AnimationSet", version 257, tag
// "manis". Its memory report is 12 plus the names part while it is held.
// Gives the storage of the sets' names registry back (the module's
// shutdown, while the heap that holds it is still there).
void AnimSetReleaseRegistry();

class omAnimSetResourceType final : public ResourceTypeInfo {
 public:
  omAnimSetResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};
