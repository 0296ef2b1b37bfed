// Malfunction activities: faults the game attaches to a damaged ship or
// module, each owned by the faulty object.
//
// ScramblingPowerDistributionActivity: the power distributor scrambles
// itself. Every period (seconds, record byte 4) it shifts a pip to a
// random channel 5 to 10 times. It runs from the container's start to its
// stop and never ends by itself. A period not above 0 scrambles nothing; a
// distributor without channels takes no step. The distributor is the
// owner's, else its power plant's.
//
// GlassBlowout: the cockpit's glass blows out in pieces. Start spawns one
// debris piece per table entry at the rig part the entry names (the world
// origin when the rig has none of that name), unless the location's debris
// spawner is missing or not ready or the ship is in supercruise. A piece
// spins at a random axis with a magnitude between 1 and the record's spin
// (none for a spin not above 0), leaves with the ejection speed along the
// record's vector (mode 0: the vector is a direction in the ship's frame;
// mode 1: a point in the ship's frame the piece flies away from, along the
// ship's third axis when it lies on the point; any other mode, or a zero
// vector: no velocity of its own), turned by the spread angle about a
// random axis, and carries the ship's velocity. The item is looked up by
// name when the activity is made. It waits for the owner's rig to be
// ready.
//
// HardpointJammedActivity: the weapon jams. Start raises the weapon's
// jammed flag; the jam ends (the flag cleared, unless it was cleared
// elsewhere) when the weapon leaves its active state 3 while the record
// holds the jam only then, when a timed jam has lasted its duration, or on
// a new pull of the trigger with the record's chance. A trigger held since
// before the jam is no new pull. Blocking while jammed. A jam stopped from
// outside while it still holds clears the flag it raised (a flag already
// set when it started is left as it was).
//
// FireIntermittentlyActivity: the weapon fires on its own schedule. Firing
// is toggled on and off, each spell lasting a random time between the
// record's minimum and maximum (the two swapped when the minimum is the
// larger), and the firing-enabled state is written every frame. The last
// state stays after the stop.
//
// WeaponReducedDamageActivity: the weapon's damage factor is the record's
// from the start, 1.0 again after the stop.
//
// GeneratorReducedPowerActivity: the generator gives less. The power
// plant's output factor (IPowerPlantOutput, the owner's or an ancestor's)
// is the record's from the start, 1.0 again after the stop, whatever set
// it in between; the plant then powers only the consumers that fit in its
// reduced capacity. A factor that is not a number at or above 0 refuses to
// start.
//
// ExplodeShipActivity: the ship blows up. Start posts the record's sound
// event on the owner (IOwnerAudio; none for an empty name or a name not
// whole inside the data) and then destroys the ship (ISpaceShip::Destroy,
// the owner's or an ancestor's). Without a ship the fault destroys nothing.
//
// PointWeaponRandomlyActivity: the weapon points anywhere. From the start
// and then every frame its shots leave at a new random turn about the
// forward axis in [0, pi) and tilt off it in [0, pi/2), with no target
// point and no target; the stop hands the aim back to the weapon.
//
// ConfusedMissileLauncherActivity: the launcher confuses its missiles. Start
// enables firing, draws how many missiles it confuses (an integer between
// the record's minimum and maximum, both included and swapped when the
// minimum is the larger; never more than the launcher's rounds loaded and
// in store, never below 0), tells the launcher (ILauncherFaults) and
// listens for the missiles the weapon launches. Each guided missile heard,
// up to that count, loses its guidance and tumbles at random turn rates (two
// in [-A/2, A/2) about its first two axes, one in [-B/2, B/2) about its
// forward axis, radians per second) until its release time, drawn in
// [earliest, latest) seconds from the fault's start: then, if it is still
// live, its guidance comes back and its rates are zero; one no longer live
// is forgotten untouched. Every missile heard up to the count is counted,
// guided or not. Each frame firing is kept enabled while the weapon state
// is 2; once it is not, the fault has settled. It blocks until its count
// is launched and every confused missile released, and ends once that
// holds and it has settled. The stop stops listening and gives the
// launcher a count of 1. A turn range or release delay that is not a
// finite number refuses to start.
//
// DummyMissileInLauncherActivity: a dummy round sits in the launcher. Its
// countdown starts at the weapon item's time T and runs down at its rate R
// (ILauncherFaults); when it reaches 0 the dummy goes off in the launcher:
// the round's damage times the record's factor is dealt to the ship
// (the IDamageable of the nearest ship at or above the faulty module, not
// the module's own), the record's value goes to the launcher and the weapon's
// jammed flag (4) is cleared. Until then, once the jammed flag is gone the
// fault is over; while the weapon is active (state 3) it fires the weapon
// to get the dummy out (IMunitionEmitter::LaunchMunitions: the launcher's
// loaded rounds leave whatever the jam), and the launched munition's fuse
// is aged by the time the dummy spent inside (T - countdown). Blocking until it has gone
// off or is over, and while a launch is awaited. A factor that is not a
// finite number refuses to start.
//
// MisfirePrematureDetonationActivity: the round in the launcher goes off
// early. Start passes on whether the round detonates, resets the launcher
// and deals the round's damage times the record's factor to the ship (as
// the dummy's); without a round nothing happens. A factor that is not a finite number
// refuses to start.
//
// FlareStuckToLauncherActivity: a flare sticks to its launcher. Start
// shows the flare record's stuck effect (IEffectService) at the rig part
// the record names, where it stays with the part every frame (at the
// ship's own place when the rig lacks the part). Each time the pilot
// starts holding the flare button while the weapon is active (state 3)
// and the flare module is active, the flare comes free with the record's
// release chance: the stuck effect is hidden and, weapon and module still
// active, a flare is launched normally: its effect leaves the part along
// the part's forward axis at the launch speed plus the ship's velocity,
// and every guided munition aimed at the ship is decoyed with the decoy
// chance (ISensorContacts). Blocking while stuck.
//
// The weapon state (IWeaponState) and the fire control (IModuleActivation:
// its enabled byte and its trigger) are the owner's; without them the
// faults do nothing.
//
// Records (byte offsets; word 0 is the common first word):
// - scrambling: 4 period;
// - jam: 4 update order, 8 clear chance (0..1), 12 duration (seconds), 16
//   timed (1: ends after the duration), 20 only while active (1: holds
//   only while the weapon's state is 3);
// - intermittent fire: 4/8 minimum/maximum spell (seconds), 12 update
//   order;
// - reduced damage, reduced power: 4 factor;
// - explode ship: 4 sound event name;
// - dummy missile: 4 value for the launcher, 8 damage factor;
// - premature detonation: 4 damage factor;
// - stuck flare: 8 release chance (0..1), 12 rig part name;
// - confused missiles: 4/8 minimum/maximum count, 12 update order, 16
//   turn range about the first two axes, 20 turn range about the forward
//   axis, 24/28 earliest/latest release (seconds);
// - glass: 4 item name, 8/12 piece table and count (8-byte entries: piece
//   name, rig part name), 16-24 ejection vector, 28 ejection mode, 32
//   ejection speed, 36 spread angle (radians), 40 spin.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/flare_launcher.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IAmmoStore;
class IDamageable;
class IEffectInstance;
class IEffectService;
class IFlareLauncher;
class ISensorContacts;
class IShipControl;
class IDebrisSpawner;
class ILauncherFaults;
class IKinematicRig;
class ILocation;
class IModuleActivation;
class IMunitionEmitter;
class IWeaponControl;
class IPowerDistributor;
class IPowerPlantOutput;
class IOwnerAudio;
class ISpaceShip;
class ISupercruise;
class IWeaponState;

class ScramblingPowerDistributionActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "ScramblingPowerDistributionActivity";
  static constexpr uint32_t kClassKey = 0x664c0c21u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kFewestSteps = 5;
  static constexpr int32_t kMostSteps = 10;

  ScramblingPowerDistributionActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ScramblingPowerDistributionActivity() override;
  const char* TypeName() const override { return kClassName; }
  // The update list is joined after the start and left before the stop.
  void OnStarted() override;
  void OnStopping() override;
  bool Update(float dt);

  float Timer() const { return timer_; }
  // The scrambles so far and their steps.
  uint32_t Scrambles() const { return scrambles_; }
  uint32_t Steps() const { return steps_; }

 private:
  static const UpdatePassInvoker& PassKey();

  IPowerDistributor* distributor_ = nullptr;
  float period_ = 0.0f;
  float timer_ = 0.0f;
  uint32_t scrambles_ = 0;
  uint32_t steps_ = 0;
  SubscriberSlot slot_;
};

struct GlassPiece {
  uint32_t pieceName;
  uint32_t partName;
};
static_assert(sizeof(GlassPiece) == 8);

class GlassBlowout final : public Activity {
 public:
  static constexpr const char* kClassName = "GlassBlowout";
  static constexpr uint32_t kClassKey = 0xc6f85e8bu;
  static constexpr uint32_t kPoolElements = 20;
  // The one contact entry every piece carries.
  static constexpr float kContactValue = 500.0f;

  GlassBlowout(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  // The owner's rig is bound and ready.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

  // The piece's own velocity in the ship's frame for a piece at `local`
  // (ship frame): see the modes above.
  static oVector4 EjectionVelocity(int32_t mode, const oVector4& vector, float speed, const oVector4& local);
  // v turned by exactly the angle about the unit axis.
  static oVector4 Turned(const oVector4& v, const oVector4& axis, float angle);

  bool IsRecordValid() const { return refused_ == nullptr; }
  const char* RefusedReason() const { return refused_ != nullptr ? refused_ : ""; }
  const ItemHandle& Item() const { return item_; }

 private:
  struct Piece {
    const char* name;
    const char* part;
  };
  void Refuse(const char* why) {
    if (refused_ == nullptr) refused_ = why;
  }

  std::vector<Piece> pieces_;
  oVector4 vector_ = oVector4::Zero();
  int32_t mode_ = 0;
  float speed_ = 0.0f;
  float spread_ = 0.0f;
  float spin_ = 0.0f;
  ItemHandle item_;
  IKinematicRig* rig_ = nullptr;
  const ILocation* location_ = nullptr;
  IDebrisSpawner* spawner_ = nullptr;
  const ISupercruise* supercruise_ = nullptr;
  const char* refused_ = nullptr;
};

class HardpointJammedActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "HardpointJammedActivity";
  static constexpr uint32_t kClassKey = 0x97a361e9u;
  static constexpr uint32_t kPoolElements = 20;
  // The weapon's state while it is active.
  static constexpr int32_t kActiveState = 3;

  HardpointJammedActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HardpointJammedActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return jammed_; }
  // True once the jam is over (the entry leaves its list).
  bool Update(float dt);

  bool IsJammed() const { return jammed_; }
  float Elapsed() const { return elapsed_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void Clear();

  IWeaponState* weapon_ = nullptr;
  const IModuleActivation* fireControl_ = nullptr;
  float clearChance_ = 0.0f;
  float duration_ = 0.0f;
  bool timed_ = false;
  bool onlyWhileActive_ = false;
  bool triggerWasPulled_ = false;
  bool jammed_ = false;
  // Start raised the flag (it was not set before).
  bool raisedFlag_ = false;
  float elapsed_ = 0.0f;
  SubscriberSlot slot_;
};

class FireIntermittentlyActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "FireIntermittentlyActivity";
  static constexpr uint32_t kClassKey = 0x4195f504u;
  static constexpr uint32_t kPoolElements = 20;

  FireIntermittentlyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FireIntermittentlyActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  bool FiringEnabled() const { return firingEnabled_; }
  float Timer() const { return timer_; }

 private:
  static const UpdatePassInvoker& PassKey();

  IModuleActivation* fireControl_ = nullptr;
  float shortest_ = 0.0f;
  float longest_ = 0.0f;
  bool firingEnabled_ = false;
  float timer_ = 0.0f;
  SubscriberSlot slot_;
};

class WeaponReducedDamageActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "WeaponReducedDamageActivity";
  static constexpr uint32_t kClassKey = 0x48960c77u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kNeutralFactor = 1.0f;

  WeaponReducedDamageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  IWeaponState* weapon_ = nullptr;
  float factor_ = kNeutralFactor;
};

class GeneratorReducedPowerActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "GeneratorReducedPowerActivity";
  static constexpr uint32_t kClassKey = 0xa982b5a2u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kBadFactor = "the output factor is not a number at or above 0";

  GeneratorReducedPowerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  float Factor() const { return factor_; }

 private:
  IPowerPlantOutput* plant_ = nullptr;
  float factor_ = 1.0f;
};

class ExplodeShipActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "ExplodeShipActivity";
  static constexpr uint32_t kClassKey = 0x65289557u;
  static constexpr uint32_t kPoolElements = 20;

  ExplodeShipActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

  // The record's sound event; empty when it has none.
  const char* SoundEvent() const { return event_ != nullptr ? event_ : ""; }

 private:
  ISpaceShip* ship_ = nullptr;
  IOwnerAudio* audio_ = nullptr;
  const char* event_ = nullptr;
};

class PointWeaponRandomlyActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "PointWeaponRandomlyActivity";
  static constexpr uint32_t kClassKey = 0xc623f26cu;
  static constexpr uint32_t kPoolElements = 20;
  // The ranges of the turn and the tilt (radians).
  static constexpr float kTurnRange = 3.14159265f;
  static constexpr float kTiltRange = 3.14159265f / 2.0f;

  PointWeaponRandomlyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PointWeaponRandomlyActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

 private:
  static const UpdatePassInvoker& PassKey();
  void Point();

  IWeaponControl* weapon_ = nullptr;
  SubscriberSlot slot_;
};

class ConfusedMissileLauncherActivity final : public Activity, private IWeaponListener {
 public:
  static constexpr const char* kClassName = "ConfusedMissileLauncherActivity";
  static constexpr uint32_t kClassKey = 0xd88e2c71u;
  static constexpr uint32_t kPoolElements = 20;
  // The weapon state while firing stays enabled.
  static constexpr int32_t kFiringState = 2;
  static constexpr uint32_t kRecordWords = 7;
  static constexpr const char* kBadFigures = "a turn range or release delay is not a finite number";

  ConfusedMissileLauncherActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ConfusedMissileLauncherActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return launched_ < count_ || !confused_.empty(); }
  // True once the fault is over (the entry leaves its list).
  bool Update(float dt);

  int32_t Count() const { return count_; }
  int32_t Launched() const { return launched_; }
  size_t Confused() const { return confused_.size(); }
  bool Settled() const { return settled_; }
  bool Listening() const { return listening_; }
  float Elapsed() const { return elapsed_; }

 private:
  struct Missile {
    GameObjectHandle object;
    float release = 0.0f;
  };
  static const UpdatePassInvoker& PassKey();
  // A missile the weapon launched went live.
  void OnWeaponObject(const GameObjectHandle& object) override;
  void Listen(bool on);
  bool Done() const { return settled_ && !IsBlocking(); }

  IWeaponState* weapon_ = nullptr;
  IModuleActivation* fireControl_ = nullptr;
  IWeaponControl* launcher_ = nullptr;
  ILauncherFaults* faults_ = nullptr;
  const IMagazine* magazine_ = nullptr;
  const IAmmoStore* store_ = nullptr;
  int32_t fewest_ = 0;
  int32_t most_ = 0;
  float turnRange_ = 0.0f;
  float rollRange_ = 0.0f;
  float earliest_ = 0.0f;
  float latest_ = 0.0f;
  int32_t count_ = 0;
  int32_t launched_ = 0;
  bool settled_ = false;
  bool listening_ = false;
  bool started_ = false;
  float elapsed_ = 0.0f;
  std::vector<Missile> confused_;
  SubscriberSlot slot_;
};

class DummyMissileInLauncherActivity final : public Activity, private IWeaponListener {
 public:
  static constexpr const char* kClassName = "DummyMissileInLauncherActivity";
  static constexpr uint32_t kClassKey = 0xd244c35du;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kJammedFlag = 4;
  static constexpr int32_t kActiveState = 3;
  static constexpr const char* kBadFactor = "the damage factor is not a finite number";

  DummyMissileInLauncherActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DummyMissileInLauncherActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return !fired_ || pending_; }
  // True once the dummy went off or the fault is over.
  bool Update(float dt);

  float Countdown() const { return countdown_; }
  bool Fired() const { return fired_; }
  bool Pending() const { return pending_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void OnWeaponObject(const GameObjectHandle& object) override;
  void Listen(bool on);

  IWeaponState* weapon_ = nullptr;
  IWeaponControl* launcher_ = nullptr;
  IMunitionEmitter* emitter_ = nullptr;
  ILauncherFaults* faults_ = nullptr;
  IDamageable* ship_ = nullptr;
  uint32_t value_ = 0;
  float factor_ = 1.0f;
  float time_ = 0.0f;
  float rate_ = 0.0f;
  float countdown_ = 0.0f;
  bool fired_ = false;
  bool pending_ = false;
  bool listening_ = false;
  SubscriberSlot slot_;
};

class MisfirePrematureDetonationActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "MisfirePrematureDetonationActivity";
  static constexpr uint32_t kClassKey = 0xc6cd0e8bu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kBadFactor = "the damage factor is not a finite number";

  MisfirePrematureDetonationActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

 private:
  ILauncherFaults* faults_ = nullptr;
  IDamageable* ship_ = nullptr;
  float factor_ = 1.0f;
};

class FlareStuckToLauncherActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "FlareStuckToLauncherActivity";
  static constexpr uint32_t kClassKey = 0x603dacfbu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kActiveState = 3;
  static constexpr const char* kBadChance = "the release chance is not a finite number";
  static constexpr const char* kBadPart = "the rig part name is not whole inside the data";

  FlareStuckToLauncherActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FlareStuckToLauncherActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return stuck_; }
  // True once the flare came free.
  bool Update(float dt);

  bool Stuck() const { return stuck_; }

 private:
  static const UpdatePassInvoker& PassKey();
  // The part's world transform (the ship's own without the part).
  oMatrix44 PartTransform() const;
  bool Active() const;

  IKinematicRig* rig_ = nullptr;
  IWeaponState* weapon_ = nullptr;
  const IFlareLauncher* flares_ = nullptr;
  const ILocation* location_ = nullptr;
  const IShipControl* control_ = nullptr;
  IEffectService* effects_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  const char* part_ = nullptr;
  const char* refused_ = nullptr;
  float releaseChance_ = 0.0f;
  FlareRecord record_;
  IEffectInstance* effect_ = nullptr;
  bool stuck_ = false;
  bool armed_ = false;
  SubscriberSlot slot_;
};
