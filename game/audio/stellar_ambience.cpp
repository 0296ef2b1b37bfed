/*
 * Gives the bodies of a star system their sound, in one of two modes taken from the component's
 * data. Activation finds the system, makes an audio object and a playing event for each body that
 * has a sound, and subscribes a frame step that moves the objects and sends them values measured
 * from the listener. The ambient mode also drives one ring event, one galactic core event and
 * global parameters about the player's ship. Objects are found again by body address, so each must
 * be stored before its position or parameters are set. Deactivation unsubscribes before it
 * releases what the step uses.
 */
#include "game/audio/stellar_ambience.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/listener_focus.h"
#include "game/audio/service_binding.h"
#include "game/interfaces/camera_service.h"

namespace fm = frame_maths;

namespace {

// A star of these class codes is a black hole.
constexpr int32_t kBlackHoleKind = 41;
constexpr int32_t kSupermassiveBlackHoleKind = 42;
constexpr uint32_t kLatched = 4;

AudioListenerState ListenerOf(const IAudioService& audio) {
  AudioListenerState listener;
  listener.position = audio.GetListenerPosition();
  listener.forward = audio.GetListenerForward();
  listener.up = audio.GetListenerUp();
  listener.side = audio.GetListenerSide();
  listener.velocity = audio.GetListenerVelocity();
  return listener;
}

// The translation is in row 3. It is narrowed from double to float to match the listener's
// position, and StellarValuesFor clears the w of 1 after subtracting.
oVector4 SinglePosition(const oMatrix44d& frame) {
  return oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                  static_cast<float>(frame.rows[3][2]), 1.0f);
}

// The radius that body audio measures a body in: a star's or a planet's.
float BodyAudioRadius(const SystemBody& body) {
  // Other kinds give 0, which SetBodyParameters takes as no radius and so leaves out the values
  // measured in radii.
  return body.Kind() == kBodyStar || body.Kind() == kBodyPlanet ? body.GetRadius() : 0.0f;
}

// Holds an object for the length of one step.
class HeldObject {
 public:
  // BodyObject hands out the map's pointer without a reference of its own, so the holder adds one
  // and gives it back at the end of the scope. Null is accepted; test the holder before using the
  // arrow, which does not check.
  explicit HeldObject(AudioObject* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ~HeldObject() {
    if (object_ != nullptr) object_->Release();
  }
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
  AudioObject* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  AudioObject* object_;
};

// The stop of a latched ambience. An event made by a later activation has
// not started the sound that an earlier one left playing, so its stop goes
// on the object by name.
void PostAmbienceStop(AudioEvent* event, AudioObject* object) {
  if (event == nullptr) return;
  if (event->IsTriggered()) {
    event->PostStop();
  } else if (object != nullptr) {
    object->PostEvent(event->StopName().Text());
  }
}

}  // namespace

// The direction runs from the listener to the body, so a positive speed along it means the
// listener is closing in. At zero distance the division is skipped and the direction keeps the
// value StellarBodyValues starts with.
StellarBodyValues StellarValuesFor(const AudioListenerState& listener, const oVector4& body) {
  StellarBodyValues v;
  const oVector4 offset = SetW(body - listener.position, 0.0f);
  v.distance = std::sqrt(Dot3f(offset, offset));
  if (v.distance != 0.0f) {
    const oVector4 d = offset * (1.0f / v.distance);
    // An infinite offset has an infinite length, and infinity times 1/infinity is NaN. The z axis
    // stands in, so that the NaN does not reach the focus and the doppler value.
    v.direction = std::isnan(d.x()) || std::isnan(d.y()) || std::isnan(d.z()) ? oVector4(0.0f, 0.0f, 1.0f, 0.0f) : d;
  }
  v.focus = ListenerFocus(listener.forward, listener.up, listener.side, v.direction);
  if (Dot3f(v.direction, v.direction) != 0.0f) {
    // The result comes down to minus closing over kSoundSpeed: closing at half that speed gives
    // 0.5 - 1 = -0.5, moving away at half gives +0.5. The cap limits closing to 100 times
    // kSoundSpeed, which keeps the value at about -100 or above; moving away has no cap.
    const float closing = std::min(Dot3f(listener.velocity, v.direction), AudioStellarAmbience::kSoundSpeed / 0.01f);
    v.doppler = (AudioStellarAmbience::kSoundSpeed - closing) / AudioStellarAmbience::kSoundSpeed - 1.0f;
  }
  return v;
}

// The point is in the ring's own frame, where the ring lies in the xz plane and y is the height.
// Values on the bounds count as inside. Radii of 100 and 200, a thickness of 5 and a margin of 10
// accept a radial distance from 90 to 210 and a height of up to 2 * 5 + 10 = 20 on either side.
bool InsideRingVolume(const oVector3d& inRing, double innerRadius, double outerRadius, double thickness,
                      double margin) {
  const double radial = std::sqrt(inRing.x * inRing.x + inRing.z * inRing.z);
  return innerRadius - margin <= radial && radial <= outerRadius + margin &&
         std::fabs(inRing.y) <= 2.0 * thickness + margin;
}

// One static invoker serves each call, so subscribing and unsubscribing name the same pass.
const UpdatePassInvoker& AudioStellarAmbience::AmbientKey() {
  static const UpdatePass<AudioStellarAmbience, &AudioStellarAmbience::ambientSlot_, float,
                          &AudioStellarAmbience::UpdateAmbient>
      key;
  return key;
}

const UpdatePassInvoker& AudioStellarAmbience::BodyKey() {
  static const UpdatePass<AudioStellarAmbience, &AudioStellarAmbience::bodySlot_, float,
                          &AudioStellarAmbience::UpdateBodies>
      key;
  return key;
}

AudioStellarAmbience::AudioStellarAmbience(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  // Through the object's hierarchy: the ambience sits on the in-flight
  // location beside its scene, under the objects holding the audio service,
  // the conditions, the cameras and the galaxy.
  owner->ResolveInHierarchy(conditions_.ref);
  owner->ResolveInHierarchy(conditionData_.ref);
  owner->ResolveInHierarchy(systems_.ref);
  owner->ResolveInHierarchy(audio_.ref);
  owner->ResolveInHierarchy(cameras_.ref);
  owner->ResolveInHierarchy(scene_.ref);
  // The two steps run from different hubs, the bodies from B and the ambient step from A. A hub
  // not found here is looked for again in BindServices and OnActivated.
  bodySlot_.BindHub(LookupInterface<AudioUpdateHubB>());
  ambientSlot_.BindHub(LookupInterface<AudioUpdateHubA>());
}

AudioStellarAmbience::~AudioStellarAmbience() {
  // Both slots are unsubscribed whatever the mode was, before the objects their steps use are
  // released. After a deactivation the two events are already null and ReleaseAll finds empty
  // lists.
  SubscriberSlot::UnsubscribeLocal(ambientSlot_, AmbientKey());
  SubscriberSlot::UnsubscribeLocal(bodySlot_, BodyKey());
  if (core_ != nullptr) core_->ReleaseWithoutStop();
  if (ring_ != nullptr) ring_->ReleaseWithoutStop();
  core_ = ring_ = nullptr;
  ReleaseAll();
}

void AudioStellarAmbience::BindServices(const ServiceFinder& finder) {
  BindUnresolvedRef(finder, conditions_.ref);
  BindUnresolvedRef(finder, conditionData_.ref);
  BindUnresolvedRef(finder, systems_.ref);
  BindUnresolvedRef(finder, audio_.ref);
  BindUnresolvedRef(finder, cameras_.ref);
  BindUnresolvedRef(finder, scene_.ref);
  if (bodySlot_.Hub() == nullptr) bodySlot_.BindHub(finder.FindNewest(InterfaceIdFor<AudioUpdateHubB>()));
  if (ambientSlot_.Hub() == nullptr) ambientSlot_.BindHub(finder.FindNewest(InterfaceIdFor<AudioUpdateHubA>()));
}

void AudioStellarAmbience::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStellarAmbience>(registry, this, clearing);
}

// Null for absent data and for a record too short to read in full. Callers then use 0 for the ring
// margin and the core focus scale, and kNoMode for the mode.
const StellarAmbienceData* AudioStellarAmbience::Desc() const {
  if (Data() == nullptr || DataBytes() < sizeof(StellarAmbienceData)) return nullptr;
  return static_cast<const StellarAmbienceData*>(Data());
}

uint32_t AudioStellarAmbience::DataMode() const {
  const StellarAmbienceData* d = Desc();
  return d != nullptr && d->mode <= kBodyAudio ? d->mode : kNoMode;
}

// Null for an unknown address and also for a body whose object could not be made, since
// StoreObject keeps the null. The map still owns the reference.
AudioObject* AudioStellarAmbience::BodyObject(uint64_t bodyAddress) const {
  const ObjectMap::Node* node = objects_.Find(bodyAddress);
  return node != nullptr ? node->value : nullptr;
}

float AudioStellarAmbience::SmoothedFocus(uint64_t bodyAddress) const {
  const StateMap::Node* node = states_.Find(bodyAddress);
  return node != nullptr ? node->value : 0.0f;
}

void AudioStellarAmbience::SetGlobal(const char* name, float value) const {
  if (IAudioService* audio = audio_.Get()) audio->SetGlobalRtpc(name, value);
}

// --- Activation ----------------------------------------------------------------------------------

void AudioStellarAmbience::OnActivated() {
  StarSystemRef system;
  const ISystemScene* scene = scene_.Get();
  const BodyFrameLocation* location = scene != nullptr ? scene->GetSystemAddress() : nullptr;
  if (IKilnstar* systems = systems_.Get(); systems != nullptr && location != nullptr) {
    system = systems->GetStarSystem(location->System(), 0, 0, 0);
  }
  // The reference is empty when the scene gives no location or the galaxy service is not bound.
  // The ambient mode can still run its background and global parameters then, only without bodies.
  system_ = system;
  // The flight-state hubs may have joined the hierarchy after this object
  // was made.
  if (bodySlot_.Hub() == nullptr) bodySlot_.BindHub(LookupInterface<AudioUpdateHubB>());
  if (ambientSlot_.Hub() == nullptr) ambientSlot_.BindHub(LookupInterface<AudioUpdateHubA>());
  // Kept so that OnDeactivated undoes just what this activation set up.
  mode_ = DataMode();
  if (mode_ == kAmbientEnvironment) SetUpAmbient();
  if (mode_ == kBodyAudio) SetUpBodies();
  if (mode_ != kNoMode) {
    ObjectLogFormat(2, "Stellar ambience: %u objects for '%s'", objects_.Count(),
                    system_ ? system_->Name().Text() : "");
  }
}

// Takes over the caller's reference. A second object for the same address replaces the first,
// which is released.
void AudioStellarAmbience::StoreObject(uint64_t address, AudioObject* object) {
  ObjectMap::Node* node = objects_.FindOrInsert(address);
  if (node == nullptr) {
    if (object != nullptr) object->Release();
    return;
  }
  if (node->value != nullptr) node->value->Release();
  node->value = object;
}

void AudioStellarAmbience::SetUpAmbient() {
  IAudioService* audio = audio_.Get();
  if (audio == nullptr) return;
  if (const StarSystem* system = system_.Get()) {
    const StarSystem::BodyMap& bodies = system->Bodies();
    for (const StarSystem::BodyMap::Node* n = bodies.First(); n != nullptr; n = bodies.Next(n)) {
      SystemBody* body = n->value;
      const char* className = nullptr;
      const char* suffix = nullptr;
      switch (body->Kind()) {
        case kBodyStar: {
          const int32_t kind = static_cast<const StarBody*>(body)->starKind;
          const bool blackHole = kind == kBlackHoleKind || kind == kSupermassiveBlackHoleKind;
          className = blackHole ? "BlackHole" : StarGenericClassName();
          suffix = blackHole ? "_BlackHole" : "_Star";
          break;
        }
        case kBodyPlanet:
          className = FindPlanetAudioClass(PlanetAudioKeyOf(*static_cast<const PlanetBody*>(body)));
          suffix = "_Planet";
          break;
        case kBodyRing:
        case kBodyBelt:
          // Rings and belts get no object of their own. RingStep measures them all for the one
          // shared ring event, and the null class name makes the loop move on.
          rings_.Append(SystemBodyRef(body, false));
          break;
        case kBodyStation:
          className = StationClassName();
          suffix = "_Station";
          break;
        default:
          break;
      }
      if (className == nullptr) continue;
      oStringA name("StellarAmbient_");
      name += body->name;
      name += oStringA(suffix);
      AudioObject* object = audio->CreateAudioObject(name, kObjectFlags);
      const uint64_t address = n->key;
      // Must come before the three setters below, which look the object up by the body's own
      // address and do nothing when it is missing. The map key and that address therefore have to
      // be the same value.
      StoreObject(address, object);
      // Restarts the smoothing, as ReleaseAll leaves states_ alone. SetStellarFocus updates an
      // entry but never adds one.
      if (StateMap::Node* state = states_.FindOrInsert(address)) state->value = 0.0f;
      if (object != nullptr) object->SetAttenuationScale(kLightSecond);
      PositionBody(*body);
      SetStellarDistance(*body);
      SetStellarFocus(*body);
      auto* event = new AudioEvent(object, oStringA(className), oStringA("AmbientEnvironment"), false, kLatched);
      event->AddRef();
      events_.Append(event);
      event->Play();
    }
  }
  // The global object comes with a reference, which has to be released after use.
  AudioObject* main = audio->GetGlobalAudioObject();
  if (main != nullptr) main->PostEvent("Background_b_AmbientEnvironment");
  if (const ISystemScene* scene = scene_.Get()) {
    const double distance = scene->GetGalacticCoreDistance(&coreDirection_);
    SetGlobal("AmbientEnvironment_GalacticDistance", static_cast<float>(distance) * kGalacticDistanceScale);
  }
  // Core and ring events are made here but not played; CoreFocusStep and RingStep start and stop
  // them when their conditions change.
  core_ = new AudioEvent(main, oStringA("GalacticCore"), oStringA("AmbientEnvironment"), false, kLatched);
  core_->AddRef();
  ring_ = new AudioEvent(main, oStringA("Ring"), oStringA("AmbientEnvironment"), false, kLatched);
  ring_->AddRef();
  if (main != nullptr) main->Release();
  SubscriberSlot::SubscribeLocal(ambientSlot_, AmbientKey());
}

// Subscribes even without an audio service or a system. UpdateBodies then finds no system or no
// objects and has nothing to do.
void AudioStellarAmbience::SetUpBodies() {
  IAudioService* audio = audio_.Get();
  if (audio != nullptr && system_) {
    const StarSystem::BodyMap& bodies = system_->Bodies();
    for (const StarSystem::BodyMap::Node* n = bodies.First(); n != nullptr; n = bodies.Next(n)) {
      SystemBody* body = n->value;
      const char* base = nullptr;
      if (body->Kind() == kBodyStar) base = "star";
      if (body->Kind() == kBodyPlanet) {
        // Only a body whose parent is a star sounds as a planet. One that circles something else,
        // or has no parent, sounds as a moon.
        base = body->Parent() != nullptr && body->Parent()->Kind() == kBodyStar ? "planet" : "moon";
      }
      if (base == nullptr) continue;
      oStringA name = body->name;
      name += oStringA("_StellarAudio");
      AudioObject* object = audio->CreateAudioObject(name, kObjectFlags);
      StoreObject(n->key, object);
      // Falloff scales with each body's own radius here, while the ambient mode gives every object
      // kLightSecond.
      if (object != nullptr) object->SetAttenuationScale(body->GetRadius());
      PositionBody(*body);
      SetBodyParameters(*body, false);
      auto* event = new AudioEvent(object, oStringA(base), oStringA(), false, kLatched);
      event->AddRef();
      events_.Append(event);
      event->Play();
    }
  }
  SubscriberSlot::SubscribeLocal(bodySlot_, BodyKey());
}

// --- Deactivation --------------------------------------------------------------------------------

void AudioStellarAmbience::OnDeactivated() {
  // Events are let go without a stop, and insideRing_ and corePlaying_ keep their values. A ring
  // or core sound left playing can thus still be stopped in the next activation, when the step
  // sees the condition end and PostAmbienceStop posts the stop by name.
  if (mode_ == kAmbientEnvironment) {
    SubscriberSlot::UnsubscribeLocal(ambientSlot_, AmbientKey());
    if (IAudioService* audio = audio_.Get()) {
      if (AudioObject* main = audio->GetGlobalAudioObject()) {
        main->PostEvent("Background_e_AmbientEnvironment");
        main->Release();
      }
    }
    if (core_ != nullptr) core_->ReleaseWithoutStop();
    if (ring_ != nullptr) ring_->ReleaseWithoutStop();
    core_ = ring_ = nullptr;
  }
  if (mode_ == kBodyAudio) SubscriberSlot::UnsubscribeLocal(bodySlot_, BodyKey());
  mode_ = kNoMode;
  ReleaseAll();
}

void AudioStellarAmbience::ReleaseAll() {
  for (AudioEvent* event : events_) event->ReleaseWithoutStop();
  events_.Clear();
  for (ObjectMap::Node* n = objects_.First(); n != nullptr; n = objects_.Next(n)) {
    if (n->value != nullptr) n->value->Release();
  }
  objects_.ClearReleasingKeys();
  system_ = StarSystemRef();
  rings_.Clear();
}

// --- Ping responses ------------------------------------------------------------------------------

void AudioStellarAmbience::PlayPingResponse(uint64_t bodyAddress) {
  // Answers only while the conditions report a discovery ping, and only for a body that has an
  // object in the current mode.
  const IAudioConditionManager* conditions = conditions_.Get();
  if (conditions == nullptr || !conditions->IsExplorationDiscoveryPing()) return;
  HeldObject object(BodyObject(bodyAddress));
  if (object) object->PostEvent("ExplorationPingResponse");
}

// --- Mode 0 --------------------------------------------------------------------------------------

bool AudioStellarAmbience::UpdateAmbient(float dt) {
  (void)dt;
  RingStep();
  CoreFocusStep();
  AttitudeStep();
  if (system_) {
    const StarSystem::BodyMap& bodies = system_->Bodies();
    for (const StarSystem::BodyMap::Node* n = bodies.First(); n != nullptr; n = bodies.Next(n)) {
      if (BodyObject(n->key) == nullptr) continue;
      PositionBody(*n->value);
      SetStellarDistance(*n->value);
      SetStellarFocus(*n->value);
    }
  }
  return false;
}

void AudioStellarAmbience::RingStep() {
  const IAudioService* audio = audio_.Get();
  if (audio == nullptr) return;
  const oVector4 l = audio->GetListenerPosition();
  const oVector3d listener{l.x(), l.y(), l.z()};
  const StellarAmbienceData* d = Desc();
  const double margin = d != nullptr ? d->ringMargin : 0.0;
  // Reported as it stands when there are no rings. As the start of a minimum it is also the
  // largest distance that can be reported.
  float nearest = kNoRing;
  bool inside = false;
  for (const SystemBodyRef& ref : rings_) {
    const auto* ring = static_cast<const RingBody*>(SystemBody::AsRingOrBelt(ref.Get()));
    if (ring == nullptr) continue;
    const oMatrix44d frame = ring->GetFrame();
    // In the ring's frame the test needs only a radius and a height, however the ring is tilted.
    const oVector3d q = fm::InverseTransformPoint(frame, listener);
    if (InsideRingVolume(q, ring->innerRadius, ring->outerRadius, ring->thickness, margin)) inside = true;
    const oVector3d p = fm::TransformPoint(frame, ring->NearestRingPoint(listener));
    const float distance = static_cast<float>(fm::Length({p.x - listener.x, p.y - listener.y, p.z - listener.z}));
    nearest = std::min(nearest, distance);
  }
  // Acts on the change alone: entering plays, leaving posts the stop, and staying on one side
  // posts nothing.
  if (inside != insideRing_) {
    if (inside && ring_ != nullptr) ring_->Play();
    if (!inside && ring_ != nullptr) {
      AudioObject* main = audio_.Get()->GetGlobalAudioObject();
      PostAmbienceStop(ring_, main);
      if (main != nullptr) main->Release();
    }
    insideRing_ = inside;
  }
  if (IAudioConditionData* data = conditionData_.Get()) data->SetDistanceToRing(oVector4::Splat(nearest));
  SetGlobal("AmbientEnvironment_RingDistance", nearest);
}

void AudioStellarAmbience::CoreFocusStep() {
  const CameraService* cameras = cameras_.Get();
  const ISystemScene* scene = scene_.Get();
  oMatrix44 view;
  // Without a camera view the core parameter and event stay as the last frame left them.
  if (cameras == nullptr || scene == nullptr || !cameras->GetViewWorldMatrix(0, &view)) return;
  const StellarAmbienceData* d = Desc();
  const float v = scene->GetCoreFocus(view) * (d != nullptr ? d->coreFocusScale : 0.0f);
  SetGlobal("AmbientEnvironment_CoreFocus", v * 100.0f);
  // The threshold is compared with v itself, not with the percentage sent above, where 0.4 becomes
  // 40.
  const bool on = v >= kCoreFocusThreshold;
  if (on == corePlaying_) return;
  if (on && core_ != nullptr) core_->Play();
  if (!on && core_ != nullptr) {
    AudioObject* main = audio_.Get() != nullptr ? audio_.Get()->GetGlobalAudioObject() : nullptr;
    PostAmbienceStop(core_, main);
    if (main != nullptr) main->Release();
  }
  corePlaying_ = on;
}

void AudioStellarAmbience::AttitudeStep() {
  const IAudioConditionManager* conditions = conditions_.Get();
  if (conditions == nullptr) return;
  oVector4 rows[4];
  conditions->GetPlayerTransform(rows);
  oMatrix33 orientation;
  for (int i = 0; i < 3; ++i) orientation.rows[i] = rows[i];
  const oVector4 angles = orientation.ToEulerAngles();
  SetGlobal("AmbientEnvironment_RollAngle", angles.x() * kDegreesPerRadian);
  SetGlobal("AmbientEnvironment_PitchAngle", angles.y() * kDegreesPerRadian);
  SetGlobal("AmbientEnvironment_YawAngle", angles.z() * kDegreesPerRadian);
  SetGlobal("AmbientEnvironment_NearestShipDistance", conditions->NearestShipDistance().x() * 0.001f);
  const float target = conditions->AreHardpointsDeployed() ? 1.0f : 0.0f;
  // Each frame closes the fraction kHardpointSmoothing of the remaining gap. With a fraction of
  // 0.25, deploying would give 0.25, then 0.4375. The frame time plays no part, so the pace
  // follows the frame rate.
  hardpoints_ = target * kHardpointSmoothing + hardpoints_ * (1.0f - kHardpointSmoothing);
  SetGlobal("AmbientEnvironment_HardpointsDeployed", hardpoints_);
  SetGlobal("AmbientEnvironment_ShieldStatus", conditions->GetPlayerShieldStrength().x());
}

// --- Mode 1 --------------------------------------------------------------------------------------

bool AudioStellarAmbience::UpdateBodies(float dt) {
  (void)dt;
  if (!system_) return false;
  const StarSystem::BodyMap& bodies = system_->Bodies();
  for (const StarSystem::BodyMap::Node* n = bodies.First(); n != nullptr; n = bodies.Next(n)) {
    // Bodies without a sound have no object and are passed over before their frame is worked out.
    if (BodyObject(n->key) == nullptr) continue;
    PositionBody(*n->value);
    SetBodyParameters(*n->value, true);
  }
  return false;
}

// --- Per-body steps ------------------------------------------------------------------------------

void AudioStellarAmbience::PositionBody(const SystemBody& body) {
  HeldObject object(BodyObject(body.Address().Value()));
  if (object) object->SetPosition(fm::SingleFrame(body.GetFrame()));
}

void AudioStellarAmbience::SetStellarDistance(const SystemBody& body) {
  HeldObject object(BodyObject(body.Address().Value()));
  const IAudioService* audio = audio_.Get();
  if (!object || audio == nullptr) return;
  // Sent in units of kLightSecond, the same length that scales the object's attenuation.
  const StellarBodyValues v = StellarValuesFor(ListenerOf(*audio), SinglePosition(body.GetFrame()));
  object->SetRtpc("AmbientEnvironment_StellarDistance", v.distance / kLightSecond);
}

void AudioStellarAmbience::SetStellarFocus(const SystemBody& body) {
  const uint64_t address = body.Address().Value();
  HeldObject object(BodyObject(address));
  const IAudioService* audio = audio_.Get();
  if (!object || audio == nullptr) return;
  const StellarBodyValues v = StellarValuesFor(ListenerOf(*audio), SinglePosition(body.GetFrame()));
  StateMap::Node* state = states_.Find(address);
  const float last = state != nullptr ? state->value : 0.0f;
  // Blends the new focus with the last one sent: with a factor of 0.25, a last value of 0.8 and a
  // focus of 0 would give 0.6. Without a state entry the blend starts from 0 each time.
  const float smoothed = v.focus * kFocusSmoothing + last * (1.0f - kFocusSmoothing);
  if (state != nullptr) state->value = smoothed;
  object->SetRtpc("AmbientEnvironment_StellarFocus", smoothed);
}

void AudioStellarAmbience::SetBodyParameters(const SystemBody& body, bool withSpeed) {
  const uint64_t address = body.Address().Value();
  HeldObject object(BodyObject(address));
  const IAudioService* audio = audio_.Get();
  if (!object || audio == nullptr) return;
  const AudioListenerState listener = ListenerOf(*audio);
  const StellarBodyValues v = StellarValuesFor(listener, SinglePosition(body.GetFrame()));
  float radius = 0.0f;
  if (IKilnstar* systems = systems_.Get()) {
    // The radius comes from looking the body up again by address. Without the service or a match
    // it stays 0, and only focus and doppler are sent.
    const SystemBodyRef found = systems->FindBody(BodyAddress(address));
    if (found) radius = BodyAudioRadius(*found.Get());
  }
  // A body without a radius has no distance or speed in radii.
  const bool measured = radius > 0.0f;
  // A listener 3000 from the centre of a body of radius 1000 gets 3; a value of 1 is the surface.
  if (measured) object->SetRtpc("celestial_distance_to_listener", v.distance / radius);
  object->SetRtpc("focus", v.focus);
  object->SetRtpc("celestial_doppler_effect", v.doppler);
  if (withSpeed && measured) {
    // Takes the length of the whole velocity, not just the part toward the body, so flying around
    // it counts too.
    object->SetRtpc("celestial_speed", std::sqrt(Dot3f(listener.velocity, listener.velocity)) / radius);
  }
}
