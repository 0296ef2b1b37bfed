#include "game/stationservices/recipe_interactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/player_message_queue.h"
#include "game/interfaces/recipe_lists.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace recipe_interactions_test {
namespace {

using live_station_test::LiveStationWorld;

// A recipe record: mask, cost, the parts {name, quantity}, the quantity.
std::string Record(int32_t cost, const std::vector<std::pair<const char*, uint32_t>>& parts, uint32_t quantity) {
  auto u32 = [](uint64_t v) { return "<U32>" + std::to_string(static_cast<uint32_t>(v)) + "</U32>"; };
  std::string s = "<Block>" + u32(1) + u32(static_cast<uint32_t>(cost)) + u32(parts.size());
  for (const auto& [name, count] : parts) s += u32(ItemKeyOfName(name)) + u32(count);
  return s + u32(quantity) + "</Block>";
}

// An item with words 3-5 empty and its factory (6), scrapyard (7) and
// refinery (8) records, each a record or null.
std::string Recipe(const char* name, const std::string& factory, const std::string& scrapyard,
                   const std::string& refinery) {
  auto or_null = [](const std::string& r) { return r.empty() ? std::string("<Null/>") : r; };
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Null/>" + or_null(factory) + or_null(scrapyard) + or_null(refinery));
}

class WorkshopList final : public IFactoryRecipeList, public IRefineryRecipeList, public IScrapyardRecipeList {
 public:
  uint32_t GetCount() const override { return static_cast<uint32_t>(items.size()); }
  ItemHandle GetItem(uint32_t index) const override { return index < items.size() ? items[index] : ItemHandle(); }
  std::vector<ItemHandle> items;
};

class Messages final : public IPlayerMessageQueue {
 public:
  void Post(const oStringA& text, uint32_t argb) override {
    char colour[16];
    snprintf(colour, sizeof colour, "%08X", argb);
    posted.push_back(std::string(colour) + " " + text.Text());
  }
  std::vector<std::string> posted;
};

class RecipeInteractionsTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    const std::string none;
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(
        items_test::Pack(
            // Factory: 2 Plate + 1 Wire → 1 Hull panel, 100 credits.
            Recipe("HullPanel", Record(100, {{"Plate", 2}, {"Wire", 1}}, 1), none, none) +
            // Refinery: 2 Ore + 1 Flux → 3 Metal.
            Recipe("Metal", none, none, Record(0, {{"Ore", 2}, {"Flux", 1}}, 3)) +
            // Scrapyard: 1 Wreck → 1 Plate, 1 Wire, 4 Slag.
            Recipe("Wreck", none, Record(0, {{"Plate", 1}, {"Wire", 1}, {"Slag", 4}}, 1), none) +
            items_test::Item("Plate", nullptr) + items_test::Item("Wire", nullptr) + items_test::Item("Ore", nullptr) +
            items_test::Item("Flux", nullptr) + items_test::Item("Slag", nullptr)),
        "StationMenu", UIMethodLists::kStationServicesMenu));
    owner.Add<IFactoryRecipeList>(static_cast<IFactoryRecipeList*>(&lists_));
    owner.Add<IRefineryRecipeList>(static_cast<IRefineryRecipeList*>(&lists_));
    owner.Add<IScrapyardRecipeList>(static_cast<IScrapyardRecipeList*>(&lists_));
    owner.Add<IInputManager>(&input_);
    owner.Add<IPlayerMessageQueue>(&messages_);
  }
  void TearDown() override {
    for (Activity* a : made_) {
      a->StopAll();
      a->Destroy();
    }
    made_.clear();
    types_.clear();
    LiveStationWorld::TearDown();
  }
  template <class T>
  T* Open(std::vector<const char*> recipes) {
    lists_.items.clear();
    for (const char* name : recipes) lists_.items.push_back(items->FindItem(name));
    for (Activity* a : made_) a->StopAll();
    auto& type = types_[T::kClassName];
    if (type == nullptr) type = std::make_unique<ActivityType<T>>(T::kClassName, T::kPoolElements);
    auto* made = static_cast<T*>(type->Create(&owner, nullptr, 0));
    if (made == nullptr) return nullptr;
    made_.push_back(made);
    made->StartAll();
    return made;
  }
  // One frame with the action pressed.
  void Press(const char* action) {
    input_[action].presses = 1;
    Step();
    input_.ClearAll();
  }
  // The hold as sorted "name value owned" lines.
  std::vector<std::string> Hold() const {
    std::vector<std::string> out;
    for (const CargoEntry& e : shipPart_->hold.units) {
      out.push_back(std::string(e.line.itemName.Text()) + " " + std::to_string(e.line.value) +
                    (e.ownerObject == player_ ? " own" : " stolen"));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void Fill(const char* name, int count, int32_t value = 50) {
    for (int i = 0; i < count; ++i) shipPart_->hold.Add(name, player_, value);
  }

  WorkshopList lists_;
  input_test::ScriptedInput input_;
  Messages messages_;
  std::map<std::string, std::unique_ptr<ActivityFactory>> types_;
  std::vector<Activity*> made_;
};

// 25 recipes make pages {0-9}, {10-19}, {20-24}; the page actions wrap and
// put the item back to 0, the item actions wrap within the page.
TEST_F(RecipeInteractionsTest, PagesOfTenWrapBothWays) {
  auto* refinery = Open<RefineryInteraction>(std::vector<const char*>(25, "Metal"));
  ASSERT_NE(refinery, nullptr);
  ASSERT_EQ(refinery->Pages().size(), 3u);
  EXPECT_EQ(refinery->Pages()[1].first, 10u);
  EXPECT_EQ(refinery->Pages()[2].first, 20u);
  EXPECT_EQ(refinery->Pages()[2].last, 24u);
  const struct {
    const char* action;
    uint32_t page, item;
  } steps[] = {
      {"PreviousPage", 2, 0}, {"NextItem", 2, 4},     {"PreviousItem", 2, 0}, {"NextItem", 2, 4},
      {"NextPage", 0, 0},     {"PreviousItem", 0, 1}, {"NextItem", 0, 0},     {"NextItem", 0, 9},
      {"PreviousItem", 0, 0}, {"NextPage", 1, 0},     {"NextPage", 2, 0},     {"NextPage", 0, 0},
  };
  for (const auto& step : steps) {
    Press(step.action);
    EXPECT_EQ(refinery->PageIndex(), step.page) << step.action;
    EXPECT_EQ(refinery->ItemIndex(), step.item) << step.action;
  }
  EXPECT_TRUE(machine.named.empty());
  Press("Cycle");
  EXPECT_EQ(machine.named, std::vector<std::string>{"MarketSelectScreen"});
}

// Nothing moves until the ship is live; with no recipes the page and item
// actions and "Select" do nothing, "Cycle" still leaves.
TEST_F(RecipeInteractionsTest, NothingActsWithoutALiveShipOrWithoutRecipes) {
  auto* factory = Open<FactoryInteraction>({"HullPanel", "HullPanel"});
  ASSERT_NE(factory, nullptr);
  commander_->ship = GameObjectHandle();
  Press("PreviousItem");
  Press("Cycle");
  EXPECT_EQ(factory->ItemIndex(), 0u);
  EXPECT_TRUE(machine.named.empty());
  commander_->ship = ship_;
  Press("PreviousItem");
  EXPECT_EQ(factory->ItemIndex(), 1u);

  auto* empty = Open<ScrapyardInteraction>({});
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Pages().empty());
  Fill("Wreck", 1);
  for (const char* action : {"NextPage", "PreviousPage", "NextItem", "PreviousItem", "Select"}) Press(action);
  EXPECT_EQ(empty->PageIndex(), 0u);
  EXPECT_EQ(empty->ItemIndex(), 0u);
  EXPECT_TRUE(messages_.posted.empty());
  EXPECT_EQ(Hold(), std::vector<std::string>{"Wreck 50 own"});
}

// The factory takes its own nine actions, the others all thirteen.
TEST_F(RecipeInteractionsTest, TheFactoryCreatesNineActionsTheOthersThirteen) {
  Open<FactoryInteraction>({});
  EXPECT_EQ(input_.refs.size(), 9u);
  EXPECT_EQ(input_.refs.count("Select"), 1u);
  EXPECT_EQ(input_.refs.count("NextFilter"), 0u);
  Open<NewsInteraction>({});
  EXPECT_EQ(input_.refs.size(), 13u);
  for (const char* name : {"NextFilter", "PrevFilter", "Increment", "Decrement"}) {
    EXPECT_EQ(input_.refs.count(name), 1u) << name;
  }
}

// A made product: the inputs leave the hold, the product comes in at
// price 0, green success; the cost is checked, not charged.
TEST_F(RecipeInteractionsTest, TheFactoryAndRefineryMakeTheirProduct) {
  Fill("Plate", 3, 70);
  Fill("Wire", 1);
  commander_->affordAll = false;
  commander_->credits = 100;
  Open<FactoryInteraction>({"HullPanel"});
  Press("Select");
  EXPECT_EQ(messages_.posted, std::vector<std::string>{"FF00FF00 Success: Construction Complete"});
  EXPECT_EQ(Hold(), (std::vector<std::string>{"HullPanel 0 own", "Plate 70 own"}));
  EXPECT_EQ(commander_->credits, 100);

  messages_.posted.clear();
  shipPart_->hold.units.clear();
  Fill("Ore", 2);
  Fill("Flux", 1);
  Open<RefineryInteraction>({"Metal"});
  Press("Select");
  EXPECT_EQ(messages_.posted, std::vector<std::string>{"FF00FF00 Success: Refining Complete"});
  EXPECT_EQ(Hold(), (std::vector<std::string>{"Metal 0 own", "Metal 0 own", "Metal 0 own"}));
}

// Every refusal leaves the hold as it was, the very units put back (a
// stolen one stays stolen, values kept), and posts one red message.
TEST_F(RecipeInteractionsTest, ARefusalLeavesTheHoldAsItWas) {
  const struct {
    const char* name;
    bool factory;
    int64_t credits;
    int filler;
    const char* message;
  } cases[] = {
      {"second input missing", false, 1000, 0, "FFFF0000 You don't have the required input items"},
      {"credits short", true, 99, 0, "FFFF0000 You can't afford this operation"},
      {"no room for the product", true, 1000, 16, "FFFF0000 You don't have enough cargo room for the output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipPart_->hold.units.clear();
    messages_.posted.clear();
    commander_->affordAll = false;
    commander_->credits = c.credits;
    if (c.factory) {
      Fill("Plate", 1, 80);
      shipPart_->hold.Add("Plate", station_, 120);
      Fill("Wire", 1);
    } else {
      Fill("Ore", 1, 30);
      shipPart_->hold.Add("Ore", station_, 10);
    }
    Fill("Slag", c.filler);
    const std::vector<std::string> before = Hold();
    if (c.factory) {
      Open<FactoryInteraction>({"HullPanel"});
    } else {
      Open<RefineryInteraction>({"Metal"});
    }
    Press("Select");
    EXPECT_EQ(messages_.posted, std::vector<std::string>{c.message});
    EXPECT_EQ(Hold(), before);
  }
}

// The scrapyard consumes its input and adds each product; a product that
// does not fit takes back the products added and returns the input.
TEST_F(RecipeInteractionsTest, TheScrapyardIsAllOrNothing) {
  Fill("Wreck", 2, 900);
  Fill("Slag", 10);
  auto* scrapyard = Open<ScrapyardInteraction>({"Wreck"});
  ASSERT_NE(scrapyard, nullptr);
  // 14 held of 16, one wreck out: the plate and the wire fit, then the 4
  // slag do not; the added wire goes, the stolen wire (also at 0) stays.
  shipPart_->hold.Add("Wire", station_, 0);
  shipPart_->hold.Add("Wire", station_, 0);
  const std::vector<std::string> withWire = Hold();
  Press("Select");
  EXPECT_EQ(messages_.posted, std::vector<std::string>{"FFFF0000 You don't have enough cargo room for the output"});
  EXPECT_EQ(Hold(), withWire);

  messages_.posted.clear();
  shipPart_->hold.units.clear();
  Fill("Wreck", 2, 900);
  Press("Select");
  EXPECT_EQ(messages_.posted, std::vector<std::string>{"FF00FF00 Success: Re-Processing Complete"});
  EXPECT_EQ(Hold(), (std::vector<std::string>{"Plate 0 own", "Slag 0 own", "Slag 0 own", "Slag 0 own", "Slag 0 own",
                                              "Wire 0 own", "Wreck 900 own"}));

  messages_.posted.clear();
  shipPart_->hold.units.clear();
  Press("Select");
  EXPECT_EQ(messages_.posted, std::vector<std::string>{"FFFF0000 You don't have the required input items"});
  EXPECT_TRUE(Hold().empty());
}

// The news and ratings screens: the page actions set the item to 0,
// "Cycle" leaves, each from its own update list.
TEST_F(RecipeInteractionsTest, NewsAndRatingsOnlyLeave) {
  Open<NewsInteraction>({});
  Press("NextPage");
  Press("Cycle");
  EXPECT_EQ(machine.named, std::vector<std::string>{"MarketSelectScreen"});
  Open<RatingsInteraction>({});
  Press("Cycle");
  EXPECT_EQ(machine.named, (std::vector<std::string>{"MarketSelectScreen", "MarketSelectScreen"}));
}

}  // namespace
}  // namespace recipe_interactions_test
