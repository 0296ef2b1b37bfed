/*
 * Keeps the list of lens flare records, the counted refs that share them and the checks on effect
 * data. A record is freed in two steps: refs drop their uses and may mark it for discard, then
 * Discard, run from Frame and ShutdownReady, deletes the marked records that nobody uses. Gather
 * picks the flares to draw, and StepFlareValue moves a value towards its target at a limited rate.
 * The counts are plain integers without locking.
 */
#include "game/lighting/lens_flare_records.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity.h"
#include "engine/replication/object_log.h"

namespace lens_flare_records_detail {

bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

void DropUse(LensFlareRecord* record) {
  // Stops at zero, so an extra drop does not wrap the count and keep the record alive.
  if (record != nullptr && record->useCount > 0) --record->useCount;
}

}  // namespace lens_flare_records_detail

CheckedLensFlareEffect CheckLensFlareEffect(const void* root, const ActivityDataSpan& data) {
  CheckedLensFlareEffect checked;
  const auto* at = static_cast<const uint8_t*>(root);
  // The test against the start comes before the subtraction, so the cast to size_t never sees a
  // negative distance. The whole struct must fit and be aligned before any field is read.
  if (at == nullptr || data.start == nullptr || at < data.start ||
      static_cast<size_t>(at - data.start) + sizeof(LensFlareEffect) > data.bytes ||
      reinterpret_cast<uintptr_t>(at) % alignof(LensFlareEffect) != 0) {
    checked.reason = "root outside its data";
    return checked;
  }
  const auto* effect = static_cast<const LensFlareEffect*>(root);
  // An effect without elements is accepted, and its elements offset is not looked at.
  if (effect->elementCount > 0) {
    // The byte count is worked out in 64 bits, so a huge element count cannot wrap to a small size
    // that would fit the block.
    const auto* elements = static_cast<const LensFlareElement*>(
        ActivityDataAt(data, effect->elements.Offset(), uint64_t{effect->elementCount} * sizeof(LensFlareElement),
                       alignof(LensFlareElement)));
    if (elements == nullptr) {
      checked.reason = "elements outside the data";
      return checked;
    }
    for (uint32_t i = 0; i < effect->elementCount; ++i) {
      const LensFlareElement& element = elements[i];
      if (element.kind < 0 || element.kind > 2) {
        checked.reason = "element kind not 0 to 2";
        return checked;
      }
      const float sizes[3] = {element.width, element.height, element.brightness};
      if (!lens_flare_records_detail::AllFinite(sizes, 3) || !lens_flare_records_detail::AllFinite(element.colour, 3)) {
        checked.reason = "element value not finite";
        return checked;
      }
    }
  }
  // The effect is set only here, after every check has passed; the earlier returns fill in a
  // reason instead.
  checked.effect = effect;
  return checked;
}

void LogRefusedLensFlareEffect(const char* name, const char* reason) {
  // Null strings become empty ones, because %s must not be given a null pointer.
  ObjectLogFormat(1, "%s '%s': %s", "LensFlareEffect", name != nullptr ? name : "", reason != nullptr ? reason : "");
}

LensFlareRecords::~LensFlareRecords() {
  // Deletes records whatever their use count, so every LensFlareRef must have let go before the
  // list is destroyed.
  for (LensFlareRecord* record : m_flares) {
    if (record->effect != 0 && effects_ != nullptr) effects_->Release(record->effect);
    delete record;
  }
}

LensFlareRecord* LensFlareRecords::Create(const float position[3], const float colour[3], const char* effectName) {
  auto* record = new LensFlareRecord;
  for (int i = 0; i < 3; ++i) record->position[i] = position[i];
  // Scales the colour so that its largest channel is 1: (2, 1, 0.5) becomes (1, 0.5, 0.25).
  const float largest = std::max({colour[0], colour[1], colour[2]});
  // A colour without a positive channel has nothing to divide by: it stays.
  const float divisor = largest > 0.0f ? largest : 1.0f;
  for (int i = 0; i < 3; ++i) record->colour[i] = colour[i] / divisor;
  record->effect = effects_ != nullptr && effectName != nullptr ? effects_->Resolve(effectName) : 0;
  // This first use belongs to the caller, who has to drop it; otherwise Discard never frees the
  // record.
  record->useCount = 1;
  m_flares.push_back(record);
  return record;
}

void LensFlareRecords::Discard() {
  for (size_t i = 0; i < m_flares.size();) {
    LensFlareRecord* record = m_flares[i];
    // All three conditions are needed: dropping the last use without the discard flag leaves the
    // record in the list.
    if (record->useCount == 0 && record->ownerMark == 1 && (record->flags & kLensFlareDiscard) != 0) {
      if (record->effect != 0 && effects_ != nullptr) effects_->Release(record->effect);
      delete record;
      // The last record fills the gap and i stays put, so the moved record is tested too. The list
      // does not keep its order.
      m_flares[i] = m_flares.back();
      m_flares.pop_back();
    } else {
      ++i;
    }
  }
}

void LensFlareRecords::Gather(std::vector<DrawnLensFlare>* out) const {
  out->clear();
  for (const LensFlareRecord* record : m_flares) {
    if ((record->flags & (kLensFlareHidden | kLensFlareDiscard)) != 0) continue;
    // Asked at each gather, so a flare whose effect is still loading is skipped now and drawn once
    // it is there.
    const LensFlareEffect* effect =
        record->effect != 0 && effects_ != nullptr ? effects_->Loaded(record->effect) : nullptr;
    if (effect == nullptr) continue;
    out->push_back(DrawnLensFlare{*record, effect});
  }
}

LensFlareRef::LensFlareRef(const LensFlareRef& other) : record_(other.record_) {
  if (record_ != nullptr) ++record_->useCount;
}

LensFlareRef& LensFlareRef::operator=(const LensFlareRef& other) {
  // The new record is counted before the old one is dropped, so assigning a ref to itself never
  // takes the count to zero on the way.
  if (other.record_ != nullptr) ++other.record_->useCount;
  lens_flare_records_detail::DropUse(record_);
  record_ = other.record_;
  return *this;
}

bool LensFlareRef::Acquire(const LensFlareSettings& settings, const float translation[3],
                           ILensFlareRenderer* renderer) {
  return Acquire(settings, translation, renderer, settings.effect.Get());
}

bool LensFlareRef::Acquire(const LensFlareSettings& settings, const float translation[3], ILensFlareRenderer* renderer,
                           const char* effectName) {
  if (renderer == nullptr) return false;
  const float white[3] = {1.0f, 1.0f, 1.0f};
  LensFlareRecord* record = renderer->CreateFlare(translation, white, effectName);
  // On failure the ref keeps the record it already had.
  if (record == nullptr) return false;
  // Takes this ref's use first and gives back the creator's use below. For a record fresh from
  // LensFlareRecords::Create the count goes 1, 2, 1, leaving this ref as its only user.
  ++record->useCount;
  lens_flare_records_detail::DropUse(record_);
  record_ = record;
  lens_flare_records_detail::DropUse(record);
  ApplySettings(settings);
  return true;
}

void LensFlareRef::ApplySettings(const LensFlareSettings& settings) {
  if (record_ == nullptr) return;
  // Changes just this one bit, so the hidden and discard flags survive new settings.
  if (settings.onScreenOnly != 0) {
    record_->flags |= kLensFlareOnScreenOnly;
  } else {
    record_->flags &= ~kLensFlareOnScreenOnly;
  }
  record_->coneAngle = settings.coneAngle;
  record_->offset = settings.offset;
  record_->nearDistance = settings.nearDistance;
  record_->worldSize = settings.worldSize;
  // Raises smaller distances to 1: a setting of 0.25 is stored as 1, while 5 stays 5.
  record_->minimumDistance = std::max(settings.minimumDistance, 1.0f);
}

void LensFlareRef::Release() {
  lens_flare_records_detail::DropUse(record_);
  record_ = nullptr;
}

void LensFlareRef::ReleaseMarked() {
  // Marked before Release, which forgets the pointer. Other refs to the record keep it alive until
  // they let go, but Gather skips it from now on.
  if (record_ != nullptr) record_->flags |= kLensFlareDiscard;
  Release();
}

bool StepFlareValue(float frameTime, const float* input, float low, float high, float* result, float* running,
                    const LensFlareSettings& settings) {
  // A missing or NaN input leaves both outputs untouched; a NaN let through would stick in the
  // running value.
  if (input == nullptr || std::isnan(*input)) return false;
  // Equal bounds would divide by zero, so they select valueAtLow. Reversed bounds work: with low
  // 10 and high 0, an input of 7.5 gives 0.25.
  float t = high != low ? (*input - low) / (high - low) : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float target = settings.valueAtLow + t * (settings.valueAtHigh - settings.valueAtLow);
  // With values 0 to 1, t of 0.5, a rate of 2 and a frame of 0.1 s, the target is 0.5 and the step
  // 0.2, so a running value of 0 moves to 0.2. Without a positive rate the value may move by up to
  // 1 per call, whatever the frame time.
  const float step = settings.ratePerSecond > 0.0f ? settings.ratePerSecond * frameTime : 1.0f;
  const float difference = target - *running;
  *running += std::clamp(difference, -step, step);
  *result = *running;
  return true;
}

void LensFlareRendererState::SetQuality(uint32_t level) {
  // Levels above 2 count as 2. The change is flagged even when the level is the same as before.
  quality_ = std::min<uint32_t>(level, 2);
  qualityChanged_ = 1;
}

void LensFlareRendererState::AddMaterialListener(MaterialParameterSource* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void LensFlareRendererState::RemoveMaterialListener(MaterialParameterSource* listener) {
  // Removes every entry of this listener, since adding does not filter out duplicates.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool LensFlareRendererState::HasMaterialListener(const MaterialParameterSource* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

bool LensFlareRendererState::Frame(uint32_t* changedQuality) {
  // Runs before the quality test, so discarded flares are freed even in frames that report no
  // change.
  records_.Discard();
  if (qualityChanged_ == 0) return false;
  // Cleared so that a change is reported once; several SetQuality calls between two frames yield
  // only the last level.
  qualityChanged_ = 0;
  if (changedQuality != nullptr) *changedQuality = quality_;
  return true;
}

bool LensFlareRendererState::ShutdownReady(ReadinessReporter& reporter) {
  // Frees what can go first, so that shutdown waits only for records still in use or not marked
  // for discard.
  records_.Discard();
  if (!records_.Flares().empty()) return reporter.AppendArrayWait("m_flares", records_.Flares());
  return true;
}
