/*
 * Lets activities drive the score and the menu flags. The two request activities look up the music
 * engine through their owner when built, join their class's frame-update list in Start and leave
 * it in Stop or the destructor. One drops out after a single request; the other works out a level
 * every frame from conditions it holds between Start and Stop. The menu activity has no frame
 * update: it sets a flag in Start and clears it in Stop. An interface the owner lacks stays a null
 * pointer, which is tested at each use.
 */
#include "game/audio/music_activities.h"

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/music_engine_interface.h"

namespace music_activity_detail {

template <class I>
I* OwnerInterface(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace music_activity_detail

// --- MusicActivityBase ------------------------------------------------------------

MusicActivityBase::MusicActivityBase(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), music_(music_activity_detail::OwnerInterface<IMusicEngine>(owner)) {}

// A missing engine is treated like one that is not ready: its interface name goes into the report.
bool MusicActivityBase::IsReadyToStart(ReadinessReporter& reporter) {
  if (music_ != nullptr && music_->IsMusicReady()) return true;
  return ReportText::AppendNamed(reporter, IMusicEngine::kInterfaceName, nullptr);
}

// --- MusicPoolGroupRequest --------------------------------------------------------

const UpdatePassInvoker& MusicPoolGroupRequest::PassKey() {
  // One key for the whole class, made at the first call. Start, Stop and the destructor must pass
  // this same object so that they address the same list.
  static const UpdatePass<MusicPoolGroupRequest, &MusicPoolGroupRequest::slot_, float, &MusicPoolGroupRequest::Update>
      key;
  return key;
}

MusicPoolGroupRequest::~MusicPoolGroupRequest() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void MusicPoolGroupRequest::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void MusicPoolGroupRequest::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Returning true takes the activity off the list. That also happens without an engine, since
// waiting could not bring one: music_ is set only in the constructor.
bool MusicPoolGroupRequest::Update(float) {
  if (music_ == nullptr) return true;
  // A pending transition alone does not hold the request back; it waits only while the engine also
  // refuses requests.
  if (music_->IsTransitionPending() && !music_->CanAcceptRequest()) return false;
  music_->RequestPoolGroupByLevel(Param(1));
  return true;
}

// --- MusicPoolGroupRequestHostileLevel --------------------------------------------

const UpdatePassInvoker& MusicPoolGroupRequestHostileLevel::PassKey() {
  static const UpdatePass<MusicPoolGroupRequestHostileLevel, &MusicPoolGroupRequestHostileLevel::slot_, float,
                          &MusicPoolGroupRequestHostileLevel::Update>
      key;
  return key;
}

MusicPoolGroupRequestHostileLevel::MusicPoolGroupRequestHostileLevel(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : MusicActivityBase(owner, block, words),
      conditions_(music_activity_detail::OwnerInterface<IAudioConditionManager>(owner)) {}

MusicPoolGroupRequestHostileLevel::~MusicPoolGroupRequestHostileLevel() {
  // The frame update ends first, because it evaluates the conditions released next.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseConditions();
}

// Each pointer is nulled after its release, so Stop followed by the destructor releases a
// reference once, and Holds then reads false for that slot.
void MusicPoolGroupRequestHostileLevel::ReleaseConditions() {
  for (AudioCondition*& c : bound_) {
    if (c != nullptr) c->Release();
    c = nullptr;
  }
}

// The order of the texts must match the Slot enumeration, because Holds indexes bound_ with it:
// word 4 lands at index 4 (kD), while index 3 is the fixed hyperspace text.
void MusicPoolGroupRequestHostileLevel::Start() {
  // The texts by parameter word; the fixed texts of the other slots.
  const char* texts[kConditions] = {DataText(Param(0)),
                                    DataText(Param(2)),
                                    DataText(Param(3)),
                                    "PlayerIsInHyperSpace",
                                    DataText(Param(4)),
                                    DataText(Param(5)),
                                    "CurrentSystemFaction Veloran",
                                    "CurrentSystemFaction Tessary",
                                    "CurrentSystemFaction Anarchy",
                                    "CurrentSystemFaction Ostrane",
                                    "CurrentSystemFaction Independent",
                                    "CapitalShipNearby",
                                    "AtAnyMenu"};
  for (uint32_t i = 0; i < kConditions; ++i) {
    AudioCondition* next =
        conditions_ != nullptr ? conditions_->GetCondition(texts[i] != nullptr ? texts[i] : "") : nullptr;
    // A second Start without a Stop finds old references here. They are released only after the
    // new lookup, so a condition used by both stays referenced throughout.
    if (bound_[i] != nullptr) bound_[i]->Release();
    bound_[i] = next;
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void MusicPoolGroupRequestHostileLevel::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseConditions();
}

bool MusicPoolGroupRequestHostileLevel::Holds(Slot slot) const {
  return bound_[slot] != nullptr && bound_[slot]->Evaluate();
}

// The order of the tests is the priority. The level is written only when the result is true.
bool MusicPoolGroupRequestHostileLevel::ChooseLevel(uint32_t* level) {
  if (Holds(kAtAnyMenu)) return false;
  if (music_ != nullptr && music_->IsTransitionPending() && !music_->CanAcceptRequest()) return false;
  if (Holds(kA)) return *level = kLevelA, true;
  if (Holds(kB)) return *level = kLevelB, true;
  if (Holds(kC)) return *level = kLevelC, true;
  if (Holds(kHyperspace)) return *level = kLevelHyperspace, true;
  const uint32_t hostiles = conditions_ != nullptr ? conditions_->GetHostileCount() : 0;
  const uint32_t fallback = Param(6);
  const bool capital = Holds(kCapitalShip);
  // D and E choose no level themselves; they only keep the faction levels out. With no hostiles
  // but D holding, control goes on to the pairs, where a threshold of 0 still matches.
  if (hostiles == 0 && !capital && !Holds(kE) && !Holds(kD)) {
    if (Holds(kVeloran)) return *level = kLevelVeloran, true;
    if (Holds(kTessary) || Holds(kIndependent)) return *level = kLevelTessaryOrIndependent, true;
    if (Holds(kAnarchy)) return *level = kLevelAnarchy, true;
    if (Holds(kOstrane)) return *level = kLevelOstrane, true;
    return *level = fallback, true;
  }
  if (capital) return *level = kLevelCapitalShip, true;
  // The pairs from the last to the first: the first whose threshold the
  // count reaches.
  const uint32_t count = Param(8);
  // A pair is two 32-bit words. The count is widened before the multiplication, since 0x20000000
  // pairs times 8 would wrap to 0 in 32 bits.
  const uint32_t* pairs =
      count != 0 ? static_cast<const uint32_t*>(DataRecord(Param(7), uint64_t{count} * 8)) : nullptr;
  if (pairs != nullptr) {
    // Thresholds must rise through the array for the highest one reached to win. With {1, 2}, {3,
    // 5}, {6, 8} and 4 hostiles, 6 is passed over and 3 gives level 5.
    for (uint32_t i = count; i-- > 0;) {
      if (pairs[2 * i] <= hostiles) return *level = pairs[2 * i + 1], true;
    }
  }
  return *level = fallback, true;
}

// The request is repeated each frame even when the level is unchanged; nothing here remembers the
// last one.
bool MusicPoolGroupRequestHostileLevel::Update(float) {
  uint32_t level = 0;
  if (music_ != nullptr && ChooseLevel(&level)) music_->RequestPoolGroupByLevel(level);
  return false;
}

// --- MusicReportMenu --------------------------------------------------------------

MusicReportMenu::MusicReportMenu(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), data_(music_activity_detail::OwnerInterface<IAudioConditionData>(owner)) {}

void MusicReportMenu::Start() {
  if (data_ != nullptr) data_->SetAtMenu(static_cast<int32_t>(Param(1)), true);
}

// Reads the same word as Start, so the menu kind cleared is the one that was set.
void MusicReportMenu::Stop() {
  if (data_ != nullptr) data_->SetAtMenu(static_cast<int32_t>(Param(1)), false);
}
