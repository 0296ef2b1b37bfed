// Fuzzes the reader of the missions board's "factioninfo" reply with
// bodies of any bytes. Whatever arrives, every faction kept has a finite
// standing and influence, there are no more factions than "item" elements
// in the text, and reading the same body again gives the same factions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/stationservices/missions_interaction.h"
#include "src/core/memory/early_setup.h"

namespace {

size_t CountItems(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find("<item"); at != std::string::npos; at = text.find("<item", at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const oStringA reply(text.c_str());
  const std::vector<FactionInfoEntry> entries = ReadFactionInfoReply(reply);
  if (entries.size() > CountItems(text.c_str())) std::abort();
  for (const FactionInfoEntry& entry : entries) {
    if (!std::isfinite(entry.influence) || !std::isfinite(entry.reputation.Value())) std::abort();
  }
  const std::vector<FactionInfoEntry> again = ReadFactionInfoReply(reply);
  if (again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (again[i].factionId != entries[i].factionId || again[i].majorFactionId != entries[i].majorFactionId ||
        !(again[i].name == entries[i].name)) {
      std::abort();
    }
  }
  return 0;
}
