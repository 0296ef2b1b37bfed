// What a ship's heat level does to it, apart from the services that carry
// it out:
//   ShipHeatEffectSettings  the heat effects' settings record (the
//                           signature factor, the pass's order key, the
//                           state machine to bind with its value and the
//                           hull material's heat parameter; the two names
//                           are pointer slots the component reads);
//   HeatDamageBand          the ship definition's heat-damage band: the
//                           threshold T0, the heat of full rate T1, the
//                           damage a second at each and the damage period;
//   ShipHeatRules           one frame: the hull damage that builds up while
//                           the heat is at or above T0 and is handed over
//                           once a period, and the two cockpit warnings,
//                           each on an upward crossing and at most once in
//                           5 s ("$HeatWarning100;" at full heat,
//                           "$HeatWarningDamage;" at T0).
// The heat signature the radar sees is the heat level times the signature
// factor. Fields beyond a record's bytes and values that are not finite
// read 0. Game thread.
#pragma once

#include <cstdint>

namespace heat {

inline constexpr char kFullHeatWarning[] = "$HeatWarning100;";
inline constexpr char kDamageWarning[] = "$HeatWarningDamage;";
// Warnings go out on the cockpit's warning channel.
inline constexpr int32_t kWarningChannel = 1;
// A warning is not repeated within this many seconds.
inline constexpr float kWarningInterval = 5.0f;

struct ShipHeatEffectSettings {
  static constexpr uint32_t kSignatureFactor = 8;
  static constexpr uint32_t kOrderKey = 12;
  static constexpr uint32_t kMachineName = 16;
  static constexpr uint32_t kMachineValue = 20;
  static constexpr uint32_t kParameterName = 24;
  static constexpr uint32_t kRecordBytes = 28;

  float signatureFactor = 0.0f;
  int32_t orderKey = 0;
  int32_t machineValue = 0;

  static ShipHeatEffectSettings Read(const void* data, uint32_t bytes);
};

struct HeatDamageBand {
  // Offsets within the ship item's definition data.
  static constexpr uint32_t kThreshold = 12;
  static constexpr uint32_t kFullRateHeat = 16;
  static constexpr uint32_t kRateAtThreshold = 20;
  static constexpr uint32_t kRateAtFull = 24;
  static constexpr uint32_t kPeriod = 28;

  float threshold = 0.0f;        // T0, heat level (1.0 = full); 0: no heat damage
  float fullRateHeat = 0.0f;     // T1
  float rateAtThreshold = 0.0f;  // r0, damage a second at T0
  float rateAtFull = 0.0f;       // r1, damage a second at T1
  float period = 0.0f;           // seconds between hand-overs

  static HeatDamageBand Read(const void* data, uint32_t bytes);
};

// What one frame asks of the ship.
struct HeatStep {
  // Damage to hand the ship's damage receiver now (0: none).
  float damage = 0.0f;
  bool fullHeatWarning = false;
  // The damage warning comes with the ship audio's heat-damage cue.
  bool damageWarning = false;
};

class ShipHeatRules {
 public:
  explicit ShipHeatRules(const HeatDamageBand& band) : band_(band) {}

  // The authority's frame at heat level h. Without a message display
  // (`warnings` false) the warning timers and the previous level stand.
  HeatStep Update(float h, float dt, bool warnings);

  // The value the hull material's heat parameter receives.
  static float ParameterValue(float h);
  static float Signature(float h, const ShipHeatEffectSettings& settings) { return h * settings.signatureFactor; }

  const HeatDamageBand& Band() const { return band_; }
  float Accumulated() const { return accumulator_; }

 private:
  HeatDamageBand band_;
  float damageTimer_ = 0.0f;
  float accumulator_ = 0.0f;
  float fullHeatTimer_ = kWarningInterval;
  float damageWarningTimer_ = kWarningInterval;
  float previous_ = 0.0f;
};

}  // namespace heat
