// DebugOptionsScreenActivity: the developers' start choices on
// "OptionsScreen" (options set): a flight control scheme, a starting ship
// and a start location, applied when the screen leaves.
//
// Record words: 0 the state to go to on "Save", 1 starts (block of 72-byte
// entries, below), 2 start count, 3 ships (block of ship-name texts), 4
// ship count. A block outside the arena leaves the screen not ready with
// the reason.
//
// Start entry (72 bytes): 0 name (text), 4 not read, 8 the star system's
// name (text, looked up with IGalacticRegion::FindSystemByName), 12 the
// body index (9 bits used: bits 55-63 of the body address), 16 the
// position (three doubles), 40 the orientation as a rotation vector (three
// doubles, axis times angle in radians), 64 the flag word (16 bits; 1 set),
// 66 not read.
//
// Shown, it sends "SetData" {"title" "DEBUG OPTIONS", "optionsList"} with
// three combo rows, each with an empty description, then "Show":
//   "Flight Control Scheme" (id 0): the input manager's control groups whose
//     names are at least 6 characters long and contain "flight", in the
//     manager's order, at the game flow's scheme name (text A; the same
//     text ignoring case), else 0;
//   "Starting Ship" (id 2): the ship names at the first one equal to the
//     game flow's starting ship name (text B) ignoring case, else 0;
//   "Start Location" (id 1): the start names at the first entry whose body
//     address is the flow's stored start's, whose position lies less than
//     100 from the stored position, and whose flag word is 1 exactly when
//     the flow's start flag (flag C) is set, else 0.
// The shown rows are the three choices until "UintOptionChanged" kinds 0
// (scheme), 1 (start) and 2 (ship) change them; other kinds change nothing.
//
// "Save" goes to the record's state and leaves the choices to be applied;
// "Cancel" drops them and returns. A screen that leaves any other way
// applies them too. Applying (ApplyChoices): the chosen scheme becomes the
// flow's text A; when the flow holds a stored start, that start, its flag
// and its two ship texts are handed over and the stored start is cleared;
// otherwise the chosen start entry and the chosen ship name (with the
// variant "<name>_Default") are. The player's character (when its object is
// going live or later) takes the place and the ship; the flow's start
// randomness is set to zero. A choice outside its list, or a start whose
// system is not known, is skipped (logged once).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/systems/player_character.h"
#include "game/screens/options_screens.h"
#include "src/core/text/string.h"

class IGalacticRegion;
class IInputManager;
class IMainGameFlow;

class DebugOptionsScreenActivity final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "DebugOptionsScreenActivity";
  static constexpr const char* kTitle = "DEBUG OPTIONS";
  static constexpr uint32_t kStartWords = 18;
  // A start entry matches the stored start within this distance.
  static constexpr double kMatchDistance = 100.0;

  DebugOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<DebugOptionsScreenActivity>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;

  void OnMovieOpened() override;
  void OnMovieClosing() override;
  void OnSave() override;
  void OnCancel() override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;

  // Hands the three choices over (the closing step runs it while `saved`).
  void ApplyChoices();

  const std::vector<oStringA>& Names() const { return names_; }
  uint32_t NameChoice() const { return nameChoice_; }
  uint32_t LocationChoice() const { return locationChoice_; }
  uint32_t ShipChoice() const { return shipChoice_; }
  bool Saved() const { return saved_; }

 private:
  // The body-frame start of an entry; false when its system is not known.
  bool StartOfEntry(const uint32_t* entry, StartingLocationRecord* record) const;
  uint32_t ShownScheme() const;
  uint32_t ShownShip() const;
  uint32_t ShownStart() const;

  IInputManager* input_;
  IMainGameFlow* flow_;
  ICommanderDataService* commanders_;
  IGalacticRegion* regions_;
  const uint32_t* starts_ = nullptr;
  uint32_t startCount_ = 0;
  const uint32_t* ships_ = nullptr;
  uint32_t shipCount_ = 0;
  oStringA recordFault_;
  std::vector<oStringA> names_;
  uint32_t nameChoice_ = 0;
  uint32_t locationChoice_ = 0;
  uint32_t shipChoice_ = 0;
  bool saved_ = true;
};
