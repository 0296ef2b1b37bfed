#include "game/effects/effect_root_components.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/objects/readiness_reporter.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/interfaces/damage_decals.h"

const UpdatePass<TrailRendererComponent, &TrailRendererComponent::slot_, float, &TrailRendererComponent::Frame>
    TrailRendererComponent::kPass;
const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::slot_, float,
                 &PolyTrailRendererComponent::Frame>
    PolyTrailRendererComponent::kPass;
const UpdatePass<DamageDecalsComponent, &DamageDecalsComponent::slot_, float, &DamageDecalsComponent::Frame>
    DamageDecalsComponent::kPass;

// ---- cloud trails

TrailRendererComponent::TrailRendererComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), trails_(std::make_unique<TrailRenderer>(nullptr, &kit_)), hub_(&gFrameUpdateHub) {}

TrailRendererComponent::~TrailRendererComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
}

void TrailRendererComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITrailRenderer>(registry, trails_.get(), clearing);
}

void TrailRendererComponent::OnAttached() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
}

void TrailRendererComponent::Bind() {
  // Looked up every time: the pipeline's renderers and settings go when the
  // device goes or the pipeline is rebuilt, and a new build makes new ones.
  auto* manager = LookupInterface<IGraphicsManager>();
  auto* entry =
      manager != nullptr ? dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(kRosterPosition)) : nullptr;
  RenderFeatureSet* features = manager != nullptr ? manager->GetRenderFeatureSet() : nullptr;
  TrailFragmentRenderer* fragments = entry != nullptr ? &entry->Trails() : nullptr;
  if (fragments != boundFragments_ || features != boundFeatures_) {
    if (boundFragments_ != nullptr || boundFeatures_ != nullptr) trails_->Unbind();
    boundFragments_ = nullptr;
    boundFeatures_ = nullptr;
  }
  if (fragments == nullptr || boundFragments_ != nullptr || !trails_->SetFragments(fragments)) return;
  boundFragments_ = fragments;
  // The "Trails" setting is made with the same pipeline build.
  boundFeatures_ = features;
  if (features != nullptr) trails_->Initialise(&features->trails);
}

bool TrailRendererComponent::ReadinessPhase1(ReadinessReporter&) {
  Bind();
  return true;
}

bool TrailRendererComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  Bind();
  if (!trails_->Shutdown(reporter)) return false;
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  subscribed_ = false;
  return true;
}

bool TrailRendererComponent::Frame(float dt) {
  Bind();
  trails_->FramePass(dt, nullptr);
  return false;
}

// ---- poly trails

PolyTrailRendererComponent::PolyTrailRendererComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      random_(LookupInterface<RandomService>()),
      trails_(nullptr, this),
      hub_(&gFrameUpdateHub) {}

PolyTrailRendererComponent::~PolyTrailRendererComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  trails_.DestroyAll();
}

void PolyTrailRendererComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPolyTrailService>(registry, &trails_, clearing);
}

void PolyTrailRendererComponent::OnAttached() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
}

bool PolyTrailRendererComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!trails_.ShutdownReady(reporter)) return false;
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  subscribed_ = false;
  return true;
}

float PolyTrailRendererComponent::Uniform(float low, float high) {
  return (random_ != nullptr ? random_ : &ownRandom_)->FloatRange(low, high);
}

bool PolyTrailRendererComponent::Frame(float dt) {
  trails_.UpdateFading(dt);
  return false;
}

// ---- damage decals

DamageDecalsComponent::DamageDecalsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), random_(LookupInterface<RandomService>()), decals_(this), hub_(&gFrameUpdateHub) {}

DamageDecalsComponent::~DamageDecalsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
}

void DamageDecalsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageDecals>(registry, &decals_, clearing);
}

void DamageDecalsComponent::OnAttached() {
  decals_.ReadSettings(Data(), DataBytes(), kClassName);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
}

bool DamageDecalsComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!decals_.ShutdownReady(reporter)) return false;
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  subscribed_ = false;
  return true;
}

float DamageDecalsComponent::Uniform(float low, float high) {
  return (random_ != nullptr ? random_ : &ownRandom_)->FloatRange(low, high);
}

uint32_t DamageDecalsComponent::Below(uint32_t bound) {
  if (bound == 0) return 0;
  return (random_ != nullptr ? random_ : &ownRandom_)->NextUInt32() % bound;
}

bool DamageDecalsComponent::Frame(float dt) {
  decals_.FrameUpdate(dt);
  return false;
}
