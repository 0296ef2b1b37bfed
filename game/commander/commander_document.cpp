/*
 * Turns the server's XML reply into a CommanderRecord in two stages: ReadCommanderDocument first
 * finds and checks the elements, then converts and stores them through the list readers above it.
 * Until the checks have passed the record is untouched. From the first store on, a false result
 * leaves a partly filled record, which the no-save path relies on to keep credits, ranks and
 * ships. The save blob comes last, and the danger flag is set only once the blob has been read.
 */
#include "game/commander/commander_document.h"

#include <map>
#include <memory>

#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "game/commander/user_reply.h"
#include "src/core/text/byte_buffer.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

namespace {

// The two highest 64-bit values are refused as faction ids. This one also stands in for a missing
// faction_id element, so absent and refused ids fail the same test.
constexpr uint64_t kNoFaction = ~0ull;
constexpr uint64_t kNoFactionToo = ~0ull - 1;

// Sorts the items into two maps keyed by faction, built locally and moved into the record only
// after the last item passed. Within one map a repeated faction keeps its last value: 300 and then
// 100 for faction 5, both active, leaves 100. The same faction may stand in both maps.
void ReadBounties(const XmlElementRef& list, CommanderRecord& record) {
  std::map<uint64_t, uint32_t> active;
  std::map<uint64_t, uint32_t> inactive;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef faction = item.FindChild("faction_id");
    const uint64_t id = faction.IsValid() ? faction.GetTextUInt64(kNoFaction) : kNoFaction;
    const uint32_t value = item.FindChild("value").GetTextUInt(0);
    // Leaving here skips the moves below, so one bad item discards the items already read and both
    // of the record's maps stay as they were. An item with a zero value counts as bad.
    if (id == kNoFaction || id == kNoFactionToo || value == 0) return;
    (item.FindChild("active").GetTextUInt(0) != 0 ? active : inactive)[id] = value;
  }
  record.activeBounties = std::move(active);
  record.inactiveBounties = std::move(inactive);
}

// Works as ReadBounties does, with one more condition: a fine without a non-zero expiry also drops
// the list. An empty list passes and replaces both maps with empty ones.
void ReadFines(const XmlElementRef& list, CommanderRecord& record) {
  std::map<uint64_t, CommanderFine> active;
  std::map<uint64_t, CommanderFine> inactive;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef faction = item.FindChild("faction_id");
    const uint64_t id = faction.IsValid() ? faction.GetTextUInt64(kNoFaction) : kNoFaction;
    CommanderFine fine;
    fine.value = item.FindChild("value").GetTextUInt(0);
    fine.expires = item.FindChild("expires").GetTextUInt(0);
    fine.flag = 0;
    // The test comes before the insertion, so neither local map ever holds a refused fine, and the
    // record still has its earlier fines after this return.
    if (id == kNoFaction || id == kNoFactionToo || fine.value == 0 || fine.expires == 0) return;
    (item.FindChild("active").GetTextUInt(0) != 0 ? active : inactive)[id] = fine;
  }
  record.activeFines = std::move(active);
  record.inactiveFines = std::move(inactive);
}

// Unlike the bounty and fine readers this one refuses nothing: each child yields one summary, in
// document order, so the vector's size equals the child count.
void ReadShipSummaries(const XmlElementRef& list, std::vector<ShipSummary>& ships) {
  ships.clear();
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    ShipSummary summary;
    summary.name = item.FindChild("name").GetText(oStringA());
    summary.lastMarketId = item.FindChild("lastMarketId").GetTextUInt64(0);
    const XmlElementRef id = item.FindChild("id");
    // The value ~0u marks a ship without an id, which keeps it distinct from a ship whose id is 0.
    summary.id = id.IsValid() ? id.GetTextUInt(~0u) : ~0u;
    summary.lastSystemAddress = item.FindChild("lastSystemAddress").GetTextUInt64(0);
    ships.push_back(summary);
  }
}

// Replaces the earlier permits with one entry per child, in document order. Duplicates are kept,
// and the names of the child elements don't matter.
void ReadPermitList(const XmlElementRef& list, std::vector<uint16_t>& permits) {
  permits.clear();
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) permits.push_back(static_cast<uint16_t>(list.GetChild(i).GetTextUInt(0)));
}

// The element names are the keys, so the document decides which constants exist, and a repeated
// name keeps its last value. The map is replaced as a whole: constants absent from this reply are
// gone afterwards.
void ReadConstants(const XmlElementRef& list, CommanderRecord& record) {
  std::map<oStringA, float> constants;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    bool parsed = false;
    const float value = item.Element()->GetTextValue().AsFloat(&parsed);
    // Text that isn't a number is stored as 0.0 instead of being skipped, so a lookup by that name
    // still finds an entry.
    constants[item.GetName()] = parsed ? value : 0.0f;
  }
  record.constants = std::move(constants);
}

// Matches the child names without regard to case and ignores unknown ones. A rank the document
// doesn't mention keeps the value it already had in the record.
void ReadRanks(const XmlElementRef& rank, CommanderRanks& ranks) {
  const uint32_t count = rank.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = rank.GetChild(i);
    const oStringA name = item.GetName();
    if (name.CompareNoCaseCString("trade") == 0) {
      ranks.trade = item.GetTextUInt(0);
    } else if (name.CompareNoCaseCString("combat") == 0) {
      ranks.combat = item.GetTextUInt(0);
    } else if (name.CompareNoCaseCString("explore") == 0) {
      ranks.explore = item.GetTextUInt(0);
    }
  }
}

}  // namespace

// The caller must look at saveMissing when the result is false: it alone separates a commander
// without a save from a failure. Both saveMissing and reporter may be null.
bool ReadCommanderDocument(CommanderRecord& record, const char* text, size_t length, bool* saveMissing,
                           FailureSink* reporter, uint32_t cargoUnitLimit) {
  if (saveMissing != nullptr) *saveMissing = false;
  XmlDocument document;
  if (text == nullptr || !document.Parse(text, length, nullptr) || document.Root() == nullptr) {
    // The reply goes out as hexadecimal so that an ampersand or equals sign in it can't be taken
    // for part of the message's own fields. A null text is reported with an empty string.
    oStringA message("type=badxml&doc=");
    message.Append(
        HexEncodeString(text != nullptr ? oStringA::FromCharsMax(text, static_cast<uint32_t>(length)) : oStringA()));
    FailureSink::SendString(reporter, FailureSink::kSaveEventCode, message);
    return false;
  }
  const XmlElementRef root = document.GetRootRef();
  const XmlElementRef commander = root.FindChild("commander");
  if (!commander.IsValid()) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=missingnode");
    return false;
  }

  const XmlElementRef id = commander.FindChild("id");
  const XmlElementRef name = commander.FindChild("name");
  const XmlElementRef alive = commander.FindChild("alive");
  const XmlElementRef inDanger = commander.FindChild("inDanger");
  const XmlElementRef credits = commander.FindChild("credits");
  const XmlElementRef debt = commander.FindChild("debt");
  const XmlElementRef currentShip = commander.FindChild("currentShip");
  const XmlElementRef currentSystem = commander.FindChild("currentSystem");
  const XmlElementRef currentSystemKey = commander.FindChild("currentSystemKey");
  const XmlElementRef docked = commander.FindChild("docked");
  const XmlElementRef lastMarket = commander.FindChild("lastMarket");
  const XmlElementRef lastSystem = commander.FindChild("lastSystem");
  const XmlElementRef lastSystemKey = commander.FindChild("lastSystemKey");
  const XmlElementRef bounties = commander.FindChild("bounties");
  const XmlElementRef fines = commander.FindChild("fines");
  const XmlElementRef rank = commander.FindChild("rank");
  const XmlElementRef ships = commander.FindChild("ships");
  const XmlElementRef systemPermits = commander.FindChild("systemHyperspacePermits");
  const XmlElementRef regionPermits = commander.FindChild("regionHyperspacePermits");
  const XmlElementRef stats = commander.FindChild("stats");
  const XmlElementRef startupState = commander.FindChild("startupState");
  const XmlElementRef saveFormat = commander.FindChild("saveFormat");
  const XmlElementRef save = commander.FindChild("save");
  const XmlElementRef constants = root.FindChild("constants");

  // The last system's key is left out of this list on purpose of the fallback below: its absence
  // is no error. The constants hang under the root, the other elements under the commander.
  const XmlElementRef required[] = {
      id,     name,         alive,      inDanger, credits,  debt, currentShip, currentSystem, currentSystemKey,
      docked, lastMarket,   lastSystem, bounties, fines,    rank, ships,       systemPermits, regionPermits,
      stats,  startupState, saveFormat, save,     constants};
  bool complete = true;
  for (const XmlElementRef& element : required) complete = complete && element.IsValid();
  oStringA decodedName;
  // The name is decoded into a local before anything is stored, because a bad name must still
  // leave the record unchanged.
  if (complete && !DecodeHexName(name.GetText(oStringA()), &decodedName)) complete = false;
  if (!complete) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=missingdata");
    return false;
  }

  const uint64_t lastSystemValue = lastSystem.GetTextUInt64(0);
  const uint64_t currentSystemValue = currentSystem.GetTextUInt64(0);
  // An absent key can be borrowed only when both systems are the same. With last and current
  // system both 42 and a current key of 7, the last key becomes 7; with last system 41 it stays 0.
  uint64_t lastKey = 0;
  if (lastSystemKey.IsValid()) {
    lastKey = lastSystemKey.GetTextUInt64(0);
  } else if (lastSystemValue == currentSystemValue) {
    lastKey = currentSystemKey.GetTextUInt64(0);
  }

  record.credits = credits.GetTextInt64(0);
  record.debt = debt.GetTextInt64(0);
  record.lastSystem = lastSystemValue;
  record.lastSystemKey = lastKey;
  record.lastMarket = lastMarket.GetTextUInt64(0);
  // An id that can't be read becomes ~0, the value PrefixFor in the save component treats as no
  // commander.
  record.id = id.GetTextUInt64(~0ull);
  record.currentSystem = currentSystemValue;
  record.currentSystemKey = currentSystemKey.GetTextUInt64(0);
  record.docked = docked.GetTextBool(false);
  record.name = decodedName;
  record.statsText = stats.GetText(oStringA());
  record.startupState = startupState.GetTextUInt(CommanderRecord::kNoStartupState);
  ReadConstants(constants, record);
  ReadRanks(rank, record.ranks);
  ReadShipSummaries(ships, record.ships);
  // The ship is read into a fresh object and attached only on success. A ship that can't be read
  // doesn't fail the document: the record's currentShip stays as it was, possibly null, so users
  // must check it.
  auto ship = std::make_shared<ShipRecord>();
  if (ReadShipRecord(currentShip, *ship, cargoUnitLimit)) record.currentShip = ship;
  ReadPermitList(systemPermits, record.systemHyperspacePermits);
  ReadPermitList(regionPermits, record.regionHyperspacePermits);
  ReadBounties(bounties, record);
  ReadFines(fines, record);

  // Everything above is already stored at this point, so the caller can use the record even though
  // the result is false.
  const oStringA blob = save.GetText(oStringA());
  if (blob.IsEmpty()) {
    if (saveMissing != nullptr) *saveMissing = true;
    return false;
  }
  if (!ReadSaveBlob(record, blob, saveFormat.GetTextUInt(0), reporter)) return false;
  // Needs both elements to agree that all is well: not in danger but also not alive gives true.
  // The fallbacks differ in effect, since an unreadable inDanger counts as no danger while an
  // unreadable alive counts as dead.
  record.inDangerOrDead = inDanger.GetTextBool(false) || !alive.GetTextBool(false);
  return true;
}
