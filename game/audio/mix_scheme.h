// Mix schemes: a mix as data. An AudioMixScheme resource names sources,
// parameters and targets. Every frame each parameter reads its source,
// passes the value through its chain of modifiers and drives its target: a
// global game parameter of the audio service (or one on an emitter or an
// emitter group of the object) and, optionally, a sound-engine state chosen
// by thresholds on the same value. Sources are audio conditions (1 while
// the condition holds, 0 otherwise) or named sources whose value other
// components set by name (the mix focus sets "MixFocus").
//
// MixScheme is the run-time form of one scheme, built from the resource
// data in place. Emitter and emitter-group targets need the object's
// emitter provider: their parameter is an RTPC entry on the named emitter,
// or on every emitter of the named group, made when the scheme is built and
// destroyed with the target; without a provider, or for a name it does not
// know, the target gets no parameter binding.
//
// Bad input: the resource is outside data. Its arrays must lie wholly in
// the resource arena and its texts end inside it; a scheme that breaks
// that is not built (Build answers why). Unknown source kinds, target
// kinds and modifier words make nothing; a parameter whose source or
// target is not found stays and is skipped every frame.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/audio/audio_emitter.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class AudioCondition;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class NamedValueTable;

// The resource's records, 32-bit fields with arena slots.
struct MixAliasRecord {
  Ptr32<const char> name;
};
struct MixSourceEntry {
  Ptr32<const char> name;
  uint32_t kind;  // 0 "Condition", 1 "NamedSource"
  Ptr32<const MixAliasRecord> alias;
};
static_assert(sizeof(MixSourceEntry) == 12);
struct MixParameterEntry {
  Ptr32<const char> source;
  Ptr32<const Ptr32<const char>> modifiers;
  uint32_t modifierCount;
  Ptr32<const char> target;
};
static_assert(sizeof(MixParameterEntry) == 16);
struct MixRtpcRecord {
  Ptr32<const char> rtpc;
  Ptr32<const char> emitter;  // emitter or group name; not read for kind 2
  uint32_t kind;              // 0 "Emitter", 1 "EmitterGroup", 2 "Global"
  float first;
  float second;
  uint32_t firstAndSecondPresent;
  float third;
  uint32_t thirdPresent;
};
static_assert(sizeof(MixRtpcRecord) == 32);
struct MixThresholdEntry {
  Ptr32<const char> state;
  float threshold;
};
static_assert(sizeof(MixThresholdEntry) == 8);
struct MixStateRecord {
  Ptr32<const char> group;
  Ptr32<const char> defaultState;
  uint32_t unread;
  Ptr32<const MixThresholdEntry> thresholds;
  uint32_t thresholdCount;
};
static_assert(sizeof(MixStateRecord) == 20);
struct MixTargetEntry {
  Ptr32<const char> name;
  Ptr32<const MixRtpcRecord> rtpc;
  Ptr32<const MixStateRecord> state;
};
static_assert(sizeof(MixTargetEntry) == 12);
struct AudioMixSchemeRecord {
  Ptr32<const MixSourceEntry> sources;
  uint32_t sourceCount;
  Ptr32<const MixParameterEntry> parameters;
  uint32_t parameterCount;
  Ptr32<const MixTargetEntry> targets;
  uint32_t targetCount;
};
static_assert(sizeof(AudioMixSchemeRecord) == 24);

// The scheme's named enumerations (value, name, description).
const NamedValueTable& MixSourceKinds();    // default 2
const NamedValueTable& MixTargetKinds();    // default 3
const NamedValueTable& MixModifierKinds();  // default 8

enum class MixModifierKind : int32_t { kNegate, kAbs, kOffset, kClamp, kScale, kTodB, kFromdB, kSmooth, kNone };

// One step of a parameter's chain.
class MixModifier {
 public:
  MixModifier(MixModifierKind kind, float a, float b) : kind_(kind), a_(a), b_(b) {}
  // The value after this step, dt the frame's time step in seconds.
  float Apply(float value, float dt);
  MixModifierKind Kind() const { return kind_; }

 private:
  MixModifierKind kind_;
  float a_, b_;           // offset, factor or rate; Clamp's lower and upper
  float current_ = 0.0f;  // Smooth's value
};

// A modifier from its text: words separated by single spaces, the first
// naming the operation (case-insensitively), the others its numbers (a
// missing one reads as 0). Null for a word no operation has.
std::unique_ptr<MixModifier> ParseMixModifier(const char* text);

class MixSource {
 public:
  virtual ~MixSource() = default;
  virtual float Value() const = 0;
  virtual void SetValue(float value) { (void)value; }
  oStringA name, alias;
};

class MixStateSelector {
 public:
  MixStateSelector(IAudioService* audio, const MixStateRecord* record);
  // The state the thresholds give for the value (scanned from the last; the
  // first at or below the value), the default when none does.
  const char* Choose(float value) const;
  // Sends the chosen state when it differs from the current one.
  void Update(float value);
  const oStringA& Current() const { return current_; }

 private:
  IAudioService* audio_;
  oStringA group_, current_;
  oStringA default_;
  std::vector<std::pair<oStringA, float>> thresholds_;
};

struct MixTarget {
  MixTarget() = default;
  MixTarget(const MixTarget&) = delete;
  MixTarget& operator=(const MixTarget&) = delete;
  // Destroys the emitter bindings.
  ~MixTarget();

  // The settings of an emitter binding: flag 2 with the first and second
  // values as limits, flag 4 with the third as the rate, each when present.
  static AudioRtpcDesc BindingDesc(const MixRtpcRecord& record, const char* rtpc);

  float lastValue = 0.0f;
  // A global game parameter (empty name: no parameter binding).
  oStringA globalRtpc;
  // The parameter on one emitter or on a group of them.
  AudioEmitterHandle emitterRtpc;
  AudioEmitterGroupHandle groupRtpc;
  std::unique_ptr<MixStateSelector> state;
};

struct MixParameter {
  oStringA sourceName, targetName;
  std::shared_ptr<MixSource> source;
  std::shared_ptr<MixTarget> target;
  std::vector<std::unique_ptr<MixModifier>> modifiers;
};

class MixScheme {
 public:
  struct Services {
    IAudioService* audio = nullptr;
    IAudioConditionManager* conditions = nullptr;
    IAudioEmitterManager* emitters = nullptr;
  };

  MixScheme() = default;
  MixScheme(const MixScheme&) = delete;
  MixScheme& operator=(const MixScheme&) = delete;

  // Builds the sources, parameters and targets of the record and links
  // them (anything built before is dropped first). False, with the reason,
  // when the record breaks the rules above; the scheme is then empty.
  bool Build(const AudioMixSchemeRecord* record, const Services& services, oStringA* reason);
  // One frame: every linked parameter in order.
  void Update(float dt);
  // Drops everything built.
  void Clear();

  bool HasSource(const oStringA& name) const;
  bool HasTarget(const oStringA& name) const;
  // Sets a named source's value (a condition source ignores it); an
  // unknown name does nothing.
  void SetNamedSourceValue(const oStringA& name, float value);

  const std::vector<MixParameter>& Parameters() const { return parameters_; }
  const MixTarget* FindTarget(const oStringA& name) const;

 private:
  struct NameTraits {
    static uint32_t Hash(const oStringA& name) { return HashString(name.Text()); }
    static bool Equal(const oStringA& a, const oStringA& b) { return a == b; }
  };

  Services services_;
  oHashMap<oStringA, std::shared_ptr<MixSource>, NameTraits> sources_;
  std::vector<MixParameter> parameters_;
  oHashMap<oStringA, std::shared_ptr<MixTarget>, NameTraits> targets_;
};
