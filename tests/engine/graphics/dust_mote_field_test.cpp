// The dust mote field: its count, the re-placement of motes that leave the
// cube around the camera (still camera, a small move, a jump past the
// cube's edge, cleared positions), its two streams and draw, and the
// colour parameters that reach only the field's material.
#include "engine/graphics/dust_mote_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/renderer/render_context.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace dust_mote_field_test {
namespace {

// Allows 0.01 beyond each face for float rounding. The fourth component must be exactly 0 in a
// drawn position, while that of the centre is ignored.
bool Inside(oVector4 p, oVector4 centre, float h) {
  float a[4], c[4];
  p.Store(a);
  centre.Store(c);
  for (int k = 0; k < 3; ++k) {
    if (a[k] < c[k] - h - 0.01f || a[k] > c[k] + h + 0.01f) return false;
  }
  return a[3] == 0.0f;
}

TEST(DustMoteFieldTest, TheCountIsRoundedDownToAMultipleOfEight) {
  struct Case {
    uint32_t requested, motes;
  };
  // 1023 is 127 * 8 + 7, so 1016 motes remain. A request for 7 leaves none, and such an empty
  // field must still be constructed without trouble.
  for (const Case& c : {Case{1023, 1016}, Case{7, 0}, Case{1024, 1024}, Case{8, 8}}) {
    SCOPED_TRACE(c.requested);
    DustMoteFieldInstance field(nullptr, FragmentMaterialHandle(), nullptr, c.requested, 1);
    EXPECT_EQ(field.MoteCount(), c.motes);
    EXPECT_EQ(field.Motes().size(), c.motes);
  }
}

TEST(DustMoteFieldTest, MotesThatLeaveTheCubeArePlacedAgainInsideTheNewCube) {
  // Fixes the random placement, so the number of motes that leave the cube is the same on each
  // run.
  SeedGlobalRandom(5);
  struct Step {
    const char* what;
    oVector4 centre;
    bool cleared;
    bool moved;  // some mote is expected to move
    bool all;    // every mote is expected to move
  };
  // Must equal the field's own half extent, as Inside and the length of the jump depend on it. The
  // jump of 3 * 250.2 along x is longer than the cube's edge of 500.4, so the old and new cubes
  // share nothing and every mote has to move.
  const float h = 250.2f;
  // The steps run in order on one field, each starting from the centre before it. For the small
  // move the cubes still share about 0.980 * 0.990 * 0.996 = 0.966 of their volume, so of 1024
  // evenly spread motes some 35 would leave.
  const Step steps[] = {
      {"the first centre", oVector4(0, 0, 0, 1), false, false, false},
      {"a still camera", oVector4(0, 0, 0, 1), false, false, false},
      {"a small move", oVector4(10, -5, 2, 1), false, true, false},
      {"a jump past the cube's edge", oVector4(3 * h, 1000, 0, 1), false, true, true},
      {"cleared positions far from the origin", oVector4(4000, 0, 0, 1), true, true, true},
  };
  DustMoteFieldInstance field(nullptr, FragmentMaterialHandle(), nullptr, 1024, 1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A copy, not a reference, because SetCentre rewrites the motes in place.
    const std::vector<DustMoteFieldInstance::Mote> before = field.Motes();
    // Has to be set before SetCentre, which is the call that acts on it.
    field.positionsCleared = s.cleared;
    field.SetCentre(s.centre);
    size_t moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      const oVector4 p = field.Motes()[i].drawn;
      EXPECT_TRUE(Inside(p, s.centre, h)) << i;
      // Exact comparison is intended: a mote still inside the cube must keep its coordinates
      // unchanged, so any difference means it was placed again.
      if (p.x() != before[i].drawn.x() || p.y() != before[i].drawn.y() || p.z() != before[i].drawn.z()) ++moved;
    }
    EXPECT_EQ(moved != 0, s.moved);
    if (s.all) {
      EXPECT_EQ(moved, before.size());
    } else if (s.moved) {
      EXPECT_LT(moved, before.size()) << "only the motes that left move";
    }
  }
}

TEST(DustMoteFieldTest, TheSlabsCoverOnlyTheUncoveredPartOfTheNewCube) {
  DustMoteFieldInstance::Box boxes[3];
  // A move of (10, -5, 0) with half extent 100.
  DustMoteFieldInstance::Slabs(oVector4(10, -5, 0, 1), oVector4(0, 0, 0, 1), 100.0f, boxes);
  // The new cube spans x -90 to 110 and y -105 to 95, the old one -100 to 100 on each axis. Box 0
  // takes the new strip in x, 100 to 110, over the full new range of y and z.
  EXPECT_EQ(std::vector<float>(boxes[0].lo, boxes[0].lo + 3), (std::vector<float>{100, -105, -100}));
  EXPECT_EQ(std::vector<float>(boxes[0].hi, boxes[0].hi + 3), (std::vector<float>{110, 95, 100}));
  // Box 1 takes the new strip in y, -105 to -100, but stops at x 100, because box 0 already covers
  // the rest. The slabs therefore never overlap.
  EXPECT_EQ(std::vector<float>(boxes[1].lo, boxes[1].lo + 3), (std::vector<float>{-90, -105, -100}));
  EXPECT_EQ(std::vector<float>(boxes[1].hi, boxes[1].hi + 3), (std::vector<float>{100, -100, 100}));
  EXPECT_FLOAT_EQ(boxes[0].Weight(), 10 * 10 + 200 * 200 + 200 * 200) << "the squared diagonal";
  EXPECT_EQ(boxes[2].lo[2], boxes[2].hi[2]) << "no move along z: a slab without thickness";
  EXPECT_FLOAT_EQ(boxes[2].Weight(), 190 * 190 + 195 * 195) << "weighted by its diagonal all the same";
  // A jump of three half extents: every box stays inside the new cube.
  DustMoteFieldInstance::Slabs(oVector4(300, 0, 0, 1), oVector4(0, 0, 0, 1), 100.0f, boxes);
  for (const DustMoteFieldInstance::Box& b : boxes) {
    for (int k = 0; k < 3; ++k) {
      if (b.Weight() == 0.0f) continue;
      EXPECT_GE(b.lo[k], (k == 0 ? 200.0f : -100.0f)) << k;
      EXPECT_LE(b.hi[k], (k == 0 ? 400.0f : 100.0f)) << k;
    }
  }
  // Boxes of zero weight are skipped above, so this makes sure that at least the box along the
  // move was really checked.
  EXPECT_GT(boxes[0].Weight(), 0.0f);
}

class DustMoteDrawTest : public o3dx_test::EffectTest {};

TEST_F(DustMoteDrawTest, TheFieldWritesItsTwoStreamsAndDrawsItsMotesAsQuadsWhileVisible) {
  DustMoteFieldInstance field(nullptr, FragmentMaterialHandle(), device, 16, 1);
  ASSERT_NE(field.PositionBuffer(), nullptr);
  ASSERT_NE(field.CornerBuffer(), nullptr);
  // 16 motes with four vertices each.
  EXPECT_EQ(field.PositionBuffer()->Count(), 64u);
  EXPECT_EQ(field.CornerBuffer()->ElementSize(), 8u) << "four half floats";
  field.SetCentre(oVector4(1, 2, 3, 1));
  const auto* p = static_cast<const float*>(field.PositionBuffer()->Lock(0, 64, 0));
  ASSERT_NE(p, nullptr);
  const oVector4 first = field.Motes()[0].drawn;
  // A position takes four floats, so p[v * 4] is the x of vertex v, and the first four vertices
  // belong to mote 0.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(p[v * 4], first.x()) << "each of the four vertices";
  o3dStreamBuffer::Unlock(field.PositionBuffer(), 0);

  o3dxEffect* effect = LoadOne(o3dx_test::SimpleEffect("DustMotes"));
  ASSERT_NE(effect, nullptr);
  // The field has an empty material handle here, so the test applies an effect itself before
  // drawing.
  ASSERT_TRUE(effect->Apply());
  RenderContext renderContext(nullptr, device, true, 0);
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    field.visible = visible;
    // Counts both kinds of draw call and compares differences, so the check depends neither on the
    // kind the field uses nor on earlier calls.
    const uint64_t draws = recorder.Count(sd3d::Call::Draw) + recorder.Count(sd3d::Call::DrawIndexed);
    field.BeginDraw(&renderContext);
    field.Draw(&renderContext);
    field.EndDraw(&renderContext);
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) + recorder.Count(sd3d::Call::DrawIndexed) - draws, visible ? 1u : 0u);
  }
}

// Each draw writes the camera's motion relative to the motes into the
// device's global effect, drawn or not; a global effect without the two
// values, or with a texture under one of the names, is left alone.
TEST_F(DustMoteDrawTest, EachDrawWritesTheRelativeDirectionAndSpeedIntoTheGlobalEffect) {
  DustMoteFieldInstance field(nullptr, FragmentMaterialHandle(), device, 16, 1);
  o3dx_test::EffectDescription withValues = o3dx_test::SimpleEffect("GlobalInclude");
  withValues.params.push_back(o3dx_test::Param("gParticleRelativeSpeed", 7, 1, 1, 1, true));
  withValues.params.push_back(o3dx_test::Param("gParticleRelativeDirection", 7, 1, 3, 1, true));
  o3dxEffect* global = LoadOne(withValues);
  ASSERT_NE(global, nullptr) << effects->LastNote();
  // Copies a value out of the effect's parameter storage. A failed ASSERT leaves only this lambda,
  // so the callers fill their variables with -9 first, and an unread value then fails the
  // comparison.
  auto read = [&](const char* name, float* out, uint32_t count) {
    const o3dxEffectParam* p = global->FindParameter(name);
    ASSERT_NE(p, nullptr) << name;
    std::memcpy(out, global->Bank(HandleBank(p->handle)) + HandleOffset(p->handle), count * sizeof(float));
  };
  RenderContext renderContext(nullptr, device, true, 0);
  renderContext.globalEffect = global;
  // The second case is invisible and must still write its values. The third is all zeros after
  // non-zero values, so it shows that no motion is written too and old values do not linger.
  const struct {
    float direction[3];
    float speed;
    bool visible;
  } cases[] = {{{0.0f, 0.0f, 1.0f}, 12.5f, true}, {{-0.6f, 0.8f, 0.0f}, 0.25f, false}, {{0, 0, 0}, 0.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    std::memcpy(field.relativeDirection, c.direction, sizeof(c.direction));
    field.relativeSpeed = c.speed;
    field.visible = c.visible;
    // Called without BeginDraw and EndDraw, so the values must be written by Draw itself.
    field.Draw(&renderContext);
    float direction[3] = {-9, -9, -9};
    float speed = -9;
    read("gParticleRelativeDirection", direction, 3);
    read("gParticleRelativeSpeed", &speed, 1);
    EXPECT_EQ(std::vector<float>(direction, direction + 3), std::vector<float>(c.direction, c.direction + 3));
    EXPECT_EQ(speed, c.speed);
  }

  // Covers both odd cases at once: the speed's name belongs to a texture, and the direction is not
  // declared at all.
  o3dx_test::EffectDescription without = o3dx_test::SimpleEffect("GlobalInclude");
  without.params.push_back(o3dx_test::Param("gParticleRelativeSpeed", 10, 1, 1, 1, true));
  o3dxEffect* other = LoadOne(without);
  ASSERT_NE(other, nullptr) << effects->LastNote();
  renderContext.globalEffect = other;
  const uint64_t draws = recorder.Count(sd3d::Call::Draw) + recorder.Count(sd3d::Call::DrawIndexed);
  field.visible = true;
  field.Draw(&renderContext);
  EXPECT_EQ(recorder.Count(sd3d::Call::Draw) + recorder.Count(sd3d::Call::DrawIndexed) - draws, 1u)
      << "the motes still draw";
  EXPECT_EQ(other->ReadObject(other->FindParameter("gParticleRelativeSpeed")->handle), nullptr)
      << "no float written over a texture slot";
}

// The symbol table must exist before a parameter set is looked up by its symbol, so it is acquired
// and released around each test.
class DustColourTest : public ::testing::Test {
 protected:
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(DustColourTest, TheColourAndAlphaReachOnlyTheFieldsMaterialAndAFourthComponentChangeIsNotPushed) {
  auto* params = new DustMoteColourParams(MaterialParamVector{{1, 1, 1, 1}}, 0.5f, "MotionLinesField");
  MaterialParamBindings sets;
  params->Contribute(sets);
  EXPECT_EQ(sets.Default().ReferenceCount(), 0u) << "the default set gets nothing";
  MaterialParamSet* set = sets.Find(oSymbol(oStringA("MotionLinesField")));
  ASSERT_NE(set, nullptr);
  // One reference for the colour and one for the alpha.
  EXPECT_EQ(set->ReferenceCount(), 2u);
  sets.CompileAll();
  EXPECT_EQ(sets.SyncAll(), 2u) << "the first sync pushes both";
  // Only the fourth component differs, 1 against 0, so the call reports no change and the next
  // sync pushes nothing.
  EXPECT_FALSE(params->SetColour(MaterialParamVector{{1, 1, 1, 0}}));
  EXPECT_EQ(sets.SyncAll(), 0u);
  // The second component changes from 1 to 0, which counts. Together with the alpha going from 0.5
  // to 0.25, that makes the two pushes expected below; setting 0.25 again adds none.
  EXPECT_TRUE(params->SetColour(MaterialParamVector{{1, 0, 1, 0}}));
  EXPECT_TRUE(params->SetAlpha(0.25f));
  EXPECT_FALSE(params->SetAlpha(0.25f));
  EXPECT_EQ(sets.SyncAll(), 2u);
  // Done while params is still alive, since the sets were filled from it.
  sets.ClearAll();
  // A binding holds a use while attached.
  params->OnAttached(nullptr);
  // One reference from creation and one from the attachment. Detaching gives back the second, and
  // the Release at the end the first.
  EXPECT_EQ(params->RefCount(), 2);
  params->OnDetached(nullptr);
  params->Release();
}

}  // namespace
}  // namespace dust_mote_field_test
