/*
 * Reads an animation's channels and curves at a position of two frames and a fraction. Attach
 * picks an operation table by whether the animation has quantisation data, SetPosition then lets
 * that table fetch the key blocks of the two frames, and the channel functions read through the
 * sampler. The raw table reads key arrays straight from the animation and holds nothing; the
 * quantised one holds a use of each block until the next position or Detach. Curve readers stand
 * apart: they hold no blocks and read the same curve keys for both kinds of animation.
 */
#include "engine/animation/anim_sampler.h"

#include <cmath>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_record.h"

namespace {

// A stored 16384 reads as 1.0, so an int16 spans -2 to just under 2.
constexpr float kRawRotation = 1.0f / 16384.0f;
// A stored 32767 reads as 1.0 and -32767 as -1.0.
constexpr float kQuantised = 1.0f / 32767.0f;

// Needs an attached sampler, since anim is followed without a null check.
const omAnimation& Anim(const omAnimChannel& c) { return *c.sampler->anim; }

// Unused entries of both tables.
void NoMany(const omAnimChannel&, omAnimQuat*, uint32_t) {}
void NoVectors(const omAnimChannel&, omAnimVector*, uint32_t) {}
void NoScales(const omAnimChannel&, omAnimScale*, uint32_t) {}
float NoFloat(const omAnimChannel&) { return 0.0f; }
bool NoFlag(const omAnimChannel&) { return false; }
void Nothing(omAnimSampler&) {}
void NothingFrom(omAnimSampler&, const omAnimSampler&) {}

void Flags(const omAnimChannel& c, uint8_t* out, uint32_t count) {
  const omAnimation& a = Anim(c);
  // Flags lie frame by frame, one byte per channel: with 5 channels, frame 2 and first 1 the read
  // starts at byte 11. Only frameA counts, as flags are not blended.
  const uint8_t* keys = a.flagKeys.Get() + size_t{a.flagChannelCount} * c.sampler->frameA + c.first;
  for (uint32_t i = 0; i < count; ++i) out[i] = keys[i];
}

omAnimVector VectorBlend(const omAnimVector& a, const omAnimVector& b, float t) {
  return {omAnimLerp(a.x, b.x, t), omAnimLerp(a.y, b.y, t), omAnimLerp(a.z, b.z, t), 0.0f};
}

// Raw keys.

omAnimQuat RawQuat(const int16_t* keys, uint32_t perFrame, int32_t frame, uint32_t channel) {
  // Four values per track, all tracks of a frame together: with 10 tracks, frame 3 and channel 2
  // start at value 4 * 32 = 128. The product is taken in size_t, so a negative frame would become
  // a huge index; callers must pass a frame inside the animation.
  const int16_t* k = keys + 4 * (size_t{perFrame} * frame + channel);
  return {k[0] * kRawRotation, k[1] * kRawRotation, k[2] * kRawRotation, k[3] * kRawRotation};
}

omAnimVector RawVector(const float* keys, uint32_t perFrame, int32_t frame, uint32_t channel) {
  // The same layout as RawQuat but three floats per track; w is not stored and is returned as 0.
  const float* k = keys + 3 * (size_t{perFrame} * frame + channel);
  return {k[0], k[1], k[2], 0.0f};
}

omAnimQuat RawRotationLerp(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  const omAnimSampler& s = *c.sampler;
  return omAnimRotationLerp(RawQuat(a.rotationKeys.Get(), a.rotationTrackCount, s.frameA, c.first),
                            RawQuat(a.rotationKeys.Get(), a.rotationTrackCount, s.frameB, c.first), s.fraction);
}

omAnimQuat RawRotation(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  return RawQuat(a.rotationKeys.Get(), a.rotationTrackCount, c.sampler->frameA, c.first);
}

omAnimVector RawVectorLerp(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  const omAnimSampler& s = *c.sampler;
  return VectorBlend(RawVector(a.vectorKeys.Get(), a.vectorTrackCount, s.frameA, c.first),
                     RawVector(a.vectorKeys.Get(), a.vectorTrackCount, s.frameB, c.first), s.fraction);
}

omAnimVector RawVectorAt(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  return RawVector(a.vectorKeys.Get(), a.vectorTrackCount, c.sampler->frameA, c.first);
}

omAnimScale RawScaleLerp(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  const omAnimSampler& s = *c.sampler;
  const uint32_t n = a.scaleTrackCount;
  // Rotation and vector come from separate arrays that share the scale track index, and each half
  // is blended by its own rule.
  return {omAnimRotationLerp(RawQuat(a.scaleRotationKeys.Get(), n, s.frameA, c.first),
                             RawQuat(a.scaleRotationKeys.Get(), n, s.frameB, c.first), s.fraction),
          VectorBlend(RawVector(a.scaleVectorKeys.Get(), n, s.frameA, c.first),
                      RawVector(a.scaleVectorKeys.Get(), n, s.frameB, c.first), s.fraction)};
}

omAnimScale RawScale(const omAnimChannel& c) {
  const omAnimation& a = Anim(c);
  const uint32_t n = a.scaleTrackCount;
  return {RawQuat(a.scaleRotationKeys.Get(), n, c.sampler->frameA, c.first),
          RawVector(a.scaleVectorKeys.Get(), n, c.sampler->frameA, c.first)};
}

void RawFloatsLerp(const omAnimChannel& c, float* out, uint32_t count) {
  const omAnimation& a = Anim(c);
  const omAnimSampler& s = *c.sampler;
  const float* ka = a.floatKeys.Get() + size_t{a.floatChannelCount} * s.frameA + c.first;
  const float* kb = a.floatKeys.Get() + size_t{a.floatChannelCount} * s.frameB + c.first;
  // The count channels from first on are neighbours within a frame, so two pointers are enough for
  // the whole run.
  for (uint32_t i = 0; i < count; ++i) out[i] = omAnimLerp(ka[i], kb[i], s.fraction);
}

void RawFloats(const omAnimChannel& c, float* out, uint32_t count) {
  const omAnimation& a = Anim(c);
  const float* k = a.floatKeys.Get() + size_t{a.floatChannelCount} * c.sampler->frameA + c.first;
  for (uint32_t i = 0; i < count; ++i) out[i] = k[i];
}

// Quantised keys, from the decoded arrays of the blocks of frameA and
// frameB (entry (f mod 32, c) of each).

// A block without arrays (a frame past the blocks, or a set the cache could
// not give) reads as zero keys: the identity, the range offset, 0.
const int16_t kNoKeys[4] = {0, 0, 0, 0};

const int16_t* BlockEntry(const omAnimKeyBlock* block, uint32_t omAnimKeyBlock::*slot, uint32_t width,
                          uint32_t perFrame, int32_t frame, uint32_t channel) {
  // slot names the block member that locates the wanted key array, which lets one function serve
  // rotations, vectors, scales and floats.
  const int16_t* keys = block != nullptr ? block->Keys(block->*slot) : nullptr;
  // The four zeros cover the widest entry asked for, so callers can read k[0] to k[3] without a
  // test of their own.
  if (keys == nullptr) return kNoKeys;
  // A block covers 32 frames, so the frame is taken within its block: with width 4, 6 tracks,
  // frame 70 and channel 2 this is 4 * (6 * 6 + 2) = 152. A negative frame does not get here,
  // because BlockOfFrame gives it no block.
  return keys + width * (size_t{perFrame} * static_cast<uint32_t>(frame % 32) + channel);
}

omAnimQuat QuantQuat(const int16_t* k) {
  // Rounding to steps of 1/32767 leaves the length slightly off 1, so the quaternion is normalised
  // before it is used or blended.
  return omAnimNormalise({k[0] * kQuantised, k[1] * kQuantised, k[2] * kQuantised, k[3] * kQuantised});
}

// Reached only through the quantised table, which Attach and Assign choose when quantInfo is not
// null; that is why it is followed unchecked.
const omAnimQuantInfo& Info(const omAnimChannel& c) { return *Anim(c).quantInfo.Get(); }

omAnimQuat QuantRotationOf(const omAnimChannel& c, bool frameB) {
  const omAnimSampler& s = *c.sampler;
  const omAnimKeyBlock* block = frameB ? s.blockB : s.blockA;
  return QuantQuat(BlockEntry(block, &omAnimKeyBlock::rotationKeys, 4, static_cast<uint32_t>(Info(c).rotationCount),
                              frameB ? s.frameB : s.frameA, c.first));
}

omAnimVector QuantVectorOf(const omAnimChannel& c, bool frameB) {
  const omAnimSampler& s = *c.sampler;
  const omAnimQuantInfo& info = Info(c);
  const omAnimKeyBlock* block = frameB ? s.blockB : s.blockA;
  // Entries are four values wide although a vector uses three; a width of 3 would read the wrong
  // tracks.
  const int16_t* k = BlockEntry(block, &omAnimKeyBlock::vectorKeys, 4, static_cast<uint32_t>(info.vectorCount),
                                frameB ? s.frameB : s.frameA, c.first);
  // Each track names a range, and tracks may share one; a range is three offsets and three scales.
  // With scale 2 and offset 10, a key of 32767 gives 12, 0 gives 10 and -32767 gives 8.
  const uint32_t range = info.vectorRanges.Get()[c.first];
  const float* offset = info.rangeOffsets.Get() + 3 * range;
  const float* scale = info.rangeScales.Get() + 3 * range;
  return {k[0] * kQuantised * scale[0] + offset[0], k[1] * kQuantised * scale[1] + offset[1],
          k[2] * kQuantised * scale[2] + offset[2], 0.0f};
}

omAnimScale QuantScaleOf(const omAnimChannel& c, bool frameB) {
  const omAnimSampler& s = *c.sampler;
  const omAnimQuantInfo& info = Info(c);
  const omAnimKeyBlock* block = frameB ? s.blockB : s.blockA;
  const int32_t frame = frameB ? s.frameB : s.frameA;
  const int16_t* v = BlockEntry(block, &omAnimKeyBlock::scaleVectorKeys, 4, info.scaleCount, frame, c.first);
  const int16_t* q = BlockEntry(block, &omAnimKeyBlock::scaleRotationKeys, 4, info.scaleCount, frame, c.first);
  // Unlike vectors, scale vectors share one range and offset across the whole animation, so no
  // range index is looked up.
  return {QuantQuat(q),
          {v[0] * kQuantised * info.scaleVectorRange[0] + info.scaleVectorOffset[0],
           v[1] * kQuantised * info.scaleVectorRange[1] + info.scaleVectorOffset[1],
           v[2] * kQuantised * info.scaleVectorRange[2] + info.scaleVectorOffset[2], 0.0f}};
}

float QuantFloatOf(const omAnimChannel& c, bool frameB, uint32_t i) {
  const omAnimSampler& s = *c.sampler;
  const omAnimQuantInfo& info = Info(c);
  const omAnimKeyBlock* block = frameB ? s.blockB : s.blockA;
  const int16_t* k =
      BlockEntry(block, &omAnimKeyBlock::scalarKeys, 1, info.scalarCount, frameB ? s.frameB : s.frameA, c.first + i);
  // Floats have a common scale and no offset, so a missing block reads as exactly 0.
  return *k * kQuantised * info.scalarScale;
}

omAnimQuat QuantRotationLerp(const omAnimChannel& c) {
  // Each frame is decoded in full before blending, because the two may lie in different blocks:
  // frame 31 is entry 31 of block 0 and frame 32 is entry 0 of block 1.
  return omAnimRotationLerp(QuantRotationOf(c, false), QuantRotationOf(c, true), c.sampler->fraction);
}
omAnimQuat QuantRotation(const omAnimChannel& c) { return QuantRotationOf(c, false); }
omAnimVector QuantVectorLerp(const omAnimChannel& c) {
  return VectorBlend(QuantVectorOf(c, false), QuantVectorOf(c, true), c.sampler->fraction);
}
omAnimVector QuantVector(const omAnimChannel& c) { return QuantVectorOf(c, false); }
omAnimScale QuantScaleLerp(const omAnimChannel& c) {
  const omAnimScale a = QuantScaleOf(c, false);
  const omAnimScale b = QuantScaleOf(c, true);
  return {omAnimRotationLerp(a.rotation, b.rotation, c.sampler->fraction),
          VectorBlend(a.vector, b.vector, c.sampler->fraction)};
}
omAnimScale QuantScale(const omAnimChannel& c) { return QuantScaleOf(c, false); }
void QuantFloatsLerp(const omAnimChannel& c, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = omAnimLerp(QuantFloatOf(c, false, i), QuantFloatOf(c, true, i), c.sampler->fraction);
  }
}
void QuantFloats(const omAnimChannel& c, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = QuantFloatOf(c, false, i);
}

// Clears the pointers without releasing them, so it may run only on a sampler that holds no
// blocks; Attach and Assign call Detach first.
void QuantInit(omAnimSampler& s) { s.blockA = s.blockB = nullptr; }

void QuantShutdown(omAnimSampler& s) {
  omAnimBlockCache* cache = omAnimBlockCache::Layer();
  omAnimKeyBlock::Release(s.blockA, cache);
  omAnimKeyBlock::Release(s.blockB, cache);
  // Cleared so that a later shutdown does not give the same uses back twice.
  s.blockA = s.blockB = nullptr;
}

omAnimKeyBlock* BlockOfFrame(const omAnimSampler& s, int32_t frame) {
  const omAnimQuantInfo* info = s.anim->quantInfo.Get();
  if (info == nullptr || info->blocks.Get() == nullptr || frame < 0) return nullptr;
  // Frame 64 belongs to block 2; with a blockCount of 2 there is no such block, and null makes the
  // reads fall back to zero keys.
  const uint32_t index = static_cast<uint32_t>(frame) / 32;
  return index < info->blockCount ? info->blocks.Get() + index : nullptr;
}

void QuantSetFrames(omAnimSampler& s) {
  // Gives back the uses taken for the previous position before the pointers are overwritten;
  // without this those blocks would stay in use for good.
  QuantShutdown(s);
  omAnimBlockCache* cache = omAnimBlockCache::Layer();
  s.blockA = BlockOfFrame(s, s.frameA);
  s.blockB = BlockOfFrame(s, s.frameB);
  // Both sides are acquired even when they are the same block: frames 5 and 6 take two uses of
  // block 0, matching the two releases in QuantShutdown.
  omAnimKeyBlock::Acquire(s.blockA, cache);
  omAnimKeyBlock::Acquire(s.blockB, cache);
}

void QuantCopyFrom(omAnimSampler& s, const omAnimSampler& other) {
  omAnimBlockCache* cache = omAnimBlockCache::Layer();
  s.blockA = other.blockA;
  s.blockB = other.blockB;
  // The copy takes its own uses, so either sampler can move or detach without dropping the blocks
  // of the other. The old pointers are overwritten unreleased, which relies on Init having cleared
  // them.
  omAnimKeyBlock::Acquire(s.blockA, cache);
  omAnimKeyBlock::Acquire(s.blockB, cache);
}

// Curves.

float CurveKey(const omAnimCurveReader& r, int32_t frame, uint32_t i) {
  const omAnimation& a = *r.anim;
  // Curves lie frame by frame: with 12 channels, frame 2, channel 3 and i 1 this is key 2 * 12 + 3
  // + 1 = 28. The channel is not checked against the count.
  return a.curveKeys.Get()[size_t{a.CurveChannelCount()} * frame + r.channel + i];
}

float CurveLerpValue(const omAnimCurveReader& r) {
  return omAnimLerp(CurveKey(r, r.frameA, 0), CurveKey(r, r.frameB, 0), r.fraction);
}
void CurveLerpValues(const omAnimCurveReader& r, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    out[i] = omAnimLerp(CurveKey(r, r.frameA, i), CurveKey(r, r.frameB, i), r.fraction);
}
float AngleLerpValue(const omAnimCurveReader& r) {
  // Reads the same keys as the plain curve; only the blend function differs.
  return omAnimAngleLerp(CurveKey(r, r.frameA, 0), CurveKey(r, r.frameB, 0), r.fraction);
}
void AngleLerpValues(const omAnimCurveReader& r, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = omAnimAngleLerp(CurveKey(r, r.frameA, i), CurveKey(r, r.frameB, i), r.fraction);
  }
}
// Ignores frameB and the fraction, so it is right only when both frames are equal.
float FrameValue(const omAnimCurveReader& r) { return CurveKey(r, r.frameA, 0); }
void FrameValues(const omAnimCurveReader& r, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = CurveKey(r, r.frameA, i);
}

}  // namespace

// The initialisers go by position and must follow the field order of omAnimSamplerOps. Swapping
// RawRotationLerp and RawRotation would still compile, as their signatures match. The first four
// do nothing because raw keys need no blocks.
const omAnimSamplerOps RawSamplerOps = {
    Nothing,       Nothing,       NothingFrom, Nothing,   RawRotationLerp, NoMany,   RawRotation, NoMany,
    RawVectorLerp, NoVectors,     RawVectorAt, NoVectors, RawScaleLerp,    NoScales, RawScale,    NoScales,
    NoFloat,       RawFloatsLerp, NoFloat,     RawFloats, NoFlag,          Flags,
};

// Flags is the raw table's own function, since flags are read from the animation's flagKeys in
// both cases.
const omAnimSamplerOps QuantisedSamplerOps = {
    QuantInit,      QuantSetFrames, QuantCopyFrom,   QuantShutdown, QuantRotationLerp, NoMany,
    QuantRotation,  NoMany,         QuantVectorLerp, NoVectors,     QuantVector,       NoVectors,
    QuantScaleLerp, NoScales,       QuantScale,      NoScales,      NoFloat,           QuantFloatsLerp,
    NoFloat,        QuantFloats,    NoFlag,          Flags,
};

const omAnimCurveOps CurveLerpOps = {CurveLerpValue, CurveLerpValues};
const omAnimCurveOps AngleCurveLerpOps = {AngleLerpValue, AngleLerpValues};
const omAnimCurveOps CurveFrameOps = {FrameValue, FrameValues};

void omAnimSampler::Attach(const omAnimation* animation) {
  // Detach has to come first, while ops and the blocks still belong to the old animation. The old
  // frames and fraction remain but no blocks are fetched, so quantised channels read as zero keys
  // until SetPosition is called.
  Detach();
  anim = animation;
  if (anim == nullptr) return;
  ops = anim->quantInfo.IsNull() ? &RawSamplerOps : &QuantisedSamplerOps;
  ops->Init(*this);
}

void omAnimSampler::Detach() {
  // Shutdown runs before the fields are cleared, since it needs blockA and blockB to release them.
  // A second Detach finds ops null and skips it.
  if (ops != nullptr) ops->Shutdown(*this);
  ops = nullptr;
  anim = nullptr;
  blockA = blockB = nullptr;
}

void omAnimSampler::SetPosition(const omAnimPosition& position) {
  frameA = position.frameA;
  frameB = position.frameB;
  fraction = position.fraction;
  // Without an animation the position is only stored. A later Attach does not fetch blocks for it,
  // so SetPosition belongs after Attach.
  if (ops != nullptr) ops->SetFrames(*this);
}

void omAnimSampler::Assign(const omAnimSampler& other) {
  // Detach would otherwise clear the very animation about to be copied.
  if (&other == this) return;
  Detach();
  anim = other.anim;
  fraction = other.fraction;
  frameA = other.frameA;
  frameB = other.frameB;
  // From an empty sampler the position is still taken over, and ops stays null after Detach.
  if (anim == nullptr) return;
  ops = anim->quantInfo.IsNull() ? &RawSamplerOps : &QuantisedSamplerOps;
  ops->Init(*this);
  // Must follow Init, which clears the block pointers that CopyFrom then fills.
  ops->CopyFrom(*this, other);
}

omAnimCurveReader omAnimCurveReader::At(const omAnimation& animation, const omAnimPosition& position, uint32_t channel,
                                        bool angle) {
  omAnimCurveReader reader;
  // Only the address is kept, so the animation must outlive the reader.
  reader.anim = &animation;
  reader.fraction = position.fraction;
  reader.frameA = position.frameA;
  reader.frameB = position.frameB;
  reader.channel = channel;
  // Equal frames are tested before angle, because a single key needs no blend of either kind.
  reader.ops = position.frameA == position.frameB ? &CurveFrameOps : angle ? &AngleCurveLerpOps : &CurveLerpOps;
  return reader;
}

omAnimVector EvaluateMotionVector(const omAnimPosition& position, const omAnimation& animation, uint32_t descriptor) {
  omAnimVector out{0.0f, 0.0f, 0.0f, 0.0f};
  if ((descriptor & 0x00FF0000u) == 0) return out;
  // Present components take consecutive curves. Descriptor 0x000B0005 has x, y and angle: x reads
  // curve 5, y curve 6 and the angle curve 7, while z stays 0 and uses none.
  uint32_t channel = descriptor & 0xFFFFu;
  float* parts[3] = {&out.x, &out.y, &out.z};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    if ((descriptor & (0x10000u << axis)) != 0)
      *parts[axis] = omAnimCurveReader::At(animation, position, channel++).Value();
  }
  if ((descriptor & 0x80000u) != 0) out.w = omAnimCurveReader::At(animation, position, channel, true).Value();
  return out;
}

void ScanEventCurves(std::vector<AnimEventRecord>& events, const omAnimation& animation, const omAnimPosition& from,
                     const omAnimPosition& to, uint8_t byteTag, uint32_t direction, uint16_t tag) {
  const uint32_t count = animation.eventCurveCount;
  if (from == to || count == 0) return;
  // On the stack for the usual few curves.
  float small[2][64];
  // Declared outside the branch because a and b may point into it until the end of the scan.
  std::vector<float> large;
  float* a = small[0];
  float* b = small[1];
  // 64 curves still fit on the stack; 65 make a vector of 130 floats, with b starting at element
  // 65.
  if (count > 64) {
    large.resize(2 * size_t{count});
    a = large.data();
    b = a + count;
  }
  // Event curves are the first eventCurveCount curve channels, so both reads start at channel 0
  // and index i is also the curve's number. Each position is evaluated with its own frames and
  // fraction.
  omAnimCurveReader::At(animation, from, 0).Values(a, count);
  omAnimCurveReader::At(animation, to, 0).Values(b, count);
  const uint16_t* names = animation.curveNames.Get();
  const uint16_t* params = animation.eventCurveParams.Get();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = omAnimEventCode(a[i], b[i], direction == 1);
    // Code 4 means that no event fires for this curve; any other code is recorded.
    if (code == 4) continue;
    AnimEventRecord record{};
    record.eventId = names != nullptr ? names[i] : 0;  // the name of channel i
    record.param1 = params != nullptr ? params[i] : 0;
    // The parameters are two rows of count values, all param1 and then all param2: with 3 curves,
    // curve 1 uses params[1] and params[4].
    record.param2 = params != nullptr ? params[count + i] : 0;
    record.tag = tag;
    record.value = b[i];
    record.code = code;
    record.byteTag = byteTag;
    // Only direction 0 counts as forward, while the crossing test above is told only whether
    // direction is 1.
    record.forward = direction == 0 ? 1 : 0;
    record.weight = 1.0f;
    record.localWeight = -1.0f;
    events.push_back(record);
  }
}
