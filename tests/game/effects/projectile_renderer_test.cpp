#include "game/effects/projectile_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/render_services.h"

namespace projectile_test {

// Lengths 0 -> 10 ... and so on over a fade time of 2 s.
ProjectileVisualParams Params() {
  ProjectileVisualParams p{};
  p.lengthStart = 4.0f;
  p.lengthEnd = 10.0f;
  p.colourStart[0] = 1.0f;
  p.colourEnd[1] = 1.0f;
  p.colourStart[3] = p.colourEnd[3] = 1.0f;
  p.fadeTime = 2.0f;
  p.lightRangeStart = 20.0f;
  p.lightRangeEnd = 2.0f;
  p.lightColourStart[2] = 2.0f;
  p.lightColourEnd[2] = 4.0f;
  p.scalarOffset = 0.25f;
  p.muzzleQuads = 4.0f;
  p.muzzleTwist = 0.5f;
  p.muzzleValueC = 7.0f;
  p.muzzleLength = 2.0f;
  p.muzzleRadius = 1.0f;
  p.muzzleTimeStep = 0.1f;
  p.muzzleValueG = 9.0f;
  return p;
}

class Set final : public IProjectileMaterialSet {
 public:
  explicit Set(const ProjectileMaterial* m, uint32_t layer) : m_(m), layer_(layer) {}
  const ProjectileMaterial* ForLayer(uint32_t layer) const override { return layer == layer_ ? m_ : nullptr; }

 private:
  const ProjectileMaterial* m_;
  uint32_t layer_;
};

// Materials by resource name, ready once listed.
class Materials final : public IProjectileMaterials {
 public:
  IProjectileMaterialSet* CreateLayerSet(const char* name) override {
    asked.push_back(name);
    auto it = ready.find(name);
    return it != ready.end() ? new Set(it->second, 3) : nullptr;
  }
  std::map<std::string, const ProjectileMaterial*> ready;
  std::vector<std::string> asked;
};

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<BeamLightEntry> AddBeamLight() override {
    beams.push_back(std::make_unique<BeamLightEntry>());
    return LightHandle<BeamLightEntry>(beams.back().get());
  }
  std::vector<std::unique_ptr<BeamLightEntry>> beams;
};

struct Fixture {
  Materials materials;
  ProjectileMaterial shared{5}, other{2};
  int resource = 0;
  ProjectileRenderer renderer{3, &materials, &resource};
  ProjectileScene scene;
  ProjectileVisualParams params = Params();

  Fixture() {
    scene.layer = 3;
    scene.passBit = 4;
    renderer.CreatePassData(&scene);
    EXPECT_EQ(renderer.CreateResources(), 1u);
  }
  // A visual flying along +z from the origin, now at z with the age.
  std::unique_ptr<ProjectileVisual> Fly(const char* type, float z, float age, float scalar = 1.0f) {
    auto v = std::make_unique<ProjectileVisual>(&renderer, type, scalar, &params);
    v->transform.translation = oVector4(0, 0, z, 1);
    v->age = age;
    return v;
  }
  ProjectileInstance Instance(uint32_t i) const {
    ProjectileInstance inst;
    std::memcpy(&inst, renderer.PassData(&scene)->instances.data() + i * sizeof(inst), sizeof(inst));
    return inst;
  }
};

float HalfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const float mantissa = static_cast<float>(h & 0x3FF) / 1024.0f;
  const float value = exponent == 0 ? 0.0f : std::ldexp(1.0f + mantissa, exponent - 15);
  return (h & 0x8000) != 0 ? -value : value;
}

TEST(ProjectileRendererTest, TheStreakGrowsWithTheDistanceFlownUpToItsLimit) {
  struct Case {
    float z;
    float age;
    float tailZ;
    float colour[2];  // red, green
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, {1, 0}},          // just fired: no streak
      {3.0f, 0.0f, 0.0f, {1, 0}},          // shorter than the limit of 4
      {30.0f, 0.0f, 26.0f, {1, 0}},        // the limit at fraction 0
      {30.0f, 1.0f, 23.0f, {0.5f, 0.5f}},  // half way: 7
      {30.0f, 5.0f, 20.0f, {0, 1}},        // past the fade time: the end values
  };
  Fixture f;
  f.materials.ready["Pulse_Projectile"] = &f.shared;
  std::vector<std::unique_ptr<ProjectileVisual>> visuals;
  for (const Case& c : cases) visuals.push_back(f.Fly("Pulse", c.z, c.age, 3.0f));
  f.renderer.PrepareMaterials();
  for (auto& v : visuals) v->Submit(&f.scene);
  EXPECT_EQ(f.renderer.PreparePass(&f.scene), 1u << 4);
  const std::vector<ProjectileDraw> draws = f.renderer.DrawPass(&f.scene, 3);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 5u);
  EXPECT_EQ(draws[0].triangles, 6u);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(i);
    const ProjectileInstance inst = f.Instance(static_cast<uint32_t>(i));
    EXPECT_FLOAT_EQ(inst.head[2], cases[i].z);
    EXPECT_NEAR(inst.tail[2], cases[i].tailZ, 1e-4f);
    EXPECT_FLOAT_EQ(inst.values[0], cases[i].age);
    EXPECT_FLOAT_EQ(inst.values[1], 2.75f);  // scalar minus the offset
    EXPECT_FLOAT_EQ(inst.values[2], 3.0f);
    EXPECT_FLOAT_EQ(inst.colour[0], cases[i].colour[0]);
    EXPECT_FLOAT_EQ(inst.colour[1], cases[i].colour[1]);
  }
}

// Full passes write their instances four at a time: every instance must be
// the one a single entry makes, whatever the record (no fade time, a
// negative one, past the fade time, no streak yet).
TEST(ProjectileRendererTest, APassWritesTheInstanceEachEntryMakesAlone) {
  struct Case {
    float fadeTime;
    float z;
    float age;
    float tailZ;
  };
  const Case cases[] = {
      {0.0f, 30.0f, 0.0f, 20.0f},   // no fade time: the end length at once
      {-1.0f, 30.0f, 0.5f, 20.0f},  // a negative fade time: the same
      {2.0f, 30.0f, 1.0f, 23.0f},   // half way: 7
      {2.0f, 0.0f, 1.0f, 0.0f},     // just fired: no streak
      {2.0f, 30.0f, 8.0f, 20.0f},   // past the fade time
      {2.0f, 5.0f, 0.0f, 1.0f},     // the limit of 4
      {0.0f, 6.0f, 0.0f, 0.0f},     // shorter than the end length of 10
      {2.0f, 30.0f, 0.0f, 26.0f},   // the limit at fraction 0
      {0.0f, 0.0f, 3.0f, 0.0f},     // no fade time and no streak
  };
  Fixture f;
  f.materials.ready["Pulse_Projectile"] = &f.shared;
  std::vector<ProjectileVisualParams> params(std::size(cases), Params());
  std::vector<std::unique_ptr<ProjectileVisual>> visuals;
  for (size_t i = 0; i < std::size(cases); ++i) {
    params[i].fadeTime = cases[i].fadeTime;
    visuals.push_back(std::make_unique<ProjectileVisual>(&f.renderer, "Pulse", 1.0f, &params[i]));
    visuals.back()->transform.translation = oVector4(0, 0, cases[i].z, 1);
    visuals.back()->age = cases[i].age;
  }
  f.renderer.PrepareMaterials();
  for (auto& v : visuals) v->Submit(&f.scene);
  f.renderer.PreparePass(&f.scene);
  const std::vector<ProjectileDraw> draws = f.renderer.DrawPass(&f.scene, 3);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, std::size(cases));
  const ProjectilePassData& pass = *f.renderer.PassData(&f.scene);
  ASSERT_EQ(pass.sorted.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const ProjectileInstance alone = ProjectileRenderer::MakeInstance(*pass.sorted[i]);
    const ProjectileInstance written = f.Instance(static_cast<uint32_t>(i));
    EXPECT_EQ(std::memcmp(&alone, &written, sizeof(alone)), 0);
    EXPECT_NEAR(written.tail[2], cases[i].tailZ, 1e-4f);
  }
}

TEST(ProjectileRendererTest, TheBeamLightFollowsTheStreakAndNeverFallsBelowSix) {
  struct Case {
    float age;
    float range;
    float blue;
  };
  // Range 20 -> 2 over the fade time: the floor of 6 takes over.
  for (const Case c :
       {Case{0.0f, 20.0f, 2.0f}, Case{1.0f, 11.0f, 3.0f}, Case{2.0f, 6.0f, 4.0f}, Case{9.0f, 6.0f, 4.0f}}) {
    SCOPED_TRACE(c.age);
    Fixture f;
    Lighting lighting;
    auto v = f.Fly("Pulse", 30.0f, c.age);
    EXPECT_TRUE(v->IsStopped());
    v->Attach(&lighting);
    ASSERT_NE(v->Light(), nullptr);
    EXPECT_FALSE(v->IsStopped());
    const BeamLightEntry& l = *v->Light();
    EXPECT_FLOAT_EQ(l.falloff, 5.0f);
    EXPECT_FLOAT_EQ(l.range, c.range);
    EXPECT_FLOAT_EQ(l.colour[2], c.blue);
    EXPECT_FLOAT_EQ(l.end[2], 30.0f);
    const float length = 4.0f + 6.0f * std::min(1.0f, c.age / 2.0f);
    EXPECT_NEAR(l.position[2], 30.0f - length, 1e-4f);
    v->Detach();
    EXPECT_EQ(v->Light(), nullptr);
    EXPECT_EQ(lighting.beams[0]->handleCount, 0);
    v->UpdateLight();  // stopped: nothing to update
  }
}

TEST(ProjectileRendererTest, PassesSortByMaterialAndDrawARunPerMaterial) {
  Fixture f;
  // Two types share one material instance; a third has its own with a
  // lower key; a fourth's material is not ready.
  f.materials.ready["A_Projectile"] = &f.shared;
  f.materials.ready["B_Projectile"] = &f.shared;
  f.materials.ready["C_Projectile"] = &f.other;
  std::vector<std::unique_ptr<ProjectileVisual>> visuals;
  for (const char* type : {"A", "C", "B", "D", "A"}) visuals.push_back(f.Fly(type, 10.0f, 0.0f));
  EXPECT_EQ(f.renderer.TypeCount(), 4u);
  f.renderer.PrepareMaterials();
  for (auto& v : visuals) v->Submit(&f.scene);
  f.renderer.PreparePass(&f.scene);
  const ProjectilePassData& pass = *f.renderer.PassData(&f.scene);
  ASSERT_EQ(pass.sorted.size(), 4u);  // D is not drawn
  const std::vector<ProjectileDraw> draws = f.renderer.DrawPass(&f.scene, 3);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].material, &f.other);
  EXPECT_EQ(draws[0].firstInstance, 0u);
  EXPECT_EQ(draws[0].instances, 1u);
  EXPECT_EQ(draws[1].material, &f.shared);  // A, B and A in one run
  EXPECT_EQ(draws[1].firstInstance, 1u);
  EXPECT_EQ(draws[1].instances, 3u);
  EXPECT_TRUE(f.renderer.DrawPass(&f.scene, 2).empty());  // another layer
  // The instance buffer keeps its size for a smaller pass.
  f.renderer.ClearPassLists();
  EXPECT_EQ(f.renderer.PreparePass(&f.scene), 0u);  // an empty pass: no work
  EXPECT_TRUE(pass.sorted.empty());
  visuals[0]->Submit(&f.scene);
  f.renderer.PreparePass(&f.scene);
  f.renderer.DrawPass(&f.scene, 3);
  EXPECT_EQ(pass.instanceCapacity, 4u);
  // The material of D becomes ready: drawn from the next frame start on.
  f.materials.ready["D_Projectile"] = &f.other;
  f.renderer.ClearPassLists();
  visuals[3]->Submit(&f.scene);
  f.renderer.PreparePass(&f.scene);
  EXPECT_TRUE(pass.sorted.empty());
  f.renderer.PrepareMaterials();
  f.renderer.PreparePass(&f.scene);
  EXPECT_EQ(pass.sorted.size(), 1u);
}

TEST(ProjectileRendererTest, APassIsInAscendingKeyOrderWithEqualKeysInSubmissionOrder) {
  // Keys past the lowest six bits and up to sixteen; two materials (of two
  // types) share a key, so their shots interleave as submitted.
  Fixture f;
  const ProjectileMaterial k200{200}, k70{70}, k70b{70}, k5{5}, k65535{65535};
  f.materials.ready = {{"A_Projectile", &k200},
                       {"B_Projectile", &k70},
                       {"C_Projectile", &k70b},
                       {"D_Projectile", &k5},
                       {"E_Projectile", &k65535}};
  struct Shot {
    const char* type;
    float z;  // the shot's name in the order
  };
  const Shot shots[] = {{"A", 1}, {"B", 2}, {"E", 3}, {"C", 4}, {"D", 5}, {"B", 6}, {"A", 7}, {"C", 8}, {"D", 9}};
  std::vector<std::unique_ptr<ProjectileVisual>> visuals;
  for (const Shot& s : shots) visuals.push_back(f.Fly(s.type, s.z, 0.0f));
  f.renderer.PrepareMaterials();
  const std::vector<float> expected = {5, 9, 2, 4, 6, 8, 1, 7, 3};
  // Twice: the second pass reuses the first one's lists.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (auto& v : visuals) v->Submit(&f.scene);
    f.renderer.PreparePass(&f.scene);
    const ProjectilePassData& pass = *f.renderer.PassData(&f.scene);
    ASSERT_EQ(pass.sorted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pass.sorted[i]->head[2], expected[i]) << i;
    // Runs follow the materials: B and C share a key but not a material.
    const std::vector<ProjectileDraw> draws = f.renderer.DrawPass(&f.scene, 3);
    ASSERT_EQ(draws.size(), 7u);
    EXPECT_EQ(draws[0].material, &k5);
    EXPECT_EQ(draws[0].instances, 2u);
    EXPECT_EQ(draws[6].material, &k65535);
    EXPECT_EQ(draws[6].firstInstance, 8u);
    f.renderer.ClearPassLists();
  }
}

TEST(ProjectileRendererTest, MuzzleFlashesAreSpiralsOfQuadsAlongTheForwardAxis) {
  struct Case {
    float quads;
    uint32_t written;
  };
  for (const Case c : {Case{4.0f, 4}, Case{0.0f, 0}, Case{-2.0f, 0}, Case{2.5f, 3}}) {
    SCOPED_TRACE(c.quads);
    Fixture f;
    f.params.muzzleQuads = c.quads;
    MuzzleFlashEntry m;
    m.transform.translation = oVector4(10, 0, 0, 1);
    m.age = 0.5f;
    m.params = &f.params;
    f.renderer.SubmitMuzzle(&f.scene, m);
    EXPECT_EQ(f.renderer.PreparePass(&f.scene), 1u << 4);  // muzzle entries are work
    const std::vector<ProjectileDraw> draws = f.renderer.DrawPass(&f.scene, 3);
    std::vector<MuzzleInstance> quads;
    ProjectileRenderer::MakeMuzzleQuads(m, &quads);
    ASSERT_EQ(quads.size(), c.written);
    if (c.written == 0) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].muzzle);
    EXPECT_EQ(draws[0].instances, c.written);
    EXPECT_EQ(draws[0].triangles, 2u);
    if (c.quads != 4.0f) continue;
    // Quad n: h = 2 n / 4, angle = 0.5 h pi; centre = position + cos r x
    // right + sin r x up + h x forward.
    for (uint32_t n = 0; n < 4; ++n) {
      const float h = 0.5f * static_cast<float>(n);
      const float angle = 0.5f * h * 3.14159265f;
      EXPECT_NEAR(quads[n].centre[0], 10.0f + std::cos(angle), 1e-5f) << n;
      EXPECT_NEAR(quads[n].centre[1], std::sin(angle), 1e-5f) << n;
      EXPECT_NEAR(quads[n].centre[2], h, 1e-5f) << n;
      EXPECT_NEAR(quads[n].centre[3], 0.5f - 0.025f * static_cast<float>(n), 1e-6f) << n;
      EXPECT_FLOAT_EQ(quads[n].values[2], 9.0f);
      EXPECT_FLOAT_EQ(quads[n].values[3], 7.0f);
    }
    MuzzleInstance written;
    std::memcpy(&written, f.renderer.PassData(&f.scene)->muzzleInstances.data() + 3 * sizeof(written), sizeof(written));
    EXPECT_FLOAT_EQ(written.centre[2], quads[3].centre[2]);
  }
}

TEST(ProjectileRendererTest, TheInstanceBuffersAreChargedOnlyWhileTheirPassDraws) {
  MemoryAccountingScope scope;
  MemoryAccountingScope::SetCurrent(&scope);
  struct Restore {
    MemoryAccountingScope* scope;
    ~Restore() { MemoryAccountingScope::ClearCurrentIf(scope); }
  } restore{&scope};
  Fixture f;
  f.materials.ready["Pulse_Projectile"] = &f.shared;
  f.params.muzzleQuads = 4.0f;
  struct Case {
    const char* name;
    std::vector<const char*> shots;
    bool muzzle;
    uint64_t charged;  // 52 bytes a projectile slot, 32 a muzzle quad slot
  };
  const Case cases[] = {
      {"three shots and a muzzle of four quads", {"Pulse", "Pulse", "Pulse"}, true, 3 * 52 + 4 * 32},
      {"one shot: the buffer keeps its three slots", {"Pulse"}, false, 3 * 52},
      {"no material, no muzzle: nothing drawn", {"Unready"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ProjectileVisual>> visuals;
    for (const char* type : c.shots) visuals.push_back(f.Fly(type, 5.0f, 0.1f));
    f.renderer.PrepareMaterials();
    for (auto& v : visuals) v->Submit(&f.scene);
    if (c.muzzle) {
      MuzzleFlashEntry m;
      m.params = &f.params;
      f.renderer.SubmitMuzzle(&f.scene, m);
    }
    f.renderer.PreparePass(&f.scene);
    const uint64_t before = scope.Total();
    f.renderer.DrawPass(&f.scene, 3);
    EXPECT_EQ(scope.Total() - before, c.charged);
    EXPECT_EQ(scope.Released(scope.CurrentIndex()), c.charged) << "returned within the draw";
    f.renderer.ClearPassLists();
    scope.AdvanceRing();
    scope.AdvanceRing();
    EXPECT_EQ(scope.Total(), 0u);
  }
}

TEST(ProjectileRendererTest, TheBaseMeshesAndIndicesAreTheFixedTables) {
  Fixture f;
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  EXPECT_EQ(f.renderer.Indices(), indices);
  const float base[12][5] = {{0, 1, -1, -1, 0},   {0, 0, -1, 1, 0},   {0.5f, 0, 0, 1, 1}, {0.5f, 1, 0, -1, 1},
                             {0, 1, 0, -1, 2},    {0, 0, 0, 1, 2},    {1, 0, 0, 1, 3},    {1, 1, 0, -1, 3},
                             {0.5f, 1, 0, -1, 4}, {0.5f, 0, 0, 1, 4}, {1, 0, 1, 1, 5},    {1, 1, 1, -1, 5}};
  ASSERT_EQ(f.renderer.BaseVertices().size(), 12u * 12u);
  for (int v = 0; v < 12; ++v) {
    const uint8_t* at = f.renderer.BaseVertices().data() + 12 * v;
    for (int k = 0; k < 4; ++k) {
      uint16_t h;
      std::memcpy(&h, at + 2 * k, 2);
      EXPECT_FLOAT_EQ(HalfToFloat(h), base[v][k]) << v << " " << k;
    }
    float segment;
    std::memcpy(&segment, at + 8, 4);
    EXPECT_FLOAT_EQ(segment, base[v][4]) << v;
  }
  ASSERT_EQ(f.renderer.MuzzleVertices().size(), 32u);
  uint16_t h;
  std::memcpy(&h, f.renderer.MuzzleVertices().data() + 8 * 2 + 4, 2);  // vertex 2's x
  EXPECT_FLOAT_EQ(HalfToFloat(h), 1.0f);
  EXPECT_EQ(f.renderer.Resource(), &f.resource);  // kept, not read
}

TEST(ProjectileRendererTest, RecordsThatCannotBeUsedAreRefused) {
  struct Case {
    size_t bytes;
    int field;
    float value;
    const char* reason;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {116, -1, 0, nullptr},
      {115, -1, 0, "the record is shorter than 116 bytes"},
      {116, 10, nan, "a value is not finite"},
      {116, 22, 5000.0f, "the muzzle quad count is above 4096"},
      {116, 22, 4096.0f, nullptr},
  };
  for (const Case& c : cases) {
    ProjectileVisualParams p = Params();
    if (c.field >= 0) reinterpret_cast<float*>(&p)[c.field] = c.value;
    const char* reason = nullptr;
    const ProjectileVisualParams* read = CheckProjectileVisualParams(&p, c.bytes, &reason);
    EXPECT_EQ(read == nullptr, c.reason != nullptr) << c.field;
    if (c.reason != nullptr) {
      EXPECT_STREQ(reason, c.reason);
    }
  }
  // A fade time of 0 gives the end values at once, never 0 / 0.
  ProjectileVisualParams p = Params();
  p.fadeTime = 0.0f;
  EXPECT_FLOAT_EQ(ProjectileAgeFraction(p, 0.0f), 1.0f);
}

}  // namespace projectile_test
