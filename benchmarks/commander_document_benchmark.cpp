// Reading the commander document the web API sends at log-in: a commander
// with 500 ship summaries, 200 bounties, a full current ship (every module
// slot filled, eight fire groups, cargo, capacitors, a refinery) and a save
// blob, as the stand-in store writes it. ReadCommanderDocument (tree, record,
// ship record and blob) against Expat tokenising the same text with bare
// callbacks, the floor any reader of the text pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchmarks/support/expat_bare.h"
#include "game/commander/commander_document.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "tools/standin_store/standin_store.h"

namespace {

constexpr int kShipSummaries = 500;
constexpr int kBounties = 200;
// The ship's 24 cargo lots hold 3 * (1 + 2 + ... + 8) = 108 units in total, so the limit handed to
// the reader lies well above the load.
constexpr uint32_t kCargoUnitLimit = 1000;

std::string Number(uint64_t value) { return std::to_string(value); }

// The ship is a flat map from dotted paths to text values, so numbers are written as strings and
// list positions become part of the key.
standin_store::ShipFields FullShip() {
  standin_store::ShipFields ship;
  ship["name"] = "StandInShipHeavy";
  ship["excess"] = "5";
  ship["value.unloaned"] = "4200000";
  ship["id"] = "3";
  ship["health.hull"] = "875000";
  ship["health.shield"] = "1000000";
  ship["wear.game"] = "0";
  ship["wear.dirt"] = "125000";
  ship["wear.fade"] = "2500";
  ship["wear.tear"] = "100";
  // Group 5, for example, gets primary "1,5" and secondary "9".
  for (int g = 0; g < 8; ++g) {
    ship["firegroups." + Number(g) + ".primary"] = Number(g % 4) + "," + Number(4 + g % 4);
    ship["firegroups." + Number(g) + ".secondary"] = Number(8 + g % 2);
  }
  ship["firegroupSelected"] = "2";
  // The index makes the modules differ. Index 5 gives id 105, value 6000, priority 1 and health
  // 995000, and is switched off because it is a multiple of five. Ammunition is written for
  // weapons alone.
  auto module = [&ship](const std::string& slot, int index, bool weapon) {
    const std::string at = "modules." + slot + ".module.";
    ship[at + "name"] = "StandInModule" + Number(index);
    ship[at + "id"] = Number(100 + index);
    ship[at + "value"] = Number(1000 * (index + 1));
    ship[at + "excess"] = "0";
    ship[at + "on"] = index % 5 == 0 ? "0" : "1";
    ship[at + "priority"] = Number(1 + index % 5);
    ship[at + "health"] = Number(1000000 - 1000 * index);
    if (weapon) {
      ship[at + "ammo.clip"] = Number(12 + index);
      ship[at + "ammo.hopper"] = Number(240 + index);
    }
  };
  // One index runs on through all the slots: 10 hardpoints, 8 utilities and 12 slots take 0 to 29,
  // and the nine fixed modules take 30 to 38. That makes the 39 entries ReadWhole expects.
  int index = 0;
  for (int i = 1; i <= 10; ++i) module("Hardpoint" + Number(i), index++, true);
  for (int i = 1; i <= 8; ++i) module("Utility" + Number(i), index++, true);
  for (int i = 1; i <= 12; ++i) module("Slot" + Number(i), index++, false);
  // Fixed modules sit under their own key prefix and carry no on, priority or ammunition fields.
  // Their ids run from 230 to 238.
  for (const char* slot : {"Armour", "PowerPlant", "MainEngines", "FrameShiftDrive", "LifeSupport", "PowerDistributor",
                           "Radar", "FuelTank", "CargoHatch"}) {
    const std::string at = std::string("fixedModules.") + slot + ".module.";
    ship[at + "name"] = std::string("StandIn") + slot;
    ship[at + "id"] = Number(200 + index++);
    ship[at + "value"] = "0";
    ship[at + "health"] = "1000000";
  }
  for (int l = 0; l < 24; ++l) {
    const std::string at = "cargo." + Number(l) + ".";
    ship[at + "commodity"] = "StandInGoods" + Number(l);
    ship[at + "qty"] = Number(1 + l % 8);
    ship[at + "owner"] = Number(l % 3);
    ship[at + "value"] = Number(100 + 10 * l);
    ship[at + "mission"] = l % 4 == 0 ? Number(7000 + l) : "0";
  }
  for (int c = 0; c < 3; ++c) {
    ship["capacitors." + Number(c) + ".energy"] = Number(1000000 - 250000 * c);
    ship["capacitors." + Number(c) + ".pips"] = Number(2 + c);
  }
  ship["cockpitBreached"] = "0";
  ship["oxygenRemaining"] = "300000";
  ship["fuel.capacity"] = "32";
  ship["fuel.lvl"] = "28.5";
  ship["reserve.lvl"] = "0.75";
  ship["radarRangeSelection"] = "1";
  ship["weaponMode"] = "2";
  for (int b = 0; b < 10; ++b) {
    ship["refinery.buckets." + Number(b) + ".type"] = "StandInOre" + Number(b);
    ship["refinery.buckets." + Number(b) + ".level"] = Number(b * 7 % 100);
  }
  return ship;
}

// Starts from the unplaced transform and then sets a frame key and a position in the matrix's last
// row. The key equals the current system DocumentText gives the commander, and the 64 docked-state
// bytes are what ReadWhole later looks for as a sign that the blob was read.
std::string SaveBlobText() {
  CommanderRecord placed;
  placed.transform = UnplacedTransform();
  placed.transform.frameKey = 10477373803;
  placed.transform.matrix.rows[3][0] = 1.5e9;
  placed.transform.matrix.rows[3][1] = -2.25e8;
  placed.transform.matrix.rows[3][2] = 7.0e7;
  placed.dockedState.assign(64, 0x5A);
  return WriteSaveBlob(placed).Text();
}

// The text is built on the first call and kept until the program ends, so both benchmarks read the
// same bytes and the returned reference stays valid.
const std::string& DocumentText() {
  static const std::string text = [] {
    standin_store::StoreData data;
    standin_store::StoredCommander c;
    c.id = 42;
    c.name = "STAND-IN PILOT";
    c.credits = 12500000;
    c.debt = -3000;
    c.currentSystem = 10477373803;
    c.currentSystemKey = 9;
    c.docked = true;
    c.lastMarket = 3228;
    c.lastSystem = 10477373803;
    c.lastSystemKey = 9;
    c.rankCombat = 3;
    c.rankTrade = 5;
    c.rankExplore = 2;
    for (int b = 0; b < kBounties; ++b) {
      // The flag is true for 133 of the 200 bounties and false for the 67 whose index divides by
      // three, so both cases occur in the text.
      c.bounties.push_back({static_cast<uint64_t>(10 + b), static_cast<uint32_t>(100 + 25 * b), b % 3 != 0, 0});
    }
    for (int f = 0; f < 20; ++f) {
      c.fines.push_back({static_cast<uint64_t>(10 + f), static_cast<uint32_t>(50 + f), 86400u + f, f % 2 == 0});
    }
    for (uint32_t p = 0; p < 16; ++p) c.systemPermits.push_back(65536 + p);
    for (uint32_t p = 0; p < 4; ++p) c.regionPermits.push_back(p + 1);
    c.stats = "CharacterStats.NumTheftsCommitted,4,1,MarketStats.WalletPeak,12500000,1,";
    c.startupState = 4;
    c.save = SaveBlobText();
    c.ship = FullShip();
    for (int s = 0; s < kShipSummaries; ++s) {
      standin_store::StoredShipSummary summary;
      // Names repeat after 12 summaries and markets and systems after 40, but the ids run from 10
      // to 509 without repeats and stay clear of the current ship's id 3.
      summary.name = "StandInShip" + Number(s % 12);
      summary.id = static_cast<uint32_t>(10 + s);
      summary.lastMarketId = 3000 + static_cast<uint64_t>(s % 40);
      summary.lastSystemAddress = 10477373803ull + static_cast<uint64_t>(s % 40) * 977;
      c.ships.push_back(summary);
    }
    data.commanders.push_back(c);
    data.constants = {{"CargoInsurance", 0.05f}, {"LoanCeiling", 10000.0f},       {"LoanMarkup", 0.1f},
                      {"LoanTaxRate", 0.2f},     {"MinStartingBalance", 1000.0f}, {"ShipInsurance", 0.05f}};
    // The number passed here must match the commander's id set above, as it selects whose document
    // is written.
    return standin_store::CommanderDocument(data, 42);
  }();
  return text;
}

// True when a read took in everything the document holds.
bool ReadWhole(const CommanderRecord& record) {
  // Active and inactive bounties are added together, so the check holds however the reader splits
  // them. The null test on the current ship has to come before its modules and fire groups are
  // touched.
  return record.ships.size() == kShipSummaries &&
         record.activeBounties.size() + record.inactiveBounties.size() == kBounties && record.currentShip != nullptr &&
         record.currentShip->modules->entries.size() == 39 && record.currentShip->fireGroups.size() == 8 &&
         record.dockedState.size() == 64;
}

void BM_ReadCommanderDocument(benchmark::State& state) {
  const std::string& text = DocumentText();
  {
    // One checked read outside the timing, so that a reader that stops early shows up as an error
    // and not as a fast result.
    CommanderRecord record;
    bool saveMissing = true;
    if (!ReadCommanderDocument(record, text.data(), text.size(), &saveMissing, nullptr, kCargoUnitLimit) ||
        !ReadWhole(record)) {
      state.SkipWithError("the document was not read whole");
      return;
    }
  }
  for (auto _ : state) {
    // A fresh record in each iteration makes every read start from empty, and its construction and
    // destruction are part of the measured time.
    CommanderRecord record;
    bool saveMissing = false;
    benchmark::DoNotOptimize(
        ReadCommanderDocument(record, text.data(), text.size(), &saveMissing, nullptr, kCargoUnitLimit));
    benchmark::DoNotOptimize(record.ships.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadCommanderDocument)->Unit(benchmark::kMicrosecond);

// Expat with bare callbacks over the same text: each element and its text
// counted, nothing built.
void BM_ExpatParseAlone(benchmark::State& state) { RunExpatBareCallbacks<false>(state, DocumentText()); }
BENCHMARK(BM_ExpatParseAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
