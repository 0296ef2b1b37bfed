#include "game/particles/particle_effect_rules_component.h"

#include "engine/objects/root_object_provider.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

const UpdatePass<ParticleEffectRulesComponent, &ParticleEffectRulesComponent::updateSlot_, const EffectsHubArgument&,
                 &ParticleEffectRulesComponent::RunUpdate>
    ParticleEffectRulesComponent::kUpdatePass;

ParticleEffectRulesComponent::ParticleEffectRulesComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

ParticleEffectRulesComponent::~ParticleEffectRulesComponent() {
  if (hub_ != nullptr) SubscriberSlot::UnsubscribeHub(updateSlot_, *hub_, kUpdatePass);
  rules_.Clear();
}

void ParticleEffectRulesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IParticleEffectRules>(registry, &rules_, clearing);
}

void ParticleEffectRulesComponent::OnAttached() {
  graphics_ = LookupInterface<IGraphicsManager>();
  auto* general = LookupInterface<IGeneralEffectsHub>();
  hub_ = general != nullptr ? &general->Hub() : nullptr;
}

oStringA ParticleEffectRulesComponent::RuleSetName() const {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  if (bytes == nullptr || DataBytes() < kNameOffset + 4) return oStringA();
  const auto* slot = reinterpret_cast<const Ptr32<const char>*>(bytes + kNameOffset);
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = arena != nullptr && slot->Offset() != 0 ? arena->TextAt(slot->Offset(), kMaxNameBytes) : nullptr;
  return text != nullptr ? oStringA(text) : oStringA();
}

void ParticleEffectRulesComponent::LoadRules(ResourceObject* context) {
  rules_.Clear();
  const oStringA name = RuleSetName();
  if (name.IsEmpty() || context == nullptr) return;
  ResourceRef ref(name + oStringA(":") + oStringA(ParticleRuleSetFormat::kTag), context);
  if (!ref.HasData()) return;
  const auto* data = reinterpret_cast<const ParticleRuleSetRecord*>(ref.DataAddress());
  // The set is read only within the bytes its overlay holds for it (its
  // recorded size, else up to the end of its loaded block).
  ResourceOverlay* overlay = ResourceSystem::FindAddress(data);
  uint32_t bytes = 0;
  if (overlay == nullptr || overlay->LoadInfo() == nullptr || !overlay->LoadInfo()->ReadableBytes(data, &bytes)) {
    ObjectLogFormat(1, "%s '%s': the set's size is not known", ParticleRuleSetFormat::kTypeName, name.Text());
    return;
  }
  std::vector<ParticleRuleData> rules;
  oStringA reason;
  if (!ReadParticleEffectRuleSet(data, bytes, name.Text(), &rules, &reason)) {
    ObjectLogWrite(1, reason);
    return;
  }
  rules_.Load(rules);
}

void ParticleEffectRulesComponent::OnActivated() {
  auto* root = LookupInterface<IRootObjectProvider>();
  LoadRules(root != nullptr ? root->GetCoreResourceNode() : nullptr);
}

void ParticleEffectRulesComponent::OnSecondaryOn() {
  if (hub_ != nullptr) SubscriberSlot::SubscribeHub(updateSlot_, *hub_, kUpdatePass);
}

void ParticleEffectRulesComponent::OnSecondaryOff() {
  if (hub_ != nullptr) SubscriberSlot::UnsubscribeHub(updateSlot_, *hub_, kUpdatePass);
}

bool ParticleEffectRulesComponent::RunUpdate(const EffectsHubArgument&) {
  oMatrix44 view = oMatrix44::Identity();
  if (graphics_ != nullptr) graphics_->GetViewMatrix(&view, 0);
  RunAt(view.translation);
  return false;
}
