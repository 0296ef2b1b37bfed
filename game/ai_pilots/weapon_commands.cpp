/*
 * Holds three ship commands driven by per-frame updates, and the launcher set that two of them
 * share. The missile and mine commands collect matching launchers at construction, then on each
 * update drop the unusable ones and work the first that remains. A trigger press is held over
 * several updates until a round leaves the clip or the hold time ends, and stopping releases the
 * triggers of every collected launcher. The limpet command instead picks a drone controller when
 * it starts, fires it at intervals and steers the ship towards a point at launch range from its
 * target.
 */
#include "game/ai_pilots/weapon_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/weapon_control.h"
#include "game/items/flight_characteristics.h"
#include "src/core/serialisation/random.h"

namespace launcher_commands {

namespace {

// The fire cycle's states in which the weapon fires as soon as its
// hardpoint does: ready, and a burst shot due.
constexpr int32_t kFireStateReady = 2;
constexpr int32_t kFireStateBurstShotDue = 4;

// The munition record of an ammunition item (null when it has none).
const uint8_t* MunitionRecordOf(const ItemHandle& ammunition) {
  if (ammunition.IsEmpty()) return nullptr;
  return ModuleItemRecord(ammunition)
      .BlockArray(ModuleItemLayout::kAmmunitionRecord, kMunitionRecordField, ModuleItemLayout::kAmmunitionRecordBytes,
                  kMunitionRecordBytes);
}

// Answers whether the module at this index is a launcher whose ammunition carries the wanted kind
// of record. An empty mount, another hardpoint kind, a missing item or an item without a weapon
// record all answer false.
bool IsLauncherOf(const IShipModuleList& list, int32_t index, const IItemDatabase* items, Munition munition) {
  const IHardpoint* mount = list.GetHardpoint(index);
  const IModule* module = mount != nullptr ? mount->GetModule() : nullptr;
  if (module == nullptr || mount->GetKindBits() != kLauncherKind) return false;
  const ItemHandle item = module->GetItem();
  if (item.IsEmpty() || item.GetData() == nullptr) return false;
  const ModuleItemRecord record(item);
  // The block must reach as far as the default ammunition field, because that field is read from
  // the same record below.
  if (record.Block(ModuleItemLayout::kWeaponRecord, ModuleItemLayout::kWeaponDefaultAmmunitionBytes) == nullptr) {
    return false;
  }
  // The munition: the module's ammunition, else the weapon's default.
  const IAmmoConsumer* consumer = list.GetAmmoConsumer(index);
  ItemHandle ammunition = consumer != nullptr ? consumer->GetAmmunition() : ItemHandle();
  if (ammunition.IsEmpty() && items != nullptr) {
    if (const char* name = record.DefaultAmmunition()) ammunition = items->FindItem(name);
  }
  const uint8_t* munitionRecord = MunitionRecordOf(ammunition);
  if (munitionRecord == nullptr) return false;
  uint32_t entry = 0;
  // The record is a plain byte pointer, so the word is copied out instead of read through a cast.
  // A non-zero word means the munition has that record; the value itself is not used.
  std::memcpy(&entry, munitionRecord + (munition == Munition::kMine ? kMineRecordWord : kFlightRecordWord), 4);
  return entry != 0;
}

}  // namespace

// Indices come out in ascending order and pruning keeps that order, so the launcher in use is the
// usable one with the lowest index.
std::vector<int32_t> CollectLaunchers(const IShipModuleList& list, const IItemDatabase* items, Munition munition) {
  std::vector<int32_t> out;
  const int32_t count = list.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (IsLauncherOf(list, i, items, munition)) out.push_back(i);
  }
  return out;
}

bool IsWeaponReady(const IWeaponControl* weapon) {
  if (weapon == nullptr) return false;
  const int32_t state = weapon->GetFireState();
  return weapon->IsReady() || state == kFireStateReady || state == kFireStateBurstShotDue;
}

// Keeps two lists: pruning shrinks inUse_, while collected_ stays whole so that ReleaseAll also
// reaches launchers dropped in the meantime. A null list leaves both empty.
void LauncherSet::Collect(const IShipModuleList* list, const IItemDatabase* items, Munition munition) {
  list_ = list;
  collected_.clear();
  if (list != nullptr) collected_ = CollectLaunchers(*list, items, munition);
  inUse_ = collected_;
}

// Interfaces are looked up afresh on each call rather than kept, since a module can go away
// between updates. Callers must test each pointer for null before using it.
Launcher LauncherSet::At(int32_t index) const {
  Launcher launcher;
  if (list_ == nullptr) return launcher;
  launcher.object = list_->GetObject(index);
  launcher.trigger = launcher.object.GetLiveInterface<IModuleActivation>();
  launcher.weapon = launcher.object.GetLiveInterface<IWeaponControl>();
  launcher.clip = launcher.object.GetLiveInterface<IMagazine>();
  return launcher;
}

// Drops launchers whose module is gone or not ready, that have no trigger, or whose clip and
// reserve are both empty. A launcher lacking either a clip or a reserve is not dropped for
// ammunition. Returns false once none is left.
bool LauncherSet::Prune(float* holdTimer) {
  const auto unusable = [this, holdTimer](int32_t index) {
    const Launcher launcher = At(index);
    const IModule* module = launcher.object.GetLiveInterface<IModule>();
    bool drop = module == nullptr || !module->IsItemDataReady() || launcher.trigger == nullptr;
    if (!drop) {
      const IAmmoStore* reserve = launcher.object.GetLiveInterface<IAmmoStore>();
      drop = launcher.clip != nullptr && reserve != nullptr && launcher.clip->RoundsLoaded() == 0 &&
             reserve->TotalRounds() == 0;
    }
    // Ending the hold keeps the next launcher from inheriting it, along with a round count taken
    // from another clip.
    if (drop) *holdTimer = 0.0f;
    return drop;
  };
  inUse_.erase(std::remove_if(inUse_.begin(), inUse_.end(), unusable), inUse_.end());
  return !inUse_.empty();
}

Launcher LauncherSet::First() const { return inUse_.empty() ? Launcher() : At(inUse_.front()); }

// Records the loaded rounds for HasFired. There is one count for the whole set, so only one
// launcher can be tracked at a time.
void LauncherSet::Press(const Launcher& launcher) {
  if (launcher.trigger == nullptr) return;
  launcher.trigger->SetTrigger(true);
  roundsAtPress_ = launcher.clip != nullptr ? launcher.clip->RoundsLoaded() : 0;
}

void LauncherSet::Release(const Launcher& launcher) const {
  if (launcher.trigger != nullptr) launcher.trigger->SetTrigger(false);
}

// With 4 rounds at the press, a clip showing 3 has fired. Without a clip, or with 0 rounds at the
// press, this stays false and the hold time alone ends the press.
bool LauncherSet::HasFired(const Launcher& launcher) const {
  return launcher.clip != nullptr && launcher.clip->RoundsLoaded() < roundsAtPress_;
}

void LauncherSet::ReleaseAll() const {
  for (const int32_t index : collected_) Release(At(index));
}

}  // namespace launcher_commands

using launcher_commands::Launcher;
using launcher_commands::Munition;

namespace {

// Linear and unclamped: with 10 at skill zero and 4 at skill one, a skill of 0.5 gives 10 + (4 -
// 10) * 0.5 = 7.
float BySkill(float atZero, float atOne, float skill) { return atZero + (atOne - atZero) * skill; }

}  // namespace

FireGuidedMissiles::FireGuidedMissiles(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  targeting_ = OwnerService<ITargetCalculation>(owner);
  list_ = OwnerService<IShipModuleList>(owner);
  control_ = OwnerService<IShipControl>(owner);
  radar_ = OwnerService<ISensorContacts>(owner);
  unit_ = OwnerService<IUnitController>(owner);
  fireControl_ = OwnerService<IAIFireControl>(owner);
  // Without a record nothing is collected, so Start returns before joining the list and Update
  // never reads the missing parameters.
  if (Block() != nullptr) launchers_.Collect(list_, OwnerService<IItemDatabase>(owner), Munition::kGuidedMissile);
}

void FireGuidedMissiles::Start() {
  // Fetched before the launcher check, so IsBlocking still follows the target when there is
  // nothing to fire.
  target_ = targeting_ != nullptr ? targeting_->GetTargetState(1) : nullptr;
  if (launchers_.IsEmpty()) return;
  JoinList();
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  skill_ = PilotSkillOf(unit_);
}

// The triggers are released here because no later update will do it once the list is left.
void FireGuidedMissiles::Stop() {
  launchers_.ReleaseAll();
  LeaveList();
}

bool FireGuidedMissiles::IsBlocking() const { return target_ != nullptr && target_->GetTargetObject().IsLive(); }

bool FireGuidedMissiles::Update(float dt) {
  if (!launchers_.Prune(&holdTimer_)) return true;
  const Launcher first = launchers_.First();
  if (first.trigger == nullptr) return false;
  // While a press is held nothing else happens. The update that releases the trigger also returns,
  // so the next press comes at least one update later.
  if (holdTimer_ > 0.0f) {
    holdTimer_ -= dt;
    if (holdTimer_ <= 0.0f || launchers_.HasFired(first)) {
      launchers_.Release(first);
      holdTimer_ = 0.0f;
    }
    return false;
  }
  if (!launcher_commands::IsWeaponReady(first.weapon) || fireControl_ == nullptr ||
      !fireControl_->FiringTimerExpired()) {
    return false;
  }
  const GameObjectHandle target = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  const RadarContactMap* contacts = radar_ != nullptr ? radar_->GetContactMap() : nullptr;
  // A missile is fired only at a target present in the ship's own radar contacts. Otherwise the
  // firing timer is set to a retry delay, which spares a lookup on every update.
  if (target.IsSet() && contacts != nullptr && contacts->Find(target) != nullptr) {
    launchers_.Press(first);
    holdTimer_ = launcher_commands::kPressHold;
    fireControl_->SetFiringTimer(BySkill(ParamFloat(0), ParamFloat(1), skill_));
  } else {
    fireControl_->SetFiringTimer(kNoContactRetry);
  }
  return false;
}

UseMineLauncher::UseMineLauncher(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  list_ = OwnerService<IShipModuleList>(owner);
  control_ = OwnerService<IShipControl>(owner);
  unit_ = OwnerService<IUnitController>(owner);
  if (Block() != nullptr) launchers_.Collect(list_, OwnerService<IItemDatabase>(owner), Munition::kMine);
}

void UseMineLauncher::Start() {
  if (launchers_.IsEmpty()) return;
  JoinList();
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  skill_ = PilotSkillOf(unit_);
  holdTimer_ = 0.0f;
  // The first mine also waits out an interval, instead of dropping on the first update.
  intervalTimer_ = kDefaultInterval;
  burst_ = 0;
  dropped_ = 0;
  burstDone_ = false;
}

void UseMineLauncher::Stop() {
  launchers_.ReleaseAll();
  LeaveList();
}

bool UseMineLauncher::Update(float dt) {
  if (!launchers_.Prune(&holdTimer_)) return true;
  const Launcher first = launchers_.First();
  if (first.trigger == nullptr) return true;
  // Zero means no burst is under way, so a new size is drawn. A word of 0x0305 gives a = 5 and b =
  // 3, which the min and max turn into the range 3 to 5.
  if (burst_ == 0) {
    // The burst's bounds are the record's bytes +12 and +13, in either
    // order.
    const uint32_t word = Param(2);
    const int32_t a = static_cast<int32_t>(word & 0xFFu);
    const int32_t b = static_cast<int32_t>((word >> 8) & 0xFFu);
    burst_ = static_cast<uint32_t>(RandomIntRange(std::min(a, b), std::max(a, b)));
  }
  if (holdTimer_ > 0.0f) {
    // The interval does not run while the trigger is held. If the hold lasted 0.2 s and the
    // interval 1 s, presses would fall about 1.2 s apart. After a release the code carries on to
    // the interval in the same update.
    if (holdTimer_ - dt > 0.0f && !launchers_.HasFired(first)) {
      holdTimer_ -= dt;
      return false;
    }
    launchers_.Release(first);
    holdTimer_ = 0.0f;
  }
  intervalTimer_ -= dt;
  if (intervalTimer_ < 0.0f) {
    launchers_.Press(first);
    holdTimer_ = launcher_commands::kPressHold;
    intervalTimer_ = first.weapon != nullptr && first.weapon->GetWeaponRecord() != nullptr
                         ? first.weapon->ShotInterval()
                         : kDefaultInterval;
    ++dropped_;
    // A burst of 0 mines drops one. The count starts again with each
    // burst.
    if (dropped_ >= burst_) {
      // In a burst of 3 the third press arrives here. The skill-based pause replaces the shot
      // interval set just above, and the last press is still released by the hold step of a later
      // update.
      burst_ = 0;
      dropped_ = 0;
      burstDone_ = true;
      intervalTimer_ = BySkill(ParamFloat(0), ParamFloat(1), skill_);
    }
  }
  return false;
}

UseLimpets::UseLimpets(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {
  modules_ = OwnerService<IModuleProvider>(owner);
}

void UseLimpets::Start() {
  // Cleared first so that a restart cannot keep an earlier controller. The index range includes
  // its last module, and if several modules are drone controllers the last one wins.
  controller_ = GameObjectHandle();
  if (modules_ != nullptr) {
    for (int32_t i = modules_->GetFirstModuleIndex(); i <= modules_->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = modules_->GetModuleHandle(i);
      if (module.GetInterface<IDroneController>() != nullptr) controller_ = module;
    }
  }
  launchState_ = 0;
  elapsed_ = 0.0f;
  waitTime_ = BySkill(ParamFloat(0), ParamFloat(1), PilotSkillOf(unit_));
  JoinList();
  target_ = TargetingState(0);
  directions_.SetTarget(target_);
}

bool UseLimpets::Update(float dt) {
  if (target_ == nullptr) return false;
  oMatrix44 targetWorld;
  oMatrix44 targetLocal;
  if (!target_->GetTargetTransforms(&targetWorld, &targetLocal)) return false;
  const IDroneController* limpets = controller_.GetLiveInterface<IDroneController>();
  IFireGroupTrigger* trigger = controller_.GetLiveInterface<IFireGroupTrigger>();
  if (limpets == nullptr || trigger == nullptr) return false;
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;

  // State 0 is ready to fire and state 1 is waiting. The wait starts at the trigger call, and
  // after it ends the next update fires again, unless the controller is still launching.
  if (launchState_ == 0) {
    if (!limpets->IsLaunching()) {
      trigger->Fire(true);
      launchState_ = 1;
      elapsed_ = 0.0f;
    }
  } else {
    elapsed_ += dt;
    if (elapsed_ > waitTime_) launchState_ = 0;
  }

  // The hold point: the controller's launch range off the target, on the
  // line to the ship.
  const oMatrix44& own = frame.own;
  const oVector4 away = ClearW(own.translation - frame.target.translation);
  const float length = Length3f(away);
  // If the ship sits exactly on the target, or the distance is not finite, there is no usable
  // line, so the ship's own third axis stands in. Otherwise, with the target at the origin, the
  // ship at (0, 0, -3000) and a range of 1000, the hold point is (0, 0, -1000).
  const oVector4 direction = length > 0.0f && std::isfinite(length) ? away * (1.0f / length) : ClearW(own.rows[2]);
  const oVector4 hold = frame.target.translation + direction * limpets->GetLaunchRange();

  // Turns a world vector into ship axes by projecting it on the rows of the ship's matrix, which
  // relies on those rows being unit length and perpendicular.
  const auto inShipAxes = [&own](oVector4 v) {
    return oVector4(Dot3f(v, own.rows[0]), Dot3f(v, own.rows[1]), Dot3f(v, own.rows[2]), 0.0f);
  };
  const float* w = frame.flight->scalars;
  const ApproachAccelerations accelerations = Accelerations(frame);
  oVector4 velocity =
      ApproachVelocity(inShipAxes(ClearW(hold - own.translation)), inShipAxes(frame.targetVelocity), accelerations);
  if (avoidance_ != nullptr) velocity = avoidance_->Blend(velocity, nullptr);
  VelocityToDemands(*control_, velocity, w[FlightWords::kMaxSpeed], false);

  // Comes after the velocity demands, so the ship still moves to the blended velocity while this
  // update leaves gains and attitude alone.
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.GetDirection(static_cast<uint8_t>(DirectionKind::kAimAtTarget), false);
  const float c = Dot3f(aim, own.rows[2]);
  // The gain falls as the ship lines up with the aim: 1 up to a cosine of 0.5, 0.5 at 0.75, and
  // the floor of 0.1 from 0.95 on.
  const float gain = std::max(0.1f, 1.0f - 2.0f * std::max(0.0f, c - 0.5f));
  gains_[0] = gains_[1] = gains_[2] = gain;
  const oVector4 right = directions_.GetDirection(static_cast<uint8_t>(DirectionKind::kOwnRight), false);
  attitude_.Steer(Steering(), dt, BuildBasis(static_cast<uint8_t>(BasisKind::kZY), aim, right));
  return false;
}
