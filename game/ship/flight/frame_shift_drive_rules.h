// The frame shift drive's own rules, apart from the services it reads:
//
//   FrameShiftDriveSettings  the drive component's settings record;
//   FrameShiftDriveData      the fitted drive item's jump record;
//   FuelForDistance, JumpRange  fuel and range of a jump;
//   FrameShiftDriveCore      the authority's state machine: requests,
//                            checks and their denial texts, the charge with
//                            its mass-lock slowing, the conditions a
//                            completed charge waits for, the departure and
//                            the cooldown.
//
// The core sees the ship through one DriveFrame a frame and acts on it
// through DriveActions; ShipHyperdriveComponent fills the frame from the
// ship's services and carries the actions out. Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/text/string.h"

class ItemHandle;
struct BodyFrameLocation;

namespace fsd {

// Metres in a light year: the speed of light times 356 days of 86,400 s.
inline constexpr double kLightYearMetres = 9221136340147200.0;

enum class DriveState : int32_t {
  kArriving = 0,
  kCooldown = 1,
  kIdle = 2,
  kCharging = 3,
  kDeparting = 4,
  kDropping = 5
};

// The replicated shown state: 0 Arriving, 1 Cooldown, 2 Idle, 3 Charging,
// 4 Departing.
enum ShownDriveState : uint8_t {
  kShownArriving = 0,
  kShownCooldown = 1,
  kShownIdle = 2,
  kShownCharging = 3,
  kShownDeparting = 4
};

enum JumpKind : uint8_t {
  kNoJump = 0,
  kNormalToSupercruise = 1,
  kSupercruiseArrival = 2,
  kSupercruiseDrop = 3,
  kNormalArrivalFromSupercruise = 4,
  kNormalToHyperspace = 5,
  kSupercruiseToHyperspace = 6,
  kHyperspaceArrival = 7,
  kSupercruiseToNormal = 8
};

inline bool IsHyperspaceKind(int32_t kind) { return kind == kNormalToHyperspace || kind == kSupercruiseToHyperspace; }

inline constexpr const char kCloudNotScanned[] = "$INFO_frameshift_denied_cloud_not_scanned;";
inline constexpr const char kNeedPermit[] = "$INFO_frameshift_denied_need_permit;";

// Why a completed charge waits.
enum ChargeFailure : int32_t {
  kNoFailure = 0,
  kNotAligned = 1,
  kNotEscapeAligned = 2,
  kVelocityNotAligned = 3,
  kSpeedNotMet = 4
};

// The component's settings record, by byte offset.
struct FrameShiftDriveSettings {
  static constexpr uint32_t kOrderKey = 8;
  static constexpr uint32_t kCooldown = 12;
  static constexpr uint32_t kSecondCooldown = 16;
  static constexpr uint32_t kSupercruiseChargeTime = 20;
  static constexpr uint32_t kSpeedThreshold = 32;
  static constexpr uint32_t kAlignmentCone = 36;
  static constexpr uint32_t kAnnouncementValue = 44;
  static constexpr uint32_t kCloudTint = 48;
  static constexpr uint32_t kTrailTint = 52;
  static constexpr uint32_t kEscapeRadiusFactor = 56;
  static constexpr uint32_t kWearPerLightYear = 60;
  static constexpr uint32_t kRecordBytes = 64;

  int32_t orderKey = 0;
  float cooldown = 0.0f;
  float secondCooldown = 0.0f;
  float supercruiseChargeTime = 0.0f;
  float speedThreshold = 0.0f;
  float alignmentConeDegrees = 0.0f;
  float announcementValue = 0.0f;
  float cloudTint = 0.0f;
  float trailTint = 0.0f;
  float escapeRadiusFactor = 0.0f;
  float wearPerLightYear = 0.0f;

  // The fields that lie within the bytes; those beyond them, and values
  // that are not finite, read 0. False when the record is shorter than the
  // whole record.
  static bool Read(const void* data, uint32_t bytes, FrameShiftDriveSettings* out);
};

// The drive item's jump record (ModuleItemLayout's kJump fields).
struct FrameShiftDriveData {
  float hyperspaceChargeTime = 0.0f;
  float heatPerSecond = 0.0f;
  float optimalMass = 0.0f;
  float fuelMultiplier = 0.0f;
  float fuelPower = 0.0f;
  float maxFuelPerJump = 0.0f;

  // The optimal mass, multiplier and power are all positive and finite.
  bool IsUsable() const;
  // The jump record of the item's fitting record; false (logged once with
  // the item's name) when the item has none, it does not lie in the item's
  // data or it is not usable: such an item counts as no drive.
  static bool Read(const ItemHandle& item, FrameShiftDriveData* out);
  static std::atomic<bool> gUnusableReported;
};

// The fuel a jump of `lightYears` takes: multiplier x (ly x mass /
// optimal mass) ^ power, times the tank's cost multiplier.
float FuelForDistance(const FrameShiftDriveData& data, float lightYears, float totalMass, float costMultiplier);
// The range, in light years, of a ship of `mass` with `fuel`: the usable
// fuel is the smallest of the fuel, the maximum per jump and the capacity.
float JumpRange(const FrameShiftDriveData& data, float mass, float fuel, float capacity, float costMultiplier);

// The body kinds a ship must escape before a supercruise entry, and the
// kinds that can lie on a jump line.
inline bool IsEscapeBodyKind(uint32_t kind) { return kind == 1 || kind == 2 || kind == 7; }
// The ship at `distance` from the centre of such a body must escape when
// closer than factor x the body's exclusion radius.
bool MustEscape(double distance, double exclusionRadius, float factor);
// The jump line from the ship along the unit direction d passes inside a
// body of `radius` whose centre lies at v from the ship, ahead of it.
bool JumpLineObstructed(const float v[3], const float d[3], float radius);
// The angle between two unit directions, in degrees, within the cone.
bool WithinCone(const float direction[3], const float forward[3], float coneDegrees);
// A supercruise entry point at height y above a planet's ring plane, lifted
// out of the ring: 1.5 x (ringValue x 0.5 + shipSize), keeping y's sign.
double LiftOutOfRing(double y, float shipSize, float ringValue);
// A destination another ship can be sent to: its position finite and its
// address not 0.
bool IsFollowableDestination(const BodyFrameLocation& destination);

// The transitions' visible side.
inline constexpr const char* kJumpEffectsMachine = "JumpEffects";
inline constexpr const char* kChargeParameter = "JumpChargeProp";
inline constexpr const char* kEnterParameter = "JumpEnterProp";
inline constexpr const char* kExitParameter = "JumpExitProp";
inline constexpr const char* kEnterExitParameter = "JumpEnterExitProp";
inline constexpr const char* kArrivalCloud = "HyperspaceArriveCloud";
inline constexpr const char* kWakeObject = "HyperspaceWake";
inline constexpr const char* kNormalToHyperCloud = "FSDCloud_NormalToHyper";
// The effect object the local player's ship carries during a transition
// of the kind; null for none (0 and 8).
const char* EffectNameForKind(int32_t kind);
// The jump-effects state for a shown state; the local player's own ship
// uses the "_Internal" forms of the three moving states.
const char* JumpEffectsState(uint8_t shownState, bool localPlayer);
// The drive cloud others see at a departure of the kind; null for none.
const char* FsdCloudForKind(int32_t kind);
// The four jump-effects parameters of a frame.
struct JumpParameters {
  float charge = 0.0f;
  float enter = 0.0f;
  float exit = 0.0f;
  float enterExit = 0.0f;
};
JumpParameters ParametersFor(float chargeFraction, float phase, bool arriving, bool busy);

// What the core sees of the ship in one authority frame.
struct DriveFrame {
  float dt = 0.0f;
  bool inSupercruise = false;
  bool exiting = false;  // a supercruise exit is under way
  // The pilot's requests of this frame (already cleared in the block).
  bool combinedRequest = false;
  bool supercruiseRequest = false;
  bool hyperspaceRequest = false;
  bool cancelRequest = false;
  // A hyperspace destination in another system is selected, with the fuel
  // a jump there takes.
  bool hyperspaceDestination = false;
  float hyperspaceFuelNeeded = 0.0f;
  // The selected target is a drive cloud: a high-energy one (a hyperspace
  // departure's) or another; followable when its wake tells where the
  // ship it comes from went.
  bool highEnergyCloud = false;
  bool lowEnergyCloud = false;
  bool cloudFollowable = false;
  // The permit check of a hyperspace destination: null when the commander
  // may enter the system, else the missing permit's denial text.
  const char* permitDenial = nullptr;
  float maxFuelPerJump = 0.0f;
  float fuelLevel = 0.0f;
  // The drive module.
  bool moduleEnabled = true;
  bool malfunctioning = false;
  bool deployables = false;     // hardpoints out or the cargo hatch open or moving
  bool pathObstructed = false;  // a body lies on the jump line
  // The four conditions a completed charge waits for.
  bool aligned = true;
  bool escapeAligned = true;
  bool speedCondition = true;
  bool velocityAligned = true;
  // The game flow.
  bool flowHeld = false;
  bool inGameState = false;
};

// What the core asks of the ship's services.
class DriveActions {
 public:
  // Hard mass lock: true; else the slowing factor (1 = none) in *factor.
  virtual bool QueryMassLock(float* factor) = 0;
  // channel 0 information, 1 denials.
  virtual void ShowMessage(int32_t channel, const oStringA& text) = 0;
  virtual void PrepareLocation(int32_t kind, const char* locationName) = 0;
  virtual void CancelPreparedLocation() = 0;
  virtual void OnChargeStarted() = 0;
  virtual void OnChargeCancelled() = 0;
  virtual void OnDenied(bool deployables) = 0;
  // A supercruise request made in supercruise: the supercruise component
  // is asked to drop.
  virtual void RequestDrop() = 0;
  virtual void ReportActivation() = 0;
  virtual void AddHeat(float amount) = 0;
  // The departure begins: wear, fuel, the commander record, the block's
  // departing flag.
  virtual void BeginDeparture(int32_t kind, float fuelNeeded) = 0;
  // Every Departing frame before the phase reaches its end.
  virtual void WhileDeparting(int32_t kind) = 0;
  // The departure ran its course: the flow takes the transition over.
  virtual void NotifyFlow(const char* event) = 0;
  // An abort clears the block's departing flag.
  virtual void ClearDeparting() = 0;
  // An arrival hands the pilot the controls back.
  virtual void ReleaseControls() = 0;

 protected:
  ~DriveActions() = default;
};

class FrameShiftDriveCore {
 public:
  static constexpr float kInitialChargeDuration = 60.0f;
  static constexpr float kInitialPhaseDuration = 5.0f;
  static constexpr float kDropPhaseDuration = 0.5f;
  static constexpr float kDropDelay = 0.25f;
  static constexpr float kControlsReleasePhase = 0.6f;
  static constexpr const char* kHyperspaceLocation = "HyperspaceLocation";
  static constexpr const char* kCruiseIntroLocation = "CruiseIntroLocation";
  static constexpr const char* kHyperspaceEvent = "PrepareForHyperspaceJump";
  static constexpr const char* kCruiseIntroEvent = "PrepareForCruiseIntro";

  FrameShiftDriveCore() = default;
  explicit FrameShiftDriveCore(const FrameShiftDriveSettings& settings) : settings_(settings) {}

  void SetSettings(const FrameShiftDriveSettings& settings) { settings_ = settings; }
  void SetDriveData(const FrameShiftDriveData& data) { data_ = data; }
  const FrameShiftDriveSettings& Settings() const { return settings_; }

  // One authority frame: the mass-lock timer, then the current state's
  // step.
  void Update(const DriveFrame& frame, DriveActions& actions);

  // When charging: back to Idle with the prepared location cancelled.
  void CancelCharge(DriveActions& actions);
  void BeginDropEffect();
  // The arrival sequences: state Arriving from phase 1 over the duration;
  // `cooldown` seconds of cooldown follow (0: none).
  void BeginArrival(int32_t kind, float phaseDuration, float cooldown);

  DriveState State() const { return state_; }
  uint8_t ShownState() const { return shownState_; }
  int32_t Kind() const { return kind_; }
  float Charge() const { return charge_; }
  float ChargeRate() const { return chargeRate_; }
  float ChargeElapsed() const { return chargeElapsed_; }
  float ChargeDuration() const { return chargeDuration_; }
  float ChargeFraction() const;
  float Phase() const;
  float PhaseDuration() const { return phaseDuration_; }
  float CooldownRemaining() const { return cooldownRemaining_; }
  float CooldownFraction() const;
  int32_t ChargeFailure() const { return chargeFailure_; }
  float FuelNeeded() const { return fuelNeeded_; }
  bool FlowNotified() const { return flowNotified_; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsMassLocked() const { return chargeRate_ == 0.0f; }

 private:
  void StepIdle(const DriveFrame& frame, DriveActions& actions);
  void StepCharging(const DriveFrame& frame, DriveActions& actions);
  void StepDeparting(const DriveFrame& frame, DriveActions& actions);
  void StepArriving(const DriveFrame& frame, DriveActions& actions);
  void StepCooldown(const DriveFrame& frame, DriveActions& actions);
  // The first failing check's denial text; empty when all pass.
  oStringA FirstDenial(const DriveFrame& frame, int32_t kind, float fuelNeeded) const;
  void Accept(int32_t kind, float fuelNeeded, DriveActions& actions);
  void Abort(const oStringA& text, DriveActions& actions);

  FrameShiftDriveSettings settings_;
  FrameShiftDriveData data_;
  DriveState state_ = DriveState::kIdle;
  uint8_t shownState_ = kShownIdle;
  int32_t kind_ = kNoJump;
  float cooldownRemaining_ = 0.0f;
  float cooldownTotal_ = 0.0f;
  float charge_ = 0.0f;
  float chargeRate_ = 1.0f;
  float chargeElapsed_ = -1.0f;
  float chargeDuration_ = kInitialChargeDuration;
  float phase_ = 0.0f;
  float phaseDuration_ = kInitialPhaseDuration;
  float dropDelay_ = 0.0f;
  float massLockTimer_ = 1.0f;
  int32_t lastSlowFactor_ = 1;
  int32_t chargeFailure_ = kNoFailure;
  float fuelNeeded_ = 0.0f;
  bool enabled_ = true;
  bool flowNotified_ = false;
};

}  // namespace fsd
