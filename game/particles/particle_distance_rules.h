// Particle distance rules: for groups of effect names, a curve of three
// factors against camera distance, written once a frame into the live
// handles of those effects (first factor: the handle's size factor, second:
// its uniform rendering scale, third: its spawn rate).
//
//   ParticleRuleSetRecord ...  the "ParticleEffectRuleSet" resource
//                              ("Project", tag "particleEffectRules",
//                              version 1), read through
//                              ReadParticleEffectRuleSet, which checks every
//                              slot and count before use;
//   ParticleDistanceCurve      the lookup of one distance on sorted points;
//   ParticleEffectRule         one rule: its points and the handles of its
//                              effects; it joins the global distance-rule
//                              hub while it exists;
//   ParticleEffectRuleMap      effect name -> rule; the IParticleEffectRules
//                              the location particle service tells of every
//                              handle that goes live or leaves.
//
// Threads: the map and the rules belong to the thread that runs the apply
// hub (the service's passes and the rules component's update); the factor
// writes follow the handle's protocol.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/particles/location_particles.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class LocationParticle;

struct ParticleRulePoint {
  float distance;
  float values[3];
};
static_assert(sizeof(ParticleRulePoint) == 16);

struct ParticleRuleRecord {
  Ptr32<const Ptr32<const char>> names;   // 0
  uint32_t nameCount;                     // 4
  Ptr32<const ParticleRulePoint> points;  // 8
  uint32_t pointCount;                    // 12
};
static_assert(sizeof(ParticleRuleRecord) == 16);

struct ParticleRuleSetRecord {
  Ptr32<const ParticleRuleRecord> rules;  // 0
  uint32_t ruleCount;                     // 4
};
static_assert(sizeof(ParticleRuleSetRecord) == 8);

namespace ParticleRuleSetFormat {
constexpr const char* kGroup = "Project";
constexpr const char* kTypeName = "ParticleEffectRuleSet";
constexpr const char* kTag = "particleEffectRules";
constexpr uint32_t kVersion = 1;
}  // namespace ParticleRuleSetFormat

// One rule as read: its effect names and its points in file order.
struct ParticleRuleData {
  std::vector<oStringA> names;
  std::vector<ParticleRulePoint> points;
};

// Reads the set of `bytes` bytes at record: false (with the reason) when
// the header or its rule array does not lie inside them. A rule whose
// names or points do not, or that has no points, is left out and its
// reason logged as "ParticleEffectRuleSet '<name>': <reason>"; its effects
// keep 1.0.
bool ReadParticleEffectRuleSet(const ParticleRuleSetRecord* record, size_t bytes, const char* name,
                               std::vector<ParticleRuleData>* out, oStringA* reason);

// The factors (first, second, third value of the curve) at distance d on
// count points sorted by distance: (1, 1, 1) nearer than the first point,
// the last point's values beyond the last, linear between.
struct ParticleDistanceFactors {
  float values[3];
};
ParticleDistanceFactors ParticleDistanceCurve(const ParticleRulePoint* points, uint32_t count, float d);

class ParticleEffectRule {
 public:
  // Copies the points, sorted by distance, and joins the distance-rule hub.
  explicit ParticleEffectRule(std::vector<ParticleRulePoint> points);
  ~ParticleEffectRule();
  ParticleEffectRule(const ParticleEffectRule&) = delete;
  ParticleEffectRule& operator=(const ParticleEffectRule&) = delete;

  void Add(LocationParticle* handle) { handles_.push_back(handle); }
  // Unlinks the handle when the rule holds it.
  bool Remove(LocationParticle* handle);
  // The hub pass: writes the factors at each handle's distance from the
  // camera, raising the bits of those that changed.
  bool Update(const oVector4& camera);
  const std::vector<LocationParticle*>& Handles() const { return handles_; }
  const std::vector<ParticleRulePoint>& Points() const { return points_; }

 private:
  SubscriberSlot slot_;
  std::vector<LocationParticle*> handles_;
  std::vector<ParticleRulePoint> points_;

  static const UpdatePass<ParticleEffectRule, &ParticleEffectRule::slot_, const oVector4&, &ParticleEffectRule::Update>
      kPass;
};

// The global hub every rule of every location joins; each location's rules
// component runs it with its own camera position.
extern SubscriberHub gParticleDistanceRuleHub;

class ParticleEffectRuleMap final : public IParticleEffectRules {
 public:
  // Drops every rule reference (a rule goes with its last name).
  void Clear() { map_.clear(); }
  // A rule per record; a name mapped by an earlier record is taken over by
  // the later one.
  void Load(const std::vector<ParticleRuleData>& rules);
  ParticleEffectRule* Find(const oSymbol& name) const;
  size_t Size() const { return map_.size(); }

  void Register(LocationParticle* handle) override;
  void Unregister(LocationParticle* handle) override;

  // Runs the distance-rule hub with the camera position when it has work.
  static void RunRules(const oVector4& camera);

 private:
  struct Entry {
    oSymbol name;
    std::shared_ptr<ParticleEffectRule> rule;
  };
  std::map<uint16_t, Entry> map_;
};
