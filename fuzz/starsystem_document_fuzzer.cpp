// libFuzzer target for the server's star-system document, read both as the
// system map's record and as the location's description: the input is the
// reply text. A record, when made, has only references into its own minor
// factions, ascending economies and 15 laws with illegal cargo at 0; every
// lookup answers without crashing.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/factions/faction_registry.h"
#include "game/galaxyserver/star_system_data.h"
#include "game/galaxyserver/star_system_description.h"
#include "src/core/memory/early_setup.h"

namespace {
void Discard(void*, const oStringA&) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  // The location's description reads the same text: whatever it holds, its
  // polities are answerable and the laws table keeps illegal cargo at 0.
  StarSystemDescription description;
  description.Read(
      text, [](uint64_t market) { return market; }, size, false);
  const SystemPolity& current = description.GetCurrentPolity();
  if (current.laws[CrimeType_IllegalCargo].fine != 0) std::abort();
  description.GetPolityOfStation(size);
  description.MarketHasService(size, StationService_Refuel, true);

  FactionRegistry factions;
  factions.AddResourceFaction(1, oStringA("Rivirerovi"), oStringA("Rivirerovi"), true);
  factions.AddResourceFaction(2, oStringA("Vazodo"), oStringA("Vazodo"), true);
  std::unique_ptr<StarSystemData> record(ParseStarSystemDocument(text, factions, &Discard, nullptr));
  if (record == nullptr) return 0;
  const auto owned = [&](const MinorFaction* faction) {
    if (faction == nullptr) return true;
    const auto found = record->minorFactions.find(faction->id);
    return found != record->minorFactions.end() && found->second.get() == faction;
  };
  if (!owned(record->controllingMinorFaction)) std::abort();
  for (const auto& polity : record->polities) {
    if (!owned(polity->controllingMinorFaction)) std::abort();
    if (polity->laws[CrimeType_IllegalCargo].fine != 0 || polity->laws[CrimeType_IllegalCargo].bounty != 0)
      std::abort();
    for (const auto& [faction, influence] : polity->influences) {
      (void)influence;
      if (faction == nullptr || !owned(faction)) std::abort();
    }
    for (const auto& [id, market] : polity->markets) {
      float last = -3.4e38f;
      for (const EconomyShare& share : market.economies) {
        if (share.proportion < last) std::abort();
        last = share.proportion;
      }
      if (record->FindPolityOfMarket(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)) == nullptr)
        std::abort();
      record->ControllingFactionNameOfMarket(id);
    }
  }
  record->FindMarket(1, 2);
  record->MajorFactionOfMinorFaction(3);
  return 0;
}
