// libFuzzer target for AnimationSet parts: the first byte is the number of
// Animation records (1 to 4), then the records (184 bytes each), then the
// bulk part. A set is either refused or fixed up with every array inside
// the part; an accepted set is then read through the samplers (its
// quantised blocks decoded through the block cache), the curve readers and
// the event scan at frames across every animation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_sampler.h"
#include "engine/animation/anim_set.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr uint32_t kNames = 16;

void Read(const omAnimation& a) {
  const omAnimPosition positions[3] = {{0, 0, 0.0f},
                                       omAnimPositionToFrames(0.4f, static_cast<float>(a.frameCount), 0),
                                       {a.frameCount - 1, a.frameCount - 1, 0.0f}};
  omAnimSampler sampler;
  sampler.Attach(&a);
  for (const omAnimPosition& p : positions) {
    sampler.SetPosition(p);
    omAnimBlockCache::Layer()->Drain();
    volatile float sink = 0.0f;
    for (uint32_t c = 0; c < a.rotationTrackCount; ++c) sink = sink + sampler.ops->RotationLerp(sampler.Channel(c)).w;
    for (uint32_t c = 0; c < a.vectorTrackCount; ++c) sink = sink + sampler.ops->VectorLerp(sampler.Channel(c)).x;
    for (uint32_t c = 0; c < a.scaleTrackCount; ++c) sink = sink + sampler.ops->ScaleLerp(sampler.Channel(c)).vector.y;
    std::vector<float> floats(a.floatChannelCount);
    sampler.ops->FloatsLerp(sampler.Channel(0), floats.data(), a.floatChannelCount);
    std::vector<uint8_t> flags(a.flagChannelCount);
    sampler.ops->Flags(sampler.Channel(0), flags.data(), a.flagChannelCount);
    std::vector<float> curves(a.CurveChannelCount());
    omAnimCurveReader::At(a, p, 0).Values(curves.data(), a.CurveChannelCount());
  }
  std::vector<AnimEventRecord> events;
  ScanEventCurves(events, a, positions[0], positions[2], 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  omAnimBlockCache::SetLayer(new omAnimBlockCache());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint32_t animCount = 1 + data[0] % 4;
  if (size < 1 + size_t{animCount} * sizeof(omAnimation)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* main = static_cast<uint8_t*>(arena->Allocate(AnimSetSymbolBytes(kNames) + animCount * kAnimRecordStride));
  const size_t bulkBytes = size - 1 - size_t{animCount} * sizeof(omAnimation);
  auto* bulk = static_cast<uint8_t*>(arena->Allocate(bulkBytes + 16));
  if (main == nullptr || bulk == nullptr) std::abort();
  uint16_t symbols[kNames];
  for (uint32_t i = 0; i < kNames; ++i) symbols[i] = static_cast<uint16_t>(1000 + i);
  std::memcpy(main, symbols, sizeof symbols);
  for (uint32_t i = 0; i < animCount; ++i) {
    omAnimation* record = AnimSetRecord(main, kNames, i);
    std::memcpy(record, data + 1 + i * sizeof(omAnimation), sizeof(omAnimation));
    // The slots are the fix-up's to fill.
    std::memset(reinterpret_cast<uint8_t*>(record) + 80, 0, 96);
    record->animFlags &= ~omAnimation::kReady;
  }
  std::memcpy(bulk, data + 1 + animCount * sizeof(omAnimation), bulkBytes);
  std::string reason;
  if (AnimSetFixUpBulk(main, animCount, kNames, symbols, bulk, static_cast<uint32_t>(bulkBytes), &reason)) {
    for (uint32_t i = 0; i < animCount; ++i) Read(*AnimSetRecord(main, kNames, i));
    AnimSetUnloadBulk(main, animCount, kNames);
  }
  TakeAnimLogLines();
  arena->Free(bulk);
  arena->Free(main);
  return 0;
}
