// MultiplayerOptionsActivity: the ship and start choice of a multiplayer
// game on "MultiplayerOptions" (multiplayer options set).
//
// Record words: 0 ships (block of five-word entries: item name (text),
// variant (text), label (text), description (text), cost (int32)), 1 ship
// count, 2 starts (block of 80-byte entries, below), 3 start count, 4 the
// state after a choice, 5 the state of button 1, 6 the back state, 7 the
// text-input state (states 0: none). A block outside the arena leaves the
// screen not ready with the reason.
//
// Start entry (80 bytes): 0 label (text), 4 description (text), 8 icon
// (text), 12 reserved, 16 the system's body reference (64 bits), 24 the
// position (three doubles, metres from the body), 48 the orientation as a
// rotation vector (three doubles, axis times angle in radians), 72 the flag
// (byte; 1 set), 76 a further index (the record's second word).
//
// Shown, it sends "SetData" with the ships and the starts (ScreenPayloads::
// SendShipScenarioChoice) at the indices of the generic parameters
// "ShipSelect" and "ScenarioSelect", each held inside its list, with the
// commander's name and 9999999 credits when the player's object offers
// IPlayerCharacter (no name and 0 otherwise). "ItemSelected" (ship, start)
// with both inside their lists hands the start place and the ship to the
// player's character and goes to the state after a choice; indices outside
// the lists change nothing (logged). "ButtonPressed" 1 goes to the state of
// button 1, "BackPressed" to the back state, "TextInputBegin" to the
// text-input state when one is given.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "galaxy/systems/player_character.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"
#include "src/core/text/string.h"

class GenericParamTable;
class ICommanderDataService;

class MultiplayerOptionsActivity final : public UiScreenActivity, public IUIMultiplayerOptionsEvents {
 public:
  static constexpr const char* kClassName = "MultiplayerOptionsActivity";
  static constexpr const char* kMovie = "MultiplayerOptions";
  static constexpr uint32_t kShipWords = 5;
  static constexpr uint32_t kStartWords = 20;
  static constexpr int64_t kShownCredits = 9999999;

  MultiplayerOptionsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MultiplayerOptionsActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<MultiplayerOptionsActivity>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;

  void OnItemSelected(int32_t ship, int32_t start) override;
  void OnButtonPressed(int32_t button) override;
  void OnBackPressed() override;
  void OnTextInputBegin() override;
  void OnTextInputEnd() override {}
  void OnSelectionBoxIndexChanged(const oStringA& box, int32_t index) override {
    (void)box;
    (void)index;
  }

  bool Listening() const { return handlers_.AttachedTo() != nullptr; }
  // The start place of a start entry as the character takes it.
  static StartingLocationRecord StartPlace(const uint32_t* entry);

 private:
  void GoTo(uint32_t word);
  int32_t IntParam(const char* name) const;

  ICommanderDataService* commanders_;
  GenericParamTable* params_;
  const uint32_t* ships_ = nullptr;
  uint32_t shipCount_ = 0;
  const uint32_t* starts_ = nullptr;
  uint32_t startCount_ = 0;
  oStringA recordFault_;
  ScreenHandlers handlers_;
};
