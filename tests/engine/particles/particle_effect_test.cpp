// The particle effect description: written by the particle writer, checked
// and fixed up in place.
#include "engine/particles/particle_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/engine/particles/particle_fixture.h"
#include "tools/particlewriter/particle_writer.h"

namespace {

using ParticleEffectTest = ParticleEffectFixture;

// Fields not set here stay zero through the empty braces, so a test effect differs from a blank
// key only in time and rate.
EmitterKey Key(float time, float rate) {
  EmitterKey k{};
  k.time = time;
  k.rate = rate;
  return k;
}

ColourKey Colour(float time) {
  ColourKey k{};
  k.time = time;
  k.size[0] = k.size[1] = 1.0f;
  return k;
}

// Each entry of batchMaterials makes one batch with a single 16-byte start speed key, which is why
// the layout test steps 16 bytes per curve. The key at time 1 has rate 20, so reading it back
// shows that the 88-byte stride is right.
ParticleEmitterSource Emitter(const std::string& name, int32_t shape, std::vector<uint32_t> batchMaterials) {
  ParticleEmitterSource e;
  e.name = name;
  e.desc.shape = shape;
  e.keys = {Key(0.0f, 10.0f), Key(1.0f, 20.0f)};
  for (uint32_t m : batchMaterials) e.batches.push_back({{{0.0f, 1.0f, 2.0f, 0.0f}}, m, 1.0f});
  return e;
}

// Two colour keys are added whatever the frame count, since a material without colour keys is
// refused while one without frames is accepted.
ParticleMaterialSource Material(int frames) {
  ParticleMaterialSource m;
  m.colourKeys = {Colour(0.0f), Colour(1.0f)};
  for (int i = 0; i < frames; ++i) m.frames.push_back(ParticleFrame{Ptr32<uint8_t>(), 0, {0, 0, 1, 1}, 0, 1});
  return m;
}

// Four corners, two triangles sharing the diagonal from 0 to 2, and four boundary edges. Vertex
// indices count from the outline's own first vertex, so 0 to 3 are the valid ones even when
// several outlines share a pool.
ParticleOutlineSource Square(float side) {
  ParticleOutlineSource o;
  o.vertices = {{0, 0}, {side, 0}, {side, side}, {0, side}};
  o.triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
  o.edges = {{{0, 1}, {0, 0}}, {{1, 2}, {0, 0}}, {{2, 3}, {0, 0}}, {{3, 0}, {0, 0}}};
  return o;
}

// Two polygon emitters around a point emitter, three materials, events,
// a plane and an affector.
ParticleEffectSource FullEffect(int32_t adjustment) {
  ParticleEffectSource s;
  s.header.relocationAdjustment = adjustment;
  s.firstMaterial = "AlphaParticleStandard";
  // The material indices are out of order on purpose: a fix-up that handed out materials in batch
  // sequence would fail the pointer checks.
  s.emitters.push_back(Emitter("First", kPolygonShape, {2, 0}));
  s.emitters.push_back(Emitter("Middle", 4, {1}));
  s.emitters.back().events = {{"Flash", 0.25f}, {"Bang", 0.5f}};
  s.emitters.push_back(Emitter("Last", kPolygonShape, {0}));
  s.materials = {Material(4), Material(0), Material(1)};
  s.materials[0].impactChild = "StandInBurst";
  s.planes.push_back({PlaneDesc{}, {PlaneKey{}, PlaneKey{}}});
  s.affectors.push_back({AffectorDesc{}, {AffectorKey{}}});
  s.outlines = {Square(1.0f), Square(2.0f)};
  // The second outline keeps one triangle, so the triangle pool holds 2 + 1 = 3. Unequal counts
  // expose an offset worked out from the wrong outline.
  s.outlines[1].triangles.pop_back();
  return s;
}

class ParticleEffectLayout : public ParticleEffectTest, public ::testing::WithParamInterface<int32_t> {};

// A running offset c walks the block in layout order, and each section must start exactly where
// the one before it ended. The expected offsets don't mention the adjustment, so every parameter
// value must lead to the same places. A change to a record size or to the section order has to be
// carried through all the later sums.
TEST_P(ParticleEffectLayout, EverySlotPointsWhereTheFixUpOrderPutsIt) {
  Load(FullEffect(GetParam()));
  ASSERT_TRUE(FixUp()) << message_.Text();
  EXPECT_EQ(header_->block.Get(), block_);
  EXPECT_EQ(std::memcmp(block_, header_->offsetTable, 64), 0);
  EXPECT_STREQ(header_->firstMaterialName.Get(), "AlphaParticleStandard");
  EXPECT_TRUE(header_->secondMaterialName.IsNull());
  EXPECT_EQ(At(header_->emitters.Get()), 64u);

  const EmitterDesc* e = header_->emitters.Get();
  const char* names[] = {"First", "Middle", "Last"};
  // Keys follow the emitter records, batches the keys, curves the batches.
  uint64_t c = 64 + 3 * 72;
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(e[i].name.Get(), names[i]);
    EXPECT_EQ(e[i].header.Get(), header_);
    EXPECT_EQ(At(e[i].keys.Get()), c);
    EXPECT_EQ(e[i].Key(1)->rate, 20.0f);
    // Two 88-byte keys per emitter: the arrays start at 280, 456 and 632, and the batches follow
    // at 808.
    c += 2 * 88;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(e[i].batches.Get()), c);
    // Batch counts are 2, 1 and 1, so the arrays start at 808, 856 and 880, and the curves begin
    // at 904.
    c += 24 * e[i].batchCount;
  }
  for (int i = 0; i < 3; ++i) {
    for (uint32_t k = 0; k < e[i].batchCount; ++k) {
      EXPECT_EQ(At(e[i].batches.Get()[k].speedCurve.Get()), c);
      // The back pointer must name the owning emitter record inside the block, not a copy.
      EXPECT_EQ(e[i].batches.Get()[k].emitter.Get(), &e[i]);
      c += 16;
    }
  }
  // A batch's stored index selects the material by position.
  const ParticleMaterialDesc* m = header_->materials.Get();
  EXPECT_EQ(At(m), c);
  EXPECT_EQ(e[0].batches.Get()[0].material.Get(), &m[2]);
  EXPECT_EQ(e[0].batches.Get()[1].material.Get(), &m[0]);
  EXPECT_EQ(e[1].batches.Get()[0].material.Get(), &m[1]);
  // The child slots stay 0 after the fix-up even for material 0, which names an impact child: the
  // fix-up resolves the name's address but not the effect it refers to.
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_EQ(m[k].index, k);
    EXPECT_EQ(m[k].eventChild, 0u);
    EXPECT_EQ(m[k].impactChild, 0u);
    EXPECT_EQ(m[k].attachedChild, 0u);
    EXPECT_TRUE(m[k].modelName.IsNull());
  }
  EXPECT_STREQ(m[0].impactChildName.Get(), "StandInBurst");
  c += 3 * 168;
  EXPECT_EQ(At(m[0].frames.Get()), c);
  // Material 1 has no frames, so material 2's single frame comes straight after material 0's four.
  EXPECT_EQ(At(m[2].frames.Get()), c + 4 * 32);
  c += 5 * 32;
  EXPECT_EQ(At(m[0].colourKeys.Get()), c);
  // Every material has two colour keys, so the third material's keys start after 2 * 2 of them.
  EXPECT_EQ(At(m[2].colourKeys.Get()), c + 4 * 32);
  c += 6 * 32;
  // Only the emitter with events has an event array.
  EXPECT_TRUE(e[0].events.IsNull());
  EXPECT_TRUE(e[2].events.IsNull());
  EXPECT_EQ(At(e[1].events.Get()), c);
  EXPECT_STREQ(e[1].events.Get()[1].name.Get(), "Bang");
  c += 2 * 8;
  // The plane is reached by its computed offset. Its keys start right after the one 32-byte
  // record, and the two 44-byte keys then lead to the affector.
  const auto* plane = reinterpret_cast<const PlaneDesc*>(block_ + c);
  EXPECT_EQ(At(plane->keys.Get()), c + 32);
  c += 32 + 2 * 44;
  const auto* affector = reinterpret_cast<const AffectorDesc*>(block_ + c);
  EXPECT_EQ(At(affector->keys.Get()), c + 40);
  c += 40 + 36;
  // The polygon emitters take the outlines in order, their pools back to back.
  const uint64_t vertices = c + 2 * 16, triangles = vertices + 8 * 8, edges = triangles + 3 * 8;
  EXPECT_EQ(At(e[0].outline.Get()), c);
  // The middle emitter is not a polygon and uses up no outline, so the last emitter gets record 1,
  // 16 bytes on, rather than record 2.
  EXPECT_EQ(At(e[2].outline.Get()), c + 16);
  EXPECT_TRUE(e[1].outline.IsNull());
  EXPECT_EQ(At(e[0].outline->vertices.Get()), vertices);
  EXPECT_EQ(At(e[2].outline->vertices.Get()), vertices + 4 * 8);
  EXPECT_EQ(At(e[0].outline->triangles.Get()), triangles);
  EXPECT_EQ(At(e[2].outline->triangles.Get()), triangles + 2 * 8);
  EXPECT_EQ(At(e[0].outline->edges.Get()), edges);
  EXPECT_EQ(At(e[2].outline->edges.Get()), edges + 4 * 8);
  // Corner 2 of the second square is (2, 2), while the first square has (1, 1) there, so the value
  // tells the two outlines apart.
  EXPECT_EQ(e[2].outline->vertices.Get()[2].x, 2.0f);
}

// Zero, a positive and a negative adjustment, so that an ignored or wrongly signed one shows up.
INSTANTIATE_TEST_SUITE_P(Adjustments, ParticleEffectLayout, ::testing::Values(0, 16, -8));

TEST_F(ParticleEffectTest, ANameInTheTableAreaReadsTheTableTheFixUpCopiesThere) {
  // A bare 64-byte block whose name at 61 ends in the block's own bytes but
  // not in the table that replaces them: refused, nothing written.
  Load(ParticleEffectSource{});
  ASSERT_EQ(size_, 64u);
  header_->secondMaterialName = Ptr32<const char>::FromOffset(61);
  // Bytes 61 to 63 are the last of the table, so a name starting at 61 reaches the end of the
  // 64-byte block without a NUL.
  std::memset(header_->offsetTable + 61, 'x', 3);
  const ParticleEffectHeader before = *header_;
  EXPECT_FALSE(FixUp());
  EXPECT_STREQ(message_.Text(), "Particle 'Test': effect material name outside the block");
  EXPECT_EQ(std::memcmp(&before, header_, sizeof before), 0);
  // With its NUL in the table the name is the table's text.
  header_->offsetTable[62] = 0;
  ASSERT_TRUE(FixUp()) << message_.Text();
  EXPECT_EQ(At(header_->secondMaterialName.Get()), 61u);
  EXPECT_STREQ(header_->secondMaterialName.Get(), "x");
}

// With no emitter records, keys, batches or curves to place, the next section moves up to directly
// behind the table.
TEST_F(ParticleEffectTest, AnEffectWithoutEmittersPutsItsMaterialsAtSixtyFour) {
  ParticleEffectSource s;
  s.materials = {Material(0)};
  Load(s);
  ASSERT_TRUE(FixUp()) << message_.Text();
  EXPECT_EQ(At(header_->materials.Get()), 64u);
  EXPECT_EQ(header_->emitterCount, 0u);
}

// One way to spoil a valid block. The reason is the exact message text after the effect's name,
// and damage may change the claimed size without touching the allocation.
struct Corruption {
  const char* reason;
  std::function<void(ParticleEffectHeader&, uint8_t*, uint64_t&)> damage;
};

uint8_t* Emitter0(uint8_t* b) { return b + 64; }
// The block's table is the header's until the fix-up copies it.
uint8_t* TableTarget(const ParticleEffectHeader& h, uint8_t* b, uint32_t word) {
  // The word argument is a byte position in the table, and the two bytes found there are an offset
  // from the block's start.
  uint16_t at;
  std::memcpy(&at, h.offsetTable + word, 2);
  return b + at;
}
template <class T>
void Poke(uint8_t* at, T value) {
  // Copying bytes avoids any alignment or aliasing demand on the target. Callers spell out T where
  // the field's width matters, because a plain literal would write four bytes.
  std::memcpy(at, &value, sizeof value);
}
void PokeTable(ParticleEffectHeader& h, uint32_t at, uint16_t value) { std::memcpy(h.offsetTable + at, &value, 2); }

TEST_F(ParticleEffectTest, ADamagedBlockIsRefusedWithItsReasonAndLeftUntouched) {
  // Limits are missed by as little as one where possible: a stride of 87 for 88-byte keys,
  // material index 3 with three materials, 7 vertices declared for 8. Setting the first emitter's
  // batch count to 31 gives 31 + 1 + 1 = 33, over the limit of 32.
  const Corruption cases[] = {
      {"block smaller than its offset table", [](auto&, uint8_t*, uint64_t& size) { size = 63; }},
      {"offset table entry beyond the block",
       [](auto& h, uint8_t*, uint64_t& size) { PokeTable(h, 0x16, static_cast<uint16_t>(size + 1)); }},
      {"emitter records beyond the block", [](auto& h, uint8_t*, uint64_t&) { h.emitterCount = 0xFFFF; }},
      {"emitter keys beyond the block", [](auto&, uint8_t* b, uint64_t&) { Poke<uint16_t>(Emitter0(b) + 4, 0xFFFF); }},
      {"emitter without keys", [](auto&, uint8_t* b, uint64_t&) { Poke<uint16_t>(Emitter0(b) + 4, 0); }},
      {"emitter key stride too small", [](auto&, uint8_t* b, uint64_t&) { Poke<uint16_t>(Emitter0(b) + 6, 87); }},
      {"emitter name outside the block",
       [](auto&, uint8_t* b, uint64_t& size) { Poke<uint32_t>(Emitter0(b) + 0x10, static_cast<uint32_t>(size)); }},
      {"child effect name outside the block",
       [](auto&, uint8_t* b, uint64_t& size) { b[size - 1] = 'x'; }},  // the last name loses its NUL
      {"more than 32 batches", [](auto&, uint8_t* b, uint64_t&) { Poke<uint32_t>(Emitter0(b) + 0x1c, 31); }},
      {"batch records beyond the block",
       [](auto&, uint8_t* b, uint64_t& size) {
         // The first emitter's keys fill the block up to less than the
         // batch records need.
         Poke<uint16_t>(Emitter0(b) + 4, static_cast<uint16_t>((size - 64 - 3 * 72 - 2 * 2 * 88) / 88));
       }},
      {"batch without start speed keys",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x0a) + 4, 0); }},
      {"start speed key stride too small",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x0a) + 6, 15); }},
      {"batch material index out of range",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint32_t>(TableTarget(h, b, 0x0a) + 8, 3); }},
      {"material without colour keys",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x12) + 4, 0); }},
      {"colour key stride too small",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x12) + 6, 31); }},
      {"material frames beyond the frame table",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x12) + 0x66, 2); }},
      {"material keys beyond the colour key table",
       [](auto& h, uint8_t* b, uint64_t&) { Poke<uint16_t>(TableTarget(h, b, 0x12) + 0x64, 5); }},
      {"child effect name outside the block",
       [](auto& h, uint8_t* b, uint64_t&) {
         // With the adjustment of 16 this stores -17, which relocates to -1, one byte before the
         // block.
         Poke<int32_t>(TableTarget(h, b, 0x12) + 0x24, -h.relocationAdjustment - 1);
       }},
      {"frame table not where the frames lie",
       [](auto& h, uint8_t*, uint64_t&) {
         uint16_t at;
         std::memcpy(&at, h.offsetTable + 0x16, 2);
         PokeTable(h, 0x16, static_cast<uint16_t>(at + 32));
       }},
      {"colour key table not where the colour keys lie", [](auto& h, uint8_t*, uint64_t&) { PokeTable(h, 0x1a, 64); }},
      {"plane table not where the planes lie", [](auto& h, uint8_t*, uint64_t&) { PokeTable(h, 0x22, 64); }},
      {"affector table not where the affectors lie", [](auto& h, uint8_t*, uint64_t&) { PokeTable(h, 0x2a, 64); }},
      {"more polygon emitters than outlines", [](auto& h, uint8_t*, uint64_t&) { PokeTable(h, 0x30, 1); }},
      {"outline vertices beyond the vertex pool", [](auto& h, uint8_t*, uint64_t&) { PokeTable(h, 0x34, 7); }},
      {"outline index beyond its vertices",
       [](auto& h, uint8_t* b, uint64_t&) {
         // The second outline's first triangle names vertex 4 of its 4: the
         // triangle pool follows one affector with one key, two outline
         // records and eight vertices.
         uint16_t affectors;
         // The sum below is 76 + 32 + 64 + 16 + 2 = 190 bytes past the affector. The 16 skips the
         // first outline's two triangles and the last 2 skips one index, turning 0, 1, 2 into 0,
         // 4, 2.
         std::memcpy(&affectors, h.offsetTable + 0x2a, 2);
         Poke<uint16_t>(b + affectors + 40 + 36 + 2 * 16 + 8 * 8 + 2 * 8 + 2, 4);
       }},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.reason);
    Load(FullEffect(16));
    uint64_t size = size_;
    c.damage(*header_, block_, size);
    // Both snapshots are taken after the damage, so they show whether the refused fix-up itself
    // wrote anything.
    const std::vector<uint8_t> before(block_, block_ + size_);
    const ParticleEffectHeader headerBefore = *header_;
    // The real length is kept because size_ now carries the claimed one. The comparison must cover
    // the whole block even when the case claims 63 bytes.
    const uint64_t loaded = size_;
    size_ = size;
    EXPECT_FALSE(FixUp());
    EXPECT_EQ(std::string(message_.Text()), std::string("Particle 'Test': ") + c.reason);
    EXPECT_EQ(std::memcmp(before.data(), block_, loaded), 0);
    EXPECT_EQ(std::memcmp(&headerBefore, header_, sizeof headerBefore), 0);
    // Load overwrites both pointers without freeing what they held, so each case has to give its
    // memory back first.
    Release();
  }
}

// Each call passes one pointer from outside the arena and one from inside, so the message shows
// which of the two was rejected. The image's block is otherwise valid, which leaves its location
// as the reason.
TEST_F(ParticleEffectTest, ABlockOrHeaderOutsideTheArenaIsRefused) {
  Load(FullEffect(0));
  ParticleEffectImage image;
  ASSERT_TRUE(WriteParticleEffect(FullEffect(0), &image, nullptr));
  EXPECT_FALSE(FixUpParticleEffect(header_, image.block.data(), image.block.size(), "Heap", &message_));
  EXPECT_STREQ(message_.Text(), "Particle 'Heap': data block outside the resource arena");
  ParticleEffectHeader local;
  std::memcpy(&local, image.header.data(), sizeof local);
  EXPECT_FALSE(FixUpParticleEffect(&local, block_, size_, "Heap", &message_));
  EXPECT_STREQ(message_.Text(), "Particle 'Heap': header outside the resource arena");
}

}  // namespace
