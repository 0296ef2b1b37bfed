/*
 * Turns the shipyard's XML reply into a list of ships, works out what the commander may do with a
 * chosen one, and builds the UI values that show both. ReadShipyardList fills a ShipyardList;
 * BuildShipyardOptions then prices and vets the trades for one entry of it, and the options,
 * confirmation and denial builders present the result. BuildShipyardShipList makes the rows of the
 * ship list, comparing each ship's item figures with those of the flown ship. An entry's position
 * in the list is its id on the screen, so the order of entries has to stay the same between
 * sending the list and handling a selection. Nothing is kept here between calls.
 */
#include "game/stationservices/shipyard_ships.h"

#include "engine/ui/ui_data_builders.h"
#include "game/frontend/ui_panel_records.h"
#include "game/items/ship_item_record.h"
#include "game/stationservices/outfitting_details.h"
#include "src/core/xml/xml_document.h"

namespace {

// Slot "type" values that are tallied by size. A slot of another type adds no count, but the
// module fitted in it is still listed.
constexpr uint32_t kHardpointType = 6;
constexpr uint32_t kInternalType = 26;

const char* const kBuySelected = "$Shipyard_Option_Transaction_Buy_Selected;";
const char* const kSellSelected = "$Shipyard_Option_Transaction_Sell_Selected;";
const char* const kSellCurrent = "$Shipyard_Option_Transaction_Sell_Current;";
const char* const kBuyCurrent = "$Shipyard_Option_Transaction_Buy_Current;";
const char* const kNotEnoughMoney = "$Shipyard_Option_Denied_NotEnoughMoney;";
const char* const kEmptyYourCargo = "$Shipyard_Option_Denied_EmptyYourCargo;";

// One ship of a list; false when it lacks what an entry needs.
bool ReadShip(const XmlElementRef& ship, const char* valueName, const char* priceName, const IItemDatabase& items,
              ShipyardShipEntry* entry, uint32_t* skipped) {
  const XmlElementRef name = ship.FindChild("name");
  const XmlElementRef value = ship.FindChild(valueName);
  const XmlElementRef price = ship.FindChild(priceName);
  const XmlElementRef modules = ship.FindChild("modules");
  // An entry needs all four elements. For ships on sale the value and price names are the same, so
  // one element serves both.
  if (!name.IsValid() || !value.IsValid() || !price.IsValid() || !modules.IsValid()) return false;
  entry->item = items.FindItemByName(name.GetText(oStringA()));
  // An item name the database doesn't know rejects the ship. The entry is partly written by then,
  // so the caller has to discard it on false.
  if (entry->item.IsEmpty()) return false;
  entry->itemName = entry->item.GetName();
  entry->nameKey = entry->item.GetNameKey();
  // The value is the figure shown to the player and the price is the one a trade uses. They differ
  // for owned ships, where they come from "value" and "saleValue".
  entry->value = value.GetTextInt64(0);
  entry->price = price.GetTextInt64(0);
  entry->optionText = ShipyardOptionText(entry->nameKey, entry->value);
  const uint32_t count = modules.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef slot = modules.GetChild(i);
    const int32_t type = slot.FindChild("type").GetTextInt(0);
    const int32_t size = slot.FindChild("maxsize").GetTextInt(0);
    if (type == static_cast<int32_t>(kHardpointType) || type == static_cast<int32_t>(kInternalType)) {
      // The size indexes the count arrays, so one out of range is tallied as skipped instead of
      // being written past the end. The slot's module is still read below.
      if (size < 0 || size >= static_cast<int32_t>(ShipyardShipEntry::kSizes)) {
        ++*skipped;
      } else {
        uint8_t& n = (type == static_cast<int32_t>(kHardpointType) ? entry->hardpoints : entry->internals)[size];
        // The count is a byte and stops at 255 rather than wrapping to 0, which would hide the
        // row.
        if (n != 0xFF) ++n;
      }
    }
    const oStringA module = slot.FindChild("module").FindChild("name").GetText(oStringA());
    // The slot's tag name and the module's name both become text keys: a slot element Slot01
    // holding module Foo gives "$Slot01;" and "$Foo_LongName;". Empty slots add nothing.
    if (!module.IsEmpty()) {
      entry->modules.emplace_back(oStringA::FromFormat("$%s;", slot.GetName().Text()),
                                  oStringA::FromFormat("$%s_LongName;", module.Text()));
    }
  }
  return true;
}

// Amounts are signed from the commander's side of the bill: positive is paid, negative is
// received.
void Line(ShipyardOption& option, const char* label, int64_t amount) {
  option.lines.push_back(UIData::ShipyardTransaction{oStringA(label), amount});
}

ShipyardOption Option(uint32_t entry, uint32_t action, uint32_t mode, const char* text, int32_t icon) {
  ShipyardOption option;
  option.entry = entry;
  option.action = action;
  option.mode = mode;
  option.text = oStringA(text);
  option.icon = icon;
  return option;
}

// Denials accumulate, so the player sees every reason at once. An option with none is enabled.
void Deny(ShipyardOption& option, bool refused, const char* key) {
  if (refused) option.denials.emplace_back(key);
}

// "%f" with negative zero written as 0.
oStringA Figure(const char* prefix, float value) { return OutfittingFields::FigureText(prefix, value); }

}  // namespace

oStringA ShipyardOptionText(const oStringA& nameKey, int64_t value) {
  return oStringA::FromFormat("$SHIPWRIGHTSTORE_purchase_option:#shipName=%s:#shipvalue=%lld;", nameKey.Text(),
                              static_cast<long long>(value));
}

// Fails only when the reply doesn't parse or has no root, and the list has already been reset by
// then. A ship that can't be read is left out without failing the whole list.
bool ReadShipyardList(const oStringA& reply, const IItemDatabase& items, ShipyardList* list) {
  *list = ShipyardList();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  list->buyoutCost = root.FindChild("currentShipBuyoutCost").GetTextInt64(0);
  list->storageCost = root.FindChild("currentShipStorageCost").GetTextInt64(0);
  list->currentShipId = root.FindChild("currentShipId").GetTextUInt(0);
  // The table order sets the entry order: ships on sale, then unavailable ones, then owned ones.
  const struct {
    const char* list;
    const char* value;
    const char* price;
    bool available;
    bool owned;
  } kLists[] = {{"ships", "basevalue", "basevalue", true, false},
                {"unavailableShips", "basevalue", "basevalue", false, false},
                {"ownedShips", "value", "saleValue", true, true}};
  for (const auto& kind : kLists) {
    const XmlElementRef ships = root.FindChild(kind.list);
    const uint32_t count = ships.CountChildren(nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      const XmlElementRef ship = ships.GetChild(i);
      if (kind.owned) {
        const uint32_t id = ship.FindChild("id").GetTextUInt(0);
        // The flown ship comes among the owned ships. It supplies the sale value and name used
        // when trading it in, but gets no entry and isn't counted as stored here.
        if (id == list->currentShipId) {
          list->currentSaleValue = ship.FindChild("saleValue").GetTextInt64(0);
          list->currentItemName = ship.FindChild("name").GetText(oStringA());
          list->currentNameKey = oStringA::FromFormat("$%s_name;", list->currentItemName.Text());
          continue;
        }
        // Counted before the ship is read, so an owned ship that gets no entry still takes up a
        // place against the storage limit.
        ++list->shipsHere;
      }
      ShipyardShipEntry entry;
      if (!ReadShip(ship, kind.value, kind.price, items, &entry, &list->skippedSlots)) continue;
      entry.available = kind.available;
      if (kind.owned) {
        entry.shipId = static_cast<int32_t>(ship.FindChild("id").GetTextUInt(0));
        entry.locationMarket = ship.FindChild("lastMarketId").GetTextUInt64(0);
      } else if (!kind.available) {
        entry.requiredRank = ship.FindChild("requiredRank").GetTextInt(-1);
        entry.faction = static_cast<int64_t>(ship.FindChild("factionId").GetTextUInt64(0xFFFFFFFFull));
      }
      list->entries.push_back(std::move(entry));
    }
  }
  return true;
}

// Sums the signed lines: buying at 1000 and selling the flown ship for 400 gives 600 to pay, and a
// negative total is a payout. On overflow the sum is pinned to the limit on the side of the line
// that caused it.
int64_t ShipyardOption::Total() const {
  int64_t sum = 0;
  for (const UIData::ShipyardTransaction& line : lines) {
    if (__builtin_add_overflow(sum, line.amount, &sum)) sum = line.amount < 0 ? INT64_MIN : INT64_MAX;
  }
  return sum;
}

// Yields two options for a ship on sale, three for one stored at this market, and none for one
// stored elsewhere or an index past the end. Refused options are returned too, with their denials,
// so the screen can explain them.
std::vector<ShipyardOption> BuildShipyardOptions(const ShipyardList& list, uint32_t index, const ShipyardFacts& facts) {
  std::vector<ShipyardOption> options;
  if (index >= list.entries.size()) return options;
  const ShipyardShipEntry& e = list.entries[index];
  // Works from the option's lines, so it must be called after all of them are added. Without a
  // canAfford callback everything counts as unaffordable.
  const auto afford = [&](const ShipyardOption& o) { return facts.canAfford ? facts.canAfford(o.Total()) : false; };
  // Storing the flown ship adds its buyout cost as a line, but only when there is something to
  // pay.
  const auto buyout = [&](ShipyardOption& o) {
    if (list.buyoutCost > 0) Line(o, kBuyCurrent, list.buyoutCost);
  };
  if (e.shipId == -1) {
    ShipyardOption sell =
        Option(index, ShipyardOption::kBuy, ShipyardOption::kSellFlown, "$Shipyard_Option_Text_Buy_and_Sell;", 3);
    Line(sell, kBuySelected, e.price);
    Line(sell, kSellCurrent, -list.currentSaleValue);
    Deny(sell, !afford(sell), kNotEnoughMoney);
    Deny(sell, !facts.cargoEmpty, kEmptyYourCargo);
    // Trading in the flown ship for another of the same model is refused here; buying a second one
    // and storing the first is not.
    Deny(sell, e.itemName == list.currentItemName, "$Shipyard_Option_Denied_AlreadyInThisShip;");
    options.push_back(std::move(sell));
    ShipyardOption store =
        Option(index, ShipyardOption::kBuy, ShipyardOption::kStoreFlown, "$Shipyard_Option_Text_Buy_and_Store;", 2);
    Line(store, kBuySelected, e.price);
    buyout(store);
    Deny(store, !afford(store), kNotEnoughMoney);
    Deny(store, !facts.cargoEmpty, kEmptyYourCargo);
    // Only this option raises the number of ships stored here and owned, so only it checks the
    // limits. Reaching a limit already refuses: the trade would add one more.
    Deny(store, list.shipsHere >= kShipyardMaxShipsHere, "$Shipyard_Option_Denied_TooManyShipsHere;");
    Deny(store, facts.shipsOwned >= kShipyardMaxShipsOwned, "$Shipyard_Option_Denied_TooManyShipsGlobal;");
    options.push_back(std::move(store));
    return options;
  }
  if (e.locationMarket != facts.marketId) return options;
  // Retrieving a ship costs nothing in itself, so the only line is the credit for the flown ship.
  ShipyardOption sell = Option(index, ShipyardOption::kRetrieve, ShipyardOption::kSellFlown,
                               "$Shipyard_Option_Text_Retrieve_and_Sell;", 3);
  Line(sell, kSellCurrent, -list.currentSaleValue);
  Deny(sell, !afford(sell), kNotEnoughMoney);
  Deny(sell, !facts.cargoEmpty, kEmptyYourCargo);
  options.push_back(std::move(sell));
  // One ship leaves storage as another enters, so neither ship limit is checked.
  ShipyardOption store = Option(index, ShipyardOption::kRetrieve, ShipyardOption::kStoreFlown,
                                "$Shipyard_Option_Text_Retrieve_and_Store;", 2);
  buyout(store);
  Deny(store, !afford(store), kNotEnoughMoney);
  Deny(store, !facts.cargoEmpty, kEmptyYourCargo);
  options.push_back(std::move(store));
  // The flown ship isn't touched, so its cargo doesn't matter.
  ShipyardOption keep =
      Option(index, ShipyardOption::kSell, ShipyardOption::kKeepFlown, "$Shipyard_Option_Text_Sell_and_Keep;", 3);
  Line(keep, kSellSelected, -e.price);
  Deny(keep, !afford(keep), kNotEnoughMoney);
  options.push_back(std::move(keep));
  return options;
}

// Objects are appended in option order, so the index of a selected object is also the index of its
// option. Returns null if the array can't be created.
UIValueRef MakeShipyardOptionsData(const ShipyardList& list, const ShipyardShipEntry& entry,
                                   const std::vector<ShipyardOption>& options, const oStringA& manufacturer) {
  UIRef<UIValueArray> objects = UIValueArray::Create(static_cast<uint32_t>(options.size()));
  if (!objects) return nullptr;
  for (const ShipyardOption& option : options) {
    objects->Append(UIData::MakeShipyardOption(option.text, UIData::MakeShipyardTransactionLines(option.lines),
                                               option.denials.empty(), option.icon));
  }
  return UIData::MakeShipyardOptionsPanel(list.currentNameKey, entry.nameKey, manufacturer, std::move(objects));
}

// The ids are what the screen sends back: 0 cancels and 1 confirms.
UIValueRef MakeShipyardConfirmation(const ShipyardOption& option) {
  UIRef<UIValueArray> items = UIValueArray::Create(2);
  if (!items) return nullptr;
  items->Append(UIData::MakeIdLabel(0, oStringA("$Shipyard_Dialogue_Cancel;")));
  items->Append(UIData::MakeIdLabel(1, oStringA("$Shipyard_Dialogue_Confirm;")));
  return UIData::MakeDialogueBox(oStringA("$Shipyard_Dialogue_Title;"), option.text, std::move(items));
}

// Joins the denials one per line and offers only the cancel button, so a refused option can't be
// confirmed from this dialogue.
UIValueRef MakeShipyardDenial(const ShipyardOption& option) {
  oStringA text;
  for (size_t i = 0; i < option.denials.size(); ++i) {
    if (i != 0) text.AppendChar('\n');
    text.AppendCString(option.denials[i].Text());
  }
  UIRef<UIValueArray> items = UIValueArray::Create(1);
  if (!items) return nullptr;
  items->Append(UIData::MakeIdLabel(0, oStringA("$Shipyard_Dialogue_Cancel;")));
  return UIData::MakeDialogueBox(oStringA("$Shipyard_Option_Denied_Title;"), text, std::move(items));
}

ShipyardShipFigures ReadShipyardFigures(const ItemHandle& item) {
  ShipyardShipFigures f;
  using R = ShipItemRecord;
  R::ReadFloat(item, R::kFlightCharacteristics, &f.topSpeed);
  R::ReadFloat(item, R::kFlightCharacteristics + 12, &f.boostSpeed);
  R::ReadFloat(item, R::kManoeuvrability, &f.manoeuvrability);
  R::ReadFloat(item, R::kBaseShields, &f.shields);
  R::ReadFloat(item, R::kBaseArmour, &f.armour);
  R::ReadFloat(item, R::kMass, &f.hullMass);
  f.manufacturerName = R::ReadText(item, R::kShipTexts);
  f.manufacturerIcon = R::ReadText(item, R::kShipTexts + 4);
  f.description = R::ReadText(item, R::kShipTexts + 8);
  f.shipIcon = R::ReadText(item, R::kShipTexts + 12);
  // An item without this definition keeps the default icon scale.
  if (const auto* scale = reinterpret_cast<const float*>(item.GetDefinition17())) f.iconScale = *scale;
  return f;
}

// Returns 1 for an improvement on the flown ship, 2 for a decline and 0 for about equal. The two
// locals hold the results for a higher and a lower value, so with higherIsBetter false a rise
// gives 2. For example, 220 against 200 gives 1 when higher is better, while 200.005 against 200
// gives 0.
int32_t ShipyardCompareState(float value, float flown, bool higherIsBetter) {
  const float d = value - flown;
  const int32_t better = higherIsBetter ? 1 : 2;
  const int32_t worse = higherIsBetter ? 2 : 1;
  if (d > 0.01f) return better;
  if (d <= -0.01f) return worse;
  return 0;
}

UIValueRef BuildShipyardStats(const ShipyardShipEntry& entry, const ShipyardShipFigures& f,
                              const ShipyardShipFigures& flown) {
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return nullptr;
  const auto text = [&](const char* label, const char* prefix, float v, float c) {
    rows->Append(UIData::MakeStatTextRow(oStringA(label), Figure(prefix, v), ShipyardCompareState(v, c, true)));
  };
  text("$Shipyard_Stat_Max_Speed;", "$Speed:#value=", f.topSpeed, flown.topSpeed);
  text("$Shipyard_Stat_Boost_Speed;", "$Speed:#value=", f.boostSpeed, flown.boostSpeed);
  rows->Append(UIData::MakeStatSliderRow(oStringA("$Shipyard_Stat_Manoeuvrability;"), f.manoeuvrability,
                                         ShipyardCompareState(f.manoeuvrability, flown.manoeuvrability, true)));
  rows->Append(UIData::MakeSeparatorRow());
  text("$Shipyard_Stat_Base_Shields;", "$Unit:#value=", f.shields, flown.shields);
  text("$Shipyard_Stat_Base_Armour;", "$Unit:#value=", f.armour, flown.armour);
  // Mass is shown without a comparison, hence the fixed state 0.
  rows->Append(UIData::MakeStatTextRow(oStringA("$Shipyard_Stat_Hull_Mass;"), Figure("$MASS:#value=", f.hullMass), 0));
  rows->Append(UIData::MakeSeparatorRow());
  // Writes one row per size that has slots, with the header on the first row only and a separator
  // only if a row was written. Two hardpoints of size 1 and one of size 3 give a headed
  // "$Shipyard_Hardpoint_Size1:#qty=2;" and an unheaded "$Shipyard_Hardpoint_Size3:#qty=1;". Both
  // formats must take the size first, then the count.
  const auto counts = [&](const uint8_t(&n)[ShipyardShipEntry::kSizes], const char* header, const char* format) {
    bool first = true;
    for (uint32_t size = 0; size < ShipyardShipEntry::kSizes; ++size) {
      if (n[size] == 0) continue;
      rows->Append(UIData::MakeStatTextRow(oStringA(first ? header : ""),
                                           oStringA::FromFormat(format, size, static_cast<int32_t>(n[size])), 0));
      first = false;
    }
    if (!first) rows->Append(UIData::MakeSeparatorRow());
  };
  counts(entry.hardpoints, "$Shipyard_Hardpoint_Header;", "$Shipyard_Hardpoint_Size%u:#qty=%i;");
  counts(entry.internals, "$Shipyard_Internals_Header;", "$Shipyard_Internals_Size:#size=%u:#qty=%i;");
  // A ship without listed modules gets a single "no data" row in place of the module rows.
  if (entry.modules.empty()) {
    rows->Append(UIData::MakeStatTextRow(oStringA("$Shipyard_Module_Stats_Header;"),
                                         oStringA("$Shipyard_Module_Stats_NoData;"), 0));
  }
  for (size_t i = 0; i < entry.modules.size(); ++i) {
    rows->Append(UIData::MakeStatModuleRow(i == 0, entry.modules[i].first, entry.modules[i].second));
  }
  rows->Append(UIData::MakeSeparatorRow());
  return rows;
}

// The result is both the kind passed to the rank source and the choice of rank text; -1 means the
// superpower has no ranks to show.
int32_t ShipyardRankKind(const oStringA& superpower) {
  if (oStringA::EqualsNoCase(superpower, oStringA("rivirerovi"))) return 4;
  if (oStringA::EqualsNoCase(superpower, oStringA("vazodo"))) return 3;
  return -1;
}

// Nests one text key in another: "vazodo" with required rank 5 uses "$rank_imp_5;" as the rank
// name. The "_or_higher" wording is used unless the held rank equals the required one, so also
// when the held rank is unknown (-1).
oStringA ShipyardRankText(const oStringA& superpower, int32_t requiredRank, int32_t heldRank) {
  const int32_t kind = ShipyardRankKind(superpower);
  if (kind < 0) return oStringA();
  const bool rivireroviRanks = kind == 4;
  const oStringA key =
      oStringA::FromFormat(rivireroviRanks ? "$rank_fed_%u;" : "$rank_imp_%u;", static_cast<uint32_t>(requiredRank));
  return oStringA::FromFormat("$STATION_SERVICES_require_rank_%s%s:#rank_name=%s;",
                              rivireroviRanks ? "rivirerovi" : "vazodo", heldRank == requiredRank ? "" : "_or_higher",
                              key.Text());
}

UIValueRef BuildShipyardShipList(const std::vector<ShipyardShipEntry>& entries, const ShipyardShipFigures& flown,
                                 uint64_t marketId, const ShipyardRankSource& ranks) {
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(entries.size()));
  if (!items) return nullptr;
  int32_t id = 0;
  for (const ShipyardShipEntry& entry : entries) {
    const ShipyardShipFigures figures = ReadShipyardFigures(entry.item);
    UIData::ShipyardShip ship;
    // The id is the entry's position, the same index BuildShipyardOptions takes, so no entry may
    // be skipped in this loop.
    ship.id = id++;
    // Set for every ship; whether a trade can be paid for is decided per option, since it depends
    // on what happens to the flown ship.
    ship.affordable = true;
    ship.shipModelName = entry.nameKey;
    ship.manufacturerName = figures.manufacturerName;
    ship.manufacturerIcon = figures.manufacturerIcon;
    ship.description = figures.description;
    ship.shipIcon = figures.shipIcon;
    ship.shipIconScale = figures.iconScale;
    ship.cost = oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%lld;", static_cast<long long>(entry.value));
    ship.stats = BuildShipyardStats(entry, figures, flown);
    // 0 is on sale, 1 stored at this market, 2 stored elsewhere.
    ship.category = entry.shipId == -1 ? 0 : entry.locationMarket == marketId ? 1 : 2;
    ship.location = entry.locationText;
    ship.distance = oStringA::FromFormat("$DISTANCE:#value=%f;", static_cast<double>(entry.distance));
    // Only ships on sale but unavailable show a rank requirement. Both callbacks are optional:
    // without the faction one the superpower stays empty and so does the text, and without the
    // rank one the held rank counts as -1.
    if (entry.shipId == -1 && !entry.available) {
      oStringA superpower;
      if (ranks.faction) ranks.faction(entry.faction, &ship.factionIcon, &superpower);
      const int32_t kind = ShipyardRankKind(superpower);
      const int32_t held = kind >= 0 && ranks.rank ? ranks.rank(kind) : -1;
      ship.rankRequired = ShipyardRankText(superpower, entry.requiredRank, held);
    }
    items->Append(UIData::MakeShipyardShip(ship));
  }
  return items;
}
