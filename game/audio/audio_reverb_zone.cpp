/*
 * Decides where each kind of reverb zone applies and how strongly, and presents it to the reverb
 * manager. The component makes one shape from its description in ReadinessPhase2, binds it in
 * OnActivated and then joins the manager's list and the audio update hub. Each ListenerUpdate lets
 * the shape refresh itself and stores whether it is active; the manager later reads that flag and
 * asks for weights at the positions of sounding objects. Activity thus comes from the listener or
 * the player's state, while weight is worked out per object. The shapes keep plain pointers to the
 * interfaces they were given, and ReadinessPhase4 destroys them.
 */
#include "game/audio/audio_reverb_zone.h"

#include <algorithm>
#include <cmath>

#include "engine/input/response_curves.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/system_body.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/ship_module.h"
#include "platform/sound/ssnd_types.h"
#include "src/core/memory/resource_arena.h"

float ReverbZoneCurve(float distance, float radius, float exponent) {
  // Written as a negated comparison so that a NaN distance also gives 0. The radius test keeps a
  // zero radius at distance 0 from dividing by zero.
  if (!(distance <= radius) || radius <= 0.0f) return 0.0f;
  ResponseExponent curve;
  curve.Set(exponent);
  // The base runs from 1 at the centre to 0 at the edge. With radius 20 and distance 5 it is 0.75;
  // exponent 0 leaves it at 0.75, as e^0 is 1, and an exponent of about 0.693 squares it to
  // 0.5625.
  return curve.Apply((radius - distance) / radius);
}

namespace {

float Distance3(const oVector4& a, const oVector4& b) {
  const oVector4 d = a - b;
  // Only x, y and z count; the fourth component of a position must not add to the distance.
  return std::sqrt(Dot3f(d, d));
}

bool WithinTwice(const oVector4& listener, const oVector4& centre, float radius) {
  const oVector4 d = listener - centre;
  // Compares squares to save the root: radius 10 reaches out to 20, tested as 400. The wider reach
  // makes the zone active before the listener enters it, since a sounding object may already be
  // inside the radius, where weights begin.
  return Dot3f(d, d) <= (2.0f * radius) * (2.0f * radius);
}

oVector4 LocationPosition(const ILocation* location) {
  // Without a location the centre is the world origin, so callers need no null check of their own.
  if (location == nullptr) return oVector4::Zero();
  oMatrix44 transform;
  location->GetTransform(&transform);
  return transform.translation;
}

// The in-station condition of kinds 0 and 1, held between Bind and Unbind.
class InStation {
 public:
  explicit InStation(IAudioConditionManager* conditions) : conditions_(conditions) {}
  ~InStation() { Unbind(); }
  void Bind() {
    // Gives back an earlier condition first, so that binding twice still leaves just one reference
    // to release.
    Unbind();
    if (conditions_ != nullptr) condition_ = conditions_->GetCondition("PlayerIsInStation");
  }
  void Unbind() {
    if (condition_ != nullptr) condition_->Release();
    // Cleared after the release, so that the destructor's Unbind after an explicit one does not
    // release twice.
    condition_ = nullptr;
  }
  // False also when nothing is bound: the interior zone is then inactive and the exterior zone
  // active.
  bool Holds() const { return condition_ != nullptr && condition_->Evaluate(); }

 private:
  IAudioConditionManager* conditions_;
  AudioCondition* condition_ = nullptr;
};

class StationInteriorZone final : public ReverbZoneShape {
 public:
  StationInteriorZone(int32_t id, IAudioConditionManager* conditions) : ReverbZoneShape(id), inStation_(conditions) {}
  void Bind() override { inStation_.Bind(); }
  void Unbind() override { inStation_.Unbind(); }
  bool IsActive(float dt, const oMatrix44&) override {
    const bool in = inStation_.Holds();
    // Asking whether the zone is active also moves its fade, so this must run once per update and
    // no more. From 0, being inside for 0.4 seconds gives 0.4, and 0.1 seconds outside brings it
    // back to 0.3.
    fade_ = std::clamp(fade_ + (in ? dt : -dt), 0.0f, 1.0f);
    return in;
  }
  // The position is ignored: every object gets the same weight, wherever it is.
  float GetWeight(const oVector4&) const override { return fade_; }

 private:
  InStation inStation_;
  float fade_ = 0.0f;
};

class StationExteriorZone final : public ReverbZoneShape {
 public:
  StationExteriorZone(int32_t id, IAudioConditionManager* conditions, const ILocation* location, float radius,
                      float exponent)
      : ReverbZoneShape(id), inStation_(conditions), location_(location), radius_(radius), exponent_(exponent) {}
  void Bind() override { inStation_.Bind(); }
  void Unbind() override { inStation_.Unbind(); }
  // The listener's distance plays no part here; an object beyond the radius simply gets weight 0,
  // which lets the manager go on to zones of lower priority.
  bool IsActive(float, const oMatrix44&) override { return !inStation_.Holds(); }
  float GetWeight(const oVector4& position) const override {
    return ReverbZoneCurve(Distance3(position, LocationPosition(location_)), radius_, exponent_);
  }

 private:
  InStation inStation_;
  const ILocation* location_;
  float radius_, exponent_;
};

class LocationSphereZone final : public ReverbZoneShape {
 public:
  LocationSphereZone(int32_t id, const ILocation* location, float radius, float exponent)
      : ReverbZoneShape(id), location_(location), radius_(radius), exponent_(exponent) {}
  bool IsActive(float, const oMatrix44& listener) override {
    // Measured from the listener, whereas GetWeight measures from the sounding object, so an
    // active zone may still give some objects no weight.
    return WithinTwice(listener.translation, LocationPosition(location_), radius_);
  }
  float GetWeight(const oVector4& position) const override {
    return ReverbZoneCurve(Distance3(position, LocationPosition(location_)), radius_, exponent_);
  }

 private:
  const ILocation* location_;
  float radius_, exponent_;
};

class LocatorSphereZone final : public ReverbZoneShape {
 public:
  LocatorSphereZone(int32_t id, const IKinematicRig* rig, const char* locator, float radius, float exponent)
      : ReverbZoneShape(id),
        rig_(rig),
        name_(locator != nullptr ? locator : ""),
        radius_(radius),
        exponent_(exponent) {}
  void Bind() override {
    // Looked up anew at every activation and kept until the next, as this shape has no Unbind. A
    // missing rig ends the same way as a missing locator.
    locator_ = rig_ != nullptr ? rig_->FindOutput(name_.Text()) : nullptr;
    // reported_ lives as long as the shape, so repeated activations log the missing locator once.
    if (locator_ == nullptr && !reported_) {
      reported_ = true;
      ObjectLogFormat(1, "AudioReverbZone: no locator '%s'; the zone stays inactive", name_.Text());
    }
  }
  bool IsActive(float, const oMatrix44& listener) override {
    return locator_ != nullptr && WithinTwice(listener.translation, Centre(), radius_);
  }
  float GetWeight(const oVector4& position) const override {
    return locator_ != nullptr ? ReverbZoneCurve(Distance3(position, Centre()), radius_, exponent_) : 0.0f;
  }

 private:
  // The locator's local position carried by its part's world transform.
  oVector4 Centre() const {
    // Worked out at each call and not stored, so the sphere follows a part that moves. Callers
    // must have checked locator_ first.
    const oMatrix44 world = KinematicOutputFrame(*locator_);
    return world.translation;
  }

  const IKinematicRig* rig_;
  oStringA name_;
  float radius_, exponent_;
  const KinematicOutput* locator_ = nullptr;
  bool reported_ = false;
};

class DockingBayZone final : public ReverbZoneShape {
 public:
  DockingBayZone(int32_t id, IAudioConditionManager* conditions, const IDocking* docking, float exponent)
      : ReverbZoneShape(id), conditions_(conditions), docking_(docking), exponent_(exponent) {}
  // Has to run before IsActive and GetWeight, which only read what it stores; ListenerUpdate keeps
  // that order.
  void Update(float, const oMatrix44&) override {
    if (conditions_ == nullptr || !conditions_->IsPlayerInDockingBay()) {
      inBay_ = false;
      return;
    }
    inBay_ = true;
    const ILaunchPad* pad = docking_ != nullptr ? docking_->GetAssignedPad() : nullptr;
    // With no pad assigned the last centre and size stay in use. Before the first pad the radius
    // is 0, so the zone is active but weighs 0 everywhere.
    if (pad == nullptr) return;
    centre_ = pad->GetLandingPointWorld().translation;
    float width = 0.0f, length = 0.0f;
    pad->GetPadSize(&width, &length);
    // A pad 40 wide and 60 long gives radius 60; an object 15 from the landing point then weighs
    // 0.75 at exponent 0.
    bayRadius_ = std::max(width, length);
  }
  bool IsActive(float, const oMatrix44&) override { return inBay_; }
  float GetWeight(const oVector4& position) const override {
    return inBay_ ? ReverbZoneCurve(Distance3(position, centre_), bayRadius_, exponent_) : 0.0f;
  }

 private:
  IAudioConditionManager* conditions_;
  const IDocking* docking_;
  float exponent_;
  bool inBay_ = false;
  oVector4 centre_ = oVector4::Zero();
  float bayRadius_ = 0.0f;
};

// Kind 4: the ring (or belt) the player's ship is at. The body is bound at
// activation and kept, while the player travels on, until the next one.
class PlanetRingZone final : public ReverbZoneShape {
 public:
  PlanetRingZone(int32_t id, IAudioConditionManager* conditions, IKilnstar* bodies, float radius, float exponent)
      : ReverbZoneShape(id), conditions_(conditions), bodies_(bodies), radius_(radius), exponent_(exponent) {}
  void Bind() override {
    // This and the other early return leave body_ as it was, so a failed activation keeps the body
    // of an earlier one.
    if (conditions_ == nullptr || bodies_ == nullptr) return;
    const GameObjectHandle ship = conditions_->GetPlayerShip();
    // The handle is checked first because the player may have no live ship at this moment.
    GameObject* object = ship.IsLive() ? GameObject::FromHandle(ship) : nullptr;
    // The location is the ship's own, not that of the zone's owner, unlike in the sphere zones.
    const auto* location = object != nullptr
                               ? static_cast<const ILocation*>(object->LookupInterface(InterfaceIdFor<ILocation>()))
                               : nullptr;
    if (location == nullptr) return;
    body_ = bodies_->FindBody(BodyAddress(location->GetBodyAddress()));
  }
  // Neither the listener nor the distance matters here: being bound to a ring or belt is enough,
  // and the weight does the rest.
  bool IsActive(float, const oMatrix44&) override { return Ring() != nullptr; }
  float GetWeight(const oVector4& position) const override {
    const SystemBody* ring = Ring();
    if (ring == nullptr) return 0.0f;
    // The distance is worked out in double and narrowed only at the end, since rounding large
    // coordinates to float before subtracting could swamp a small difference.
    const oVector3d p{position.x(), position.y(), position.z()};
    const oVector3d nearest = frame_maths::TransformPoint(ring->GetFrame(), ring->NearestRingPoint(p));
    const double dx = p.x - nearest.x, dy = p.y - nearest.y, dz = p.z - nearest.z;
    return ReverbZoneCurve(static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)), radius_, exponent_);
  }

 private:
  // Null when no body is bound or when the bound one is neither ring nor belt; both uses test for
  // it.
  const SystemBody* Ring() const { return SystemBody::AsRingOrBelt(body_.Get()); }

  IAudioConditionManager* conditions_;
  IKilnstar* bodies_;
  float radius_, exponent_;
  SystemBodyRef body_;
};

}  // namespace

const UpdatePassInvoker& AudioReverbZoneComponent::PassKey() {
  static const UpdatePass<AudioReverbZoneComponent, &AudioReverbZoneComponent::update_, const AudioUpdateArgument&,
                          &AudioReverbZoneComponent::ListenerUpdate>
      key;
  return key;
}

AudioReverbZoneComponent::AudioReverbZoneComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), manager_(LookupInterface<IAudioReverbManager>()) {
  // Only names the hub wanted; OnActivated resolves it among the owner's parents, and until then
  // there is nothing to subscribe to.
  update_.hub = ServiceRef(InterfaceIdFor<AudioUpdateHub>());
}

AudioReverbZoneComponent::~AudioReverbZoneComponent() {
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Unsubscribe(update_.slot, *hub, PassKey());
  // The manager keeps a plain pointer to this zone, so a component destroyed while still
  // registered must take itself out of the list.
  if (registered_ && manager_ != nullptr) manager_->RemoveZone(this);
}

const AudioReverbZoneData* AudioReverbZoneComponent::Record() const {
  // A shorter block would be read past its end: the record takes 24 bytes, so a description of 20
  // gives null. Callers have to handle null.
  if (Data() == nullptr || DataBytes() < sizeof(AudioReverbZoneData)) return nullptr;
  return static_cast<const AudioReverbZoneData*>(Data());
}

std::unique_ptr<ReverbZoneShape> AudioReverbZoneComponent::MakeShape(const AudioReverbZoneData& record,
                                                                     int32_t zoneId) {
  // May be null; the shapes that use conditions check for it themselves.
  auto* conditions = LookupInterface<IAudioConditionManager>();
  switch (record.kind) {
    case kStationInterior:
      return std::make_unique<StationInteriorZone>(zoneId, conditions);
    case kStationExterior:
      return std::make_unique<StationExteriorZone>(zoneId, conditions, LookupInterface<ILocation>(), record.radius,
                                                   record.exponent);
    case kLocationSphere:
      return std::make_unique<LocationSphereZone>(zoneId, LookupInterface<ILocation>(), record.radius, record.exponent);
    case kLocatorSphere: {
      const ResourceArena* arena = ResourceArena::Get();
      // Offset 0 stands for no name, and without an arena no name can be read; either way the
      // shape gets null.
      const char* locator =
          arena != nullptr && record.locator.Offset() != 0 ? arena->TextAt(record.locator.Offset()) : nullptr;
      return std::make_unique<LocatorSphereZone>(zoneId, LookupInterface<IKinematicRig>(), locator, record.radius,
                                                 record.exponent);
    }
    case kPlanetRing:
      return std::make_unique<PlanetRingZone>(zoneId, conditions, LookupInterface<IKilnstar>(), record.radius,
                                              record.exponent);
    case kDockingBay:
      return std::make_unique<DockingBayZone>(zoneId, conditions, LookupInterface<IDocking>(), record.exponent);
    // The null result is carried on: ListenerUpdate keeps the zone inactive and GetWeight answers
    // 0.
    default:
      ObjectLogFormat(1, "AudioReverbZone: kind %d makes no zone; it stays inactive", record.kind);
      return nullptr;
  }
}

bool AudioReverbZoneComponent::ReadinessPhase2(ReadinessReporter&) {
  // Second try, for a manager that was not there yet when the constructor looked.
  if (manager_ == nullptr) manager_ = LookupInterface<IAudioReverbManager>();
  const AudioReverbZoneData* record = Record();
  if (record == nullptr) {
    if (shape_ == nullptr) ObjectLogFormat(1, "AudioReverbZone: the description is shorter than its record");
    return true;
  }
  // Reverb objects notice a change of zone by comparing ids, so each shape takes a fresh one from
  // the manager. Without a manager the id is 0, which NextZoneId never hands out.
  if (shape_ == nullptr) shape_ = MakeShape(*record, manager_ != nullptr ? manager_->NextZoneId() : 0);
  const ResourceArena* arena = ResourceArena::Get();
  const char* bus = arena != nullptr && record->auxBus.Offset() != 0 ? arena->TextAt(record->auxBus.Offset()) : nullptr;
  // The id is the hash of the bus name; with no name it is 0.
  auxBusId_ = bus != nullptr ? ssnd::HashName(bus) : 0;
  return true;
}

bool AudioReverbZoneComponent::ReadinessPhase4(ReadinessReporter&) {
  // Destroying a station shape also releases its condition, through the destructor of InStation.
  shape_.reset();
  return true;
}

void AudioReverbZoneComponent::OnActivated() {
  // Bound before the zone is listed or updated, so that the first update already finds its
  // condition, locator or body.
  if (shape_ != nullptr) shape_->Bind();
  // registered_ keeps a repeated activation from listing the zone twice, which AddZone would not
  // prevent.
  if (manager_ != nullptr && !registered_) {
    manager_->AddZone(this);
    registered_ = true;
  }
  // Resolved once and then kept. If no hub is found the zone stays registered, but ListenerUpdate
  // is not subscribed.
  if (GameObject* owner = GetOwner(); owner != nullptr && !update_.hub.IsResolved())
    owner->ResolveInParents(update_.hub);
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Subscribe(update_.slot, *hub, PassKey());
}

void AudioReverbZoneComponent::OnDeactivated() {
  // Updates stop first and the manager lets go next, so nobody asks the shape anything after it is
  // unbound.
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Unsubscribe(update_.slot, *hub, PassKey());
  if (registered_ && manager_ != nullptr) manager_->RemoveZone(this);
  // Lets the next activation add the zone again; it then goes behind zones of equal priority.
  registered_ = false;
  if (shape_ != nullptr) shape_->Unbind();
}

bool AudioReverbZoneComponent::ListenerUpdate(const AudioUpdateArgument& argument) {
  if (shape_ == nullptr) {
    active_ = false;
    return false;
  }
  // Only the translation is filled in, so shapes cannot rely on the listener's orientation. With
  // no listener the position is the origin.
  oMatrix44 listener = oMatrix44::Identity();
  if (argument.listener != nullptr) listener.translation = argument.listener->position;
  shape_->Update(argument.dt, listener);
  // Stored because the manager's question carries no listener or time step. Asking the shape again
  // would also move the interior fade a second time.
  active_ = shape_->IsActive(argument.dt, listener);
  return false;
}

float AudioReverbZoneComponent::GetWeight(const oVector4& position) {
  // Called for every reverb object in turn, so the position is that of the sounding object, not of
  // the listener.
  return shape_ != nullptr ? shape_->GetWeight(position) : 0.0f;
}

float AudioReverbZoneComponent::GetPriority() const {
  const AudioReverbZoneData* record = Record();
  // The manager sorts by this value and compares it between neighbours, so it should stay constant
  // while the zone is registered. Without a record it is 0.
  return record != nullptr ? record->priority : 0.0f;
}
