/*
 * Runs the station workshops: button presses page through a recipe list, and the selected recipe
 * is turned into changes to the ship's cargo. Start gathers the input controls, Update polls them
 * through Pressed and hands a selection to Run, which checks ship, record and credits before
 * RunMaking or RunScrapping touches the hold. Those two change the hold step by step and undo
 * their steps on refusal, using the units saved in TakenUnits and HeldUnits. Stop drops the
 * controls, so nothing reads as pressed until the next Start.
 */
#include "game/stationservices/recipe_interactions.h"

#include <cstdint>

#include "engine/activities/code_state_machine.h"
#include "engine/input/input_manager_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/player_message_queue.h"
#include "game/interfaces/recipe_lists.h"

namespace {

// Recipe record words.
constexpr uint32_t kMaskWord = 0;
constexpr uint32_t kCostWord = 1;
constexpr uint32_t kPartCountWord = 2;
// From here the record holds one {item key, quantity} pair per part, then one last word with the
// recipe item's own quantity.
constexpr uint32_t kFirstPartWord = 3;

// The units of one item as the hold held them before a workshop added
// to them; restoring takes the item's units out and puts these back.
class HeldUnits {
 public:
  HeldUnits(const ICargoContainer& hold, const ItemHandle& item) : name_(item.GetName()) {
    hold.CollectUnits(ItemNamePredicate(name_), units_, false);
  }
  void Restore(ICargoContainer& hold) const {
    // Everything of that name goes out first, including units added since the snapshot, because
    // the name alone cannot tell those from the earlier ones.
    hold.RemoveUnits(ItemNamePredicate(name_), UINT32_MAX);
    for (uint32_t i = 0; i < units_.Count(); ++i) {
      CargoReservation reservation;
      hold.AddEntry(units_[i], reservation);
      if (reservation.valid) reservation.Release();
    }
  }

 private:
  oStringA name_;
  oArray<CargoEntry> units_;
};

// Takes `count` units of the item out of the hold and keeps them, so that
// a refused operation puts back the very units it took (their values and
// owners unchanged).
class TakenUnits {
 public:
  bool Take(ICargoContainer& hold, const ItemHandle& item, uint32_t count) {
    const ItemNamePredicate match(item.GetName());
    oArray<CargoEntry> held;
    hold.CollectUnits(match, held, false);
    // Tested before anything is removed, so a false return leaves the hold as it was.
    if (held.Count() < count) return false;
    // The predicate matches by name only, so removing just `count` units would not show which ones
    // went. All come out and the surplus goes back: with 5 held and a count of 2, the first two
    // collected are kept in taken_ and three return.
    hold.RemoveUnits(match, static_cast<uint32_t>(held.Count()));
    for (uint32_t i = 0; i < held.Count(); ++i) {
      if (i < count) {
        taken_.push_back(held[i]);
      } else {
        Restore(hold, held[i]);
      }
    }
    return true;
  }
  void GiveBack(ICargoContainer& hold) {
    for (const CargoEntry& unit : taken_) Restore(hold, unit);
    taken_.clear();
  }

 private:
  static void Restore(ICargoContainer& hold, const CargoEntry& unit) {
    CargoReservation reservation;
    hold.AddEntry(unit, reservation);
    if (reservation.valid) reservation.Release();
  }
  std::vector<CargoEntry> taken_;
};

void AddProduct(ICargoContainer& hold, const ItemHandle& item, uint32_t count) {
  CargoReservation reservation;
  hold.AddUnits(item, count, 0, false, reservation);
  if (reservation.valid) reservation.Release();
}

bool RoomFor(const ICargoContainer& hold, const ItemHandle& item, uint32_t count) {
  return hold.GetFreeSlots(item, CargoReservation()) >= count;
}

}  // namespace

bool RecipeRecord::Read(const ItemHandle& item, uint32_t member, RecipeRecord* out) {
  uint32_t mask = 0, cost = 0, parts = 0;
  if (!item.ReadDefinitionWord(member, kMaskWord, &mask) || !item.ReadDefinitionWord(member, kCostWord, &cost) ||
      !item.ReadDefinitionWord(member, kPartCountWord, &parts)) {
    return false;
  }
  const uint32_t words = item.GetDefinitionRecordWords(member);
  // The quantity after the pairs sits at word 3 + 2 * parts and must lie inside the record: two
  // parts put it at word 7, so 8 words are needed. The division comes first because a count of
  // 0x80000000 would wrap 2 * parts to 0 and pass the second test. Both run before the resize.
  if (parts > (words - kFirstPartWord) / 2 || kFirstPartWord + 2 * parts >= words) return false;
  RecipeRecord record;
  record.categoryMask = mask;
  record.cost = static_cast<int32_t>(cost);
  record.parts.resize(parts);
  for (uint32_t i = 0; i < parts; ++i) {
    item.ReadDefinitionWord(member, kFirstPartWord + 2 * i, &record.parts[i].itemKey);
    item.ReadDefinitionWord(member, kFirstPartWord + 2 * i + 1, &record.parts[i].quantity);
  }
  item.ReadDefinitionWord(member, kFirstPartWord + 2 * parts, &record.quantity);
  *out = std::move(record);
  return true;
}

// --- RecipeFrameInteraction --------------------------------------------------------------

const char* const RecipeFrameInteraction::kActionNames[kActionCount] = {
    "Cycle",       "ContextChange", "NextItem",   "PreviousItem", "NextPage",  "PreviousPage", "FitModule",
    "UnfitModule", "Select",        "NextFilter", "PrevFilter",   "Increment", "Decrement",
};

RecipeFrameInteraction::RecipeFrameInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                               uint32_t actions)
    : ScreenlessStationInteraction(owner, block, words), actionCount_(actions) {}

void RecipeFrameInteraction::Start() {
  // Filled in the order of kActionNames, since Pressed uses the action as the index. The guard
  // stops a repeated Start from appending a second set. Without an input manager empty references
  // are stored, so the indexes still match.
  if (actions_.empty()) {
    auto* input = Owner() != nullptr ? Owner()->LookupInterface<IInputManager>() : nullptr;
    for (uint32_t i = 0; i < actionCount_; ++i) {
      actions_.push_back(input != nullptr ? input->GetControl(kActionNames[i]) : InputControlRef());
    }
  }
  ScreenlessStationInteraction::Start();
}

void RecipeFrameInteraction::Stop() {
  ScreenlessStationInteraction::Stop();
  actions_.clear();
}

bool RecipeFrameInteraction::Pressed(Action action) const {
  // A factory gathers controls only up to kSelect, so later actions read as not pressed, as do all
  // actions before Start.
  if (action >= actions_.size()) return false;
  const InputControl* record = actions_[action].Record();
  return record != nullptr && record->presses > 0;
}

GameObjectHandle RecipeFrameInteraction::Commander() const { return LocalCommanderOf(Owner()); }

bool RecipeFrameInteraction::Leave() {
  auto* machine = Owner() != nullptr ? Owner()->LookupInterface<ICodeStateMachine>() : nullptr;
  return machine != nullptr && machine->GoToStateByName(kLeaveState);
}

void RecipeFrameInteraction::BuildPages(uint32_t count) {
  pages_.clear();
  for (uint32_t first = 0; first < count; first += kPageSize) {
    // Both ends are inclusive and the last page is cut at count - 1: were the page size 10, 23
    // recipes would give 0-9, 10-19 and 20-22. A count of 0 gives no pages, which Update tests
    // before using the page count as a divisor.
    pages_.push_back({first, first + kPageSize - 1 < count ? first + kPageSize - 1 : count - 1});
  }
}

// --- RecipeInteraction -------------------------------------------------------------------

RecipeInteraction::RecipeInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words, Kind kind)
    : RecipeFrameInteraction(owner, block, words, kind == Kind::kFactory ? kSelect + 1 : kActionCount), kind_(kind) {
  // List depends on kind_ and the owner, both set by now. The pages are built just this once,
  // while Run checks its index against the list's current count.
  const IRecipeList* list = List();
  BuildPages(list != nullptr ? list->GetCount() : 0);
}

const IRecipeList* RecipeInteraction::List() const {
  if (Owner() == nullptr) return nullptr;
  switch (kind_) {
    case Kind::kFactory:
      return Owner()->LookupInterface<IFactoryRecipeList>();
    case Kind::kRefinery:
      return Owner()->LookupInterface<IRefineryRecipeList>();
    case Kind::kScrapyard:
      return Owner()->LookupInterface<IScrapyardRecipeList>();
  }
  return nullptr;
}

uint32_t RecipeInteraction::Member() const {
  switch (kind_) {
    case Kind::kFactory:
      return 6;
    case Kind::kRefinery:
      return 8;
    case Kind::kScrapyard:
      return 7;
  }
  return 0;
}

bool RecipeInteraction::Update(float) {
  const GameObjectHandle commander = Commander();
  if (!commander.IsLive()) return false;
  const auto* character = commander.GetInterface<IPlayerCharacter>();
  if (character == nullptr || !character->GetCurrentShip().IsLive()) return false;
  const uint32_t pages = static_cast<uint32_t>(pages_.size());
  if (pages != 0 && Pressed(kNextPage)) {
    page_ = (page_ + 1) % pages;
    // item_ is an offset within the page, and the last page can be shorter, so it returns to 0
    // rather than point past the end.
    item_ = 0;
  }
  if (pages != 0 && Pressed(kPreviousPage)) {
    page_ = (page_ == 0 ? pages : page_) - 1;
    item_ = 0;
  }
  // Placed after the page changes and before the item moves: a select together with a page press
  // acts on the new page's first recipe.
  if (pages != 0 && Pressed(kSelect)) Run(pages_[page_].first + item_, commander);
  if (pages != 0 && Pressed(kNextItem)) {
    item_ = item_ == 0 ? pages_[page_].last - pages_[page_].first : item_ - 1;
  }
  if (pages != 0 && Pressed(kPreviousItem)) item_ = (item_ + 1) % (pages_[page_].last - pages_[page_].first + 1);
  if (Pressed(kCycle)) Leave();
  return false;
}

void RecipeInteraction::Run(uint32_t index, const GameObjectHandle& commander) {
  const auto* character = commander.GetInterface<IPlayerCharacter>();
  const GameObjectHandle ship = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  auto* hold = ship.IsLive() ? ship.GetInterface<ICargoContainer>() : nullptr;
  const IRecipeList* list = List();
  if (hold == nullptr || list == nullptr || index >= list->GetCount()) return;
  const ItemHandle recipe = list->GetItem(index);
  RecipeRecord record;
  if (recipe.IsEmpty() || !RecipeRecord::Read(recipe, Member(), &record)) return;
  const auto* wallet = commander.GetInterface<IMarketStats>();
  if (wallet == nullptr || !wallet->CanAfford(static_cast<uint64_t>(static_cast<int64_t>(record.cost)))) {
    Post(kNoCredits, IPlayerMessageQueue::kRed);
    return;
  }
  if (kind_ == Kind::kScrapyard) {
    RunScrapping(*hold, recipe, record);
  } else {
    RunMaking(*hold, recipe, record);
  }
}

void RecipeInteraction::RunMaking(ICargoContainer& hold, const ItemHandle& recipe, const RecipeRecord& record) {
  const auto* items = Owner()->LookupInterface<IItemDatabase>();
  std::vector<TakenUnits> taken;
  auto giveBack = [&] {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) it->GiveBack(hold);
  };
  for (const RecipePart& part : record.parts) {
    const ItemHandle input = items != nullptr ? items->FindItemByKey(part.itemKey) : ItemHandle();
    taken.emplace_back();
    // Earlier parts are already out of the hold, so an item listed twice must be there for both:
    // parts of 3 and 2 with 4 held fail at the second, where 1 is left, and the first 3 are given
    // back.
    if (hold.CountItem(input) < static_cast<int64_t>(part.quantity) || !taken.back().Take(hold, input, part.quantity)) {
      Post(kNoInputs, IPlayerMessageQueue::kRed);
      giveBack();
      return;
    }
  }
  // Asked after the inputs are out, so the space they free counts for the product.
  if (!RoomFor(hold, recipe, record.quantity)) {
    Post(kNoRoom, IPlayerMessageQueue::kRed);
    giveBack();
    return;
  }
  AddProduct(hold, recipe, record.quantity);
  Post(kind_ == Kind::kFactory ? FactoryInteraction::kDone : RefineryInteraction::kDone, IPlayerMessageQueue::kGreen);
}

// Works the other way round from RunMaking: the recipe item is the input and the parts are the
// products.
void RecipeInteraction::RunScrapping(ICargoContainer& hold, const ItemHandle& recipe, const RecipeRecord& record) {
  TakenUnits input;
  if (hold.CountItem(recipe) < static_cast<int64_t>(record.quantity) || !input.Take(hold, recipe, record.quantity)) {
    Post(kNoInputs, IPlayerMessageQueue::kRed);
    return;
  }
  const auto* items = Owner()->LookupInterface<IItemDatabase>();
  std::vector<HeldUnits> before;
  for (const RecipePart& part : record.parts) {
    const ItemHandle product = items != nullptr ? items->FindItemByKey(part.itemKey) : ItemHandle();
    // Each product is added before the next one is tested, so room already used is counted. A part
    // key that finds no item is refused the same way.
    if (product.IsEmpty() || !RoomFor(hold, product, part.quantity)) {
      Post(kNoRoom, IPlayerMessageQueue::kRed);
      // Newest first, so an item produced twice ends at its oldest snapshot, from before any was
      // added. The input goes back last: if a product is the same item, its snapshot lacks the
      // input units, and restoring it afterwards would remove them again.
      for (auto it = before.rbegin(); it != before.rend(); ++it) it->Restore(hold);
      input.GiveBack(hold);
      return;
    }
    before.emplace_back(hold, product);
    AddProduct(hold, product, part.quantity);
  }
  Post(ScrapyardInteraction::kDone, IPlayerMessageQueue::kGreen);
}

void RecipeInteraction::Post(const char* text, uint32_t argb) const {
  auto* queue = Owner() != nullptr ? Owner()->LookupInterface<IPlayerMessageQueue>() : nullptr;
  if (queue != nullptr) queue->Post(oStringA(text), argb);
}

// --- BrowseInteraction -------------------------------------------------------------------

bool BrowseInteraction::Update(float) {
  const auto* character = Commander().GetInterface<IPlayerCharacter>();
  if (character == nullptr || !character->GetCurrentShip().IsLive()) return false;
  // No recipe list is consulted here, so a page press in either direction only puts item_ back to
  // 0.
  if (Pressed(kNextPage) || Pressed(kPreviousPage)) item_ = 0;
  if (Pressed(kCycle)) Leave();
  return false;
}
