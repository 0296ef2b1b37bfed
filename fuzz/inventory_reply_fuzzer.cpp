// libFuzzer target for the web API's inventory replies: the first byte
// picks the line limit, the rest is the reply text. The "inventory"
// element's lines are read (never more than the limit), sorted and matched
// against themselves.
#include <cstdint>
#include <cstdlib>

#include "game/cargo/inventory_lines.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint32_t limit = data[0];
  XmlDocument document;
  if (!document.Parse(reinterpret_cast<const char*>(data + 1), size - 1, nullptr) || document.Root() == nullptr) {
    return 0;
  }
  const XmlElement* inventory = document.Root()->FindChild("inventory");
  if (inventory == nullptr) return 0;
  oArray<CommodityLine> lines;
  const bool read = ReadInventoryLines(*inventory, limit, lines);
  if (lines.Count() > limit) std::abort();
  if (!read) return 0;
  oArray<CommodityLine> copy(lines);
  if (!InventoriesMatch(lines, copy)) std::abort();
  for (uint32_t i = 1; i < lines.Count(); ++i) {
    if (CommodityLine::Less(lines[i], lines[i - 1])) std::abort();
  }
  return 0;
}
