// The noise-graph texture generator: material packing, pools by size,
// lookup tables per seed, previews kept as "Auxiliary".
#include "galaxy/bodytextures/noise_graph_texture_generator.h"

#include <gtest/gtest.h>

#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

// Builds small noise graphs in a generator, packs their outputs as material textures and reads the
// drawn targets back as texels. Each test binds nodes in Graph().Outputs() first, then calls
// PackMaterialOutputs, then generates, and only after that asks for targets. Every test has its
// own generator with seed 1, which draws through the pass device of the base fixture and so lives
// strictly inside that fixture's lifetime.
class GeneratorTest : public noise_test::NoisePassTest {
 protected:
  void SetUp() override {
    NoisePassTest::SetUp();
    generator_ = std::make_unique<NoiseGraphTextureGenerator>(1);
    generator_->SetPassDevice(pass);
  }
  void TearDown() override {
    // The generator goes first, while the device, effects and quad renderer that its pass device
    // points to still exist.
    generator_.reset();
    NoisePassTest::TearDown();
  }
  void Generate(uint32_t size = kSize) {
    const float zero[4] = {};
    generator_->Generate(kCam, zero, zero, size, size);
  }
  static constexpr float kCam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  std::unique_ptr<NoiseGraphTextureGenerator> generator_;
};

TEST_F(GeneratorTest, OnlyHeightPacksRemappedHeightAndZeroColours) {
  NoiseGraph& g = generator_->Graph();
  NoiseGraphNode* h = g.AddConstant("h", -0.5f);
  g.Outputs()["Height"] = NoiseOutputBinding{h, 0};
  PackMaterialOutputs(g);
  Generate();
  ASSERT_NE(generator_->GetHeightTarget(), nullptr);
  // −0.5 · 0.5 + 0.5 = 0.25 has an exact float form, so the comparison needs no tolerance.
  EXPECT_EQ(ReadFloat(generator_->GetHeightTarget())[0], 0.25f);  // [−1, 1] to [0, 1]
  for (o3dTexture* t : {generator_->GetColourTarget(), generator_->GetEmissiveTarget()}) {
    ASSERT_NE(t, nullptr);
    const std::vector<uint8_t> bytes = ReadColour(t);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bytes[c], 0) << c;
  }
  EXPECT_NE(g.Find("m_height_remap_12313"), nullptr);
  EXPECT_NE(g.Find("m_colour_pack_1337"), nullptr);
  EXPECT_NE(g.Find("m_emissive_pack_1337"), nullptr);
}

TEST_F(GeneratorTest, ColourAndGlossinessArePackedTogether) {
  NoiseGraph& g = generator_->Graph();
  auto cp = std::make_unique<ModuleParams>();
  cp->colour[0] = 1.0f;
  cp->colour[1] = 0.0f;
  cp->colour[2] = 1.0f;
  cp->colour[3] = 1.0f;
  std::unique_ptr<NoiseModule> cm(CreateNoiseModule("ConstantColourModule", cp.get(), 0, nullptr));
  NoiseGraphNode* colour = g.AddModule("albedo", std::move(cm), "", std::move(cp));
  NoiseGraphNode* gloss = g.AddConstant("gloss", 1.0f);
  g.Outputs()["Colour"] = NoiseOutputBinding{colour, 0};
  g.Outputs()["Glossiness"] = NoiseOutputBinding{gloss, 0};
  PackMaterialOutputs(g);
  Generate();
  const std::vector<uint8_t> bgra = ReadColour(generator_->GetColourTarget());
  EXPECT_EQ(bgra[0], 255);  // b
  EXPECT_EQ(bgra[1], 0);    // g
  EXPECT_EQ(bgra[2], 255);  // r
  EXPECT_EQ(bgra[3], 255);  // glossiness 1 remapped to 1
  // An unbound Height leaves no target at all, whereas the unbound colour and emissive outputs of
  // the test above still get targets filled with zero.
  EXPECT_EQ(generator_->GetHeightTarget(), nullptr);
}

TEST_F(GeneratorTest, PoolsFollowTheSizeAndTablesTheSeed) {
  NoiseGraph& g = generator_->Graph();
  g.Outputs()["Height"] = NoiseOutputBinding{g.AddConstant("h", 0.0f), 0};
  PackMaterialOutputs(g);
  Generate(8);
  const NoiseTargetPool* first = generator_->Pool();
  o3dTexture* table = generator_->PermutationTexture();
  ASSERT_NE(table, nullptr);
  Generate(8);
  // A second run at the same size and seed must reuse both the pool and the table, hence the
  // pointer comparisons.
  EXPECT_EQ(generator_->Pool(), first);
  EXPECT_EQ(generator_->PermutationTexture(), table);
  Generate(4);
  EXPECT_EQ(generator_->Pool()->Width(), 4u);
  generator_->SetSeed(9);
  EXPECT_EQ(generator_->PermutationTexture(), table);  // rebuilt by the next generation only
  Generate(4);
  EXPECT_NE(generator_->PermutationTexture(), nullptr);
  EXPECT_EQ(generator_->Seed(), 9u);
  generator_->ReleaseGpuResources();
  EXPECT_EQ(generator_->Pool(), nullptr);
  EXPECT_EQ(generator_->PermutationTexture(), nullptr);
  EXPECT_EQ(generator_->GetHeightTarget(), nullptr);
}

TEST_F(GeneratorTest, PreviewThenGenerateRendersTheModuleAsAuxiliary) {
  NoiseGraph& g = generator_->Graph();
  // This node is bound to no output, so only the preview below asks for it.
  g.AddConstant("a", 0.75f);
  g.Outputs()["Height"] = NoiseOutputBinding{g.AddConstant("h", 0.0f), 0};
  PackMaterialOutputs(g);
  o3dTexture* preview = generator_->PreviewModule(kCam, "a", "out", kSize, kSize);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(ReadFloat(preview)[0], 0.75f);
  Generate();
  // The preview request outlives its own call: a later full generation draws the module again. Any
  // texel would do, as the module is constant.
  EXPECT_EQ(ReadFloat(generator_->TargetOf("Auxiliary"))[3], 0.75f);
  EXPECT_EQ(generator_->PreviewModule(kCam, "nothing", "out", kSize, kSize), nullptr);
  // Checked after the failed look-up, so an unknown module name must not leave an Auxiliary
  // binding in the graph.
  EXPECT_EQ(g.FindOutput("Auxiliary"), nullptr);
}

}  // namespace
