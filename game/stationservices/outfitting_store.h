// The outfitting store list: the station's modules as the last module list
// reply gave them (on sale with the server's id and price, with the
// buy-back and loaned marks), joined with the modules fitted on the ship
// (their sale price and loaned mark per slot; a fitted module the station
// does not sell is listed with price all ones). From it the lists the
// outfitting screen shows: the items that can be bought into a slot (each
// with a permission mask saying why it cannot be fitted), and the ship's
// slots page by page.
//
// Reading: a "modules" child counts only with "name", "id" and "cost" and
// an item the database knows with item data; a fitted module only when it
// names an item. Permission bits: 1 the balance plus the fitted module's
// sale price at the slot does not cover the price; 4 the item is the one
// fitted; 8 .. 256 the loadout rules' problems with the item in the slot.
//
// Bad input: the reply is outside data; absent numbers read as 0. Game
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class IModuleProvider;

struct OutfittingStoreEntry {
  static constexpr uint32_t kOnSale = 1u;
  static constexpr uint32_t kFitted = 2u;
  static constexpr uint32_t kNoPrice = 0xFFFFFFFFu;
  struct SlotRecord {
    uint32_t salePrice = 0;
    bool loaned = false;
  };
  ItemHandle item;
  uint32_t id = 0;
  uint32_t price = kNoPrice;
  uint32_t flags = 0;
  bool buyBack = false;
  bool loaned = false;
  // By slot name.
  std::map<std::string, SlotRecord> slots;
};

class OutfittingStoreList {
 public:
  // Permission bits of the screen's items.
  static constexpr uint32_t kCannotAfford = 1u;
  static constexpr uint32_t kAlreadyFitted = 4u;
  static constexpr const char* kLoanedSuffix = "$OUTFITTINGSTORE_LoanedItemSuffix;";

  // Clears the list and reads a module list (or trade) reply.
  void Read(const oStringA& reply, const IItemDatabase& items);
  void Clear() { entries_.clear(); }

  const std::vector<OutfittingStoreEntry>& Entries() const { return entries_; }
  const OutfittingStoreEntry* Find(const ItemHandle& item) const;
  // The sale price of the item as fitted in the slot; 0 when the list has
  // no such entry or the entry no record of that slot.
  uint32_t SalePrice(const ItemHandle& item, const oStringA& slot) const;
  bool LoanedAt(const ItemHandle& item, const oStringA& slot) const;
  // Whether some entry on sale fits the slot.
  bool ShopHasItems(IModuleProvider& modules, uint32_t slot) const;

  // The permission mask of buying `price` against the balance, with the
  // fitted module selling back for `fittedSale`, the item already fitted
  // or not, and the loadout rules' problems.
  static uint32_t Permission(int64_t balance, uint32_t fittedSale, uint32_t price, bool alreadyFitted,
                             uint32_t loadoutProblems);

  // The items of one list for the slot (buy-back or not; a paint or decal
  // slot has no buy-back list and lists every entry on sale), by price
  // ascending; each a 13-field object.
  UIValueRef BuildInventory(IModuleProvider& modules, const GameObjectHandle& ship, uint32_t slot, bool buyBack,
                            int64_t balance) const;
  // The item object of an entry (its long name with the loaned suffix when
  // loaned; a paint job's or decal's livery record gives
  // "liverySchemeItemName" "<livery item>_<scheme>" and "liverySKUName" its
  // product, else they are undefined and "").
  UIValueRef ItemObject(const ItemHandle& item, uint32_t price, bool loaned, uint32_t permission) const;

  // The listed slots of a page (0 hardpoints, 1 internal compartments, 2
  // paint and decals), in slot order, each with its fitted module's sale
  // price and loaned mark (0 and clear for an empty slot or one the list
  // has no record of) and whether the shop has items for it: the records
  // UIData::SetShipLoadoutOrLivery sends as the page's "moduleData" or
  // "liveryData".
  std::vector<UIData::OutfittingSlotEntry> LoadoutSlots(IModuleProvider& modules, uint32_t page) const;

 private:
  OutfittingStoreEntry* FindMutable(const ItemHandle& item);
  std::vector<OutfittingStoreEntry> entries_;
};

// ModuleCategory bits the outfitting lists read.
namespace OutfittingCategory {
inline constexpr uint32_t kHardpoint = 6;
inline constexpr uint32_t kPaintJob = 27;
inline constexpr uint32_t kDecal = 33;
constexpr uint64_t Bit(uint32_t bit) { return 1ull << bit; }
}  // namespace OutfittingCategory
