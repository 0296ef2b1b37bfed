// SelectedTarget: the target panel's step that follows the ship's target.
// A new target first clears both movies' target read-outs, the popup and
// the target marker, so it always arrives as "ClearTarget" followed by a
// full "SetTarget". Then each update gathers the target's details (name,
// type, legal status, scan progress, faction, rank, distance,
// relationship, hull and shields, as far as the scan level shows them) and
// sends what changed: "SetTarget" to the gauge movie when the details
// changed and to the external movie on every tab but 0 (also when the tab
// was just opened), the target marker when what it shows changed, and
// "SetTargetDamage" when hull or shields changed. A known target that
// deploys its hardpoints posts one message each time it does.
//
// No target, or a supercruise wake while in supercruise, is shown as a
// place instead (the cruise information).
//
// Peer data is checked: names other pilots choose are cut and cleaned,
// values that are not finite are sent as 0, a legal class outside 1, 2
// and 4 reads 1, and at most four mining elements are read. Game thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/frontend/location_texts.h"
#include "game/hud/target_shields.h"
#include "game/interfaces/cruise_record.h"
#include "src/core/text/string.h"

class ExternalDataPanelProxy;
class GaugePanelProxy;
class HudCruiseInfo;
class IIndicatorPanel;
class IShipMessages;

// The details of the target as last sent (and as gathered).
struct TargetDetails {
  bool present = false;
  TargetShields shields;  // shown, last collected, timer and rates
  float hull = 0.0f;
  oStringA type;
  oStringA name;
  oStringA legalStatus;
  oStringA faction;
  int32_t legalStatusEnum = 1;
  float scanProgress = -0.1f;
  int32_t scanLevel = -1;
  bool scanInProgress = false;
  int32_t relationship = 1;
  bool surgeDetected = false;
  bool hyperspacing = false;
  float distance = 0.0f;
  oStringA rankString;
  int32_t rankIndex = -1;
};

// What the texts, the contact information and the target's interfaces
// give for the target. The type, name and rank are the contact texts
// (the name already cleaned, or "$DerelictShip;"); the faction's name and
// the mining items are cleaned here, and so is the name where it goes
// into a message's parameter.
struct TargetFacts {
  oStringA type;
  oStringA name;
  oStringA rankText;
  int32_t rankIndex = -1;
  bool hasFaction = false;
  oStringA factionName;
  bool present = false;
  float hull = 0.0f;
  std::vector<ShieldEntry> shields;
  int32_t bountyClass = 1;  // 1 none or not applicable, 2 clean, 4 wanted
  // A mining chunk's contents: item name and proportion (0 to 1).
  std::vector<std::pair<oStringA, float>> mining;
  int32_t relationship = 3;
  bool hasDrive = false;
  float chargeTime = 0.0f;
  bool driveEngaged = false;
  float distance = 0.0f;
};

// The ship's target as the step reads it, and the neighbours it tells.
class ISelectedTargetSource {
 public:
  virtual ~ISelectedTargetSource() = default;
  // The target's object id; 0 for none.
  virtual uint64_t Target() const = 0;
  // The target is a supercruise wake that stays in this system, and the
  // ship is in supercruise.
  virtual bool IsLocalWakeInSupercruise() const = 0;
  virtual bool HardpointsDeployed() const = 0;
  virtual float ScanProgress() const = 0;
  virtual int32_t ScanLevel() const = 0;
  virtual void Gather(TargetFacts* out) const = 0;
  // The place and cruise data the cruise information shows.
  virtual void CruiseData(LocationInfo* location, CruiseRecord* cruise) const = 0;
  // The audio's target; 0 for none.
  virtual void TellAudioTarget(uint64_t target) = 0;
};

class SelectedTarget {
 public:
  static constexpr float kSurgeWindow = 10.0f;

  struct Result {
    bool switched = false;
    bool shownAsPlace = false;
  };

  void SetMarkerId(int32_t id) { markerId_ = id; }
  // After binding: the next update sends everything.
  void Reset();
  Result Update(float elapsed, int32_t tab, bool tabChanged, ISelectedTargetSource& source,
                ExternalDataPanelProxy* external, GaugePanelProxy* gauge, IIndicatorPanel* markers,
                IShipMessages* messages, HudCruiseInfo* cruise);

  // The details of the target from the facts, the scan and what was last
  // sent.
  static TargetDetails Gather(const TargetFacts& facts, float scanProgress, int32_t scanLevel, float elapsed,
                              const TargetDetails& last);
  // The same into a record whose lists are reused.
  static void Gather(const TargetFacts& facts, float scanProgress, int32_t scanLevel, float elapsed,
                     const TargetDetails& last, TargetDetails* out);

  const TargetDetails& LastSent() const { return last_; }
  bool MarkerActive() const { return markerActive_; }
  void DeactivateMarker() { markerActive_ = false; }

 private:
  uint64_t previous_ = 0;
  bool seen_ = false;
  bool hardpoints_ = false;
  bool markerActive_ = false;
  int32_t markerId_ = -1;
  TargetDetails last_;
  // Reused from update to update.
  TargetFacts facts_;
  TargetDetails next_;
};
