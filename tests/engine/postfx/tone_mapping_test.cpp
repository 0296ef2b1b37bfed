// Tone mapping as values: the filmic white, technique choice, the pass's
// constants, the grading volume cut from a strip and the versioned
// material parameters.
#include "engine/postfx/tone_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/postfx/hdr_exposure.h"
#include "src/core/text/symbol.h"

namespace {

using namespace HighDynamicRange;

// Ties the white value to the curve in two ways: a known number to four decimals, and the curve
// evaluated at the same parameters' linearWhite. The last check pins black to zero.
TEST(ToneMappingTest, TheDefaultFilmicWhiteIsTheCurveAtTheLinearWhite) {
  const FilmicToneMapParams p;
  EXPECT_NEAR(TonemappedWhite(p), 0.8673f, 1e-4f);
  EXPECT_NEAR(TonemappedWhite(p), FilmicCurve(p, p.linearWhite), 1e-6f);
  EXPECT_NEAR(FilmicCurve(p, 0.0f), 0.0f, 1e-7f);
}

TEST(ToneMappingTest, OperatorsSelectTheirTechniques) {
  struct Case {
    uint32_t op, autoExposure, technique;
    const char* name;  // null: no debug name
  };
  // Operator 7 is the one tried with several modes, and there the technique is 13 plus the mode,
  // so mode 2 gives 15. Operators 10, 12 and 0xffffffff fall back to technique 6, the same as
  // operator 0, but have no name. Operator 11 has a technique of its own, 17, and still no name.
  const Case cases[] = {
      {0, 2, 6, "Disable"},         {1, 2, 7, "Logarithmic"},     {2, 2, 9, "DragoLogarithmic"},
      {3, 2, 8, "Exponential"},     {4, 2, 10, "Reinhard"},       {5, 2, 11, "ReinghardModified"},
      {6, 2, 12, "FilmicALU"},      {7, 0, 13, "Filmic"},         {7, 1, 14, "Filmic"},
      {7, 2, 15, "Filmic"},         {8, 2, 16, "FilmicHPDuiker"}, {9, 2, 5, "AdjustedHistogram"},
      {10, 2, 6, nullptr},          {11, 2, 17, nullptr},         {12, 0, 6, nullptr},
      {0xffffffffu, 2, 6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "operator " << c.op << " mode " << c.autoExposure);
    EXPECT_EQ(ToneMapTechnique(c.op, c.autoExposure), c.technique);
    if (c.name == nullptr) {
      EXPECT_EQ(OperatorName(c.op), nullptr);
    } else {
      EXPECT_STREQ(OperatorName(c.op), c.name);
    }
  }
  EXPECT_STREQ(TechniqueName(15), "ApplyToneMapping_FilmicU2_Log10LumExposure");
  EXPECT_STREQ(TechniqueName(17), "ApplyToneMapping_LinearColorRGBM");
  // Technique 17 is the last with a name; the index just past it must give null.
  EXPECT_EQ(TechniqueName(18), nullptr);
  EXPECT_STREQ(ParameterName(0), "c_lmLumMin");
  EXPECT_STREQ(ParameterName(26), "c_avSampleOffsets");
  EXPECT_STREQ(ParameterName(38), "c_checkNanEnable");
}

TEST(ToneMappingTest, ThePassConstantsReorderAndScaleTheNodeSettings) {
  ExposureState exposure;
  // Each texel holds the natural log of 0.3, so the image is uniform and its average does not
  // depend on which texels are sampled.
  std::vector<float> image(16, std::log(0.3f));
  exposure.AdaptExposure(image.data(), 4, 4, 16);
  ToneMapSettings s;
  s.vignette = 1.492f;
  // The exposure is a power of two: -1 must come out as 2^-1 = 0.5 in exp2Exposure.
  s.manualExposure = -1.0f;
  s.colourAdjust[0] = 0.8f;  // saturation
  struct Case {
    const char* name;
    bool bloom;
    uint32_t grading;
    float rcpSize;
  };
  // Grading is requested in both cases, so the case without a volume shows the request being
  // overridden.
  s.colourGradingEnable = 1;
  // The reciprocal size stays finite without a volume: a size of 0 yields 1/64, while a size of 16
  // yields 1/16.
  for (const Case& c : {Case{"no grading texture", false, 0, 1.0f / 64}, Case{"16 cubed", true, 16, 1.0f / 16}}) {
    SCOPED_TRACE(c.name);
    const ToneMapConstants k = MakeToneMapConstants(s, exposure, c.bloom, c.grading);
    // An enabled grading without a volume grades nothing.
    EXPECT_EQ(k.colourGradingEnable, c.grading != 0 ? 1 : 0);
    // The vignette is halved on the way: 1.492 / 2 = 0.746.
    EXPECT_FLOAT_EQ(k.vignette, 0.746f);
    EXPECT_FLOAT_EQ(k.colourAdjustIntPivotRcpGamma[0], 0.0f);
    // The second component is the reciprocal of the gamma, 1 / 2.2 = 0.4545.
    EXPECT_NEAR(k.colourAdjustIntPivotRcpGamma[1], 0.4545f, 1e-4f);
    // Saturation is entry 0 of the settings but entry 2 here, so 0.8 in the third place proves the
    // reordering.
    const float bcsg[4] = {1.0f, 1.0f, 0.8f, 2.2f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(k.brightnessContrastSatGamma[i], bcsg[i]) << i;
    EXPECT_FLOAT_EQ(k.exp2Exposure, 0.5f);
    EXPECT_FLOAT_EQ(k.rcpColourGradingLut0Size, c.rcpSize);
    EXPECT_EQ(k.bloomTexturePresent, c.bloom ? 1 : 0);
    EXPECT_EQ(k.colourAdjustEnable, 1);
    EXPECT_EQ(k.checkFiniteEnable, 0);
    // The adapted luminance, not the remapped average.
    EXPECT_EQ(k.lmLumAvg, exposure.CurrentLuminance());
    EXPECT_NE(k.lmLumAvg, exposure.LumAvg());
    // The test sets neither operator nor mode, so 15 is what the default settings choose: operator
    // 7 with mode 2.
    EXPECT_EQ(k.technique, 15u);
    EXPECT_NEAR(k.tonemappedWhite, 0.8673f, 1e-4f);
  }
}

TEST(ToneMappingTest, AGradingStripBecomesSlicesOfItsSquares) {
  struct Case {
    const char* name;
    uint32_t width, height, pitch;
    size_t cut;  // bytes taken off the end of the last row
    bool made;
  };
  // A strip for N slices is N x N wide and N high, so height 4 needs width 16 and a pitch of at
  // least 16 x 4 = 64 bytes. A 1 x 1 strip meets that shape and is still refused.
  const Case cases[] = {
      {"4 x 4 x 4", 16, 4, 64, 0, true},
      {"padded rows", 16, 4, 80, 0, true},
      {"height 1", 1, 1, 4, 0, false},
      {"width not N x N", 15, 4, 64, 0, false},
      {"short pitch", 16, 4, 60, 0, false},
      {"empty", 0, 0, 0, 0, false},
      {"last row cut short", 16, 4, 80, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 4 spare bytes keep the fill below in bounds when the pitch is shorter than a row: with
    // pitch 60 the last row ends at 60 x 3 + 64 = 244, exactly 60 x 4 + 4. They also keep the
    // buffer non-empty for the empty case.
    std::vector<uint8_t> strip(size_t{c.pitch} * c.height + 4);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        // Row in the high half and column in the low half make each texel name its own source
        // position.
        const uint32_t texel = (y << 16) | x;
        std::memcpy(strip.data() + y * c.pitch + 4 * x, &texel, 4);
      }
    }
    // The strip ends after its last row's texels (less the cut).
    const size_t size = c.height == 0 ? 0 : size_t{c.pitch} * (c.height - 1) + size_t{c.width} * 4 - c.cut;
    // Starts with stale contents, so a refusal has to clear the vector and a success has to
    // replace them.
    std::vector<uint32_t> volume(3, 7);
    EXPECT_EQ(GradingVolumeFromStrip(strip.data(), size, c.width, c.height, c.pitch, &volume), c.made);
    if (!c.made) {
      EXPECT_TRUE(volume.empty());
      continue;
    }
    ASSERT_EQ(volume.size(), 64u);
    // Slice i, row j, texel k is strip texel (i x 4 + k, j).
    for (uint32_t i = 0; i < 4; ++i) {
      for (uint32_t j = 0; j < 4; ++j) {
        // For slice 2, row 1, texel 3 the volume index is (2 x 4 + 1) x 4 + 3 = 39, and it must
        // hold row 1, column 11.
        for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(volume[(i * 4 + j) * 4 + k], (j << 16) | (i * 4 + k));
      }
    }
  }
}

// The records intern their names in the process's symbol table.
class ToneMapParamsTest : public testing::Test {
 protected:
  // Taken before the test body builds its parameters and released in TearDown, after the body's
  // locals are destroyed, so the table outlives the records that use it.
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(ToneMapParamsTest, MaterialParametersRaiseTheirVersionsOnlyOnAChange) {
  ToneMapParams p;
  EXPECT_STREQ(p.Get(ToneMapParams::kTonemappedWhite).header.name.Text(), "pToneMapTonemappedWhite");
  EXPECT_EQ(p.Get(ToneMapParams::kTonemappedWhite).value, 1.0f);
  // Both vectors already stand at version 2 after construction, while untouched scalars stand at
  // 1; the counts below start from there.
  EXPECT_EQ(p.PivotRcpGamma().header.version, 2u);
  EXPECT_EQ(p.BrightnessContrastSatGamma().header.version, 2u);

  p.SetExposure(1.0f);
  // Repeating the value must leave the version alone: the first call stores 2^1 = 2 and raises it
  // from 1 to 2.
  p.SetExposure(1.0f);
  EXPECT_EQ(p.Get(ToneMapParams::kExp2Exposure).value, 2.0f);
  EXPECT_EQ(p.Get(ToneMapParams::kExp2Exposure).header.version, 2u);

  // The defaults again: only the white changes.
  p.SetFilmicParams(FilmicToneMapParams{});
  EXPECT_EQ(p.Get(ToneMapParams::kShoulderStrength).header.version, 1u);
  EXPECT_EQ(p.Get(ToneMapParams::kLinearWhite).header.version, 1u);
  EXPECT_NEAR(p.Get(ToneMapParams::kTonemappedWhite).value, 0.8673f, 1e-4f);
  EXPECT_EQ(p.Get(ToneMapParams::kTonemappedWhite).header.version, 2u);

  struct Case {
    const char* name;
    float saturation, gamma, contrast, brightness;
    uint32_t pivotVersion, adjustVersion;
  };
  // The rows share one object and build on each other, so their order matters. Saturation reaches
  // just the second vector; contrast and gamma feed both, so each raises both versions by one.
  const Case cases[] = {
      {"saturation only", 0.5f, 2.2f, 1.0f, 1.0f, 2, 3},
      {"the same again", 0.5f, 2.2f, 1.0f, 1.0f, 2, 3},
      {"contrast", 0.5f, 2.2f, 1.5f, 1.0f, 3, 4},
      {"gamma", 0.5f, 2.0f, 1.5f, 1.0f, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.SetColourAdjust(c.saturation, c.gamma, c.contrast, c.brightness);
    EXPECT_EQ(p.PivotRcpGamma().header.version, c.pivotVersion);
    EXPECT_EQ(p.BrightnessContrastSatGamma().header.version, c.adjustVersion);
    // Contrast 1 gives an offset of 0, and contrast 1.5 gives 0.5 - 0.75 = -0.25.
    EXPECT_FLOAT_EQ(p.PivotRcpGamma().value.v[0], 0.5f - 0.5f * c.contrast);
    EXPECT_FLOAT_EQ(p.BrightnessContrastSatGamma().value.v[2], c.saturation);
  }
}

TEST_F(ToneMapParamsTest, AsAMaterialSourceItAddsItsElevenRecordsToEverySetAndPushesOnlyWhatChanged) {
  ToneMapParams params;
  MaterialParamBindings table;
  // Two materials with sets of their own before the source contributes.
  table.ForMaterial(oSymbol(oStringA("Hull")));
  table.ForMaterial(oSymbol(oStringA("Glass")));
  MaterialParameterSource* source = &params;
  source->Contribute(table);

  // The default set counts too, so three sets receive the records.
  MaterialParamSet* sets[] = {&table.Default(), table.Find(oSymbol(oStringA("Hull"))),
                              table.Find(oSymbol(oStringA("Glass")))};
  for (MaterialParamSet* set : sets) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->ReferenceCount(), 11u);
  }
  // One use is counted per set that holds the record.
  for (uint32_t i = 0; i < ToneMapParams::kScalars; ++i) {
    EXPECT_EQ(params.Get(static_cast<ToneMapParams::ScalarIndex>(i)).header.useCount, 3u) << i;
  }
  EXPECT_EQ(params.PivotRcpGamma().header.useCount, 3u);
  EXPECT_EQ(params.BrightnessContrastSatGamma().header.useCount, 3u);

  table.CompileAll();
  for (MaterialParamSet* set : sets) {
    ASSERT_NE(set->Overrides(), nullptr);
    // Nine scalars and two vectors make up the eleven records.
    EXPECT_EQ(set->Overrides()->ParameterCount(MaterialParamKind::kFloat), 9u);
    EXPECT_EQ(set->Overrides()->ParameterCount(MaterialParamKind::kVectorA), 2u);
  }
  // The first sync pushes all eleven values into each of the three sets.
  EXPECT_EQ(table.SyncAll(), 33u);
  // Nothing changed version since the last sync, so nothing is written.
  EXPECT_EQ(table.SyncAll(), 0u);

  struct Step {
    const char* name;
    void (*change)(ToneMapParams*);
    uint32_t written;
  };
  // The count is changed records times three sets: one record gives 3, both vectors give 6. Steps
  // accumulate, so the repeated exposure writes nothing. The last step moves the white from its
  // initial 1.0 to about 0.8673.
  const Step steps[] = {
      {"exposure", [](ToneMapParams* p) { p->SetExposure(1.0f); }, 3},
      {"the same exposure", [](ToneMapParams* p) { p->SetExposure(1.0f); }, 0},
      {"saturation: the second vector only", [](ToneMapParams* p) { p->SetColourAdjust(0.5f, 2.2f, 1.0f, 1.0f); }, 3},
      {"contrast: both vectors", [](ToneMapParams* p) { p->SetColourAdjust(0.5f, 2.2f, 1.5f, 1.0f); }, 6},
      {"the default curve: its white only", [](ToneMapParams* p) { p->SetFilmicParams(FilmicToneMapParams{}); }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(&params);
    EXPECT_EQ(table.SyncAll(), step.written);
  }

  // Clearing the table must give back the uses it took, while the parameters themselves live on.
  table.ClearAll();
  EXPECT_EQ(params.Get(ToneMapParams::kExp2Exposure).header.useCount, 0u);
  EXPECT_EQ(params.PivotRcpGamma().header.useCount, 0u);
}

}  // namespace
