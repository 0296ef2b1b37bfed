// Each module type's CPU value (EvaluateAt) against the texels its pass
// draws on an 8 × 8 target, for a few input tuples. Float outputs agree bit
// for bit; colour outputs agree in the target's 8 bits. Listed exceptions
// are the types whose CPU rule and pass rule differ by definition.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "galaxy/bodytextures/noise_graph.h"
#include "galaxy/bodytextures/noise_maths.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

// Computes each module twice, once by drawing its pass and once by EvaluateAt on the CPU, and
// compares the first texel with the CPU value. Run wires one module to constant inputs, assigns
// targets, draws, and evaluates at the sphere point of that texel; ExpectFloat and ExpectColour
// then read the target back. The caller owns the graph, which has to outlive the returned module.
// pool_ holds the targets of the latest run only, so the tests check one result before they start
// the next run.
class ModuleKernelTest : public noise_test::NoisePassTest {
 protected:
  void TearDown() override {
    // The pool was made on the fixture's device, so it has to go before the base tears that device
    // down.
    pool_.reset();
    NoisePassTest::TearDown();
  }
  // Runs `type` over constant inputs (floats, or colours whose channels
  // are multiples of 1/255) and returns the module for inspection.
  NoiseModule* Run(NoiseGraph& g, const char* type, const std::vector<float>& floats,
                   const std::vector<std::vector<float>>& colours = {}, void (*set)(ModuleParams&) = nullptr) {
    // The module is created from a raw pointer to these values, and both are then handed to the
    // graph. Moving the unique_ptr leaves the object at the same address, so that pointer stays
    // valid.
    auto params = std::make_unique<ModuleParams>();
    params->name = "m";
    // Applied before the module is created, so that its constructor already sees the test's
    // values.
    if (set != nullptr) set(*params);
    std::unique_ptr<NoiseModule> module(CreateNoiseModule(type, params.get(), 0, nullptr));
    // This type and the next have makers of their own, used when creation by name yields null.
    if (module == nullptr && std::string(type) == "ChannelPackModule")
      module.reset(CreateChannelPackModule(params.get(), nullptr));
    if (module == nullptr && std::string(type) == "ScaleBiasConstModule") {
      module.reset(CreateScaleBiasConstModule(params.get(), nullptr));
    }
    NoiseGraphNode* node = g.AddModule("m", std::move(module), "", std::move(params));
    std::vector<NoiseModule*> sources;
    // One counter numbers the floats and then the colours: two floats and a colour become f0, f1
    // and c2. A type whose colours come before its float cannot be wired this way, which is why
    // the blend types are built by hand in their own test.
    uint32_t input = 0;
    for (float v : floats) {
      const std::string name = "f" + std::to_string(input);
      g.AddConstant(name, v);
      g.ConnectByName(node, name, "out", input++);
    }
    for (const std::vector<float>& c : colours) {
      auto cp = std::make_unique<ModuleParams>();
      for (int k = 0; k < 4; ++k) cp->colour[k] = c[k];
      const std::string name = "c" + std::to_string(input);
      std::unique_ptr<NoiseModule> cm(CreateNoiseModule("ConstantColourModule", cp.get(), 0, nullptr));
      g.AddModule(name, std::move(cm), "", std::move(cp));
      g.ConnectByName(node, name, "out", input++);
    }
    NoiseModule* m = node->Module();
    const std::vector<NoiseModule*> list = CollectEvaluationOrder({m});
    std::vector<NoiseOutputRef> requested;
    // Requests every output, so that each has a target to read back; ScalePointModule is checked
    // on outputs 0 to 2.
    for (uint32_t j = 0; j < m->GetOutputCount(); ++j) requested.push_back({m, j});
    pool_ = std::make_unique<NoiseTargetPool>(device, kSize, kSize, 32, 16);
    pool_->AssignTargets(list, requested);
    NoiseRenderContext render;
    render.device = pass;
    RunModulePasses(list, kCam, render);
    // Centre of texel (0, 0). Row 0 is the top of the image, where v is near 1, so with 8 texels u
    // = 0.0625 and v = 1 − 0.0625 = 0.9375. A module that depends on position differs from its
    // texel if this point is off.
    const noise::Float3 p = noise::SpherePoint(0.5f / kSize, 1.0f - 0.5f / kSize, kCam);
    m->EvaluateAt(p.x, p.y, p.z);
    return m;
  }
  void ExpectFloat(NoiseModule* m, uint32_t output, const std::string& what) {
    const std::vector<float> texels = ReadFloat(m->OutputTarget(output));
    // The read helpers return an empty vector when the lock fails, so this has to stop the helper
    // before texel 0 is indexed.
    ASSERT_FALSE(texels.empty()) << what;
    EXPECT_EQ(texels[0], m->OutputValue(output)) << what;
  }
  void ExpectColour(NoiseModule* m, const std::string& what) {
    const std::vector<uint8_t> texels = ReadColour(m->OutputTarget(0));
    ASSERT_FALSE(texels.empty()) << what;
    float c[4];
    m->OutputColour(0, c);
    const int order[4] = {2, 1, 0, 3};  // BGRA bytes
    for (int k = 0; k < 4; ++k) {
      // Repeats the conversion to an 8-bit target: clamp to [0, 1], scale, round. A channel of 0.5
      // gives 127.5 and rounds to 128; the tolerance of one step also accepts 127, as a device may
      // round the other way.
      const float expected = std::round(noise::Saturate(c[k]) * 255.0f);
      EXPECT_NEAR(texels[order[k]], expected, 1.0f) << what << " channel " << k;
    }
  }
  // The first three numbers are a unit vector, 0.36 + 0.64 = 1, as the sphere mapping expects of a
  // view direction.
  static constexpr float kCam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  std::unique_ptr<NoiseTargetPool> pool_;
};

TEST_F(ModuleKernelTest, FloatTypesAgreeBitForBit) {
  struct Case {
    const char* type;
    std::vector<float> inputs;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(ModuleParams&);
  };
  // Inputs stand in the order of the module's input slots. The two SelectOperatorModule rows put
  // the control inside the range 0 to 0.5 (0.4) and outside it (0.6), so both choices are drawn.
  // In the falloff row, 0.05 lies within 0.1 of the lower bound, which reaches the blended part.
  const Case cases[] = {
      {"AddOperatorModule", {0.3f, -1.7f}, nullptr},
      {"SubOperatorModule", {0.3f, -1.7f}, nullptr},
      {"MultiplyOperatorModule", {0.3f, -1.7f}, nullptr},
      {"DivideOperatorModule", {0.3f, -1.7f}, nullptr},
      {"ExponentialCurveModule", {0.3f, 2.5f}, nullptr},
      {"MinOperatorModule", {0.3f, -1.7f}, nullptr},
      {"MaxOperatorModule", {0.3f, -1.7f}, nullptr},
      {"ScaleBiasOperatorModule", {0.3f, -1.7f, 0.2f}, nullptr},
      {"ClampOperatorModule", {0.9f, -0.5f, 0.5f}, nullptr},
      {"SelectOperatorModule", {1.0f, 2.0f, 0.4f, 0.0f, 0.5f}, nullptr},
      {"SelectOperatorModule", {1.0f, 2.0f, 0.6f, 0.0f, 0.5f}, nullptr},
      {"SelectFalloffOperatorModule", {1.0f, 2.0f, 0.05f, 0.0f, 0.5f, 0.1f}, nullptr},
      {"FloatNoOpModule", {-0.75f}, nullptr},
      {"SmoothStepModule", {0.3f, -1.0f, 1.0f, 2.0f, 5.0f}, nullptr},
      {"BellCurveModule", {0.3f, 0.1f, 0.5f}, nullptr},
      {"ConstantModule", {}, [](ModuleParams& p) { p.value = 0.625f; }},
      {"ScaleBiasConstModule",
       {0.3f},
       [](ModuleParams& p) {
         p.scale = -2.5f;
         p.bias = 0.125f;
       }},
      {"CurveModulatorModule",
       {0.3f},
       [](ModuleParams& p) { p.points = {-1.0f, 0.0f, 0.0f, 0.7f, 0.5f, 0.2f, 1.0f, 1.0f}; }},
      {"EquatorModule", {}, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh graph for each case, because Run gives its nodes the same names every time.
    NoiseGraph g(nullptr);
    NoiseModule* m = Run(g, c.type, c.inputs, {}, c.set);
    ExpectFloat(m, 0, c.type);
  }
  // AutoScale's CPU value uses the input's bounds, as its pass does.
  NoiseGraph g(nullptr);
  NoiseModule* autoscale = Run(g, "AutoScaleModule", {0.3f, -2.0f, 4.0f});
  ExpectFloat(autoscale, 0, "AutoScaleModule");
}

TEST_F(ModuleKernelTest, ScalePointOutputs) {
  NoiseGraph g(nullptr);
  NoiseModule* m = Run(g, "ScalePointModule", {3.0f}, {});
  for (uint32_t j = 0; j < 3; ++j) ExpectFloat(m, j, "ScalePointModule " + std::to_string(j));
}

TEST_F(ModuleKernelTest, ColourTypesAgreeInEightBits) {
  // Multiples of 1/255 survive storage in an 8-bit target unchanged (51/255 is byte 51), so the
  // pass reads the same inputs as the CPU.
  const std::vector<float> a = {51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f};
  const std::vector<float> b = {1.0f, 0.0f, 128 / 255.0f, 64 / 255.0f};
  // ColourBurn and LinearBurn are absent because their CPU and pass rules differ, as noted further
  // down.
  for (const char* type : {"ColourBlendNormalModule", "ColourBlendDarkenModule", "ColourBlendMultiplyModule",
                           "ColourBlendLightenModule", "ColourBlendScreenModule", "ColourBlendColourDodgeModule",
                           "ColourBlendLinearDodgeModule", "ColourBlendOverlayModule"}) {
    NoiseGraph g(nullptr);
    // Colours A and B, then the float control.
    NoiseModule* m = nullptr;
    {
      auto p = std::make_unique<ModuleParams>();
      p->name = "m";
      std::unique_ptr<NoiseModule> module(CreateNoiseModule(type, p.get(), 0, nullptr));
      NoiseGraphNode* node = g.AddModule("m", std::move(module), "", std::move(p));
      for (int i = 0; i < 2; ++i) {
        auto cp = std::make_unique<ModuleParams>();
        for (int k = 0; k < 4; ++k) cp->colour[k] = (i == 0 ? a : b)[k];
        std::unique_ptr<NoiseModule> cm(CreateNoiseModule("ConstantColourModule", cp.get(), 0, nullptr));
        g.AddModule("c" + std::to_string(i), std::move(cm), "", std::move(cp));
        g.ConnectByName(node, "c" + std::to_string(i), "out", i);
      }
      g.AddConstant("control", 0.5f);
      g.ConnectByName(node, "control", "out", 2);
      m = node->Module();
      const std::vector<NoiseModule*> list = CollectEvaluationOrder({m});
      pool_ = std::make_unique<NoiseTargetPool>(device, kSize, kSize, 8, 8);
      pool_->AssignTargets(list, {{m, 0}});
      NoiseRenderContext render;
      render.device = pass;
      RunModulePasses(list, kCam, render);
      // Any point will do here, since all three inputs are constants.
      m->EvaluateAt(0.0f, 0.0f, 1.0f);
    }
    ExpectColour(m, type);
  }
  // A colour curve over the float input; the channel pack of two colours.
  NoiseGraph g(nullptr);
  NoiseModule* curve = Run(g, "ColourCurveModulatorModule", {0.3f}, {}, [](ModuleParams& p) {
    // Three points with four colour floats each, so both lists must grow together. The input 0.3
    // falls between the first two points, which tests a blend and not a stored colour.
    p.points = {0.0f, 0.5f, 1.0f};
    p.colours = {0, 0, 0, 1, 1, 0.5f, 0.25f, 1, 0, 1, 1, 1};
  });
  ExpectColour(curve, "ColourCurveModulatorModule");
  NoiseGraph g2(nullptr);
  NoiseModule* noop = Run(g2, "ColourNoOpModule", {}, {a});
  ExpectColour(noop, "ColourNoOpModule");
  NoiseGraph g3(nullptr);
  NoiseModule* pack = Run(g3, "ChannelPackModule", {}, {a, b}, [](ModuleParams& p) { p.channels = 0x4210; });
  ExpectColour(pack, "ChannelPackModule");
  NoiseGraph g4(nullptr);
  NoiseModule* constant = Run(g4, "ConstantColourModule", {}, {}, [](ModuleParams& p) {
    p.colour[0] = 0.2f;
    p.colour[3] = 1.0f;
  });
  ExpectColour(constant, "ConstantColourModule");
}

// The types whose CPU rule and pass rule differ by definition: Mix (the
// pass maps the mask from [−1, 1]), ColourBurn (the CPU clamps),
// LinearBurn (the pass saturates), LinearScale (the CPU is read as
// SmoothStep) and Terrace ((1 − t²)·a + t²·b against a + (b − a)·t²).
TEST_F(ModuleKernelTest, ListedExceptionsDifferOnlyAsDefined) {
  NoiseGraph g(nullptr);
  // With mask 0 the CPU uses the mask as it is and returns A. The pass first maps 0 from [−1, 1]
  // to 0.5 and gets 1 + 0.5 · (3 − 1) = 2.
  NoiseModule* mix = Run(g, "MixOperatorModule", {1.0f, 3.0f, 0.0f});
  EXPECT_EQ(mix->OutputValue(0), 1.0f);                 // (1 − 0)·A + 0·B
  EXPECT_EQ(ReadFloat(mix->OutputTarget(0))[0], 2.0f);  // lerp(A, B, 0.5)
  NoiseGraph g2(nullptr);
  // Smoothstep and a straight line meet at the midpoint, 0.5² · (3 − 2 · 0.5) = 0.5, so here both
  // rules must agree.
  NoiseModule* scale = Run(g2, "LinearScaleModule", {0.5f, 0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(scale->OutputValue(0), 0.5f);  // smoothstep of 0.5
  EXPECT_EQ(ReadFloat(scale->OutputTarget(0))[0], 0.5f);
  NoiseGraph g3(nullptr);
  // Away from the midpoint they part: the pass stays linear at 0.25, while the CPU gives 0.25² ·
  // (3 − 2 · 0.25) = 0.0625 · 2.5 = 0.15625.
  NoiseModule* scale2 = Run(g3, "LinearScaleModule", {0.25f, 0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(ReadFloat(scale2->OutputTarget(0))[0], 0.25f);
  EXPECT_EQ(scale2->OutputValue(0), 0.15625f);
  NoiseGraph g4(nullptr);
  NoiseModule* terrace = Run(g4, "TerraceModulatorModule", {0.3f}, {}, [](ModuleParams& p) {
    p.points = {-1.0f, 0.1f, 1.0f};
  });
  // The two terrace formulas are equal in algebra and differ only in rounding, hence a small
  // tolerance in place of exact equality.
  EXPECT_NEAR(ReadFloat(terrace->OutputTarget(0))[0], terrace->OutputValue(0), 1e-6f);
}

}  // namespace
