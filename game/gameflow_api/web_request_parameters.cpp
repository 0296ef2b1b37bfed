#include "game/gameflow_api/web_request_parameters.h"

namespace WebRequestParams {
namespace {

bool IsAbsent(uint64_t id) { return id == kAbsentId; }
bool IsAbsentFaction(uint64_t id) { return id == kAbsentId || id == kAbsentFactionId; }

// Appends fields to a query text.
class Fields {
 public:
  explicit Fields(const oStringA& start = oStringA()) : text_(start) {}
  Fields& Raw(const char* text) {
    text_.AppendCString(text);
    return *this;
  }
  Fields& U64(const char* name, uint64_t value) {
    text_.AppendCString(name);
    text_.AppendUInt64(value);
    return *this;
  }
  Fields& S64(const char* name, int64_t value) {
    text_.AppendCString(name);
    text_.AppendInt64(value);
    return *this;
  }
  Fields& U32(const char* name, uint32_t value) {
    text_.AppendCString(name);
    text_.AppendUInt(value);
    return *this;
  }
  Fields& S32(const char* name, int32_t value) {
    text_.AppendCString(name);
    text_.AppendInt(value);
    return *this;
  }
  Fields& Flag(const char* name, bool value) { return U32(name, value ? 1u : 0u); }
  Fields& Float(const char* name, float value) {
    text_.AppendCString(name);
    text_.Append(FormatFloat(value));
    return *this;
  }
  Fields& Text(const char* name, const oStringA& value) {
    text_.AppendCString(name);
    text_.Append(value);
    return *this;
  }
  Fields& Hex(const char* name, const oStringA& value) { return Text(name, HexText(value)); }
  Fields& Ids(const char* name, const std::vector<uint64_t>& ids) { return Text(name, IdList(ids)); }
  WebApiQuery Done(const oStringA& body = oStringA(), bool retry = true) const {
    return WebApiQuery{text_, body, retry};
  }
  const oStringA& Get() const { return text_; }

 private:
  oStringA text_;
};

}  // namespace

oStringA FormatFloat(float value) {
  oStringA out;
  out.AppendFloat(value);
  return out;
}

oStringA HexText(const oStringA& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  oStringA out;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(text[static_cast<uint32_t>(i)]);
    out.AppendChar(kDigits[byte >> 4]);
    out.AppendChar(kDigits[byte & 15]);
  }
  return out;
}

oStringA IdList(const std::vector<uint64_t>& ids) {
  oStringA out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out.AppendChar(',');
    out.AppendUInt64(ids[i]);
  }
  return out;
}

uint64_t SystemPart(uint64_t systemAddress) { return systemAddress & ((1ull << 55) - 1); }

oStringA CommanderPrefix(uint64_t commanderId) { return Fields().U64("cmdrId=", commanderId).Get(); }

// --- cargo ---------------------------------------------------------------------

namespace {
Fields CargoFields(const oStringA& prefix, const oStringA& commodityName, uint64_t canId, uint32_t finalQty,
                   uint64_t ownerId, uint64_t legalCarrierId) {
  Fields f(prefix);
  f.Text("&commodityName=", commodityName).U64("&canID=", canId).U32("&finalQty=", finalQty);
  if (!IsAbsent(ownerId)) f.U64("&ownerId=", ownerId);
  if (!IsAbsent(legalCarrierId)) f.U64("&legalCarrierId=", legalCarrierId);
  return f;
}
}  // namespace

WebApiQuery CargoCollect(const oStringA& prefix, const oStringA& commodityName, uint64_t canId, uint32_t finalQty,
                         uint64_t ownerId, uint64_t legalCarrierId) {
  return CargoFields(prefix, commodityName, canId, finalQty, ownerId, legalCarrierId).Done();
}

WebApiQuery CargoEject(const oStringA& prefix, const oStringA& commodityName, uint64_t canId, uint32_t finalQty,
                       uint64_t ownerId, uint64_t legalCarrierId, uint32_t qty) {
  Fields f = CargoFields(prefix, commodityName, canId, finalQty, ownerId, legalCarrierId);
  if (qty > 1) f.U32("&qty=", qty);
  return f.Done();
}

WebApiQuery RefineryConvert(const oStringA& prefix, int32_t bucketId, const oStringA& material,
                            uint32_t finalCargoQty) {
  return Fields(prefix)
      .S32("&bucketId=", bucketId)
      .Text("&material=", material)
      .U32("&finalCargoQty=", finalCargoQty)
      .Done();
}

WebApiQuery RefineryVent(const oStringA& prefix, int32_t bucketId, const oStringA& material) {
  return Fields(prefix).S32("&bucketId=", bucketId).Text("&material=", material).Done();
}

WebApiQuery RefineryProcess(const oStringA& prefix, const std::vector<RefineryBucket>& buckets) {
  Fields body;
  for (size_t i = 0; i < buckets.size(); ++i) {
    const RefineryBucket& b = buckets[i];
    if (i != 0) body.Raw("\n");
    body.S32("", b.bucket)
        .Raw(",\"")
        .Text("", b.material)
        .Raw("\"")
        .S32(",", b.first)
        .S32(",", b.second)
        .U32(",", b.flag ? 1u : 0u)
        .U32(",", b.amount);
  }
  return Fields(prefix).Done(body.Get());
}

// --- commander -----------------------------------------------------------------

WebApiQuery WithPrefix(const oStringA& prefix) { return Fields(prefix).Done(); }

WebApiQuery CommanderWrite(const oStringA& prefix, const oStringA& text) { return Fields(prefix).Done(text); }

WebApiQuery CommanderDangerState(const oStringA& prefix, bool inDanger) {
  return Fields(prefix).Done(Fields().Flag("inDanger=", inDanger).Get());
}

WebApiQuery CommanderCreate(const oStringA& name) { return Fields().Hex("cmdrName=", name).Done(); }

WebApiQuery CommanderDeath(const oStringA& prefix, uint64_t killer, const std::vector<uint64_t>& ids) {
  Fields f(prefix);
  if (!IsAbsent(killer)) f.U64("&killer=", killer);
  return f.Done(IdList(ids));
}

WebApiQuery CommanderHyperspace(const oStringA& prefix, uint64_t systemAddress) {
  return Fields(prefix).U64("&systemAddr=", systemAddress).Done();
}

WebApiQuery CommanderLogout(uint64_t commanderId) { return Fields().U64("cmdrId=", commanderId).Done(); }

WebApiQuery CommanderResurrectChoice(const oStringA& prefix, bool rebuy, const std::vector<oStringA>& texts) {
  oStringA body;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) body.AppendChar(',');
    body.Append(texts[i]);
  }
  return Fields(prefix).Flag("&rebuy=", rebuy).Done(body);
}

WebApiQuery CommanderSaveGameDelete(const oStringA& prefix) { return Fields(prefix).Raw("&fullDelete=1").Done(); }

WebApiQuery CommanderSpend(const oStringA& prefix, int64_t credits, int64_t spend, const oStringA& type) {
  return Fields(prefix).S64("&credits=", credits).S64("&spend=", spend).Text("&type=", type).Done();
}

// --- comms, crime, fines, fuel ---------------------------------------------------

WebApiQuery CommsJoin(uint32_t userId) { return Fields().U32("userId=", userId).Done(oStringA(), false); }

WebApiQuery CrimeCommit(const oStringA& prefix, uint64_t factionId, uint64_t minorFactionId, const oStringA& crimeType,
                        uint64_t victimFactionId, uint64_t uid) {
  Fields f(prefix);
  f.U64("&factionId=", factionId).U64("&minorFactionId=", minorFactionId).Text("&crimeType=", crimeType);
  if (!IsAbsentFaction(victimFactionId)) f.U64("&victimFactionId=", victimFactionId);
  return f.U64("&uid=", uid).Done();
}

WebApiQuery FinePay(const oStringA& prefix, const std::vector<uint64_t>& factionIds) {
  return Fields(prefix).Ids("&factionId=", factionIds).Done();
}

WebApiQuery FuelSet(const oStringA& prefix, float fuelQty, float fuelDelta) {
  return Fields(prefix).Float("&fuelQty=", fuelQty).Float("&fuelDelta=", fuelDelta).Done();
}

// --- market, npc, server --------------------------------------------------------

WebApiQuery MarketList(uint64_t marketId, bool withPrefix, const oStringA& prefix) {
  Fields f;
  f.U64("marketId=", marketId);
  if (withPrefix) f.Text("&", prefix);
  return f.Done();
}

WebApiQuery MarketTrade(const oStringA& prefix, uint64_t marketId, uint64_t commodityId, bool blackMarket, bool stolen,
                        int32_t unitPrice, int32_t signedQty, uint32_t finalQty) {
  const bool sell = signedQty < 0;
  const uint32_t magnitude = sell ? 0u - static_cast<uint32_t>(signedQty) : static_cast<uint32_t>(signedQty);
  return Fields(prefix)
      .U64("&marketId=", marketId)
      .Raw(sell ? "&transactionType=sell" : "&transactionType=buy")
      .U64("&commodityId=", commodityId)
      .Flag("&blackMarket=", blackMarket)
      .Flag("&stolen=", stolen)
      .S32("&unitPrice=", unitPrice)
      .U32("&qty=", magnitude)
      .U32("&finalQty=", finalQty)
      .Done();
}

WebApiQuery NpcKill(uint64_t otherCommanderId, uint64_t uid, uint32_t rank) {
  return Fields().U64("otherCmdrId=", otherCommanderId).U64("&uid=", uid).U32("&rank=", rank).Done();
}

WebApiQuery ServerList(uint16_t protocol, int32_t privateGroup, bool solo, uint64_t systemAddress) {
  Fields f;
  f.S32("protocol=", protocol);
  if (privateGroup != -1) {
    f.U32("&privateGroup_id=", static_cast<uint32_t>(privateGroup));
  } else if (solo) {
    f.Raw("&solo=1");
  }
  if (!IsAbsent(systemAddress)) f.U64("&systemAddr=", systemAddress);
  return f.Done();
}

// --- ships and shipyard ----------------------------------------------------------

WebApiQuery ShipScan(const oStringA& prefix, uint64_t factionId) {
  return Fields(prefix).U64("&factionId=", factionId).Done();
}

WebApiQuery ShipyardModulesList(const oStringA& prefix, uint64_t marketId) {
  return Fields(prefix).U64("&marketId=", marketId).Done();
}

WebApiQuery ShipyardModulesSwap(const oStringA& prefix, uint64_t marketId, const oStringA& sourceSlot,
                                const oStringA& destSlot, uint32_t finalSrcModuleId, uint32_t finalDestModuleId) {
  return Fields(prefix)
      .U64("&marketId=", marketId)
      .Text("&sourceSlot=", sourceSlot)
      .Text("&destSlot=", destSlot)
      .U32("&finalSrcModuleId=", finalSrcModuleId)
      .U32("&finalDestModuleId=", finalDestModuleId)
      .Done();
}

WebApiQuery ShipyardModulesTrade(const oStringA& prefix, uint64_t marketId, uint32_t moduleId, bool buy,
                                 uint32_t unitPrice, const oStringA& slotName) {
  return Fields(prefix)
      .U64("&marketId=", marketId)
      .U32("&moduleId=", moduleId)
      .Raw(buy ? "&transactionType=buy" : "&transactionType=sell")
      .U32("&unitPrice=", unitPrice)
      .Text("&slotName=", slotName)
      .Done();
}

WebApiQuery ShipyardShipsBuy(const oStringA& prefix, uint64_t marketId, const oStringA& shipName, bool replace,
                             uint32_t finalQty) {
  return Fields(prefix)
      .U64("&marketId=", marketId)
      .Text("&shipName=", shipName)
      .Flag("&replace=", replace)
      .U32("&finalQty=", finalQty)
      .Done();
}

WebApiQuery ShipyardShipsList(const oStringA& prefix, uint64_t marketId) {
  return Fields(prefix).U64("&marketId=", marketId).Done();
}

WebApiQuery ShipyardShipsSell(const oStringA& prefix, uint64_t marketId, uint32_t ownedShipId) {
  return Fields(prefix).U64("&marketId=", marketId).U32("&ownedShipId=", ownedShipId).Done();
}

WebApiQuery ShipyardShipsSwap(const oStringA& prefix, uint64_t marketId, uint32_t ownedShipId, bool replace) {
  return Fields(prefix).U64("&marketId=", marketId).U32("&ownedShipId=", ownedShipId).Flag("&replace=", replace).Done();
}

// --- star systems and surveys ------------------------------------------------------

WebApiQuery StarportNews(uint64_t systemAddress, int32_t incSystem, int32_t incGlobal, int32_t incTraffic,
                         const oStringA& lang) {
  Fields f;
  f.U64("systemAddr=", systemAddress);
  if (incSystem != 0) f.S32("&incSystem=", incSystem);
  if (incGlobal != 0) f.S32("&incGlobal=", incGlobal);
  if (incTraffic != 0) f.S32("&incTraffic=", incTraffic);
  if (!lang.IsEmpty()) f.Text("&lang=", lang);
  return f.Done();
}

WebApiQuery StarSystem(uint64_t systemAddress) { return Fields().U64("systemAddr=", systemAddress).Done(); }

WebApiQuery StarSystemFactionInfo(const oStringA& prefix, const std::vector<uint64_t>& factionIds) {
  return Fields(prefix).Ids("&factionIdList=", factionIds).Done();
}

WebApiQuery StarSystemTradeRoutes(const oStringA& prefix, uint64_t systemAddress, int64_t cost, int64_t finalBalance) {
  return Fields(prefix)
      .U64("&systemAddr=", systemAddress)
      .S64("&cost=", cost)
      .S64("&finalBalance=", finalBalance)
      .Done();
}

WebApiQuery SurveyBodyMultiscan(const oStringA& prefix, uint64_t systemAddress, int32_t bitmaskOverlay,
                                const std::vector<uint64_t>& bodyAddresses) {
  return Fields(prefix)
      .U64("&systemAddr=", systemAddress)
      .S32("&bitmaskOverlay=", bitmaskOverlay)
      .Done(IdList(bodyAddresses));
}

WebApiQuery SurveyBodyScan(const oStringA& prefix, uint64_t bodyAddress, uint64_t systemAddress, int32_t bit) {
  return Fields(prefix)
      .U64("&bodyAddr=", bodyAddress)
      .U64("&systemAddr=", SystemPart(systemAddress))
      .S32("&bit=", bit)
      .Done();
}

WebApiQuery SurveyInfoBody(const oStringA& prefix, uint64_t systemAddress, uint64_t bodyAddress) {
  return Fields(prefix).U64("&systemAddr=", SystemPart(systemAddress)).U64("&bodyAddr=", bodyAddress).Done();
}

WebApiQuery SurveyInfoSystem(const oStringA& prefix, uint64_t systemAddress) {
  return Fields(prefix).U64("&systemAddr=", systemAddress).Done();
}

WebApiQuery SurveyInfoLite(const oStringA& prefix, uint64_t systemAddress) {
  return Fields(prefix).U64("&systemAddr=", systemAddress).Done();
}

WebApiQuery SurveyTradeBuy(const oStringA& prefix, uint64_t marketId, uint64_t systemAddress, const oStringA& text) {
  return Fields(prefix).U64("&marketId=", marketId).U64("&systemAddr=", systemAddress).Done(text);
}

WebApiQuery SurveyTradeListBuy(const oStringA& prefix, uint64_t marketId, const oStringA& text) {
  return Fields(prefix).U64("&marketId=", marketId).Done(text);
}

WebApiQuery SurveyTradeListSell(const oStringA& prefix, uint64_t marketId, int32_t rows, int32_t startRow) {
  return Fields(prefix).U64("&marketId=", marketId).S32("&rows=", rows).S32("&startrow=", startRow).Done();
}

WebApiQuery SurveyTradeSell(const oStringA& prefix, uint64_t systemAddress, uint64_t marketId) {
  return Fields(prefix).U64("&systemAddr=", systemAddress).U64("&marketId=", marketId).Done();
}

// --- user ----------------------------------------------------------------------

WebApiQuery Empty() { return WebApiQuery{}; }

WebApiQuery UserPrivacy(bool privateGroupEnabled, bool privateGroupAutoAccept) {
  return Fields().Done(Fields()
                           .Flag("privateGroupEnabled=", privateGroupEnabled)
                           .Flag("&privateGroupAutoAccept=", privateGroupAutoAccept)
                           .Get());
}

WebApiQuery UserFriendsChange(uint32_t user, bool invite) {
  return Fields().U32("user=", user).Raw(invite ? "&transactionType=invite" : "&transactionType=uninvite").Done();
}

WebApiQuery UserIgnoreChange(uint32_t user, bool ignore) {
  return Fields().U32("user=", user).Raw(ignore ? "&transactionType=ignore" : "&transactionType=unignore").Done();
}

WebApiQuery PrivateGroupQuery(uint32_t user) { return Fields().U32("user=", user).Done(); }

WebApiQuery PrivateGroupAnswer(uint32_t user, bool accept) {
  return Fields().U32("user=", user).Raw(accept ? "&transactionType=accept" : "&transactionType=reject").Done();
}

WebApiQuery PrivateGroupInvite(uint32_t user) {
  return Fields().U32("user=", user).Raw("&transactionType=invite").Done();
}

WebApiQuery PrivateGroupMembership(uint32_t user, bool join) {
  return Fields().U32("user=", user).Raw(join ? "&transactionType=join" : "&transactionType=leave").Done();
}

WebApiQuery UserReport(const oStringA& type, const oStringA& incidentDate, const oStringA& behavior, int32_t reporterId,
                       int32_t reportedUserId, const oStringA& reportedUser, const oStringA& notes,
                       const std::vector<oStringA>& lines) {
  Fields f;
  f.Text("type=", type).Hex("&incidentDate=", incidentDate).Text("&behavior=", behavior);
  if (reporterId != -1) f.U32("&reporterId=", static_cast<uint32_t>(reporterId));
  if (reportedUserId != -1) f.U32("&reportedUserId=", static_cast<uint32_t>(reportedUserId));
  if (!reportedUser.IsEmpty()) f.Hex("&reportedUser=", reportedUser);
  if (!notes.IsEmpty()) f.Hex("&notes=", notes);
  oStringA body;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) body.AppendChar('\n');
    body.Append(HexText(lines[i]));
  }
  return f.Done(body);
}

WebApiQuery UserSearch(const oStringA& user, bool justPrivateGroupEnabled) {
  return Fields().Text("user=", user).Flag("&justPrivateGroupEnabled=", justPrivateGroupEnabled).Done();
}

WebApiQuery UserTalk(uint32_t otherUser) { return Fields().U32("otheruser=", otherUser).Done(oStringA(), false); }

WebApiQuery TextChatLog(double textTime, const oStringA& type, uint64_t toUser, uint64_t fromUser,
                        const oStringA& text) {
  return Fields()
      .Float("textTime=", static_cast<float>(textTime))
      .Text("&type=", type)
      .U64("&toUser=", toUser)
      .U64("&fromUser=", fromUser)
      .Done(text);
}

// --- vouchers ------------------------------------------------------------------

WebApiQuery VoucherCreate(uint64_t awardedTo, uint64_t factionId, uint64_t value, const oStringA& type, uint64_t uid) {
  return Fields()
      .U64("awardedTo=", awardedTo)
      .U64("&factionId=", factionId)
      .U64("&value=", value)
      .Text("&type=", type)
      .U64("&uid=", uid)
      .Done();
}

namespace {
WebApiQuery VoucherList(const char* first, uint64_t id, uint64_t factionId, const oStringA& type) {
  Fields f;
  f.U64(first, id);
  if (!IsAbsentFaction(factionId)) f.U64("&factionId=", factionId);
  if (!type.IsEmpty()) f.Text("&type=", type);
  return f.Done();
}
}  // namespace

WebApiQuery VoucherListHeld(uint64_t heldAgainst, uint64_t factionId, const oStringA& type) {
  return VoucherList("heldAgainst=", heldAgainst, factionId, type);
}

WebApiQuery VoucherListAwarded(uint64_t awardedTo, uint64_t factionId, const oStringA& type) {
  return VoucherList("awardedTo=", awardedTo, factionId, type);
}

WebApiQuery VoucherPay(const oStringA& prefix, const std::vector<uint64_t>& ids) {
  return Fields(prefix).Ids("&id=", ids).Done();
}

WebApiQuery VoucherRedeem(const oStringA& prefix, const std::vector<uint64_t>* ids, uint64_t factionId,
                          const oStringA& type) {
  Fields f(prefix);
  if (ids != nullptr) f.Ids("&id=", *ids);
  if (!IsAbsentFaction(factionId)) f.U64("&factionId=", factionId);
  if (!type.IsEmpty()) f.Text("&type=", type);
  return f.Done();
}

}  // namespace WebRequestParams
