/*
 * Holds a weapon's working state: its item's figures, firing points, loaded rounds, aim block and
 * firing flags. Readiness finds the nodes and joints, activation binds the item and subscribes two
 * frame passes. From then on Update runs the shot cycle, target replication, recoil, reload and
 * mode name, while AnimationUpdate publishes the firing flags. The owner with authority sets the
 * target and sends it, and other peers take theirs from the received variable. The aiming activity
 * works directly on the aim block kept here.
 */
#include "game/weapons/weapon_control.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/replicated_values.h"
#include "game/weapons/weapon_records.h"
#include "src/core/text/string.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<WeaponControl, &WeaponControl::updateSlot_, float, &WeaponControl::FrameUpdate> kWeaponPass;
const UpdatePass<WeaponControl, &WeaponControl::animSlot_, float, &WeaponControl::AnimationFrameUpdate>
    kWeaponAnimationPass;

const uint8_t* RecordBlock(const ItemHandle& item, uint32_t slot, uint32_t bytes) {
  return item.IsEmpty() ? nullptr : ModuleItemRecord(item).Block(slot, bytes);
}

}  // namespace

WeaponControl::WeaponControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Without an owner the references stay unresolved, so each use tests Get() for null.
  if (owner != nullptr) {
    owner->Resolve(module_.ref);
    owner->Resolve(hardpoint_.ref);
    owner->Resolve(activation_.ref);
    owner->Resolve(consumer_.ref);
    owner->Resolve(store_.ref);
    owner->Resolve(rig_.ref);
    owner->ResolveInParents(deeds_.ref);
  }
}

// Unsubscribes both slots before they are destroyed; harmless if deactivation has already done so.
WeaponControl::~WeaponControl() { OnDeactivated(); }

void WeaponControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IWeaponControl>(registry, this, clearing);
  RegisterInterface<IMagazine>(registry, this, clearing);
}

// FindFiringPoints looks up names in both the weapon's rig and the hardpoint's mount rig, so it
// runs only after both report ready. Reason texts are added only while the reporter collects them.
bool WeaponControl::ReadinessPhase2(ReadinessReporter& reporter) {
  if (rig_.Get() == nullptr) {
    AppendInterfaceWait(reporter, *this, rig_);
    return false;
  }
  if (!rig_.Get()->ReportState()) {
    if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for the weapon's kinematic rig");
    return false;
  }
  const IHardpoint* hardpoint = hardpoint_.Get();
  if (hardpoint == nullptr) {
    AppendInterfaceWait(reporter, *this, hardpoint_);
    return false;
  }
  const IKinematicRig* mountRig = hardpoint->GetMountRig();
  if (mountRig == nullptr || !mountRig->ReportState()) {
    if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for the hardpoint's mount rig");
    return false;
  }
  FindFiringPoints();
  return true;
}

const char* WeaponControl::DataName(Ptr32<const char> Definition::*field) const {
  // The size is checked before the block is read as a Definition; data that is too short yields no
  // name, just as an empty name does.
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return nullptr;
  const char* name = (static_cast<const Definition*>(Data())->*field).Get();
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

void WeaponControl::FindFiringPoints() {
  IKinematicRig* rig = rig_.Get();
  // Points already found are kept, so repeated readiness checks do not add them twice.
  if (rig == nullptr || !points_.empty()) return;
  for (uint32_t n = 1; n < 100; ++n) {
    const KinematicOutput* node = rig->FindOutput(oStringA::FromFormat("FiringPoint%02u", n).Text());
    // Numbering must run without gaps from 01: with points 01, 02 and 04, only two are found. A
    // missing recoil control is allowed, and its null is tested wherever recoil is used.
    if (node == nullptr) break;
    points_.push_back({node, rig->FindControl(oStringA::FromFormat("Recoil%02u", n).Text(), 0), 0.0f});
  }
  const IHardpoint* hardpoint = hardpoint_.Get();
  const IKinematicRig* mountRig = hardpoint != nullptr ? hardpoint->GetMountRig() : nullptr;
  if (mountRig == nullptr) return;
  if (const char* name = DataName(&Definition::aimNode)) aimNode_ = mountRig->FindOutput(name);
  auto* joints = hardpoint->GetMountHandle().GetInterfacePlain<IKinematicRigJoints>();
  if (joints == nullptr) return;
  const oVector4 neutral = aim_.neutral;
  if (const char* name = DataName(&Definition::yawJoint)) {
    // The joint starts at the neutral direction: (0, 0, 1) gives yaw 0 and pitch 0. A joint that
    // is not found stays null, which WeaponAim takes as having no limits.
    if ((aim_.yaw = joints->FindJoint(name)) != nullptr) aim_.yaw->value = std::atan2(neutral.x(), neutral.z());
  }
  if (const char* name = DataName(&Definition::pitchJoint)) {
    if ((aim_.pitch = joints->FindJoint(name)) != nullptr) {
      aim_.pitch->value = std::asin(std::clamp(neutral.y(), -1.0f, 1.0f));
    }
  }
}

void WeaponControl::BindItem(const ItemHandle& item) {
  item_ = item;
  const WeaponItemRecord record(item);
  // Despite the field it comes from, ShotInterval uses this as shots per second for each firing
  // point.
  fireRate_ = record.Weapon<float>(kRefireDelay);
  record_.burstRate = record.Weapon<float>(kBurstRate);
  record_.burstSize = record.Weapon<int32_t>(kBurstSize);
  record_.fireFlags = record.Weapon<uint32_t>(kFireFlags);
  weaponMode_ = record.Weapon<int32_t>(kDefaultWeaponMode);
  weaponFlags_ = record.Weapon<uint32_t>(kWeaponFlags);
  reloadTime_ = record.Weapon<float>(kReloadTime);
  clipSize_ = record.Weapon<int32_t>(kClipSize);
  usesAmmunition_ = record.Weapon<uint16_t>(kUsesAmmunition) != 0;
  smokeDelay_ = record.Weapon<float>(kSmokeDelay);
  // An unknown mode becomes kWeaponNoMode.
  if (weaponMode_ < kWeaponForwardFire || weaponMode_ > kWeaponNoMode) weaponMode_ = kWeaponNoMode;
}

void WeaponControl::OnActivated() {
  hasAuthority_ = GetOwnerHandle().HasLocalAuthority();
  // An item bound before activation is kept; the module's item only fills an empty one.
  if (item_.IsEmpty()) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  // These pointers stay null without a parameter table, so every write tests them first.
  if (auto* params = LookupInterface<GenericParamTable>()) {
    isFiring_ = params->GetOrInsertBool("IsFiring", false);
    isFiringContinuous_ = params->GetOrInsertBool("IsFiringContinuous", false);
    gunSmoking_ = params->GetOrInsertBool("GunSmoking", false);
  }
  // Starting at 0 rounds makes Update begin a reload.
  roundsLoaded_ = startLoaded_ ? clipSize_ : 0;
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kWeaponPass);
    SubscriberSlot::SubscribeFrameUpdate(animSlot_, kWeaponAnimationPass);
    subscribed_ = true;
  }
}

void WeaponControl::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kWeaponPass);
  SubscriberSlot::UnsubscribeFrameUpdate(animSlot_, kWeaponAnimationPass);
  subscribed_ = false;
}

const uint8_t* WeaponControl::GetWeaponRecord() const {
  return RecordBlock(item_, ModuleItemLayout::kWeaponRecord, kWeaponRecordBytes);
}

const uint8_t* WeaponControl::GetAmmunitionData() const {
  const IAmmoConsumer* consumer = consumer_.Get();
  return consumer != nullptr
             ? RecordBlock(consumer->GetAmmunition(), ModuleItemLayout::kAmmunitionRecord, kAmmoRecordBytes)
             : nullptr;
}

const KinematicOutput* WeaponControl::GetFiringPointNode(uint32_t index) const {
  return index < points_.size() ? points_[index].node : nullptr;
}

void WeaponControl::KickRecoil() {
  // Sets full recoil on the current point; Update then lowers it by recoilRecovery_ per second, so
  // a recovery of 4 takes 0.25 s.
  if (current_ < points_.size() && points_[current_].recoilJoint != nullptr) points_[current_].recoil = 1.0f;
}

void WeaponControl::SetEnabledByte(bool on) {
  if (IModuleActivation* activation = activation_.Get()) activation->SetEnabledByte(on);
}

float WeaponControl::ShotInterval() const {
  // A set interval of 0 or more overrides the item's rate. Otherwise the points share the fire:
  // rate 2 with 4 points is 8 shots a second, or 0.125 s. No points count as one, and a rate of 0
  // gives an interval of 0, not infinity.
  if (shotInterval_ >= 0.0f) return shotInterval_;
  const float perSecond = fireRate_ * static_cast<float>(std::max<size_t>(points_.size(), 1));
  return perSecond > 0.0f && std::isfinite(perSecond) ? 1.0f / perSecond : 0.0f;
}

void WeaponControl::FireShot() {
  // Steps on first, so after this call the current node and KickRecoil refer to the next firing
  // point.
  NextFiringPoint();
  sinceShot_ = 0.0f;
  if (gunSmoking_ != nullptr) *gunSmoking_ = false;
  // Arms the smoke again; with sinceShot_ at 0, Update raises it once the delay has passed.
  smokeDone_ = false;
  record_.interval = ShotInterval();
  cycle_.Shot(record_);
}

void WeaponControl::SetTarget(const GameObjectHandle& target) {
  if (!hasAuthority_) return;
  aim_.target = target;
  // The old point belonged to the old target, so a caller that wants a point must set it after the
  // target.
  aim_.pointSet = false;
}

void WeaponControl::SetAimResult(bool onTarget, float level) {
  // Only a change of the flag marks the object dirty. The level is not among the replicated
  // variables.
  if (onTarget != aim_.onTarget) {
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
  }
  aim_.onTarget = onTarget;
  aim_.aimLevel = level;
}

void WeaponControl::RegisterVariables(MessageDispatcher& dispatcher) {
  // The copy is registered, not aim_.target, because Update empties that one every frame on the
  // authority.
  dispatcher.AddVariable(MakeReplicatedVariable(&replicatedTarget_));
  dispatcher.AddVariable(MakeVector3Variable(&aim_.targetPoint));
  dispatcher.AddVariable(MakeReplicatedVariable(&aim_.onTarget));
}

void WeaponControl::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  // Has to name the same three variables that RegisterVariables adds.
  dispatcher->MarkChanged(&replicatedTarget_);
  dispatcher->MarkChanged(&aim_.targetPoint);
  dispatcher->MarkChanged(&aim_.onTarget);
}

void WeaponControl::OnVariablesReceived() {
  if (!hasAuthority_) aim_.target = replicatedTarget_;
}

void WeaponControl::NotifyListeners(const GameObjectHandle& munition) {
  // A listener may remove itself while it is told.
  const std::vector<IWeaponListener*> listeners = listeners_;
  for (IWeaponListener* listener : listeners) {
    // The walk uses a copy, and this search skips a listener that an earlier one has removed. One
    // added meanwhile is first told of the next object.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
      listener->OnWeaponObject(munition);
    }
  }
}

void WeaponControl::AddListener(IWeaponListener* listener) {
  // Refusing duplicates means each listener is told once and a single removal is enough.
  if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void WeaponControl::RemoveListener(IWeaponListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void WeaponControl::SetWeaponMode(int32_t mode) {
  weaponMode_ = mode;
  // Makes Update choose the name again even if the weapon is already deployed; while stowed, the
  // change waits for the next deployment.
  modeChanged_ = true;
}

void WeaponControl::UseRound() {
  // The count stops at 0, the value on which Update starts a reload.
  if (usesAmmunition_ && roundsLoaded_ > 0) --roundsLoaded_;
}

void WeaponControl::NextFiringPoint() {
  // Goes round the points: with three, 0, 1, 2 and back to 0. The test keeps the remainder from
  // dividing by zero.
  if (!points_.empty()) current_ = (current_ + 1) % static_cast<uint32_t>(points_.size());
}

bool WeaponControl::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

bool WeaponControl::AnimationFrameUpdate(float dt) {
  (void)dt;
  AnimationUpdate();
  return false;
}

void WeaponControl::Update(float dt) {
  sinceShot_ += dt;
  if (gunSmoking_ != nullptr) *gunSmoking_ = false;
  // The smoke flag is true for a single update per shot, because the line above clears it each
  // time and smokeDone_ blocks a repeat.
  if (!smokeDone_ && sinceShot_ > smokeDelay_) {
    if (gunSmoking_ != nullptr) *gunSmoking_ = true;
    smokeDone_ = true;
  }

  const IModuleActivation* activation = activation_.Get();
  record_.interval = ShotInterval();
  cycle_.Update(dt, record_, activation != nullptr && activation->IsFiring(),
                activation != nullptr && activation->GetFiring());

  aim_.neutral = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  // Only the authority's target is sent; a peer's follows what it
  // received.
  if (hasAuthority_ && !(aim_.target == replicatedTarget_)) {
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
    replicatedTarget_ = aim_.target;
  }
  // The target holds for one frame: the authority sets it every frame.
  if (hasAuthority_) aim_.target = GameObjectHandle();

  for (FiringPoint& point : points_) {
    if (point.recoilJoint == nullptr) continue;
    point.recoil = std::max(0.0f, point.recoil - recoilRecovery_ * dt);
    *point.recoilJoint = point.recoil;
  }

  if (roundsLoaded_ == 0) {
    // A negative timer means no reload is running, so this frame only arms it. With a reload time
    // of 1 and dt 0.25 it then counts 0.75, 0.5, 0.25, 0 and -0.25, and the fifth counting frame
    // loads.
    if (reloadTimer_ < 0.0f) {
      reloadTimer_ = reloadTime_;
    } else {
      reloadTimer_ -= dt;
      if (reloadTimer_ < 0.0f) {
        // Infinite ammunition leaves the store alone. Otherwise the clip holds what the store
        // returns; if that is 0, the next frame arms the timer again. A negative clip size is
        // raised to 0, as it would turn into a huge unsigned request.
        if (infiniteAmmo_) {
          roundsLoaded_ = clipSize_;
        } else if (IAmmoStore* store = store_.Get()) {
          roundsLoaded_ = static_cast<int32_t>(store->TakeRounds(0, static_cast<uint32_t>(std::max(clipSize_, 0))));
        }
      }
    }
  }

  const IHardpoint* hardpoint = hardpoint_.Get();
  const bool deployed = hardpoint != nullptr && hardpoint->GetDeployState() == kDeployActive;
  // The name changes on deploying or on a new mode, and turns to "OFF" once when the weapon is no
  // longer deployed. The range test guards the table, since SetWeaponMode accepts any number.
  if (deployed && (!modeSent_ || modeChanged_)) {
    sentMode_ = weaponMode_ >= 0 && weaponMode_ <= kWeaponNoMode ? kModeNames[weaponMode_] : kModeNames[kWeaponNoMode];
    modeSent_ = true;
    modeChanged_ = false;
  } else if (!deployed && modeSent_) {
    sentMode_ = "OFF";
    modeSent_ = false;
  }
}

void WeaponControl::SetFiring(bool on) {
  // Only the change from off to on queues a deed, so holding fire over many frames yields one. The
  // state is stored before the early return so that releasing arms the next one.
  const bool rising = on && !firing_;
  firing_ = on;
  if (!rising) return;
  if (IDeedSink* deeds = deeds_.Get()) {
    HardpointFiredDeed deed;
    deed.source = GetOwnerHandle();
    deeds->QueueDeed(deed);
  }
}

void WeaponControl::AnimationUpdate() {
  aim_.frameVector = oVector4::Zero();
  // True only in the first pass after firing begins, while the continuous flag stays true as long
  // as firing lasts. wasFiring_ must be updated after this, or the start would never show.
  if (isFiring_ != nullptr) *isFiring_ = firing_ && !wasFiring_;
  if (isFiringContinuous_ != nullptr) *isFiringContinuous_ = firing_;
  wasFiring_ = firing_;
}
