/*
 * Checks the spherical-harmonic filter for environment cubes from its parts up to the whole.
 * Kernels, basis, solid angles, half-float conversions and cascaded sums are compared with known
 * values, then single faces are projected and evaluated, and SHFaceTasks runs the full path:
 * half-float faces in, one summed coefficient set, filtered mips out. Face owns the pixels that
 * the filter reaches through mappings, so it has to outlive the work on them. Task results are
 * read after WaitIdle, since work started by Begin may still be running before it.
 */
#include "engine/postfx/envmap_sh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// Half-float RGBA faces of one edge, rows packed.
struct Face {
  uint32_t edge;
  std::vector<uint8_t> bytes;
  explicit Face(uint32_t e) : edge(e), bytes(static_cast<size_t>(e) * e * 8, 0) {}
  // The mapping points into bytes, so the vector must not be resized or destroyed while it is in
  // use. The pitch is edge * 8 because a texel is four 2-byte halves.
  SHFaceMapping Mapping() { return SHFaceMapping{bytes.data(), edge * 8, edge}; }
  void Fill(const uint16_t rgba[4]) {
    for (size_t t = 0; t < static_cast<size_t>(edge) * edge; ++t) std::memcpy(&bytes[t * 8], rgba, 8);
  }
  float Component(uint32_t row, uint32_t column, int c) const {
    uint16_t h;
    std::memcpy(&h, &bytes[(static_cast<size_t>(row) * edge + column) * 8 + 2 * c], 2);
    return SHHalfToFloat(h);
  }
};

TEST(EnvmapShKernels, DefaultMipsHaveTheirWidthsBandsAndWeights) {
  struct Row {
    uint32_t mip;
    uint32_t bands;
    std::vector<float> weights;
  };
  // Each row follows a Gaussian in the band number. For mip 4 the weight is exp(-l * l / 32), so l
  // = 4 gives exp(-0.5) = 0.6065. The last band listed is still above 0.05; the next on the curve
  // would be below it, 0.0439 for mip 4.
  const Row rows[] = {
      {3,
       16,
       {1, 0.9869f, 0.9488f, 0.8885f, 0.8104f, 0.7200f, 0.6231f, 0.5253f, 0.4313f, 0.3450f, 0.2688f, 0.2040f, 0.1508f,
        0.1086f, 0.0761f, 0.0520f}},
      {4, 10, {1, 0.9692f, 0.8825f, 0.7548f, 0.6065f, 0.4578f, 0.3247f, 0.2163f, 0.1353f, 0.0796f}},
      {5, 7, {1, 0.9284f, 0.7428f, 0.5123f, 0.3045f, 0.1560f, 0.0689f}},
      {6, 5, {1, 0.8380f, 0.4931f, 0.2037f, 0.0591f}},
      {7, 3, {1, 0.6568f, 0.1860f}},
  };
  const std::vector<SHZonalKernel> kernels = BuildKernels(3, 8);
  ASSERT_EQ(kernels.size(), 5u);
  for (const Row& row : rows) {
    const SHZonalKernel& k = kernels[row.mip - 3];
    ASSERT_EQ(k.bands, row.bands) << "mip " << row.mip;
    for (uint32_t l = 0; l < row.bands; ++l) EXPECT_NEAR(k.weights[l], row.weights[l], 6e-5f) << row.mip << "/" << l;
  }
}

TEST(EnvmapShKernels, ConvolutionKeepsTheSmallerBandCountAndScalesEachBand) {
  SHCoefficientSet set(4);
  for (auto& c : set.coefficients) c = oVector4(2.0f, 4.0f, 6.0f, 8.0f);
  // Band 3 of the set has no weight here and is dropped. Band 1 halves y from 4 to 2 and band 2
  // quarters z from 6 to 1.5; powers of two keep this exact, so plain equality works.
  const SHZonalKernel kernel{3, {1.0f, 0.5f, 0.25f}};
  const SHCoefficientSet out = ConvolveSH(set, kernel);
  ASSERT_EQ(out.bands, 3u);
  EXPECT_EQ(out.coefficients[SHCoefficientSet::Index(0, 0)].x(), 2.0f);
  EXPECT_EQ(out.coefficients[SHCoefficientSet::Index(1, -1)].y(), 2.0f);
  EXPECT_EQ(out.coefficients[SHCoefficientSet::Index(2, 2)].z(), 1.5f);
}

TEST(EnvmapShBasis, NormalisationAndKnownValuesWithTheSignConvention) {
  const SHFactorialTable factorials;
  EXPECT_EQ(factorials.Get(5, 2), 60.0f);
  EXPECT_EQ(factorials.Get(7, 7), 1.0f);
  const SHNormalisationTable norms(factorials);
  // Entries are sqrt((2l + 1) / (4 pi) * (l - m)! / (l + m)!), so l = 1, m = 1 gives sqrt(0.238732
  // / 2) = 0.345494. The sqrt(2) of the real basis for nonzero m is left to the evaluation, which
  // turns this into 0.488603.
  EXPECT_NEAR(norms.Get(0, 0), 0.2820948f, 1e-6f);
  EXPECT_NEAR(norms.Get(1, 1), 0.3454941f, 1e-6f);
  EXPECT_NEAR(norms.Get(2, 2), 0.1287580f, 1e-6f);
  struct Case {
    float x, y, z;
    int l, m;
    float y_lm;
  };
  // Odd m carries a minus sign. The direction (0, 0, -2) expects the unit-length value, so the
  // evaluation has to normalise its input. On the z axis the azimuth is undefined, and the l = 3,
  // m = 1 case demands 0 there, not a NaN.
  const Case cases[] = {
      {0, 0, 1, 1, 0, 0.4886025f},  {1, 0, 0, 1, 1, -0.4886025f}, {0, 1, 0, 1, -1, -0.4886025f},
      {0, 0, -2, 2, 0, 0.6307831f}, {1, 0, 0, 2, 2, 0.5462742f},  {0, 0, 1, 0, 0, 0.2820948f},
      {0, 0, 1, 3, 1, 0.0f},
  };
  std::vector<oVector4> basis(16);
  for (const Case& c : cases) {
    EvaluateSHBasis4(norms, 4, oVector4::Splat(c.x), oVector4::Splat(c.y), oVector4::Splat(c.z), basis.data());
    EXPECT_NEAR(basis[SHCoefficientSet::Index(c.l, c.m)].x(), c.y_lm, 1e-5f)
        << "(" << c.x << "," << c.y << "," << c.z << ") l=" << c.l << " m=" << c.m;
  }
}

// The basis integrated over the sphere with the texel solid angles is
// orthonormal: this checks the face frames, the fold of the solid-angle
// table and the basis together.
TEST(EnvmapShBasis, IsOrthonormalOverTheCube) {
  // Braces are needed: with parentheses the line would declare a function instead of a table.
  const SHNormalisationTable norms{SHFactorialTable()};
  constexpr uint32_t kBands = 5;
  constexpr uint32_t kEdge = 32;
  const SolidAngleTable angles(kEdge);
  std::vector<double> gram(kBands * kBands * kBands * kBands, 0.0);
  std::vector<oVector4> basis(kBands * kBands);
  for (uint32_t face = 0; face < 6; ++face) {
    const CubeFaceFrame& f = CubeFace(face);
    for (uint32_t row = 0; row < kEdge; ++row) {
      for (uint32_t column = 0; column < kEdge; ++column) {
        const float u = (column + 0.5f) / kEdge, v = (row + 0.5f) / kEdge;
        const float d[3] = {f.base[0] + u * f.u[0] + v * f.v[0], f.base[1] + u * f.u[1] + v * f.v[1],
                            f.base[2] + u * f.u[2] + v * f.v[2]};
        EvaluateSHBasis4(norms, kBands, oVector4::Splat(d[0]), oVector4::Splat(d[1]), oVector4::Splat(d[2]),
                         basis.data());
        const double w = angles.At(row, column);
        for (size_t i = 0; i < basis.size(); ++i) {
          for (size_t j = 0; j < basis.size(); ++j) gram[i * basis.size() + j] += w * basis[i].x() * basis[j].x();
        }
      }
    }
  }
  const size_t n = kBands * kBands;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) EXPECT_NEAR(gram[i * n + j], i == j ? 1.0 : 0.0, 4e-3) << i << "," << j;
  }
}

TEST(EnvmapShSolidAngles, AQuadrantTableSumsToAQuarterOfAFace) {
  for (uint32_t edge : {2u, 16u, 256u}) {
    // The table holds one quadrant and At folds the other three onto it. A quadrant covers 4 pi /
    // 24 = 0.5236 steradians. At edge 2 it is a single entry, both first and last.
    const SolidAngleTable table(edge);
    ASSERT_EQ(table.Entries().size(), static_cast<size_t>(edge / 2) * (edge / 2));
    double sum = 0.0;
    for (float e : table.Entries()) sum += e;
    EXPECT_NEAR(sum, 4.0 * kPi / 24.0, 1e-5) << edge;
    // The centre texels are the largest, the corner ones the smallest.
    EXPECT_EQ(table.At(edge / 2 - 1, edge / 2), table.Entries().front());
    EXPECT_EQ(table.At(0, 0), table.Entries().back());
  }
  const SolidAngleTable whole(1);
  EXPECT_NEAR(whole.At(0, 0), 4.0f * kPi / 6.0f, 1e-5f);
}

TEST(EnvmapShHalf, ConversionsFlushDenormalsClampAndRoundToEven) {
  struct ToHalf {
    float value;
    uint16_t half;
  };
  // Negatives and NaN become 0, as does 6.0e-5, which is below the smallest normal half, 2^-14.
  // Large values stop at 65504. Near 1 a half steps by 1/1024, so 0.0006 is 0.61 of a step and
  // rounds up, while 1.5 steps is a tie between 0x3C01 and 0x3C02.
  const ToHalf to[] = {
      {1.0f, 0x3C00},
      {0.5f, 0x3800},
      {-1.0f, 0},
      {std::nanf(""), 0},
      {6.0e-5f, 0},
      {6.1035156e-5f, 0x0400},
      {65504.0f, 0x7BFF},
      {1.0e6f, 0x7BFF},
      {1.0f + 0.00048828125f, 0x3C00},  // halfway: even
      {1.0f + 0.00146484375f, 0x3C02},  // halfway: up to even
      {1.0f + 0.0006f, 0x3C01},
  };
  for (const ToHalf& c : to) EXPECT_EQ(SHFloatToHalf(c.value), c.half) << c.value;
  struct FromHalf {
    uint16_t half;
    float value;
  };
  // This direction keeps the sign. Denormals and NaN (0x7E00) read as 0 and infinity (0x7C00) as
  // 65504, so such texels cannot spoil a sum.
  const FromHalf from[] = {{0x3C00, 1.0f},          {0xBC00, -1.0f},    {0x0001, 0.0f}, {0x03FF, 0.0f},
                           {0x0400, 6.1035156e-5f}, {0x7C00, 65504.0f}, {0x7E00, 0.0f}};
  for (const FromHalf& c : from) EXPECT_EQ(SHHalfToFloat(c.half), c.value) << std::hex << c.half;
}

TEST(EnvmapShCascade, GroupsMoveUpLikeTheCarriesOfACounter) {
  SHCascadeAccumulator cascade(1, 4);
  for (int group = 0; group < 5; ++group) {
    cascade.Level0().coefficients[0] += oVector4::Splat(1.0f);
    cascade.Add();
  }
  // Five groups: binary 101 (level 0 one group, level 2 four).
  EXPECT_TRUE(cascade.Occupied(0));
  EXPECT_FALSE(cascade.Occupied(1));
  EXPECT_TRUE(cascade.Occupied(2));
  // Flush gathers the occupied levels into the last one, 1 + 4 = 5, before TakeResult reads the
  // total.
  cascade.Flush();
  EXPECT_TRUE(cascade.Occupied(3));
  EXPECT_EQ(cascade.TakeResult().coefficients[0].x(), 5.0f);

  // More groups than the levels count: the last level keeps adding.
  SHCascadeAccumulator small(1, 2);
  for (int group = 0; group < 9; ++group) {
    small.Level0().coefficients[0] += oVector4::Splat(1.0f);
    small.Add();
  }
  small.Flush();
  EXPECT_EQ(small.TakeResult().coefficients[0].x(), 9.0f);

  // With one level the first is also the last, so Add must leave its sum in place for the next
  // group.
  SHCascadeAccumulator one(1, 1);
  for (int group = 0; group < 3; ++group) {
    one.Level0().coefficients[0] += oVector4::Splat(1.0f);
    one.Add();
  }
  one.Flush();
  EXPECT_EQ(one.TakeResult().coefficients[0].x(), 3.0f);
}

TEST(EnvmapShCascade, LevelsFollowTheInputEdge) {
  // The cases fit 2 * log2(edge) + 3, so 256 gives 19. Doubling the edge quadruples the texels,
  // hence two more levels.
  EXPECT_EQ(SHFaceTasks::CascadeLevels(256), 19u);
  EXPECT_EQ(SHFaceTasks::CascadeLevels(512), 21u);
  EXPECT_EQ(SHFaceTasks::CascadeLevels(16), 11u);
}

TEST(EnvmapShProjection, AbortedProjectionAddsNothing) {
  const SHNormalisationTable norms{SHFactorialTable()};
  Face face(8);
  const uint16_t one[4] = {0x3C00, 0x3C00, 0x3C00, 0x3C00};
  face.Fill(one);
  SHCascadeAccumulator cascade(4, 6);
  std::atomic<int32_t> state{kSHFilterAborted};
  ProjectFace(cascade, norms, SolidAngleTable(8), face.Mapping(), 0, state);
  cascade.Flush();
  for (const oVector4& c : cascade.TakeResult().coefficients) EXPECT_EQ(c.x(), 0.0f);
}

TEST(EnvmapShProjection, EvaluationUsesTheFaceFramesAndClampsAtZero) {
  const SHNormalisationTable norms{SHFactorialTable()};
  SHCoefficientSet set(2);
  // This term is 0.4886 * z. The one texel of face 4 looks along +z and gives 0.4886 and 0.9772;
  // face 5 looks along -z, where the sum is negative.
  set.coefficients[SHCoefficientSet::Index(1, 0)] = oVector4(1.0f, 2.0f, 0.0f, 0.0f);
  std::atomic<int32_t> state{1};
  Face plusZ(1), minusZ(1);
  EvaluateFaceMip(set, norms, plusZ.Mapping(), 4, state);
  EvaluateFaceMip(set, norms, minusZ.Mapping(), 5, state);
  EXPECT_NEAR(plusZ.Component(0, 0, 0), 0.4886f, 5e-4f);
  EXPECT_NEAR(plusZ.Component(0, 0, 1), 0.9772f, 1e-3f);
  EXPECT_EQ(minusZ.Component(0, 0, 0), 0.0f) << "negative colours are stored as zero";
}

TEST(EnvmapShTasks, AConstantEnvironmentStaysConstantInEveryCpuMip) {
  SHFaceTasks tasks;
  std::vector<Face> inputs(6, Face(64));
  const uint16_t colour[4] = {SHFloatToHalf(0.5f), SHFloatToHalf(1.0f), SHFloatToHalf(2.0f), 0};
  for (uint32_t f = 0; f < 6; ++f) {
    inputs[f].Fill(colour);
    tasks.SetInput(f, inputs[f].Mapping());
  }
  // A cube of edge 128: CPU mips 3..7 have edges 16 down to 1.
  std::vector<std::vector<Face>> outputs;
  for (uint32_t mip = 3; mip < 8; ++mip) {
    // The outer vector may reallocate as it grows, but moving the inner vectors leaves their pixel
    // bytes in place, so mappings already handed out stay valid.
    outputs.emplace_back(6, Face(128u >> mip));
    for (uint32_t f = 0; f < 6; ++f) tasks.SetOutput(mip, f, outputs.back()[f].Mapping());
  }
  tasks.Begin(128);
  tasks.WaitIdle();

  const SHCoefficientSet& sum = tasks.Summed();
  ASSERT_EQ(sum.bands, 16u);
  // A constant c projects to c * 0.2820948 * 4 pi = c * 3.5449077. Evaluation multiplies by
  // 0.2820948 again, which gives c back, and the kernels weight band 0 by 1, so the colour
  // survives.
  const oVector4 dc = sum.coefficients[0];
  EXPECT_NEAR(dc.x(), 0.5f * 3.5449077f, 2e-3f);
  EXPECT_NEAR(dc.y(), 1.0f * 3.5449077f, 4e-3f);
  EXPECT_NEAR(dc.z(), 2.0f * 3.5449077f, 8e-3f);
  // The cube's sampling leaves the higher bands a little above zero.
  for (size_t i = 1; i < sum.coefficients.size(); ++i) EXPECT_NEAR(sum.coefficients[i].z(), 0.0f, 1e-3f) << i;
  for (const auto& mip : outputs) {
    for (const Face& face : mip) {
      for (uint32_t row = 0; row < face.edge; ++row) {
        for (uint32_t column = 0; column < face.edge; ++column) {
          ASSERT_NEAR(face.Component(row, column, 0), 0.5f, 3e-3f);
          ASSERT_NEAR(face.Component(row, column, 1), 1.0f, 5e-3f);
          ASSERT_NEAR(face.Component(row, column, 2), 2.0f, 1e-2f);
        }
      }
    }
  }
}

TEST(EnvmapShTasks, NegativeAndDenormalTexelsContributeNothing) {
  SHFaceTasks tasks;
  std::vector<Face> inputs(6, Face(4));
  // The even faces get -1, -2 and a negative denormal, the odd ones positive denormals; all must
  // count as exactly 0 in the sum.
  const uint16_t negative[4] = {0xBC00, 0xC000, 0x8001, 0xBC00};
  const uint16_t denormal[4] = {0x0001, 0x03FF, 0x0200, 0x0001};
  for (uint32_t f = 0; f < 6; ++f) {
    inputs[f].Fill(f % 2 == 0 ? negative : denormal);
    tasks.SetInput(f, inputs[f].Mapping());
  }
  Face out(16);
  tasks.SetOutput(3, 0, out.Mapping());
  tasks.Begin(128);
  tasks.WaitIdle();
  for (const oVector4& c : tasks.Summed().coefficients) {
    EXPECT_EQ(c.x(), 0.0f);
    EXPECT_EQ(c.y(), 0.0f);
    EXPECT_EQ(c.z(), 0.0f);
  }
  EXPECT_EQ(out.Component(7, 7, 0), 0.0f);
}

TEST(EnvmapShTasks, SolidAngleTablesAreBuiltOnceForTheLargestEdgeAndKept) {
  SHFaceTasks tasks;  // no mapped faces: the tasks only join
  tasks.Begin(512);
  tasks.WaitIdle();
  // One table for each power of two from 1 to 512. The later run needs those up to 64 and finds
  // them already built.
  EXPECT_EQ(tasks.SolidAngleTableCount(), 10u) << "edges 1 to 512";
  EXPECT_EQ(tasks.Summed().bands, 0u);
  tasks.Begin(64);
  tasks.WaitIdle();
  EXPECT_EQ(tasks.SolidAngleTableCount(), 10u);
}

}  // namespace
