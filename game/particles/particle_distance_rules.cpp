/*
 * Reads distance rules from a resource set and, whenever the rule hub runs, turns each listed
 * handle's distance from the camera into three factors on that handle. ReadParticleEffectRuleSet
 * checks the bytes and copies the rules out; ParticleEffectRuleMap::Load builds one rule per
 * record and files it under its effect names. Handles join and leave a rule through Register and
 * Unregister. Each rule subscribes itself to the one global hub, so RunRules on one map runs the
 * rules of all maps.
 */
#include "game/particles/particle_distance_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"
#include "game/particles/location_particle.h"
#include "src/core/memory/resource_arena.h"

SubscriberHub gParticleDistanceRuleHub;

const UpdatePass<ParticleEffectRule, &ParticleEffectRule::slot_, const oVector4&, &ParticleEffectRule::Update>
    ParticleEffectRule::kPass;

namespace particle_rules {
// The set's bytes: every record, table and text must lie inside them.
struct Span {
  const uint8_t* start;
  size_t bytes;

  // The checks are ordered so that no step overflows: p is known to be at or after start before
  // the subtraction, and the size is compared with what is left, not added to p. With 100 bytes
  // and p at offset 96, size 4 passes and 5 gives null. Slot 0 is the null reference.
  const void* At(uint32_t slot, size_t size) const {
    if (slot == 0) return nullptr;
    const ResourceArena* arena = ResourceArena::Get();
    const auto* p = static_cast<const uint8_t*>(arena != nullptr ? arena->PointerAt(slot) : nullptr);
    if (p == nullptr || p < start || static_cast<size_t>(p - start) > bytes) return nullptr;
    return size <= bytes - static_cast<size_t>(p - start) ? p : nullptr;
  }
  template <class T>
  const T* Table(uint32_t slot, uint32_t count) const {
    // Multiplied as size_t, since a uint32_t product of a large count could wrap and pass the
    // check.
    return static_cast<const T*>(At(slot, size_t{count} * sizeof(T)));
  }
  const char* Text(uint32_t slot) const {
    const auto* text = static_cast<const char*>(At(slot, 1));
    if (text == nullptr) return nullptr;
    const size_t left = bytes - static_cast<size_t>(reinterpret_cast<const uint8_t*>(text) - start);
    return std::memchr(text, 0, left) != nullptr ? text : nullptr;
  }
};

// Reads one rule record; the reason when it is refused.
bool ReadRule(const Span& span, const ParticleRuleRecord& record, ParticleRuleData* out, const char** why) {
  if (record.pointCount == 0) return *why = "a rule has no points", false;
  const auto* points = span.Table<ParticleRulePoint>(record.points.Offset(), record.pointCount);
  if (points == nullptr) return *why = "a rule's points do not lie inside the set", false;
  const auto* names = span.Table<Ptr32<const char>>(record.names.Offset(), record.nameCount);
  if (record.nameCount != 0 && names == nullptr) return *why = "a rule's names do not lie inside the set", false;
  for (uint32_t i = 0; i < record.nameCount; ++i) {
    const char* text = span.Text(names[i].Offset());
    if (text == nullptr) return *why = "a rule's effect name does not end inside the set", false;
    out->names.emplace_back(text);
  }
  out->points.assign(points, points + record.pointCount);
  return true;
}
}  // namespace particle_rules

// False means the whole set is unusable, with out empty and the reason filled in. A bad rule alone
// is logged and left out: of three rules with the second lacking points, two come back and the
// result is true.
bool ReadParticleEffectRuleSet(const ParticleRuleSetRecord* record, size_t bytes, const char* name,
                               std::vector<ParticleRuleData>* out, oStringA* reason) {
  out->clear();
  const char* shown = name != nullptr ? name : "";
  auto fail = [&](const char* why) {
    if (reason != nullptr) *reason = oStringA::FromFormat("%s '%s': %s", ParticleRuleSetFormat::kTypeName, shown, why);
    return false;
  };
  if (record == nullptr || bytes < sizeof *record) return fail("the header does not fit the set");
  const particle_rules::Span span{reinterpret_cast<const uint8_t*>(record), bytes};
  if (record->ruleCount == 0) return true;
  const auto* rules = span.Table<ParticleRuleRecord>(record->rules.Offset(), record->ruleCount);
  if (rules == nullptr) return fail("the rule array does not lie inside the set");
  for (uint32_t i = 0; i < record->ruleCount; ++i) {
    ParticleRuleData rule;
    const char* why = nullptr;
    if (!particle_rules::ReadRule(span, rules[i], &rule, &why)) {
      ObjectLogFormat(1, "%s '%s': %s", ParticleRuleSetFormat::kTypeName, shown, why);
      continue;
    }
    out->push_back(std::move(rule));
  }
  return true;
}

namespace particle_rules {
// The curve's lookup, shared by ParticleDistanceCurve and the rules' pass
// (kept in line there: the pass runs it for every handle of a rule).
inline ParticleDistanceFactors CurveAt(const ParticleRulePoint* points, uint32_t count, float d) {
  ParticleDistanceFactors out{{1.0f, 1.0f, 1.0f}};
  // The first point beyond d: none before it means nearer than the first
  // point; none at all, at or beyond the last. The point below is never at
  // the same distance, so the blend's span is never zero.
  const ParticleRulePoint* upper =
      std::upper_bound(points, points + count, d, [](float x, const ParticleRulePoint& p) { return x < p.distance; });
  // Nearer than the first point gives 1, not that point's value: with a first point of 0.5 at 10,
  // distance 9 gives 1 and distance 10 gives 0.5.
  if (upper == points) return out;
  const ParticleRulePoint& a = upper[-1];
  if (upper == points + count) {
    for (int k = 0; k < 3; ++k) out.values[k] = a.values[k];
    return out;
  }
  const ParticleRulePoint& b = *upper;
  // From 1 at distance 10 to 0 at 30, distance 15 gives t = 5 / 20 = 0.25 and the value 0.75.
  const float t = (d - a.distance) / (b.distance - a.distance);
  for (int k = 0; k < 3; ++k) out.values[k] = a.values[k] + (b.values[k] - a.values[k]) * t;
  return out;
}
}  // namespace particle_rules

ParticleDistanceFactors ParticleDistanceCurve(const ParticleRulePoint* points, uint32_t count, float d) {
  if (points == nullptr || count == 0) return ParticleDistanceFactors{{1.0f, 1.0f, 1.0f}};
  return particle_rules::CurveAt(points, count, d);
}

ParticleEffectRule::ParticleEffectRule(std::vector<ParticleRulePoint> points) : points_(std::move(points)) {
  // Stable, so points at one distance keep their order and can form a step: blends from below aim
  // at the first of them, while at that distance and beyond the last one counts.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const ParticleRulePoint& a, const ParticleRulePoint& b) { return a.distance < b.distance; });
  // From here on the hub reaches this object through its slot, so it must stay at its address; the
  // map holds it by shared pointer.
  SubscriberSlot::SubscribeHub(slot_, gParticleDistanceRuleHub, kPass);
}

ParticleEffectRule::~ParticleEffectRule() { SubscriberSlot::UnsubscribeHub(slot_, gParticleDistanceRuleHub, kPass); }

bool ParticleEffectRule::Remove(LocationParticle* handle) {
  auto it = std::find(handles_.begin(), handles_.end(), handle);
  if (it == handles_.end()) return false;
  handles_.erase(it);
  return true;
}

bool ParticleEffectRule::Update(const oVector4& camera) {
  const ParticleRulePoint* points = points_.data();
  const auto count = static_cast<uint32_t>(points_.size());
  if (count == 0) return false;
  // The pointers are not owned: a handle has to be unregistered before it is destroyed, as
  // LocationParticleLists::DestroyWhere does.
  for (LocationParticle* h : handles_) {
    const oVector4 offset = h->transform.translation - camera;
    const float x = offset.Lane(0), y = offset.Lane(1), z = offset.Lane(2);
    const float d = std::sqrt(x * x + y * y + z * z);
    const ParticleDistanceFactors f = particle_rules::CurveAt(points, count, d);
    // The handle's first factor takes the curve's third value and its third
    // the curve's first.
    const float first = f.values[2], second = f.values[1], third = f.values[0];
    float* factors = h->distanceFactors;
    // Compared before the new values are written, so only factors that changed raise a bit; while
    // neither camera nor handle moves, nothing is marked.
    const uint32_t bits = (factors[0] == first ? 0u : LocationParticle::kFirstFactor) |
                          (factors[1] == second ? 0u : LocationParticle::kSecondFactor) |
                          (factors[2] == third ? 0u : LocationParticle::kThirdFactor);
    factors[0] = first;
    factors[1] = second;
    factors[2] = third;
    if (bits != 0) h->Raise(bits);
  }
  return false;
}

void ParticleEffectRuleMap::Load(const std::vector<ParticleRuleData>& rules) {
  for (const ParticleRuleData& data : rules) {
    // One rule serves all names of the record, so its handle list can mix effects. When no name is
    // usable, the last pointer goes at the end of this step and the rule unsubscribes.
    auto rule = std::make_shared<ParticleEffectRule>(data.points);
    for (const oStringA& name : data.names) {
      oSymbol symbol(name);
      if (!symbol.IsValid() || symbol.IsEmpty()) continue;
      // A name that occurs again takes the later rule. Handles registered before stay behind in
      // the replaced rule's list, so rules are to be loaded before handles register.
      map_[symbol.Handle()] = Entry{symbol, rule};
    }
  }
}

ParticleEffectRule* ParticleEffectRuleMap::Find(const oSymbol& name) const {
  auto it = map_.find(name.Handle());
  return it != map_.end() ? it->second.rule.get() : nullptr;
}

void ParticleEffectRuleMap::Register(LocationParticle* handle) {
  if (ParticleEffectRule* rule = Find(handle->effectName)) rule->Add(handle);
}

// The rule is looked up by name again, so effectName must be the same as at Register, or the
// handle stays listed.
void ParticleEffectRuleMap::Unregister(LocationParticle* handle) {
  if (ParticleEffectRule* rule = Find(handle->effectName)) rule->Remove(handle);
}

void ParticleEffectRuleMap::RunRules(const oVector4& camera) {
  if (!gParticleDistanceRuleHub.IsIdle()) gParticleDistanceRuleHub.Run(&camera);
}
