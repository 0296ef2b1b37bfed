#include "game/weapons/munitions/sm_light.h"

#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/physics_step_hubs.h"
#include "src/core/maths/scalar_functions.h"

namespace {

const UpdatePass<SMLight, &SMLight::slot_, float, &SMLight::LightUpdate> kLightPass;
const UpdatePass<SMSmokeTrail, &SMSmokeTrail::earlySlot_, float, &SMSmokeTrail::TrailEffect> kTrailEffectPass;
const UpdatePass<SMSmokeTrail, &SMSmokeTrail::lateSlot_, const PhysicsStepArgument&, &SMSmokeTrail::TrailUpdate>
    kTrailUpdatePass;
const UpdatePass<SMSmokeTrail, &SMSmokeTrail::shiftSlot_, const oMatrix44&, &SMSmokeTrail::TrailShift> kTrailShiftPass;

// The motor glow.
const oVector4 kGlowColour(100.0f, 48.0f, 12.0f, 1.0f);
constexpr float kGlowValues[2] = {50.0f, 5.0f};

template <class Hub>
void BindTagged(IActivityOwner* owner, UpdateSlot& slot) {
  if (owner != nullptr) slot.BindHub(owner->LookupInterface(InterfaceIdFor<Hub>()));
}

}  // namespace

SMLight::SMLight(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  lights_ = owner->LookupInterface<ILightService>();
  BindTagged<PreFrameEndHub>(owner, slot_);
}

SMLight::~SMLight() { Stop(); }

void SMLight::Start() {
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(slot_, kLightPass);
  subscribed_ = true;
}

void SMLight::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kLightPass);
  subscribed_ = false;
}

bool SMLight::LightUpdate(float) {
  if (light_ == nullptr && lights_ != nullptr) {
    light_ = lights_->CreatePointLight(false, 0.0f);
    if (light_ != nullptr) {
      light_->colour = kGlowColour;
      light_->parameters[0] = kGlowValues[0];
      light_->parameters[1] = kGlowValues[1];
    }
  }
  if (light_ == nullptr || munition_ == nullptr) return false;
  const oMatrix44 visual = munition_->GetVisualOrientation();
  const oVector4 p = visual.translation - visual.rows[2];
  light_->position = oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f);
  light_->dirty = 1;
  return false;
}

SMSmokeTrail::SMSmokeTrail(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  effects_ = owner->LookupInterface<IMunitionEffects>();
  particles_ = owner->LookupInterface<IParticleEffects>();
  BindEarly(earlySlot_);
  BindLate(lateSlot_);
  BindTagged<ObjectFORShiftHub>(owner, shiftSlot_);
  SubscriberSlot::MoveToList(earlySlot_, kTrailEffectPass, static_cast<int32_t>(Param(3)));
  SubscriberSlot::MoveToList(lateSlot_, kTrailUpdatePass, static_cast<int32_t>(Param(4)));
}

SMSmokeTrail::~SMSmokeTrail() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kTrailEffectPass);
  SubscriberSlot::UnsubscribeLocal(lateSlot_, kTrailUpdatePass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kTrailShiftPass);
}

void SMSmokeTrail::Start() {
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(earlySlot_, kTrailEffectPass);
  SubscriberSlot::SubscribeLocal(lateSlot_, kTrailUpdatePass);
  SubscriberSlot::SubscribeLocal(shiftSlot_, kTrailShiftPass);
  subscribed_ = true;
}

void SMSmokeTrail::Stop() {
  if (!subscribed_) return;
  if (effects_ != nullptr && effects_->Exhaust() != nullptr) {
    effects_->Exhaust()->SetActive(0);
    effects_->Exhaust()->OrFlags(kActiveChanged);
  }
  SubscriberSlot::UnsubscribeLocal(earlySlot_, kTrailEffectPass);
  SubscriberSlot::UnsubscribeLocal(lateSlot_, kTrailUpdatePass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kTrailShiftPass);
  subscribed_ = false;
}

oMatrix44 SMSmokeTrail::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&m);
  return m;
}

oVector4 SMSmokeTrail::LocationVelocity() const {
  oVector4 v = oVector4::Zero();
  if (location_ != nullptr) location_->GetVelocity(&v);
  return v;
}

// Record words: 1 effect name, 2 its parameter, 3 start delay.
bool SMSmokeTrail::TrailEffect(float dt) {
  if (effects_ == nullptr) return false;
  float& clock = effects_->TrailClock();
  clock += dt;
  const char* name = DataText(Param(0));
  if (clock < ParamFloat(2) || effects_->Exhaust() != nullptr || name == nullptr || particles_ == nullptr) {
    return false;
  }
  const oMatrix44 at = LocationTransform();
  SceneParticleEffectRef trail = particles_->CreateNamedEffect(name, kClassName, at);
  if (trail == nullptr) return false;
  trail->SetTransform(at);
  trail->OrFlags(kTransformChanged);
  trail->SetVelocity(LocationVelocity());
  trail->OrFlags(kVelocityChanged);
  trail->SetValue(Param(1));
  trail->OrFlags(kParameterChanged);
  trail->SetActive(1);
  trail->OrFlags(kActiveChanged);
  effects_->SetExhaust(std::move(trail));
  return false;
}

bool SMSmokeTrail::TrailUpdate(const PhysicsStepArgument&) {
  if (effects_ == nullptr || effects_->Exhaust() == nullptr || munition_ == nullptr) return false;
  const SceneParticleEffectRef& trail = effects_->Exhaust();
  trail->SetTransform(munition_->GetVisualOrientation());
  trail->OrFlags(kTransformChanged);
  trail->SetVelocity(LocationVelocity());
  trail->OrFlags(kVelocityChanged);
  return false;
}

bool SMSmokeTrail::TrailShift(const oMatrix44&) {
  if (effects_ == nullptr || effects_->Exhaust() == nullptr) return false;
  oMatrix44 at = LocationTransform();
  const oVector4 p = at.translation + RandomUnitVector3();
  at.translation = oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f);
  effects_->Exhaust()->SetTransform(at);
  effects_->Exhaust()->OrFlags(kTransformChanged);
  return false;
}
