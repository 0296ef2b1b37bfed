// libFuzzer target for the shipyard's ship list reply: the input is the
// reply text, read with a database that knows "Egret" only. Every entry
// must be an Egret with its option text, no slot count may exceed the
// reply's slots, and every entry's options must build (at most three).
#include <cstdint>
#include <cstdlib>

#include "fuzz/one_item_database.h"
#include "game/stationservices/shipyard_ships.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const OneItemDatabase items("Egret", "$Egret_name;");
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  ShipyardList list;
  ReadShipyardList(text, items, &list);
  ShipyardFacts facts;
  facts.canAfford = [](int64_t total) { return total < 1000; };
  for (uint32_t i = 0; i < list.entries.size(); ++i) {
    const ShipyardShipEntry& entry = list.entries[i];
    if (!(entry.itemName == oStringA("Egret"))) std::abort();
    if (entry.optionText.Find(oStringA("$SHIPWRIGHTSTORE_purchase_option:#shipName=$Egret_name;")) != 0) std::abort();
    uint32_t counted = 0;
    for (uint32_t s = 0; s < ShipyardShipEntry::kSizes; ++s) counted += entry.hardpoints[s] + entry.internals[s];
    if (counted > size) std::abort();
    if (BuildShipyardOptions(list, i, facts).size() > 3) std::abort();
  }
  return 0;
}
