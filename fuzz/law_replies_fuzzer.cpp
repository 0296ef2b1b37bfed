// Fuzzes the readers of the law replies: the first byte picks the reader
// (the scan reply, the bounty office's voucher list, the bond office's,
// the fine list, the redeemable bounty vouchers, a redeem reply), the rest
// is the reply text. What the readers accept must agree with what they
// were given: bonds only of the factions present, fines only of the
// jurisdictions, row ids within the vouchers accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/law/ship_scan.h"
#include "game/stationservices/law_offices.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const uint8_t kind = data[0] % 6;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const oStringA reply(text.c_str());
  const std::vector<uint64_t> present = {2, 100};
  switch (kind) {
    case 0: {
      ShipScanResult result;
      ReadShipScanReply(reply, &result);
      break;
    }
    case 1: {
      std::map<uint64_t, VoucherGroup> groups;
      LawReplies::ReadBountyGroups(reply, &groups);
      size_t vouchers = 0;
      for (const auto& [faction, group] : groups) vouchers += group.voucherIds.size();
      for (const auto& [faction, group] : groups) {
        if (group.factionId != faction || group.voucherIds.empty() || group.rowId >= vouchers) std::abort();
      }
      break;
    }
    case 2: {
      std::map<uint64_t, VoucherGroup> groups;
      LawReplies::ReadBondGroups(
          reply, present, [](uint64_t) { return oStringA("F"); }, &groups);
      for (const auto& [faction, group] : groups) {
        if (faction != 2 && faction != 100) std::abort();
        if (group.totalToSettle < 0 || group.totalValue < 0 || group.rowId == 0) std::abort();
      }
      break;
    }
    case 3: {
      std::vector<FineEntry> fines;
      LawReplies::ReadFineEntries(reply, present, &fines);
      for (const FineEntry& fine : fines) {
        if ((fine.factionId != 2 && fine.factionId != 100) || !fine.unpaid) std::abort();
      }
      break;
    }
    case 4:
      LawReplies::ReadRedeemableTotal(reply);
      break;
    default: {
      bool parsed = false, hasTotal = false, hasCredits = false;
      uint64_t total = 0;
      int64_t credits = 0;
      LawReplies::ReadRedeemReply(reply, &parsed, &hasTotal, &total, &hasCredits, &credits);
      if (!parsed && (hasTotal || hasCredits)) std::abort();
      break;
    }
  }
  return 0;
}
