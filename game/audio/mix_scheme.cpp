/*
 * Builds a small signal graph from a resource record and runs it each frame: a source's value
 * passes through a parameter's modifier chain into a target, which hands it to global, emitter or
 * group game parameters or to a state selector. Build first has CheckRecord verify the texts and
 * arrays, then creates sources, parameters and targets, and links them by name last. After that
 * Update reads no resource data. Sources and targets are shared between the lookup tables and the
 * parameters, so SetNamedSourceValue reaches the same object that Update reads.
 */
#include "game/audio/mix_scheme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/audio_service.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The numbers must agree with SourceKind, which Build compares with the record's kind.
constexpr NamedValueTable::Entry kSourceKindEntries[] = {
    {"Condition", 0, "Condition"},
    {"NamedSource", 1, "NamedSource"},
};
constexpr NamedValueTable kSourceKinds(kSourceKindEntries, 2, 2);

// The numbers must agree with TargetKind.
constexpr NamedValueTable::Entry kTargetKindEntries[] = {
    {"Emitter", 0, "rtpc for a single emitter"},
    {"EmitterGroup", 1, "rtpc for a group of emitters"},
    {"Global", 2, "global rtpc for the audio service"},
};
constexpr NamedValueTable kTargetKinds(kTargetKindEntries, 3, 3);

// ParseMixModifier casts these numbers straight to MixModifierKind, so the two must stay in step.
constexpr NamedValueTable::Entry kModifierEntries[] = {
    {"Negate", 0, "negate a value"},
    {"Abs", 1, "get the absolute value of value"},
    {"Offset", 2, "add the value of offset to the value"},
    {"Clamp", 3, "clamp the value by lower bound and upper bound"},
    {"Scale", 4, "multiple value by a scalar"},
    {"TodB", 5, "convert to dB"},
    {"FromdB", 6, "convert from dB"},
    {"Smooth", 7, "smooth the value"},
};
constexpr NamedValueTable kModifierKinds(kModifierEntries, 8, 8);

enum SourceKind : uint32_t { kConditionSource = 0, kNamedSource = 1 };
enum TargetKind : uint32_t { kEmitterTarget = 0, kGroupTarget = 1, kGlobalTarget = 2 };

// 1 while the condition holds.
class ConditionSource final : public MixSource {
 public:
  // Takes over the caller's reference without adding one; the destructor releases it.
  explicit ConditionSource(AudioCondition* condition) : condition_(condition) {}
  ~ConditionSource() override {
    if (condition_ != nullptr) condition_->Release();
  }
  // A missing condition reads as 0. The condition is evaluated on each call, so two parameters on
  // one source evaluate it twice a frame.
  float Value() const override { return condition_ != nullptr && condition_->Evaluate() ? 1.0f : 0.0f; }

 private:
  AudioCondition* condition_;
};

// The value last set (0 at first).
class NamedSource final : public MixSource {
 public:
  float Value() const override { return value_; }
  void SetValue(float value) override { value_ = value; }

 private:
  float value_ = 0.0f;
};

// The resource's texts and arrays, checked against the arena.
class RecordReader {
 public:
  explicit RecordReader(oStringA* reason) : arena_(ResourceArena::Get()), reason_(reason) {}

  template <class T>
  const T* Array(Ptr32<const T> slot, uint32_t count, const char* what) {
    // An empty array is not a failure, so callers must test the pointer as well as Ok.
    if (count == 0) return nullptr;
    const T* items = slot.Get();
    // The count is widened before the multiply: 0x20000000 items of 8 bytes would wrap to 0 in 32
    // bits and pass the check.
    if (arena_ != nullptr && items != nullptr && arena_->Contains(items, uint64_t{count} * sizeof(T))) return items;
    Fail(oStringA::FromFormat("its %u %s do not lie in the resource arena", count, what));
    return nullptr;
  }
  template <class T>
  const T* Record(Ptr32<const T> slot, const char* what) {
    const T* record = slot.Get();
    // A null slot means the optional record is absent and does not fail; a set slot outside the
    // arena does.
    if (slot.IsNull()) return nullptr;
    if (arena_ != nullptr && record != nullptr && arena_->Contains(record, sizeof(T))) return record;
    Fail(oStringA::FromFormat("%s does not lie in the resource arena", what));
    return nullptr;
  }
  const char* Text(Ptr32<const char> slot, const char* what) {
    // Unlike Record, a null slot fails here, because Build needs each of these texts.
    const char* text = arena_ != nullptr && !slot.IsNull() ? arena_->TextAt(slot.Offset()) : nullptr;
    if (text == nullptr) Fail(oStringA::FromFormat("%s has no text that ends in the resource arena", what));
    return text;
  }
  bool Ok() const { return ok_; }

 private:
  void Fail(const oStringA& reason) {
    // Only the first failure is reported; later ones leave the reason as it is.
    if (ok_ && reason_ != nullptr) *reason_ = reason;
    ok_ = false;
  }
  ResourceArena* arena_;
  oStringA* reason_;
  bool ok_ = true;
};

// Every text and array the scheme reads, before anything is built.
bool CheckRecord(const AudioMixSchemeRecord* record, oStringA* reason) {
  // Build reads through TextOf and raw pointers without checking again, so a text or array that
  // Build starts to read must be checked here too.
  RecordReader r(reason);
  const MixSourceEntry* sources = r.Array(record->sources, record->sourceCount, "source entries");
  for (uint32_t i = 0; r.Ok() && sources != nullptr && i < record->sourceCount; ++i) {
    r.Text(sources[i].name, oStringA::FromFormat("source %u", i).Text());
    if (const MixAliasRecord* alias = r.Record(sources[i].alias, "an alias record")) {
      r.Text(alias->name, oStringA::FromFormat("the alias of source %u", i).Text());
    }
  }
  const MixParameterEntry* parameters = r.Array(record->parameters, record->parameterCount, "parameter entries");
  for (uint32_t i = 0; r.Ok() && parameters != nullptr && i < record->parameterCount; ++i) {
    const MixParameterEntry& p = parameters[i];
    r.Text(p.source, oStringA::FromFormat("the source of parameter %u", i).Text());
    r.Text(p.target, oStringA::FromFormat("the target of parameter %u", i).Text());
    const Ptr32<const char>* modifiers = r.Array(p.modifiers, p.modifierCount, "modifier texts");
    for (uint32_t m = 0; r.Ok() && modifiers != nullptr && m < p.modifierCount; ++m) {
      r.Text(modifiers[m], oStringA::FromFormat("modifier %u of parameter %u", m, i).Text());
    }
  }
  const MixTargetEntry* targets = r.Array(record->targets, record->targetCount, "target entries");
  for (uint32_t i = 0; r.Ok() && targets != nullptr && i < record->targetCount; ++i) {
    r.Text(targets[i].name, oStringA::FromFormat("target %u", i).Text());
    if (const MixRtpcRecord* rtpc = r.Record(targets[i].rtpc, "a parameter record")) {
      r.Text(rtpc->rtpc, oStringA::FromFormat("the parameter of target %u", i).Text());
      // A global parameter has no emitter, so its emitter text is neither required nor read.
      if (rtpc->kind == kEmitterTarget || rtpc->kind == kGroupTarget) {
        r.Text(rtpc->emitter, oStringA::FromFormat("the emitter of target %u", i).Text());
      }
    }
    if (const MixStateRecord* state = r.Record(targets[i].state, "a state record")) {
      r.Text(state->group, oStringA::FromFormat("the state group of target %u", i).Text());
      r.Text(state->defaultState, oStringA::FromFormat("the default state of target %u", i).Text());
      const MixThresholdEntry* thresholds = r.Array(state->thresholds, state->thresholdCount, "threshold entries");
      for (uint32_t t = 0; r.Ok() && thresholds != nullptr && t < state->thresholdCount; ++t) {
        r.Text(thresholds[t].state, oStringA::FromFormat("threshold %u of target %u", t, i).Text());
      }
    }
  }
  return r.Ok();
}

// Needs a live arena and a slot that CheckRecord has passed; there is no null check here.
const char* TextOf(Ptr32<const char> slot) { return ResourceArena::Get()->TextAt(slot.Offset()); }

float NumberOf(std::string_view word) {
  float value = 0.0f;
  // from_chars does not accept a leading plus sign.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  (void)end;
  // Text after the number is ignored, so "2.5x" gives 2.5; a word with no number, or one out of
  // range, gives 0.
  return error == std::errc() ? value : 0.0f;
}

}  // namespace

const NamedValueTable& MixSourceKinds() { return kSourceKinds; }
const NamedValueTable& MixTargetKinds() { return kTargetKinds; }
const NamedValueTable& MixModifierKinds() { return kModifierKinds; }

// Smooth keeps current_ between calls, so a modifier belongs to one parameter and is meant to be
// applied once per update.
float MixModifier::Apply(float value, float dt) {
  switch (kind_) {
    case MixModifierKind::kNegate:
      return value * -1.0f;
    case MixModifierKind::kAbs:
      return std::fabs(value);
    case MixModifierKind::kOffset:
      return value + a_;
    case MixModifierKind::kClamp:
      // The lower bound is applied last and wins if the bounds are crossed: bounds 5 and 2 give 5
      // for any value.
      return std::max(a_, std::min(b_, value));
    case MixModifierKind::kScale:
      return value * a_;
    case MixModifierKind::kTodB:
      // log2 x 0.30103 is log10, so 0.5 gives about -6.02 dB. The sign is lost, and 0 gives minus
      // infinity, which a later Clamp brings up to its lower bound.
      return std::log2(std::fabs(value)) * 0.30103f * 20.0f;
    case MixModifierKind::kFromdB:
      // The inverse for positive values: -6.02 dB gives about 0.5.
      return std::pow(10.0f, value / 20.0f);
    case MixModifierKind::kSmooth: {
      // Toward the value by sqrt(distance) x rate x dt, never past it.
      const float d = value - current_;
      const float a = std::fabs(d);
      // At distance 0 the division below would be 0 / 0.
      if (a > 0.0f) {
        // From 0 toward 4 at rate 3 and dt 0.1 the step is 2 x 3 x 0.1 = 0.6, so current_ becomes
        // 0.6; the move slows as the distance shrinks.
        const float step = std::sqrt(a) * a_ * dt;
        current_ += d * std::min(a, step) / a;
      }
      return current_;
    }
    case MixModifierKind::kNone:
      break;
  }
  return value;
}

std::unique_ptr<MixModifier> ParseMixModifier(const char* text) {
  if (text == nullptr) return nullptr;
  std::vector<std::string_view> words;
  std::string_view rest(text);
  for (;;) {
    // Words are separated by exactly one blank. Two in a row make an empty word, which takes an
    // argument's place and reads as 0.
    const size_t blank = rest.find(' ');
    words.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  // A view into the text does not end in a null character, and ValueOf is given a C string.
  const std::string first(words[0]);
  const auto kind = static_cast<MixModifierKind>(kModifierKinds.ValueOf(first.c_str()));
  // Null tells Build to leave this modifier out of the chain.
  if (kind == MixModifierKind::kNone) return nullptr;
  // A missing argument is 0, so a bare "Scale" turns each value into 0.
  auto argument = [&](size_t i) { return i < words.size() ? NumberOf(words[i]) : 0.0f; };
  switch (kind) {
    case MixModifierKind::kOffset:
    case MixModifierKind::kScale:
    case MixModifierKind::kSmooth:
      return std::make_unique<MixModifier>(kind, argument(1), 0.0f);
    case MixModifierKind::kClamp:
      return std::make_unique<MixModifier>(kind, argument(1), argument(2));
    default:
      return std::make_unique<MixModifier>(kind, 0.0f, 0.0f);
  }
}

MixStateSelector::MixStateSelector(IAudioService* audio, const MixStateRecord* record) : audio_(audio) {
  group_ = oStringA(TextOf(record->group));
  default_ = oStringA(TextOf(record->defaultState));
  // CheckRecord has already verified this array; it is null when the count is 0.
  const MixThresholdEntry* entries = record->thresholds.Get();
  for (uint32_t i = 0; entries != nullptr && i < record->thresholdCount; ++i) {
    thresholds_.emplace_back(oStringA(TextOf(entries[i].state)), entries[i].threshold);
  }
  // The group starts on the default state.
  current_ = default_;
  // Sent at once, because Update sends a state only when it differs from current_.
  if (audio_ != nullptr) audio_->SetState(group_, current_);
}

const char* MixStateSelector::Choose(float value) const {
  // Searches from the back, so thresholds must be stored in ascending order for the highest one
  // reached to win. With 0.2 and 0.7, a value of 0.5 picks the first, 0.7 the second, and 0.1 the
  // default.
  for (size_t i = thresholds_.size(); i-- > 0;) {
    if (thresholds_[i].second <= value) return thresholds_[i].first.Text();
  }
  return default_.Text();
}

void MixStateSelector::Update(float value) {
  const char* chosen = Choose(value);
  // Keeps an unchanged state from being sent to the audio service every frame.
  if (std::strcmp(chosen, current_.Text()) == 0) return;
  // chosen points into thresholds_ or default_, not into current_, so the assignment does not
  // overwrite its own input.
  current_ = oStringA(chosen);
  if (audio_ != nullptr) audio_->SetState(group_, current_);
}

bool MixScheme::Build(const AudioMixSchemeRecord* record, const Services& services, oStringA* reason) {
  // Whatever happens next, the old scheme is gone: a failed check leaves an empty scheme, and so
  // does a null record, which counts as success.
  Clear();
  if (record == nullptr) return true;
  ResourceArena* arena = ResourceArena::Get();
  // CheckRecord reads the record's fields, so the record itself has to be checked first.
  if (arena == nullptr || !arena->Contains(record, sizeof(*record))) {
    if (reason != nullptr) *reason = oStringA("its record does not lie in the resource arena");
    return false;
  }
  if (!CheckRecord(record, reason)) return false;
  services_ = services;

  // Sources, under their names and aliases (a later key replaces).
  const MixSourceEntry* sources = record->sources.Get();
  for (uint32_t i = 0; sources != nullptr && i < record->sourceCount; ++i) {
    const MixSourceEntry& entry = sources[i];
    std::shared_ptr<MixSource> source;
    if (entry.kind == kNamedSource) {
      source = std::make_shared<NamedSource>();
    } else if (entry.kind == kConditionSource) {
      AudioCondition* condition =
          services_.conditions != nullptr ? services_.conditions->GetCondition(TextOf(entry.name)) : nullptr;
      // Without a condition manager the source still exists and reads 0, so parameters can link to
      // it.
      source = std::make_shared<ConditionSource>(condition);
    } else {
      // An unknown kind makes no source; parameters that name it stay unlinked.
      continue;
    }
    source->name = oStringA(TextOf(entry.name));
    if (const MixAliasRecord* alias = entry.alias.Get()) source->alias = oStringA(TextOf(alias->name));
    // Name and alias lead to one shared object, so a value set under either is seen under both.
    if (auto* node = sources_.FindOrInsert(source->name)) node->value = source;
    if (!source->alias.IsEmpty()) {
      if (auto* node = sources_.FindOrInsert(source->alias)) node->value = source;
    }
  }

  // Parameters in resource order, with their modifier chains.
  const MixParameterEntry* parameters = record->parameters.Get();
  for (uint32_t i = 0; parameters != nullptr && i < record->parameterCount; ++i) {
    const MixParameterEntry& entry = parameters[i];
    MixParameter parameter;
    parameter.sourceName = oStringA(TextOf(entry.source));
    parameter.targetName = oStringA(TextOf(entry.target));
    const Ptr32<const char>* modifiers = entry.modifiers.Get();
    for (uint32_t m = 0; modifiers != nullptr && m < entry.modifierCount; ++m) {
      // A modifier that does not parse is dropped, and the rest of the chain keeps its order.
      if (auto modifier = ParseMixModifier(TextOf(modifiers[m]))) parameter.modifiers.push_back(std::move(modifier));
    }
    parameters_.push_back(std::move(parameter));
  }

  // Targets: a global game parameter and a state selector where recorded.
  // Emitter and group parameters need the object's emitter provider.
  const MixTargetEntry* targets = record->targets.Get();
  for (uint32_t i = 0; targets != nullptr && i < record->targetCount; ++i) {
    const MixTargetEntry& entry = targets[i];
    auto target = std::make_shared<MixTarget>();
    if (const MixRtpcRecord* rtpc = entry.rtpc.Get(); rtpc != nullptr) {
      if (rtpc->kind == kGlobalTarget) {
        // Just the name is kept; Update sends the value by it, without the record's range or rate.
        target->globalRtpc = oStringA(TextOf(rtpc->rtpc));
      } else if (rtpc->kind == kEmitterTarget && services_.emitters != nullptr) {
        // Holds the emitter for as long as the binding is being created.
        const CountedPtr<AudioEmitter> emitter = services_.emitters->FindEmitter(TextOf(rtpc->emitter));
        target->emitterRtpc =
            AudioEmitter::CreateRtpc(emitter.Get(), MixTarget::BindingDesc(*rtpc, TextOf(rtpc->rtpc)));
      } else if (rtpc->kind == kGroupTarget && services_.emitters != nullptr) {
        const CountedPtr<AudioEmitterGroup> group = services_.emitters->FindGroup(TextOf(rtpc->emitter));
        target->groupRtpc =
            AudioEmitterGroup::CreateRtpc(group.Get(), MixTarget::BindingDesc(*rtpc, TextOf(rtpc->rtpc)));
      }
    }
    if (const MixStateRecord* state = entry.state.Get()) {
      // Creating the selector already sets the group's default state, before the first Update.
      target->state = std::make_unique<MixStateSelector>(services_.audio, state);
    }
    // A later target of the same name replaces the earlier one, whose destructor then removes its
    // bindings.
    if (auto* node = targets_.FindOrInsert(oStringA(TextOf(entry.name)))) node->value = target;
  }

  // Link by name.
  for (MixParameter& parameter : parameters_) {
    // Linking waits until both tables are full, since a replaced entry would leave a parameter on
    // the old object. A name that is not found leaves the pointer null.
    if (const auto* node = sources_.Find(parameter.sourceName)) parameter.source = node->value;
    if (const auto* node = targets_.Find(parameter.targetName)) parameter.target = node->value;
  }
  return true;
}

MixTarget::~MixTarget() {
  // Bindings end with the target, which lives until both the table and the linked parameters let
  // go of it.
  emitterRtpc.DestroyRtpc();
  groupRtpc.DestroyRtpc();
}

AudioRtpcDesc MixTarget::BindingDesc(const MixRtpcRecord& record, const char* rtpc) {
  AudioRtpcDesc desc;
  desc.name = rtpc;
  // One flag covers both bounds, and without it neither is applied; the rate has its own flag.
  if (record.firstAndSecondPresent != 0) {
    desc.flags |= AudioEmitterRtpc::kClamp;
    desc.minimum = record.first;
    desc.maximum = record.second;
  }
  if (record.thirdPresent != 0) {
    desc.flags |= AudioEmitterRtpc::kRateLimited;
    desc.rate = record.third;
  }
  return desc;
}

void MixScheme::Update(float dt) {
  for (MixParameter& parameter : parameters_) {
    // An unlinked parameter is skipped whole, so its Smooth modifiers do not advance either.
    if (parameter.source == nullptr || parameter.target == nullptr) continue;
    float value = parameter.source->Value();
    // Order matters: a source at 1 through "Scale 0.5" and "Offset 0.2" gives 0.7, in the other
    // order 0.6.
    for (const auto& modifier : parameter.modifiers) value = modifier->Apply(value, dt);
    MixTarget& target = *parameter.target;
    if (!target.globalRtpc.IsEmpty() && services_.audio != nullptr) {
      services_.audio->SetGlobalRtpc(target.globalRtpc, value);
    }
    target.emitterRtpc.SetRtpcOverTime(value, dt);
    target.groupRtpc.SetRtpcOverTime(value, dt);
    if (target.state != nullptr) target.state->Update(value);
    // Where parameters share a target, the last in resource order leaves its value here.
    target.lastValue = value;
  }
}

void MixScheme::Clear() {
  targets_.ClearReleasingKeys();
  // The parameters hold the last shares of linked targets, so those are destroyed here and not
  // when the table is cleared.
  parameters_.clear();
  sources_.ClearReleasingKeys();
  services_ = Services();
}

// An alias counts as a name here.
bool MixScheme::HasSource(const oStringA& name) const { return sources_.Find(name) != nullptr; }

bool MixScheme::HasTarget(const oStringA& name) const { return targets_.Find(name) != nullptr; }

void MixScheme::SetNamedSourceValue(const oStringA& name, float value) {
  // Unknown names are ignored. The value reaches targets at the next Update, and is kept until it
  // is set again.
  if (const auto* node = sources_.Find(name); node != nullptr && node->value != nullptr) node->value->SetValue(value);
}

const MixTarget* MixScheme::FindTarget(const oStringA& name) const {
  const auto* node = targets_.Find(name);
  // The scheme keeps ownership; the pointer must not be used after Clear or another Build.
  return node != nullptr ? node->value.get() : nullptr;
}
