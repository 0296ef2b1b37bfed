/*
 * Parses the station's module reply into one entry per item and answers the outfitting screen's
 * questions from those entries. Read fills entries_ in two passes, shop modules first and ship
 * modules second, so an item both sold and fitted becomes a single entry with both flags. The
 * queries leave the entries unchanged and combine them with slot data from IModuleProvider. Read
 * has to run before them, since an empty list yields no items and zero sale prices.
 */
#include "game/stationservices/outfitting_store.h"

#include <algorithm>

#include "engine/ui/ui_data_row.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/livery_item_fields.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/ship_loadout.h"
#include "game/interfaces/weapon_item_fields.h"
#include "game/ship_modules/loadout_validation.h"
#include "src/core/xml/xml_document.h"

namespace {

// Either bit makes a livery slot. The mask must stay 64 bits wide, because the decal bit is 33 and
// would be lost in a uint32_t.
bool IsLiverySlot(uint64_t mask) {
  using namespace OutfittingCategory;
  return (mask & (Bit(kPaintJob) | Bit(kDecal))) != 0;
}

}  // namespace

// Read searches with this before each append, which keeps one entry per item. The pointer is into
// entries_, so a later push_back can invalidate it.
OutfittingStoreEntry* OutfittingStoreList::FindMutable(const ItemHandle& item) {
  for (OutfittingStoreEntry& entry : entries_) {
    if (entry.item == item) return &entry;
  }
  return nullptr;
}

const OutfittingStoreEntry* OutfittingStoreList::Find(const ItemHandle& item) const {
  return const_cast<OutfittingStoreList*>(this)->FindMutable(item);
}

void OutfittingStoreList::Read(const oStringA& reply, const IItemDatabase& items) {
  // Cleared before parsing, so a reply that fails to parse leaves an empty list rather than the
  // modules of the previous reply.
  entries_.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return;
  const XmlElementRef root = document.GetRootRef();
  const XmlElementRef modules = root.FindChild("modules");
  const uint32_t count = modules.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef module = modules.GetChild(i);
    const XmlElementRef name = module.FindChild("name");
    const XmlElementRef id = module.FindChild("id");
    const XmlElementRef cost = module.FindChild("cost");
    if (!name.IsValid() || !id.IsValid() || !cost.IsValid()) continue;
    ItemHandle item = items.FindItemByName(name.GetText(oStringA()));
    if (item.IsEmpty() || item.GetData() == nullptr) continue;
    XmlAttribute* bb = nullptr;
    const bool buyBack = module.Element()->Attributes().Find("bb", &bb, true);
    const bool loaned = module.FindChild("free").GetTextInt(0) != 0;
    // A module listed twice updates its entry: the later price and loaned mark replace the earlier
    // ones, buy-back stays set once seen, and the first id is kept.
    if (OutfittingStoreEntry* known = FindMutable(item)) {
      known->flags |= OutfittingStoreEntry::kOnSale;
      known->price = cost.GetTextUInt(0);
      known->buyBack = known->buyBack || buyBack;
      known->loaned = loaned;
      continue;
    }
    OutfittingStoreEntry entry;
    entry.item = std::move(item);
    entry.id = id.GetTextUInt(0);
    entry.price = cost.GetTextUInt(0);
    entry.flags = OutfittingStoreEntry::kOnSale;
    entry.buyBack = buyBack;
    entry.loaned = loaned;
    entries_.push_back(std::move(entry));
  }
  oArray<ShipLoadoutEntry> fitted;
  ReadShipModuleList(root.FindChild("ship").FindChild("modules"), fitted, 1, 0);
  for (uint32_t i = 0; i < fitted.Count(); ++i) {
    const ShipLoadoutEntry& module = fitted[i];
    if (!module.hasModule || module.itemName.IsEmpty()) continue;
    ItemHandle item = items.FindItemByName(module.itemName);
    if (item.IsEmpty()) continue;
    const OutfittingStoreEntry::SlotRecord record{static_cast<uint32_t>(module.value), module.free};
    OutfittingStoreEntry* entry = FindMutable(item);
    // Fitted but not on sale: the new entry never gets kOnSale here, so BuildInventory and
    // ShopHasItems pass over it, while SalePrice can still find its slot record.
    if (entry == nullptr) {
      OutfittingStoreEntry added;
      added.item = std::move(item);
      added.id = module.id;
      entries_.push_back(std::move(added));
      entry = &entries_.back();
    }
    entry->flags |= OutfittingStoreEntry::kFitted;
    // One item can be fitted in several slots, so the sale price and loaned mark are kept per slot
    // name and not on the entry.
    entry->slots[module.slotName.Text()] = record;
  }
}

uint32_t OutfittingStoreList::SalePrice(const ItemHandle& item, const oStringA& slot) const {
  const OutfittingStoreEntry* entry = item.IsEmpty() ? nullptr : Find(item);
  if (entry == nullptr) return 0;
  const auto it = entry->slots.find(slot.Text());
  return it != entry->slots.end() ? it->second.salePrice : 0;
}

bool OutfittingStoreList::LoanedAt(const ItemHandle& item, const oStringA& slot) const {
  const OutfittingStoreEntry* entry = item.IsEmpty() ? nullptr : Find(item);
  if (entry == nullptr) return false;
  const auto it = entry->slots.find(slot.Text());
  return it != entry->slots.end() && it->second.loaned;
}

bool OutfittingStoreList::ShopHasItems(IModuleProvider& modules, uint32_t slot) const {
  const oStringA name = modules.SlotName(slot);
  for (const OutfittingStoreEntry& entry : entries_) {
    // Buy-back entries count here too, so the answer can be true for a slot whose ordinary list is
    // empty.
    if ((entry.flags & OutfittingStoreEntry::kOnSale) != 0 && modules.CanFitItem(entry.item, name.Text())) return true;
  }
  return false;
}

uint32_t OutfittingStoreList::Permission(int64_t balance, uint32_t fittedSale, uint32_t price, bool alreadyFitted,
                                         uint32_t loadoutProblems) {
  uint32_t mask = loadoutProblems;
  // Computed in 64 bits so that a shortfall goes negative instead of wrapping. Balance 100, a
  // trade-in of 50 and price 160 give -10 and set bit 1; price 150 gives 0 and passes. With a
  // loadout problem of 8 the first case returns 9.
  if (balance + int64_t{fittedSale} - int64_t{price} < 0) mask |= kCannotAfford;
  if (alreadyFitted) mask |= kAlreadyFitted;
  return mask;
}

UIValueRef OutfittingStoreList::ItemObject(const ItemHandle& item, uint32_t price, bool loaned,
                                           uint32_t permission) const {
  const ModuleItemRecord record(item);
  oStringA longName = item.GetLongNameKey();
  if (loaned) longName.AppendCString(kLoanedSuffix);
  // The value is built before the choice is made, so the record's getters run even for an absent
  // record. Undefined then replaces the result, which keeps a missing field distinct from a real
  // 0.
  const auto orEmpty = [](bool present, UIValueRef value) { return present ? value : UIValue::MakeUndefined(); };
  uint32_t weaponType = 0, weaponMode = 0;
  const bool mount = ReadWeaponType(record, &weaponType);
  const bool weapon = ReadWeaponMode(record, &weaponMode);
  LiveryRecordTexts livery;
  const bool painted = ReadLiveryRecord(record, &livery);
  const bool physical = item.GetDefinition3() != nullptr;
  return UIData::Fields<13>()
      .UInt("itemId", item.GetNameHash())
      .UInt("basePrice", price)
      .Text("variant", "")
      .String("longName", longName)
      .UInt("purchaseAllowed", permission)
      .Value("type", orEmpty(record.IsPresent(), UIValue::MakeUInt64(record.CategoryMask())))
      .Value("moduleClass", orEmpty(record.IsPresent(), UIValue::MakeUInt(record.ModuleClass())))
      .Value("moduleSize", orEmpty(record.IsPresent(), UIValue::MakeUInt(record.ModuleSize())))
      .Value("weaponType", orEmpty(mount, UIValue::MakeUInt(weaponType)))
      .Value("weaponMode", orEmpty(weapon, UIValue::MakeUInt(weaponMode)))
      // The livery item's name, then the scheme's own: "<item>_<scheme>".
      .Value("liverySchemeItemName",
             orEmpty(painted, UIValue::MakeString(oStringA::FromFormat("%s_%s", livery.liveryItem, livery.scheme))))
      .Text("liverySKUName", painted ? livery.product : "")
      .Value("mass", orEmpty(physical, UIValue::MakeFloat(item.GetMass())))
      .Done();
}

UIValueRef OutfittingStoreList::BuildInventory(IModuleProvider& modules, const GameObjectHandle& ship, uint32_t slot,
                                               bool buyBack, int64_t balance) const {
  UIRef<UIValueArray> list = UIValueArray::Create();
  if (!list) return nullptr;
  ItemHandle fitted;
  modules.ItemInSlot(slot, &fitted);
  const oStringA slotName = modules.SlotName(slot);
  const bool livery = IsLiverySlot(modules.SlotCategoryMask(slot));
  // Livery entries are not split by their buy-back mark, so this list stays empty; otherwise the
  // same entries would appear in both lists.
  if (livery && buyBack) return list;
  std::vector<const OutfittingStoreEntry*> kept;
  for (const OutfittingStoreEntry& entry : entries_) {
    if ((entry.flags & OutfittingStoreEntry::kOnSale) == 0) continue;
    if (!livery && entry.buyBack != buyBack) continue;
    if (!modules.CanFitItem(entry.item, slotName.Text())) continue;
    kept.push_back(&entry);
  }
  // Sorting pointers avoids moving whole entries, and they stay valid because this method does not
  // change entries_. Equally priced items keep their order in entries_.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const OutfittingStoreEntry* a, const OutfittingStoreEntry* b) { return a->price < b->price; });
  // Every candidate would replace the same fitted module, so this is looked up once. An empty slot
  // gives 0, and the balance alone must cover the price.
  const uint32_t fittedSale = SalePrice(fitted, slotName);
  for (const OutfittingStoreEntry* entry : kept) {
    LoadoutProblemMask problems = 0;
    ValidateLoadout(ship, slot, entry->item, problems, nullptr);
    const uint32_t permission =
        Permission(balance, fittedSale, entry->price, !fitted.IsEmpty() && entry->item == fitted, problems);
    list->Append(ItemObject(entry->item, entry->price, entry->loaned, permission));
  }
  return list;
}

std::vector<UIData::OutfittingSlotEntry> OutfittingStoreList::LoadoutSlots(IModuleProvider& modules,
                                                                           uint32_t page) const {
  using namespace OutfittingCategory;
  std::vector<UIData::OutfittingSlotEntry> slots;
  const uint32_t count = modules.SlotCount();
  for (uint32_t slot = 0; slot < count; ++slot) {
    if (!modules.IsSlotListed(slot)) continue;
    const uint64_t mask = modules.SlotCategoryMask(slot);
    const bool livery = IsLiverySlot(mask);
    const bool hardpoint = (mask & Bit(kHardpoint)) != 0;
    // Livery is tested apart from the hardpoint bit, so no slot lands on two pages: one with bits
    // 6 and 27 is refused by page 0 and taken by page 2. A page above 2 takes nothing.
    const bool take = page == 0 ? hardpoint && !livery : page == 1 ? !hardpoint && !livery : page == 2 && livery;
    if (!take) continue;
    ItemHandle fitted;
    const bool installed = modules.ItemInSlot(slot, &fitted) && !fitted.IsEmpty();
    const oStringA name = modules.SlotName(slot);
    UIData::OutfittingSlotEntry entry;
    // This is the provider's slot index, not the position in the returned list, which has gaps
    // where slots were skipped. BuildInventory takes the same index.
    entry.slotId = slot;
    entry.value = installed ? SalePrice(fitted, name) : 0;
    entry.loaned = installed && LoanedAt(fitted, name) ? 1 : 0;
    entry.shopHasItems = ShopHasItems(modules, slot) ? 1 : 0;
    slots.push_back(entry);
  }
  return slots;
}
