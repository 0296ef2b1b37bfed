/*
 * Publishes the galaxy map's camera, selection and interface state on numbered channels and turns
 * those channels into sound. GalaxyMapAudioComponent samples its sources once a frame and raises
 * the channels, some on each frame and some only on a change. The AudioGalaxyMap activity binds
 * its slots to the same channel ids, and its handlers move audio objects, start and stop events,
 * and set global RTPCs. The star list goes around the channels: the component stores it, a bare
 * signal announces it, and the activity reads it back through the map interface. The activity
 * needs the component's audio description, so it waits for the map to be ready before it starts.
 */
#include "game/audio/galaxy_map_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/audio/service_binding.h"
#include "game/audio/ship_audio_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/item_database.h"

namespace {

// The channel ids are taken at start-up, one after another.
const bool gGalaxyMapChannelIdsTaken = GalaxyMapAudioComponent::ChannelIds::Consecutive();

// The order in which the channels enter the owner's registry.
constexpr uint32_t kRegistrationOrder[GalaxyMapAudioComponent::kChannelCount] = {0,  3,  4,  5,  1,  2, 7,  8, 9,
                                                                                 10, 11, 12, 14, 15, 6, 13, 16};

}  // namespace

// Each call goes half of the way to the new level, which is the speed's magnitude times 1000,
// capped at 100. With a steady speed of 0.05 the target is 50, and from 0 the result runs 25,
// 37.5, 43.75. An inactive input drops to 0 at once instead of fading.
float GalaxyMapSpeedLevel(float smoothed, float speed, bool active) {
  if (!active) return 0.0f;
  return 0.5f * std::clamp(std::fabs(1000.0f * speed), 0.0f, 100.0f) + 0.5f * smoothed;
}

// Negative products give 0, unlike the speed level, which uses the magnitude. With scale 400, a
// value of 0.2 gives 80 and 0.3 is capped at 100.
float GalaxyMapInputLevel(float value, float scale, bool active) {
  return active ? std::clamp(scale * value, 0.0f, 100.0f) : 0.0f;
}

// The two members are treated differently: the first is stopped but stays in the pair, while the
// second is stopped, released and cleared. Calling this again therefore only repeats the stop of
// the first.
void StopGalaxyMapSoundPair(GalaxyMapSoundPair& pair) {
  if (pair.first != nullptr) pair.first->PostStop();
  if (pair.second == nullptr) return;
  AudioEvent* second = pair.second;
  pair.second = nullptr;
  second->PostStop();
  second->Release();
}

// --- GalaxyMapAudioComponent ---------------------------------------------------------------------

const UpdatePassInvoker& GalaxyMapAudioComponent::PassKey() {
  static const UpdatePass<GalaxyMapAudioComponent, &GalaxyMapAudioComponent::slot_, float,
                          &GalaxyMapAudioComponent::Update>
      key;
  return key;
}

GalaxyMapAudioComponent::GalaxyMapAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  (void)gGalaxyMapChannelIdsTaken;
  // These are the ids that RegisterInterfaces publishes and that the activity looks up, so all
  // three places must go through ChannelId.
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
  if (owner == nullptr) return;
  owner->Resolve(items_.ref);
  owner->Resolve(data_.ref);
  owner->Resolve(camera_.ref);
  owner->Resolve(view_.ref);
  owner->Resolve(ui_.ref);
  owner->Resolve(inputs_.ref);
}

GalaxyMapAudioComponent::~GalaxyMapAudioComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void GalaxyMapAudioComponent::BindServices(const ServiceFinder& finder) {
  BindUnresolvedRef(finder, items_.ref);
  BindUnresolvedRef(finder, data_.ref);
  BindUnresolvedRef(finder, camera_.ref);
  BindUnresolvedRef(finder, view_.ref);
  BindUnresolvedRef(finder, ui_.ref);
  BindUnresolvedRef(finder, inputs_.ref);
}

void GalaxyMapAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioGalaxyMap>(registry, this, clearing);
  for (uint32_t channel : kRegistrationOrder) {
    // Clearing visits the same ids and replaces each channel with null.
    registry.Register(ChannelId(channel), clearing ? nullptr : channels_[channel].Marker());
  }
}

const GalaxyMapAudioDesc* GalaxyMapAudioComponent::Desc() const {
  // Data too short for the whole record counts as no data, so the getters fall back to 0 instead
  // of reading past its end.
  if (Data() == nullptr || DataBytes() < sizeof(GalaxyMapAudioDesc)) return nullptr;
  return static_cast<const GalaxyMapAudioDesc*>(Data());
}

int32_t GalaxyMapAudioComponent::GetMaxStarEmitters() const {
  const GalaxyMapAudioDesc* d = Desc();
  return d != nullptr ? d->maxStarEmitters : 0;
}

float GalaxyMapAudioComponent::GetStarValue() const {
  const GalaxyMapAudioDesc* d = Desc();
  return d != nullptr ? d->starValue : 0.0f;
}

void GalaxyMapAudioComponent::OnAttached() {
  const GalaxyMapAudioDesc* d = Desc();
  const IItemDatabase* items = items_.Get();
  const char* name = d != nullptr ? SlotText(d->item) : nullptr;
  // Each early return leaves ready_ unset. A non-null name also proves that d is not null, which
  // the reserve below relies on.
  if (items == nullptr || name == nullptr) return;
  const ItemHandle item = items->FindItem(name);
  if (item.IsEmpty()) return;
  description_ = Ptr32<const AudioDescription>::FromOffset(item.GetDefinition19()).Get();
  // A negative count would become a huge size in the cast, so it is raised to 0 first.
  stars_.reserve(static_cast<size_t>(std::max(d->maxStarEmitters, 0)));
  ready_ = true;
}

const SystemRequestRef* GalaxyMapAudioComponent::SelectedSystem() const {
  const GalaxyMapView* view = view_.Get();
  return view != nullptr ? view->GetSelectedSystem() : nullptr;
}

bool GalaxyMapAudioComponent::UiFlag() const {
  const IGalaxyMapUI* ui = ui_.Get();
  return ui != nullptr && ui->GetDisplayFlag();
}

bool GalaxyMapAudioComponent::SoundFlag() const {
  const IGalaxyMapSoundInputs* inputs = inputs_.Get();
  return inputs != nullptr && inputs->GetSoundFlag();
}

void GalaxyMapAudioComponent::OnActivated() {
  // Only later changes are raised.
  const SystemRequestRef* selected = SelectedSystem();
  // The remembered values must be computed with the same tests as in Update, or the first frame
  // would report a change that did not happen.
  lastRequest_ = selected != nullptr ? *selected : SystemRequestRef();
  last1_ = UiFlag();
  if (const IGalaxyMapCamera* camera = camera_.Get()) {
    const GalaxyMapCameraSound sound = camera->GetSoundState();
    last7_ = sound.amounts[3] > 0.0f;
    last2_ = sound.transition < 1.0f;
  }
  last14_ = SoundFlag();
  // closed_ outlives deactivation, so a map closed earlier does not report itself as showing when
  // it is activated again.
  if (IAudioConditionData* data = data_.Get()) data->SetAtGalaxyMap(!closed_);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void GalaxyMapAudioComponent::OnDeactivated() {
  if (IAudioConditionData* data = data_.Get()) data->SetAtGalaxyMap(false);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

void GalaxyMapAudioComponent::OpenMap() {
  closed_ = false;
  if (IAudioConditionData* data = data_.Get()) data->SetAtGalaxyMap(true);
}

void GalaxyMapAudioComponent::CloseMap() {
  closed_ = true;
  if (IAudioConditionData* data = data_.Get()) data->SetAtGalaxyMap(false);
}

void GalaxyMapAudioComponent::SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) {
  const IGalaxyMapCamera* camera = camera_.Get();
  // While no camera input is active the previous list is kept, so emitters hold their stars when
  // the view rests. An empty list that arrives during input does clear it.
  if (camera == nullptr || !camera->IsAnyInputActive()) return;
  stars_.clear();
  if (records == nullptr || count == 0) return;
  // Sorts the caller's array in place, nearest first, so that the cut below keeps the closest
  // stars. With 200 records and a limit of 32, the 32 nearest remain.
  std::sort(records, records + count,
            [](const GalaxyMapStarRecord& a, const GalaxyMapStarRecord& b) { return a.distance < b.distance; });
  const uint32_t kept = std::min(count, static_cast<uint32_t>(std::max(GetMaxStarEmitters(), 0)));
  stars_.assign(records, records + kept);
}

void GalaxyMapAudioComponent::RaiseOnChange(uint32_t channel, bool value, bool* last) {
  // The new value is stored before the channel is raised, so a subscriber that leads back here
  // with the same value raises nothing.
  if (value == *last) return;
  *last = value;
  channels_[channel].Raise(value);
}

bool GalaxyMapAudioComponent::Update(float dt) {
  const IGalaxyMapCamera* camera = camera_.Get();
  const GalaxyMapCameraSound sound = camera != nullptr ? camera->GetSoundState() : GalaxyMapCameraSound();
  // The position goes out on every frame, followed by a signal without data that makes the
  // activity read the star list again.
  channels_[4].Raise(sound.position);
  channels_[5].Raise(AudioChannelSignal{});

  const bool transition = sound.transition < 1.0f;
  // Has to be worked out before RaiseOnChange overwrites last2_, otherwise the end of a transition
  // would never be seen.
  const bool ended = !transition && last2_;
  RaiseOnChange(2, transition, &last2_);
  // Progress runs from 0 towards 100 during a transition, so 0.25 gives 25. On the frame it ends,
  // a single 0 is sent in place of 100, and nothing follows until the next transition.
  if (ended) channels_[3].Raise(0.0f);
  if (transition) channels_[3].Raise(100.0f * sound.transition);

  const SystemRequestRef* selected = SelectedSystem();
  const SystemRequestRef request = selected != nullptr ? *selected : SystemRequestRef();
  // The comparison is between requests, not results: going from one resolved system to another
  // raises true again, and an emptied selection raises false.
  if (!(request == lastRequest_)) {
    bool resolved = false;
    if (request) {
      // A request in state 1 is resolved on the spot, so its result can go out in this same frame.
      // The result is read once per selection, because lastRequest_ then matches.
      if (request->State() == 1) request.Resolve();
      resolved = request->State() == 2;
    }
    channels_[0].Raise(resolved);
    lastRequest_ = request;
  }

  RaiseOnChange(1, UiFlag(), &last1_);

  const bool a = sound.amounts[0] > 0.0f;
  const bool b = sound.amounts[1] > 0.0f;
  const bool c = sound.amounts[2] > 0.0f;
  const bool d = sound.amounts[3] > 0.0f;
  RaiseOnChange(7, d, &last7_);
  channels_[6].Raise(100.0f * sound.rate);
  // The fourth amount gates the speed level, so when it falls to 0 the smoothing restarts from 0.
  smoothed_ = GalaxyMapSpeedLevel(smoothed_, sound.speed, d);
  channels_[11].Raise(smoothed_);

  // The scales set where each input saturates: the first reaches 100 at 0.25, the two vector
  // components at 10.
  const float first = GalaxyMapInputLevel(sound.valueA, 400.0f, a);
  const float second = GalaxyMapInputLevel(sound.vectorB.x(), 10.0f, b);
  const float third = GalaxyMapInputLevel(sound.vectorC.x(), 10.0f, c);
  channels_[8].Raise(first);
  // The numbering crosses here: the second level goes to channel 10 and the third to channel 9.
  channels_[10].Raise(second);
  channels_[9].Raise(third);
  // The strongest of the four levels, not their sum, so it stays within 0 to 100.
  channels_[12].Raise(sound.moving ? std::max({smoothed_, first, second, third}) : 0.0f);

  RaiseOnChange(13, std::fabs(sound.drift.x()) < 0.1f, &last13_);
  RaiseOnChange(14, SoundFlag(), &last14_);

  oVector4 value = oVector4::Zero();
  const IGalaxyMapSoundInputs* inputs = inputs_.Get();
  // The vector is kept in a member because the record carries a pointer to it. If the call answers
  // false, whatever it wrote to the local is dropped and zero is used.
  value15_ = inputs != nullptr && inputs->GetSoundValue(&value) ? value : oVector4::Zero();
  const IGalaxyMapUI* ui = ui_.Get();
  const GalaxyMapSoundRecord record{ui != nullptr && ui->GetUiState(1), &value15_, dt};
  // The record is a local, so subscribers have to take what they need from it during the raise. It
  // carries dt because the receiver smooths over time.
  channels_[15].Raise(record);
  return false;
}

// --- AudioGalaxyMap ------------------------------------------------------------------------------

uint32_t AudioGalaxyMap::ChannelOfSlot(uint32_t slot) {
  // Slots 0 and 1 follow channels 4 and 5, slots 2 to 5 follow channels 0 to 3, and from 6 on the
  // numbers agree. No two slots share a channel.
  if (slot < 2) return slot + 4;
  if (slot < 6) return slot - 2;
  return slot;
}

template <uint32_t Slot, class Arg, bool (AudioGalaxyMap::*Handler)(Arg)>
const UpdatePassInvoker& AudioGalaxyMap::SlotKey() {
  return AudioChannelPass<AudioGalaxyMap, &AudioGalaxyMap::slots_, Slot, Arg, Handler>::Key();
}

template <uint32_t Slot, class Arg, bool (AudioGalaxyMap::*Handler)(Arg)>
void AudioGalaxyMap::Subscribe() {
  // A slot without a hub is skipped, so a missing channel silences its own handler and no other.
  // Arg has to be the type that the channel is raised with.
  if (slots_[Slot].Hub() != nullptr) SubscriberSlot::SubscribeLocal(slots_[Slot], SlotKey<Slot, Arg, Handler>());
}

AudioGalaxyMap::AudioGalaxyMap(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr),
      map_(owner != nullptr ? owner->LookupInterface<IAudioGalaxyMap>() : nullptr),
      main_(std::make_unique<AudioComponent>(nullptr)) {
  // The component is built without an owner object, so its services come from the activity's owner
  // instead.
  main_->BindServices(ActivityOwnerFinder(owner));
  if (owner == nullptr) return;
  for (uint32_t k = 0; k < kSlotCount; ++k) {
    BindAudioChannel(slots_[k], owner->LookupInterface(GalaxyMapAudioComponent::ChannelId(ChannelOfSlot(k))));
  }
}

AudioGalaxyMap::~AudioGalaxyMap() {
  // Leaves the channels first, so no handler can be called while the sounds are being released.
  UnsubscribeAll();
  ReleaseSounds();
}

bool AudioGalaxyMap::IsReadyToStart(ReadinessReporter& reporter) {
  // No map interface counts as ready, since Start then does nothing and waiting would never end.
  if (map_ != nullptr && !map_->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioGalaxyMap::kInterfaceName, nullptr);
  }
  return true;
}

oStringA AudioGalaxyMap::Name(uint32_t position) const {
  const char* text = DataText(Param(position));
  return oStringA(text != nullptr ? text : "");
}

void AudioGalaxyMap::Start() {
  // Without the map's interface there is nothing to follow.
  if (map_ == nullptr || map_->IsClosed()) return;
  const auto* description = static_cast<const AudioDescription*>(map_->GetAudioDescription());
  main_->CreateAudioObject(description, kMainFlags, nullptr);
  const ActivityOwnerFinder finder(Owner());
  // Each star emitter gets a component and a latched event of its own, playing from the start;
  // OnStars only moves them. Null events are stored too, which keeps starEvents_ in step with
  // stars_.
  for (int32_t i = 0; i < map_->GetMaxStarEmitters(); ++i) {
    auto star = std::make_unique<AudioComponent>(nullptr);
    star->BindServices(finder);
    star->CreateAudioObject(description, kStarFlags, kStarVariant);
    AudioEvent* event = star->CreateEvent(Name(0), AudioEvent::kLatched);
    if (event != nullptr) event->Play();
    stars_.push_back(std::move(star));
    starEvents_.push_back(event);
  }
  events_[kMain] = main_->CreateEvent(Name(1), AudioEvent::kLatched);
  if (events_[kMain] != nullptr) events_[kMain]->Play();
  // These words fill consecutive entries of events_ from kRequest on, so this list and the enum
  // must keep the same order. The words skipped in between are RTPC names read by OnRtpc. The
  // events are only created here and wait for their channels to start them.
  const uint32_t positions[] = {2, 3, 4, 6, 13, 14, 16};
  for (uint32_t i = 0; i < 7; ++i) events_[kRequest + i] = main_->CreateEvent(Name(positions[i]), AudioEvent::kLatched);

  // Subscribing comes last, so the first raise already finds the objects and events in place.
  Subscribe<0, const oVector4&, &AudioGalaxyMap::OnPosition>();
  Subscribe<1, const AudioChannelSignal&, &AudioGalaxyMap::OnStars>();
  Subscribe<2, bool, &AudioGalaxyMap::OnToggle<kRequest>>();
  Subscribe<3, bool, &AudioGalaxyMap::OnToggle<kDisplay>>();
  Subscribe<4, bool, &AudioGalaxyMap::OnToggle<kTransition>>();
  Subscribe<5, float, &AudioGalaxyMap::OnRtpc<5>>();
  // The template argument is the parameter word with the RTPC's name, not the slot: slot 6 reads
  // word 7, because word 6 names the event of slot 7.
  Subscribe<6, float, &AudioGalaxyMap::OnRtpc<7>>();
  Subscribe<7, bool, &AudioGalaxyMap::OnToggle<kInputD>>();
  Subscribe<8, float, &AudioGalaxyMap::OnRtpc<8>>();
  Subscribe<9, float, &AudioGalaxyMap::OnRtpc<9>>();
  Subscribe<10, float, &AudioGalaxyMap::OnRtpc<10>>();
  Subscribe<11, float, &AudioGalaxyMap::OnRtpc<11>>();
  Subscribe<12, float, &AudioGalaxyMap::OnRtpc<12>>();
  Subscribe<13, bool, &AudioGalaxyMap::OnToggle<kAtRest>>();
  Subscribe<14, bool, &AudioGalaxyMap::OnToggle<kSound>>();
  Subscribe<15, const GalaxyMapSoundRecord&, &AudioGalaxyMap::OnRecord>();
  started_ = true;
}

void AudioGalaxyMap::Stop() {
  if (!started_) return;
  ReleaseSounds();
  UnsubscribeAll();
  started_ = false;
}

// Has to mirror the Subscribe calls in Start. The key depends on slot, argument type and handler,
// so a change to one list must be made in the other.
void AudioGalaxyMap::UnsubscribeAll() {
  // Each slot is listed in its channel's hub under the key of its handler.
  SubscriberSlot::UnsubscribeLocal(slots_[0], SlotKey<0, const oVector4&, &AudioGalaxyMap::OnPosition>());
  SubscriberSlot::UnsubscribeLocal(slots_[1], SlotKey<1, const AudioChannelSignal&, &AudioGalaxyMap::OnStars>());
  SubscriberSlot::UnsubscribeLocal(slots_[2], SlotKey<2, bool, &AudioGalaxyMap::OnToggle<kRequest>>());
  SubscriberSlot::UnsubscribeLocal(slots_[3], SlotKey<3, bool, &AudioGalaxyMap::OnToggle<kDisplay>>());
  SubscriberSlot::UnsubscribeLocal(slots_[4], SlotKey<4, bool, &AudioGalaxyMap::OnToggle<kTransition>>());
  SubscriberSlot::UnsubscribeLocal(slots_[5], SlotKey<5, float, &AudioGalaxyMap::OnRtpc<5>>());
  SubscriberSlot::UnsubscribeLocal(slots_[6], SlotKey<6, float, &AudioGalaxyMap::OnRtpc<7>>());
  SubscriberSlot::UnsubscribeLocal(slots_[7], SlotKey<7, bool, &AudioGalaxyMap::OnToggle<kInputD>>());
  SubscriberSlot::UnsubscribeLocal(slots_[8], SlotKey<8, float, &AudioGalaxyMap::OnRtpc<8>>());
  SubscriberSlot::UnsubscribeLocal(slots_[9], SlotKey<9, float, &AudioGalaxyMap::OnRtpc<9>>());
  SubscriberSlot::UnsubscribeLocal(slots_[10], SlotKey<10, float, &AudioGalaxyMap::OnRtpc<10>>());
  SubscriberSlot::UnsubscribeLocal(slots_[11], SlotKey<11, float, &AudioGalaxyMap::OnRtpc<11>>());
  SubscriberSlot::UnsubscribeLocal(slots_[12], SlotKey<12, float, &AudioGalaxyMap::OnRtpc<12>>());
  SubscriberSlot::UnsubscribeLocal(slots_[13], SlotKey<13, bool, &AudioGalaxyMap::OnToggle<kAtRest>>());
  SubscriberSlot::UnsubscribeLocal(slots_[14], SlotKey<14, bool, &AudioGalaxyMap::OnToggle<kSound>>());
  SubscriberSlot::UnsubscribeLocal(slots_[15], SlotKey<15, const GalaxyMapSoundRecord&, &AudioGalaxyMap::OnRecord>());
}

void AudioGalaxyMap::ReleaseSounds() {
  for (AudioEvent*& event : events_) {
    AudioEvent* held = event;
    // The entry is cleared before the release, so events_ never holds a pointer that was already
    // given back. Running the whole method again finds nulls and empty lists, which the destructor
    // relies on after Stop.
    event = nullptr;
    if (held != nullptr) held->Release();
  }
  // Only the audio object goes; the component stays and serves the next Start.
  if (main_ != nullptr) main_->ReleaseAudioObject();
  for (AudioEvent* event : starEvents_) {
    if (event != nullptr) event->Release();
  }
  starEvents_.clear();
  stars_.clear();
}

bool AudioGalaxyMap::OnPosition(const oVector4& position) {
  if (AudioObject* object = main_->GetAudioObject()) {
    object->SetPositionVectors(position);
    object->Release();
  }
  return false;
}

bool AudioGalaxyMap::OnStars(const AudioChannelSignal&) {
  if (map_ == nullptr) return false;
  size_t i = 0;
  // Pairs the nearest star with the first emitter and stops at the shorter list. With 40 emitters
  // and 12 stars, the other 28 keep their last position.
  for (const GalaxyMapStarRecord* r = map_->GetStarsBegin(); r != map_->GetStarsEnd() && i < stars_.size(); ++r, ++i) {
    if (AudioObject* object = stars_[i]->GetAudioObject()) {
      object->SetPositionVectors(r->position);
      object->Release();
    }
  }
  return false;
}

template <AudioGalaxyMap::Event E>
bool AudioGalaxyMap::OnToggle(bool on) {
  // Events may be null when creation failed, and the toggle then has no effect. PostStop keeps the
  // reference, so the same event can be played again later.
  if (AudioEvent* event = events_[E]) {
    if (on) {
      event->Play();
    } else {
      event->PostStop();
    }
  }
  return false;
}

template <uint32_t Position>
bool AudioGalaxyMap::OnRtpc(float value) {
  const oStringA name = Name(Position);
  // A parameter word without text turns this RTPC off and leaves the other handlers working.
  if (audio_ != nullptr && !name.IsEmpty()) audio_->SetGlobalRtpc(name, value);
  return false;
}

bool AudioGalaxyMap::OnRecord(const GalaxyMapSoundRecord& record) {
  // The record arrives on every frame, so this event gets Play or PostStop each time, not just on
  // a change.
  OnToggle<kRecord>(record.flag);
  // A value of 0.3 sets a target of 30, and a missing value lets the level sink towards 0.
  // smoothed_ belongs to the activity and is separate from the component's speed level.
  const float target = record.value != nullptr ? 100.0f * record.value->x() : 0.0f;
  smoothed_ = SquareRootApproach(smoothed_, target, kSmoothingRate, record.dt);
  const oStringA name = Name(17);
  if (audio_ != nullptr && !name.IsEmpty()) audio_->SetGlobalRtpc(name, smoothed_);
  return false;
}
