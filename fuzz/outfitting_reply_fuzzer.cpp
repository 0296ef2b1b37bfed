// libFuzzer target for the outfitting module list reply: the input is the
// reply text, read into a store list that held entries before, with a
// database that knows "Laser" as an item without item data. Nothing may be
// on sale (no item data), so every entry must be a fitted Laser with no
// price and a record for each slot it was listed under.
#include <cstdint>
#include <cstdlib>

#include "fuzz/one_item_database.h"
#include "game/stationservices/outfitting_store.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const OneItemDatabase items("Laser");
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  OutfittingStoreList store;
  store.Read(oStringA("<reply><ship><modules><A><module><name>Laser</name></module></A></modules></ship></reply>"),
             items);
  store.Read(text, items);
  if (store.Entries().size() > 1) std::abort();
  for (const OutfittingStoreEntry& entry : store.Entries()) {
    if (entry.flags != OutfittingStoreEntry::kFitted || entry.price != OutfittingStoreEntry::kNoPrice) std::abort();
    if (entry.slots.empty() || !(entry.item.GetName() == oStringA("Laser"))) std::abort();
  }
  return 0;
}
