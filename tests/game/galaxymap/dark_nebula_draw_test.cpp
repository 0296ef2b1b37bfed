// The dark nebulae's sprites: the detail level (the quality, or 2 with the
// pass bit) picks the shape's particles and the level values they carry; a
// template that names no shape, or a level past 2, draws nothing; an
// unturned template places the particles at the centre plus the scaled
// offsets (a flip turns them over); the same address always gives the same
// cloud; the view slot keeps each particle's orientation between frames
// (re-seeded when the particle count changes), a view without a slot draws
// them unturned.
#include "game/galaxymap/dark_nebula_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/galaxymap/dark_nebula_pieces.h"
#include "game/galaxymap/map_scene_submission.h"
#include "src/core/maths/clamped_half.h"

namespace dark_nebula_draw_test {
namespace {

using dark_nebulae::DarkNebula;
using dark_nebulae::DrawSettings;
using dark_nebulae::NebulaCache;
using dark_nebulae::Shape;

constexpr uint64_t kAddress = 0x123456789ABCull;
constexpr uint32_t kSize = 10u * 32768u;  // 10 LY

std::vector<map_renderer::DarkNebulaTemplate> Templates(const char* name, float angleA, float angleB, float spread,
                                                        int32_t flip) {
  return map_renderer::BuildDarkNebulaTemplates({{name, 1.0f, angleA, angleB, spread, flip}});
}

// Row k's lane j is (k + 1) + j / 10.
dark_nebulae::LevelValues Levels() {
  dark_nebulae::LevelValues v;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) v.rows[k][j] = static_cast<float>(k + 1) + 0.1f * static_cast<float>(j);
  }
  return v;
}

// A camera 50 LY in front of the nebula, looking at it.
oMatrix44 CameraAt(oVector4 eye, oVector4 target) {
  oMatrix44 m = oMatrix44::Identity();
  m.SetBasisZY(target - eye, oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  m.translation = oVector4(eye.x(), eye.y(), eye.z(), 1.0f);
  return m;
}

class DarkNebulaDrawTest : public ::testing::Test {
 protected:
  std::vector<SpriteBatchInstance> Draw(const std::vector<DarkNebula>& list, NebulaCache* cache) {
    std::vector<SpriteBatchInstance> out;
    dark_nebulae::DrawDarkNebulae(list, settings, cache, &out);
    return out;
  }
  DarkNebula nebula{kAddress, oVector4(100.0f, 40960.0f, 200.0f, 0.0f), kSize};
  dark_nebulae::LevelValues levels = Levels();
  std::vector<map_renderer::DarkNebulaTemplate> templates = Templates("DarkNebulaThick", 0.0f, 0.0f, 0.0f, 0);
  DrawSettings settings = [this] {
    DrawSettings s;
    s.camera = CameraAt(oVector4(100.0f, 40960.0f, 150.0f, 0.0f), nebula.position);
    s.levels = &levels;
    s.templates = &templates;
    return s;
  }();
};

TEST_F(DarkNebulaDrawTest, TheDetailLevelPicksTheParticlesAndTheirLevelValues) {
  struct Case {
    uint32_t quality;
    bool passBit;
    size_t sprites;  // "DarkNebulaThick": 7, 10 and 19 particles
    int row;
  };
  const Case cases[] = {{0, false, 7, 0}, {1, false, 10, 1}, {2, false, 19, 2}, {0, true, 19, 2}, {3, false, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality << " pass bit " << c.passBit);
    settings.quality = c.quality;
    settings.passBit = c.passBit;
    NebulaCache cache;
    const std::vector<SpriteBatchInstance> sprites = Draw({nebula}, &cache);
    ASSERT_EQ(sprites.size(), c.sprites);
    for (const SpriteBatchInstance& s : sprites) {
      EXPECT_EQ(s.sprite.position2[0], levels.rows[c.row][0]);
      EXPECT_EQ(s.sprite.position2[1], levels.rows[c.row][1]);
      EXPECT_EQ(s.sprite.position2[2], levels.rows[c.row][2]);
      EXPECT_EQ(s.sprite.position1[1], PackClampedHalf(levels.rows[c.row][3])) << "the fourth, as a half";
      EXPECT_EQ(s.sprite.texcoord3[2], 2.0f);
      EXPECT_EQ(s.sprite.texcoord3[3], 2.0f);
    }
    EXPECT_EQ(cache.Slot(), NebulaCache::kNoSlot) << "no slot after the call";
  }
}

TEST_F(DarkNebulaDrawTest, ATemplateThatNamesNoShapeDrawsNothing) {
  for (const char* name : {"DarkNebula", "darknebulathick", "DarkNebulaThick "}) {
    SCOPED_TRACE(name);
    templates = Templates(name, 0.0f, 0.0f, 0.0f, 0);
    NebulaCache cache;
    EXPECT_TRUE(Draw({nebula}, &cache).empty());
  }
  templates.clear();
  NebulaCache cache;
  EXPECT_TRUE(Draw({nebula}, &cache).empty()) << "no templates";
}

// With no turn and no spread every particle lies at the centre plus the
// offset scale x the size x its offset, sized by the sprite-size scale x
// the size x its factor; a flip (flip percentage 100) turns the cloud
// about x, so y and z change sign.
TEST_F(DarkNebulaDrawTest, AnUnturnedCloudLiesAtItsOffsetsAndAFlipTurnsItOver) {
  const std::span<const dark_nebulae::Particle> particles = dark_nebulae::Particles(Shape::kThick, 0);
  ASSERT_EQ(particles.size(), 7u);
  const float z = 10.0f;
  const float k = 0.7082f * z;
  for (int flip : {0, 100}) {
    SCOPED_TRACE(flip);
    templates = Templates("DarkNebulaThick", 0.0f, 0.0f, 0.0f, flip);
    NebulaCache cache;
    const std::vector<SpriteBatchInstance> sprites = Draw({nebula}, &cache);
    ASSERT_EQ(sprites.size(), particles.size());
    const float s = flip != 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i < particles.size(); ++i) {
      const dark_nebulae::Particle& o = particles[i];
      const float* p = sprites[i].sprite.position0;
      EXPECT_NEAR(p[0], nebula.position.x() + k * o.x, 1e-4f) << i;
      EXPECT_NEAR(p[1], nebula.position.y() + s * k * o.y, 1e-2f) << i;
      EXPECT_NEAR(p[2], nebula.position.z() + s * k * o.z, 1e-4f) << i;
      EXPECT_FLOAT_EQ(sprites[i].sprite.position2[3], z * 0.5877f * o.size) << i;
    }
  }
}

TEST_F(DarkNebulaDrawTest, TheSameAddressAlwaysGivesTheSameCloud) {
  templates = map_renderer::BuildDarkNebulaTemplates({{"DarkNebulaTall", 1.0f, 90.0f, 180.0f, 2.0f, 50},
                                                      {"DarkNebulaFlat", 1.0f, 45.0f, 30.0f, 1.0f, 20},
                                                      {"DarkNebula_Artch", 2.0f, 360.0f, 90.0f, 0.5f, 0}});
  NebulaCache first, second;
  const std::vector<SpriteBatchInstance> alone = Draw({nebula}, &first);
  ASSERT_FALSE(alone.empty());
  const DarkNebula other{kAddress + 1, oVector4(140.0f, 40950.0f, 210.0f, 0.0f), kSize / 2};
  const std::vector<SpriteBatchInstance> both = Draw({other, nebula}, &second);
  ASSERT_GE(both.size(), alone.size());
  // The nebula's sprites come last, the same bytes as when drawn alone.
  EXPECT_EQ(
      std::memcmp(both.data() + (both.size() - alone.size()), alone.data(), alone.size() * sizeof(SpriteBatchInstance)),
      0);
  for (const SpriteBatchInstance& s : alone) {
    EXPECT_TRUE(s.sprite.texcoord3[0] == 0.0f || s.sprite.texcoord3[0] == 1.0f) << "bit b";
    EXPECT_TRUE(s.sprite.texcoord3[1] == 0.0f || s.sprite.texcoord3[1] == 1.0f) << "bit a";
  }
}

// A view of kind 0 keeps its particles' orientations in slot 0: a frame
// from a second camera turns the first frame's orientations on, which a
// fresh cache (starting from the second camera's turn) does not give; a
// quality change (another particle count) re-seeds them from the view; a
// nebula that leaves the list leaves the cache; a view without a record
// has no slot and draws every particle unturned.
TEST_F(DarkNebulaDrawTest, AViewSlotKeepsTheOrientationsAndAViewWithoutOneDrawsThemUnturned) {
  map_scene::ViewPassRecord plain;
  plain.kind = 0;
  settings.record = &plain;
  const oMatrix44 a = settings.camera;
  const oMatrix44 b = CameraAt(oVector4(130.0f, 40990.0f, 180.0f, 0.0f), nebula.position);
  NebulaCache kept;
  const std::vector<SpriteBatchInstance> firstFrame = Draw({nebula}, &kept);
  ASSERT_EQ(kept.EntryCount(0), 1u);
  settings.camera = b;
  const std::vector<SpriteBatchInstance> carried = Draw({nebula}, &kept);
  NebulaCache fresh;
  const std::vector<SpriteBatchInstance> anew = Draw({nebula}, &fresh);
  ASSERT_EQ(carried.size(), anew.size());
  bool differs = false;
  for (size_t i = 0; i < carried.size(); ++i) {
    differs |= std::memcmp(carried[i].texcoord9, anew[i].texcoord9, sizeof(carried[i].texcoord9)) != 0;
  }
  EXPECT_TRUE(differs) << "the orientations came from the first frame";
  // The expected orientation of particle 0: the first camera's turn, faced
  // to the eye from each camera in turn.
  oMatrix33 turn = a;
  turn.rows[0] = -turn.rows[0];
  turn.rows[2] = -turn.rows[2];
  const oVector4 p0(firstFrame[0].sprite.position0[0], firstFrame[0].sprite.position0[1],
                    firstFrame[0].sprite.position0[2], 0.0f);
  oQuaternion q = map_scene::FacingRotation(p0, a.translation, oQuaternion::FromMatrix(turn));
  q = map_scene::FacingRotation(p0, b.translation, q);
  int16_t packed[4];
  PackSignedNormals(q, packed);
  EXPECT_EQ(std::memcmp(carried[0].texcoord9, packed, sizeof(packed)), 0);

  // Another detail level: every orientation starts again from the view.
  settings.quality = 2;
  const std::vector<SpriteBatchInstance> reseeded = Draw({nebula}, &kept);
  NebulaCache freshAtTwo;
  const std::vector<SpriteBatchInstance> expected = Draw({nebula}, &freshAtTwo);
  ASSERT_EQ(reseeded.size(), 19u);
  EXPECT_EQ(std::memcmp(reseeded.data(), expected.data(), reseeded.size() * sizeof(SpriteBatchInstance)), 0);

  // Leaving the list drops the entry.
  const DarkNebula other{kAddress + 7, nebula.position, kSize};
  Draw({other}, &kept);
  EXPECT_EQ(kept.EntryCount(0), 1u) << "only the listed nebula's";

  // The pass bit draws in slot 1; no record: no slot, unturned sprites.
  settings.passBit = true;
  Draw({nebula}, &kept);
  EXPECT_EQ(kept.EntryCount(1), 1u);
  settings.passBit = false;
  settings.record = nullptr;
  NebulaCache none;
  for (const SpriteBatchInstance& s : Draw({nebula}, &none)) {
    EXPECT_EQ(s.texcoord9[0], 0);
    EXPECT_EQ(s.texcoord9[1], 0);
    EXPECT_EQ(s.texcoord9[2], 0);
    EXPECT_EQ(s.texcoord9[3], 32767) << "the identity";
  }
  EXPECT_EQ(none.EntryCount(0) + none.EntryCount(1), 0u);
}

}  // namespace
}  // namespace dark_nebula_draw_test
