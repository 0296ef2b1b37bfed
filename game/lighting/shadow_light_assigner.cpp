/*
 * Hands a small pool of shadow slots to the directional and spot lights that matter most, and
 * keeps each slot's shadow light object up to date. The first Update after start-up builds the
 * slots from the renderer's shadow settings; later ones fit the directional range to the visible
 * depth. The two assign methods keep lights that still qualify in their slots, free the others and
 * fill the gaps. A slot owns its shadow light object while lights and shadowObjects_ refer to it
 * by plain pointer, so slots are freed before they are destroyed.
 */
#include "game/lighting/shadow_light_assigner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/spot_light_param_object.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/lighting/light_selection.h"

// ReadinessPhase1 copies the raw definition bytes over this struct, so its size is part of the
// data format.
static_assert(sizeof(ShadowLightAssignerData) == 8, "shadow light assigner data layout");

namespace shadow_assigner_detail {

constexpr float kSpotPriorityWeights[3] = {0.5f, 0.25f, 0.125f};
constexpr float kSmallestTransition = 1.1920929e-7f;

// Zero has a sign of its own, so UpdateRange also drops a leftover velocity when the range already
// equals its target.
float SignOf(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

// Slots holding a light first, in their order; the free ones after.
template <typename Slot>
void MoveHeldSlotsForward(std::vector<std::unique_ptr<Slot>>& slots) {
  std::stable_partition(slots.begin(), slots.end(),
                        [](const std::unique_ptr<Slot>& slot) { return slot->Light() != nullptr; });
}

template <typename Slot>
uint32_t CountHeldSlots(const std::vector<std::unique_ptr<Slot>>& slots) {
  uint32_t held = 0;
  for (const auto& slot : slots) held += slot->Light() != nullptr ? 1 : 0;
  return held;
}

}  // namespace shadow_assigner_detail

ShadowCascadeSettings ShadowCascadeSettings::From(const ShadowSettings& settings) {
  ShadowCascadeSettings out;
  // The count is capped to the array size because it later indexes these arrays. The mode and
  // first cascade distance are not taken from the settings and keep their initial values.
  out.cascadeCount = std::min(settings.numFrustums, kCascades);
  out.adaptiveRange = settings.adaptiveCascades ? 1 : 0;
  for (uint32_t i = 0; i < kCascades; ++i) {
    const ShadowFrustumSettings& frustum = settings.frustums[i];
    out.splitDistances[i] = frustum.endDistance;
    out.biasA[i] = frustum.shaderBias;
    out.biasB[i] = frustum.shaderSlopeBias;
    out.depthBias[i] = frustum.depthBias;
    out.depthSlopeBias[i] = frustum.depthSlopeBias;
    out.filterSizes[i] = frustum.filterKernelSize;
  }
  out.transitionTime = settings.adaptiveTimeStep;
  out.depthOffset = settings.adaptivePadding;
  out.step = settings.adaptiveQuantum;
  out.minimumFraction = settings.adaptiveMinRatio;
  return out;
}

// --- DirectionalShadowSlot ---

DirectionalShadowSlot::DirectionalShadowSlot(const ShadowCascadeSettings& settings)
    : settings_(settings), shadowLight_(std::make_unique<LightParamObject>()) {
  shadowLight_->castsShadows = 1;
  for (uint32_t i = 0; i < settings_.cascadeCount; ++i) {
    const int cascade = static_cast<int>(i);
    shadowLight_->SetKernelSize(cascade, settings_.filterSizes[i]);
    shadowLight_->SetCascadeDepthBias(cascade, settings_.depthBias[i], settings_.depthSlopeBias[i]);
    shadowLight_->shadowBiasA[i] = settings_.biasA[i];
    shadowLight_->shadowBiasB[i] = settings_.biasB[i];
  }
  // Writes the split distances as well, so the shadow light is complete before any light is
  // assigned.
  ResetRange(0.0);
}

DirectionalShadowSlot::~DirectionalShadowSlot() { Free(); }

void DirectionalShadowSlot::ResetRange(double now) {
  current_ = target_ = 1.0f;
  velocity_ = 0.0f;
  targetTime_ = lastUpdate_ = now;
  // The next UpdateRange sees this counter and aims for the full range, whatever depth it is
  // handed.
  resetCounter_ = 1;
  WriteSplits();
}

// The light must not be null and the slot should be empty, as a light held before is not told that
// it lost its shadow object. Starting from the full range keeps the last light's fitted range from
// carrying over.
void DirectionalShadowSlot::Assign(DirectionalLightEntry* light, double now) {
  ResetRange(now);
  light_ = LightHandle<DirectionalLightEntry>(light);
  light->SetShadowLightObject(shadowLight_.get());
  active_ = 1;
}

void DirectionalShadowSlot::Free() {
  // The light must drop its pointer while the handle still reaches it; the destructor relies on
  // this, since the shadow object dies with the slot.
  if (light_) light_->SetShadowLightObject(nullptr);
  light_.Reset();
  active_ = 0;
}

void DirectionalShadowSlot::SetShadowDistance(float distance) {
  shadowDistance_ = distance;
  // This overwrites the configured distance, so a later zero or negative value leaves the last
  // positive one in force.
  if (distance > 0.0f && settings_.mode != 1) settings_.splitDistances[0] = distance;
  WriteSplits();
}

void DirectionalShadowSlot::WriteSplits() {
  const uint32_t count = settings_.cascadeCount;
  if (count == 0) return;
  const float last = settings_.splitDistances[count - 1];
  for (uint32_t i = 0; i < ShadowCascadeSettings::kCascades; ++i) {
    // Cascades past the count repeat the last distance. With distances 50 and 200 and a fraction
    // of 0.5 the splits are 25, 100 and then 100 for any further ones. A first cascade distance
    // replaces split 0 and is not scaled.
    float split = current_ * (i < count ? settings_.splitDistances[i] : last);
    if (i == 0 && settings_.firstCascadeDistance > 0.0f && settings_.mode != 1) split = settings_.firstCascadeDistance;
    shadowLight_->SetSplitDistance(static_cast<int>(i), split);
  }
}

// Fits the shadow range, held as a fraction of the last split distance, to the farthest visible
// depth: first a target is chosen, then the fraction eases towards it. Without adaptive range
// nothing is changed.
void DirectionalShadowSlot::UpdateRange(double now, bool haveDepth, float visibleFarDepth) {
  if (settings_.cascadeCount == 0 || settings_.adaptiveRange == 0) return;
  const float dt = static_cast<float>(std::max(now - lastUpdate_, 0.0));
  lastUpdate_ = now;
  const float transition = settings_.transitionTime;
  if (resetCounter_ != 0 || !haveDepth) {
    target_ = 1.0f;
    targetTime_ = now;
  } else {
    const float last = settings_.splitDistances[settings_.cascadeCount - 1];
    const float step = settings_.step;
    // Rounds up to whole steps: a padding of 50, a depth of 310, a last split of 1000 and a step
    // of 0.1 give 0.36, so 0.4. A zero step or distance yields a value that is not finite, which
    // the next line turns into the full range.
    float needed = std::ceil((settings_.depthOffset + visibleFarDepth) / last / step) * step;
    if (!std::isfinite(needed)) needed = 1.0f;
    bool changed = false;
    float next = target_;
    // Growing happens at once and with a spare step, while shrinking needs a gap above 2.5 steps
    // and two transition times since the last change. This keeps the range from flickering when
    // the depth wavers around a step.
    if (needed > target_) {
      next = needed + step;
      changed = true;
    } else if (target_ - needed > 2.5f * step && now - targetTime_ > 2.0 * transition) {
      next = needed;
      changed = true;
    }
    if (changed) {
      target_ = std::clamp(next, settings_.minimumFraction, 1.0f);
      targetTime_ = now;
    }
    // Visible depth already beyond the current range cannot wait for the easing, so the range
    // jumps to the target.
    if (visibleFarDepth > current_ * last) {
      current_ = target_;
      velocity_ = 0.0f;
    }
  }
  // A frame as long as the transition, or a transition of 0, lands on the target directly.
  if (dt < transition) {
    if (shadow_assigner_detail::SignOf(target_ - current_) != shadow_assigner_detail::SignOf(velocity_)) {
      velocity_ = 0.0f;
    }
    const float u = std::clamp(dt / std::max(transition, shadow_assigner_detail::kSmallestTransition), 0.0f, 1.0f);
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float c = current_;
    const float v = velocity_;
    const float t = target_;
    // A cubic Hermite curve from the current fraction and velocity to the target with no velocity
    // at its end, restarted each frame. From 1 towards 0.5 at rest, u = 0.5 gives 0.75 and a
    // velocity of -0.75.
    current_ = (2.0f * u3 - 3.0f * u2 + 1.0f) * c + (u3 - 2.0f * u2 + u) * v + (-2.0f * u3 + 3.0f * u2) * t;
    velocity_ = (6.0f * u2 - 6.0f * u) * c + (3.0f * u2 - 4.0f * u + 1.0f) * v + (-6.0f * u2 + 6.0f * u) * t;
  } else {
    current_ = target_;
    velocity_ = 0.0f;
  }
  WriteSplits();
  if (resetCounter_ != 0) --resetCounter_;
}

// --- SpotShadowSlot ---

SpotShadowSlot::SpotShadowSlot() : shadowLight_(std::make_unique<SpotLightParamObject>()) {
  shadowLight_->SetDepthBias(0.001f, 1.5f);
  shadowLight_->castsShadows = 1;
  // The fade value runs backwards: 1 is faded out, the point at which a slot can be freed, and 0
  // is the full shadow.
  shadowLight_->shadowFade = 1.0f;
}

SpotShadowSlot::~SpotShadowSlot() { Free(); }

float SpotShadowSlot::Fade() const { return shadowLight_->shadowFade; }

void SpotShadowSlot::Assign(SpotLightEntry* light) {
  light_ = LightHandle<SpotLightEntry>(light);
  // AssignSpotSlots reads this flag to pass over lights that already hold a slot; Free clears it.
  light->hasShadowSlot = 1;
  active_ = 1;
  shadowLight_->shadowFade = 1.0f;
}

void SpotShadowSlot::Free() {
  if (light_) {
    light_->hasShadowSlot = 0;
    light_->offCounter = 0;
  }
  light_.Reset();
  active_ = 0;
  shadowLight_->shadowFade = 1.0f;
}

// Needs a light in the slot. Copies the light's present state into the shadow object and moves the
// fade by one step.
void SpotShadowSlot::Update(bool fadingIn, float step) {
  const SpotLightEntry& light = *light_.Get();
  const float k = light.params.k;
  SpotLightParamObject& shadow = *shadowLight_;
  // The shadow's origin lies behind the light, and its ranges grow by the same amount, so with a
  // unit direction they still start at the light. For k = 0.5 and a range of 30 they run from 0.5
  // to 30.5.
  shadow.position = oVector4(light.position[0] - k * light.direction[0], light.position[1] - k * light.direction[1],
                             light.position[2] - k * light.direction[2], 1.0f);
  shadow.direction = oVector4(light.direction[0], light.direction[1], light.direction[2], light.direction[3]);
  const float scale = light.params.colourScale;
  shadow.colour = oVector4(light.colour[0] * scale, light.colour[1] * scale, light.colour[2] * scale, 1.0f);
  shadow.nearRange = k;
  shadow.farRange = k + light.range;
  shadow.innerRange = light.falloff;
  shadow.coneAngle = light.outerAngle;
  shadow.quarterTurn = light.innerAngle;
  shadow.shadowNearDistance = k + light.handedThrough;
  if (fadingIn) {
    // A light that was off for two passes or more still has a count of 1 in the pass that finds it
    // on again, so its shadow appears in full at once instead of fading in.
    shadow.shadowFade = light.offCounter != 0 ? 0.0f : std::max(shadow.shadowFade - step, 0.0f);
  } else {
    shadow.shadowFade = std::min(shadow.shadowFade + step, 1.0f);
  }
}

// --- ShadowLightAssigner ---

const UpdatePassInvoker& ShadowLightAssigner::PassKey() {
  static const UpdatePass<ShadowLightAssigner, &ShadowLightAssigner::updateSlot_, float, &ShadowLightAssigner::Update>
      key;
  return key;
}

ShadowLightAssigner::ShadowLightAssigner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ShadowLightAssigner::~ShadowLightAssigner() {
  // Unsubscribing comes first so that no update runs on slots being destroyed.
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  DestroySlots();
}

void ShadowLightAssigner::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShadowLightAssigner>(registry, this, clearing);
}

bool ShadowLightAssigner::ReadinessPhase1(ReadinessReporter& reporter) {
  // A missing or short block leaves data_ at its initial values.
  if (Data() != nullptr && DataBytes() >= sizeof(data_)) std::memcpy(&data_, Data(), sizeof(data_));
  if (rendering_ == nullptr) rendering_ = LookupInterface<IRenderingService>();
  if (rendering_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound("IRenderingService"));
  if (!rendering_->IsReady()) {
    return ReportText::AppendNamed(reporter, "IRenderingService",
                                   GetOwner() != nullptr ? GetOwner()->Name().Text() : nullptr);
  }
  // The flag keeps a repeated call from subscribing twice. The slots themselves are built in the
  // first Update.
  if (!subscribed_) {
    subscribed_ = true;
    recreate_ = true;
    updateSlot_.BindHub(&gFrameUpdateHub);
    SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  }
  return true;
}

bool ShadowLightAssigner::ReadinessPhase3(ReadinessReporter&) {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  subscribed_ = false;
  DestroySlots();
  return true;
}

bool ShadowLightAssigner::Update(float dt) {
  // This sum of frame times is the clock for the slots' range timing, so assignment and update
  // must both use it.
  clock_ += dt;
  if (recreate_) {
    recreate_ = false;
    CreateSlots(rendering_ != nullptr ? rendering_->GetCurrentShadowSettings() : nullptr);
  }
  float farDepth = 0.0f;
  const bool haveDepth = rendering_ != nullptr && rendering_->GetVisibleFarDepth(&farDepth);
  for (auto& slot : directional_) slot->UpdateRange(clock_, haveDepth, farDepth);
  return false;
}

void ShadowLightAssigner::CreateSlots(const ShadowSettings* settings) {
  DestroySlots();
  if (settings != nullptr) {
    directional_.push_back(std::make_unique<DirectionalShadowSlot>(ShadowCascadeSettings::From(*settings)));
    for (uint32_t i = 0; i < settings->numSpotShadows; ++i) spots_.push_back(std::make_unique<SpotShadowSlot>());
  }
  for (const auto& slot : spots_) shadowObjects_.Append(slot->ShadowLight());
  // New slots know nothing of a distance set earlier, so the stored one is applied again.
  for (auto& slot : directional_) slot->SetShadowDistance(shadowDistance_);
}

void ShadowLightAssigner::FreeSlots() {
  for (auto& slot : directional_) slot->Free();
  for (auto& slot : spots_) slot->Free();
  directionalInUse_ = spotInUse_ = 0;
}

void ShadowLightAssigner::DestroySlots() {
  FreeSlots();
  directional_.clear();
  spots_.clear();
  // The list holds plain pointers into the slots just destroyed and has to be emptied with them.
  shadowObjects_.EraseRange(shadowObjects_.begin(), shadowObjects_.end());
}

void ShadowLightAssigner::SetServedLocation(ILocationLighting* location, float shadowDistance) {
  if (location != served_) {
    // Lights of the former location give up their slots here; a call with the same location just
    // refreshes the distance.
    FreeSlots();
    served_ = location;
  }
  SetShadowDistance(shadowDistance);
}

void ShadowLightAssigner::SetShadowDistance(float distance) {
  shadowDistance_ = distance;
  for (auto& slot : directional_) slot->SetShadowDistance(distance);
}

// Marks as many candidates as there are slots, stars before other directional lights, each in list
// order. A light that stays marked keeps its slot, and with it its fitted range.
void ShadowLightAssigner::AssignDirectionalSlots(const oArray<StarLightEntry*>& stars,
                                                 const oArray<DirectionalLightEntry*>& directional) {
  const size_t slots = directional_.size();
  std::vector<DirectionalLightEntry*> marked;
  marked.reserve(slots);
  const auto candidate = [](const DirectionalLightEntry* light) {
    const bool alive = light->handleCount > 0 || light->refCount > 1;
    return alive && light->CastsShadow() && light->RegisteredForObjects();
  };
  for (const StarLightEntry* star : stars) {
    if (marked.size() == slots) break;
    if (candidate(star->ObjectLight())) marked.push_back(star->ObjectLight());
  }
  for (DirectionalLightEntry* light : directional) {
    if (marked.size() == slots) break;
    if (candidate(light)) marked.push_back(light);
  }
  const auto isMarked = [&marked](const DirectionalLightEntry* light) {
    return std::find(marked.begin(), marked.end(), light) != marked.end();
  };
  for (auto& slot : directional_) {
    if (slot->Light() != nullptr && !isMarked(slot->Light())) slot->Free();
  }
  shadow_assigner_detail::MoveHeldSlotsForward(directional_);
  size_t next = 0;
  for (auto& slot : directional_) {
    if (slot->Light() != nullptr) continue;
    // The position in the marked list carries over from slot to slot. With A and B marked and B
    // already held, B's slot moves to the front and the next free slot skips B and takes A.
    for (; next < marked.size(); ++next) {
      DirectionalLightEntry* light = marked[next];
      const bool held = std::any_of(directional_.begin(), directional_.end(),
                                    [light](const auto& other) { return other->Light() == light; });
      if (held) continue;
      slot->Assign(light, clock_);
      ++next;
      break;
    }
  }
  directionalInUse_ = shadow_assigner_detail::CountHeldSlots(directional_);
}

// Scores the enabled spot lights by distance, view direction and priority, then lets the leading
// ones take slots. A light that falls behind keeps its slot until it has faded out, so a newcomer
// may have to wait.
void ShadowLightAssigner::AssignSpotSlots(const oArray<SpotLightEntry*>& spots, const oMatrix44& mainView, float dt) {
  for (SpotLightEntry* light : spots) {
    // Counts passes spent switched off, from 0 to 2, and back down once on. It runs before the
    // slots are updated because their fade reads it.
    light->offCounter = light->enabled != 0 ? std::max(light->offCounter - 1, 0) : std::min(light->offCounter + 1, 2);
  }
  const oVector4 viewPosition = mainView.translation;
  const oVector4 forward = mainView.rows[2];
  const float forwardLength =
      std::sqrt(forward.x() * forward.x() + forward.y() * forward.y() + forward.z() * forward.z());
  std::vector<LightSortRecord> candidates;
  for (SpotLightEntry* light : spots) {
    if (light->enabled == 0 || light->shadowPriority < 1 || light->shadowPriority > 3) continue;
    const float dx = light->position[0] - viewPosition.x();
    const float dy = light->position[1] - viewPosition.y();
    const float dz = light->position[2] - viewPosition.z();
    const float d2 = dx * dx + dy * dy + dz * dz;
    // The limit is compared with the squared distance: a value of 10000 admits lights nearer than
    // 100.
    if (!(d2 < data_.maximumSpotDistance)) continue;
    const float distance = std::sqrt(d2);
    float k = 1.0f;
    if (d2 > light->range * light->range) {
      const float lengths = distance * forwardLength;
      const float cosine = lengths > 0.0f ? (forward.x() * dx + forward.y() * dy + forward.z() * dz) / lengths : 1.0f;
      // Outside the light's range the factor grows from 1 straight ahead to 2 at the side and 3
      // behind. A light at distance 40 to the side with priority 2 scores 40 x 2 x 0.25 = 20.
      // Within its range the direction does not count.
      k = 2.0f - cosine;
    }
    const float score = distance * k * shadow_assigner_detail::kSpotPriorityWeights[light->shadowPriority - 1];
    candidates.push_back(LightSortRecord{light, score, {}});
  }
  if (!candidates.empty()) SortLightRecords(candidates.data(), candidates.data() + candidates.size());
  const size_t counted = std::min(candidates.size(), spots_.size());
  const auto isCounted = [&candidates, counted](const SpotLightEntry* light) {
    for (size_t i = 0; i < counted; ++i) {
      if (candidates[i].pointer == light) return true;
    }
    return false;
  };
  const float step = data_.spotFadeSpeed * dt;
  for (auto& slot : spots_) {
    SpotLightEntry* light = slot->Light();
    if (light == nullptr) continue;
    // A light switched off loses its slot at once, with no fade.
    if (light->enabled == 0) {
      slot->Free();
      continue;
    }
    const bool fadingIn = isCounted(light);
    slot->Update(fadingIn, step);
    if (!fadingIn && slot->Fade() >= kFullyFaded) slot->Free();
  }
  // Held slots go first and the gaps behind them are filled in order, so the first spotInUse_
  // entries of shadowObjects_ are the live ones.
  shadow_assigner_detail::MoveHeldSlotsForward(spots_);
  size_t next = 0;
  for (auto& slot : spots_) {
    if (slot->Light() != nullptr) continue;
    for (; next < counted; ++next) {
      auto* light = static_cast<SpotLightEntry*>(const_cast<void*>(candidates[next].pointer));
      if (light->hasShadowSlot != 0) continue;
      slot->Assign(light);
      // Fills the shadow object in the same pass, so it never carries the previous light's data.
      // At a speed of 2 and a dt of 0.1 the fade goes from 1 to 0.8.
      slot->Update(true, step);
      ++next;
      break;
    }
  }
  spotInUse_ = shadow_assigner_detail::CountHeldSlots(spots_);
  // The slots may have changed order above, so the list is rebuilt to match, free slots included.
  shadowObjects_.EraseRange(shadowObjects_.begin(), shadowObjects_.end());
  for (const auto& slot : spots_) shadowObjects_.Append(slot->ShadowLight());
}
