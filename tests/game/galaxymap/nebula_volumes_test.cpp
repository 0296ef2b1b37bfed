// The map's nebula pass: sizes, the plane side, orientations, and the draw
// order of the visible and the prepared lists over a recording host.
#include "game/galaxymap/nebula_volumes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <numbers>

#include "galaxy/model/fixed_point.h"
#include "src/core/serialisation/random.h"

namespace nebula_volumes_test {

using namespace nebula_volumes;
using nebula_volumes::Fragment;  // the renderer setup has a Fragment of its own

Nebula At(float x, float y, float z, const std::string& name, uint8_t classByte = 0, uint32_t sizeField = 32768) {
  Nebula n;
  n.position = oVector4(x, y, z, 0.0f);
  n.sizeField = sizeField;
  n.classByte = classByte;
  n.identity = 1000 + static_cast<uint64_t>(name.size()) * 7 + static_cast<uint64_t>(name.back());
  n.catalogueKey = 77;
  n.name = name;
  return n;
}

struct Instance {
  VolumeSet set;
  int32_t index;
  Fragment fragment;
  uint32_t samples;
  oMatrix44 world;
  oMatrix44 inverse;
};

// Every nebula "X" has the name record {"X_hi", "X_lo"}; the volume map
// holds every name unless removed, and every entry has its textures unless
// listed in `missingTextures`.
class RecordingHost final : public INebulaPassHost {
 public:
  std::vector<Nebula> visible;
  std::vector<Nebula> prepared;
  size_t mostPixels = 0;
  size_t planeSide = 0;
  std::map<std::string, NameRecord> records;
  std::map<std::string, int32_t> volumeIndex;
  std::vector<std::pair<VolumeSet, int32_t>> missingTextures;
  bool highReady = true;
  bool namesShown = true;
  bool inside = true;
  float fovDegrees = 60.0f;
  float viewportHeight = 720.0f;

  std::vector<Instance> instances;
  std::vector<std::pair<VolumeSet, std::vector<std::string>>> readyRequests;
  std::map<std::string, float> noted;
  float nearLimit = -1.0f;
  std::vector<Nebula> dark;
  int darkCalls = 0;

  void Name(const std::string& name, uint32_t key = 77, float a = 0.0f, float b = 0.0f, float c = 0.0f) {
    records[name] = NameRecord{name + "_hi", name + "_lo", key, {a, b, c}};
    volumeIndex[name + "_hi"] = static_cast<int32_t>(volumeIndex.size());
    volumeIndex[name + "_lo"] = static_cast<int32_t>(volumeIndex.size());
  }
  std::vector<std::string> Drawn() const {
    std::vector<std::string> names;
    for (const Instance& i : instances) {
      for (const auto& [name, index] : volumeIndex) {
        if (index == i.index) names.push_back(name);
      }
    }
    return names;
  }

  std::vector<Nebula> VisibleNebulae() override { return visible; }
  const std::vector<Nebula>& PreparedList(size_t* most, size_t* side) override {
    *most = mostPixels;
    *side = planeSide;
    return prepared;
  }
  const NameRecord* NameRecordOf(const Nebula& nebula) override {
    auto it = records.find(nebula.name);
    return it == records.end() ? nullptr : &it->second;
  }
  int32_t VolumeIndex(const std::string& name) override {
    auto it = volumeIndex.find(name);
    return it == volumeIndex.end() ? -1 : it->second;
  }
  bool HasVolumeTexture(VolumeSet set, int32_t index) override {
    for (const auto& [s, i] : missingTextures) {
      if (s == set && i == index) return false;
    }
    return true;
  }
  bool MakeVolumesReady(VolumeSet set, const std::vector<std::string>& names) override {
    readyRequests.push_back({set, names});
    return set == VolumeSet::kB || highReady;
  }
  void NoteVolumeDistance(const std::string& name, float d2) override {
    auto [it, added] = noted.emplace(name, d2);
    if (!added) it->second = std::min(it->second, d2);
  }
  void SetNearLimit(float d2) override { nearLimit = d2; }
  bool MapViewLens(float* fov, float* height) override {
    *fov = fovDegrees;
    *height = viewportHeight;
    return true;
  }
  void AppendInstance(VolumeSet set, int32_t index, Fragment fragment, uint32_t samples, const oMatrix44& world,
                      const oMatrix44& inverse) override {
    instances.push_back({set, index, fragment, samples, world, inverse});
  }
  bool NebulaNamesShown() override { return namesShown; }
  bool InsideView(oVector4) override { return inside; }
  void DrawDarkNebulae(const std::vector<Nebula>& d) override {
    dark = d;
    ++darkCalls;
  }
};

const NebulaPassSettings kSettings{16, 64, 3, 4};
constexpr float kAbove = 41060.0f;  // camera 100 LY above the plane

TEST(NebulaVolumeRules, DisplaySizesCapClassThreeOutsideTheBackgroundAndRaiseTinyOnes) {
  struct Case {
    uint32_t field;
    uint8_t classByte;
    bool background;
    uint32_t viewMode;
    float size;
  } cases[] = {
      {65536, 3, false, 0, 1.5f},  // 2 LY, capped
      {65536, 3, true, 0, 2.0f},   // background mode: no cap
      {65536, 3, false, 3, 2.0f},  // view mode 3: no cap
      {65536, 2, false, 0, 2.0f},  // other classes: no cap
      {3276, 1, false, 0, 0.2f},   // just below 0.1
      {3277, 1, false, 0, 3277.0f / 32768.0f},
      {0, 3, false, 0, 0.2f},
  };
  for (const Case& c : cases) {
    Nebula n = At(0, 0, 0, "N", c.classByte, c.field);
    EXPECT_FLOAT_EQ(DisplaySize(n, c.background, c.viewMode), c.size) << c.field << " class " << int{c.classByte};
  }
  oVector4 lo, hi;
  NebulaBox(At(10, 20, 30, "N", 0, 49152), &lo, &hi);
  EXPECT_FLOAT_EQ(lo.x(), 8.5f);
  EXPECT_FLOAT_EQ(hi.z(), 31.5f);
}

TEST(NebulaVolumeRules, AngularSizeOverFieldOfView) {
  const oVector4 camera(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(AngularSizeOverFov(oVector4(0, 0, 2, 0), camera, 1.0f, 1.0f), std::numbers::pi_v<float> / 3.0f);
  EXPECT_FLOAT_EQ(AngularSizeOverFov(oVector4(0, 0, 1, 0), camera, 5.0f, 2.0f), std::numbers::pi_v<float> / 2.0f);
  // A nebula at the camera: the largest size there is.
  EXPECT_FLOAT_EQ(AngularSizeOverFov(camera, camera, 1.0f, 0.5f), FLT_MAX / 0.5f);
}

TEST(NebulaVolumeRules, PlaneSideCountsLeadingNebulaeOnTheCamerasSide) {
  struct Case {
    float cameraY;
    std::vector<float> ys;
    size_t count;
  } cases[] = {
      // Camera on the plane: the first rule, down to 40945.
      {40960.0f, {40970.0f, 40945.0f, 40944.9f, 40970.0f}, 2},
      {41060.0f, {41000.0f, 40900.0f, 41000.0f}, 1},
      // 15 below the plane: the second rule, up to 40975.
      {40945.0f, {40975.0f, 40800.0f, 40976.0f}, 2},
      {40800.0f, {40976.0f, 40700.0f}, 0},
      {40960.0f, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Nebula> list;
    for (float y : c.ys) list.push_back(At(0, y, 0, "N"));
    EXPECT_EQ(PlaneSideCount(c.cameraY, list), c.count) << c.cameraY;
  }
}

TEST(NebulaVolumeRules, OrientationsComeFromTheNameRecordOrFromClassAndIdentity) {
  Nebula n = At(0, 0, 0, "N", 1);
  n.identity = 5;
  NameRecord record{"hi", "lo", 77, {0.1f, 0.2f, 0.3f}};
  const oVector4 stored = OrientationAngles(n, &record);
  EXPECT_FLOAT_EQ(stored.x(), 0.2f);
  EXPECT_FLOAT_EQ(stored.y(), 0.3f);
  EXPECT_FLOAT_EQ(stored.z(), 0.1f);

  // Another key: three MINSTD draws in [0, 2 pi) seeded by the hash of
  // (class + 1) x identity; (1 + 1) x 5 = (4 + 1) x 2.
  record.catalogueKey = 78;
  const oVector4 drawn = OrientationAngles(n, &record);
  uint32_t state = WangHashSeed(10);
  EXPECT_FLOAT_EQ(drawn.x(), MinStd::NextInRange(&state, 0.0f, 6.2831855f));
  EXPECT_FLOAT_EQ(drawn.y(), MinStd::NextInRange(&state, 0.0f, 6.2831855f));
  EXPECT_FLOAT_EQ(drawn.z(), MinStd::NextInRange(&state, 0.0f, 6.2831855f));
  Nebula twin = At(0, 0, 0, "M", 4);
  twin.identity = 2;
  const oVector4 same = OrientationAngles(twin, nullptr);
  EXPECT_FLOAT_EQ(same.x(), drawn.x());
  EXPECT_FLOAT_EQ(same.z(), drawn.z());
}

class NebulaPassTest : public ::testing::Test {
 protected:
  RecordingHost host;
  std::vector<NebulaLabel> labels;
  NebulaView view{oVector4(0, kAbove, 0, 0), 0, false};

  void Draw(const NebulaPassSettings& settings = kSettings) { NebulaPass(host, settings).DrawNebulae(view, labels); }
};

TEST_F(NebulaPassTest, VisibleNebulaeAreDrawnBackToFrontBeyondThePlaneFirst) {
  for (const char* name : {"A", "B", "C", "D"}) host.Name(name);
  // Nearest first: A, B on the camera's side, C and D beyond the plane.
  host.visible = {At(0, 40800, 0, "D"),
                  At(0, 41000, 0, "B"),
                  At(0, 40900, 0, "C"),
                  At(0, 41050, 0, "A"),
                  At(0, 41000, 5, "Dark", kDarkNebulaClass),
                  At(0, 41000, 5, "Star", kMissingClass)};
  Draw();

  // Limit 3: D is left out; C (fragment B), then B and A (fragment A).
  EXPECT_EQ(host.Drawn(), (std::vector<std::string>{"C_lo", "B_lo", "A_lo"}));
  ASSERT_EQ(host.instances.size(), 3u);
  EXPECT_EQ(host.instances[0].fragment, Fragment::kB);
  EXPECT_EQ(host.instances[1].fragment, Fragment::kA);
  EXPECT_EQ(host.instances[2].fragment, Fragment::kA);
  for (const Instance& i : host.instances) {
    EXPECT_EQ(i.set, VolumeSet::kB);
    EXPECT_EQ(i.samples, 16u);
  }
  ASSERT_EQ(host.readyRequests.size(), 1u);
  EXPECT_EQ(host.readyRequests[0].second, (std::vector<std::string>{"A_lo", "B_lo", "C_lo"}));
  ASSERT_EQ(host.dark.size(), 1u);
  EXPECT_EQ(host.dark[0].name, "Dark");
  // The sort's bookkeeping: the near limit is A's squared distance.
  EXPECT_FLOAT_EQ(host.nearLimit, 100.0f);
  EXPECT_FLOAT_EQ(host.noted["D_lo"], 260.0f * 260.0f);

  // The world matrix: scaled by the display size (1 LY), at the position.
  const Instance& a = host.instances[2];
  EXPECT_FLOAT_EQ(a.world.translation.y(), 41050.0f);
  EXPECT_NEAR(Length3f(a.world.rows[0]), 1.0f, 1e-5f);
  const oVector4 back = a.inverse.TransformPoint(a.world.TransformPoint(oVector4(0.5f, -2.0f, 3.0f, 0.0f)));
  EXPECT_NEAR(back.x(), 0.5f, 1e-2f);
  EXPECT_NEAR(back.z(), 3.0f, 1e-2f);
}

TEST_F(NebulaPassTest, ANearestNebulaAtTheCameraTakesTheHighResolutionVolumeOnceItIsReady) {
  host.Name("A");
  host.Name("B");
  host.visible = {At(0, 40900, 0, "B"), At(0, kAbove, 0, "A")};

  Draw();
  EXPECT_EQ(host.Drawn(), (std::vector<std::string>{"B_lo", "A_hi"}));
  EXPECT_EQ(host.instances[1].set, VolumeSet::kA);
  EXPECT_EQ(host.instances[1].fragment, Fragment::kA);
  EXPECT_EQ(host.instances[1].samples, 64u);
  EXPECT_EQ(host.readyRequests[0].first, VolumeSet::kA);

  // Still loading: drawn like the others, at low resolution.
  host.instances.clear();
  host.highReady = false;
  Draw();
  EXPECT_EQ(host.Drawn(), (std::vector<std::string>{"B_lo", "A_lo"}));
}

TEST_F(NebulaPassTest, NebulaeWithoutAVolumeOrTextureAreSkippedWithoutALabel) {
  host.Name("A");
  host.Name("B");
  host.Name("C");
  host.volumeIndex.erase("B_lo");
  host.missingTextures.push_back({VolumeSet::kB, host.volumeIndex["C_lo"]});
  host.visible = {At(0, kAbove, 10, "A"), At(0, kAbove, 20, "B"), At(0, kAbove, 30, "C"), At(0, kAbove, 5, "Unnamed")};
  Draw(NebulaPassSettings{16, 64, 8, 8});
  EXPECT_EQ(host.Drawn(), (std::vector<std::string>{"A_lo"}));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].name, "A");
}

TEST_F(NebulaPassTest, LabelsFadeWithDistanceAndFollowTheOption) {
  host.Name("N");
  struct Case {
    float distance;
    bool shown;
    bool inside;
    float alpha;  // 0: no label
  } cases[] = {
      {5.0f, true, true, 0.7f},  // 30 u / d above 1
      {100.0f, true, true, 0.7f * 30.0f * 0.2f / 100.0f},
      {900.0f, true, true, 0.0f},  // 0.0047: not above 0.01
      {10.0f, false, true, 0.0f},
      {10.0f, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    labels.clear();
    host.namesShown = c.shown;
    host.inside = c.inside;
    host.visible = {At(0, kAbove, c.distance, "N", 0, 0)};  // size 0.2
    Draw();
    if (c.alpha == 0.0f) {
      EXPECT_TRUE(labels.empty()) << c.distance;
    } else {
      ASSERT_EQ(labels.size(), 1u) << c.distance;
      EXPECT_FLOAT_EQ(labels[0].alpha, c.alpha);
    }
  }
}

TEST_F(NebulaPassTest, ThePreparedListDrawsTheBiggestAtHighResolutionThenTheRestBackToFront) {
  for (const char* name : {"P", "Q", "R", "S", "T"}) host.Name(name);
  host.prepared = {At(0, kAbove, 1, "P"), At(0, kAbove, 2, "Q"), At(0, kAbove, 3, "R"), At(0, 40000, 4, "S"),
                   At(0, 40000, 5, "T")};
  host.visible = {At(0, 0, 0, "Dark", kDarkNebulaClass), At(0, 0, 0, "P")};
  host.planeSide = 3;
  view.viewMode = 1;
  struct Case {
    size_t most;
    std::vector<std::string> drawn;
    std::vector<Fragment> fragments;
  } cases[] = {
      {2, {"R_hi", "S_lo", "Q_lo", "P_lo"}, {Fragment::kA, Fragment::kB, Fragment::kA, Fragment::kA}},
      // The biggest beyond the first four: all four drawn after it.
      {4,
       {"T_hi", "S_lo", "R_lo", "Q_lo", "P_lo"},
       {Fragment::kB, Fragment::kB, Fragment::kA, Fragment::kA, Fragment::kA}},
  };
  for (const Case& c : cases) {
    host.instances.clear();
    host.mostPixels = c.most;
    Draw();
    EXPECT_EQ(host.Drawn(), c.drawn) << c.most;
    ASSERT_EQ(host.instances.size(), c.fragments.size());
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      EXPECT_EQ(host.instances[i].fragment, c.fragments[i]) << c.most << " " << i;
      EXPECT_EQ(host.instances[i].set, i == 0 ? VolumeSet::kA : VolumeSet::kB);
      EXPECT_EQ(host.instances[i].samples, 64u);  // the high count for all
    }
    // Only the dark nebulae of the walk; its volume nebula is not drawn.
    ASSERT_EQ(host.dark.size(), 1u);
  }
}

TEST_F(NebulaPassTest, EmptyListsDrawNothingAndStillHandTheDarkNebulaeOn) {
  host.visible = {At(0, 0, 0, "Dark", kDarkNebulaClass)};
  for (uint32_t mode : {0u, 1u}) {
    host.darkCalls = 0;
    view.viewMode = mode;
    Draw();  // mode 1: an empty prepared list, its biggest index 0
    EXPECT_TRUE(host.instances.empty());
    EXPECT_EQ(host.darkCalls, 1);
    EXPECT_EQ(host.dark.size(), 1u);
  }
  EXPECT_TRUE(host.readyRequests.empty());
}

}  // namespace nebula_volumes_test
