// The query and body texts of the game's web API requests: one builder per
// request shape, each taking plain values in the order of its fields and
// answering the exact text to send. Field names, separators and literal
// values are fixed; optional fields that are left out leave no trace.
//
// Value formats: unsigned and signed integers in decimal, flags as 1 or 0,
// floats with six decimals ("%f", negative zero written as zero), hex text
// as two upper-case digits a byte, id lists as decimal ids joined by ",",
// system addresses of the survey requests without their body bits (the low
// 55 bits). An absent 64-bit id is the value with all bits set; a faction
// id is absent with its lowest bit clear too.
//
// The commander prefix ("cmdrId=" and the commander id, or nothing while
// the player has no id yet) is built by the caller (BuildCommanderPrefix in
// web_request_context.h) and handed in; with an empty prefix a query begins
// with the "&" of its first field.
//
// Pure functions; any thread. Builders never fail.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

namespace WebRequestParams {

constexpr uint64_t kAbsentId = ~0ull;
constexpr uint64_t kAbsentFactionId = ~0ull - 1;

// What a request sends: its query, its body (bytes as text) and whether
// the request layer retries it.
struct WebApiQuery {
  oStringA query;
  oStringA body;
  bool retry = true;
};

// Value texts.
oStringA FormatFloat(float value);
oStringA HexText(const oStringA& text);
oStringA IdList(const std::vector<uint64_t>& ids);
uint64_t SystemPart(uint64_t systemAddress);
// "cmdrId=" and the id.
oStringA CommanderPrefix(uint64_t commanderId);

// One refinery bucket of cargo/refinery/process.
struct RefineryBucket {
  int32_t bucket = 0;
  oStringA material;
  int32_t first = 0;
  int32_t second = 0;
  bool flag = false;
  uint32_t amount = 0;
};

// --- cargo ---------------------------------------------------------------------
WebApiQuery CargoCollect(const oStringA& prefix, const oStringA& commodityName, uint64_t canId, uint32_t finalQty,
                         uint64_t ownerId, uint64_t legalCarrierId);
WebApiQuery CargoEject(const oStringA& prefix, const oStringA& commodityName, uint64_t canId, uint32_t finalQty,
                       uint64_t ownerId, uint64_t legalCarrierId, uint32_t qty);
WebApiQuery RefineryConvert(const oStringA& prefix, int32_t bucketId, const oStringA& material, uint32_t finalCargoQty);
WebApiQuery RefineryVent(const oStringA& prefix, int32_t bucketId, const oStringA& material);
WebApiQuery RefineryProcess(const oStringA& prefix, const std::vector<RefineryBucket>& buckets);

// --- commander -----------------------------------------------------------------
// The prefix alone (commander read, commander/login, commander/stats, the
// first commander/resurrect request, fine/list).
WebApiQuery WithPrefix(const oStringA& prefix);
WebApiQuery CommanderWrite(const oStringA& prefix, const oStringA& text);
WebApiQuery CommanderDangerState(const oStringA& prefix, bool inDanger);
WebApiQuery CommanderCreate(const oStringA& name);
WebApiQuery CommanderDeath(const oStringA& prefix, uint64_t killer, const std::vector<uint64_t>& ids);
WebApiQuery CommanderHyperspace(const oStringA& prefix, uint64_t systemAddress);
WebApiQuery CommanderLogout(uint64_t commanderId);
WebApiQuery CommanderResurrectChoice(const oStringA& prefix, bool rebuy, const std::vector<oStringA>& texts);
WebApiQuery CommanderSaveGameDelete(const oStringA& prefix);
WebApiQuery CommanderSpend(const oStringA& prefix, int64_t credits, int64_t spend, const oStringA& type);

// --- comms, crime, fines, fuel ---------------------------------------------------
WebApiQuery CommsJoin(uint32_t userId);
WebApiQuery CrimeCommit(const oStringA& prefix, uint64_t factionId, uint64_t minorFactionId, const oStringA& crimeType,
                        uint64_t victimFactionId, uint64_t uid);
WebApiQuery FinePay(const oStringA& prefix, const std::vector<uint64_t>& factionIds);
WebApiQuery FuelSet(const oStringA& prefix, float fuelQty, float fuelDelta);

// --- market, npc, server --------------------------------------------------------
WebApiQuery MarketList(uint64_t marketId, bool withPrefix, const oStringA& prefix);
WebApiQuery MarketTrade(const oStringA& prefix, uint64_t marketId, uint64_t commodityId, bool blackMarket, bool stolen,
                        int32_t unitPrice, int32_t signedQty, uint32_t finalQty);
WebApiQuery NpcKill(uint64_t otherCommanderId, uint64_t uid, uint32_t rank);
// privateGroup -1: none.
WebApiQuery ServerList(uint16_t protocol, int32_t privateGroup, bool solo, uint64_t systemAddress);

// --- ships and shipyard ----------------------------------------------------------
WebApiQuery ShipScan(const oStringA& prefix, uint64_t factionId);
WebApiQuery ShipyardModulesList(const oStringA& prefix, uint64_t marketId);
WebApiQuery ShipyardModulesSwap(const oStringA& prefix, uint64_t marketId, const oStringA& sourceSlot,
                                const oStringA& destSlot, uint32_t finalSrcModuleId, uint32_t finalDestModuleId);
WebApiQuery ShipyardModulesTrade(const oStringA& prefix, uint64_t marketId, uint32_t moduleId, bool buy,
                                 uint32_t unitPrice, const oStringA& slotName);
WebApiQuery ShipyardShipsBuy(const oStringA& prefix, uint64_t marketId, const oStringA& shipName, bool replace,
                             uint32_t finalQty);
WebApiQuery ShipyardShipsList(const oStringA& prefix, uint64_t marketId);
WebApiQuery ShipyardShipsSell(const oStringA& prefix, uint64_t marketId, uint32_t ownedShipId);
WebApiQuery ShipyardShipsSwap(const oStringA& prefix, uint64_t marketId, uint32_t ownedShipId, bool replace);

// --- star systems and surveys ------------------------------------------------------
WebApiQuery StarportNews(uint64_t systemAddress, int32_t incSystem, int32_t incGlobal, int32_t incTraffic,
                         const oStringA& lang);
WebApiQuery StarSystem(uint64_t systemAddress);
WebApiQuery StarSystemFactionInfo(const oStringA& prefix, const std::vector<uint64_t>& factionIds);
WebApiQuery StarSystemTradeRoutes(const oStringA& prefix, uint64_t systemAddress, int64_t cost, int64_t finalBalance);
WebApiQuery SurveyBodyMultiscan(const oStringA& prefix, uint64_t systemAddress, int32_t bitmaskOverlay,
                                const std::vector<uint64_t>& bodyAddresses);
WebApiQuery SurveyBodyScan(const oStringA& prefix, uint64_t bodyAddress, uint64_t systemAddress, int32_t bit);
WebApiQuery SurveyInfoBody(const oStringA& prefix, uint64_t systemAddress, uint64_t bodyAddress);
WebApiQuery SurveyInfoSystem(const oStringA& prefix, uint64_t systemAddress);
WebApiQuery SurveyInfoLite(const oStringA& prefix, uint64_t systemAddress);
WebApiQuery SurveyTradeBuy(const oStringA& prefix, uint64_t marketId, uint64_t systemAddress, const oStringA& text);
WebApiQuery SurveyTradeListBuy(const oStringA& prefix, uint64_t marketId, const oStringA& text);
WebApiQuery SurveyTradeListSell(const oStringA& prefix, uint64_t marketId, int32_t rows, int32_t startRow);
WebApiQuery SurveyTradeSell(const oStringA& prefix, uint64_t systemAddress, uint64_t marketId);

// --- user ----------------------------------------------------------------------
// Empty query and body (user read, the friends and ignore lists).
WebApiQuery Empty();
WebApiQuery UserPrivacy(bool privateGroupEnabled, bool privateGroupAutoAccept);
WebApiQuery UserFriendsChange(uint32_t user, bool invite);
WebApiQuery UserIgnoreChange(uint32_t user, bool ignore);
WebApiQuery PrivateGroupQuery(uint32_t user);
WebApiQuery PrivateGroupAnswer(uint32_t user, bool accept);
WebApiQuery PrivateGroupInvite(uint32_t user);
WebApiQuery PrivateGroupMembership(uint32_t user, bool join);
// reporterId and reportedUserId -1: left out.
WebApiQuery UserReport(const oStringA& type, const oStringA& incidentDate, const oStringA& behavior, int32_t reporterId,
                       int32_t reportedUserId, const oStringA& reportedUser, const oStringA& notes,
                       const std::vector<oStringA>& lines);
WebApiQuery UserSearch(const oStringA& user, bool justPrivateGroupEnabled);
WebApiQuery UserTalk(uint32_t otherUser);
WebApiQuery TextChatLog(double textTime, const oStringA& type, uint64_t toUser, uint64_t fromUser,
                        const oStringA& text);

// --- vouchers ------------------------------------------------------------------
WebApiQuery VoucherCreate(uint64_t awardedTo, uint64_t factionId, uint64_t value, const oStringA& type, uint64_t uid);
WebApiQuery VoucherListHeld(uint64_t heldAgainst, uint64_t factionId, const oStringA& type);
WebApiQuery VoucherListAwarded(uint64_t awardedTo, uint64_t factionId, const oStringA& type);
WebApiQuery VoucherPay(const oStringA& prefix, const std::vector<uint64_t>& ids);
// ids null: no "&id=" field.
WebApiQuery VoucherRedeem(const oStringA& prefix, const std::vector<uint64_t>* ids, uint64_t factionId,
                          const oStringA& type);

}  // namespace WebRequestParams
