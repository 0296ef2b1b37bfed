/*
 * Works out which allegiance a station has and lets its voices follow it. StationAudioState
 * settles the value during readiness, from the station's own faction or else from the system's,
 * and passes it to the condition data. The item loader waits for that value, then picks and loads
 * the matching voice item. The voice activity appends the allegiance name to each line's event
 * name at Start and plays random lines with pauses between them. Separately, the outpost reporter
 * measures every frame how many ships are near and whether the player is.
 */
#include "game/audio/station_voice.h"

#include <strings.h>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_station_info.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/location.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/station_faction_info.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/serialisation/random.h"

namespace {

// A null owner gives a null interface, so the constructors can call this in their initialiser
// lists without checks of their own.
template <class I>
I* StationVoiceLookup(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace

// --- AudioStationVoice -----------------------------------------------------------------------------

const UpdatePassInvoker& AudioStationVoice::PassKey() {
  static const UpdatePass<AudioStationVoice, &AudioStationVoice::slot_, float, &AudioStationVoice::Update> key;
  return key;
}

AudioStationVoice::AudioStationVoice(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      emitters_(StationVoiceLookup<IAudioEmitterManager>(owner)),
      station_(StationVoiceLookup<IAudioStationInfo>(owner)),
      suffix_(AllegianceName(0)) {}

// The qualified call makes plain that this class's own Stop runs. Stop may run twice: after the
// first time there are no groups left to destroy.
AudioStationVoice::~AudioStationVoice() { AudioStationVoice::Stop(); }

const StationVoiceData* AudioStationVoice::VoiceData() const {
  return static_cast<const StationVoiceData*>(
      DataRecord(Param(1), sizeof(StationVoiceData), alignof(StationVoiceData)));
}

// Without data the interval is 0, so every Update goes on to PickLine, which finds no groups and
// leaves nothing to start.
float AudioStationVoice::NextInterval() const {
  const StationVoiceData* data = VoiceData();
  return data != nullptr ? RandomFloatRange(data->minimumInterval, data->maximumInterval) : 0.0f;
}

// The suffix is read once here, so a later change of allegiance reaches the lines only after a
// Stop and a new Start. Lines are appended to groups_ and total_, which relies on Stop having
// emptied both.
void AudioStationVoice::Start() {
  if (station_ != nullptr) suffix_ = station_->GetAllegianceName();
  const StationVoiceData* data = VoiceData();
  if (data != nullptr) {
    CountedPtr<AudioEmitterGroup> group;
    if (emitters_ != nullptr) group = emitters_->FindGroup(DataText(data->emitterGroup));
    const auto* table = DataTable<StationVoiceLineGroup>(data->groups, data->groupCount);
    for (uint32_t g = 0; table != nullptr && g < data->groupCount; ++g) {
      std::vector<AudioEmitterGroupHandle> lines;
      const auto* names = DataTable<uint32_t>(table[g].lines, table[g].count);
      for (uint32_t i = 0; names != nullptr && i < table[g].count; ++i) {
        const char* line = DataText(names[i]);
        oStringA name(line != nullptr ? line : "");
        name += oStringA("_");
        name += suffix_;
        lines.push_back(AudioEmitterGroup::CreateEvent(group.Get(), name, kLineFlags));
      }
      // Empty groups stay: they take part in the draws.
      total_ += static_cast<uint32_t>(lines.size());
      // The lines must be counted before this move, which takes them out of the local vector.
      groups_.push_back(std::move(lines));
    }
  }
  // The first line also waits a full random interval; nothing plays at the moment of starting.
  countdown_ = NextInterval();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

// current_ points into the vectors of groups_, so it is cleared before they go. The frame update
// is unsubscribed first, so that Update cannot pick or start a line during the teardown.
void AudioStationVoice::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  current_ = nullptr;
  currentGroup_ = -1;
  for (auto& lines : groups_) {
    for (AudioEmitterGroupHandle& line : lines) line.DestroyEvent();
  }
  groups_.clear();
  total_ = 0;
}

// Makes as many draws as there are lines in total and keeps the last one that hit a group with
// lines. With group sizes 2, 0 and 1 there are three draws; if they fall on groups 0, 2 and 1, the
// last finds nothing and the line from group 2 stands. When every draw misses, or there are no
// lines at all, current_ becomes null and this turn stays silent.
void AudioStationVoice::PickLine() {
  const uint32_t count = static_cast<uint32_t>(groups_.size());
  if (count == 0) {
    current_ = nullptr;
    currentGroup_ = -1;
    lastGroup_ = 0;
    return;
  }
  const AudioEmitterGroupHandle* picked = nullptr;
  int32_t pickedGroup = -1;
  for (uint32_t n = 0; n < total_; ++n) {
    // Both ends of the random range count, hence count - 1, which cannot wrap because zero groups
    // returned above. The redraw keeps two successive draws from hitting the same group. It needs
    // the test for more than one group, since with a single group it would never end.
    uint32_t g = RandomUpTo(count - 1);
    while (count > 1 && g == lastGroup_) g = RandomUpTo(count - 1);
    const auto& lines = groups_[g];
    // Besides skipping empty groups, this keeps size() - 1 from wrapping round.
    if (!lines.empty()) {
      picked = &lines[RandomUpTo(static_cast<uint32_t>(lines.size()) - 1)];
      pickedGroup = static_cast<int32_t>(g);
    }
    // Remembered even when the group was empty, and carried over to the next call, so the first
    // draw there avoids this group too.
    lastGroup_ = g;
  }
  current_ = picked;
  currentGroup_ = pickedGroup;
}

bool AudioStationVoice::Update(float dt) {
  // The countdown waits while a line plays.
  if (current_ == nullptr || !current_->IsEventActive()) countdown_ -= dt;
  if (countdown_ > 0.0f) return false;
  PickLine();
  // A line that is not loaded is passed over, and the next attempt comes after a new interval.
  if (current_ != nullptr && current_->IsLoaded()) current_->StartEvent();
  // Drawn at the start of the line but not counted down while it plays, so the interval measures
  // the silence after it. A 4 s line with an interval of 20 s puts the next pick about 24 s after
  // this one.
  countdown_ = NextInterval();
  return false;
}

// --- AudioOutpostReporter --------------------------------------------------------------------------

const UpdatePassInvoker& AudioOutpostReporter::PassKey() {
  static const UpdatePass<AudioOutpostReporter, &AudioOutpostReporter::slot_, float, &AudioOutpostReporter::Update> key;
  return key;
}

AudioOutpostReporter::AudioOutpostReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      conditions_(StationVoiceLookup<IAudioConditionManager>(owner)),
      data_(StationVoiceLookup<IAudioConditionData>(owner)),
      emitters_(StationVoiceLookup<IAudioEmitterManager>(owner)),
      location_(StationVoiceLookup<ILocation>(owner)) {}

AudioOutpostReporter::~AudioOutpostReporter() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// A missing emitter manager does not hold the start back, but a missing location does, because the
// reports are measured from it.
bool AudioOutpostReporter::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ != nullptr && !emitters_->IsReady(reporter)) return false;
  // The location may not have been there at construction, so it is looked up again on each check
  // until found.
  if (location_ == nullptr) location_ = StationVoiceLookup<ILocation>(Owner());
  if (location_ != nullptr) return true;
  return ReportText::AppendNamed(reporter, ILocation::kInterfaceName, nullptr);
}

void AudioOutpostReporter::Start() {
  CountedPtr<AudioEmitter> emitter;
  if (emitters_ != nullptr) emitter = emitters_->FindEmitter(DataText(Param(1)));
  AudioRtpcDesc desc;
  const char* name = DataText(Param(2));
  desc.name = name != nullptr ? name : "";
  // Lets go of a parameter left from an earlier Start before the handle is overwritten.
  parameter_.DestroyRtpc();
  parameter_ = AudioEmitter::CreateRtpc(emitter.Get(), desc);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioOutpostReporter::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  parameter_.DestroyRtpc();
  // The flag is otherwise written only by Report, so without this the condition data would keep
  // the last frame's answer after the activity ends.
  if (data_ != nullptr) data_->SetOutpostNearby(false);
}

bool AudioOutpostReporter::Update(float) {
  if (location_ == nullptr) {
    Report(nullptr);
    return false;
  }
  oMatrix44 transform;
  location_->GetTransform(&transform);
  const oVector4 position = transform.translation;
  Report(&position);
  return false;
}

// A null position, or no condition manager, sends a count of 0 and leaves the nearby flag as it
// was.
void AudioOutpostReporter::Report(const oVector4* outpost) {
  float count = 0.0f;
  if (outpost != nullptr && conditions_ != nullptr) {
    // The radius is spread over all components because the call takes a vector; the count is read
    // back from x.
    count = conditions_->CountShipsWithin(*outpost, oVector4::Splat(ParamFloat(3))).x();
    const oVector4 d = *outpost - conditions_->GetPlayerPosition();
    const float inside = ParamFloat(4);
    // Compares squares, which avoids a square root. With a radius of 500, an offset of (300, 400,
    // 0) gives 250000 on both sides, and the edge still counts as nearby.
    if (data_ != nullptr) data_->SetOutpostNearby(Dot3f(d, d) <= inside * inside);
  }
  parameter_.SetRtpc(count);
}

// --- StationAllegiance -----------------------------------------------------------------------------

namespace StationAllegiance {

// The first override that lists the government, ignoring case, and gives something other than
// kIndependent decides. An override that itself says kIndependent does not end the search. If the
// value is still kIndependent afterwards, the score settles it: with a threshold of 0.5, a score
// of 0.5 gives kTessary and 0.49 gives kAnarchy.
int32_t FromIndependent(const StationAudioStateData& data, const oStringA& government, float score) {
  int32_t value = kIndependent;
  const StationGovernmentOverride* overrides = data.governments.Get();
  for (uint32_t i = 0; overrides != nullptr && i < data.governmentCount && value == kIndependent; ++i) {
    const Ptr32<const char>* names = overrides[i].names.Get();
    bool match = false;
    for (uint32_t n = 0; names != nullptr && n < overrides[i].count && !match; ++n) {
      const char* name = SlotText(names[n]);
      match = name != nullptr && strcasecmp(name, government.Text()) == 0;
    }
    if (match) value = overrides[i].allegiance;
  }
  if (value == kIndependent) value = score >= data.independentThreshold ? kTessary : kAnarchy;
  return value;
}

// A faction with an invalid id or without an override ends as kAnarchy. Government and score
// matter only when the faction's own override says kIndependent.
int32_t FromSystem(const StationAudioStateData& data, uint64_t faction, const oStringA& government, float score) {
  if (!IsValidFactionId(faction)) return kAnarchy;
  // Overrides are keyed by (faction key, kind 0); the first of a key counts.
  const StationFactionOverride* overrides = data.factions.Get();
  for (uint32_t i = 0; overrides != nullptr && i < data.factionCount; ++i) {
    if (uint64_t{overrides[i].factionKey} != faction) continue;
    const int32_t value = overrides[i].allegiance;
    return value == kIndependent ? FromIndependent(data, government, score) : value;
  }
  return kAnarchy;
}

}  // namespace StationAllegiance

// --- StationAudioState -----------------------------------------------------------------------------

StationAudioState::StationAudioState(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(flow_.ref);
    owner->Resolve(conditions_.ref);
    // The faction and location information is sought in the owner's parents, unlike the game flow
    // and the condition data, which are sought from the owner itself.
    owner->ResolveInParents(faction_.ref);
    owner->ResolveInParents(location_.ref);
  }
}

void StationAudioState::BindServices(const ServiceFinder& finder) {
  for (ServiceRef* ref : {&flow_.ref, &conditions_.ref, &faction_.ref, &location_.ref}) {
    if (ref->IsResolved()) continue;
    // The id is needed for the search and is overwritten with kResolved only on success, so a
    // service not found now can still be found by a later call.
    if (void* found = finder.FindNewest(ref->id)) {
      ref->pointer = found;
      ref->id = ServiceRef::kResolved;
    }
  }
}

void StationAudioState::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioStationInfo>(registry, this, clearing);
}

const StationAudioStateData* StationAudioState::StateData() const {
  if (Data() == nullptr || DataBytes() < sizeof(StationAudioStateData)) return nullptr;
  return static_cast<const StationAudioStateData*>(Data());
}

oStringA StationAudioState::GetAllegianceName() const { return ::AllegianceName(static_cast<int32_t>(value_)); }

uint32_t StationAudioState::GetDataValue() const {
  const StationAudioStateData* data = StateData();
  return data != nullptr ? data->dataValue : 0;
}

int32_t StationAudioState::FromSystem(const StationAudioStateData& data, float score) const {
  const ILocationInformation* location = location_.Get();
  const uint64_t faction = location != nullptr ? location->GetCurrentFactionKey() : kFactionIdNone;
  const oStringA government = location != nullptr ? location->GetGovernmentName() : oStringA();
  return StationAllegiance::FromSystem(data, faction, government, score);
}

// The steps run from specific to general. An independent station is settled by its government and
// score; whatever is then still kUndefined or above falls back to the system's faction. That test
// comes last so that it also catches a government override that yields such a value.
int32_t StationAudioState::FromStation(const StationAudioStateData& data, const IStationFactionInfo& info) const {
  int32_t value = AllegianceNameToValue(info.GetAllegianceName());
  if (value == StationAllegiance::kIndependent) {
    value = StationAllegiance::FromIndependent(data, info.GetGovernmentName(), info.GetFactionScore());
  }
  if (value >= StationAllegiance::kUndefined) value = FromSystem(data, info.GetFactionScore());
  return value;
}

bool StationAudioState::ReadinessPhase2(ReadinessReporter& reporter) {
  // The value is worked out once per activation; later readiness checks return here until
  // OnDeactivated clears known_.
  if (known_) return true;
  static const StationAudioStateData kNoData{};
  const StationAudioStateData* stored = StateData();
  // An empty record stands in for missing or short data, so the rules below need no null checks
  // for it.
  const StationAudioStateData& data = stored != nullptr ? *stored : kNoData;
  const IMainGameFlow* flow = flow_.Get();
  int32_t value;
  // In the game the station's own faction information is required, and readiness waits for it.
  // Outside the game the system decides at once, and the station adds only its score, or 0 if it
  // has none.
  if (flow != nullptr && flow->IsInGameState()) {
    const IStationFactionInfo* info = faction_.Get();
    if (info == nullptr || !info->IsReady()) {
      ReportText::AppendNamed(reporter, IStationFactionInfo::kInterfaceName, nullptr);
      // known_ is false at this point, so this holds readiness back.
      return known_;
    }
    value = FromStation(data, *info);
  } else {
    const IStationFactionInfo* info = faction_.Get();
    value = FromSystem(data, info != nullptr ? info->GetFactionScore() : 0.0f);
  }
  value_ = static_cast<uint32_t>(value);
  if (IAudioConditionData* conditions = conditions_.Get()) conditions->SetCurrentStationFaction(value);
  known_ = true;
  return true;
}

void StationAudioState::OnActivated() {
  if (IAudioConditionData* conditions = conditions_.Get()) conditions->SetNearbyStation(GetOwnerHandle());
}

// Undoes what readiness and activation told the condition data. Clearing known_ makes the next
// readiness pass work out the allegiance again and pass it on again.
void StationAudioState::OnDeactivated() {
  if (IAudioConditionData* conditions = conditions_.Get()) {
    conditions->SetCurrentStationFaction(StationAllegiance::kUndefined);
    conditions->SetNearbyStation(GameObjectHandle());
  }
  known_ = false;
}

// --- StationVoiceItemLoader ------------------------------------------------------------------------

StationVoiceItemLoader::StationVoiceItemLoader(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(items_.ref);
    owner->ResolveInParents(station_.ref);
  }
}

void StationVoiceItemLoader::BindServices(const ServiceFinder& finder) {
  for (ServiceRef* ref : {&items_.ref, &station_.ref}) {
    if (ref->IsResolved()) continue;
    if (void* found = finder.FindNewest(ref->id)) {
      ref->pointer = found;
      ref->id = ServiceRef::kResolved;
    }
  }
}

bool StationVoiceItemLoader::ReadinessPhase2(ReadinessReporter& reporter) {
  const IAudioStationInfo* station = station_.Get();
  if (station != nullptr && !station->IsAllegianceKnown()) {
    return ReportText::AppendNamed(reporter, IAudioStationInfo::kInterfaceName, nullptr);
  }
  // Readiness is asked repeatedly while the item loads, so the choice and the database search are
  // made only the first time. Without a station or data the name stays that of allegiance 0.
  if (!chosen_) {
    const StationVoiceItemData* data = Data() != nullptr && DataBytes() >= sizeof(StationVoiceItemData)
                                           ? static_cast<const StationVoiceItemData*>(Data())
                                           : nullptr;
    name_ = ::AllegianceName(0);
    Ptr32<const char> slot = data != nullptr ? data->otherItem : Ptr32<const char>();
    if (station != nullptr && data != nullptr) {
      switch (station->GetFaction()) {
        // Faction 4 shares the item and the name of faction 1; a value outside 1 to 4 keeps
        // otherItem and the default name.
        case 1:
        case 4:
          slot = data->tessaryItem;
          name_ = ::AllegianceName(1);
          break;
        case 2:
          slot = data->anarchyItem;
          name_ = ::AllegianceName(2);
          break;
        case 3:
          slot = data->thirdItem;
          name_ = ::AllegianceName(3);
          break;
        default:
          break;
      }
    }
    const char* itemName = SlotText(slot);
    if (IItemDatabase* items = items_.Get(); items != nullptr && itemName != nullptr) {
      item_ = items->FindItem(itemName);
      dataRef_ = item_.GetDataRef();
    }
    // Set even when no item was found, so a failed search is not repeated on every check.
    chosen_ = true;
  }
  // A voice item the database does not have leaves nothing to wait for.
  if (dataRef_.IsSet() && !dataRef_.IsLoaded()) return reporter.AppendFormat("%s", kLoadingText);
  return true;
}

// Lets go of the item and its data once this phase is reached. Clearing chosen_ makes a later
// readiness pass choose again, for an allegiance that may have changed; name_ is kept until then.
bool StationVoiceItemLoader::ReadinessPhase4(ReadinessReporter&) {
  item_.Reset();
  dataRef_.Reset();
  chosen_ = false;
  return true;
}
