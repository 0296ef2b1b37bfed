/*
 * Tests the dust motes and the particle boxes drawn for rings, first as plain data and then
 * through a recording graphics device. A mote field is a fixed pool of 1024 slots in which a
 * positive value.x marks a live mote and a free list names the others. Fill populates the pool;
 * after a move of the centre, Cull frees distant motes and Respawn brings them back at the set
 * density. A particle box fixes its quad count when constructed, takes its extents next, and then
 * writes its vertices and indices in Build. Tests that depend on random draws may seed the shared
 * generator first.
 */
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "galaxy/bodyrender/dust_mote_field.h"
#include "galaxy/bodyrender/ring_particle_box.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace ring_particles_test {

// A half float of the clamped kind (no infinities, no denormals) widened.
float Widen(uint16_t h) {
  // The format has a sign bit, five exponent bits with a bias of 15 and ten mantissa bits. For
  // example 0x3400 has exponent 13 and mantissa 1.0, which gives 2 to the power of -2, or 0.25.
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const float mantissa = 1.0f + float(h & 0x3FFu) / 1024.0f;
  // Exponent 0 reads as zero whatever the mantissa holds, and exponent 31 is widened like any
  // other number instead of meaning infinity.
  const float magnitude = exponent == 0 ? 0.0f : std::ldexp(mantissa, int(exponent) - 15);
  return (h & 0x8000u) != 0 ? -magnitude : magnitude;
}

TEST(DustMoteField, AFillSpawnsTheDensitysShareBetweenTheCullRadiusAndThirtyTwoSpawnRadii) {
  SimdRandom::SetSeed(11);
  auto field = DustMoteField::MakeRingField();
  ASSERT_EQ(field->Capacity(), 1024u);
  field->Fill(0.5f);
  EXPECT_TRUE(field->IsDirty());
  ASSERT_EQ(field->Particles().size(), 1024u);
  EXPECT_EQ(field->LiveCount(), 512u);
  ASSERT_EQ(field->FreeList().size(), 512u);
  for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(field->FreeList()[k], 512u + k);
  for (uint32_t i = 0; i < 512; ++i) {
    const DustMoteField::Particle& p = field->Particles()[i];
    SCOPED_TRACE(i);
    const float r = Length3f(p.position);
    EXPECT_GE(r, 2500.0f * 0.999f);
    EXPECT_LE(r, 70400.0f * 1.001f);
    EXPECT_NEAR(Length3f(p.direction), 1.0f, 1e-4f);
    // The value must be strictly positive, because zero is what marks a slot as free.
    EXPECT_GT(p.value.x(), 0.0f);
    EXPECT_LT(p.value.x(), 1.0f);
    // One random number for every lane of the size.
    EXPECT_GE(p.size.x(), 2.0f);
    EXPECT_LE(p.size.x(), 4.0f);
    EXPECT_EQ(p.size.x(), p.size.w());
    // Both atlas coordinates are whole cell numbers from 0 to 3, stored as floats.
    for (float c : {p.atlasCell.x(), p.atlasCell.y()}) {
      EXPECT_EQ(c, std::floor(c));
      EXPECT_GE(c, 0.0f);
      EXPECT_LE(c, 3.0f);
    }
  }
  // Slot 512 is the first one the fill left free.
  EXPECT_EQ(field->Particles()[512].value.x(), 0.0f);
}

// Fill has to rebuild the free list, not append to it. The first fill leaves 768 free indices and
// the second only 256, so leftovers would show up as duplicates or as a wrong size.
TEST(DustMoteField, ASecondFillListsEveryFreeIndexOnce) {
  auto field = DustMoteField::MakeRingField();
  field->Fill(0.25f);
  field->Fill(0.75f);
  EXPECT_EQ(field->LiveCount(), 768u);
  const std::set<uint32_t> unique(field->FreeList().begin(), field->FreeList().end());
  EXPECT_EQ(unique.size(), field->FreeList().size());
  EXPECT_EQ(field->FreeList().size(), 256u);
}

// After every particle is culled, a respawn at each density brings back
// floor(density x capacity) of them around the new centre.
TEST(DustMoteField, RespawnKeepsTheDensitysShareLiveAroundTheCentre) {
  struct Case {
    float density;
    uint32_t spawned;
  };
  // The density is clamped to the range 0 to 1 and NaN counts as 0. So 0.25 gives 256 motes, 2.0
  // gives the full 1024, and -1.0 gives none.
  const Case cases[] = {{0.0f, 0u}, {1.0f, 1024u}, {0.25f, 256u}, {std::nanf(""), 0u}, {-1.0f, 0u}, {2.0f, 1024u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    SimdRandom::SetSeed(3);
    auto field = DustMoteField::MakeRingField();
    field->Fill(1.0f);
    const oVector4 centre(1.0e6f, 0.0f, 0.0f, 1.0f);
    // The filled motes lie within 70400 of the origin, so a centre 1.0e6 away puts every one of
    // them beyond the cull radius of 2500.
    field->SetCentre(centre);
    EXPECT_EQ(field->Cull(), 1024u);
    EXPECT_EQ(field->LiveCount(), 0u);
    field->SetDensity(c.density);
    EXPECT_EQ(field->Respawn(), c.spawned);
    EXPECT_EQ(field->LiveCount(), c.spawned);
    EXPECT_EQ(field->FreeList().size(), 1024u - c.spawned);
    for (const DustMoteField::Particle& p : field->Particles()) {
      // Free slots keep a position too, so they are skipped and only live motes are measured.
      if (!(p.value.x() > 0.0f)) continue;
      const float r = Length3f(p.position - centre);
      // Respawned motes land in a thin shell from 2200 to 2500, just inside the cull radius,
      // unlike the wide spread of a fill. At coordinates near 1.0e6 floats are 0.0625 apart, which
      // the tolerance covers.
      ASSERT_GE(r, 2200.0f * 0.999f);
      ASSERT_LE(r, 2500.0f * 1.001f);
    }
    // A second respawn at the same density has nothing left to do.
    EXPECT_EQ(field->Respawn(), 0u);
  }
}

TEST(DustMoteField, CullFreesOnlyLiveParticlesBeyondTheCullRadius) {
  auto field = DustMoteField::MakeRingField();
  field->Fill(1.0f);
  // Every particle lies 2500 to 70400 from the origin; a centre at one of
  // them keeps it and frees those farther than 2500 from it.
  const oVector4 kept = field->Particles()[0].position;
  field->SetCentre(kept);
  uint32_t beyond = 0;
  // The expected number is counted before Cull runs, because Cull overwrites the positions of the
  // motes it frees.
  for (const DustMoteField::Particle& p : field->Particles()) beyond += Length3f(p.position - kept) > 2500.0f ? 1 : 0;
  EXPECT_EQ(field->Cull(), beyond);
  EXPECT_GT(field->Particles()[0].value.x(), 0.0f);
  // A fill at density 1.0 leaves the free list empty, so afterwards it holds exactly the culled
  // indices.
  EXPECT_EQ(field->FreeList().size(), beyond);
  const DustMoteField::Particle& freed = field->Particles()[field->FreeList()[0]];
  // A freed slot has its value and size zeroed and its position moved to the centre.
  EXPECT_EQ(freed.value.x(), 0.0f);
  EXPECT_EQ(freed.size.x(), 0.0f);
  EXPECT_EQ(Length3f(freed.position - kept), 0.0f);
  // Culling again frees nothing: the freed ones are no longer live.
  EXPECT_EQ(field->Cull(), 0u);
}

TEST(DustMoteField, AdvanceMovesByTheSpeedAndTheShiftCarriesEveryPosition) {
  auto field = DustMoteField::MakeRingField();
  field->Fill(0.5f);
  // With 512 live motes, slot 3 is live and slot 600 is free. Both are copied, since Advance
  // changes the particles in place.
  const DustMoteField::Particle before = field->Particles()[3];
  const DustMoteField::Particle idle = field->Particles()[600];
  field->Advance(2.0f);
  const DustMoteField::Particle& after = field->Particles()[3];
  // value.x doubles as the speed, so the step is direction x value.x x time. A free slot has speed
  // 0 and stays where it is.
  const oVector4 expected = before.position + before.direction * (before.value.x() * 2.0f);
  // Between 65536 and 131072 floats are about 0.008 apart, so positions near the outer limit need
  // a tolerance of this size.
  EXPECT_NEAR(after.position.x(), expected.x(), 1e-2f);
  EXPECT_NEAR(after.position.z(), expected.z(), 1e-2f);
  EXPECT_EQ(field->Particles()[600].position.x(), idle.position.x());

  oMatrix44 shift = oMatrix44::Identity();
  // A quarter turn about z (x goes to y) and a move of 100 along x.
  shift.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  // Positions are multiplied as row vectors, so each row is the image of one axis. For example (1,
  // 2, 3) becomes (100 - 2, 1, 3) = (98, 1, 3).
  shift.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  const oVector4 p = field->Particles()[3].position;
  EXPECT_TRUE(field->ApplyShift(shift));
  const oVector4 q = field->Particles()[3].position;
  EXPECT_NEAR(q.x(), 100.0f - p.y(), 1e-2f);
  EXPECT_NEAR(q.y(), p.x(), 1e-2f);
  EXPECT_NEAR(q.z(), p.z(), 1e-2f);
}

TEST(RingParticleBox, TheQuadCountIsTruncatedFromTheBoxAndTheDensity) {
  EXPECT_EQ(RingParticleBox(RingParticleBox::kFirstDensity).QuadCount(), 6654u);
  EXPECT_EQ(RingParticleBox(RingParticleBox::kSecondDensity).QuadCount(), 4658u);
  RingParticleBox box(RingParticleBox::kFirstDensity);
  // Changing the extents must not change the quad count, which is settled by the density at
  // construction.
  box.SetExtents(oVector4(55000.0f, 120.0f, 55000.0f, 0.0f), 2);
  EXPECT_EQ(box.QuadCount(), 6654u);
  EXPECT_EQ(box.ClassIndex(), 2u);
}

class RingParticlesTest : public o3d_test::DrawTest {
 protected:
  template <typename T, typename Buffer>
  std::vector<T> Read(Buffer* buffer, uint32_t first, uint32_t count, uint32_t elementSize) {
    // The element size is that of the buffer in bytes, while T may be smaller. Reading 16-byte
    // vertices as uint16_t yields 8 values per vertex.
    std::vector<T> out(size_t(count) * elementSize / sizeof(T));
    void* bits = buffer->Lock(first, count, 0);
    // A failed lock gives an empty vector, so callers check the size before indexing.
    if (bits == nullptr) return {};
    std::memcpy(out.data(), bits, out.size() * sizeof(T));
    o3dStreamBuffer::Unlock(buffer, 0);
    return out;
  }
};

TEST_F(RingParticlesTest, TheDustVerticesAreTwoTrianglesPerMoteOverAFourByFourAtlas) {
  auto field = DustMoteField::MakeRingField();
  field->Fill(0.5f);
  field->WriteVertices();  // no buffers yet: nothing
  EXPECT_FALSE(field->IsUploaded());
  EXPECT_EQ(field->GetVertexBuffer(), nullptr);
  ASSERT_TRUE(field->CreateBuffers(device));
  // Creating the buffers is not enough: the vertex buffer is handed out only after a successful
  // upload.
  EXPECT_EQ(field->GetVertexBuffer(), nullptr);
  // Each vertex has seven floats, 28 bytes: three for the position, two for the texture
  // coordinates and two for the corner offset.
  EXPECT_EQ(field->GetVertexDeclaration()->Stride(), 28u);

  // A failed map must leave the field marked as not uploaded, and simply calling WriteVertices
  // again must then succeed.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail);
  field->WriteVertices();
  EXPECT_FALSE(field->IsUploaded());
  field->WriteVertices();
  ASSERT_TRUE(field->IsUploaded());
  o3dVertexBuffer* buffer = field->GetVertexBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(field->Charge().Amount(), buffer->GetGpuSize());

  const DustMoteField::Particle& p = field->Particles()[5];
  std::vector<float> all(size_t(1024) * 6 * 7);
  field->WriteVerticesTo(all.data());
  // A mote takes 6 vertices x 7 floats = 42 floats, so mote 5 starts at float 210.
  const float* v = &all[size_t(5) * 42];
  // The triangles share the diagonal from (1, 1) to (-1, -1), so those two corners appear twice.
  // The table below pairs each corner with its place in an atlas cell a quarter wide, and the
  // order of both must match the writer's.
  const float signs[6][2] = {{1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  const float uv[6][2] = {{0, 0}, {0.25f, 0.25f}, {0, 0.25f}, {0, 0}, {0.25f, 0}, {0.25f, 0.25f}};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const float* x = v + size_t(k) * 7;
    EXPECT_EQ(x[0], p.position.x());
    EXPECT_EQ(x[2], p.position.z());
    EXPECT_FLOAT_EQ(x[3], p.atlasCell.x() * 0.25f + uv[k][0]);
    EXPECT_FLOAT_EQ(x[4], p.atlasCell.y() * 0.25f + uv[k][1]);
    EXPECT_FLOAT_EQ(x[5], p.size.x() * signs[k][0]);
    EXPECT_FLOAT_EQ(x[6], p.size.y() * signs[k][1]);
  }
}

TEST_F(RingParticlesTest, ABoxWritesRandomQuadsInsideItsExtentsWithFanIndices) {
  SimdRandom::SetSeed(5);
  RingParticleBox box(RingParticleBox::kSecondDensity);
  box.SetExtents(oVector4(55000.0f, 200.0f, 55000.0f, 0.0f), 1);
  ASSERT_TRUE(box.Build(device));
  EXPECT_TRUE(box.IsBuilt());
  // The extents are half sizes, so the radius is the distance from the centre to a corner, here
  // about 77782.
  EXPECT_NEAR(box.BoundingRadius(), std::sqrt(2.0f * 55000.0f * 55000.0f + 200.0f * 200.0f), 1.0f);
  const uint32_t quads = box.QuadCount();
  EXPECT_EQ(box.VertexBuffer()->Count(), 4 * quads);
  EXPECT_EQ(box.IndexBuffer()->Count(), 6 * quads);
  EXPECT_EQ(box.Declaration()->Stride(), 16u);

  const std::vector<uint16_t> indices = Read<uint16_t>(box.IndexBuffer(), 0, 6 * quads, 2);
  ASSERT_EQ(indices.size(), size_t(6) * quads);
  const uint32_t last = quads - 1;
  const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
  // The last quad has the largest indices. With 4658 quads it starts at vertex 4 x 4657 = 18628
  // and ends at 18631, which fits in 16 bits.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[6 * last + k], 4 * last + fan[k]);

  const std::vector<uint16_t> halves = Read<uint16_t>(box.VertexBuffer(), 0, 4 * quads, 16);
  ASSERT_EQ(halves.size(), size_t(8) * 4 * quads);
  // Steps of 97 sample 49 of the 4658 quads, from the first to number 4656.
  for (uint32_t q = 0; q < quads; q += 97) {
    SCOPED_TRACE(q);
    // A quad is 4 vertices of 8 half floats, so quad q starts at half 32 x q.
    const uint16_t* quad = &halves[size_t(q) * 32];
    const float value = Widen(quad[3]);
    EXPECT_GE(value, 0.0f);
    EXPECT_LT(value, 1.0f);
    EXPECT_LE(std::fabs(Widen(quad[0])), 55001.0f);
    EXPECT_LE(std::fabs(Widen(quad[1])), 202.0f);
    EXPECT_LE(std::fabs(Widen(quad[2])), 55001.0f);
    for (int k = 0; k < 4; ++k) {
      const uint16_t* vertex = quad + 8 * k;
      EXPECT_EQ(vertex[3], quad[3]);  // one value for the quad
      const float u = Widen(vertex[4]), t = Widen(vertex[5]);
      // Quarter steps are exact in half floats, so comparing with == is sound here.
      EXPECT_TRUE(u == 0.0f || u == 0.25f || u == 0.5f) << u;
      EXPECT_TRUE(t == 0.0f || t == 0.25f || t == 0.5f) << t;
    }
  }
}

TEST_F(RingParticlesTest, ABoxWhoseIndexLockFailsIsBuiltOnTheNextTryInTheSameBuffers) {
  RingParticleBox box(RingParticleBox::kSecondDensity);
  // The trailing 1 sets the failure back by one map call, so the vertices are written first and
  // the index lock fails.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail, 1);
  EXPECT_FALSE(box.Build(device));
  EXPECT_FALSE(box.IsBuilt());
  // The vertex buffer survives the failed build, and its address is kept to show that the second
  // build reuses it.
  o3dVertexBuffer* vertices = box.VertexBuffer();
  ASSERT_NE(vertices, nullptr);
  EXPECT_TRUE(box.Build(device));
  EXPECT_TRUE(box.IsBuilt());
  EXPECT_EQ(box.VertexBuffer(), vertices);
}

}  // namespace ring_particles_test
