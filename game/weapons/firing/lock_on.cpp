/*
 * Builds up a weapon's lock on its target frame by frame and publishes it to the weapon and, on a
 * ship flown by the local player, to the lock tone. Start takes the tuning data from the
 * ammunition in use; without it Update only keeps the lock reset. Update reads the target already
 * set on the weapon, judges signal, rounds and cone, and lets Advance move the progress. lock_ is
 * the working state and reported_ the copy last published.
 */
#include "game/weapons/firing/lock_on.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/weapon_records.h"
#include "game/weapons/weapon_services.h"

using namespace WeaponLayout;

const UpdatePass<LockOn, &LockOn::slot_, float, &LockOn::Update> LockOn::kPass;

namespace {

constexpr float kLockRadiansPerDegree = 3.14159265358979f / 180.0f;

oMatrix44 FrameOf(const KinematicOutput* node) { return KinematicOutputFrame(*node); }

}  // namespace

LockOn::LockOn(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {
  if (owner == nullptr) return;
  GameObject* object = owner->GetGameObject();
  if (object != nullptr) self_ = object->Handle();
  location_ = weapon_services::InParents<ILocation>(object);
  sensors_ = weapon_services::InParents<ISensorContacts>(object);
  audio_ = weapon_services::InParents<IHardpointAudio>(object);
  control_ = weapon_services::InParents<IShipControl>(object);
  rig_ = owner->LookupInterface<IKinematicRig>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  magazine_ = owner->LookupInterface<IMagazine>();
  store_ = owner->LookupInterface<IAmmoStore>();
  consumer_ = owner->LookupInterface<IAmmoConsumer>();
}

LockOn::~LockOn() { Stop(); }

bool LockOn::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

void LockOn::Start() {
  // Cleared first so that a restart with other ammunition cannot keep the previous tuning. It is
  // read only here, so a change of ammunition takes effect at the next Start.
  data_ = nullptr;
  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  if (!ammunition.IsEmpty()) {
    const ModuleItemRecord record(ammunition);
    const uint8_t* guided =
        record.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoGuidedRecord, kAmmoRecordBytes, kGuidedRecordBytes);
    if (guided != nullptr) {
      // Points into the item's record data; this class does not own it.
      data_ = reinterpret_cast<const LockOnData*>(record.Follow(guided + kLockOnRecord, sizeof(LockOnData)));
    }
  }
  // Sampled once per start, and Stop goes by the same value, so a tone that was started is also
  // stopped if the pilot changes in between.
  localPlayer_ = control_ != nullptr && control_->IsPilotedByLocalPlayer();
  if (localPlayer_ && audio_ != nullptr) audio_->StartLockTone(self_);
  if (!subscribed_) {
    // After the activities that give the weapon its target each frame.
    SubscriberSlot::MoveToList(slot_, gFrameUpdateHub, kPass, weapon_services::kTargetReaderList);
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  }
}

void LockOn::Stop() {
  if (!subscribed_) return;
  reported_ = Lock();
  reportedTarget_ = GameObjectHandle();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  if (localPlayer_ && audio_ != nullptr) {
    audio_->UpdateLockTone(GameObjectHandle(), false, 0.0f);
    audio_->StopLockTone(self_);
  }
}

float LockOn::ConeDegrees(const LockOnData& data, float signal) {
  // With limits of 5 and 30 and a scale of 10, a signal of 2 gives 20 degrees, 0.1 is raised to 5
  // and 8 is held at 30.
  return std::max(data.minimumAngle, std::min(data.maximumAngle, signal * data.signalScale));
}

// With a lock time of 2 s and frames of 0.5 s, progress gains 0.25 a frame and locks on the
// fourth. A full lock that is interrupted needs four frames to drain and counts as locked until it
// reaches 0; an unfinished one is lost at once.
void LockOn::Advance(Lock* lock, bool canLock, float dt, float lockTime) {
  if (canLock) {
    lock->progress = std::clamp(lock->progress + dt / lockTime, 0.0f, 1.0f);
    if (lock->progress >= 1.0f) lock->locked = true;
  } else if (lock->locked) {
    lock->progress = std::max(0.0f, lock->progress - dt / lockTime);
    if (lock->progress <= 0.0f) lock->locked = false;
  } else {
    lock->progress = 0.0f;
  }
}

bool LockOn::Update(float dt) {
  if (data_ == nullptr) {
    lock_ = Lock();
    return false;
  }
  const GameObjectHandle target = weapon_ != nullptr ? weapon_->Aim().target : GameObjectHandle();
  // lock_ is not reset here, but clearing lastTarget_ makes the next live target differ from it,
  // which resets the lock below.
  if (!target.IsLive()) {
    if (weapon_ != nullptr) {
      weapon_->SetTarget(GameObjectHandle());
      weapon_->SetAimResult(false, 0.0f);
    }
    lastTarget_ = GameObjectHandle();
    reported_ = Lock();
    reportedTarget_ = GameObjectHandle();
    if (localPlayer_ && audio_ != nullptr) audio_->UpdateLockTone(reportedTarget_, false, 0.0f);
    return false;
  }
  // Where the weapon looks from: its aim node, else the ship's frame.
  oMatrix44 frame = oMatrix44::Identity();
  // weapon_ needs no test from here on: without a weapon the target is an empty handle, and the
  // branch above has returned.
  if (const KinematicOutput* node = weapon_->GetAimNode()) {
    frame = FrameOf(node);
  } else if (location_ != nullptr) {
    location_->GetTransform(&frame);
  }
  oMatrix44 there = oMatrix44::Identity();
  if (const auto* location = target.GetInterfacePlain<ILocation>()) location->GetTransform(&there);
  const oVector4 offset = there.translation - frame.translation;
  const float distance = Length3f(offset);
  const float signal = sensors_ != nullptr ? sensors_->SignalStrengthOf(target, distance) : 0.0f;
  // A lost signal wipes even a full lock immediately, unlike leaving the cone or running out of
  // rounds, which let it drain through Advance.
  if (signal == 0.0f) lock_ = Lock();
  // Progress never carries over from one target to another.
  if (!(target == lastTarget_)) {
    lock_ = Lock();
    lastTarget_ = target;
  }
  const int32_t clip = magazine_ != nullptr ? magazine_->RoundsLoaded() : 0;
  const uint32_t stored = store_ != nullptr ? store_->TotalRounds() : 0;
  // Rounds in either the magazine or the store are enough.
  bool canLock = signal != 0.0f && (clip != 0 || stored != 0);
  if (canLock && data_->coneRequired != 0) {
    // Dividing by both lengths gives the cosine of the angle off the frame's Z axis. An offset of
    // (30, 0, 40) with a unit axis gives 0.8, about 36.9 degrees, which a 30 degree cone refuses.
    // A distance of 0 counts as straight ahead.
    const float forward = distance > 0.0f ? Dot3f(offset, frame.rows[2]) / (distance * Length3f(frame.rows[2])) : 1.0f;
    // Rounding can push the cosine just past 1, where acos is not a number and the cone test would
    // fail.
    const float angle = std::acos(std::clamp(forward, -1.0f, 1.0f));
    canLock = angle < ConeDegrees(*data_, signal) * kLockRadiansPerDegree;
  }
  Advance(&lock_, canLock, dt, data_->lockTime);
  weapon_->SetTarget(lastTarget_);
  weapon_->SetAimResult(lock_.locked, lock_.progress);
  // Copied after Advance, so the tone below gets the same values the weapon was just given.
  reported_ = lock_;
  reportedTarget_ = target;
  if (localPlayer_ && audio_ != nullptr) audio_->UpdateLockTone(reportedTarget_, reported_.locked, reported_.progress);
  return false;
}
