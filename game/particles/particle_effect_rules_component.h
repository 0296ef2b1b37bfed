// ParticleEffectRulesComponent: loads a "ParticleEffectRuleSet" into a rule
// map (IParticleEffectRules, which the location particle service below it
// tells of its handles) and once a frame, in list 0 of the graphics
// manager's general effects hub (ahead of the service's apply pass), runs
// the distance-rule hub with the main view's camera position.
//
// Factory key 0xB31E8599, pool of 20. Component data: at offset 8 a slot
// holding the rule set's name. The set is read at the first activation; a
// set that is not loaded then gives no rules until the next activation.
//
// Threads: the game thread.
#pragma once

#include <cstdint>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/component_base.h"
#include "game/particles/particle_distance_rules.h"
#include "src/core/app/subscriber_hub.h"

class GameObject;
class ResourceObject;

class ParticleEffectRulesComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ParticleEffectRulesComponent";
  static constexpr uint32_t kClassKey = 0xB31E8599u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kNameOffset = 8;
  // The longest rule set name read.
  static constexpr size_t kMaxNameBytes = 256;

  ParticleEffectRulesComponent(GameObject* owner, const void* data);
  ~ParticleEffectRulesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // The rule set's name from the data ("" when the record holds none).
  oStringA RuleSetName() const;
  // Reads the named set from the context into the rule map (cleared first).
  void LoadRules(ResourceObject* context);
  ParticleEffectRuleMap& Rules() { return rules_; }
  // The frame pass with a camera position (what the hub pass does with the
  // main view's).
  void RunAt(const oVector4& camera) { ParticleEffectRuleMap::RunRules(camera); }

 private:
  bool RunUpdate(const EffectsHubArgument& argument);

  ParticleEffectRuleMap rules_;
  SubscriberSlot updateSlot_;
  SubscriberHub* hub_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;

  static const UpdatePass<ParticleEffectRulesComponent, &ParticleEffectRulesComponent::updateSlot_,
                          const EffectsHubArgument&, &ParticleEffectRulesComponent::RunUpdate>
      kUpdatePass;
};
