// The station menu activities on the "StationMenu" movie.
//
// StationMenuActivity shows the docked station's menu from its data block
// (words after the machine's first word: 1 the title, 2 the items, a
// pointer to 20-byte entries {label, description, kind, condition, state},
// 3 their count, 4 the back state, 5 the back label, 6 the default item, 7
// the item to select on opening, 8 the welcome state, 9 the hide-header
// code, a byte): "SetMenuData" with the listed items (an entry of kind 3
// with a condition only while the owner's Boolean game parameter of that
// name is set), the header of the player's live ship ("SetCommanderName",
// "SetShip", "SetHull" with the hull's integrity, "SetFuelLevels",
// "SetCredits", "SetFactionInfo" with the name of the docked station's
// faction or "none" as its third text, "SetLocation" with the name, the
// system and the controlling faction of the body the ship is at (its
// location texts), "SetRank" with the commander's
// combat rank), then "PlayWelcomeAnim" when the menu has a welcome state
// (or the selection of the item to select, when it names one) or else
// "Show". Every frame it keeps the clock current
// ("SetTime" with the seconds of the day, "SetDate" when the day changes)
// from the server time. The movie's "ItemSelected" marks the item toggled,
// clears the selection ("SetSelectedItem" -1) and goes to its state;
// "BackPressed" goes to "Idle" when the header is hidden, else to the back
// state; "WelcomeAnimComplete" goes to the welcome state.
//
// StationMenuJustWaitActivity shows the same movie without filling it or
// taking its choices.
//
// Both are MenuInputListeners of the station's services: SetInputEnabled
// calls the movie's "SetInputEnabled" with the flag (nothing while there
// is no movie or it lacks the method); the menu holds the focus while
// its movie says so ("HoldingFocus"), the waiting menu never.
//
// A movie that lacks the menu's methods never starts ("movie StationMenu
// lacks its panel methods"). Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/gameflow/station_menu_data.h"
#include "game/interfaces/menu_input_listener.h"

class StationMenuActivity final : public UiScreenActivity, public MenuInputListener, private IStationMenuMovie {
 public:
  static constexpr const char* kClassName = "StationMenuActivity";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr uint32_t kFactoryKey = 0x46EC8CE9u;
  static constexpr uint32_t kPoolBlock = 20;
  // The data block's words (after the machine's first word).
  enum Word : uint32_t {
    kTitle = 1,
    kItems = 2,
    kItemCount = 3,
    kBackState = 4,
    kBackLabel = 5,
    kDefaultItem = 6,
    kSelectedItem = 7,
    kWelcomeState = 8,
    kHideHeader = 9,
  };

  StationMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~StationMenuActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Fills the menu and its header and makes the opening move.
  void OnMovieOpened() override;
  // The clock; never leaves the update list.
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<StationMenuActivity>(); }

  // "SetMenuData"'s object ("title", "items", "hasBack", "backLabel",
  // "defaultItem", "hideHeader").
  UIRef<UIDataObject> BuildMenuObject() const;
  bool HoldingFocus() const { return handlers_.holdingFocus; }

  // MenuInputListener.
  void SetInputEnabled(bool enabled) override;
  bool IsHoldingFocus() const override { return handlers_.holdingFocus; }

 private:
  class MenuHandlers final : public IUIStationServicesEvents, public IUIHoldingFocusEvents, public UIInterfaceListener {
   public:
    explicit MenuHandlers(StationMenuActivity* activity);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }

    void OnWelcomeAnimComplete() override;
    void OnItemSelected(int32_t item) override;
    void OnBackPressed() override;
    // The station's services answer the rest of the movie's events.
    void OnHoldingFocus(bool holding) override { holdingFocus = holding; }

    bool holdingFocus = false;

   private:
    UIHandlerTable table_;
    StationMenuActivity* activity_;
  };

  // IStationMenuMovie.
  void SetMenuItemToggled(bool toggled, int32_t index) override;
  void SetSelection(int32_t index) override;

  const char* Text(uint32_t word) const;
  void SendHeader();
  StationMenuRoutes Routes() const;

  MenuHandlers handlers_;
  StationMenuClock clock_;
  bool listening_ = false;
};

class StationMenuJustWaitActivity final : public UiScreenActivity, public MenuInputListener {
 public:
  static constexpr const char* kClassName = "StationMenuJustWaitActivity";
  static constexpr uint32_t kFactoryKey = 0x8FDC03C4u;
  static constexpr uint32_t kPoolBlock = 1;

  StationMenuJustWaitActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // "Show", nothing else.
  void OnMovieOpened() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<StationMenuJustWaitActivity>(); }

  // MenuInputListener.
  void SetInputEnabled(bool enabled) override;
  bool IsHoldingFocus() const override { return false; }
};
