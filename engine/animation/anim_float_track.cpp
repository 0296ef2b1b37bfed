/*
 * Looks a name up in two places in turn, the float channels and then the plain curves, and reads
 * the first match at the sampler's present frames and fraction.
 */
#include "engine/animation/anim_float_track.h"

#include "engine/animation/anim_record.h"
#include "engine/animation/anim_sampler.h"
#include "engine/animation/anim_source.h"

bool omAnimEvaluateFloatTrack(const omAnimSource& source, uint16_t name, float* value) {
  const omAnimation* anim = source.anim;
  if (anim == nullptr || name == 0 || value == nullptr || anim->frameCount <= 0) return false;
  const omAnimSampler& sampler = source.sampler;
  const uint16_t* floatNames = anim->floatChannelNames.Get();
  const bool floatKeys = !anim->quantInfo.IsNull() || anim->floatKeys.Get() != nullptr;
  if (floatNames != nullptr && floatKeys && sampler.ops != nullptr) {
    for (uint32_t i = 0; i < anim->floatChannelCount; ++i) {
      // Channel names lie in pairs and the first of a pair is the one compared, so channel 3 is
      // tested against entry 6.
      if (floatNames[2 * i] != name) continue;
      if (sampler.Blends()) {
        sampler.ops->FloatsLerp(sampler.Channel(i), value, 1);
      } else {
        sampler.ops->Floats(sampler.Channel(i), value, 1);
      }
      return true;
    }
  }
  if (anim->curveKeys.Get() == nullptr) return false;
  const int32_t curve = omAnimation::FindCurve(*anim, name);
  if (curve < 0) return false;
  // The event curves come first in the key order, so a plain curve's index is moved past them:
  // with 2 event curves, plain curve 1 is read as curve 3.
  const omAnimPosition at{sampler.frameA, sampler.frameB, sampler.fraction};
  *value = omAnimCurveReader::At(*anim, at, anim->eventCurveCount + static_cast<uint32_t>(curve)).Value();
  return true;
}
