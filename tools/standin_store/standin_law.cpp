#include "tools/standin_store/standin_law.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tools/standin_store/standin_store.h"

namespace standin_store {

namespace {

// An absent field and an empty one read alike here; a route that must tell them apart asks
// HasLawField first.
std::string LawField(const std::map<std::string, std::string>& fields, const char* name) {
  const auto it = fields.find(name);
  return it != fields.end() ? it->second : std::string();
}

bool HasLawField(const std::map<std::string, std::string>& fields, const char* name) {
  return fields.find(name) != fields.end();
}

std::string LawNumber(const char* name, uint64_t value) { return Element(name, std::to_string(value)); }

// "11,12" as ids; false for an empty list or a piece that is not a whole
// number.
bool ReadIdList(const std::string& text, std::vector<uint64_t>& ids) {
  ids.clear();
  size_t at = 0;
  // The bound is <= so that the piece after a trailing comma is still read: "11," gives "11" and
  // then an empty piece for ParseU64. After the last piece, at is one past the text's size and the
  // loop stops.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    uint64_t id = 0;
    if (!ParseU64(text.substr(at, end - at), id)) return false;
    ids.push_back(id);
    at = end + 1;
  }
  return !ids.empty();
}

// The sum is formed in 64 bits so that it can be compared with the limit before it is narrowed:
// 4294967290 plus 10 answers 4294967295 instead of wrapping to 4.
uint32_t AddSaturated(uint32_t total, uint64_t value) {
  return total + value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total + value);
}

// The commander of the "cmdrId" field: 400 without a whole one, 404 for
// an unknown one, 200 with it.
int LawCommander(StoreData& data, const std::map<std::string, std::string>& fields, const char* name,
                 StoredCommander** out) {
  uint64_t id = 0;
  if (!ParseU64(LawField(fields, name), id)) return 400;
  *out = data.FindCommander(id);
  return *out != nullptr ? 200 : 404;
}

// An optional faction filter: true when absent (matches all) or whole.
bool ReadFactionFilter(const std::map<std::string, std::string>& fields, bool* given, uint64_t* faction) {
  *given = HasLawField(fields, "factionId");
  // A filter that is present but malformed answers false, which the routes turn into 400 rather
  // than running unfiltered. When the field is absent, *faction is left alone.
  return !*given || ParseU64(LawField(fields, "factionId"), *faction);
}

std::string WalletReply(uint64_t total, const StoredCommander& c) {
  return "<reply>" + LawNumber("total", total) + SignedElement("credits", c.credits) + SignedElement("debt", c.debt) +
         "</reply>";
}

std::string VoucherElement(const StoreData& data, uint64_t id, uint64_t faction, uint32_t value, bool active,
                           const std::string& type) {
  // A faction missing from factionNames is no error; its voucher is written with an empty name.
  const auto name = data.factionNames.find(faction);
  return "<voucher>" + LawNumber("id", id) + LawNumber("faction_id", faction) + LawNumber("value", value) +
         LawNumber("payoffValue", value) + LawNumber("redeemValue", value) +
         Element("active", std::string(active ? "true" : "false")) + Element("type", type) + "<faction>" +
         Element("name", name != data.factionNames.end() ? name->second : std::string()) + "</faction></voucher>";
}

}  // namespace

uint64_t NewVoucherId(StoreData& data) {
  for (;;) {
    // The counter moves on even when an id is refused. With the counter at 7 and a bounty holding
    // 7, the first turn refuses 7, the second answers 8 and the counter is left at 9.
    const uint64_t id = data.nextVoucherId++;
    if (id == 0) continue;
    bool taken =
        std::any_of(data.vouchers.begin(), data.vouchers.end(), [id](const StoredVoucher& v) { return v.id == id; });
    // Bounties of all commanders are checked too, because PayVouchers counts its matches on the
    // basis that one voucher id names one record.
    for (const StoredCommander& c : data.commanders) {
      taken = taken || std::any_of(c.bounties.begin(), c.bounties.end(),
                                   [id](const StoredBounty& b) { return b.voucherId == id; });
    }
    if (!taken) return id;
  }
}

int ScanShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = nullptr;
  const int found = LawCommander(data, fields, "cmdrId", &c);
  if (found != 200) return found;
  uint64_t faction = 0;
  if (!ParseU64(LawField(fields, "factionId"), faction)) return 400;
  uint32_t fines = 0, bounties = 0;
  for (const StoredCargo& line : c->cargo) {
    for (const IllegalGood& good : data.illegalGoods) {
      if (good.commodity != line.commodity) continue;
      // Goods of kind "bounty" go to one sum, goods of any other kind to the other: 3 units of a
      // good valued 500 add 1500.
      uint32_t& sum = good.kind == "bounty" ? bounties : fines;
      sum = AddSaturated(sum, static_cast<uint64_t>(good.value) * line.qty);
    }
  }
  if (bounties != 0) {
    // An inactive bounty of the faction is not added to; a new record is opened beside it,
    // starting at 0 and raised below. The iterator must take insert's result, since growing the
    // vector can invalidate the old one.
    auto it = std::find_if(c->bounties.begin(), c->bounties.end(),
                           [faction](const StoredBounty& b) { return b.active && b.factionId == faction; });
    if (it == c->bounties.end()) {
      it = c->bounties.insert(c->bounties.end(), StoredBounty{faction, 0, true, NewVoucherId(data)});
    }
    it->value = AddSaturated(it->value, bounties);
  }
  if (fines != 0) {
    auto it = std::find_if(c->fines.begin(), c->fines.end(),
                           [faction](const StoredFine& f) { return f.active && f.factionId == faction; });
    if (it == c->fines.end()) it = c->fines.insert(c->fines.end(), StoredFine{faction, 0, 0xFFFFFFFFu, true});
    it->value = AddSaturated(it->value, fines);
  }
  *reply = "<scan>" + LawNumber("newFines", fines) + LawNumber("newBounties", bounties) + "</scan>";
  return 200;
}

int ListVouchers(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  const bool held = HasLawField(fields, "heldAgainst");
  // Equal answers mean that both fields are there or neither is; exactly one must name the
  // commander.
  if (held == HasLawField(fields, "awardedTo")) return 400;
  uint64_t id = 0, faction = 0;
  bool byFaction = false;
  if (!ParseU64(LawField(fields, held ? "heldAgainst" : "awardedTo"), id) ||
      !ReadFactionFilter(fields, &byFaction, &faction)) {
    return 400;
  }
  const StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  const bool byType = HasLawField(fields, "type");
  const std::string type = LawField(fields, "type");
  std::string xml = "<reply><vouchers>";
  // Bounties are listed under the fixed type "bounty", so another type filter gives an empty list
  // with 200.
  if (held && (!byType || type == "bounty")) {
    for (const StoredBounty& b : c->bounties) {
      if (byFaction && b.factionId != faction) continue;
      xml += VoucherElement(data, b.voucherId, b.factionId, b.value, b.active, "bounty");
    }
  }
  if (!held) {
    for (const StoredVoucher& v : data.vouchers) {
      if (v.awardedTo != id || (byFaction && v.factionId != faction) || (byType && v.type != type)) continue;
      xml += VoucherElement(data, v.id, v.factionId, v.value, true, v.type);
    }
  }
  *reply = xml + "</vouchers></reply>";
  return 200;
}

int PayVouchers(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = nullptr;
  const int found = LawCommander(data, fields, "cmdrId", &c);
  if (found != 200) return found;
  std::vector<uint64_t> ids;
  if (!ReadIdList(LawField(fields, "id"), ids)) return 400;
  // The set folds repeated ids, so "7,7" asks for one bounty and pays it once.
  const std::set<uint64_t> wanted(ids.begin(), ids.end());
  uint64_t total = 0;
  size_t matched = 0;
  for (const StoredBounty& b : c->bounties) {
    if (wanted.count(b.voucherId) == 0) continue;
    total += b.value;
    ++matched;
  }
  // Fewer matches than ids means that some id is not held against this commander, and the whole
  // request is refused. A total equal to the wallet is accepted and leaves 0 credits.
  if (matched != wanted.size() || static_cast<int64_t>(total) > c->credits) return 400;
  c->credits -= static_cast<int64_t>(total);
  c->bounties.erase(std::remove_if(c->bounties.begin(), c->bounties.end(),
                                   [&wanted](const StoredBounty& b) { return wanted.count(b.voucherId) != 0; }),
                    c->bounties.end());
  *reply = WalletReply(total, *c);
  return 200;
}

int RedeemVouchers(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = nullptr;
  const int found = LawCommander(data, fields, "cmdrId", &c);
  if (found != 200) return found;
  std::vector<uint64_t> ids;
  const bool byId = HasLawField(fields, "id");
  uint64_t faction = 0;
  bool byFaction = false;
  if ((byId && !ReadIdList(LawField(fields, "id"), ids)) || !ReadFactionFilter(fields, &byFaction, &faction)) {
    return 400;
  }
  const std::set<uint64_t> wanted(ids.begin(), ids.end());
  const bool byType = HasLawField(fields, "type");
  const std::string type = LawField(fields, "type");
  const uint64_t owner = c->id;
  // The same test serves the sum and the removal, so the vouchers credited are exactly those
  // erased. A filter left out matches everything.
  auto matches = [&](const StoredVoucher& v) {
    return v.awardedTo == owner && (!byId || wanted.count(v.id) != 0) && (!byFaction || v.factionId == faction) &&
           (!byType || v.type == type);
  };
  uint64_t total = 0;
  // The other filters count here too: ids "11,12" with a faction that fits 11 alone give one id
  // seen against two wanted, hence 400. Without an id list, no match is accepted and pays 0.
  std::set<uint64_t> seen;
  for (const StoredVoucher& v : data.vouchers) {
    if (!matches(v)) continue;
    total += v.value;
    seen.insert(v.id);
  }
  // Every voucher asked for by id must be the commander's and still held.
  if (byId && seen.size() != wanted.size()) return 400;
  c->credits += static_cast<int64_t>(total);
  data.vouchers.erase(std::remove_if(data.vouchers.begin(), data.vouchers.end(), matches), data.vouchers.end());
  *reply = WalletReply(total, *c);
  return 200;
}

int CreateVoucher(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = nullptr;
  const int found = LawCommander(data, fields, "awardedTo", &c);
  if (found != 200) return found;
  uint64_t faction = 0, value = 0, uid = 0;
  const std::string type = LawField(fields, "type");
  // A value above 32 bits is refused here, not capped, so the cast below is exact.
  if (!ParseU64(LawField(fields, "factionId"), faction) || !ParseU64(LawField(fields, "value"), value) ||
      value > 0xFFFFFFFFu || !ParseU64(LawField(fields, "uid"), uid) || type.empty()) {
    return 400;
  }
  // A request repeated with the same uid while the voucher is held answers the same id and adds
  // nothing; the faction, value and type first stored stay.
  auto same = std::find_if(data.vouchers.begin(), data.vouchers.end(),
                           [&](const StoredVoucher& v) { return v.uid == uid && v.awardedTo == c->id; });
  if (same == data.vouchers.end()) {
    StoredVoucher voucher{NewVoucherId(data), uid, c->id, faction, static_cast<uint32_t>(value), type};
    same = data.vouchers.insert(data.vouchers.end(), voucher);
  }
  *reply = "<reply>" + LawNumber("id", same->id) + "</reply>";
  return 200;
}

int ListFines(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0;
  if (!ParseU64(LawField(fields, "cmdrId"), id)) return 400;
  const StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  std::string xml = "<reply><fines>";
  for (const StoredFine& f : c->fines) {
    xml += "<fine>" + LawNumber("faction_id", f.factionId) + LawNumber("value", f.value) +
           Element("active", std::string(f.active ? "true" : "false")) + "</fine>";
  }
  *reply = xml + "</fines></reply>";
  return 200;
}

int PayFines(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = nullptr;
  const int found = LawCommander(data, fields, "cmdrId", &c);
  if (found != 200) return found;
  std::vector<uint64_t> ids;
  if (!ReadIdList(LawField(fields, "factionId"), ids)) return 400;
  const std::set<uint64_t> factions(ids.begin(), ids.end());
  // Active and inactive fines of the listed factions are summed alike. A listed faction without
  // fines adds nothing and is not refused.
  uint64_t total = 0;
  for (const StoredFine& f : c->fines) {
    if (factions.count(f.factionId) != 0) total += f.value;
  }
  if (static_cast<int64_t>(total) > c->credits) return 400;
  c->credits -= static_cast<int64_t>(total);
  c->fines.erase(std::remove_if(c->fines.begin(), c->fines.end(),
                                [&factions](const StoredFine& f) { return factions.count(f.factionId) != 0; }),
                 c->fines.end());
  *reply = WalletReply(total, *c);
  return 200;
}

}  // namespace standin_store
