#include "game/particles/particle_parameter_binding.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/generic_param_table.h"

namespace {
const char* BindingName(const Ptr32<const char>& slot) {
  const char* name = slot.Get();
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}
}  // namespace

ParticleParameterBinding::ParticleParameterBinding(LocationParticle* handle, GenericParamTable* table,
                                                   const ParticleParameterDesc& desc)
    : onValue_(desc.onValue),
      rateLimit_(desc.rateLimit),
      current_(std::numeric_limits<float>::quiet_NaN()),
      inputMinimum_(desc.inputMinimum),
      inputMaximum_(desc.inputMaximum),
      channels_(desc.channels),
      handle_(handle) {
  // An empty input range would make the slope infinite: the output then
  // stays at the output at the minimum.
  const float range = desc.inputMaximum - desc.inputMinimum;
  slope_ = (desc.outputAtMaximum - desc.outputAtMinimum) / range;
  if (range == 0.0f || !std::isfinite(slope_)) slope_ = 0.0f;
  offset_ = desc.outputAtMinimum - slope_ * desc.inputMinimum;
  if (table == nullptr) return;
  if (const char* name = BindingName(desc.emissionGate)) emissionGate_ = table->GetOrInsertBool(name);
  if (const char* name = BindingName(desc.activityGate)) activityGate_ = table->GetOrInsertBool(name);
  if (const char* name = BindingName(desc.value)) {
    if (desc.kind == ParticleParameterDesc::kBoolean) booleanValue_ = table->GetOrInsertBool(name);
    if (desc.kind == ParticleParameterDesc::kFloat) floatValue_ = table->GetOrInsertFloat(name);
  }
}

void ParticleParameterBinding::WriteChannels(float value) {
  LocationParticle* h = handle_.Get();
  if (h == nullptr) return;
  if ((channels_ & ParticleParameterDesc::kSpeed) != 0) h->SetSpeedScale(value);
  if ((channels_ & ParticleParameterDesc::kSpawnRate) != 0) h->SetSpawnRateScale(value);
  if ((channels_ & ParticleParameterDesc::kGap) != 0) h->SetGapScale(value);
}

void ParticleParameterBinding::Evaluate(float dt) {
  LocationParticle* h = handle_.Get();
  if (h == nullptr) return;
  if (!activityState_ && activityGate_ == nullptr) return;
  const bool e = emissionGate_ == nullptr || *emissionGate_;
  const bool a = activityGate_ == nullptr || *activityGate_;
  if (!e) {
    if (emissionState_) {
      h->SetEmitting(false);
      emissionState_ = false;
    }
    return;
  }
  if (activityState_ && !a) {
    WriteChannels(1.0f);
    activityState_ = false;
    return;
  }
  if (!emissionState_) {
    h->SetEmitting(true);
    emissionState_ = true;
  }
  // While the activity gate stays false nothing is written.
  if (!a) return;
  activityState_ = true;

  float target = onValue_;
  if (booleanValue_ != nullptr) {
    target = *booleanValue_ ? onValue_ : 0.0f;
  } else if (floatValue_ != nullptr) {
    // A record whose minimum lies above its maximum clamps to the maximum.
    target = offset_ + slope_ * std::min(std::max(*floatValue_, inputMinimum_), inputMaximum_);
  }
  float output = target;
  if (rateLimit_ > 0.0f && dt > 0.0f) {
    float c = std::isnan(current_) ? target : current_;
    c = std::clamp(c, 0.0f, 1.0f);
    const float step = rateLimit_ * dt;
    current_ = std::max(c - step, std::min(c + step, target));
    output = current_;
  }
  WriteChannels(std::clamp(output, 0.0f, 1.0f));
}
