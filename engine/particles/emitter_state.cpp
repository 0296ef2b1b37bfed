/*
 * Turns an emitter's running time into particle counts, and writes its live model particles out
 * for drawing. BindDescription has to come first, because the timing and timeline code reads desc
 * without a null check. UpdateEmission then moves the timing state; in the cycle modes it sets the
 * cycle fraction and calls EvaluateTimeline, so that the rate is current before it is used. The
 * interpolated values stay in key and previousShape, which RestartCycle resets between cycles.
 * SubmitModelParticles changes nothing in the emitter and reads the batches as they stand.
 */
#include "engine/particles/emitter_state.h"

#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Counts in float become signed 32-bit counts without undefined
// conversions: non-finite and negative values count 0, huge ones the
// largest count.
int32_t ParticleCount(float n) {
  // The negated test also catches NaN, which fails every comparison; positive infinity gets past
  // it and stops at the next line.
  if (!(n > 0.0f)) return 0;
  // As a float this limit rounds up to 2147483648, so whatever is below it fits the cast.
  if (n >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(n);
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

void EmitterCurve::Evaluate(const SpeedKey* keys, uint32_t count, uint32_t stride, float u, float out[2]) {
  auto at = [keys, stride](uint32_t i) {
    return reinterpret_cast<const SpeedKey*>(reinterpret_cast<const uint8_t*>(keys) + uint64_t{i} * stride);
  };
  if (count == 0) {
    out[0] = out[1] = 0.0f;
    return;
  }
  if (count == 1) {
    out[0] = at(0)->minimum;
    out[1] = at(0)->maximum;
    return;
  }
  u = std::clamp(u, 0.0f, 1.0f);
  // With key times 0, 0.5 and 1 and u = 0.7, end moves from 1 to 2, the segment is 0.5 to 1 and t
  // is 0.4. Stopping at the last key keeps at(end) inside the array.
  uint32_t end = 1;
  while (end + 1 < count && at(end)->time < u) ++end;
  const SpeedKey* a = at(end - 1);
  const SpeedKey* b = at(end);
  const float span = b->time - a->time;
  const float t = span != 0.0f ? (u - a->time) / span : 0.0f;
  out[0] = Lerp(a->minimum, b->minimum, t);
  out[1] = Lerp(a->maximum, b->maximum, t);
}

EmitterState::EmitterState() = default;

// The blocks belong to the batches, which give them back themselves.
EmitterState::~EmitterState() { delete[] firedEvents; }

void EmitterState::BindDescription(const EmitterDesc* description, ParticleBatch* firstOfBatches) {
  // Has to run before batches and batchCount are replaced, while they still describe the blocks to
  // give back.
  if (liveCount != 0) FreeParticles();
  desc = description;
  batches = firstOfBatches;
  batchCount = description->batchCount;
  spawning = description->spawns != 0 ? 1 : 0;
  kernel = EmissionKernelFor(description->shape);
  std::memcpy(&key, desc->Key(0), sizeof key);
  key.time = 0.0f;
  std::memcpy(previousShape, desc->Key(0)->shape, sizeof previousShape);
  delete[] firedEvents;
  firedEvents = nullptr;
  eventCount = desc->eventCount;
  if (eventCount != 0) firedEvents = new (std::nothrow) uint8_t[eventCount]();
  // Covers a failed allocation too: with a count of 0 the timeline never indexes the missing
  // flags, and the emitter runs on without events.
  if (firedEvents == nullptr) eventCount = 0;
}

void EmitterState::RestartCycle() {
  cycleFraction = 0.0f;
  std::memcpy(&key, desc->Key(0), sizeof key);
  std::memcpy(previousShape, desc->Key(0)->shape, sizeof previousShape);
}

void EmitterState::EvaluateTimeline() {
  const float u = std::clamp(cycleFraction, 0.0f, 1.0f);
  if (listener != nullptr && desc->events) {
    const EmitterEvent* events = desc->events.Get();
    for (uint32_t i = 0; i < eventCount; ++i) {
      if (firedEvents[i] != 0 || !(events[i].time < u)) continue;
      // Set before the call, so an evaluation started from inside the listener does not fire the
      // same event again.
      firedEvents[i] = 1;
      listener->OnEvent(this, oStringA(events[i].name.Get()));
    }
  }
  uint32_t k = 0;
  while (k + 1u < desc->keyCount && desc->Key(k + 1)->time < u) ++k;
  const EmitterKey* a = desc->Key(k);
  // Past the last key both ends are the same key; the span is then 0 and t stays 0, which holds
  // that key's values without dividing by zero.
  const EmitterKey* b = k + 1u < desc->keyCount ? desc->Key(k + 1) : a;
  const float span = b->time - a->time;
  const float t = span != 0.0f ? (u - a->time) / span : 0.0f;
  for (int i = 0; i < 3; ++i) {
    key.acceleration[i] = Lerp(a->acceleration[i], b->acceleration[i], t);
    key.offset[i] = Lerp(a->offset[i], b->offset[i], t);
    key.unusedVector[i] = Lerp(a->unusedVector[i], b->unusedVector[i], t);
  }
  key.drag = Lerp(a->drag, b->drag, t);
  key.rate = Lerp(a->rate, b->rate, t);
  key.gap = Lerp(a->gap, b->gap, t);
  for (int i = 0; i < 4; ++i) {
    const float c = std::round(Lerp(a->colour[i], b->colour[i], t));
    // NaN and out-of-range values are dealt with before the cast, since converting a float that
    // does not fit a byte is undefined.
    key.colour[i] = static_cast<uint8_t>(std::clamp(std::isnan(c) ? 0.0f : c, 0.0f, 255.0f));
  }
  // Must precede the loop below, which overwrites key.shape; afterwards the pair holds the shape
  // of the last evaluation and of this one.
  std::memcpy(previousShape, key.shape, sizeof previousShape);
  for (int i = 0; i < 8; ++i) key.shape[i] = Lerp(a->shape[i], b->shape[i], t);
}

int32_t EmitterState::UpdateEmission(float dt, float* remainder) {
  time += dt;
  if (timing == EmitterTiming::kWaiting) {
    if (!(time > desc->startDelay)) return 0;
    // Only the time beyond the delay is kept, and emission starts in this same call.
    time -= desc->startDelay;
    cycleClock = time;
    timing = EmitterTiming::kEmitting;
  }
  const int32_t mode = desc->emissionMode;
  if (mode == 0) {
    if (timing != EmitterTiming::kEmitting) return 0;
    const float r = key.rate * rateMultiplier;
    if (!(r > 0.0f)) {
      // Drops the time gathered while the rate is not positive, so that a rate rising later does
      // not release a burst for the idle period.
      time = 0.0f;
      return 0;
    }
    // Rounding up emits early and leaves the clock at or below zero as a debt. At 10 per second
    // and time 0.25, n is 3 and time becomes -0.05; a further 0.1 gives 0.05, one particle, and
    // -0.05 again.
    const float n = std::ceil(time * r);
    time -= n / r;
    if (remainder != nullptr) *remainder = time;
    return ParticleCount(n);
  }
  if (mode != 1 && mode != 2) return 0;
  const float duration = desc->cycleDuration;
  if (timing == EmitterTiming::kEmitting) {
    cycleFraction = duration != 0.0f ? time / duration : 0.0f;
    EvaluateTimeline();
    const float r = key.rate * rateMultiplier;
    float step = dt;
    // On the closing step only the part inside the cycle counts, less 0.01. With duration 2, time
    // 2.03 and dt 0.05 the step is 0.01.
    if (time >= duration) step = std::max(0.0f, dt - (time - duration) - 0.01f);
    int32_t count;
    if (duration == 0.0f) {
      // A cycle without length is a single burst: the rate is read as a plain count, so 30.7 gives
      // 30 particles, and the state moves on below in the same call.
      count = ParticleCount(std::trunc(r));
    } else {
      const float clock = std::min(cycleClock + step, duration);
      const float n = std::max(std::ceil(clock * r), 0.0f);
      // n is 0 when the rate is zero or negative, and the division by r is skipped then.
      cycleClock = n == 0.0f ? clock : clock - n / r;
      if (remainder != nullptr) *remainder = cycleClock;
      count = ParticleCount(n);
    }
    if (time >= duration) {
      time -= duration;
      cycleClock = 0.0f;
      timing = EmitterTiming::kBetween;
    }
    return count;
  }
  if (timing == EmitterTiming::kBetween) {
    if (mode == 1) {
      timing = EmitterTiming::kFinished;
      return 0;
    }
    // Read before RestartCycle puts the first key back into key, so the gap is the one
    // interpolated at the end of the cycle.
    const float gap = key.gap * gapMultiplier;
    if (time >= gap) {
      RestartCycle();
      time -= gap;
      cycleClock = time;
      timing = EmitterTiming::kEmitting;
    }
  }
  return 0;
}

ParticleModelRecord MakeParticleModelRecord(const float position[3], float size, const float axis[3], float rotation) {
  ParticleModelRecord r{};
  std::memcpy(r.position, position, sizeof r.position);
  r.size = size;
  const float half = rotation * 0.5f;
  const float s = std::sin(half);
  // A quaternion from axis and angle in radians; it has unit length only if the axis has. A
  // quarter turn about (0, 1, 0) is stored as (0, 23169, 0, 23169).
  const float q[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
  for (int k = 0; k < 4; ++k) {
    const float v = std::max(q[k], -1.0f) * 32767.0f;
    // Truncated; a value past the range (or not a number) is held at its end.
    r.orientation[k] = static_cast<int16_t>(std::isnan(v) ? 0.0f : std::min(v, 32767.0f));
  }
  return r;
}

void EmitterState::SubmitModelParticles(FragmentScene* view, uint32_t viewPassMask, ParticleModelWriter* writer) const {
  if (writer == nullptr || owner == nullptr || desc == nullptr || batches == nullptr) return;
  writer->SetView(view, viewPassMask);
  const bool local = (owner->flags & ParticleInstanceFlags::kLocalSpace) != 0;
  for (uint32_t b = 0; b < batchCount; ++b) {
    const ParticleBatch& batch = batches[b];
    // Skipped before StartModel, so each run that is opened is also closed and none is opened for
    // an empty batch.
    if (batch.liveCount == 0 || batch.model == nullptr || owner->secondRenderObject == nullptr) continue;
    const ParticleMaterialDesc& material = owner->materials[batch.materialIndex];
    writer->StartModel(batch.model, batch.modelRenderState, owner->secondRenderObject);
    for (const ParticleBlock* block = batch.blocks; block != nullptr; block = block->next) {
      const uint32_t live = std::min(block->liveCount, ParticleBlock::kParticles);
      for (uint32_t i = 0; i < live; ++i) {
        const Particle& p = block->particles[i];
        float at[3] = {p.position[0], p.position[1], p.position[2]};
        if (local) {
          for (int k = 0; k < 3; ++k) {
            // Row-vector transform: each coordinate scales one row of the owner's matrix, and the
            // owner's position is added last.
            at[k] = p.position[0] * owner->rows[0][k] + p.position[1] * owner->rows[1][k] +
                    p.position[2] * owner->rows[2][k] + owner->position[k];
          }
        }
        float axis[3] = {material.modelAxis[0], material.modelAxis[1], material.modelAxis[2]};
        if (material.alignment == 3) UnpackParticleVector(p.axis, axis);
        writer->Append(MakeParticleModelRecord(at, p.size, axis, p.rotation));
      }
    }
    writer->CloseModel();
  }
}
