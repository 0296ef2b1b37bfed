// libFuzzer target for the refinery's web API replies: the "refinery"
// element's bins are read (never more than 256, every item with its "type"
// and "level", or nothing) and the "inventory" lines of the same reply.
#include <cstdint>
#include <cstdlib>

#include "game/cargo/inventory_lines.h"
#include "game/cargo/refinery_requests.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  XmlDocument document;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, nullptr) || document.Root() == nullptr) return 0;
  if (const XmlElement* refinery = document.Root()->FindChild("refinery")) {
    oArray<ServerBin> bins;
    const bool read = ReadRefineryBins(*refinery, bins);
    if (bins.Count() > kMaxRefineryBins || (!read && bins.Count() != 0)) std::abort();
  }
  if (const XmlElement* inventory = document.Root()->FindChild("inventory")) {
    oArray<CommodityLine> lines;
    ReadInventoryLines(*inventory, 17, lines);
    if (lines.Count() > 17) std::abort();
  }
  return 0;
}
