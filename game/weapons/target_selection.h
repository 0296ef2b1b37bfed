// The rules by which a ship picks and identifies its targets, apart from
// where the contacts come from:
//   AheadRatio / PickAhead  the contact nearest the view's forward axis,
//                           by its distance from the axis over its distance
//                           from the eye, below 1/6;
//   Cycle                   the next or previous contact by object id,
//                           wrapping (hostile variants: standing -80 or
//                           below);
//   NearestHostile          the nearest of the hostile set, else of the
//                           contacts with a control state: threat first,
//                           then deployed hardpoints, then any;
//   CycleSubsystem          the next or previous entry of a target's
//                           subsystem list, wrapping;
//   ClassifyContact         the identification level a contact starts at;
//   InSightCone             whether a contact lies within the sight cone
//                           about the view's forward axis;
//   ScanProgress            how far a contact's identification has got;
//   IdentificationMap       the levels and sight times per contact: a level
//                           only rises, a non-ship keeps -1, and the first
//                           level above 2 tells the contact once.
// Pure values: the targeting component runs them on the game thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <iterator>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

struct TargetContact {
  GameObjectHandle handle;
  uint64_t id = 0;
  oVector4 position = oVector4::Zero();
  float rigRadius = 0.0f;
  float signal = 0.0f;    // contacts below 1 are not selectable
  float standing = 0.0f;  // the radar's standing of the contact
  bool hasControl = false;
  bool hasLocation = true;
  float threat = 0.0f;
  bool deployed = false;
};

namespace TargetSelection {
inline constexpr float kAheadRatio = 0.16666667f;
inline constexpr float kHostileStanding = -80.0f;
inline constexpr float kIdentifiedSignal = 80.0f;

// The contact's distance from the forward axis (the half-line ahead of the
// eye) over its distance from the eye: 0 on the axis, 1 for a contact
// behind the eye; a contact at the eye gives 0.
float AheadRatio(oVector4 eye, oVector4 forward, oVector4 position);
// The index of the contact with signal at least 1 and the smallest ratio
// below kAheadRatio that is not the excluded id; contacts whose rig radius holds
// the eye skip the ratio test (ratio 0). -1 when none.
int32_t PickAhead(const std::vector<TargetContact>& contacts, oVector4 eye, oVector4 forward, uint64_t excludeId,
                  float* bestRatio = nullptr);
// The next (or previous) contact after (before) the current id, by id,
// wrapping; the first (last) one when current is 0 or not found. Only
// contacts with signal at least 1, and with hostileOnly a standing of -80
// or below. -1 when none qualifies.
int32_t Cycle(const std::vector<TargetContact>& contacts, uint64_t currentId, bool next, bool hostileOnly);
// The index of the nearest hostile: of `hostiles` (indices into contacts)
// when any; else among the contacts with a control state and a location,
// the nearest with a threat above 0, else the nearest with deployed
// hardpoints, else the nearest. -1 when none.
int32_t NearestHostile(const std::vector<TargetContact>& contacts, const std::vector<uint32_t>& hostiles,
                       oVector4 shipPosition);
// The next or previous subsystem (by object id) from the current one's
// last place in the list; -1 for an empty list.
int32_t CycleSubsystem(const std::vector<uint64_t>& list, uint64_t current, bool next);

// The fire group's aim point: the target's position seen from the view
// (rows right, up, forward, then the position), turned towards the view's
// forward axis by the group's largest aim angle (radians). False when the
// target is not ahead of the view.
bool FireGroupAimPoint(const oMatrix44& view, oVector4 targetPosition, float angle, oVector4* aimPoint);

// True when the angle between the forward axis and the direction from the
// eye to the position is below the cone angle (degrees); a position at the
// eye lies straight ahead.
bool InSightCone(oVector4 eye, oVector4 forward, oVector4 position, float coneDegrees);

// The identification of a contact from 0 to 1: a known contact (level 3)
// is complete, one that is not a ship never starts, otherwise its sight
// time over the level-3 time (0 without a positive level-3 time).
float ScanProgress(int32_t level, float sightTime, float level3Time);

// What classifies a new contact.
struct ContactFacts {
  bool controlFirstFlag = false;
  bool bothIdentifyFlags = false;
  bool radarKnows = false;
  float signalStrength = 0.0f;
  bool police = false;
  bool commsContact = false;
  bool listedPilot = false;
  bool isShip = true;
};
int32_t ClassifyContact(const ContactFacts& facts);
}  // namespace TargetSelection

// Keyed by the contacts' object ids; each entry keeps its contact's handle
// (the first one given) so that contacts gone can be dropped.
class IdentificationMap {
 public:
  struct Entry {
    float sightTime = 0.0f;
    int32_t level = 0;
    GameObjectHandle contact;
  };

  bool Contains(uint64_t contact) const { return entries_.count(contact) != 0; }
  const Entry* Find(uint64_t contact) const;
  // Stores -1 for a contact that is not a ship.
  void MarkNotShip(uint64_t contact) { entries_[contact].level = -1; }
  // Raises the level to n unless it is -1 or already n or more; true when
  // the contact is to be told it was identified (n above 2, first raised
  // there).
  bool Report(uint64_t contact, int32_t n);
  // Adds sight time; answers the level the time reaches (0 to 3) by the
  // three sight times.
  int32_t AddSightTime(uint64_t contact, float dt, const float levelTimes[3]);
  // The entry of that id keeps the handle unless it holds one already.
  void Keep(uint64_t contact, const GameObjectHandle& handle);
  // Drops the entries for which gone(id, entry) answers true.
  template <class Gone>
  void Prune(Gone gone) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = gone(it->first, it->second) ? entries_.erase(it) : std::next(it);
    }
  }
  size_t Size() const { return entries_.size(); }

 private:
  std::unordered_map<uint64_t, Entry> entries_;
};
