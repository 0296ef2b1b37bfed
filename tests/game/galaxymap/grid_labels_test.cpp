// The grid's coordinate labels: the spacing at its thresholds, the diamond's
// order and texts around a snapped centre, the nearness of the centre and
// the tips, the fades, the side the labels face and the label objects.
#include "game/galaxymap/grid_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ui/ui_value.h"

namespace grid_labels_test {

using grid_labels::GridLabel;

const oVector4 kOrigin(grid_labels::kOriginX, grid_labels::kOriginY, grid_labels::kOriginZ, 0.0f);

// A camera straight above (or below) the focus at distance d.
std::vector<GridLabel> LabelsAt(oVector4 focus, float d, float opacity = 1.0f) {
  std::vector<GridLabel> labels;
  grid_labels::Build(focus + oVector4(0.0f, d, 0.0f, 0.0f), focus, opacity, &labels);
  return labels;
}

TEST(GridLabelsTest, SpacingFollowsTheCameraDistanceWithTheThresholdsExclusive) {
  struct Case {
    float distance;
    float spacing;
  };
  const Case cases[] = {{6000.1f, 10000.0f}, {6000.0f, 1000.0f}, {600.5f, 1000.0f}, {600.0f, 100.0f},
                        {60.5f, 100.0f},     {60.0f, 10.0f},     {0.5f, 10.0f}};
  for (const Case& c : cases) {
    const std::vector<GridLabel> labels = LabelsAt(kOrigin, c.distance);
    ASSERT_EQ(labels.size(), grid_labels::kLabelCount);
    // The first label is the diamond's left tip, two spacings from the centre.
    EXPECT_FLOAT_EQ(labels[0].placement.translation.x() - kOrigin.x(), -2.0f * c.spacing) << c.distance;
    EXPECT_FLOAT_EQ(labels[6].placement.translation.x() - kOrigin.x(), 0.0f) << c.distance;
  }
}

TEST(GridLabelsTest, TheDiamondRunsIOuterKInnerAroundTheSnappedCentre) {
  // 1234 LY east and 5.5 LY up of the origin, 80 LY away: spacing 100, the
  // centre snaps to x 1200, keeps y and snaps z -49 to 0.
  const oVector4 focus = kOrigin + oVector4(1234.0f, 5.5f, -49.0f, 0.0f);
  const std::vector<GridLabel> labels = LabelsAt(focus, 80.0f);
  ASSERT_EQ(labels.size(), 13u);
  const int expected[13][2] = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                               {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
  for (int n = 0; n < 13; ++n) {
    const oVector4 at = labels[n].placement.translation - kOrigin;
    EXPECT_FLOAT_EQ(at.x(), 1200.0f + 100.0f * expected[n][0]) << n;
    EXPECT_FLOAT_EQ(at.y(), 5.5f) << n;
    EXPECT_FLOAT_EQ(at.z(), 100.0f * expected[n][1]) << n;
  }
  EXPECT_EQ(std::string(labels[6].text.Text()),
            "$COORDINATES_3D:#xvalue=1200.000000:#yvalue=5.500000:#zvalue=0.000000;");
  EXPECT_EQ(std::string(labels[0].text.Text()),
            "$COORDINATES_3D:#xvalue=1000.000000:#yvalue=5.500000:#zvalue=0.000000;");
  EXPECT_EQ(std::string(labels[4].text.Text()),
            "$COORDINATES_3D:#xvalue=1200.000000:#yvalue=5.500000:#zvalue=-200.000000;");
}

TEST(GridLabelsTest, NearnessIsFullOnTheFocusAndFallsToTheTips) {
  const std::vector<GridLabel> labels = LabelsAt(kOrigin + oVector4(300.0f, 0.0f, 700.0f, 0.0f), 100.0f, 0.5f);
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_FLOAT_EQ(labels[6].nearness, 1.0f);
  EXPECT_FLOAT_EQ(labels[6].alpha, 4.0f * 0.5f);
  for (int tip : {0, 4, 8, 12}) {
    EXPECT_NEAR(labels[tip].nearness, 1.0f - 2.0f / 2.2f, 1e-6f) << tip;
    EXPECT_NEAR(labels[tip].alpha, std::pow(1.0f - 2.0f / 2.2f, 0.25f) * 2.0f, 1e-5f) << tip;
  }
  // A diagonal neighbour lies sqrt(2) spacings away.
  EXPECT_NEAR(labels[1].nearness, 1.0f - std::sqrt(2.0f) / 2.2f, 1e-6f);
}

TEST(GridLabelsTest, FarLabelsKeepTheNearnessFloorAndTheCameraDistanceFadesAll) {
  // The focus halfway between grid points snaps the centre up to x 100: the
  // right tip at 300 lies 2.5 spacings from it, beyond 2.2, so its nearness
  // stays at 2^-23 (never negative, never NaN); the left tip at -100 lies 1.5
  // spacings away.
  const std::vector<GridLabel> off = LabelsAt(kOrigin + oVector4(50.0f, 0.0f, 0.0f, 0.0f), 100.0f);
  EXPECT_FLOAT_EQ(off[6].placement.translation.x() - kOrigin.x(), 100.0f);
  EXPECT_FLOAT_EQ(off[12].nearness, 1.1920929e-7f);
  EXPECT_GT(off[12].alpha, 0.0f);
  EXPECT_FALSE(std::isnan(off[12].alpha));
  EXPECT_NEAR(off[0].nearness, 1.0f - 1.5f / 2.2f, 1e-6f);

  struct Case {
    float distance;
    float fade;
  };
  const Case cases[] = {{2999.0f, 1.0f}, {3000.0f, 1.0f}, {13000.0f, 0.5f}, {23000.0f, 0.0f}, {40000.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(grid_labels::CameraFade(c.distance), c.fade) << c.distance;
    const std::vector<GridLabel> labels = LabelsAt(kOrigin, c.distance);
    EXPECT_FLOAT_EQ(labels[6].alpha, 4.0f * c.fade) << c.distance;
  }
}

TEST(GridLabelsTest, LabelsFaceTheSideOfTheCamera) {
  std::vector<GridLabel> above, below;
  grid_labels::Build(kOrigin + oVector4(0.0f, 50.0f, 0.0f, 0.0f), kOrigin, 1.0f, &above);
  grid_labels::Build(kOrigin + oVector4(0.0f, -50.0f, 0.0f, 0.0f), kOrigin, 1.0f, &below);
  EXPECT_FLOAT_EQ(above[6].placement.rows[2].y(), -1.0f);
  EXPECT_FLOAT_EQ(above[6].placement.rows[1].z(), 1.0f);
  EXPECT_FLOAT_EQ(below[6].placement.rows[2].y(), 1.0f);
  EXPECT_FLOAT_EQ(below[6].placement.rows[1].z(), -1.0f);
  // Level with the focus counts as below.
  std::vector<GridLabel> level;
  grid_labels::Build(kOrigin + oVector4(50.0f, 0.0f, 0.0f, 0.0f), kOrigin, 1.0f, &level);
  EXPECT_FLOAT_EQ(level[6].placement.rows[2].y(), 1.0f);
  EXPECT_FLOAT_EQ(above[6].placement.translation.w(), 1.0f);
}

TEST(GridLabelsTest, TheLabelArrayCarriesTheFieldsAndTheMatricesInOrder) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    const std::vector<GridLabel> labels = LabelsAt(kOrigin, 100.0f, 0.25f);
    std::vector<oMatrix44> placements;
    UIValueRef array = grid_labels::MakeLabelArray(labels, &placements);
    ASSERT_TRUE(array);
    const auto* list = dynamic_cast<const UIValueArray*>(array.Get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 13u);
    EXPECT_GE(list->Capacity(), 30u);
    ASSERT_EQ(placements.size(), 13u);
    const auto* centre = dynamic_cast<const UIDataObject*>(list->At(6).Get());
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->FieldCount(), 5u);
    const char* names[] = {"label", "alpha", "hasStoredShip", "hasMission", "labelVisible"};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(centre->FieldName(i), names[i]);
    EXPECT_EQ(std::string(centre->FieldValue(0)->AsStringA().Text()), std::string(labels[6].text.Text()));
    EXPECT_FLOAT_EQ(static_cast<float>(centre->FieldValue(1)->AsDouble()), 1.0f);
    EXPECT_FALSE(centre->FieldValue(2)->AsBool());
    EXPECT_FALSE(centre->FieldValue(3)->AsBool());
    EXPECT_TRUE(centre->FieldValue(4)->AsBool());
    EXPECT_FLOAT_EQ(placements[12].translation.x(), labels[12].placement.translation.x());
  }
  UIValuePool::Destroy();
}

}  // namespace grid_labels_test
