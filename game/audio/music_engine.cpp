/*
 * Ties the music manager and the option parameters to the life of a game object. ReadinessPhase2
 * waits for the services, finds the track and pool items, and once all are loaded delivers their
 * resources through the listener to OnResourceLoaded, which adds them to the manager; the pools
 * are built last. Activation joins the frame-update list, where each frame's measured time step
 * advances the manager and then the options. The named queries look up a pool, track or section in
 * the manager and answer zero, false or empty when there is none. ReadinessPhase4 empties the
 * manager before it lets the items go.
 */
#include "game/audio/music_engine.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_settings_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/resource_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_type_info.h"

namespace music_engine_detail {

// Times leave this interface as a vector with the seconds in the first component and zeros in the
// rest.
oVector4 Seconds(float s) { return oVector4(s, 0.0f, 0.0f, 0.0f); }

}  // namespace music_engine_detail

const UpdatePassInvoker& MusicEngine::PassKey() {
  static const UpdatePass<MusicEngine, &MusicEngine::slot_, float, &MusicEngine::Update> key;
  return key;
}

// The manager and the options start without services; ReadinessPhase2 binds them once the services
// resolved here are ready.
MusicEngine::MusicEngine(GameObject* owner, const void* data)
    : ComponentBase(owner, data), manager_(nullptr, nullptr), options_(nullptr) {
  // Through the object's hierarchy: on the root, the services above it.
  if (owner != nullptr) {
    owner->ResolveInHierarchy(resources_.ref);
    owner->ResolveInHierarchy(conditions_.ref);
    owner->ResolveInHierarchy(items_.ref);
    owner->ResolveInHierarchy(audio_.ref);
    owner->ResolveInHierarchy(settings_.ref);
  }
}

// Leaving the update list comes first, so no frame update can reach the manager after its reset.
MusicEngine::~MusicEngine() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  manager_.Reset();
}

void MusicEngine::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMusicEngine>(registry, this, clearing);
}

// A data block shorter than the record counts as no record. The engine then looks up no items and
// still becomes ready, with an empty score.
const MusicEngineData* MusicEngine::Record() const {
  if (Data() == nullptr || DataBytes() < sizeof(MusicEngineData)) return nullptr;
  return static_cast<const MusicEngineData*>(Data());
}

// The array must lie in the arena as a whole, or no names are returned. A single unreadable name
// is only skipped, so the result can be shorter than count and its indices need not match the
// array's: three slots with a bad second one give two names.
std::vector<oStringA> MusicEngine::Names(Ptr32<const Ptr32<const char>> array, uint32_t count) const {
  std::vector<oStringA> names;
  const ResourceArena* arena = ResourceArena::Get();
  if (count == 0 || arena == nullptr || array.Get() == nullptr ||
      !arena->Contains(array.Get(), uint64_t{count} * sizeof(uint32_t))) {
    return names;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* name = SlotText(array.Get()[i])) names.emplace_back(name);
  }
  return names;
}

// Written to be called again until it returns true. Each call reports the first thing still waited
// for, and the checks guarantee that the audio, condition and item pointers are not null further
// down.
bool MusicEngine::ReadinessPhase2(ReadinessReporter& reporter) {
  // A resource service is waited for where there is one (as the audio
  // service does); the client has none.
  if (IResourceService* resources = resources_.Get(); resources != nullptr && !resources->IsReady()) {
    return ReportText::AppendNamed(reporter, IResourceService::kInterfaceName, nullptr);
  }
  IAudioService* audio = audio_.Get();
  if (audio == nullptr || !audio->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
  }
  IAudioConditionManager* conditions = conditions_.Get();
  if (conditions == nullptr || !conditions->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioConditionManager::kInterfaceName, nullptr);
  }
  IItemDatabase* items = items_.Get();
  if (items == nullptr || !items->IsReady()) {
    return ReportText::AppendNamed(reporter, IItemDatabase::kInterfaceName, nullptr);
  }
  // Ends repeat calls early once the score is built; otherwise every resource would be delivered
  // to the manager again.
  if (manager_.IsReady()) return true;
  // Runs once, on the first call that finds all services ready. The flag is cleared only in
  // ReadinessPhase4, which lets a later start look the items up afresh.
  if (!loadRequested_) {
    manager_.Bind(audio, conditions);
    options_.Bind(audio);
    // An item the database does not hold can never load: it is named once
    // and left out, so the rest of the score is still built.
    const auto find = [items](const oStringA& name, std::vector<ItemHandle>* into) {
      ItemHandle item = items->FindItem(name.Text());
      if (item.IsEmpty()) {
        ObjectLogFormat(1, "MusicEngine: no item '%s' in the item database; its tracks and pools are left out",
                        name.Text());
        return;
      }
      into->push_back(std::move(item));
    };
    if (const MusicEngineData* record = Record()) {
      for (const oStringA& name : Names(record->tracks, record->trackCount)) find(name, &trackItems_);
      for (const oStringA& name : Names(record->pools, record->poolCount)) find(name, &poolItems_);
    }
    // Track references go in before pool references, and the delivery below relies on this order.
    for (const ItemHandle& item : trackItems_) dataRefs_.push_back(item.GetDataRef());
    for (const ItemHandle& item : poolItems_) dataRefs_.push_back(item.GetDataRef());
    loadRequested_ = true;
    // The first pass ends here even if everything is already loaded, so an empty score also needs
    // one more call.
    return reporter.AppendFormat("%s", kLoadingText);
  }
  // Delivery starts only when every item is loaded; a single missing one holds back the whole
  // score, so the manager never receives part of it.
  for (const ItemDataRef& ref : dataRefs_) {
    if (!ref.IsLoaded()) return reporter.AppendFormat("%s", kLoadingText);
  }
  // Tracks first, then pools.
  for (const ItemDataRef& ref : dataRefs_) ref.DeliverResources(&listener_);
  // Must follow the delivery, which is what gives the manager its tracks and pools.
  manager_.BuildPools();
  return true;
}

// The manager was given arena offsets into these items, so it is emptied before the references and
// handles are dropped.
bool MusicEngine::ReadinessPhase4(ReadinessReporter&) {
  manager_.Reset();
  // The items go back at the teardown, while their database still holds
  // them (the database frees its entries once it shuts down).
  dataRefs_.clear();
  trackItems_.clear();
  poolItems_.clear();
  loadRequested_ = false;
  return true;
}

// Called for each resource the listener visits; types other than tracks and pools are passed over
// silently.
void MusicEngine::OnResourceLoaded(const ResourceTypeInfo* type, const void* data) {
  if (type == nullptr || data == nullptr) return;
  const bool isTrack = type == AudioTrackType();
  const bool isPool = type == AudioTrackPoolType();
  if (!isTrack && !isPool) return;
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t offset = arena != nullptr ? arena->OffsetOf(data) : 0;
  // Offset 0 stands for data outside the arena and also for no arena at all, which is why arena is
  // used below without another null test.
  if (offset == 0) return;
  // The item's block when its file records the size; else its slots are
  // held to the arena.
  uint32_t size[2] = {0, 0};
  uint32_t blockOffset = offset;
  uint32_t blockBytes = 0;
  if (const_cast<ResourceTypeInfo*>(type)->GetItemSize(size, const_cast<void*>(data)) && size[1] != 0) {
    blockBytes = size[1];
  } else {
    blockOffset = ResourceArena::kReservedBytes;
    // The block then runs from the end of the reserved bytes to the end of the arena. The capacity
    // is limited to 4294967295 first, so that start plus length still fits in 32 bits.
    blockBytes = static_cast<uint32_t>(std::min<size_t>(arena->CapacityBytes(), UINT32_MAX) - blockOffset);
  }
  std::string reason;
  const bool added = isTrack ? manager_.AddTrack(offset, blockOffset, blockBytes, &reason)
                             : manager_.AddPool(offset, blockOffset, blockBytes, &reason);
  if (added) return;
  // A refused resource is logged and left out while the rest goes on loading. The reason is passed
  // as an argument, so a percent sign in it is not taken as a format.
  ObjectLogFormat(1, "%s", reason.c_str());
}

// The result is true even for a resource that was ignored or refused; refusals by the manager have
// been logged by then.
bool MusicEngine::Listener::VisitResource(const char*, const char*, void* data, const ResourceTypeInfo* type) {
  engine_->OnResourceLoaded(type, data);
  return true;
}

// Names stay null when the record or its name array cannot be read, and the options are activated
// all the same. Without a settings service, musicEnabled keeps the default of AudioSettingsValues.
void MusicEngine::OnActivated() {
  const MusicEngineData* record = Record();
  const char* names[MusicOptionParameters::kCount] = {};
  if (record != nullptr) {
    const ResourceArena* arena = ResourceArena::Get();
    // The record holds no count for this array: it must have room for all kCount slots, or none of
    // them is read.
    if (arena != nullptr && record->optionNames.Get() != nullptr &&
        arena->Contains(record->optionNames.Get(), MusicOptionParameters::kCount * sizeof(uint32_t))) {
      for (uint32_t i = 0; i < MusicOptionParameters::kCount; ++i) names[i] = SlotText(record->optionNames.Get()[i]);
    }
  }
  AudioSettingsValues values;
  if (IAudioSettings* settings = settings_.Get()) settings->GetCustom(values);
  options_.Activate(names, values.musicEnabled);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

// Forgetting the reported names lets the next activation log its pool and track even if they are
// the same as before.
void MusicEngine::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  manager_.Reset();
  reportedPool_ = oSymbol();
  reportedTrack_ = oSymbol();
}

// The list's own time step is ignored; time comes from the performance counter, or from clock_
// when one is set. Returning false keeps the engine in the list.
bool MusicEngine::Update(float) {
  Advance(clock_ != nullptr ? clock_(clockContext_) : GetPerformanceCounter());
  return false;
}

void MusicEngine::Advance(int64_t counter) {
  // The first call only stores the counter. With nothing to subtract from, a step taken here would
  // have no meaning.
  if (!clockStarted_) {
    lastCounter_ = counter;
    clockStarted_ = true;
    return;
  }
  const int64_t ticks = counter - lastCounter_;
  // A counter that runs backwards gives a zero step, yet it becomes the new base: after 1000, the
  // readings 900 and 950 give steps of 0 and 50 ticks.
  const float step = ticks > 0 ? static_cast<float>(TicksToSeconds(ticks)) : 0.0f;
  lastCounter_ = counter;
  // The report comes last so that it sees the state after this frame's step.
  manager_.Update(step);
  options_.Update(step);
  ReportPlaying();
}

void MusicEngine::ReportPlaying() {
  const MusicTrackPool* pool = manager_.FindPool(manager_.CurrentPool());
  const MusicTrack* track = pool != nullptr ? pool->CurrentTrack() : nullptr;
  // Once a track of the current pool plays a section, and again only when
  // the pool or its track changes.
  if (track == nullptr || track->CurrentSection().IsEmpty()) return;
  // The section is not compared, so a track that moves from one section to the next logs nothing
  // new.
  if (manager_.CurrentPool() == reportedPool_ && track->Name() == reportedTrack_) return;
  reportedPool_ = manager_.CurrentPool();
  reportedTrack_ = track->Name();
  ObjectLogFormat(2, "Music: pool '%s' current, track '%s' section '%s'", reportedPool_.Text(), reportedTrack_.Text(),
                  track->CurrentSection().Text());
}

void MusicEngine::SetMusicContextFlags(const uint32_t* flags) {
  if (flags != nullptr) options_.SetOptions(flags);
}

void MusicEngine::RequestPoolGroup(const oStringA& pool) { manager_.RequestPoolGroup(oSymbol(pool)); }

// A zero can mean either no pool or a pool at zero; the result does not tell them apart.
oVector4 MusicEngine::TrackPoolTotalTime(const oStringA& pool) const {
  const MusicTrackPool* p = manager_.PoolOrCurrent(oSymbol(pool));
  return music_engine_detail::Seconds(p != nullptr ? p->totalTime : 0.0f);
}

oVector4 MusicEngine::TrackPoolCurrentTime(const oStringA& pool) const {
  const MusicTrackPool* p = manager_.PoolOrCurrent(oSymbol(pool));
  return music_engine_detail::Seconds(p != nullptr ? p->currentTime : 0.0f);
}

uint32_t MusicEngine::TrackPoolPlayCount(const oStringA& pool) const {
  const MusicTrackPool* p = manager_.PoolOrCurrent(oSymbol(pool));
  return p != nullptr ? p->playCount : 0;
}

// Looks up the named pool with FindPool, where the time and count queries use PoolOrCurrent. A
// pool counts as playing once it has a current track, even if that track has no current section
// yet.
bool MusicEngine::IsTrackPoolPlaying(const oStringA& pool) const {
  const MusicTrackPool* p = manager_.FindPool(oSymbol(pool));
  return p != nullptr && p->CurrentTrack() != nullptr;
}

// Hands out a changeable track from a const method, which the callback clearing below relies on.
// Callers must test for null.
MusicTrack* MusicEngine::Track(const oStringA& name) const { return manager_.FindTrack(oSymbol(name)); }

// An unknown track and an unknown section both end as null, which the section queries below turn
// into zero.
const MusicSection* MusicEngine::Section(const oStringA& track, const oStringA& section) const {
  MusicTrack* t = Track(track);
  return t != nullptr ? t->FindSection(oSymbol(section)) : nullptr;
}

// A track counts as playing only while it has a current section; being its pool's current track is
// not enough.
bool MusicEngine::IsTrackPlaying(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr && !t->CurrentSection().IsEmpty();
}

oVector4 MusicEngine::TrackTotalTime(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return music_engine_detail::Seconds(t != nullptr ? t->TotalTime() : 0.0f);
}

oVector4 MusicEngine::TrackCurrentTime(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return music_engine_detail::Seconds(t != nullptr ? t->CurrentTime() : 0.0f);
}

uint32_t MusicEngine::TrackPlayCount(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr ? t->PlayCount() : 0;
}

oStringA MusicEngine::TrackPreviousSection(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr ? oStringA(t->PreviousSection().Text()) : oStringA();
}

// Asking does not reset the value, so the answer stays true from call to call until
// ClearTrackEntryCallback zeroes it. The exit and user callbacks work the same way.
bool MusicEngine::TrackHasEntryCallback(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr && t->entryCallbacks != 0;
}

bool MusicEngine::TrackHasExitCallback(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr && t->exitCallbacks != 0;
}

bool MusicEngine::TrackHasUserCallback(const oStringA& track) const {
  MusicTrack* t = Track(track);
  return t != nullptr && t->userCallbacks != 0;
}

// Sets the whole value to zero, so whatever has gathered in it since the last check goes at once.
void MusicEngine::ClearTrackEntryCallback(const oStringA& track) {
  if (MusicTrack* t = Track(track)) t->entryCallbacks = 0;
}

void MusicEngine::ClearTrackExitCallback(const oStringA& track) {
  if (MusicTrack* t = Track(track)) t->exitCallbacks = 0;
}

void MusicEngine::ClearTrackUserCallback(const oStringA& track) {
  if (MusicTrack* t = Track(track)) t->userCallbacks = 0;
}

oVector4 MusicEngine::SectionTotalTime(const oStringA& track, const oStringA& section) const {
  const MusicSection* s = Section(track, section);
  return music_engine_detail::Seconds(s != nullptr ? s->totalTime : 0.0f);
}

oVector4 MusicEngine::SectionCurrentTime(const oStringA& track, const oStringA& section) const {
  const MusicSection* s = Section(track, section);
  return music_engine_detail::Seconds(s != nullptr ? s->currentTime : 0.0f);
}

uint32_t MusicEngine::SectionPlayCount(const oStringA& track, const oStringA& section) const {
  const MusicSection* s = Section(track, section);
  return s != nullptr ? s->playCount : 0;
}

// Tells a missing section apart from one whose times and play count are zero, which the queries
// above cannot do.
bool MusicEngine::HasSection(const oStringA& track, const oStringA& section) const {
  return Section(track, section) != nullptr;
}

// Uses Resolve on the owner, not ResolveInHierarchy as the engine's constructor does. Without an
// owner the music reference stays unresolved.
MusicCompanionComponent::MusicCompanionComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(music_.ref);
}

void MusicCompanionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMusicCompanion>(registry, this, clearing);
}
