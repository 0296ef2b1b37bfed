/*
 * Samples one named curve of the clip playing on the rig's controller and keeps the result as a
 * field of view. The curve index is cached, so later plays go straight to sampling until
 * OnSequenceEnd clears it.
 */
#include "game/cameras/cinematic_rig_fov.h"

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_sampler.h"
#include "game/cameras/cinematic_actor_controller.h"
#include "src/core/text/symbol.h"

void CinematicRigFov::OnPlay(const CinematicActorController& controller) {
  const LeafNode* leaf = controller.AnimationNode();
  const omAnimation* clip = leaf != nullptr ? leaf->anim : nullptr;
  if (track_ == kNoTrack) {
    // The name is looked up, never made: a clip can only carry a curve
    // whose name was interned when it was loaded.
    oSymbolTable* table = oSymbolTable::Global();
    const uint16_t name = table != nullptr ? table->Find(kTrackName, table->Hash(kTrackName)) : 0;
    if (name != 0) track_ = clip != nullptr ? omAnimation::FindCurve(*clip, name) : kNoClip;
  }
  if (track_ == kNoTrack) return;
  // Reached with an index or kNoClip cached: no leaf resets the value to 0, whereas a missing clip
  // or curve below leaves it alone.
  if (leaf == nullptr) {
    fov_ = 0.0f;
    return;
  }
  if (clip == nullptr || track_ == kNoClip || track_ >= int32_t{clip->curveCount} || clip->frameCount < 1 ||
      clip->curveKeys.Get() == nullptr) {
    return;
  }
  const omAnimPhaseChannel* channel = leaf->Channel();
  const float phase = channel != nullptr ? channel->phase : 0.0f;
  const omAnimPosition position = omAnimPositionToFrames(phase, static_cast<float>(clip->frameCount), 0);
  // The index counts from the end of the event curves: with 3 of those, index 2 reads curve 5.
  fov_ =
      omAnimCurveReader::At(*clip, position, uint32_t{clip->eventCurveCount} + static_cast<uint32_t>(track_)).Value();
}
