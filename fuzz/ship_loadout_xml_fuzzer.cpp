// libFuzzer target for the ship loadout record: the input is parsed as an
// XML document and its root read as a server's description of a ship's
// modules, with the first byte as the source flag (bit 0) and the fields a
// caller requires (bits 1-7). The reader must take at most the slot limit,
// keep every health in 0..1, answer the same for a list it appends to, and
// never find a list complete under more required fields than under fewer.
//
//   cmake --build build-fuzz --target ship_loadout_xml_fuzzer
//   build-fuzz/fuzz/ship_loadout_xml_fuzzer -max_total_time=30 -max_len=4096 corpus/
#include <cstdint>
#include <cstdlib>

#include "game/interfaces/ship_loadout.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t source = data[0] & 1u;
  XmlDocument document;
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data + 1), size - 1, &error)) return 0;
  oArray<ShipLoadoutEntry> list;
  const bool ok = ParseShipLoadout(document.GetRootRef(), list, source);
  Check(list.Count() <= ShipLoadout::kMaxSlots);
  for (const ShipLoadoutEntry& entry : list) {
    Check(entry.health >= 0.0f && entry.health <= 1.0f);
    Check(entry.source == source);
  }
  const uint32_t first = list.Count();
  Check(ParseShipLoadout(document.GetRootRef(), list, source) == ok);
  Check(list.Count() == (first > 0 ? 2 * first : 0) || list.Count() == first);
  ShipLoadoutRef shared = CreateShipLoadout(document.GetRootRef());
  Check(shared.Get() != nullptr);
  const uint32_t required = (data[0] >> 1) & kModuleFieldsAll;
  oArray<ShipLoadoutEntry> some;
  oArray<ShipLoadoutEntry> all;
  const bool someComplete = ReadShipModuleList(document.GetRootRef(), some, source, required);
  const bool allComplete = ReadShipModuleList(document.GetRootRef(), all, source, kModuleFieldsAll);
  Check(!allComplete || someComplete);
  Check(some.Count() == all.Count());
  return 0;
}
