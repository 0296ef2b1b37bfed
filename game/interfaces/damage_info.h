// DamageInfo: one dose of damage as it travels through the game. Weapons,
// munitions, impacts and hazards build it (usually from a DamageParams block
// of item data); receivers (hull, shields, modules, small objects) absorb,
// scale, merge and forward it; it crosses the network as a remote method
// argument in the bit-stream form of Write and Read.
//
// A dose holds an amount per DamageKind, six parameter words that travel
// with the amounts (limit: the piercing the shield measures; the four
// modifiers: impulse, module share, module chance at full hull and at empty
// hull; scale), a class word (`mode`: 1 passes damage regions untouched and
// marks collision damage), two flags and two lists of counted handles
// without duplicates: the objects involved and the objects credited.
//
// Game thread (the handles' counts are atomic, so a dose may be copied or
// destroyed elsewhere). Read never trusts its stream: counts beyond the bits
// left (or above kMaxListCount) read nothing more, and the caller learns of
// every fault a peer's dose may carry.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class oBitStream;

// The kinds of damage, in the order of the amounts of a dose (item data, the
// wire form and effect names built from the kind's name rely on it).
enum class DamageKind : uint32_t { Kinetic, Thermic, Explosive, Electromagnetic, Radiation, Chemical };
inline constexpr uint32_t kDamageKindCount = 6;

// What a dose causes besides loss of health.
enum class DamageEffect : uint32_t { Impulse, Heat, Malfunction, Radiation, Corrosion };
inline constexpr uint32_t kDamageEffectCount = 5;

// One row of a named value table: {value, name, description}.
struct NamedValueEntry {
  uint32_t value;
  const char* name;
  const char* description;
};

// A named value table with its two counts (both the row count); NameOf
// answers the empty text for an index outside the table.
struct NamedValueDescriptor {
  const NamedValueEntry* table;
  uint32_t count;
  uint32_t count2;
  const char* NameOf(uint32_t index) const { return index < count ? table[index].name : ""; }
  const char* DescriptionOf(uint32_t index) const { return index < count ? table[index].description : ""; }
};

extern const NamedValueDescriptor kDamageKindDescriptor;
extern const NamedValueDescriptor kDamageEffectDescriptor;

// The side effects of a dose, one float per DamageEffect.
struct DamageAmounts {
  float values[kDamageEffectCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

  float& operator[](DamageEffect effect) { return values[static_cast<uint32_t>(effect)]; }
  float operator[](DamageEffect effect) const { return values[static_cast<uint32_t>(effect)]; }
  void Clear() {
    for (float& v : values) v = 0.0f;
  }
  // Element-wise sum and product.
  void Add(const DamageAmounts& other) {
    for (uint32_t i = 0; i < kDamageEffectCount; ++i) values[i] += other.values[i];
  }
  void Multiply(const DamageAmounts& other) {
    for (uint32_t i = 0; i < kDamageEffectCount; ++i) values[i] *= other.values[i];
  }
};

// The stored form of a dose in item data: thirteen 32-bit words (six
// amounts, limit, four modifiers, scale, mode).
struct DamageParams {
  float amounts[kDamageKindCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float limit = FLT_MAX;
  float modifiers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  uint32_t mode = 0;
};
static_assert(sizeof(DamageParams) == 52, "thirteen words of item data");

// Marks an object that is never credited with the damage it deals.
class IUncreditedDamageSource {
 public:
  static constexpr const char* kInterfaceName = "IUncreditedDamageSource";

 protected:
  ~IUncreditedDamageSource() = default;
};

// What CreditSources reports to: the recorder keeps the damage each source
// dealt; listeners hear of each credited source.
class IDamageCreditRecorder {
 public:
  virtual void CreditDamage(const GameObjectHandle& source, float total, uint32_t flags) = 0;
  // True when the source has a credit on record that the final listener
  // should hear of.
  virtual bool HasCredit(const GameObjectHandle& source) const = 0;

 protected:
  ~IDamageCreditRecorder() = default;
};

class IDamageCreditListener {
 public:
  virtual void NotifyDamageSource(GameObjectHandle source) = 0;

 protected:
  ~IDamageCreditListener() = default;
};

// What Read found wrong with a dose (the first fault; kNone for none).
enum class DoseFault : uint32_t { kNone, kListTooLong, kNotFinite, kNegativeAmount };
const char* DoseFaultText(DoseFault fault);

class DamageInfo {
 public:
  // The class word that passes damage regions untouched; collisions use it.
  static constexpr uint32_t kModePassThrough = 1;
  // A list count above this is never sound on the wire.
  static constexpr uint32_t kMaxListCount = 255;
  // Below this total, Add weighs both doses equally.
  static constexpr float kEqualWeightTotal = 1.1920929e-7f;

  DamageInfo() = default;
  explicit DamageInfo(const DamageParams& params);
  DamageInfo(const DamageInfo& other) = default;
  DamageInfo& operator=(const DamageInfo& other) = default;
  virtual ~DamageInfo();

  // A collision dose: the amount as Kinetic damage, class word 1.
  static DamageInfo Collision(float amount) {
    DamageInfo dose;
    dose.amounts[static_cast<uint32_t>(DamageKind::Kinetic)] = amount;
    dose.mode = kModePassThrough;
    return dose;
  }

  float& Amount(DamageKind kind) { return amounts[static_cast<uint32_t>(kind)]; }
  float Amount(DamageKind kind) const { return amounts[static_cast<uint32_t>(kind)]; }
  // The sum of the six amounts.
  float Total() const;

  // Zeroes the amounts, the second modifier and mode, clears
  // fromLocalPlayer, sets limit to FLT_MAX and empties both lists; the other
  // modifiers, scale and isDirect stay.
  void Clear();
  // Append a copy unless a handle of the same record is already listed.
  void AddInvolved(const GameObjectHandle& handle);
  void AddSource(const GameObjectHandle& handle);
  // Sums the amounts and averages the six parameter words weighted by the
  // two totals (equal weights below kEqualWeightTotal); mode and the flags
  // stay; the other's handles are appended without duplicates.
  void Add(const DamageInfo& other);
  // Credits each live source that is not an IUncreditedDamageSource with
  // the total; nothing without a recorder.
  void CreditSources(IDamageCreditRecorder* recorder, IDamageCreditListener* listener,
                     IDamageCreditListener* finalListener) const;
  // Multiplies the amounts, limit, the second to fourth modifiers and scale
  // by the words of the same place; the first modifier and mode stay.
  void ScaleBy(const DamageParams& multipliers);
  // A positive corrosion level multiplies every amount by 1.25.
  void Amplify(float corrosionLevel);

  // The wire form: thirteen raw 32-bit words, the two flags, then each list
  // as a compact count and the handles.
  void Write(oBitStream& stream) const;
  // Replaces the whole dose with the one on the stream. A list count above
  // the bits left or kMaxListCount reads no further (the lists stay as far
  // as read); the answer names the first fault found, also of the values
  // (not finite, a negative amount), which a receiver of a peer's dose
  // refuses.
  DoseFault Read(oBitStream& stream);

  float amounts[kDamageKindCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float limit = FLT_MAX;
  float modifiers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  uint32_t mode = 0;
  bool isDirect = false;
  bool fromLocalPlayer = false;
  oArray<GameObjectHandle> involved;
  oArray<GameObjectHandle> sources;
};
