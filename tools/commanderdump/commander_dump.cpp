/*
 * Turns a commander document into lines of text by loading it into one record and printing that
 * record's fields in a fixed order. Load failures travel through a sink that appends them to an
 * error string, while the dump goes to a separate output string. The store form takes one snapshot
 * and runs the same dump for each commander in it, carrying on after one fails.
 */
#include "tools/commanderdump/commander_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "game/commander/commander_document.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "tools/standin_store/standin_store.h"

namespace {

// Collects failures as lines of an eight-digit hexadecimal code and the text, so code 0x1F starts
// its line with 0x0000001F. It keeps the caller's pointer without owning it, and drops the reports
// when that pointer is null.
class ErrorText final : public FailureSink {
 public:
  explicit ErrorText(std::string* error) : error_(error) {}
  void Report(uint32_t code, const char* text) override { Add(code, text); }
  void ReportString(uint32_t code, const oStringA& text) override { Add(code, text.Text()); }

 private:
  void Add(uint32_t code, const char* text) {
    if (error_ == nullptr) return;
    char head[32];
    std::snprintf(head, sizeof head, "0x%08X ", code);
    *error_ += head;
    *error_ += text;
    *error_ += "\n";
  }
  std::string* error_;
};

void Line(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into 512 bytes with the terminator, so a longer line is cut to 511 characters; the
// newline is added afterwards and is not lost.
void Line(std::string* out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *out += buffer;
  *out += "\n";
}

}  // namespace

bool DumpCommanderDocument(const std::string& text, std::string* out, std::string* error) {
  CommanderRecord record;
  ErrorText sink(error);
  bool saveMissing = false;
  const bool loaded = ReadCommanderDocument(record, text.data(), text.size(), &saveMissing, &sink, kDumpCargoUnitLimit);
  // Returns before anything is appended, so a failed document leaves *out as it was. A missing
  // save alone does not stop the dump.
  if (!loaded && !saveMissing) return false;
  Line(out, "commander %" PRIu64 " \"%s\"%s", record.id, record.name.Text(), saveMissing ? " (no save)" : "");
  Line(out, "credits %" PRId64 " debt %" PRId64, record.credits, record.debt);
  Line(out,
       "current system %" PRIu64 " key %" PRIu64 ", last system %" PRIu64 " key %" PRIu64 ", market %" PRIu64
       ", docked %d, in danger or dead %d",
       record.currentSystem, record.currentSystemKey, record.lastSystem, record.lastSystemKey, record.lastMarket,
       record.docked ? 1 : 0, record.inDangerOrDead ? 1 : 0);
  Line(out, "ranks combat %u trade %u explore %u, start-up state 0x%08X", record.ranks.combat, record.ranks.trade,
       record.ranks.explore, record.startupState);
  for (const auto& [faction, value] : record.activeBounties) Line(out, "bounty %" PRIu64 " %u active", faction, value);
  for (const auto& [faction, value] : record.inactiveBounties) Line(out, "bounty %" PRIu64 " %u", faction, value);
  for (const auto& [faction, fine] : record.activeFines) {
    Line(out, "fine %" PRIu64 " %u expires %u active", faction, fine.value, fine.expires);
  }
  for (const auto& [faction, fine] : record.inactiveFines) {
    Line(out, "fine %" PRIu64 " %u expires %u", faction, fine.value, fine.expires);
  }
  for (const ShipSummary& ship : record.ships) {
    Line(out, "ship %u \"%s\" market %" PRIu64 " system %" PRIu64, ship.id, ship.name.Text(), ship.lastMarketId,
         ship.lastSystemAddress);
  }
  for (uint16_t permit : record.systemHyperspacePermits) Line(out, "system permit %u", permit);
  for (uint16_t permit : record.regionHyperspacePermits) Line(out, "region permit %u", permit);
  for (const auto& [name, value] : record.constants) Line(out, "constant %s %g", name.Text(), value);
  Line(out, "stats \"%s\"", record.statsText.Text());
  if (!saveMissing) {
    const oMatrix44d& m = record.transform.matrix;
    // Row 3 holds the origin and rows 0 to 2 the rotation. Seventeen significant digits are enough
    // to read a double back unchanged.
    Line(out, "blob frame 0x%016" PRIX64 " origin %.17g %.17g %.17g", record.transform.frameKey, m.rows[3][0],
         m.rows[3][1], m.rows[3][2]);
    for (int r = 0; r < 3; ++r) Line(out, "blob row %d %.17g %.17g %.17g", r, m.rows[r][0], m.rows[r][1], m.rows[r][2]);
    std::string bytes;
    for (uint8_t byte : record.dockedState) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", byte);
      bytes += hex;
    }
    Line(out, "blob docked bytes %zu %s", record.dockedState.size(), bytes.c_str());
  }
  // Without a ship record a marker line takes its place, and the dump still goes on to the upload
  // fields.
  if (record.currentShip != nullptr) {
    const ShipRecord& ship = *record.currentShip;
    Line(out, "current ship %u \"%s\" hull damage %g shield damage %g fuel %g of %g, %zu modules, %zu cargo units",
         ship.shipId, ship.hullName.Text(), ship.hullDamage, ship.shieldDamage, ship.fuelLevel, ship.fuelCapacity,
         ship.modules != nullptr ? ship.modules->entries.size() : 0, ship.cargo.size());
    *out += "ship state " + std::string(WriteShipStateText(ship).Text()) + "\n";
  } else {
    Line(out, "current ship (incomplete)");
  }
  *out += "upload " + std::string(BuildSaveUploadFields(record).Text()) + "\n";
  return true;
}

// Writes to *error directly when a commander fails, so the caller has to pass a string, not null.
bool DumpCommanderStore(const std::string& path, std::string* out, std::string* error) {
  std::unique_ptr<standin_store::Store> store = standin_store::Store::Load(path, error);
  if (store == nullptr) return false;
  const standin_store::StoreData data = store->Snapshot();
  bool ok = true;
  for (const standin_store::StoredCommander& commander : data.commanders) {
    *out += "commander " + std::to_string(commander.id) + "\n";
    // A fresh string for each commander keeps the id prefix in front of that commander's failures
    // alone.
    std::string failure;
    if (!DumpCommanderDocument(standin_store::CommanderDocument(data, commander.id), out, &failure)) {
      ok = false;
      *error += "commander " + std::to_string(commander.id) + ": " + failure;
    }
    *out +=
        "uploaded ship state text: " + (commander.shipText.empty() ? std::string("(none)") : commander.shipText) + "\n";
  }
  return ok;
}
