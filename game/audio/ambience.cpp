/*
 * Plays ambient event lists chosen by the listener's distance and by whether the player is in a
 * station, and tells the sound engine where the player is. An activity's Start makes its event
 * handles and registers with the component; sound begins later, when the component's per-frame
 * Update calls StartEvents. The component's maps hold raw pointers to the activities, so these
 * must unregister before they go away, which Stop and the destructors see to.
 */
#include "game/audio/ambience.h"

#include <cmath>

#include "engine/replication/object_log.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/containers/named_value_table.h"

namespace {

template <class I>
I* OwnerLookup(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// One {event, emitter} row of an ambience's table.
struct AmbienceEntry {
  uint32_t event;
  uint32_t emitter;
};

// A locator's world position: its local transform carried by its part's.
oVector4 LocatorPosition(const KinematicOutput& locator) {
  const oMatrix44 world = KinematicOutputFrame(locator);
  return world.translation;
}

// Indexed by the component's Location values, so the order has to follow that enum. The texts are
// also what SetState sends.
constexpr const char* kLocationNames[] = {"unknown",        "outside_station",
                                          "inside_station", "inside_docking_bay",
                                          "nearby_outpost", "inside_docking_bay_outpost"};

}  // namespace

// --- AudioAmbienceBase --------------------------------------------------------------

AudioAmbienceBase::AudioAmbienceBase(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      ambience_(OwnerLookup<IAudioAmbience>(owner)),
      emitters_(OwnerLookup<IAudioEmitterManager>(owner)) {}

// The flag is set even when the list is empty, so a handle added afterwards would stay silent
// until a stop and a new start. MakeEvents therefore has to run first.
void AudioAmbienceBase::StartEvents() {
  if (active_) return;
  for (const AudioEmitterHandle& handle : events_) {
    if (handle.IsValid()) handle.StartEvent();
  }
  active_ = true;
}

void AudioAmbienceBase::StopEvents() {
  if (!active_) return;
  for (const AudioEmitterHandle& handle : events_) {
    if (handle.IsValid()) handle.StopEvent();
  }
  active_ = false;
}

// Appends to events_ without starting anything. A null table or a missing emitter manager leaves
// the list as it was. With the suffix "Reveduze", an event "hum" becomes "hum_Reveduze".
void AudioAmbienceBase::MakeEvents(uint32_t countWord, uint32_t tableWord, uint32_t flags, const char* suffix) {
  const uint32_t count = Param(countWord);
  const auto* entries = DataTable<AmbienceEntry>(Param(tableWord), count);
  if (entries == nullptr || emitters_ == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const CountedPtr<AudioEmitter> emitter = emitters_->FindEmitter(DataText(entries[i].emitter));
    if (emitter.Get() == nullptr) continue;
    const char* event = DataText(entries[i].event);
    oStringA name(event != nullptr ? event : "");
    if (suffix != nullptr) {
      name += "_";
      name += suffix;
    }
    events_.push_back(AudioEmitter::CreateEvent(emitter.Get(), name, flags));
  }
}

// The handles get no stop call here, so a sounding ambience has to be unregistered first. Clearing
// active_ lets the list made by the next Start be started.
void AudioAmbienceBase::DestroyEvents() {
  for (AudioEmitterHandle& handle : events_) {
    if (handle.IsValid()) handle.DestroyEvent();
  }
  events_.clear();
  active_ = false;
}

// --- AudioAmbience ------------------------------------------------------------------

AudioAmbience::AudioAmbience(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : AudioAmbienceBase(owner, block, words), rig_(OwnerLookup<IKinematicRig>(owner)) {}

// The qualified call names this class's own Stop, the one a destructor can reach. After an
// ordinary Stop it finds registered_ false and the event list empty.
AudioAmbience::~AudioAmbience() { AudioAmbience::Stop(); }

void AudioAmbience::Start() {
  const char* name = DataText(Param(0));
  locator_ = rig_ != nullptr && name != nullptr ? rig_->FindOutput(name) : nullptr;
  if (locator_ == nullptr) {
    // The arbiter needs a position for every ambience it weighs.
    if (!reportedMissing_) {
      reportedMissing_ = true;
      ObjectLogFormat(1, "AudioAmbience: no locator '%s'; the ambience does not register", name != nullptr ? name : "");
    }
  } else if (!registered_ && ambience_ != nullptr) {
    ambience_->AddPositionalAmbience(this, locator_);
    registered_ = true;
  }
  // Also runs when no locator was found; the component then does not know the ambience and never
  // starts these events.
  MakeEvents(1, 2, AudioEmitterEvent::kBeginEndPair, nullptr);
}

void AudioAmbience::Stop() {
  // Unregistering comes first: it stops the events while their handles still exist, and drops the
  // component's pointers to this object and its locator.
  if (registered_ && ambience_ != nullptr) ambience_->RemovePositionalAmbience(this);
  registered_ = false;
  DestroyEvents();
  locator_ = nullptr;
}

// --- AudioAmbienceStation -----------------------------------------------------------

AudioAmbienceStation::AudioAmbienceStation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : AudioAmbienceBase(owner, block, words), station_(OwnerLookup<IAudioStationInfo>(owner)) {}

AudioAmbienceStation::~AudioAmbienceStation() { AudioAmbienceStation::Stop(); }

// MakeEvents looks the emitters up once per Start and skips those it cannot find, so starting too
// early could leave entries without events until the next Start.
bool AudioAmbienceStation::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void AudioAmbienceStation::Start() {
  if (!registered_ && ambience_ != nullptr) {
    ambience_->AddLocationAmbience(this, static_cast<int32_t>(Param(0)));
    registered_ = true;
  }
  // Read once per Start, with 0 standing in when there is no station interface. The member keeps
  // the real value; turning 4 into 0 affects the suffix alone, so "hum" at an Independent station
  // becomes "hum_Rivirerovi".
  stationFaction_ = station_ != nullptr ? station_->GetFaction() : 0;
  // Independent stations take the first allegiance's sounds.
  const int32_t named = stationFaction_ == 4 ? 0 : stationFaction_;
  const char* faction = AllegianceTable().NameOf(named);
  MakeEvents(2, 3, AudioEmitterEvent::kBeginEndPair | AudioEmitterEvent::kSelfOtherSuffix,
             Param(1) > 0 ? faction : nullptr);
}

void AudioAmbienceStation::Stop() {
  if (registered_ && ambience_ != nullptr) ambience_->RemoveLocationAmbience(this);
  registered_ = false;
  DestroyEvents();
}

// --- AudioAmbienceComponent ---------------------------------------------------------

const char* AudioAmbienceComponent::LocationName(int32_t location) {
  return location >= 0 && location <= kInsideDockingBayOutpost ? kLocationNames[location] : kLocationNames[0];
}

const UpdatePassInvoker& AudioAmbienceComponent::PassKey() {
  static const UpdatePass<AudioAmbienceComponent, &AudioAmbienceComponent::slot_, float,
                          &AudioAmbienceComponent::Update>
      key;
  return key;
}

AudioAmbienceComponent::AudioAmbienceComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      audio_(LookupInterface<IAudioService>()),
      conditions_(LookupInterface<IAudioConditionManager>()) {}

AudioAmbienceComponent::~AudioAmbienceComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseConditions();
}

// This has to run before OnActivated to affect the conditions, since they are fetched there.
void AudioAmbienceComponent::BindServices(const ServiceFinder& finder) {
  if (audio_ == nullptr) audio_ = static_cast<IAudioService*>(finder.FindNewest(InterfaceIdFor<IAudioService>()));
  if (conditions_ == nullptr) {
    conditions_ = static_cast<IAudioConditionManager*>(finder.FindNewest(InterfaceIdFor<IAudioConditionManager>()));
  }
}

void AudioAmbienceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioAmbience>(registry, this, clearing);
}

void AudioAmbienceComponent::OnActivated() {
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (conditions_ == nullptr) conditions_ = LookupInterface<IAudioConditionManager>();
  if (conditions_ != nullptr) {
    ReplaceHeldCondition(nearOutpost_, conditions_->GetCondition("PlayerIsNearOutpost"));
    ReplaceHeldCondition(inStation_, conditions_->GetCondition("PlayerIsInStation"));
    ReplaceHeldCondition(inDockingBay_, conditions_->GetCondition("PlayerIsInDockingBay"));
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioAmbienceComponent::OnDeactivated() {
  // The last location the sound engine was told ("unknown": none yet).
  ObjectLogFormat(2, "Audio state %s: %s", kStateGroup, LocationName(playerLocation_));
  ReleaseConditions();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

void AudioAmbienceComponent::ReleaseConditions() {
  ReplaceHeldCondition(inDockingBay_, nullptr);
  ReplaceHeldCondition(inStation_, nullptr);
  ReplaceHeldCondition(nearOutpost_, nullptr);
}

void AudioAmbienceComponent::AddPositionalAmbience(AudioAmbienceBase* ambience, const KinematicOutput* locator) {
  if (ambience != nullptr) positional_.Insert(ambience, locator);
}

void AudioAmbienceComponent::RemovePositionalAmbience(AudioAmbienceBase* ambience) {
  positional_.Erase(ambience);
  // An ambience other than current_ is already silent, since Update stops the old one when it
  // switches. Clearing current_ avoids keeping a pointer to an activity that may be about to be
  // destroyed, and lets the next Update choose among those left.
  if (ambience != nullptr && ambience == current_) {
    current_->StopEvents();
    current_ = nullptr;
  }
}

void AudioAmbienceComponent::AddLocationAmbience(AudioAmbienceBase* ambience, int32_t mode) {
  if (ambience != nullptr) location_.Insert(ambience, mode);
}

void AudioAmbienceComponent::RemoveLocationAmbience(AudioAmbienceBase* ambience) {
  // The lookup also covers null, which AddLocationAmbience never stores, so the pointer can be
  // used below.
  if (location_.Find(ambience) == nullptr) return;
  ambience->StopEvents();
  location_.Erase(ambience);
}

bool AudioAmbienceComponent::Update(float) {
  if (!positional_.IsEmpty()) {
    const oVector4 listener = audio_ != nullptr ? audio_->GetListenerPosition() : oVector4::Zero();
    AudioAmbienceBase* nearest = nullptr;
    // A distance has to be below this to win, so an infinite or NaN one is passed over. If none
    // qualifies, nearest stays null and the current ambience plays on.
    float best = 3.4028235e38f;
    for (auto* node = positional_.First(); node != nullptr; node = positional_.Next(node)) {
      const oVector4 at = node->value != nullptr ? LocatorPosition(*node->value) : oVector4::Zero();
      const oVector4 d = at - listener;
      const float distance = std::sqrt(Dot3f(d, d));
      if (distance < best) {
        best = distance;
        nearest = node->key;
      }
    }
    // With current_ at distance 50 and another ambience at 30, the first is stopped and then the
    // second started; an unchanged nearest costs no calls.
    if (nearest != nullptr && nearest != current_) {
      if (current_ != nullptr) current_->StopEvents();
      current_ = nearest;
      current_->StartEvents();
    }
  }
  const bool inStation = HeldConditionHolds(inStation_);
  // These calls repeat each frame, and active_ turns the repeats into no-ops. A mode other than 0
  // or 1 matches neither branch, so such an ambience is never started.
  for (auto* node = location_.First(); node != nullptr; node = location_.Next(node)) {
    if (node->value == 0) {
      inStation ? node->key->StartEvents() : node->key->StopEvents();
    } else if (node->value == 1) {
      inStation ? node->key->StopEvents() : node->key->StartEvents();
    }
  }
  // The outpost test wins over the station test when both hold. A docking bay near an outpost
  // gives 5, one in a station 3, and one with neither stays at 1.
  int32_t location = kOutsideStation;
  if (HeldConditionHolds(nearOutpost_)) {
    location = HeldConditionHolds(inDockingBay_) ? kInsideDockingBayOutpost : kNearbyOutpost;
  } else if (inStation) {
    location = HeldConditionHolds(inDockingBay_) ? kInsideDockingBay : kInsideStation;
  }
  // playerLocation_ starts at kUnknown, which the choice above never yields, so the first Update
  // counts as a change.
  if (location != playerLocation_) {
    if (audio_ != nullptr) audio_->SetState(kStateGroup, LocationName(location));
    playerLocation_ = location;
  }
  return false;
}
