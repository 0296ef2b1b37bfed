/*
 * Moves a phase through an animation and turns its motion curves into a rigid motion per step.
 * Bind comes first: it finds the motion channels and takes the last frame's sample as the motion
 * of one full cycle. Each advance then runs Step, which shifts newPos into prevPos and counts
 * wrapped cycles, and UpdateMotion, which samples both positions and leaves the difference in
 * motionDelta. The track names are shared by every playback and read at bind time, so setting them
 * later leaves bound playbacks unchanged.
 */
#include "engine/animation/anim_playback.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/anim_record.h"
#include "engine/animation/anim_sampler.h"

namespace {

omAnimMotionTrackNames gMotionNames;

// A rigid motion about Y: turn by yaw, then translate; row-vector matrices.
omAnimMatrix Motion(const omAnimVector& s) {
  omAnimMatrix m = omAnimMatrix::Identity();
  const float c = std::cos(s.w), sn = std::sin(s.w);
  m.m[0][0] = c;
  m.m[0][2] = -sn;
  m.m[2][0] = sn;
  m.m[2][2] = c;
  m.m[3][0] = s.x;
  m.m[3][1] = s.y;
  m.m[3][2] = s.z;
  return m;
}

// The inverse of a rigid motion: the transposed turn and the turned-back
// translation.
omAnimMatrix Inverse(const omAnimMatrix& m) {
  omAnimMatrix out = omAnimMatrix::Identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = m.m[j][i];
  }
  for (int j = 0; j < 3; ++j) {
    out.m[3][j] = -(m.m[3][0] * out.m[0][j] + m.m[3][1] * out.m[1][j] + m.m[3][2] * out.m[2][j]);
  }
  return out;
}

omAnimVector Mirrored(omAnimVector s, bool mirrored) {
  if (mirrored) {
    s.x = -s.x;
    s.w = -s.w;
  }
  return s;
}

}  // namespace

void omAnimSetMotionTrackNames(const omAnimMotionTrackNames& names) { gMotionNames = names; }
const omAnimMotionTrackNames& omAnimGetMotionTrackNames() { return gMotionNames; }

uint32_t omAnimMotionTracks(const omAnimation& animation) {
  const uint16_t* names = animation.curveNames.Get();
  const uint16_t wanted[4] = {gMotionNames.x, gMotionNames.y, gMotionNames.z, gMotionNames.rotY};
  uint32_t first = 0xFFFF;
  uint32_t present = 0;
  if (names == nullptr) return first;
  // The curves after the event curves, in curve order.
  for (uint32_t c = animation.eventCurveCount; c < animation.CurveChannelCount(); ++c) {
    for (uint32_t k = 0; k < 4; ++k) {
      // A name of 0 is unset and matches nothing; of two curves with the same name the first wins.
      // With y at channel 5 and yaw at 7 the result is 0x000A0005.
      if (wanted[k] != 0 && names[c] == wanted[k] && (present & (1u << k)) == 0) {
        present |= 1u << k;
        if (first == 0xFFFF) first = c;
      }
    }
  }
  return first | present << 16;
}

void omAnimPlayback::Init() { *this = omAnimPlayback{}; }

omAnimVector omAnimPlayback::SampleAt(const omAnimPosition& position) const {
  if (anim == nullptr || (motionTracks & 0x000F0000u) == 0) return {0, 0, 0, 0};
  return EvaluateMotionVector(position, *anim, motionTracks);
}

void omAnimPlayback::Bind(const omAnimation* animation) {
  // Init also clears the flags and the phase, so a caller sets those after binding.
  Init();
  anim = animation;
  if (anim == nullptr) return;
  motionTracks = omAnimMotionTracks(*anim);
  const int32_t last = anim->frameCount > 0 ? anim->frameCount - 1 : 0;
  cycleSample = SampleAt({last, last, 0.0f});
}

void omAnimPlayback::Step(float step) {
  prevPos = newPos;
  const float q = phase + step;
  if ((playFlags & kClamp) != 0) {
    phase = std::min(q, 1.0f);
    wraps = 0;
  } else {
    // Phase 0.75 plus a step of 0.5 gives 1.25: one wrap and phase 0.25. A non-finite sum restarts
    // at 0, and the clamp below keeps the integer cast in range.
    const float whole = std::isfinite(q) ? std::trunc(q) : 0.0f;
    phase = std::isfinite(q) ? q - whole : 0.0f;
    wraps = static_cast<int32_t>(std::clamp(whole, -1e6f, 1e6f));
  }
  newPos = omAnimPositionToFrames(phase, anim != nullptr ? static_cast<float>(anim->frameCount) : 1.0f, playFlags);
}

void omAnimPlayback::AdvanceByTime(float seconds) {
  const float duration = anim != nullptr ? anim->duration : 0.0f;
  AdvanceByPhase(duration > 0.0f ? seconds / duration : 0.0f);
}

void omAnimPlayback::AdvanceByPhase(float step) {
  Step(step);
  UpdateMotion();
}

void omAnimPlayback::JumpByPhase(float step) {
  Step(step);
  // With equal positions and no wraps UpdateMotion takes its early exit, so the delta is zero.
  prevPos = newPos;
  wraps = 0;
  UpdateMotion();
}

void omAnimPlayback::SetPhase(float value) {
  phase = value;
  newPos = omAnimPositionToFrames(value, anim != nullptr ? static_cast<float>(anim->frameCount) : 1.0f, playFlags);
  prevPos = newPos;
  wraps = 0;
  UpdateMotion();
}

void omAnimPlayback::UpdateMotion() {
  const bool mirrored = (playFlags & kMirrored) != 0;
  sample = SampleAt(prevPos);
  // The wraps test matters: a step of exactly one cycle lands on the same position but still has
  // to yield the cycle's motion.
  if (newPos == prevPos && wraps == 0) {
    motionDelta = {0, 0, 0, 0};
    return;
  }
  const omAnimVector current = SampleAt(newPos);
  // total = C x F^k (F^-k reversed), delta = total x P^-1.
  omAnimMatrix total = Motion(Mirrored(current, mirrored));
  const omAnimMatrix cycle = Motion(Mirrored(cycleSample, mirrored));
  const omAnimMatrix step = (playFlags & kReversed) != 0 ? Inverse(cycle) : cycle;
  // Forward along z with a cycle of 4, going from 3 over one wrap to 1 gives 1 + 4 - 3 = 2. At
  // most 64 cycles are added, which bounds the loop for huge steps.
  for (int32_t k = 0; k < std::abs(wraps) && k < 64; ++k)
    total = omAnimMatrixMultiply(total, wraps > 0 ? step : Inverse(step));
  const omAnimMatrix delta = omAnimMatrixMultiply(total, Inverse(Motion(Mirrored(sample, mirrored))));
  // Motion stores -sin(yaw) in [0][2] and cos(yaw) in [0][0], so this reads the yaw back, between
  // -pi and pi.
  motionDelta = {delta.m[3][0], delta.m[3][1], delta.m[3][2], std::atan2(-delta.m[0][2], delta.m[0][0])};
  sample = current;
}
