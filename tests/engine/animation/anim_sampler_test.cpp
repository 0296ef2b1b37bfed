/*
 * Builds small animations by hand in arena memory and compares what samplers, curve readers and
 * event scans answer with values worked out on paper. Raw animations can be read as soon as a
 * sampler is attached and positioned. Quantised ones go through the block cache: setting a
 * position acquires the key blocks under its two frames, a drain decodes them, and detaching gives
 * the references back. The quantised fixture extends the raw one, so both share the arena and its
 * list of blocks to free.
 */
#include "engine/animation/anim_sampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_record.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/animation/anim_bits.h"

namespace {

class AnimSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    // Blocks go back while the arena still runs; after Stop there is no arena to return them to.
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Zeroed arena memory holding values.
  template <class T>
  T* New(const std::vector<T>& values) {
    return Zeroed<T>(values.size(), values.data());
  }
  // The 16 extra bytes are zeroed too, so a read slightly past the last value finds zeros, and a
  // count of 0 still asks for a block of non-zero size.
  template <class T>
  T* Zeroed(size_t count, const T* values = nullptr) {
    void* block = ResourceArena::Get()->Allocate(count * sizeof(T) + 16);
    std::memset(block, 0, count * sizeof(T) + 16);
    if (values != nullptr) std::memcpy(block, values, count * sizeof(T));
    blocks_.push_back(block);
    return static_cast<T*>(block);
  }

  // Three frames of raw keys: two vector and two rotation tracks, one scale
  // track, two float channels, two flag channels, one event curve and two
  // further curves.
  omAnimation* RawAnimation() {
    // Keys are stored frame by frame, with all tracks of a frame side by side: vector track 1 in
    // frame 2 starts at float (2 x 2 + 1) x 3 = 15, which is 12, 22, 32.
    omAnimation* a = Zeroed<omAnimation>(1);
    a->frameCount = 3;
    a->duration = 0.1f;
    a->vectorTrackCount = 2;
    a->rotationTrackCount = 2;
    a->scaleTrackCount = 1;
    a->floatChannelCount = 2;
    a->flagChannelCount = 2;
    a->eventCurveCount = 1;
    a->curveCount = 2;
    a->vectorKeys = New<float>({0, 0, 0, 10, 20, 30, 1, 2, 3, 11, 21, 31, 2, 4, 6, 12, 22, 32});
    // A component is n / 16384. Track 0 turns about z by 0, 90 and 180 degrees (11585 / 16384 is
    // about 0.7071); track 1 is the identity except for w = 0.5 in frame 0.
    a->rotationKeys = New<int16_t>({0, 0, 0,     16384, 0, 0, 0, 8192,  // frame 0: the second not unit
                                    0, 0, 11585, 11585, 0, 0, 0, 16384, 0, 0, 16384, 0, 0, 0, 0, 16384});
    a->scaleRotationKeys = New<int16_t>({0, 0, 0, 16384, 0, 0, 0, 16384, 0, 0, 0, 16384});
    a->scaleVectorKeys = New<float>({1, 1, 1, 2, 2, 2, 3, 3, 3});
    a->floatKeys = New<float>({0.5f, -1, 1.5f, -2, 2.5f, -3});
    a->flagKeys = New<uint8_t>({1, 0, 0, 1, 1, 1});
    // Per frame: the event curve, then a plain curve and an angle curve.
    a->curveKeys = New<float>({0.2f, 5, 3.0f, 1.7f, 6, -3.0f, 1.9f, 7, -3.0f});
    // One name per curve with the event curve first, so 41 is the id its events carry.
    a->curveNames = New<uint16_t>({41, 42, 43});
    a->eventCurveParams = New<uint16_t>({7, 9});
    // No loader runs here, so the ready flag is set by hand.
    a->animFlags = omAnimation::kReady;
    return a;
  }

  std::vector<void*> blocks_;
};

TEST_F(AnimSamplerTest, RawKeysAtAndBetweenFrames) {
  omAnimation* a = RawAnimation();
  omAnimSampler s;
  s.Attach(a);
  EXPECT_EQ(s.ops, &RawSamplerOps);
  // A position is two frames and the weight of the second. In the last case 11 + 0.25 x (12 - 11)
  // = 11.25 and -2 + 0.25 x (-3 + 2) = -2.25; weight 1 must give the second frame exactly.
  struct Case {
    omAnimPosition at;
    omAnimVector vector;  // channel 1
    float floats[2];
    omAnimVector scale;
  } cases[] = {
      {{0, 1, 0.0f}, {10, 20, 30, 0}, {0.5f, -1}, {1, 1, 1, 0}},
      {{0, 1, 1.0f}, {11, 21, 31, 0}, {1.5f, -2}, {2, 2, 2, 0}},
      {{1, 2, 0.25f}, {11.25f, 21.25f, 31.25f, 0}, {1.75f, -2.25f}, {2.25f, 2.25f, 2.25f, 0}},
  };
  for (const Case& c : cases) {
    s.SetPosition(c.at);
    const omAnimVector v = s.ops->VectorLerp(s.Channel(1));
    EXPECT_FLOAT_EQ(v.x, c.vector.x);
    EXPECT_FLOAT_EQ(v.z, c.vector.z);
    EXPECT_EQ(v.w, 0.0f);
    float floats[2];
    s.ops->FloatsLerp(s.Channel(0), floats, 2);
    EXPECT_FLOAT_EQ(floats[0], c.floats[0]);
    EXPECT_FLOAT_EQ(floats[1], c.floats[1]);
    EXPECT_FLOAT_EQ(s.ops->ScaleLerp(s.Channel(0)).vector.y, c.scale.y);
  }
  // A single frame reads frameA as stored: the raw rotation n / 16384 is
  // not renormalised; the blend normalises.
  s.SetPosition({0, 0, 0.0f});
  EXPECT_FLOAT_EQ(s.ops->Rotation(s.Channel(1)).w, 0.5f);
  s.SetPosition({0, 1, 0.0f});
  EXPECT_FLOAT_EQ(s.ops->RotationLerp(s.Channel(1)).w, 1.0f);
  s.SetPosition({1, 2, 0.5f});
  const omAnimQuat half = s.ops->RotationLerp(s.Channel(0));
  // Halfway from 90 to 180 degrees is 135, so z is sin(67.5 degrees), or sin(3 pi / 8). At the
  // midpoint a normalised linear blend and a spherical one agree, so this does not tell them
  // apart.
  EXPECT_NEAR(half.z, std::sin(3 * M_PI / 8), 2e-3);
  s.SetPosition({2, 2, 0.0f});
  uint8_t flags[2];
  s.ops->Flags(s.Channel(0), flags, 2);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  float copy[2];
  s.ops->Floats(s.Channel(0), copy, 2);
  EXPECT_EQ(copy[1], -3.0f);

  omAnimSampler t;
  // Assign carries the ops and the position over: t reads frame 2 of track 0, which is 2, 4, 6,
  // without a SetPosition of its own.
  t.Assign(s);
  EXPECT_EQ(t.ops, &RawSamplerOps);
  EXPECT_EQ(t.frameA, 2);
  EXPECT_EQ(t.ops->Vector(t.Channel(0)).y, 4.0f);
}

TEST_F(AnimSamplerTest, CurvesMotionVectorAndEvents) {
  omAnimation* a = RawAnimation();
  // Angle curve (channel 2) from 3.0 to -3.0 goes through pi.
  EXPECT_NEAR(omAnimCurveReader::At(*a, {0, 1, 0.5f}, 2, true).Value(), 3.0f + 0.5f * 0.2831853f, 1e-5f);
  // Without the angle flag the same keys blend as plain numbers, (3.0 - 3.0) / 2 = 0. With it the
  // short way round is 2 pi - 6 = 0.2831853, half of which is added to 3.0.
  EXPECT_NEAR(omAnimCurveReader::At(*a, {0, 1, 0.5f}, 2).Value(), 0.0f, 1e-6f);
  // Both frames are 1, so the weight 0.7 changes nothing.
  EXPECT_FLOAT_EQ(omAnimCurveReader::At(*a, {1, 1, 0.7f}, 1).Value(), 6.0f);

  // The low bits of a descriptor give the first curve channel and the high bits the components
  // present, which take consecutive channels. 0x50000 | 1 reads x from channel 1, (6 + 7) / 2 =
  // 6.5, and z from channel 2, not 3, because the absent y uses up no channel. Descriptor 0 yields
  // zeros.
  struct Motion {
    uint32_t descriptor;
    omAnimPosition at;
    omAnimVector expected;
  } motions[] = {
      {0, {0, 1, 0.5f}, {0, 0, 0, 0}},
      {0x80000u | 2, {0, 1, 0.5f}, {0, 0, 0, 3.0f + 0.5f * 0.2831853f}},  // the angle alone, first channel
      {0x50000u | 1, {1, 2, 0.5f}, {6.5f, 0, -3.0f, 0}},                  // x and z from channels 1 and 2
      {0x10000u | 1, {2, 2, 0.0f}, {7, 0, 0, 0}},
  };
  for (const Motion& m : motions) {
    const omAnimVector v = EvaluateMotionVector(m.at, *a, m.descriptor);
    EXPECT_NEAR(v.x, m.expected.x, 1e-5f) << m.descriptor;
    EXPECT_NEAR(v.y, m.expected.y, 1e-5f) << m.descriptor;
    EXPECT_NEAR(v.z, m.expected.z, 1e-5f) << m.descriptor;
    EXPECT_NEAR(v.w, m.expected.w, 1e-5f) << m.descriptor;
  }

  // The event curve rises from 0.2 to 1.7: code 3 forwards, nothing back.
  std::vector<AnimEventRecord> events;
  ScanEventCurves(events, *a, {0, 0, 0.0f}, {1, 1, 0.0f}, 5, 0, 77);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 41);
  EXPECT_EQ(events[0].param1, 7);
  EXPECT_EQ(events[0].param2, 9);
  EXPECT_EQ(events[0].tag, 77);
  EXPECT_EQ(events[0].byteTag, 5);
  EXPECT_EQ(events[0].code, 3u);
  EXPECT_EQ(events[0].forward, 1);
  EXPECT_FLOAT_EQ(events[0].value, 1.7f);
  EXPECT_EQ(events[0].weight, 1.0f);
  EXPECT_EQ(events[0].localWeight, -1.0f);
  events.clear();
  // The same rise scanned backwards, and then a scan whose start and end are the same position,
  // must both report nothing.
  ScanEventCurves(events, *a, {0, 0, 0.0f}, {1, 1, 0.0f}, 5, 1, 77);
  ScanEventCurves(events, *a, {1, 2, 0.5f}, {1, 2, 0.5f}, 5, 0, 77);
  EXPECT_TRUE(events.empty());
}

// A quantised animation of 40 frames: two blocks, one vector channel with
// its range and one scalar, each block constant at its own values.
class AnimQuantisedSamplerTest : public AnimSamplerTest {
 protected:
  // The base SetUp comes first because Zeroed and New need the running arena. Frames 0 to 31
  // belong to block 0 and 32 to 39 to block 1.
  void SetUp() override {
    AnimSamplerTest::SetUp();
    cache_ = new omAnimBlockCache();
    omAnimBlockCache::SetLayer(cache_);
    anim_ = Zeroed<omAnimation>(1);
    anim_->frameCount = 40;
    anim_->vectorTrackCount = 1;
    anim_->floatChannelCount = 1;
    anim_->animFlags = omAnimation::kQuantised | omAnimation::kReady;
    info_ = Zeroed<omAnimQuantInfo>(1);
    info_->frameCount = 40;
    info_->vectorCount = 1;
    info_->scalarCount = 1;
    info_->scalarScale = 4.0f;
    // The channel uses range 1, offsets 10, 20, 30 and scales 2. Range 0 is there so that ignoring
    // the index would give visibly different values.
    info_->vectorRanges = New<uint8_t>({1});
    info_->rangeOffsets = New<float>({0, 0, 0, 10, 20, 30});
    info_->rangeScales = New<float>({1, 1, 1, 2, 2, 2});
    info_->blockCount = 2;
    keyBlocks_ = Zeroed<omAnimKeyBlock>(2);
    info_->blocks = keyBlocks_;
    const int32_t x[2] = {0, 8191};  // 0 and about 0.5
    for (int b = 0; b < 2; ++b) {
      // The vector's x and the scalar get the block's value, y and z get 0. The zero bits after
      // each add no change per frame, so a block reads the same at any of its frames.
      anim_test::BitWriter main;
      main.Z15(x[b]);
      main.Z15(0);
      main.Z15(0);
      main.Bits(0, 3);
      main.Z15(x[b]);
      main.Bit(0);
      const std::vector<uint8_t> data = anim_test::Block(main, {});
      // Set by hand here; for a loaded set the bulk fix-up fills in the owner.
      keyBlocks_[b].owner = info_;
      keyBlocks_[b].data = New<uint8_t>(data);
      keyBlocks_[b].compressedSize = static_cast<uint32_t>(data.size());
    }
    anim_->quantInfo = info_;
  }
  void TearDown() override {
    // The layer is withdrawn before the cache it points to is deleted, and the arena stops last,
    // the reverse of SetUp.
    omAnimBlockCache::SetLayer(nullptr);
    delete cache_;
    AnimSamplerTest::TearDown();
  }

  omAnimBlockCache* cache_ = nullptr;
  omAnimation* anim_ = nullptr;
  omAnimQuantInfo* info_ = nullptr;
  omAnimKeyBlock* keyBlocks_ = nullptr;
};

TEST_F(AnimQuantisedSamplerTest, BlocksAreAcquiredDecodedAndSampled) {
  omAnimSampler s;
  s.Attach(anim_);
  EXPECT_EQ(s.ops, &QuantisedSamplerOps);
  // Frames 31 and 32 lie on either side of the block boundary, so each block gets one reference.
  // Their keys are not there until the drain.
  s.SetPosition({31, 32, 0.5f});
  EXPECT_EQ(keyBlocks_[0].refCount, 1);
  EXPECT_EQ(keyBlocks_[1].refCount, 1);
  EXPECT_EQ(keyBlocks_[0].state, omAnimKeyBlock::kQueued);
  cache_->Drain();
  EXPECT_EQ(cache_->ResidentCount(), 2u);
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(keyBlocks_[b].state, omAnimKeyBlock::kResident | omAnimKeyBlock::kDecoded);
  }
  // x = n / 32767 x 2 + 10 of range 1; the scalar n / 32767 x 4.
  const float half = 16382.0f / 32767.0f;  // 8191 / 16383 stored as 16382
  // Frame 31 gives x = 10 and frame 32 about 10.9999, so halfway is about 10.49995.
  const omAnimVector v = s.ops->VectorLerp(s.Channel(0));
  EXPECT_NEAR(v.x, 10.0f + 0.5f * half * 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(v.y, 20.0f);
  EXPECT_FLOAT_EQ(v.z, 30.0f);
  float f;
  s.ops->FloatsLerp(s.Channel(0), &f, 1);
  EXPECT_NEAR(f, 0.5f * half * 4.0f, 1e-5f);

  // Both positions in block 1: block 0 returns to 0 and is queued, stays
  // resident until taken back; a copy holds block 1 twice over.
  s.SetPosition({35, 35, 0.0f});
  EXPECT_EQ(keyBlocks_[0].refCount, 0);
  EXPECT_EQ(keyBlocks_[1].refCount, 2);
  omAnimSampler copy;
  copy.Assign(s);
  // The copy takes two references of its own, one per frame, so detaching it leaves those of s in
  // place.
  EXPECT_EQ(keyBlocks_[1].refCount, 4);
  EXPECT_NEAR(copy.ops->Vector(copy.Channel(0)).x, 10.0f + half * 2.0f, 1e-5f);
  copy.Detach();
  s.Detach();
  EXPECT_EQ(keyBlocks_[1].refCount, 0);
  cache_->Evict(&keyBlocks_[0]);
  cache_->Evict(&keyBlocks_[1]);
  EXPECT_EQ(cache_->ResidentCount(), 0u);
  EXPECT_EQ(keyBlocks_[0].state, 0u);
  EXPECT_EQ(keyBlocks_[1].state, 0u);
  EXPECT_EQ(keyBlocks_[1].vectorKeys, 0u);
}

TEST_F(AnimQuantisedSamplerTest, ReleasedBeforeTheDrainStaysUndecoded) {
  omAnimSampler s;
  s.Attach(anim_);
  s.SetPosition({3, 4, 0.5f});
  s.Detach();
  EXPECT_EQ(keyBlocks_[0].refCount, 0);
  std::vector<omAnimKeyBlock*> posted;
  // Given a callback, Drain hands over the blocks to decode instead of decoding them itself. Block
  // 0 lost both references while queued, so it is dropped from the queue and its state returns to
  // 0.
  cache_->Drain([&](omAnimKeyBlock* block) { posted.push_back(block); });
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(keyBlocks_[0].state, 0u);
  EXPECT_EQ(cache_->ResidentCount(), 0u);

  // A queued block that is evicted leaves the pending list.
  s.Attach(anim_);
  s.SetPosition({33, 33, 0.0f});
  // Acquired directly rather than through a sampler, so the test has to release this reference
  // itself further down.
  omAnimKeyBlock::Acquire(&keyBlocks_[0], cache_);
  cache_->Evict(&keyBlocks_[1]);
  EXPECT_EQ(keyBlocks_[1].state, 0u);
  cache_->Drain([&](omAnimKeyBlock* block) { posted.push_back(block); });
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], &keyBlocks_[0]);
  posted[0]->Decode();
  EXPECT_EQ(keyBlocks_[0].state, omAnimKeyBlock::kResident | omAnimKeyBlock::kDecoded);
  omAnimKeyBlock::Release(&keyBlocks_[0], cache_);
  s.Detach();
}

TEST_F(AnimQuantisedSamplerTest, BlocksWithoutKeysReadAsZeroKeys) {
  // A frame past the blocks and a block that was never given a set read as
  // zero keys (the range offset, 0) instead of through a null array.
  omAnimSampler s;
  s.Attach(anim_);
  // Frame 64 would be in block 64 / 32 = 2, but the blocks are 0 and 1.
  s.SetPosition({64, 64, 0.0f});
  EXPECT_EQ(s.blockA, nullptr);
  omAnimVector v = s.ops->Vector(s.Channel(0));
  EXPECT_EQ(v.x, 10.0f);
  EXPECT_EQ(v.z, 30.0f);
  s.SetPosition({3, 3, 0.0f});  // acquired, not drained
  v = s.ops->Vector(s.Channel(0));
  EXPECT_EQ(v.y, 20.0f);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  float f = 1.0f;
  s.ops->Floats(s.Channel(0), &f, 1);
  EXPECT_EQ(f, 0.0f);
}

}  // namespace
