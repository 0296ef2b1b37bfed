/*
 * Chooses targets from plain lists of contacts and tracks how well each contact is known. The
 * contact pickers scan the whole list in any order and answer an index into it, or -1, so an
 * answer holds only while that list is unchanged. IdentificationMap keeps the state between calls:
 * AddSightTime answers a level without storing it, and Report is what stores one.
 */
#include "game/weapons/target_selection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace TargetSelection {

// The ratio is the sine of the angle off the axis. A contact 4 ahead and 3 to the side is 5 away
// and gives 3 / 5 = 0.6; the 1/6 limit is about 9.6 degrees.
float AheadRatio(oVector4 eye, oVector4 forward, oVector4 position) {
  const oVector4 offset = ClearW(position - eye);
  const float distance = Length3f(offset);
  if (!(distance > 0.0f)) return 0.0f;
  const oVector4 axis = Normalise3(ClearW(forward));
  const float along = Dot3f(offset, axis);
  // The axis runs forward from the eye: behind it the nearest point of the
  // axis is the eye itself.
  if (along < 0.0f) return 1.0f;
  const oVector4 across = offset - axis * along;
  return Length3f(across) / distance;
}

bool InSightCone(oVector4 eye, oVector4 forward, oVector4 position, float coneDegrees) {
  constexpr float kDegreesPerRadian = 57.29578f;
  const oVector4 offset = ClearW(position - eye);
  const float distance = Length3f(offset);
  const float length = Length3f(ClearW(forward));
  // Without a direction the angle counts as 0, which lies inside any cone above 0 degrees.
  if (!(distance > 0.0f) || !(length > 0.0f)) return 0.0f < coneDegrees;
  // Dividing by both lengths means forward need not be a unit vector.
  const float cosine = std::clamp(Dot3f(offset, ClearW(forward)) / (distance * length), -1.0f, 1.0f);
  return std::acos(cosine) * kDegreesPerRadian < coneDegrees;
}

float ScanProgress(int32_t level, float sightTime, float level3Time) {
  // Tested first, so an identified contact reads 1 even when the times are unusable.
  if (level >= 3) return 1.0f;
  if (level < 0 || !(level3Time > 0.0f) || !std::isfinite(sightTime)) return 0.0f;
  return std::clamp(sightTime / level3Time, 0.0f, 1.0f);
}

int32_t PickAhead(const std::vector<TargetContact>& contacts, oVector4 eye, oVector4 forward, uint64_t excludeId,
                  float* bestRatio) {
  int32_t best = -1;
  // Starting at the limit makes the one comparison below serve as both threshold and minimum. When
  // nothing qualifies, bestRatio receives this limit.
  float bestValue = kAheadRatio;
  for (size_t i = 0; i < contacts.size(); ++i) {
    const TargetContact& c = contacts[i];
    // The negated comparison also rejects a NaN signal. An excludeId of 0 excludes nothing.
    if (!(c.signal >= 1.0f) || (excludeId != 0 && c.id == excludeId)) continue;
    const bool inside = Length3f(ClearW(c.position - eye)) <= c.rigRadius;
    const float ratio = inside ? 0.0f : AheadRatio(eye, forward, c.position);
    // On equal ratios the earlier contact stays, as when two rigs both hold the eye.
    if (ratio < bestValue) {
      bestValue = ratio;
      best = static_cast<int32_t>(i);
    }
  }
  if (bestRatio != nullptr) *bestRatio = bestValue;
  return best;
}

int32_t Cycle(const std::vector<TargetContact>& contacts, uint64_t currentId, bool next, bool hostileOnly) {
  // One pass finds the neighbours of the current id and both ends, so the list needs no sorting.
  // With ids 30, 10, 20 and current 20, next is 30; from 30 it wraps to 10. The current id need
  // not be present: from 15, next is 20 and previous is 10.
  int32_t after = -1, before = -1, lowest = -1, highest = -1;
  for (size_t i = 0; i < contacts.size(); ++i) {
    const TargetContact& c = contacts[i];
    if (!(c.signal >= 1.0f) || (hostileOnly && !(c.standing <= kHostileStanding))) continue;
    const int32_t index = static_cast<int32_t>(i);
    if (lowest < 0 || c.id < contacts[lowest].id) lowest = index;
    if (highest < 0 || c.id > contacts[highest].id) highest = index;
    if (c.id > currentId && (after < 0 || c.id < contacts[after].id)) after = index;
    if (c.id < currentId && (before < 0 || c.id > contacts[before].id)) before = index;
  }
  if (next) return after >= 0 ? after : lowest;
  return before >= 0 && currentId != 0 ? before : highest;
}

int32_t NearestHostile(const std::vector<TargetContact>& contacts, const std::vector<uint32_t>& hostiles,
                       oVector4 shipPosition) {
  // Squared distances order the same way as distances and save the root.
  auto distance = [&](const TargetContact& c) { return LengthSquared3(ClearW(c.position - shipPosition)).x(); };
  auto nearest = [&](auto&& accept) {
    int32_t best = -1;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < contacts.size(); ++i) {
      if (!accept(contacts[i])) continue;
      const float d = distance(contacts[i]);
      if (best < 0 || d < bestDistance) {
        best = static_cast<int32_t>(i);
        bestDistance = d;
      }
    }
    return best;
  };
  int32_t best = -1;
  float bestDistance = FLT_MAX;
  for (uint32_t index : hostiles) {
    // Indices beyond the contact list are skipped.
    if (index >= contacts.size()) continue;
    const float d = distance(contacts[index]);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int32_t>(index);
      bestDistance = d;
    }
  }
  // A listed hostile wins outright, without the control and location test that the fallbacks
  // apply.
  if (best >= 0) return best;
  auto candidate = [](const TargetContact& c) { return c.hasControl && c.hasLocation; };
  // Each fallback runs only when the one before found nothing, so a distant contact with a threat
  // beats a near one without.
  best = nearest([&](const TargetContact& c) { return candidate(c) && c.threat > 0.0f; });
  if (best < 0) best = nearest([&](const TargetContact& c) { return candidate(c) && c.deployed; });
  if (best < 0) best = nearest(candidate);
  return best;
}

int32_t CycleSubsystem(const std::vector<uint64_t>& list, uint64_t current, bool next) {
  if (list.empty()) return -1;
  const int32_t count = static_cast<int32_t>(list.size());
  int32_t at = -1;
  for (int32_t i = 0; i < count; ++i) {
    // There is no early exit, so a repeated id counts at its last place. If current is absent, at
    // stays -1 and the answer is the first entry for next, the last for previous.
    if (list[i] == current) at = i;
  }
  if (next) return at < 0 ? 0 : (at + 1) % count;
  return at <= 0 ? count - 1 : at - 1;
}

// Works in the view's frame, turns the offset about an axis perpendicular to it and to forward,
// then returns to world space. The distance to the target is kept, and aimPoint is left untouched
// on false.
bool FireGroupAimPoint(const oMatrix44& view, oVector4 targetPosition, float angle, oVector4* aimPoint) {
  const oVector4 offset = ClearW(targetPosition - view.translation);
  const oVector4 d(Dot3f(offset, view.rows[0]), Dot3f(offset, view.rows[1]), Dot3f(offset, view.rows[2]), 0.0f);
  oVector4 n = Normalise3(d);
  // A target at the view's own position has no direction; a result that is not finite is taken as
  // straight ahead.
  if (!std::isfinite(n.x()) || !std::isfinite(n.y()) || !std::isfinite(n.z())) n = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  if (!(n.z() > 0.0f)) return false;
  const oVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
  oVector4 axis(1.0f, 0.0f, 0.0f, 0.0f);
  float offAxis = 0.0f;
  if (n.z() >= 0.0001f) {
    const oVector4 cross = Cross3(n, forward);
    axis = Normalise3(cross);
    if (!std::isfinite(axis.x()) || !std::isfinite(axis.y()) || !std::isfinite(axis.z())) {
      // A target exactly ahead gives no perpendicular axis. Turning about forward itself leaves
      // such a target where it is.
      axis = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    offAxis = std::asin(std::min(1.0f, Length3f(cross)));
  }
  // offAxis is never negative, so the turn has the size of angle. A target 30 degrees off with an
  // angle of 0.1 radians ends about 24.3 degrees off.
  const float turn = std::copysign(angle, offAxis);
  const float c = std::cos(turn);
  const float s = std::sin(turn);
  // Rodrigues: the part along the axis stays, the rest turns.
  const oVector4 turned = d * c + Cross3(axis, d) * s + axis * (Dot3f(axis, d) * (1.0f - c));
  *aimPoint =
      SetW(view.rows[0] * turned.x() + view.rows[1] * turned.y() + view.rows[2] * turned.z() + view.translation, 1.0f);
  return true;
}

int32_t ClassifyContact(const ContactFacts& f) {
  // The signal must exceed 80, and FLT_MAX itself does not count as strong.
  const bool strong = f.radarKnows && f.signalStrength > kIdentifiedSignal && f.signalStrength != FLT_MAX;
  if (f.controlFirstFlag || f.bothIdentifyFlags || strong) return 3;
  // Level 3 is settled first, so police already identified stay at 3. The ship test comes last: a
  // listed contact that is no ship still starts at 1, not -1.
  if (f.police || f.commsContact || f.listedPilot) return 1;
  return f.isShip ? 0 : -1;
}

}  // namespace TargetSelection

// Unlike Report and AddSightTime this creates no entry. The pointer is good until that entry is
// erased, so do not hold it across Prune.
const IdentificationMap::Entry* IdentificationMap::Find(uint64_t contact) const {
  auto it = entries_.find(contact);
  return it != entries_.end() ? &it->second : nullptr;
}

bool IdentificationMap::Report(uint64_t contact, int32_t n) {
  // An unknown contact gets an entry at level 0 here, even when the call then answers false.
  Entry& entry = entries_[contact];
  if (entry.level == -1 || entry.level >= n) return false;
  entry.level = n;
  // From level 0, reporting 2 stores it and answers false, 3 then answers true, and a second 3
  // answers false.
  return n > 2;
}

int32_t IdentificationMap::AddSightTime(uint64_t contact, float dt, const float levelTimes[3]) {
  Entry& entry = entries_[contact];
  entry.sightTime += dt;
  // Checked from the top so the highest level reached wins: with times 1, 3 and 6, a sight time of
  // 3.5 answers 2.
  for (int32_t level = 3; level >= 1; --level) {
    if (entry.sightTime >= levelTimes[level - 1]) return level;
  }
  return 0;
}

void IdentificationMap::Keep(uint64_t contact, const GameObjectHandle& handle) {
  auto it = entries_.find(contact);
  // An unknown id is ignored, so the entry must exist before its handle can be kept.
  if (it != entries_.end() && !it->second.contact.IsSet()) it->second.contact = handle;
}
