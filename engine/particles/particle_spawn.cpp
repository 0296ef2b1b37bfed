// Spawn initialisation and the per-step update of one particle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/particles/emission_shapes.h"
#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_block.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_maths.h"
#include "src/core/maths/scalar_functions.h"

using namespace particle_maths;

namespace {

constexpr float kSpawnTwoPi = 6.28318530717959f;

float SpawnUniform() { return SimdRandom::NextUniform(); }
// A uniform integer in [0, k].
uint32_t SpawnUpTo(uint32_t k) {
  // The min covers a product that reaches k + 1. With k = 3 a draw of 0.74 gives 2.96, so 2.
  return std::min(k, static_cast<uint32_t>(SpawnUniform() * static_cast<float>(k + 1)));
}
// v rounded half away from zero and clamped to 0-255 (NaN: 0). On the
// clamped value the fraction above its truncation is exact, so comparing it
// with one half is std::round without the library call.
uint8_t ByteOf(float v) {
  // NaN has to be caught first: clamp would pass it through, and converting it to int is
  // undefined.
  if (std::isnan(v)) return 0;
  const float c = std::clamp(v, 0.0f, 255.0f);
  const int whole = static_cast<int>(c);
  return static_cast<uint8_t>(c - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}
Vec3 SpawnVec(const float v[3]) { return {v[0], v[1], v[2]}; }
void SpawnStore(Vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
const ColourKey& KeyAt(const ColourKey* keys, uint32_t i) { return keys[i]; }

// The side vector chosen from an axis: Y, X or Z, whichever component of
// the axis is below one half first; false when none is.
bool SideFromAxis(Vec3 axis, Vec3* side) {
  if (std::fabs(axis.y) < 0.5f) {
    *side = {0, 1, 0};
  } else if (std::fabs(axis.x) < 0.5f) {
    *side = {1, 0, 0};
  } else if (std::fabs(axis.z) < 0.5f) {
    *side = {0, 0, 1};
  } else {
    // An axis such as (0.577, 0.577, 0.577) ends here, with *side unwritten.
    return false;
  }
  return true;
}

// Reads velocity, so it runs after Integrate. The minimum is applied last and wins over the
// maximum: speed 6 with divisor 2 and limits 1 to 2.5 gives 2.5.
void StretchBySpeed(Particle& p, const ParticleMaterialDesc& m) {
  if ((p.flags & ParticleFlags::kStretchBySpeed) == 0) return;
  const float speed = Length(SpawnVec(p.velocity));
  p.stretch = std::max(std::min(speed / m.stretchDivisor, m.stretchMaximum), m.stretchMinimum);
}

// A particle without motion has no direction to give, so its side becomes Y.
void SideFromVelocity(Particle& p) {
  const Vec3 side = NormaliseOr(SpawnVec(p.velocity), {0, 0, 0});
  const Vec3 chosen = Dot(side, side) == 0.0f ? Vec3{0, 1, 0} : side;
  const float v[3] = {chosen.x, chosen.y, chosen.z};
  PackParticleVector(v, p.side);
}

}  // namespace

// Rebiases the exponent by 112 (127 - 15): 0x3C00 becomes 0x3F800000, which is 1. Halves with a
// zero exponent become a signed zero, and the top exponent is treated as an ordinary one, so
// 0x7C00 gives 65536 and not infinity.
float UnpackParticleHalf(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t rest = half & 0x7FFFu;
  const uint32_t bits = rest == 0 || (rest >> 10) == 0 ? sign : sign | ((rest << 13) + (112u << 23));
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Stores z, y, x in that order, mapping -1 to 1 onto 0 to 254 with 127 as zero. 0.5 becomes 190.5,
// stored as 191, and reads back as about 0.504; -1, 0 and 1 survive exactly.
void PackParticleVector(const float v[3], uint8_t out[4]) {
  out[0] = ByteOf(std::min(v[2], 1.0f) * 127.0f + 127.0f);
  out[1] = ByteOf(std::min(v[1], 1.0f) * 127.0f + 127.0f);
  out[2] = ByteOf(std::min(v[0], 1.0f) * 127.0f + 127.0f);
  out[3] = 254;
}

void UnpackParticleVector(const uint8_t packed[4], float v[3]) {
  v[0] = static_cast<float>(packed[2]) / 127.0f - 1.0f;
  v[1] = static_cast<float>(packed[1]) / 127.0f - 1.0f;
  v[2] = static_cast<float>(packed[0]) / 127.0f - 1.0f;
}

// Sets up everything that comes from the material and its first key. Velocity is not touched here;
// SpawnAt fills it through Integrate.
void Particle::InitFromMaterial(const ParticleMaterialDesc& m, const ColourKey* keys, const ParticleFrame* frames,
                                const EmitterState& emitter) {
  using namespace ParticleFlags;
  // One draw places size, rotation and life in their ranges, so they vary together. It is also
  // kept as the seed, from which EvaluateKeys finds the same place in the size range on later
  // steps.
  const float r = SpawnUniform();
  position[0] = position[1] = position[2] = 0.0f;
  flags &= ~(kAtRest | kDead | kSceneColourSampled);
  if (SpawnUniform() < m.collisionChance) {
    flags &= ~kNoCollision;
  } else {
    flags |= kNoCollision;
  }
  // The material's byte replaces whatever a reused slot held under kFlagByte, so the flags added
  // below must come after this line.
  flags = (flags & ~kFlagByte) | m.particleFlags;
  if (m.stretch != 0 && (m.alignment == 1 || m.alignment == 2 || m.alignment == 4)) flags |= kStretchBySpeed;
  keyIndex = static_cast<uint8_t>(m.firstKey);
  material = static_cast<uint8_t>(m.index);
  link = 0;
  SetSeed(r);

  const ColourKey& k = KeyAt(keys, keyIndex);
  size = k.size[0] + r * (k.size[1] - k.size[0]);
  stretch = 1.0f;
  valueA = k.valueA;
  std::memcpy(colour, k.colour, 4);
  valueB = k.valueB;

  rotation = m.startRotation[0] + r * (m.startRotation[1] - m.startRotation[0]);
  const float life = m.life[0] + r * (m.life[1] - m.life[0]);
  remainingLife = life;
  SetInitialLife(life);

  shape[0] = ByteOf(static_cast<float>(m.alignment));
  shape[1] = ByteOf(static_cast<float>(m.shapeValue));
  // A percentage becomes a byte that Integrate divides by 255 again: 40 is stored as 102 and read
  // as 0.4.
  shape[2] = ByteOf(m.turbulencePercent * 2.55f);
  shape[3] = 0;

  Vec3 a = m.alignment == 3 ? Vec3{SpawnUniform() * 2 - 1, SpawnUniform() * 2 - 1, SpawnUniform() * 2 - 1}
                            : SpawnVec(m.particleAxis);
  a = NormaliseOr(a, {0, 0, 0});
  // A zero, infinite or NaN axis falls back to Y, so a usable direction is packed.
  if (Dot(a, a) == 0.0f || !std::isfinite(Dot(a, a))) a = {0, 1, 0};
  const float av[3] = {a.x, a.y, a.z};
  PackParticleVector(av, axis);

  frame = nextFrame = static_cast<uint8_t>(m.firstFrame);
  if (m.frameCount > 1) {
    if (m.randomStartFrame != 0) {
      // kFrameFixed makes SelectFrame keep this frame for good, which is why frameRate and
      // framePhase are not set on this path.
      frame = static_cast<uint8_t>(m.firstFrame + SpawnUpTo(m.frameCount - 1u));
      flags |= kFrameFixed;
    } else if (m.startFrameFromEmitter != 0) {
      frame = static_cast<uint8_t>(emitter.frameWord);
      flags |= kFrameFixed;
    } else {
      // The rate is whole sequences per unit of time: a duration of 0.5 gives 2. With
      // lifeIsFrameDuration the sequence spans the particle's own life.
      frameRate = PackParticleHalf(1.0f / (m.lifeIsFrameDuration != 0 ? life : m.frameDuration));
      framePhase = 0;
      if (m.randomFramePhase != 0) {
        const uint32_t i = SpawnUpTo(m.frameCount - 1u);
        frame = static_cast<uint8_t>(m.firstFrame + i);
        // SelectFrame leaves a frame once the phase passes that frame's startPhase, so frame i
        // begins at the value of the frame before it. With 0.25, 0.5 and 1, i = 1 starts at 0.25
        // and lasts until 0.5.
        framePhase = PackParticleHalf(i == 0 ? 0.0f : frames[m.firstFrame + i - 1].startPhase);
      }
    }
  }

  if (m.randomColourKey != 0) {
    const ColourKey& other = KeyAt(keys, m.firstKey + SpawnUpTo(m.colourKeyCount - 1u));
    // Three bytes only: the alpha still follows the keys, while kColourFixed stops EvaluateKeys
    // from replacing the red, green and blue.
    std::memcpy(colour, other.colour, 3);
    flags |= kColourFixed;
  } else if (m.sceneColour != 0) {
    flags |= kColourFixed;
  }
}

// Ages the particle by dt and blends the two keys around its new age. keyEnd is an index into keys
// one past the material's last key, not a count.
void Particle::EvaluateKeys(float dt, const Particle& s, const ColourKey* keys, uint32_t keyEnd) {
  const float remaining = s.remainingLife - dt;
  // The fraction of life used: an initial life of 2 with 1.5 remaining and dt 0.5 leaves 1, so f
  // is 0.5. A life of zero can give NaN, which counts as the end of life.
  float f = 1.0f - remaining / UnpackParticleHalf(s.initialLife);
  f = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
  // The search resumes from the stored key and only moves forward, relying on key times that
  // ascend.
  uint32_t k = s.keyIndex;
  while (k + 1 < keyEnd && f > keys[k + 1].time) ++k;
  const ColourKey& a = keys[k];
  const ColourKey& b = k + 1 < keyEnd ? keys[k + 1] : a;
  const float span = b.time - a.time;
  // Keys at 0.4 and 0.9 with f = 0.5 give t = 0.2. On the last key b is a, the span is 0 and that
  // key's values hold.
  const float t = span != 0.0f ? (f - a.time) / span : 0.0f;
  auto lerp = [t](float x, float y) { return x + t * (y - x); };
  const float seedValue = UnpackParticleHalf(s.seed);
  // Read everything of the source before writing: it may be this particle.
  const uint32_t sourceFlags = s.flags;
  const float sourceRotation = s.rotation;
  const uint8_t sourceColour[3] = {s.colour[0], s.colour[1], s.colour[2]};
  const uint8_t sourceMaterial = s.material;
  uint8_t sourceAxis[4];
  std::memcpy(sourceAxis, s.axis, 4);
  const uint16_t sourceSeed = s.seed, sourceLife = s.initialLife;

  keyIndex = static_cast<uint8_t>(k);
  const float low = lerp(a.size[0], b.size[0]);
  const float high = lerp(a.size[1], b.size[1]);
  size = low + seedValue * (high - low);
  valueA = lerp(a.valueA, b.valueA);
  valueB = lerp(a.valueB, b.valueB);
  if ((sourceFlags & ParticleFlags::kAtRest) == 0) {
    const float spinLow = lerp(a.spin[0], b.spin[0]);
    const float spinHigh = lerp(a.spin[1], b.spin[1]);
    // Spin is in turns, hence the two pi: 0.5 over a dt of 0.1 adds about 0.314 radians.
    rotation = sourceRotation + dt * kSpawnTwoPi * (spinLow + seedValue * (spinHigh - spinLow));
  } else {
    rotation = sourceRotation;
  }
  for (int i = 0; i < 4; ++i) colour[i] = ByteOf(lerp(a.colour[i], b.colour[i]));
  if ((sourceFlags & ParticleFlags::kColourFixed) != 0) std::memcpy(colour, sourceColour, 3);
  material = sourceMaterial;
  std::memcpy(axis, sourceAxis, 4);
  seed = sourceSeed;
  initialLife = sourceLife;
  remainingLife = remaining;
  constexpr uint32_t kTaken = 0x1FFFu | ParticleFlags::kFrameFixed;
  // The low 13 bits and kFrameFixed come from the source; the remaining bits stay as this particle
  // had them.
  flags = (flags & ~kTaken) | (sourceFlags & kTaken);
}

void Particle::SelectFrame(float dt, const Particle& s, const ParticleMaterialDesc& m, const ParticleFrame* frames) {
  const uint32_t count = m.frameCount;
  if (count < 2 || (s.flags & ParticleFlags::kFrameFixed) != 0) {
    frame = nextFrame = s.frame;
    return;
  }
  const uint32_t first = m.firstFrame;
  const uint32_t last = first + count - 1;
  const float rate = UnpackParticleHalf(s.frameRate);
  const float phase = UnpackParticleHalf(s.framePhase);
  float advanced = phase + rate * dt;
  uint32_t index = std::clamp<uint32_t>(s.frame, first, last);
  // Tests the phase stored by the previous step, so the last frame is still shown on the step that
  // overruns. The restart begins at 0 and drops the overshoot.
  if (m.loopingFrames != 0 && phase > 1.01f) {
    index = first;
    advanced = 0.0f;
  }
  const float p = std::isnan(advanced) ? 0.0f : std::clamp(advanced, 0.0f, 1.0f);
  while (index < last && frames[index].startPhase < p) ++index;
  const uint32_t next = index < last ? index + 1 : (m.loopingFrames != 0 ? first : last);
  const float w = m.frameBlendWidth * rate;
  float weight = 0.0f;
  // The blend starts w before the frame's end and eases to 1 there: end 0.5, w 0.1 and p 0.45 give
  // x = 0.5 and weight 0.5. A tiny w means a hard cut and avoids dividing by almost zero.
  if (w > 0.0001f) {
    const float x = std::clamp((p - frames[index].startPhase + w) / w, 0.0f, 1.0f);
    weight = x * x * (3.0f - 2.0f * x);
  }
  frameBlend = weight;
  frameRate = PackParticleHalf(rate);
  // Stored without the clamp, since the loop test above needs to see a phase beyond 1.
  framePhase = PackParticleHalf(advanced);
  frame = static_cast<uint8_t>(index);
  nextFrame = static_cast<uint8_t>(next);
}

void Particle::Integrate(const float fromPosition[3], const float fromVelocity[3], const float acceleration[3],
                         float dt, float drag, bool turbulence) {
  // The velocity is updated first and the position then moves with the new one. Drag 2 with dt 0.1
  // keeps 0.8 of the speed.
  Vec3 v = (SpawnVec(acceleration) * dt + SpawnVec(fromVelocity)) * (1.0f - drag * dt);
  if (turbulence) {
    const Vec3 u{SpawnUniform() - 0.5f, SpawnUniform() - 0.5f, SpawnUniform() - 0.5f};
    // The kick scales with speed, so a motionless particle gets none. At full strength, speed 4
    // and dt 0.1, each component changes by at most 2. The strength is read from shape[2], which
    // InitFromMaterial must have set.
    v = v + u * (10.0f * (static_cast<float>(shape[2]) / 255.0f) * Length(v) * dt);
  }
  const Vec3 pos = SpawnVec(fromPosition) + v * dt;
  SpawnStore(pos, position);
  SpawnStore(v, velocity);
}

// Creates a particle and advances it by dt at once. The order matters: the keys and frame need the
// material set-up, and stretch and side need the integrated velocity.
void Particle::SpawnAt(float dt, const float acceleration[3], float drag, const SpawnSample& sample, float speed,
                       bool turbulence, const ParticleMaterialDesc& m, const ColourKey* keys,
                       const ParticleFrame* frames, const ParticleBatch& batch, const EmitterState& emitter) {
  InitFromMaterial(m, keys, frames, emitter);
  if (batch.tintSet != 0) {
    // The flag must be set before EvaluateKeys, which would otherwise overwrite the tint with key
    // colours.
    flags |= ParticleFlags::kColourFixed;
    std::memcpy(colour, batch.tint, 4);
  }
  EvaluateKeys(dt, *this, keys, uint32_t{m.firstKey} + m.colourKeyCount);
  SelectFrame(dt, *this, m, frames);
  const Vec3 start = SpawnVec(sample.direction) * (speed * emitter.speedScale) + SpawnVec(emitter.inheritedVelocity);
  const float startVelocity[3] = {start.x, start.y, start.z};
  Integrate(sample.position, startVelocity, acceleration, dt, drag, turbulence);
  StretchBySpeed(*this, m);

  // These alignments take their side from the particle axis and keep it; SpawnFrom leaves it alone
  // on later steps.
  if (m.alignment == 2 || m.alignment == 4) {
    float a[3];
    UnpackParticleVector(axis, a);
    Vec3 ax{a[0], a[1], a[2]};
    const Quat q{emitter.orientation[0], emitter.orientation[1], emitter.orientation[2], emitter.orientation[3]};
    if (m.alignment == 4) {
      ax = Rotate(ax, q);
      const float rotated[3] = {ax.x, ax.y, ax.z};
      PackParticleVector(rotated, axis);
    }
    Vec3 chosen;
    if (SideFromAxis(ax, &chosen)) {
      if (m.alignment == 4) chosen = Rotate(chosen, q);
      const float sv[3] = {chosen.x, chosen.y, chosen.z};
      PackParticleVector(sv, side);
    }
  } else {
    SideFromVelocity(*this);
  }
}

// Steps an existing particle, either in place or while moving it from another slot into this one.
void Particle::SpawnFrom(float dt, const float acceleration[3], float drag, const Particle& source, bool turbulence,
                         const ParticleMaterialDesc& m, const ColourKey* keys, const ParticleFrame* frames) {
  // Moving a particle down its block takes the whole record along.
  if (&source != this) std::memcpy(static_cast<void*>(this), &source, sizeof *this);
  const bool atRest = (source.flags & ParticleFlags::kAtRest) != 0;
  EvaluateKeys(dt, *this, keys, uint32_t{m.firstKey} + m.colourKeyCount);
  SelectFrame(dt, *this, m, frames);
  // A particle at rest keeps its position, velocity and side, but its life, keys and frame have
  // already advanced above.
  if (!atRest) {
    const float p[3] = {position[0], position[1], position[2]};
    const float v[3] = {velocity[0], velocity[1], velocity[2]};
    Integrate(p, v, acceleration, dt, drag, turbulence);
    if (m.alignment != 2 && m.alignment != 4) SideFromVelocity(*this);
  }
  StretchBySpeed(*this, m);
}
