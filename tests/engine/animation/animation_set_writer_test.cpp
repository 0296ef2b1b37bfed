/*
 * Checks that animations laid out by the set writer come back through the engine's loader and
 * readers with the values they were given. Two builders make a raw and a quantised animation; the
 * fixture writes them as a pack to a temporary folder, mounts it as an overlay and runs the
 * resource queue. The loaded records are then read through samplers, curve readers and plain table
 * bytes. Key blocks of the quantised one go through a cache that the fixture installs and the test
 * drains before sampling. A second test hands altered parameters straight to the builder and
 * expects a refusal with its reason.
 */
#include "tools/modelblocks/animation_set_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_sampler.h"
#include "engine/animation/anim_set_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace {

using modelblocks::AnimationParams;
using modelblocks::AnimationSetParams;

constexpr uint32_t kWalkFrames = 4;
// The first block thus holds 32 frames, and a loop over all frames crosses the border between
// frames 31 and 32.
constexpr uint32_t kTurnFrames = 40;  // two key blocks, the second of 8 frames

// "Walk": raw, vector tracks on bones 3 and 1 (bone 2 has none), a
// rotation track, a flag and a float channel, an event curve, a motion
// curve and a contact with a reference bone.
AnimationParams Walk() {
  AnimationParams a;
  a.name = "Walk";
  a.duration = 0.1f;
  a.frameCount = kWalkFrames;
  // An index into vectorTracks, so it means "Root" and not bone 1 as such.
  a.motionTranslationTrack = 1;
  // The tracks are deliberately not in bone order: track 0 drives bone 3 and track 1 bone 1, so a
  // reader that confuses track and bone numbers gets wrong values.
  a.vectorTracks = {{"Leg", 3, {}}, {"Root", 1, {}}};
  a.rotationTracks = {{"Root", 1, {}}};
  a.flagChannels = {{"GearVisible", 2, {1, 1, 0, 0}}};
  a.floatChannels = {{"GearDoorBulge", "", 5, {0.0f, 0.25f, 0.5f, 1.0f}, 2}};
  a.eventCurves = {{"CanopyLocked", "Canopy", "Lock", {0, 0, 1, 1}}};
  a.curves = {{"MotionZ", "", "", {0, 0.5f, 1.0f, 1.5f}}};
  for (uint32_t f = 0; f < kWalkFrames; ++f) {
    a.vectorTracks[0].keys.push_back({1.0f * f, 2.0f, 3.0f});
    a.vectorTracks[1].keys.push_back({0.0f, 0.0f, 0.5f * f});
    // A quaternion holds half the angle, so frame f is turned by 0.5 * f radians.
    const float half = 0.25f * f;  // turns about y
    a.rotationTracks[0].keys.push_back({0.0f, std::sin(half), 0.0f, std::cos(half)});
  }
  a.contacts = {{"FootLeft", "Leg", {{0.0f, 1.0f}, {0.05f, 0.0f}}, {{0.02f, {1, 2, 3}, {0, 0, 0, 1}}}}};
  return a;
}

// "Turn": quantised and additive, one track of each kind and a float
// channel, moving smoothly over two blocks.
AnimationParams Turn() {
  AnimationParams a;
  a.name = "Turn";
  // Forty frames have 39 steps between them, here at 30 steps a second.
  a.duration = 39.0f / 30.0f;
  a.frameCount = kTurnFrames;
  a.quantised = true;
  a.additive = true;
  a.vectorTracks = {{"Body", 0, {}}};
  a.rotationTracks = {{"Body", 0, {}}};
  a.scaleTracks = {{"Body", 0, {}, {}}};
  a.floatChannels = {{"GearDoorBulge", "", 0, {}}};
  a.flagChannels = {{"GearVisible", 0, {}}};
  for (uint32_t f = 0; f < kTurnFrames; ++f) {
    const float t = static_cast<float>(f) / (kTurnFrames - 1);
    // x is linear, y constant and z curved. The constant y gives the quantiser a range of zero,
    // which must still read back as -2.
    a.vectorTracks[0].keys.push_back({10.0f * t, -2.0f, 4.0f - 8.0f * t * t});
    a.rotationTracks[0].keys.push_back({0.0f, std::sin(0.6f * t), 0.0f, std::cos(0.6f * t)});
    a.scaleTracks[0].rotations.push_back({0.0f, 0.0f, 0.0f, 1.0f});
    a.scaleTracks[0].vectors.push_back({1.0f + t, 1.0f, 1.0f});
    a.floatChannels[0].keys.push_back(3.0f * t);
    // The flag changes at frame 20, inside the first block, so the change is not hidden by the
    // block border.
    a.flagChannels[0].keys.push_back(f >= 20 ? 1 : 0);
  }
  return a;
}

// Starts the file system, resource system, symbol table and block cache that a mounted pack needs.
// The two resource type objects are members, so they exist before SetUp and outlast TearDown.
class AnimationSetWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    cache_ = new omAnimBlockCache();
    omAnimBlockCache::SetLayer(cache_);
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    // The node may be null if an assertion ended SetUp early. It is released while the resource
    // system still runs, and the cache is uninstalled before it is deleted so that the layer
    // pointer never dangles.
    if (node_ != nullptr) node_->Release();
    omAnimBlockCache::SetLayer(nullptr);
    delete cache_;
    oSymbolTable::ReleaseGlobal();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  ResourceOverlay* Mount(const modelblocks::ModelPackParams& params, const std::string& file) {
    PackWriterOutput out;
    std::string error;
    EXPECT_TRUE(modelblocks::WriteModelPack(params, out, &error)) << error;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + file).c_str()));
    ResourceOverlay* overlay = MountOverlay(node_, 1, normalised.Text());
    // Runs the queued load, so a test can look at the overlay's state as soon as Mount returns.
    ResourceManager::Get()->ProcessQueue();
    return overlay;
  }
  void Unmount(ResourceOverlay* overlay) {
    // The address passed is that of the local parameter, so the caller's own pointer keeps its old
    // value and must not be used afterwards.
    UnmountOverlay(node_, 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
  }
  static const char* Text(uint16_t symbol) { return oSymbolTable::Global()->GetText(symbol); }
  bool Known(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    // Looks the text up without interning it, since interning would create the very symbol being
    // asked about. A result of 0 means it is not in the table.
    return table->Find(text, table->Hash(text)) != 0;
  }

  test_support::TempFolder temp_{"engine_animation_set_writer_test_"};
  omAnimSetResourceType setType_;
  omAnimationResourceType animationType_;
  omAnimBlockCache* cache_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
};

// A written pack loads through the set's own steps: each animation is its
// own "mani" resource and reads back what was written through the samplers
// and curve readers.
TEST_F(AnimationSetWriterTest, AWrittenSetLoadsAndEveryAnimationReadsBackItsKeys) {
  modelblocks::ModelPackParams pack;
  pack.animationSets = {{"HullAnims", {Walk(), Turn()}}};
  ResourceOverlay* overlay = Mount(pack, "anims");
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef walkRef(oStringA("Walk:mani"), node_);
  ResourceRef turnRef(oStringA("Turn:mani"), node_);
  ASSERT_TRUE(walkRef.HasData());
  ASSERT_TRUE(turnRef.HasData());
  const auto& walk = *reinterpret_cast<const omAnimation*>(walkRef.DataAddress());
  const auto& turn = *reinterpret_cast<const omAnimation*>(turnRef.DataAddress());
  // The records lie one behind the other in the order of the set, 192 bytes apart.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&turn) - reinterpret_cast<const uint8_t*>(&walk), 192);
  for (const omAnimation* a : {&walk, &turn}) ASSERT_NE(a->animFlags & omAnimation::kReady, 0u);
  EXPECT_EQ(walk.animFlags & ~omAnimation::kReady, omAnimation::kHasContacts);
  EXPECT_EQ(turn.animFlags & ~omAnimation::kReady, omAnimation::kQuantised | omAnimation::kAdditive);

  // Raw: names, the translation table over bones 1 to 3, exact keys.
  EXPECT_STREQ(Text(walk.vectorTrackNames.Get()[0]), "Leg");
  EXPECT_STREQ(Text(walk.floatChannelNames.Get()[1]), "GearDoorBulge");
  EXPECT_STREQ(Text(walk.curveNames.Get()[0]), "CanopyLocked");
  EXPECT_STREQ(Text(walk.eventCurveParams.Get()[1]), "Lock");
  EXPECT_EQ(walk.translationBones[0], 1);
  EXPECT_EQ(walk.translationBones[1], 3);
  // The table starts at bone 1: bone 1 has track 1 (Root), bone 2 has none and bone 3 has track 0
  // (Leg).
  EXPECT_EQ(walk.translationTable.Get()[0], 1);
  EXPECT_EQ(walk.translationTable.Get()[1], 255);
  EXPECT_EQ(walk.translationTable.Get()[2], 0);
  EXPECT_EQ(walk.motionTranslationTrack, 1);
  EXPECT_EQ(walk.flagMap.Get()[0], 2);
  EXPECT_EQ(walk.floatMap.Get()[0], 2);  // the bone, then the skeleton's channel
  EXPECT_EQ(walk.floatMap.Get()[1], 5);
  const uint16_t motionZ = oSymbolTable::Global()->Find("MotionZ", oSymbolTable::Global()->Hash("MotionZ"));
  EXPECT_EQ(omAnimation::FindCurve(walk, motionZ), 0);

  omAnimSampler raw;
  raw.Attach(&walk);
  // Halfway between frames 1 and 2. Leg's x equals the frame number, so the interpolated value is
  // 1.5.
  raw.SetPosition({1, 2, 0.5f});
  const omAnimVector leg = raw.ops->VectorLerp(raw.Channel(0));
  EXPECT_FLOAT_EQ(leg.x, 1.5f);
  EXPECT_FLOAT_EQ(leg.y, 2.0f);
  // This read does not interpolate: it gives the key of frame 1, whose half angle is 0.25. The
  // tolerance is one step of the 16-bit components, in which 1.0 is 16384.
  const omAnimQuat q = raw.ops->Rotation(raw.Channel(0));
  EXPECT_NEAR(q.y, std::sin(0.25f), 1.0f / 16384.0f);
  EXPECT_NEAR(q.w, std::cos(0.25f), 1.0f / 16384.0f);
  float bulge = 0;
  raw.ops->FloatsLerp(raw.Channel(0), &bulge, 1);
  // Midway between the keys 0.25 and 0.5.
  EXPECT_FLOAT_EQ(bulge, 0.375f);
  uint8_t visible = 0;
  raw.ops->Flags(raw.Channel(0), &visible, 1);
  // Flags are not blended either: frame 1 has 1 and frame 2 has 0, and the earlier frame counts.
  EXPECT_EQ(visible, 1);
  raw.Detach();
  EXPECT_FLOAT_EQ(omAnimCurveReader::At(walk, {3, 3, 0.0f}, 1).Value(), 1.5f);
  std::vector<AnimEventRecord> events;
  // The event curve reads 0, 0, 1, 1, so its only rise lies between frames 1 and 2 and the scan
  // gives exactly one event.
  ScanEventCurves(events, walk, {1, 1, 0.0f}, {2, 2, 0.0f}, 0, 0, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_STREQ(Text(events[0].eventId), "CanopyLocked");
  EXPECT_STREQ(Text(events[0].param1), "Canopy");

  // The contact entry: both names, its reference flag and its keys.
  ASSERT_FALSE(walk.contacts.IsNull());
  // The table starts with two 32-bit values, the number of entries and the offset of the first.
  // The bytes are copied out with memcpy, so the checks do not depend on a struct's layout or
  // alignment.
  const uint8_t* table = walk.contacts.Get();
  uint32_t count, entriesAt;
  std::memcpy(&count, table, 4);
  std::memcpy(&entriesAt, table + 4, 4);
  ASSERT_EQ(count, 1u);
  const uint8_t* entry = Ptr32<uint8_t>::FromOffset(entriesAt).Get();
  uint16_t fields[5];
  // Five 16-bit values: the two names, the reference flag, then the counts of the two key lists, 2
  // and 1. The offsets of those lists follow at bytes 12 and 16.
  std::memcpy(fields, entry, sizeof fields);
  EXPECT_STREQ(Text(fields[0]), "FootLeft");
  EXPECT_STREQ(Text(fields[1]), "Leg");
  EXPECT_EQ(fields[2], 1);
  EXPECT_EQ(fields[3], 2);
  EXPECT_EQ(fields[4], 1);
  uint32_t plantsAt, placementsAt;
  std::memcpy(&plantsAt, entry + 12, 4);
  std::memcpy(&placementsAt, entry + 16, 4);
  float plant[2], placement[4];
  // A key of the first list is two floats, so 8 bytes lead to the second one, {0.05, 0}.
  std::memcpy(plant, Ptr32<uint8_t>::FromOffset(plantsAt).Get() + 8, sizeof plant);
  std::memcpy(placement, Ptr32<uint8_t>::FromOffset(placementsAt).Get(), sizeof placement);
  EXPECT_FLOAT_EQ(plant[0], 0.05f);
  EXPECT_FLOAT_EQ(placement[3], 3.0f);
  int16_t qw;
  // Four floats take 16 bytes and four 16-bit quaternion components follow. The last, w, is at 16
  // + 6 = 22, and its 1.0 is stored as 16384.
  std::memcpy(&qw, Ptr32<uint8_t>::FromOffset(placementsAt).Get() + 22, 2);
  EXPECT_EQ(qw, 16384);

  // Quantised: every frame of both blocks within one step of its range.
  const AnimationParams source = Turn();
  // The x and z entries use half the full range, 5 of 10 and 4 of 8, and the checks double them. y
  // never changes, so only rounding is allowed for.
  const float vectorStep[3] = {5.0f / 16383.0f, 1e-6f, 4.0f / 16383.0f};
  for (uint32_t f = 0; f < kTurnFrames; ++f) {
    omAnimSampler s;
    s.Attach(&turn);
    s.SetPosition({static_cast<int32_t>(f), static_cast<int32_t>(f), 0.0f});
    // The order is position, drain, read: setting the position makes known which block is needed,
    // and the drain has it ready before the first channel is read. The raw sampler above needed no
    // such step.
    cache_->Drain();
    const omAnimVector v = s.ops->Vector(s.Channel(0));
    const auto& want = source.vectorTracks[0].keys[f];
    EXPECT_NEAR(v.x, want[0], 2 * vectorStep[0]) << f;
    EXPECT_NEAR(v.y, want[1], vectorStep[1]) << f;
    EXPECT_NEAR(v.z, want[2], 2 * vectorStep[2]) << f;
    const omAnimQuat r = s.ops->Rotation(s.Channel(0));
    // A quaternion and its negative are the same rotation, so the sign may differ and only
    // magnitudes are compared.
    EXPECT_NEAR(std::fabs(r.y), std::fabs(source.rotationTracks[0].keys[f][1]), 4.0f / 16383.0f) << f;
    const omAnimScale scale = s.ops->Scale(s.Channel(0));
    EXPECT_NEAR(scale.vector.x, source.scaleTracks[0].vectors[f][0], 2.0f / 16383.0f) << f;
    EXPECT_NEAR(scale.vector.y, 1.0f, 1e-6f) << f;
    float value = 0;
    s.ops->Floats(s.Channel(0), &value, 1);
    EXPECT_NEAR(value, source.floatChannels[0].keys[f], 2 * 3.0f / 16383.0f) << f;
    // Starts at 9, which no flag key holds, so a read that writes nothing fails the check.
    uint8_t shown = 9;
    s.ops->Flags(s.Channel(0), &shown, 1);
    EXPECT_EQ(shown, f >= 20 ? 1 : 0) << f;
    s.Detach();
  }

  Unmount(overlay);
  // Both animations use "GearDoorBulge", so it vanishes only if each of them gives its reference
  // back.
  for (const char* gone : {"Leg", "CanopyLocked", "FootLeft", "GearDoorBulge"}) EXPECT_FALSE(Known(gone)) << gone;
}

// Each case spoils one thing in an otherwise valid Walk. Moving Leg to bone 1, for instance,
// collides with Root, and motion rotation track 1 is just past the single rotation track.
TEST(AnimationSetWriter, RefusesAnimationsItCannotLayOut) {
  struct Case {
    const char* name;
    void (*change)(AnimationParams&);
    const char* reason;
  } cases[] = {
      {"a short track", [](AnimationParams& a) { a.vectorTracks[0].keys.pop_back(); }, "vector track 'Leg' has 3 keys"},
      {"a short curve", [](AnimationParams& a) { a.curves[0].keys.push_back(0); }, "curve 'MotionZ' has 5 keys"},
      {"bone 255", [](AnimationParams& a) { a.rotationTracks[0].bone = 255; }, "names bone 255"},
      {"two tracks on a bone", [](AnimationParams& a) { a.vectorTracks[0].bone = 1; },
       "two vector tracks drive bone 1"},
      {"no frames", [](AnimationParams& a) { a.frameCount = 0; }, "frameCount is below 1"},
      {"no duration", [](AnimationParams& a) { a.duration = std::numeric_limits<float>::quiet_NaN(); },
       "duration is not finite"},
      {"a motion track past the tracks", [](AnimationParams& a) { a.motionRotationTrack = 1; },
       "motion rotation track"},
  };
  for (const Case& c : cases) {
    // The set is built anew for each case, so changes do not add up. Turn stays valid in first
    // place, so the message has to name the second animation and not merely the first.
    AnimationSetParams set{"HullAnims", {Turn(), Walk()}};
    c.change(set.animations[1]);
    modelblocks::AnimationSetParts parts;
    std::string error;
    EXPECT_FALSE(modelblocks::BuildAnimationSet(set, &parts, &error)) << c.name;
    EXPECT_NE(error.find("set 'HullAnims': animation 'Walk': "), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
