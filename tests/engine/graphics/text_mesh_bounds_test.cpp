// The bounding sphere of a text mesh set entry: each label's layout
// rectangle carried by its anchor and the anchor's parent, the box around
// them, its centre in the first anchor's frame; and the rebuild that
// replaces an entry's result and label pairs.
#include "engine/graphics/text_mesh_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_item.h"
#include "engine/graphics/text_mesh_objects.h"

namespace text_mesh_bounds_test {
namespace {

// An anchor that only moves, by its own offset and its parent's, so the expected centres can be
// added up by hand.
class Anchor final : public TextMeshAnchor {
 public:
  Anchor(oVector4 own, oVector4 parent) : own_(Translation(own)), parent_(Translation(parent)) {}
  oMatrix44 OwnTransform() const override { return own_; }
  oMatrix44 ParentTransform() const override { return parent_; }

 private:
  static oMatrix44 Translation(oVector4 t) {
    oMatrix44 m = oMatrix44::Identity();
    // The whole translation row is replaced, its w included, so callers pass 1 as the fourth
    // component.
    m.translation = t;
    return m;
  }
  oMatrix44 own_, parent_;
};

// A result of one single mesh (bounds `single`) and one quad batch of two
// labels (bounds `batch`).
TextMeshResult* MakeResult(TextBounds single, std::vector<TextBounds> batch) {
  // Slots name these meshes by kind, index and label: Make(0, 0, 0) is the single mesh, Make(1, 0,
  // i) label i of the quad batch.
  oArray<TextMeshDrawable*> singles, quads;
  // The sphere is worked out from the label rectangles, so buffers and materials can stay null.
  // The 2 here and the 4 below are triangle counts, two a glyph.
  singles.Append(new SingleTextMesh(single, nullptr, 2, nullptr));
  oArray<TextBounds> bounds;
  for (const TextBounds& b : batch) bounds.Append(b);
  quads.Append(new TextMeshBatch(false, std::move(bounds), nullptr, 4, nullptr));
  return new TextMeshResult(&singles, &quads, nullptr);
}

// The sphere's centre is in x, y and z, its radius in w.
void ExpectSphere(oVector4 got, float x, float y, float z, float r) {
  EXPECT_NEAR(got.x(), x, 1e-5f);
  EXPECT_NEAR(got.y(), y, 1e-5f);
  EXPECT_NEAR(got.z(), z, 1e-5f);
  EXPECT_NEAR(got.w(), r, 1e-5f);
}

// Each label's rectangle becomes a sphere, each sphere a cube, and the result is the sphere around
// the box of all cubes. The single mesh has half diagonal sqrt(2), hence sqrt(2) x sqrt(3) =
// sqrt(6).
TEST(TextMeshBoundsTest, TheBoxAroundTheLabelsSpheresIsCentredInTheFirstAnchorsFrame) {
  const float nan = std::nanf("");
  const Anchor shifted(oVector4(10, 0, 0, 1), oVector4(0, 5, 0, 1));
  const Anchor origin(oVector4(0, 0, 0, 1), oVector4(0, 0, 0, 1));
  const Anchor right(oVector4(4, 0, 0, 1), oVector4(0, 0, 0, 1));
  struct Case {
    const char* what;
    std::vector<TextMeshLabelPair> pairs;
    float x, y, z, r;
  };
  // For the two batch labels the spheres have radius 1 about (1, 0, 0) and (4, 1, 0). Their box
  // spans x 0..5, y -1..2, z -1..1, so the diagonal is sqrt(25 + 9 + 4) and the centre (2.5, 0.5,
  // 0). With the right anchor first, the same centre reads 2.5 - 4 = -1.5 in x.
  const Case cases[] = {
      {"no labels: the zero sphere", {}, 0, 0, 0, 0},
      {"one single mesh under a moved anchor and parent",
       {{&shifted, TextMeshSlot::Make(0, 0, 0)}},
       0,
       0,
       0,
       std::sqrt(6.0f)},
      {"two batch labels under two anchors",
       {{&origin, TextMeshSlot::Make(1, 0, 0)}, {&right, TextMeshSlot::Make(1, 0, 1)}},
       2.5f,
       0.5f,
       0,
       0.5f * std::sqrt(38.0f)},
      {"the box centre is given in the first anchor's frame",
       {{&right, TextMeshSlot::Make(1, 0, 1)}, {&origin, TextMeshSlot::Make(1, 0, 0)}},
       -1.5f,
       0.5f,
       0,
       0.5f * std::sqrt(38.0f)},
      {"slots outside the result and a not-a-number label add nothing",
       {{&origin, TextMeshSlot::Make(1, 0, 5)},
        {&origin, TextMeshSlot::Make(2, 0, 0)},
        {&origin, TextMeshSlot::kNoMesh},
        {&origin, TextMeshSlot::Make(1, 1, 0)},
        {&origin, TextMeshSlot::Make(1, 0, 2)}},
       0,
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextMeshSetEntry entry;
    // The third batch label has a not-a-number edge; it must drop out without spoiling the box.
    entry.result = MakeResult(TextBounds{-1, -1, 1, 1}, {{0, 0, 2, 0}, {0, 0, 0, 2}, {nan, 0, 1, 1}});
    for (const TextMeshLabelPair& p : c.pairs) entry.pairs.Append(p);
    // The sphere is both returned and stored in the entry, and both are checked.
    const oVector4 sphere = TextMeshBounds::Update(&entry);
    ExpectSphere(sphere, c.x, c.y, c.z, c.r);
    ExpectSphere(entry.sphere, c.x, c.y, c.z, c.r);
  }
}

// Answers a prepared result (its creation reference handed to the caller)
// and prepared slot words.
class FakeBuilder final : public ITextMeshBuilder {
 public:
  SingleTextMesh* BuildSingle(const TextMeshItem&) override { return nullptr; }
  TextMeshResult* Rebuild(const TextMeshItem*, uint32_t count, uint32_t* out) override {
    ++rebuilds;
    for (uint32_t i = 0; i < count && i < slots.size(); ++i) out[i] = slots[i];
    // The exchange gives the result away once; a further rebuild answers null unless the test sets
    // `next` again. The second Assign below relies on that.
    return std::exchange(next, nullptr);
  }
  TextMeshResult* next = nullptr;
  std::vector<uint32_t> slots;
  int rebuilds = 0;
};

TEST(TextMeshBoundsTest, AssignKeepsTheLabelsWithAMeshReplacesTheResultAndTakesTheLargestRadius) {
  const Anchor a(oVector4(0, 0, 0, 1), oVector4(0, 0, 0, 1));
  const Anchor b(oVector4(4, 0, 0, 1), oVector4(0, 0, 0, 1));
  const TextMeshAnchor* anchors[] = {&a, &b, &a};
  TextMeshItem labels[3];
  // The largest radius belongs to the label without a mesh, yet the entry must end with 7.5: the
  // maximum runs over all labels, not just the kept pairs.
  const float radii[] = {2.0f, 7.5f, 1.0f};
  FakeBuilder builder;
  TextMeshSetEntry entry;

  TextMeshResult* first = MakeResult(TextBounds{-1, -1, 1, 1}, {{0, 0, 2, 0}, {0, 0, 0, 2}});
  // Without this extra reference `first` could not be looked at after the entry lets go of it.
  first->AddRef();  // the test's own look
  builder.next = first;
  builder.slots = {TextMeshSlot::Make(1, 0, 0), TextMeshSlot::kNoMesh, TextMeshSlot::Make(1, 0, 1)};
  ASSERT_TRUE(TextMeshBounds::Assign(&entry, &builder, labels, anchors, radii, 3));
  EXPECT_EQ(entry.result, first);
  EXPECT_EQ(first->RefCount(), 2) << "the entry's reference and the test's; the rebuild's was dropped";
  ASSERT_EQ(entry.pairs.Count(), 2u) << "the label without a mesh is left out";
  EXPECT_EQ(entry.pairs[1].anchor, &a);
  EXPECT_EQ(entry.pairs[1].slot, TextMeshSlot::Make(1, 0, 1));
  EXPECT_EQ(entry.radius, 7.5f);
  // Both kept labels hang on anchor a: spheres of radius 1 about (1, 0, 0) and (0, 1, 0) give a
  // box of 3 x 3 x 2.
  ExpectSphere(entry.sphere, 0.5f, 0.5f, 0, 0.5f * std::sqrt(3.0f * 3.0f + 3.0f * 3.0f + 2.0f * 2.0f));

  // A rebuild that gives nothing releases the old result and empties the
  // pairs.
  builder.slots = {TextMeshSlot::kNoMesh, TextMeshSlot::kNoMesh, TextMeshSlot::kNoMesh};
  EXPECT_FALSE(TextMeshBounds::Assign(&entry, &builder, labels, anchors, radii, 3));
  EXPECT_EQ(entry.result, nullptr);
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_TRUE(entry.pairs.IsEmpty());
  ExpectSphere(entry.sphere, 0, 0, 0, 0);
  first->Release();

  EXPECT_FALSE(TextMeshBounds::Assign(&entry, nullptr, labels, anchors, radii, 3)) << "no builder";
  EXPECT_EQ(builder.rebuilds, 2);
}

// The midpoint of the extents is scaled, turned and placed by each model; half the scaled diagonal
// is its radius. Unlike the label sphere, the centre is not taken back into the first model's
// frame: "two models" starts with the turned one and still expects (3, 0, 2).
TEST(ModelListBoundsTest, TheBoxAroundEachModelsScaledExtentsGivesTheSphere) {
  // A quarter turn about z (x goes to y) placed at (5, 0, 0).
  ModelListEntry turned{oMatrix44::Identity(), 1.0f};
  // Each row is the image of one axis: the midpoint (1, 0, 0) turns to (0, 1, 0) and is placed at
  // (5, 1, 0).
  turned.transform.rows[0] = oVector4(0, 1, 0, 0);
  turned.transform.rows[1] = oVector4(-1, 0, 0, 0);
  turned.transform.translation = oVector4(5, 0, 0, 1);
  // The scale stands beside the matrix and also moves the midpoint: (1, 0, 0) becomes (2, 0, 0)
  // before it is placed at (2, 0, 3).
  ModelListEntry placed{oMatrix44::Identity(), 2.0f};
  placed.transform.translation = oVector4(0, 0, 3, 1);
  struct Case {
    const char* what;
    std::vector<ModelListEntry> models;
    oVector4 low, high;
    bool found;
    float x, y, z, r;
  };
  const Case cases[] = {
      {"nothing", {}, oVector4(-1, -1, 0, 0), oVector4(1, 1, 0, 0), false, 0, 0, 0, 0},
      // One model's sphere of radius r gives the cube around it: r x sqrt(3).
      {"scale 2 about its place",
       {placed},
       oVector4(-1, -1, 0, 0),
       oVector4(1, 1, 0, 0),
       true,
       0,
       0,
       3,
       0.5f * std::sqrt(32.0f) * std::sqrt(3.0f)},
      {"the midpoint turned with the model",
       {turned},
       oVector4(0, 0, 0, 0),
       oVector4(2, 0, 0, 0),
       true,
       5,
       1,
       0,
       std::sqrt(3.0f)},
      // Spheres of radius 1 about (5, 1, 0) and of radius 2 about (2, 0, 3):
      // the box spans x 0..6, y -2..2, z -1..5.
      {"two models",
       {turned, placed},
       oVector4(0, 0, 0, 0),
       oVector4(2, 0, 0, 0),
       true,
       3,
       0,
       2,
       0.5f * std::sqrt(6.0f * 6.0f + 4.0f * 4.0f + 6.0f * 6.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to 9 to show that an empty list still writes the zero sphere while answering false.
    oVector4 sphere(9, 9, 9, 9);
    EXPECT_EQ(ModelListBounds(c.models.data(), static_cast<uint32_t>(c.models.size()), c.low, c.high, &sphere),
              c.found);
    ExpectSphere(sphere, c.x, c.y, c.z, c.r);
  }
}

}  // namespace
}  // namespace text_mesh_bounds_test
