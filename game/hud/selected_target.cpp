/*
 * Follows the ship's target from one update to the next and sends the gauge movie, the external
 * movie, the marker and the message channel what differs from last time. Update takes the target
 * id from the source, then either hands over to the cruise information or gathers a fresh record
 * in next_. That record is built from the raw facts, the scan state and last_, because scan
 * progress and shields both depend on the previous reading. The comparison helpers then decide
 * which calls go out, and a final swap makes the new record the one to compare with.
 */
#include "game/hud/selected_target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/contact_texts.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/value_keys.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/ship_messages.h"

namespace hud_selected_target {

constexpr const char* kScanInProgress = "$TARGET_PANEL_scan_in_progress;";
constexpr const char* kUnknown = "$INT_PANEL_status_crime_unknown;";
constexpr const char* kClean = "$INT_PANEL_status_crime_clean;";
constexpr const char* kWanted = "$INT_PANEL_status_crime_wanted;";
constexpr const char* kNoFaction = "$faction_none;";
constexpr uint32_t kMiningElements = 4;

// The proportion becomes a percentage with six decimals: 0.25 gives "25.000000". Even the largest
// float times 100 needs fewer than 64 characters in this format, so the number is not cut short.
oStringA MiningElement(const oStringA& item, float proportion) {
  char number[64];
  std::snprintf(number, sizeof number, "%.6f", static_cast<double>(FiniteOrZero(proportion)) * 100.0);
  oStringA text("$MiningChunk_contents_element:#content=");
  text.Append(ContactTexts::SanitisedName(item));
  text.Append(":#proportion=");
  text.Append(number);
  text.AppendChar(';');
  return text;
}

// The type stands in when the name is empty, so the marker still has a label for a target without
// a name.
UIValueRef MakeTargetMarker(int32_t uid, const TargetDetails& r) {
  return UIData::MakeContactListRow(static_cast<uint32_t>(uid), r.relationship, FormatDistanceKey(true, r.distance),
                                    r.surgeDetected, r.hyperspacing, r.name.Length() != 0 ? r.name : r.type,
                                    r.rankIndex);
}

// The legal status text is not compared itself. Unless mining contents replace it, it follows from
// legalStatusEnum and scanInProgress, which are both compared. Distance is compared exactly, so a
// target that moves at all counts as changed.
bool DetailsChanged(const TargetDetails& a, const TargetDetails& b) {
  return a.name != b.name || a.type != b.type || a.legalStatusEnum != b.legalStatusEnum ||
         a.scanInProgress != b.scanInProgress || a.distance != b.distance || a.rankIndex != b.rankIndex ||
         a.faction != b.faction;
}

// Surge and hyperspacing count only when they come on. Their going off is carried by the next
// marker update that something else causes, such as a new distance.
bool MarkerChanged(const TargetDetails& r, const TargetDetails& last) {
  return r.relationship != last.relationship || r.name != last.name || r.type != last.type ||
         r.distance != last.distance || r.rankIndex != last.rankIndex || (r.surgeDetected && !last.surgeDetected) ||
         (r.hyperspacing && !last.hyperspacing);
}

// A hull comparison that is false (also for a value that is not a number)
// counts as a change.
bool DamageChanged(const TargetDetails& r, const TargetDetails& last) {
  return r.present != last.present || !(r.hull == last.hull) || r.shields.shields != last.shields.shields;
}

}  // namespace hud_selected_target

// Clearing seen_ makes the next update run its clearing steps even with no target, where the id 0
// equals previous_ and does not count as a switch. The marker id is kept.
void SelectedTarget::Reset() {
  seen_ = false;
  previous_ = 0;
  hardpoints_ = false;
  markerActive_ = false;
  last_ = TargetDetails();
}

TargetDetails SelectedTarget::Gather(const TargetFacts& facts, float scanProgress, int32_t level, float elapsed,
                                     const TargetDetails& last) {
  TargetDetails r;
  Gather(facts, scanProgress, level, elapsed, last, &r);
  return r;
}

// The output must be a different record from last: its shield lists are cleared before last's are
// copied, and its scan progress is overwritten before the comparison. The scan level decides what
// is filled in; a text the level does not provide stays empty.
void SelectedTarget::Gather(const TargetFacts& facts, float scanProgress, int32_t level, float elapsed,
                            const TargetDetails& last, TargetDetails* out) {
  namespace st = hud_selected_target;
  TargetDetails& r = *out;
  // Every field back to its default; the lists keep their room.
  r.present = false;
  r.shields.shields.clear();
  r.shields.lastShields.clear();
  r.shields.timer = 0.0f;
  for (float& rate : r.shields.rates) rate = 0.0f;
  r.hull = 0.0f;
  r.type = oStringA();
  r.name = oStringA();
  r.legalStatus = oStringA();
  r.faction = oStringA();
  r.rankString = oStringA();
  r.rankIndex = -1;
  r.scanProgress = FiniteOrZero(scanProgress);
  r.scanLevel = level;
  // Progress counts as running only while it rises between two gathers. A fresh record starts at
  // -0.1, so a new target at level 0 with progress 0 reads as in progress once; the next gather
  // compares 0 with 0 and the texts turn to unknown.
  r.scanInProgress = r.scanProgress > last.scanProgress && level != -1 && level != 3;
  const oStringA scanText(r.scanInProgress ? st::kScanInProgress : st::kUnknown);
  r.type = facts.type;

  // Levels 1 to 3 give the real rank. At level -1 the text stays empty and the index -1, while
  // level 0 shows the scan text with index -1.
  if (level == 0) {
    r.rankString = scanText;
  } else if (level >= 1 && level <= 3) {
    r.rankString = facts.rankText;
    r.rankIndex = facts.rankIndex;
  }
  // Unlike the rank, the name is also given at level -1, so only level 0 hides it behind the scan
  // text.
  if (level == 0) {
    r.name = scanText;
  } else if (level >= -1 && level <= 3) {
    r.name = facts.name;
  }
  if (level >= 0 && level <= 2) {
    r.faction = scanText;
  } else if (level == 3) {
    r.faction = facts.hasFaction ? ContactTexts::SanitisedName(facts.factionName) : oStringA(st::kNoFaction);
  }
  // The shield state is carried over from the last record first, since Extrapolate continues from
  // its lists, timer and rates. At levels 0 and 1 nothing is carried, so present stays false and
  // the shield lists stay empty.
  if (level == -1 || level == 2 || level == 3) {
    r.present = facts.present;
    r.hull = FiniteOrZero(facts.hull);
    r.shields.shields.assign(last.shields.shields.begin(), last.shields.shields.end());
    r.shields.lastShields.assign(last.shields.lastShields.begin(), last.shields.lastShields.end());
    r.shields.timer = last.shields.timer;
    std::copy(std::begin(last.shields.rates), std::end(last.shields.rates), std::begin(r.shields.rates));
    r.shields.Extrapolate(facts.shields, elapsed);
  }
  // The enum is 0 while levels 0 to 2 show the scan text, and 1 with an empty text for levels
  // outside 0 to 3, which includes -1.
  if (level < 0 || level > 3) {
    r.legalStatusEnum = 1;
  } else if (level <= 2) {
    r.legalStatusEnum = 0;
    r.legalStatus = scanText;
  } else {
    // Class 3, for example, becomes 1, and class 1 leaves the text empty.
    const int32_t bountyClass = facts.bountyClass == 2 || facts.bountyClass == 4 ? facts.bountyClass : 1;
    r.legalStatusEnum = bountyClass;
    if (bountyClass == 2) r.legalStatus = oStringA(st::kClean);
    if (bountyClass == 4) r.legalStatus = oStringA(st::kWanted);
  }
  // Mining contents overwrite the texts in this order, whatever the scan level put there. Two
  // items replace the name and the legal status and leave faction and rank alone. The legal enum
  // and the rank index are not touched, so this must come after the steps above.
  oStringA* const replaced[st::kMiningElements] = {&r.name, &r.legalStatus, &r.faction, &r.rankString};
  for (uint32_t i = 0; i < facts.mining.size() && i < st::kMiningElements; ++i) {
    *replaced[i] = st::MiningElement(facts.mining[i].first, facts.mining[i].second);
  }
  // Values outside 0 to 3 read as 3, which is also the default in TargetFacts.
  r.relationship = facts.relationship >= 0 && facts.relationship <= 3 ? facts.relationship : 3;
  const float charge = FiniteOrZero(facts.chargeTime);
  // Both ends are excluded: a charge time of 0 or of exactly 10 shows no surge, 9.9 does. A value
  // that is not finite has become 0 and so shows none.
  r.surgeDetected = facts.hasDrive && charge > 0.0f && charge < kSurgeWindow;
  r.hyperspacing = facts.hasDrive && facts.driveEngaged;
  r.distance = FiniteOrZero(facts.distance);
}

// The movies, markers, messages and cruise information may each be null and are then skipped; the
// source is required. The clearing steps come before anything is gathered or sent, so a new target
// does not mix with the previous one's read-outs.
SelectedTarget::Result SelectedTarget::Update(float elapsed, int32_t tab, bool tabChanged,
                                              ISelectedTargetSource& source, ExternalDataPanelProxy* external,
                                              GaugePanelProxy* gauge, IIndicatorPanel* markers, IShipMessages* messages,
                                              HudCruiseInfo* cruise) {
  namespace st = hud_selected_target;
  Result result;
  const uint64_t target = source.Target();
  const bool wake = target != 0 && source.IsLocalWakeInSupercruise();
  result.switched = target != previous_;
  if (result.switched || !seen_) {
    seen_ = true;
    previous_ = target;
    // Without this, the new target's shields would be extrapolated from the old target's, and its
    // scan progress compared with the old one's.
    last_ = TargetDetails();
    if (gauge != nullptr) gauge->ClearTarget();
    if (external != nullptr) external->ClearTarget();
    source.TellAudioTarget(target);
    if (external != nullptr) external->HidePopup();
    if (markers != nullptr) markers->RemoveIndicator(markerId_);
  }

  if (target == 0 || wake) {
    // A wake was just announced to the audio by its id, so this second call leaves the audio with
    // no target while the place is shown.
    if (result.switched) source.TellAudioTarget(0);
    result.shownAsPlace = true;
    if (cruise != nullptr) {
      LocationInfo location;
      CruiseRecord record;
      source.CruiseData(&location, &record);
      cruise->Update(std::move(location), record, gauge);
    }
    return result;
  }

  if (cruise != nullptr) cruise->Reset();
  TargetFacts& facts = facts_;
  source.Gather(&facts);
  const bool deployed = source.HardpointsDeployed();
  // Only a change from stowed to deployed on the same target is announced. A target that is
  // already deployed when selected is just recorded below; it must stow and deploy again to post a
  // message.
  if (!result.switched && deployed && !hardpoints_ && messages != nullptr) {
    oStringA text("$INFO_named_contact_deployed_hardpoints:#contact_name=");
    text.Append(ContactTexts::SanitisedName(facts.name));
    text.AppendChar(';');
    messages->Broadcast(0, text);
  }
  hardpoints_ = deployed;

  TargetDetails& r = next_;
  Gather(facts, source.ScanProgress(), source.ScanLevel(), elapsed, last_, &r);
  const bool changed = st::DetailsChanged(r, last_);
  // Opening a tab sends the details again because changes made while tab 0 was shown did not reach
  // the external movie. The gauge movie gets its changes on any tab, so a tab change alone sends
  // it nothing.
  if (changed || result.switched || tabChanged) {
    const oStringA distance = FormatDistanceKey(true, r.distance);
    UIData::TargetData data;
    data.id = target;
    data.type = r.type.Text();
    data.name = r.name.Text();
    data.legalStatus = r.legalStatus.Text();
    data.scanInProgress = r.scanInProgress;
    data.distance = distance.Text();
    data.legalStatusEnum = r.legalStatusEnum;
    data.rankString = r.rankString.Text();
    data.rankIndex = r.rankIndex;
    data.faction = r.faction.Text();
    const UIValueRef value = UIData::MakeTargetData(data);
    if (tab != 0 && external != nullptr) external->SetTarget(value);
    if (changed && gauge != nullptr) gauge->SetTarget(value);
  }
  if (st::MarkerChanged(r, last_) || result.switched) {
    markerActive_ = true;
    if (markers != nullptr) markers->UpdateIndicator(st::MakeTargetMarker(markerId_, r));
  }
  // Hull and shields are sent only while the record has them, so a scan level that hides them
  // sends no zeros.
  if ((st::DamageChanged(r, last_) || result.switched) && r.present && gauge != nullptr) {
    gauge->SetTargetDamage(UIData::MakePairArray(r.shields.shields), UIValue::MakeFloat(r.hull));
  }
  // This must follow the comparisons above. Swapping instead of copying hands the old record's
  // lists to the next Gather, which resets the remaining fields before use.
  std::swap(last_, next_);
  return result;
}
