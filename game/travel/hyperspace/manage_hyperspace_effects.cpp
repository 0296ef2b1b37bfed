/*
 * Turns a table of weighted effect entries into a moving population of tunnel objects. The
 * constructor resolves each entry into a type. After Start, UpdateA moves the objects and computes
 * their world frames, and UpdateB uses those frames for the models, then removes what has left the
 * tunnel. Stop ends spawning but leaves both updates running, so Shutdown can wait for the list to
 * drain before it sets cleanupDone_, which IsReadyToDestroy needs. One alpha record is shared by
 * all models and rigs, so every attach to it is counted and must be matched by a detach.
 */
#include "game/travel/hyperspace/manage_hyperspace_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_services.h"
#include "game/items/item_load_waits.h"
#include "game/travel/hyperspace/hyperspace_tunnel.h"

namespace {

// Each pass ties one method to the one slot it is linked through. Subscribing and unsubscribing
// must name the same pass and slot pair.
const UpdatePass<ManageHyperspaceEffects, &ManageHyperspaceEffects::slotA_, float, &ManageHyperspaceEffects::UpdateA>
    kPassA;
const UpdatePass<ManageHyperspaceEffects, &ManageHyperspaceEffects::slotB_, float, &ManageHyperspaceEffects::UpdateB>
    kPassB;
const UpdatePass<ManageHyperspaceEffects, &ManageHyperspaceEffects::slotD_, float, &ManageHyperspaceEffects::Shutdown>
    kShutdownPass;

constexpr float kPi = 3.14159265f;

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// The rotation by |v| about v / |v|, row i the image of axis i.
oMatrix44 RotationOf(float x, float y, float z) {
  // The vector's length is the angle in radians and its direction the axis: (0, 0, 1.5708) turns a
  // quarter turn about z.
  const float angle = std::sqrt(x * x + y * y + z * z);
  oMatrix44 out = oMatrix44::Identity();
  // The translation row is cleared, w included, so the result carries rotation only.
  out.Row(3) = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  // Written as a negated comparison so that a NaN length also returns here, before the divisions
  // below; a zero vector would otherwise divide by zero.
  if (!(angle > ManageHyperspaceEffects::kSmallestRotation) || !std::isfinite(angle)) return out;
  out.RotateAboutAxis(oVector4(x / angle, y / angle, z / angle, 0.0f), angle);
  return out;
}

}  // namespace

AlphaScaleSource::AlphaScaleSource() : value_(kName) { value_.header.version = 1; }

// An equal value returns early, so the version stays put while the alpha is steady.
void AlphaScaleSource::Store(float value) {
  if (value == value_.value) return;
  value_.Set(value);
}

ManageHyperspaceEffects::ManageHyperspaceEffects(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    items_ = owner->LookupInterface<IItemDatabase>();
    models_ = owner->LookupInterface<IModelService>();
    spawner_ = owner->LookupInterface<IPrototypeSpawner>();
    lights_ = owner->LookupInterface<ILightService>();
    effects_ = owner->LookupInterface<IParticleEffects>();
    tunnel_ = owner->LookupInterface<IHyperspaceTunnel>();
  }
  // Param counts from 0, so Param(0) is the header's word 1 and Param(4) its word 5.
  prewarmPending_ = Param(0) != 0;
  // The first spawn falls at a random point within one minimum interval. A minimum of 0 gives a
  // timer of 0, so the first update spawns at once.
  timer_ = Uniform(0.0f, MinInterval());
  uint32_t count = 0;
  const HyperspaceEffectEntry* entries = Entries(&count);
  // A count of 0 is a valid empty table; only a non-zero count without a readable table blocks the
  // start.
  entriesOutside_ = Param(4) != 0 && entries == nullptr;
  types_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    EffectType& type = types_[i];
    // The entry points into the activity's data and is not copied, so types_ relies on that data
    // staying in place.
    type.entry = &entries[i];
    const float weight = type.entry->weight;
    // The total is summed from these cleaned weights, the same ones SpawnOne hands to the pick.
    // Weights 3, -1 and 1 become 3, 0 and 1 with a total of 4.
    type.weight = std::isfinite(weight) && weight > 0.0f ? weight : 0.0f;
    totalWeight_ += type.weight;
    if (const char* item = DataText(type.entry->itemName); item != nullptr && items_ != nullptr) {
      type.item = items_->FindItem(item);
      type.data = type.item.GetDataRef();
    }
    if (const void* effect = DataRecord(type.entry->effect, 1); effect != nullptr) {
      type.effect = SceneEffectSource(effects_, effect);
    }
  }
}

// The hubs must let go of the slots before the members die. The frame-end slot is left only if
// Shutdown has not already finished, and TearDownAll finds nothing to do after a completed
// Shutdown.
ManageHyperspaceEffects::~ManageHyperspaceEffects() {
  LeaveUpdates();
  if (shutdownSubscribed_) SubscriberSlot::UnsubscribeFrameEnd(slotD_, kShutdownPass);
  TearDownAll();
}

const HyperspaceEffectEntry* ManageHyperspaceEffects::Entries(uint32_t* count) const {
  const HyperspaceEffectEntry* entries = DataTable<HyperspaceEffectEntry>(Param(3), Param(4));
  *count = entries != nullptr ? Param(4) : 0;
  return entries;
}

float ManageHyperspaceEffects::MinInterval() const { return Finite(ParamFloat(1)); }

float ManageHyperspaceEffects::MaxInterval() const { return Finite(ParamFloat(2)); }

// Dividing by kMax + 1 keeps r below 1, so high itself is the open end of the range. With r = 0.5,
// the range -2 to 6 gives 2.
float ManageHyperspaceEffects::Uniform(float low, float high) {
  const float r = static_cast<float>(random_.Next()) / static_cast<float>(TunnelRandom::kMax + 1);
  return low + r * (high - low);
}

bool ManageHyperspaceEffects::IsReadyToStart(ReadinessReporter& reporter) {
  if (entriesOutside_) {
    return reporter.AddReasonText("ManageHyperspaceEffects: the effect entries lie outside the data");
  }
  bool ready = true;
  // The loop goes on after a type that is still loading, so the report covers every one. A type
  // without an item has nothing to wait for.
  for (const EffectType& type : types_) {
    if (type.item.IsEmpty() || type.data.IsLoaded()) continue;
    ready = AppendItemDataWait(&reporter, type.item, type.data);
  }
  return ready;
}

void ManageHyperspaceEffects::Start() {
  // A second Start must not link the slots again.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(slotA_, kPassA);
  SubscriberSlot::SubscribeFrameUpdate(slotB_, kPassB);
  subscribed_ = true;
}

// The four state hooks only set flags and a starting alpha; at most one fade flag is set at a
// time. The value reaches the materials when the next UpdateB stores it.
void ManageHyperspaceEffects::OnEnterBegins() {
  fadingIn_ = true;
  fadingOut_ = false;
  alpha_ = 0.0f;
}

void ManageHyperspaceEffects::OnStarted() {
  fadingIn_ = fadingOut_ = false;
  alpha_ = 1.0f;
}

void ManageHyperspaceEffects::OnStopping() {
  fadingOut_ = true;
  fadingIn_ = false;
  alpha_ = 1.0f;
}

void ManageHyperspaceEffects::OnLeaveEnds() {
  fadingIn_ = fadingOut_ = false;
  alpha_ = 0.0f;
}

// The frame updates stay subscribed so that existing objects fly on. Repeated calls add no second
// shutdown pass, and a subscription that returned null is tried again by the next call.
void ManageHyperspaceEffects::Stop() {
  stopRequested_ = true;
  if (!shutdownSubscribed_) shutdownSubscribed_ = SubscriberSlot::SubscribeFrameEnd(slotD_, kShutdownPass) != nullptr;
}

bool ManageHyperspaceEffects::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (!cleanupDone_) return reporter.AddReasonText("Waiting for stop");
  // Materials, models and effect instances may still refer to members of this activity, so
  // destruction waits until all counts are back to 0.
  const bool effectBusy =
      std::any_of(types_.begin(), types_.end(), [](const EffectType& type) { return type.effect.IsBusy(); });
  if (alphaSource_.UseCount() != 0 || alphaSource_.Attachments() != 0 || effectBusy) {
    return reporter.AddReasonText("This object is still referenced by some other part of code.");
  }
  return !shutdownSubscribed_;
}

// The valid segments are half open: firstIndex 10 with 5 segments accepts 10 to 14. The sum is
// made in 64 bits so that a large firstIndex cannot wrap around.
bool ManageHyperspaceEffects::InRange(const TunnelFollower& follower) const {
  if (follower.IsFinished()) return false;
  const TunnelSpline* spline = follower.Spline();
  if (spline == nullptr) return false;
  return follower.Index() >= spline->firstIndex &&
         uint64_t{follower.Index()} < uint64_t{spline->firstIndex} + spline->SegmentCount();
}

oMatrix44 ManageHyperspaceEffects::WorldFrame(const EffectObject& object, float distance) const {
  const HyperspaceEffectEntry& entry = *types_[object.type].entry;
  const oMatrix44 local = tunnel::LocalEffectFrame(object.rotation, object.roll, object.radialOffset,
                                                   Finite(entry.nearRadial), Finite(entry.nearDistance), distance);
  const oMatrix44& parent = object.follower.Frame();
  oMatrix44 world;
  // Each local row is carried through the follower's frame, so the object's offset and rotation
  // are relative to its place on the tunnel path.
  for (int i = 0; i < 4; ++i) world.Row(i) = parent.TransformVector4(local.Row(i));
  return world;
}

// The scale applies to the three axis rows only, so a scaled model keeps its position. The w of
// the origin is set to 1 to make it a point.
oMatrix44 ManageHyperspaceEffects::ModelWorld(const EffectObject& object) const {
  oMatrix44 world = object.world;
  const float scale = object.model != nullptr ? object.model->GetScale() : 1.0f;
  for (int i = 0; i < 3; ++i) world.Row(i) = world.Row(i) * oVector4::Splat(scale);
  const oVector4 origin = world.Row(3);
  world.Row(3) = oVector4(origin.x(), origin.y(), origin.z(), 1.0f);
  return world;
}

// The interval is written before the pick, so the caller has one even when the result is false.
// All draws share one generator, so changing their order changes every later object.
bool ManageHyperspaceEffects::SpawnOne(float* interval) {
  *interval = MinInterval() + random_.Unit() * (MaxInterval() - MinInterval());
  std::vector<float> weights(types_.size());
  for (size_t i = 0; i < types_.size(); ++i) weights[i] = types_[i].weight;
  const int32_t picked = tunnel::PickEffectType(weights, totalWeight_, random_.Next());
  if (picked < 0) return false;
  const EffectType& type = types_[static_cast<size_t>(picked)];
  const HyperspaceEffectEntry& entry = *type.entry;

  EffectObject object;
  object.type = static_cast<size_t>(picked);
  const float speed = Uniform(Finite(entry.speedMin), Finite(entry.speedMax));
  // The sign of the drawn speed becomes the direction flag: -200 asks for a follower at 200 with
  // the flag set. Without a tunnel the default follower stays.
  if (tunnel_ != nullptr) object.follower = tunnel_->CreateFollower(std::fabs(speed), speed < 0.0f, entry.startOffset);
  object.radialOffset = Uniform(Finite(entry.radialMin), Finite(entry.radialMax));
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = Uniform(Finite(entry.rotationMin[i]), Finite(entry.rotationMax[i]));
  object.rotation = RotationOf(v[0], v[1], v[2]);
  object.roll = Uniform(-kPi, kPi);
  // The distance to the ship is not measured yet, so the largest float stands in, as in UpdateA
  // when there is no tunnel.
  object.world = WorldFrame(object, FLT_MAX);

  if (const void* light = DataRecord(entry.light, 1); light != nullptr && effects_ != nullptr) {
    object.light = effects_->CreateLight(light, kOwnerName);
    if (object.light != nullptr) {
      object.light->SetTransform(object.world);
      object.light->SetParameter(entry.lightValue);
      object.light->SetEnabled(true);
      EffectType& owning = types_[object.type];
      // The particle effect is created on the light, so an entry whose light is missing or fails
      // gets no effect either.
      if (owning.effect.CanCreateInstance()) object.effect = owning.effect.CreateInstance(object.light, object.world);
    }
  }
  if (const char* model = DataText(entry.modelName); model != nullptr && models_ != nullptr) {
    oStringA name;
    name.Format("%s:%s", model, IModelService::kModelTag);
    object.model = models_->CreateModelInstance(type.data, name, nullptr);
    if (object.model != nullptr) {
      object.model->SetWorld(ModelWorld(object));
      // The attach is counted by hand; Release undoes both when it destroys the model.
      object.model->AddParameterSource(&alphaSource_);
      alphaSource_.Attached();
      if (lights_ != nullptr) lights_->AddModelInstance(object.model);
    }
  }
  if (const uint32_t* texts = DataTable<uint32_t>(entry.animation, 2); texts != nullptr) {
    const char* rig = DataText(texts[0]);
    const char* machine = DataText(texts[1]);
    if (rig != nullptr && machine != nullptr) {
      // Only the request is recorded here. MakeAnimated creates the object from UpdateA once the
      // item data is loaded, and UpdateB clears alphaNotAttached when the rig has accepted the
      // alpha source.
      object.animationPending = true;
      object.alphaNotAttached = true;
      object.rigName = oStringA(rig);
      object.machineName = oStringA(machine);
      object.item = type.item;
    }
  }
  objects_.push_back(std::move(object));
  return true;
}

void ManageHyperspaceEffects::Spawn(float dt) {
  timer_ -= dt;
  // A drawn interval that is not above 0 spawns one object an update.
  uint32_t guard = 0;
  // Intervals are added to the overdue timer, so a long frame catches up: timer 0.1, dt 0.5 and
  // intervals of 0.3 go to -0.4, -0.1, 0.2, which is two spawns. The guard caps the spawns of one
  // update, and a timer still at or below 0 carries over.
  while (!stopRequested_ && timer_ <= 0.0f && guard++ < tunnel::kMaxPrewarmSpawns) {
    float interval = 0.0f;
    SpawnOne(&interval);
    if (!(interval > 0.0f) || !std::isfinite(interval)) break;
    timer_ += interval;
  }
}

// The first callback spawns an object and yields its interval; the second advances every follower
// by that interval, reporting whether one moved and whether one left the tunnel. Only followers
// move here; the world frames are refreshed by the next UpdateA.
void ManageHyperspaceEffects::RunPrewarm() {
  tunnel::PrewarmWith(
      [this](float* interval) {
        timer_ = 0.0f;
        const bool spawned = SpawnOne(interval);
        timer_ = 0.0f;
        return spawned;
      },
      [this](float interval, bool* moved, bool* done) {
        for (EffectObject& object : objects_) {
          const float t = object.follower.T();
          const uint32_t index = object.follower.Index();
          object.follower.Step(interval);
          *moved |= object.follower.T() != t || object.follower.Index() != index;
          *done |= !InRange(object.follower);
        }
      });
  timer_ = Uniform(0.0f, MinInterval());
}

void ManageHyperspaceEffects::MakeAnimated(EffectObject& object) {
  const EffectType& type = types_[object.type];
  // Returning before the flag is cleared keeps the request pending, so the next UpdateA tries
  // again. Once CreateObject has been called there is no second try, even if it gave no object.
  if (!type.data.IsLoaded() || spawner_ == nullptr) return;
  GameObjectHandle ownerHandle;
  if (GameObject* owner = Owner() != nullptr ? Owner()->GetGameObject() : nullptr) ownerHandle = owner->Handle();
  object.animated = spawner_->CreateObject(kKinematicPrototype, true, ownerHandle);
  object.animationPending = false;
  if (!object.animated.IsSet()) return;
  // Item, transform, owner link and state machine are all set before GoLive, so the object goes
  // live fully configured. An empty machine name falls back to the default machine.
  if (auto* setup = object.animated.GetInterfacePlain<IRigItemBinding>()) setup->SetItem(object.item, object.rigName);
  if (auto* rig = object.animated.GetInterfacePlain<IKinematicRig>()) rig->SetRootTransform(object.world);
  if (auto* link = object.animated.GetInterfacePlain<IHyperspaceShipLink>()) link->SetOwner(ownerHandle);
  if (auto* host = object.animated.GetInterfacePlain<IStateMachineHost>()) {
    const char* machine = object.machineName.Length() > 0 ? object.machineName.Text() : kDefaultKinematicMachine;
    host->ConfigureMachine(kKinematicMachine, object.rigName.Text(), machine, kKinematicStartState, nullptr);
  }
  if (GameObject* made = GameObject::FromHandle(object.animated)) made->GoLive();
}

bool ManageHyperspaceEffects::UpdateA(float dt) {
  for (EffectObject& object : objects_) {
    object.follower.Step(dt);
    // An object outside the tunnel keeps its last frame until UpdateB removes it.
    if (!InRange(object.follower)) continue;
    const float distance = tunnel_ != nullptr ? tunnel_->GetDistanceToShip(object.follower) : FLT_MAX;
    object.world = WorldFrame(object, distance);
    if (object.light != nullptr) object.light->SetTransform(object.world);
    if (object.effect != nullptr) object.effect->SetTransform(object.world);
    if (object.animated.IsGoingLiveOrLater()) {
      if (auto* rig = object.animated.GetInterfacePlain<IKinematicRig>()) rig->SetRootTransform(object.world);
    }
  }
  for (EffectObject& object : objects_) {
    if (object.animationPending) MakeAnimated(object);
  }
  // Kills the animated objects that UpdateB queued when it released their records.
  KillQueued();
  return false;
}

void ManageHyperspaceEffects::Release(EffectObject& object) {
  if (object.model != nullptr) {
    object.model->RemoveParameterSource(&alphaSource_);
    alphaSource_.Detached();
    if (models_ != nullptr) models_->DestroyModelInstance(object.model);
    object.model = nullptr;
  }
  if (object.light != nullptr) object.light->SetEnabled(false);
  if (object.animated.IsSet()) {
    // The flag is false only after UpdateB attached the source to the rig, so an object that never
    // got that far is not detached. The count drops even if the rig is already gone, which keeps
    // attaches and detaches balanced.
    if (!object.alphaNotAttached) {
      if (auto* rig = object.animated.GetInterfacePlain<IKinematicRig>()) rig->RemoveMaterialSource(&alphaSource_);
      alphaSource_.Detached();
      object.alphaNotAttached = true;
    }
  }
  object.light.reset();
  object.effect.reset();
  // The handle outlives the record, which the caller drops after this call.
  if (object.animated.IsSet()) killQueue_.push_back(object.animated);
}

void ManageHyperspaceEffects::KillQueued() {
  for (const GameObjectHandle& handle : killQueue_) {
    // An animated object may have gone by other means before its turn, so the handle is resolved
    // first.
    if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
  }
  killQueue_.clear();
}

void ManageHyperspaceEffects::TearDownAll() {
  for (EffectObject& object : objects_) Release(object);
  objects_.clear();
  KillQueued();
}

bool ManageHyperspaceEffects::UpdateB(float dt) {
  // The flag is cleared first and the fill runs only once, ahead of the fade and the regular
  // spawning.
  if (prewarmPending_) {
    prewarmPending_ = false;
    RunPrewarm();
  }
  if (fadingIn_) {
    // Fading in follows BaseFloat and fading out mirrors it: 0.25 gives 0.25 or 0.75. With neither
    // flag set, alpha_ keeps what the last hook gave it.
    alpha_ = BaseFloat();
  } else if (fadingOut_) {
    alpha_ = 1.0f - BaseFloat();
  }
  alphaSource_.Store(alpha_);
  Spawn(dt);
  for (EffectObject& object : objects_) {
    if (object.model != nullptr) object.model->SetWorld(ModelWorld(object));
    if (object.alphaNotAttached && object.animated.IsGoingLiveOrLater()) {
      auto* rig = object.animated.GetInterfacePlain<IKinematicRig>();
      // Tried every update until the rig reports its state and accepts the source; only then is
      // the attach counted.
      if (rig != nullptr && rig->ReportState() && rig->AddMaterialSource(&alphaSource_)) {
        alphaSource_.Attached();
        object.alphaNotAttached = false;
      }
    }
  }
  // The objects that stay close up in their order, in one pass however many
  // go in one update.
  size_t kept = 0;
  for (size_t i = 0; i < objects_.size(); ++i) {
    EffectObject& object = objects_[i];
    // An ended light removes its object even inside the tunnel; an object without a light goes
    // only by range.
    const bool ended = object.light != nullptr && object.light->HasEnded();
    if (InRange(object.follower) && !ended) {
      // With A, B, C and B finished, A stays, B is released and C moves to index 1, leaving kept
      // at 2. The index test avoids moving an object onto itself.
      if (kept != i) objects_[kept] = std::move(object);
      ++kept;
      continue;
    }
    Release(object);
  }
  // The tail holds only released or moved-from records, so dropping it loses nothing live.
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(kept), objects_.end());
  return false;
}

// Models are drawn where UpdateB last placed them; this call moves nothing.
void ManageHyperspaceEffects::SubmitModels(void* view) {
  for (EffectObject& object : objects_) {
    if (object.model != nullptr) object.model->Submit(view);
  }
}

void ManageHyperspaceEffects::LeaveUpdates() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slotA_, kPassA);
  SubscriberSlot::UnsubscribeFrameUpdate(slotB_, kPassB);
  subscribed_ = false;
}

// Runs each frame end after Stop. With a live owner it waits until UpdateB has emptied the list;
// without one it tears down whatever is left at once.
bool ManageHyperspaceEffects::Shutdown(float) {
  GameObject* owner = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  GameObjectHandle ownerHandle;
  if (owner != nullptr) ownerHandle = owner->Handle();
  // The objects finish their flight while the owner stays live.
  if (ownerHandle.IsLive() && !objects_.empty()) return false;
  // The updates are left before the objects go, so neither runs again on a torn-down activity.
  LeaveUpdates();
  for (EffectType& type : types_) type.effect.StopAll();
  cleanupDone_ = true;
  TearDownAll();
  // Returning true ends this pass, so the flag is cleared to keep the destructor from
  // unsubscribing it again and to let IsReadyToDestroy succeed.
  shutdownSubscribed_ = false;
  return true;
}
