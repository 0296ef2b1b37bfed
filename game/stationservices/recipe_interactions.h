// The station's cargo workshops, screenless interactions driven by named
// input actions: FactoryInteraction builds one product from several
// inputs, RefineryInteraction refines several inputs into one product,
// ScrapyardInteraction re-processes one input into several products. The
// outcome is posted to the player's message queue (red refusals, green
// success).
//
// Recipes are the items of the owner's recipe list (IFactoryRecipeList,
// IRefineryRecipeList, IScrapyardRecipeList); the recipe record is word 6
// (factory), 8 (refinery) or 7 (scrapyard) of the item's definition:
//    0 category mask, 1 cost (int32, sign-extended), 2 part count n,
//    3 .. 2 + 2n the parts {item key, quantity}, 3 + 2n quantity
// Factory and refinery: the parts are the inputs and the quantity the
// units of the recipe's own item made. Scrapyard: the parts are the
// products and the quantity the units of the recipe's own item consumed.
// The cost is checked (the wallet must cover it), not charged: the server
// keeps the wallet.
//
// Recipes are paged ten at a time, the pages fixed at construction from
// the list's count. Each frame, once the commander and its current ship
// are live, the actions pressed that frame act in this order: "NextPage",
// "PreviousPage" (both wrapping, item back to 0), "Select" (run the
// selected recipe), "NextItem" (item down, wrapping to the page's last),
// "PreviousItem" (item up, wrapping to 0), "Cycle" (the owner's state
// machine goes to "MarketSelectScreen"). Every operation is all or
// nothing for the hold: a refused one puts back the very units it took.
//
// NewsInteraction and RatingsInteraction share the frame without recipes:
// while the ship is live the page actions set the item to 0 and "Cycle"
// leaves to "MarketSelectScreen".
//
// Game thread; the update runs in the class's frame-update pass.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "game/stationservices/station_interaction.h"
#include "src/core/input/input_control_ref.h"

class ICargoContainer;
class IRecipeList;

struct RecipePart {
  uint32_t itemKey = 0;
  uint32_t quantity = 0;
};

struct RecipeRecord {
  uint32_t categoryMask = 0;
  int32_t cost = 0;
  std::vector<RecipePart> parts;
  uint32_t quantity = 0;

  // Reads definition word `member` of the item; false when the record is
  // missing or shorter than its part count says.
  static bool Read(const ItemHandle& item, uint32_t member, RecipeRecord* out);
};

// The input actions and the page and item state the workshops and the
// news and ratings screens share.
class RecipeFrameInteraction : public ScreenlessStationInteraction {
 public:
  enum Action : uint32_t {
    kCycle,
    kContextChange,
    kNextItem,
    kPreviousItem,
    kNextPage,
    kPreviousPage,
    kFitModule,
    kUnfitModule,
    kSelect,
    kNextFilter,
    kPrevFilter,
    kIncrement,
    kDecrement,
    kActionCount,
  };
  static const char* const kActionNames[kActionCount];
  static constexpr uint32_t kPageSize = 10;
  static constexpr const char* kLeaveState = "MarketSelectScreen";

  struct Page {
    uint32_t first = 0;
    uint32_t last = 0;
  };

  RecipeFrameInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t actions);
  void Start() override;
  void Stop() override;

  uint32_t PageIndex() const { return page_; }
  uint32_t ItemIndex() const { return item_; }
  const std::vector<Page>& Pages() const { return pages_; }

 protected:
  bool Pressed(Action action) const;
  GameObjectHandle Commander() const;
  bool Leave();
  void BuildPages(uint32_t count);

  std::vector<Page> pages_;
  uint32_t page_ = 0;
  uint32_t item_ = 0;

 private:
  uint32_t actionCount_;
  std::vector<InputControlRef> actions_;
};

class RecipeInteraction : public RecipeFrameInteraction {
 public:
  enum class Kind { kFactory, kRefinery, kScrapyard };
  static constexpr const char* kNoCredits = "You can't afford this operation";
  static constexpr const char* kNoInputs = "You don't have the required input items";
  static constexpr const char* kNoRoom = "You don't have enough cargo room for the output";

  RecipeInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words, Kind kind);
  bool Update(float seconds) override;

 private:
  const IRecipeList* List() const;
  uint32_t Member() const;
  void Run(uint32_t index, const GameObjectHandle& commander);
  void RunMaking(ICargoContainer& hold, const ItemHandle& recipe, const RecipeRecord& record);
  void RunScrapping(ICargoContainer& hold, const ItemHandle& recipe, const RecipeRecord& record);
  void Post(const char* text, uint32_t argb) const;

  Kind kind_;
};

class FactoryInteraction final : public RecipeInteraction {
 public:
  static constexpr const char* kClassName = "FactoryInteraction";
  static constexpr const char* kDone = "Success: Construction Complete";
  FactoryInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : RecipeInteraction(owner, block, words, Kind::kFactory) {}
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<FactoryInteraction>(); }
};

class RefineryInteraction final : public RecipeInteraction {
 public:
  static constexpr const char* kClassName = "RefineryInteraction";
  static constexpr const char* kDone = "Success: Refining Complete";
  RefineryInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : RecipeInteraction(owner, block, words, Kind::kRefinery) {}
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<RefineryInteraction>(); }
};

class ScrapyardInteraction final : public RecipeInteraction {
 public:
  static constexpr const char* kClassName = "ScrapyardInteraction";
  static constexpr const char* kDone = "Success: Re-Processing Complete";
  ScrapyardInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : RecipeInteraction(owner, block, words, Kind::kScrapyard) {}
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ScrapyardInteraction>(); }
};

// The news and ratings screens' shared update.
class BrowseInteraction : public RecipeFrameInteraction {
 public:
  BrowseInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : RecipeFrameInteraction(owner, block, words, kActionCount) {}
  bool Update(float seconds) override;
};

class NewsInteraction final : public BrowseInteraction {
 public:
  static constexpr const char* kClassName = "NewsInteraction";
  using BrowseInteraction::BrowseInteraction;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<NewsInteraction>(); }
};

class RatingsInteraction final : public BrowseInteraction {
 public:
  static constexpr const char* kClassName = "RatingsInteraction";
  using BrowseInteraction::BrowseInteraction;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<RatingsInteraction>(); }
};
