// Bodies drawn as debug lines: what each kind draws (sphere, box, marker
// sphere, ring band, labelled volume boxes, orbit path), the orbit's shape
// and colours, and the labels of the volumes.
#include "engine/devtools/body_debug_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// A debug renderer on the recording device that keeps the texts it drew.
class BodyRecordingDraw final : public DebugDraw {
 public:
  explicit BodyRecordingDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 64, 1 << 14, 640, 480) {
    SetFontReady(true);
  }
  struct Text {
    std::string text;
    DebugVector position;
  };
  std::vector<Text> texts;

  struct Line {
    float a[3], b[3];
    uint32_t colourA, colourB;
  };
  std::vector<Line> Lines() {
    std::vector<Line> lines;
    PrimitiveBatch& batch = GetBatch(kWorldLines);
    for (uint32_t i = 0; i < batch.Count(); ++i) {
      const uint8_t* at = batch.Storage() + i * batch.PrimitiveBytes();
      Line line;
      std::memcpy(line.a, at, 12);
      std::memcpy(&line.colourA, at + 12, 4);
      std::memcpy(line.b, at + 16, 12);
      std::memcpy(&line.colourB, at + 28, 4);
      lines.push_back(line);
    }
    return lines;
  }

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 10.0f * static_cast<float>(length);
    *line = 20.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float, const DebugVector& position,
                       const DebugVector[3], uint32_t) override {
    std::memset(vertices, 0, 6 * 24 * length);
    texts.push_back(Text{std::string(text, length), position});
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
};

// A unit cube at the origin whose value is the sum of its arguments.
class SumVolume final : public IBodyDebugVolume {
 public:
  void Corners(double out[8][3]) const override {
    for (int i = 0; i < 8; ++i) {
      out[i][0] = (i & 1) ? 1.0 : 0.0;
      out[i][1] = (i & 2) ? 1.0 : 0.0;
      out[i][2] = (i & 4) ? 1.0 : 0.0;
    }
  }
  double Evaluate(float a, float b) const override { return static_cast<double>(a) + static_cast<double>(b); }
};

class BodyDebugDrawTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    draw = std::make_unique<BodyRecordingDraw>(effects);
  }
  void TearDown() override {
    draw.reset();
    if (effects != nullptr) effects->Release();
    DeviceTest::TearDown();
  }
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<BodyRecordingDraw> draw;
};

constexpr uint32_t kSphere = DebugDraw::kSphereLines;
// A tick and (from the second point on) a segment per point.
constexpr uint32_t kOrbit = (BodyDebugDraw::kOrbitSegments + 1) + BodyDebugDraw::kOrbitSegments;
constexpr uint32_t kBand = BodyDebugDraw::kRingSegments * 7;
// The cross at the first corner and the twelve edges.
constexpr uint32_t kVolume = 3 + 12;

TEST_F(BodyDebugDrawTest, EachKindDrawsItsShapesAndOnlyOrbitingKindsTheirPath) {
  const oMatrix44d parent = oMatrix44d::Identity();
  SumVolume volume;
  const IBodyDebugVolume* volumes[2] = {&volume, &volume};
  struct Case {
    uint32_t kind;
    bool orbit;
    uint32_t lines;
    uint32_t firstColour;  // the sphere's (or the band's) first line
    uint32_t orbitColour;  // 0: no path
  } cases[] = {
      {0, true, kSphere + kOrbit, BodyDebugDraw::kGreen, BodyDebugDraw::kOrbitColour},
      {0, false, kSphere, BodyDebugDraw::kGreen, 0},
      {1, true, kSphere + kOrbit, BodyDebugDraw::kStarColour, BodyDebugDraw::kOrbitColour},
      {2, true, kSphere + 12 + kOrbit, BodyDebugDraw::kGreen, BodyDebugDraw::kOrbitColour},
      {2, false, kSphere + 12, BodyDebugDraw::kGreen, 0},
      {5, true, 2 * kSphere + kOrbit, BodyDebugDraw::kGreen, BodyDebugDraw::kOrange},
      {6, true, kSphere + kOrbit, BodyDebugDraw::kGreen, BodyDebugDraw::kStationOrbitColour},
      {7, true, kSphere + 3 * kVolume, BodyDebugDraw::kGreen, 0},
      {3, true, kBand + 3 * kVolume, BodyDebugDraw::kGreen, 0},
      {4, true, kBand + 3 * kVolume, BodyDebugDraw::kGreen, 0},
      {8, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.orbit);
    draw->GetBatch(DebugDraw::kWorldLines).Flush();
    draw->texts.clear();
    BodyDebugInput body;
    body.kind = c.kind;
    body.size = 2.0;
    body.flags = 1;
    body.parentFrame = c.orbit ? &parent : nullptr;
    body.semiMajorAxis = 50.0;
    body.innerRadius = 10.0;
    body.outerRadius = 20.0;
    body.thickness = 1.0;
    body.first = {volumes, 2};
    body.second = {volumes, 1};
    BodyDebugDraw::Draw(*draw, body);
    const std::vector<BodyRecordingDraw::Line> lines = draw->Lines();
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == 0) continue;
    EXPECT_EQ(lines[0].colourA, c.firstColour);
    // The path's last segment runs from black to the orbit colour.
    const BodyRecordingDraw::Line& last = lines.back();
    if (c.orbitColour != 0) {
      EXPECT_EQ(last.colourA, BodyDebugDraw::kOrbitStartColour);
      EXPECT_EQ(last.colourB, c.orbitColour);
    } else {
      EXPECT_NE(last.colourA, BodyDebugDraw::kOrbitStartColour);
    }
    // Bodies with volumes label each box with its value for (9.9, 10.1).
    const size_t labels = c.kind == 7 || c.kind == 3 || c.kind == 4 ? 3 : 0;
    ASSERT_EQ(draw->texts.size(), labels);
    for (const auto& text : draw->texts) EXPECT_EQ(text.text, "20.000000");
  }
}

// The red body colour, the volumes' colours and the boxes' orange edges.
TEST_F(BodyDebugDrawTest, VolumesAreBoxedInTheirListsColoursAndBodiesWithoutTheFlagAreRed) {
  SumVolume volume;
  const IBodyDebugVolume* volumes[1] = {&volume};
  BodyDebugInput body;
  body.kind = 7;
  body.size = 1.0;
  body.first = {volumes, 1};
  body.second = {volumes, 1};
  BodyDebugDraw::Draw(*draw, body);
  const auto lines = draw->Lines();
  ASSERT_EQ(lines.size(), kSphere + 2 * kVolume);
  EXPECT_EQ(lines[0].colourA, BodyDebugDraw::kRed);
  EXPECT_EQ(lines[kSphere].colourA, BodyDebugDraw::kFirstVolumeColour);  // the first list's cross
  EXPECT_EQ(lines[kSphere + 3].colourA, BodyDebugDraw::kOrange);         // its edges
  EXPECT_EQ(lines[kSphere + kVolume].colourA, BodyDebugDraw::kSecondVolumeColour);
}

// The path: a circle of the semi-major axis for eccentricity 0, the
// periapsis at a (1 - e) on the orbit's x axis otherwise, each point taken
// through the orbit frame, then the parent's; the path closes.
TEST_F(BodyDebugDrawTest, TheOrbitPathFollowsTheEllipseThroughBothFrames) {
  oMatrix44d parent = oMatrix44d::Identity();
  parent.rows[3][0] = 1000.0;
  oMatrix44d orbit = oMatrix44d::Identity();
  orbit.rows[3][2] = 10.0;
  struct Case {
    double e;
  } cases[] = {{0.0}, {0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    draw->GetBatch(DebugDraw::kWorldLines).Flush();
    BodyDebugDraw::DrawOrbitPath(*draw, parent, orbit, 100.0, true, c.e, BodyDebugDraw::kOrbitColour);
    const auto lines = draw->Lines();
    ASSERT_EQ(lines.size(), BodyDebugDraw::kOrbitSegments);  // no ticks
    for (size_t i = 0; i < lines.size(); ++i) {
      const float dx = lines[i].b[0] - 1000.0f, dz = lines[i].b[2] - 10.0f;
      EXPECT_FLOAT_EQ(lines[i].b[1], 0.0f);
      if (c.e == 0.0) {
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 100.0f, 1e-3f) << i;
      }
      if (i + 1 < lines.size()) {
        EXPECT_FLOAT_EQ(lines[i].b[0], lines[i + 1].a[0]);
      }
    }
    // t = 0 is the 128th step: the periapsis.
    EXPECT_NEAR(lines[127].b[0], 1000.0f + 100.0f * static_cast<float>(1.0 - c.e), 1e-3f);
    EXPECT_NEAR(lines[127].b[2], 10.0f, 1e-3f);
    // Closed: the last point lies one step past the first.
    EXPECT_NEAR(lines.back().b[0], lines[0].b[0], 1e-3f);
    EXPECT_NEAR(lines.back().b[2], lines[0].b[2], 1e-3f);
  }
}

}  // namespace
