// The stand-in store's law routes: the ship scan, the vouchers and the
// fines, each a change of the store.
//
// Vouchers come in two sets. Those held against a commander are the
// commander's bounties (one voucher per bounty record, its id the record's
// voucher id, type "bounty"); paying them clears the bounties. Those
// awarded to a commander ("voucher/create": a bounty voucher for a wanted
// ship destroyed, a bond for a war zone kill) are kept apart and redeemed
// for credits. A voucher's payoff and redeem values are its value.
//
// Replies: the voucher list "<reply><vouchers><voucher>" with "id",
// "faction_id", "value", "payoffValue", "redeemValue", "active", "type" and
// "faction"/"name"; the fine list "<reply><fines><fine>" with "faction_id",
// "value" and "active"; the paying and redeeming routes "<reply>" with
// "total", "credits" and "debt"; the scan "<scan>" with "newFines" and
// "newBounties".
//
// Bad input: every field is outside data. A missing or malformed number or
// id list, an id that is not the commander's, a payment above the wallet:
// 400 and nothing changes; an unknown commander 404. Sums saturate at
// 4294967295.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace standin_store {

struct StoreData;

// A voucher id no voucher or bounty of the store has yet.
uint64_t NewVoucherId(StoreData& data);

// "ship/scan" ("cmdrId", "factionId"): for each cargo line of the hold in
// the illegal goods table, the good's value per unit becomes a fine or a
// bounty of the faction; both sums are added to the commander's records.
int ScanShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "voucher/list": "heldAgainst" or "awardedTo" (a commander), optional
// "factionId" and "type" filters.
int ListVouchers(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "voucher/pay" ("cmdrId", "id" list): pays the bounties held against the
// commander with those voucher ids from the wallet.
int PayVouchers(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "voucher/redeem" ("cmdrId", optional "id" list, "factionId" and "type"):
// cashes the commander's awarded vouchers that match.
int RedeemVouchers(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "voucher/create" ("awardedTo", "factionId", "value", "type", "uid").
int CreateVoucher(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "fine/list" ("cmdrId"): every fine of the commander.
int ListFines(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "fine/pay" ("cmdrId", "factionId" list): pays every fine of those
// factions from the wallet.
int PayFines(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);

}  // namespace standin_store
