// The motion indicator lines renderer: it draws its lines as one line list
// in the layer of its material's variant, only after a view set it up and
// only while it has lines.
#include "engine/graphics/motion_indicator_lines.h"

#include <gtest/gtest.h>

#include "engine/renderer/render_context.h"
#include "tests/engine/renderer/material_test_support.h"

namespace motion_indicator_lines_test {
namespace {

class MotionLinesTest : public material_test::MaterialTest {};

TEST_F(MotionLinesTest, LinesAreDrawnInTheVariantsLayerOnceAViewSetTheRendererUp) {
  material_test::MaterialDescription plain;
  plain.effect = "StandInPlain";
  plain.values = {{"c_fixed", 0, material_test::Raw<float>({1})},
                  {"c_tint", 3, material_test::Raw<float>({1, 1, 1, 1})}};
  FragmentMaterial* material = Material(plain);
  MotionIndicatorLinesRenderer renderer(manager.get(), FragmentMaterialHandle(material));
  EXPECT_GE(renderer.slot, 0) << "registered with the render manager";
  ASSERT_NE(renderer.Buffer(), nullptr);
  EXPECT_EQ(renderer.Buffer()->Count(), 800u);
  EXPECT_EQ(renderer.Lines().Capacity(), 400u);
  RenderContext renderContext(manager.get(), device, true, 0);
  for (int i = 0; i < 3; ++i) renderer.Lines().Append(LineRecord{{0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}});
  renderer.Lines().SetEnabled(true);
  ASSERT_EQ(renderer.Lines().DrawCount(), 3u);

  // No view has set it up yet: nothing to draw.
  EXPECT_EQ(renderer.PrepareItems(nullptr, lit.get()), 0u);
  uint64_t mark = recorder.Mark();
  renderer.DrawLayer(nullptr, lit.get(), litLayers[3].get(), 0, &renderContext);
  EXPECT_TRUE(recorder.Texts(mark).empty());

  renderer.BeginView(nullptr, lit.get(), device);
  ASSERT_NE(renderer.Instance(), nullptr);
  MaterialVariant* variant = renderer.Instance()->Variant(kLit);
  ASSERT_NE(variant, nullptr);
  ASSERT_NE(variant->layer, nullptr);
  EXPECT_EQ(renderer.PrepareItems(nullptr, lit.get()), variant->layer->mask);
  for (const auto& layer : litLayers) {
    SCOPED_TRACE(layer->index);
    const uint64_t draws = recorder.Count(sd3d::Call::Draw);
    renderer.DrawLayer(nullptr, lit.get(), layer.get(), 0, &renderContext);
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) - draws, layer.get() == variant->layer ? 1u : 0u);
  }
  mark = recorder.Mark();
  renderer.DrawLayer(nullptr, lit.get(), variant->layer, 0, &renderContext);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::Draw});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0], "Draw(6, 0)") << "three lines, two vertices each";

  // Without lines nothing is drawn and no state is bound.
  renderer.Lines().SetEnabled(false);
  EXPECT_EQ(renderer.PrepareItems(nullptr, lit.get()), 0u);
  mark = recorder.Mark();
  renderer.DrawLayer(nullptr, lit.get(), variant->layer, 0, &renderContext);
  EXPECT_TRUE(recorder.Texts(mark).empty());
}

}  // namespace
}  // namespace motion_indicator_lines_test
