// The front end's data-driven menu and the credits screen.
//
// BasicMenuActivity ("BasicMenu" movie, list set). Record words:
//   0 title (text)          1 items (block of five-word items)
//   2 item count            3 has a back entry (non-zero)
//   4 back label (text, none: "")   5 default item (int32)
//   6 back state (none: 0)
// An item: label (text), description (text), condition kind, condition
// name (text), state to go to. When its movie opens the menu sends
// "SetData" {"title", "items", "hasBack", "backLabel", "defaultItem"} with
// one item {"label", "id" (its index in the record), "selectable" true,
// "description"} for each item the game flow shows, brings the items'
// selectability up to date and sends "Show". Every frame while open it asks
// the flow again for the shown items whose kind is a condition (1-4) and
// sends "SetItemSelectability" with [{"id", "selectable"}] of those that
// changed. "ItemSelected" (i) requests item i's state, "BackPressed" the
// back state; an index outside the items or an empty state requests
// nothing.
//
// PrivateGroupMenuActivity ("BasicMenu" movie, list set). Record words: 0
//   title, 1 has a back entry, 2 back label, 3 the state after a selection,
//   4 the back state. When its movie opens it sends "SetData" with one item
//   {"label" the group's name, "id" the group's id, "selectable" true,
//   "description" ""} for each private group of the commander data, in the
//   groups' order, "defaultItem" 0, then "Show". "ItemSelected" (id) makes
//   the id the flow's match-making group, then requests the selection
//   state; "BackPressed" the back state.
//
// HelpActivity ("Help" movie, back set). Record words: 0 back state, 1
//   show all pages (non-zero), 2 pages (block of four-word pages: title,
//   id, scenario names (a block of text offsets), their count), 3 page
//   count, 4 exit event (text, none: ""). Ready once its movie and the
//   mouse cursor movie are (it asks for the latter). Its open lists every
//   page when all are shown, else each page once for each of its scenario
//   names equal (without case) to the running scenario's; with no page
//   listed it opens nothing and posts the exit event to the game flow (once
//   a start).
//   Open, it holds a mouse cursor request and sends "SetData" {"items":
//   [{"title", "id"}]}; "BackPressed" requests the back state.
//
// CreditsActivity ("Credits" movie, exit set). Record word 0: the exit
// state, requested on "Exit" (none: nothing).
//
// A record whose item block does not lie in the arena leaves the menu not
// ready to start, with the reason. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/request_activities.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class ICommanderDataService;
class IScenarioService;
class IMainGameFlow;
class MenuProxy;

class BasicMenuActivity final : public UiScreenActivity, public IUIListEvents {
 public:
  static constexpr const char* kClassName = "BasicMenuActivity";
  static constexpr const char* kMovie = "BasicMenu";
  static constexpr uint32_t kItemWords = 5;
  // More items than a menu can hold: the record is refused.
  static constexpr uint32_t kMaxItems = 65536;

  struct Item {
    const char* label;
    const char* description;
    uint32_t conditionKind;
    const char* conditionName;
    const StateRecord* state;
  };

  BasicMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~BasicMenuActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<BasicMenuActivity>(); }

  // Asks the flow for the shown items' selectability and sends the changes.
  void UpdateSelectability();

  void OnItemSelected(int32_t item) override;
  void OnLinkSelected(const oStringA& link) override { (void)link; }
  void OnBackPressed() override;

  uint32_t ItemCount() const { return itemCount_; }
  Item ItemAt(uint32_t index) const;
  // Why the record cannot be used ("" when it can).
  const oStringA& RecordFault() const { return recordFault_; }
  const std::vector<uint8_t>& Visible() const { return visible_; }
  const std::vector<uint8_t>& Selectable() const { return selectable_; }

 private:
  // Whether the item's selectability follows a condition of the flow.
  static bool IsConditional(uint32_t kind) { return kind >= 1 && kind <= 4; }
  void SendSelectability(bool conditionalOnly);

  IMainGameFlow* flow_;
  ScreenHandlers handlers_;
  MenuProxy* proxy_ = nullptr;
  const uint32_t* items_ = nullptr;
  uint32_t itemCount_ = 0;
  oStringA recordFault_;
  std::vector<uint8_t> visible_, selectable_;
};

class PrivateGroupMenuActivity final : public UiScreenActivity, public IUIListEvents {
 public:
  static constexpr const char* kClassName = "PrivateGroupMenuActivity";
  static constexpr const char* kMovie = "BasicMenu";

  PrivateGroupMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PrivateGroupMenuActivity() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<PrivateGroupMenuActivity>(); }

  void OnItemSelected(int32_t item) override;
  void OnLinkSelected(const oStringA& link) override { (void)link; }
  void OnBackPressed() override;

 private:
  IMainGameFlow* flow_;
  ICommanderDataService* commanders_;
  ScreenHandlers handlers_;
};

class HelpActivity final : public UiScreenActivity, public IUIBackEvents {
 public:
  static constexpr const char* kClassName = "HelpActivity";
  static constexpr const char* kMovie = "Help";
  static constexpr uint32_t kPageWords = 4;

  HelpActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HelpActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void OpenMovie() override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<HelpActivity>(); }

  void OnBackPressed() override;

  // The pages listed at the last open (indices into the record's pages).
  const std::vector<uint32_t>& Pages() const { return pages_; }

 private:
  void ListPages();
  const uint32_t* Page(uint32_t index) const;

  IMainGameFlow* flow_;
  IScenarioService* scenario_;
  ScreenHandlers handlers_;
  CursorRequestHolder cursor_;
  std::vector<uint32_t> pages_;
  bool exitPosted_ = false;
};

class CreditsActivity final : public UiScreenActivity, public IUIExitEvents {
 public:
  static constexpr const char* kClassName = "CreditsActivity";
  static constexpr const char* kMovie = "Credits";

  CreditsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CreditsActivity() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<CreditsActivity>(); }

  void OnExit() override;
  bool Listening() const { return handlers_.AttachedTo() != nullptr; }

 private:
  ScreenHandlers handlers_;
};

// MultiplayerStatisticsActivity ("MultiplayerStatistics", back set). Record
// word 0: the back state ("BackPressed"). Once its movie is open it sends
// "SetData" with fifteen rows ({"type" 0, "label"} headings, {"type" 1,
// "label", "tally"} counters): credits earned, minutes played, kills
// (deaths, kills, human kills, NPC kills), bounties (claimed, canisters
// cashed in), crimes (the total, attempted murders, murders, thefts), from
// the commander object's character, combat and credit statistics; nothing
// without the object or one of them. No "Show" of its own.
class MultiplayerStatisticsActivity final : public UiScreenActivity, public IUIBackEvents {
 public:
  static constexpr const char* kClassName = "MultiplayerStatisticsActivity";
  static constexpr const char* kMovie = "MultiplayerStatistics";

  MultiplayerStatisticsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MultiplayerStatisticsActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<MultiplayerStatisticsActivity>(); }
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  void OnBackPressed() override;

  bool Listening() const { return handlers_.AttachedTo() != nullptr; }

 private:
  ICommanderDataService* commanders_;
  ScreenHandlers handlers_;
};
