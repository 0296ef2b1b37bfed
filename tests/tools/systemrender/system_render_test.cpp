// The system render tool in process: "Sol" from its authored records with
// the stand-in look data (an overridden planet, stations without render
// objects, the star's appearance), the stand-in location and anchor going
// live from the built base overlay, one shift per threshold crossing that
// the located marker follows, a clean shutdown; the pictures of Sol's ring
// and belt; and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/support/temp_folder.h"
#include "tools/systemrender/ring_pictures.h"
#include "tools/systemrender/system_render.h"
#include "tools/viewkit/png_picture.h"

namespace {

using systemrender::RunSystemRender;
using systemrender::SystemRenderOptions;

class SystemRenderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }

  static SystemRenderOptions Options(const std::string& system) {
    SystemRenderOptions options;
    options.system = system;
    options.frames = 12;
    options.galaxySource = STANDIN_GALAXY_SOURCE;
    options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options.celestialSource = STANDIN_CELESTIAL_SOURCE;
    options.baseOverlay = STANDIN_BASE_OVERLAY;
    options.starTexGenOverlay = STANDIN_STARTEXGEN_OVERLAY;
    options.itemsRoot = STANDIN_ITEMS_DATA;
    return options;
  }
};

TEST_F(SystemRenderTest, SolShowsItsLooksShiftsAtTheThresholdAndShutsDownCleanly) {
  SystemRenderOptions options = Options("Sol");
  options.at = true;
  options.atBody = 3;
  options.atRadii = 2.0;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  const char* const inOrder[] = {
      "system \"Sol\" 10477373803: 20 bodies at level 2\n", "start: planet \"Earth\" (body 3) at 2 radii",
      "live after ",
      // Stars and planets have render objects, loaded and built.
      "body 0 star \"Sol\": render object, phase bits 0x33\n    appearance: type 4, effect 'Star_G', flare "
      "'LensFlare_Star'; record from "
      "'Default'",
      "body 3 planet \"Earth\": render object, phase bits 0x33\n    override: groups 1, 2, 3, seed 4711\n    mapping: "
      "class 0, surface kind 0 "
      "'EarthLike_Temperate_Master'",
      // Slot 1 is the squash scale of a sphere; group 1's first value (S0)
      // is slot 34.
      "\n       0 (0, 0, 0, 0)  1 (1, 1, 1, 0)", "34 (0.25, 0, 0, 0)", "body 19 station \"Piazzi Station\": none\n",
      "flight: 12 frames of 5000 m, shift threshold 20000 m\n",
      // 25 km out after five frames: the shift happens in the next frame's
      // shift update, and the marker left at the start follows it; the
      // objects of the star, Saturn's ring and the belt take part in the
      // shift's processing.
      "shift 1 at frame 6: origin body 3 \"Earth\"",
      "subscribers LocationFORShift 1, ObjectFORShiftNotification 0, ObjectFORShift 0, ObjectProcessFORShift 3; "
      "the marker at (0.0, 0.0, -25000.0) m in the scene\n",
      "shift 2 at frame 11: ", "the marker at (0.0, 0.0, -50000.0) m in the scene\n", "shutdown: clean after ",
      "device: settings words 13; dust-mote fields attached 1 ('MotionLinesField'), detached 1, submitted 13; "
      "speed particles registered 1, removed 1\n"};
  size_t at = 0;
  for (const char* part : inOrder) {
    const size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << out;
    at = found;
  }
  EXPECT_EQ(out.find("shift 3 "), std::string::npos) << out;
  // The viewer moves on 5 km a frame through both shifts: its location is
  // never read in the frame of reference it just left.
  EXPECT_EQ(out.find(" m expected\n"), std::string::npos) << out;
}

TEST_F(SystemRenderTest, SolsRingAndBeltArePicturedWithTheirGapsAndEveryMipLevel) {
  test_support::TempFolder folder("systemrender_rings_");
  ASSERT_TRUE(folder.Made());
  SystemRenderOptions options = Options("Sol");
  options.frames = 1;
  options.ringPictures = folder.Path();
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  const char* const kMips = "; mip widths 2048 1024 512 256 128 64 32 16 8 4 2; picture ";
  for (const std::string& line : {std::string("ring body 7 \"Main Belt\": 12 generator bands, ") +
                                      "0 body bands, 4096 gap texels of 4096" + kMips + "ring_7.png\n",
                                  std::string("ring body 15 \"Saturn's Rings\": 40 generator bands, 1 body bands, ") +
                                      "18 gap texels of 4096" + kMips + "ring_15.png\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = ReadRgbaPngFile(folder.PathOf("ring_15.png"), &width, &height);
  ASSERT_EQ(width, 4096u);
  ASSERT_EQ(height, 2 * systemrender::kRingPictureStripRows + systemrender::kRingPictureGapRows +
                        11 * systemrender::kRingPictureLevelRows);
  auto pixel = [&](uint32_t row, uint32_t x) { return &rgba[(static_cast<size_t>(row) * width + x) * 4]; };
  const uint32_t alphaRow = systemrender::kRingPictureStripRows;
  const uint32_t gapRow = 2 * systemrender::kRingPictureStripRows;
  // The gaps marked are the texels the body's bands leave out: both edges,
  // whose alpha is 0, and 18 texels in all.
  uint32_t red = 0;
  for (uint32_t x = 0; x < width; ++x) red += pixel(gapRow, x)[0] == 255 ? 1u : 0u;
  EXPECT_EQ(red, 18u);
  for (uint32_t x : {0u, 4095u}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(pixel(alphaRow, x)[0], 0u);
    EXPECT_EQ(pixel(gapRow, x)[0], 255u);
  }
  EXPECT_GT(pixel(alphaRow, 2048)[0], 0u);
  EXPECT_EQ(pixel(gapRow, 2048)[0], 0u);
  // Every mip level was made from the one above: none is left black.
  for (uint32_t level = 1; level < 12; ++level) {
    SCOPED_TRACE(level);
    const uint8_t* p = pixel(gapRow + systemrender::kRingPictureGapRows + (level - 1) * 8, 2048);
    EXPECT_GT(p[0] + p[1] + p[2], 0) << "level " << level;
  }
}

// The approach to Earth: the viewer follows the schedule from 50 AU to
// 400 km up; Earth, drawn once near enough, grows frame by frame and its
// sphere is refined with it; the Sun stays about 6.6 pixels across (1 AU
// off, 0.0093 rad of a 1 rad view 720 pixels high), unclipped; each body
// is submitted to the body renderer on the recording device; the planets'
// surface textures are generated on that device through the texture work
// queue and, once bound, the surfaces are drawn; held at the end the
// textures finish and are pictured; and the star's three pictures are
// written at the star texture's size.
TEST_F(SystemRenderTest, TheApproachToEarthGrowsItAndRefinesItsSphereDownToLowOrbit) {
  test_support::TempFolder folder("systemrender_approach_");
  ASSERT_TRUE(folder.Made());
  SystemRenderOptions options = Options("Sol");
  options.path = "approach";
  options.frames = 30;
  options.starPictures = folder.Path();
  options.bodyPictures = folder.Path();
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  // The approach's frames, then the frame held at the end.
  const size_t heldAt = out.find("\nframe held:\n");
  ASSERT_NE(heldAt, std::string::npos) << out;
  const std::string approach = out.substr(0, heldAt + 1);
  const std::string held = out.substr(heldAt + 1, out.find("\n", out.find("  planet \"Moon\"", heldAt)) - heldAt);
  std::vector<double> distances;
  std::vector<std::pair<float, uint32_t>> earth;  // pixels, sphere resolution
  uint32_t sunLines = 0;
  size_t at = 0;
  while ((at = approach.find('\n', at)) != std::string::npos) {
    const char* line = approach.c_str() + ++at;
    uint32_t frame = 0, n = 0;
    double d = 0.0;
    float pixels = 0.0f, textures = 0.0f, glare = 0.0f, uncovered = 0.0f;
    if (std::sscanf(line, "frame %u: %lf m from the centre of \"Earth\"", &frame, &d) == 2) distances.push_back(d);
    if (std::sscanf(line, "  planet \"Earth\": %f px, textures %f px, sphere n %u", &pixels, &textures, &n) == 3) {
      earth.push_back({pixels, n});
    }
    if (std::sscanf(line,
                    "  star \"Sol\": %f px, textures %f px, sphere n %u (%*u patches, %*u vertices, %*u "
                    "indices); glare fade %f, uncovered %f",
                    &pixels, &textures, &n, &glare, &uncovered) == 5) {
      ++sunLines;
      EXPECT_LT(pixels, 7.5f);
      EXPECT_GT(glare, 0.5f);
      EXPECT_EQ(uncovered, 1.0f);
    }
  }
  ASSERT_EQ(distances.size(), 30u) << out;
  EXPECT_EQ(sunLines, 30u);
  // Each body drawn reaches the body renderer on the recording device as
  // the scene's IBodyRenderer, in a frame of its own: its node (and a
  // planet's atmosphere record) is in the device's view when the frame is
  // drawn, and the line goes on with the passes and the device's draws.
  // With the materials found in the start-up's core node the device draws
  // what the client's frame draws of each: the star's surface (the
  // cube-sphere instanced once), its two billboards and its limb ring
  // (passes 1 and 2); Earth's sky and cloud shells (pass 2); the airless
  // Moon no shell. A planet whose texture builder has bound its material
  // adds its surface (pass 1) on the sphere its line gives.
  struct DeviceDraws {
    const char* body;
    size_t records;
    const char* passes;                                   // without a bound material
    const char* boundPasses;                              // with it
    std::vector<std::pair<std::string, uint32_t>> draws;  // each draw and how often, the surface aside
  };
  const DeviceDraws bodies[] = {
      {"  star \"Sol\"",
       0,
       "0x6",
       "0x6",
       {{" DrawIndexedInstanced 15876;", 1}, {" DrawIndexed 6;", 2}, {" DrawIndexed 600;", 1}}},
      {"  planet \"Earth\"", 1, "0x4", "0x6", {{" DrawIndexed 15876;", 2}}},
      {"  planet \"Moon\"", 1, "0x0", "0x2", {}},
  };
  auto count = [](const std::string& text, const std::string& what) {
    uint32_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
  };
  std::map<std::string, uint32_t> boundLines;
  for (const DeviceDraws& body : bodies) {
    SCOPED_TRACE(body.body);
    uint32_t lines = 0;
    for (size_t line = out.find(body.body); line != std::string::npos; line = out.find(body.body, line + 1)) {
      const std::string text = out.substr(line, out.find('\n', line) - line);
      ++lines;
      const bool bound = text.find(", material bound;") != std::string::npos;
      EXPECT_EQ(bound || text.find(", no material;") != std::string::npos, std::string(body.body) != "  star \"Sol\"")
          << text;
      boundLines[body.body] += bound ? 1 : 0;
      const std::string expected = "; submitted 1 nodes, " + std::to_string(body.records) +
                                   " atmosphere records, passes " + (bound ? body.boundPasses : body.passes) +
                                   ", device:";
      EXPECT_NE(text.find(expected), std::string::npos) << text;
      const std::string device = text.substr(text.find(", device:"));
      std::map<std::string, uint32_t> wanted(body.draws.begin(), body.draws.end());
      if (bound) {
        uint32_t indices = 0;
        const size_t sphere = text.find(" vertices, ");
        ASSERT_NE(sphere, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + sphere, " vertices, %u indices", &indices), 1) << text;
        ++wanted[" DrawIndexed " + std::to_string(indices) + ";"];
      }
      if (wanted.empty()) wanted[" nothing;"] = 1;
      uint32_t listed = 0;
      for (const auto& [draw, times] : wanted) {
        EXPECT_EQ(count(device, draw), times) << draw << " in " << text;
        listed += times;
      }
      EXPECT_EQ(count(device, ";"), listed) << "no other draw: " << text;
      // A drawn body leaves its sphere's alpha, a billboard its own.
      float sphere = -1.0f, billboard = -1.0f;
      const size_t alpha = device.find(" sphere alpha ");
      ASSERT_NE(alpha, std::string::npos) << text;
      if (wanted.count(" nothing;") == 0) {
        EXPECT_EQ(std::sscanf(device.c_str() + alpha, " sphere alpha %f", &sphere), 1) << text;
        EXPECT_GT(sphere, 0.0f) << text;
        EXPECT_LE(sphere, 1.0f) << text;
      } else {
        EXPECT_NE(device.find(" sphere alpha unset"), std::string::npos) << text;
      }
      const size_t quad = device.find(", billboard alpha ");
      EXPECT_EQ(quad != std::string::npos, count(device, " DrawIndexed 6;") != 0) << text;
      if (quad != std::string::npos) {
        EXPECT_EQ(std::sscanf(device.c_str() + quad, ", billboard alpha %f", &billboard), 1) << text;
        EXPECT_GT(billboard, 0.0f) << text;
        EXPECT_LE(billboard, 1.0f) << text;
      }
    }
    EXPECT_GT(lines, 0u);
  }
  // Both planets' surfaces are drawn before the approach ends, not only
  // once held.
  EXPECT_GT(boundLines["  planet \"Earth\""], 1u) << out;
  EXPECT_GT(boundLines["  planet \"Moon\""], 1u) << out;
  // The texture queue's progress: generating from the first frames drawn,
  // restarted as Earth grows, finished once held at its final size (the
  // pipeline's 1024 limit for Earth, the 32 floor for the distant Moon).
  EXPECT_NE(approach.find("texture queue: generating, 32 x 32, 1 starts, surface set busy, normal set idle"),
            std::string::npos)
      << approach;
  EXPECT_NE(held.find("planet \"Earth\": "), std::string::npos) << held;
  for (const char* finished :
       {"planet \"Earth\": 1765 px", "texture queue: finished, 1024 x 1024, ", "texture queue: finished, 32 x 32, ",
        "surface set ready, normal set ready, 0 batches queued, material bound;"}) {
    EXPECT_NE(held.find(finished), std::string::npos) << finished << "\n" << held;
  }
  EXPECT_EQ(count(held, "texture queue: finished"), 2u) << held;
  EXPECT_NE(out.find("\nheld "), std::string::npos);
  EXPECT_NE(out.find(" frames at the end: every planet's surface textures finished\n"), std::string::npos) << out;
  // The generated textures, pictured at their size: Earth (body 3) and the
  // Moon (body 4). The generators' passes draw through the body texture
  // kernels: the colours and heights are not left black.
  for (const auto& [id, side] : {std::pair<int, uint32_t>{3, 1024}, {4, 32}}) {
    for (const char* output : {"diffuse", "height", "normal", "emissive"}) {
      const std::string name = std::string("planet_") + output + "_" + std::to_string(id) + ".png";
      SCOPED_TRACE(name);
      EXPECT_NE(out.find("picture " + name + ", " + std::to_string(side) + " x " + std::to_string(side) + "\n"),
                std::string::npos)
          << out;
      uint32_t width = 0, height = 0;
      const std::vector<uint8_t> rgba = ReadRgbaPngFile(folder.PathOf(name), &width, &height);
      EXPECT_EQ(width, side);
      EXPECT_EQ(height, side);
      EXPECT_EQ(rgba.size(), size_t{4} * side * side);
      if (std::string(output) == "diffuse" || std::string(output) == "height") {
        size_t lit = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 48 ? 1 : 0;
        EXPECT_GT(lit * 20, size_t{side} * side) << "a twentieth of the texture at least is lit";
      }
      if (std::string(output) == "normal" && rgba.size() >= 4) {
        // The relief turns the normals: not one flat colour over the map.
        size_t turned = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) turned += std::memcmp(&rgba[i], rgba.data(), 3) != 0 ? 1 : 0;
        EXPECT_GT(turned * 20, size_t{side} * side) << "a twentieth of the normals at least differ from the first";
      }
    }
  }
  EXPECT_NEAR(distances.front(), 50.0 * 1.495978707e11, 1e9);
  EXPECT_NEAR(distances.back(), 6371000.0 + 400000.0, 1000.0);
  for (size_t i = 1; i < distances.size(); ++i) EXPECT_LT(distances[i], distances[i - 1]) << i;
  ASSERT_GE(earth.size(), 5u) << out;
  for (size_t i = 1; i < earth.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(earth[i].first, earth[i - 1].first);
    if (earth[i - 1].second != 0) {
      EXPECT_GE(earth[i].second, earth[i - 1].second);
    }
  }
  EXPECT_GT(earth.back().first, 720.0f) << "low over Earth it fills the view";
  EXPECT_GE(earth.back().second, 16u);

  // The star pictures are the generator's: the tool's set gives it its
  // record, and the sets it made from it run on the star it chose.
  for (const char* line : {"star texture generator \"StarTexGen\": 512 x 256 targets, 2 particle sets\n",
                           "star texture generator: 512 x 256 targets, the star chosen in 120 of 120 frames\n",
                           "star particles: set \"StarTexGenParticles_Granules\" of 4000, 4000 drawn\n",
                           "star particles: set \"StarTexGenParticles_Filaments\" of 1500, 1500 drawn\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  for (const char* name : {"star_seeding_0.png", "star_particles_0.png", "star_spherize_0.png"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(out.find(std::string("picture ") + name), std::string::npos);
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(folder.PathOf(name), &width, &height);
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 256u);
    uint32_t lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] > 128 ? 1u : 0u;
    EXPECT_GT(lit, 500u) << "ridges, particles and their heights show in red";
  }
}

// A generated system reached by its address is approached as "Sol" is:
// its first planet (there is no "Earth"), and its stars drawn on the
// device through their own type's materials.
TEST_F(SystemRenderTest, AGeneratedSystemByAddressIsApproachedWithItsStarsDrawnOnTheDevice) {
  SystemRenderOptions options = Options("371140850269");
  options.path = "approach";
  options.frames = 6;
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  EXPECT_NE(out.find("system \"Stand-In Reach AA-A f691\" 371140850269: "), std::string::npos) << out;
  EXPECT_NE(out.find("start: 7.48e+12 m (50 AU) above \"Stand-In Reach AA-A f691 AB 1\""), std::string::npos) << out;
  uint32_t stars = 0;
  for (size_t line = out.find("\n  star \""); line != std::string::npos; line = out.find("\n  star \"", line + 1)) {
    const std::string text = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
    ++stars;
    EXPECT_NE(
        text.find("passes 0x6, device: DrawIndexedInstanced 15876; DrawIndexed 6; DrawIndexed 6; DrawIndexed 600;"),
        std::string::npos)
        << text;
  }
  EXPECT_GE(stars, 6u) << out;
  EXPECT_NE(out.find("shutdown: clean after "), std::string::npos) << out;
}

// The per-frame line of the flight into the ring.
struct RingFrameLine {
  int height = 0;
  uint32_t cells = 0, made = 0, released = 0, rocks = 0, pockets = 0, octreeItems = 0, cellFogs = 0, fogVolumes = 0;
  // What the frame drew of the ring in its main view: the rock batches,
  // the dust, the halves' sort distances (-1: no halves drawn), the draw
  // order and, with the cell rock renderers, the instances of the view's
  // set (-1: none).
  uint32_t opaqueBatches = 0, opaqueInstances = 0, fadingBatches = 0, fadingInstances = 0, dustMotes = 0;
  bool dustDrawn = false;
  double farSort = -1.0, nearSort = -1.0;
  std::string order;
  int setOpaque = -1, setFading = -1;
};

// The frame's lines below its first: "  <text>" up to the next frame.
std::string FrameValue(const std::string& block, const char* prefix) {
  const size_t at = block.find(prefix);
  if (at == std::string::npos) return {};
  const size_t from = at + std::strlen(prefix);
  return block.substr(from, block.find('\n', from) - from);
}

void ReadRingFrameDrawing(const std::string& block, RingFrameLine* line) {
  std::sscanf(FrameValue(block, "  pass 1: batches ").c_str(), "%u opaque (%u instances), %u fading (%u instances)",
              &line->opaqueBatches, &line->opaqueInstances, &line->fadingBatches, &line->fadingInstances);
  const std::string dust = FrameValue(block, "  pass 1: dust motes ");
  std::sscanf(dust.c_str(), "%u", &line->dustMotes);
  line->dustDrawn = !dust.empty() && dust.find("(not drawn)") == std::string::npos;
  std::sscanf(FrameValue(block, "  pass 1: halves' sort distances ").c_str(), "far %lf m, near %lf m", &line->farSort,
              &line->nearSort);
  line->order = FrameValue(block, "  pass 1: draw order ");
  std::sscanf(FrameValue(block, "  rock renderers: main view's set ").c_str(), "%d opaque and %d fading",
              &line->setOpaque, &line->setFading);
}

std::vector<RingFrameLine> RingFrameLines(const std::string& out) {
  std::vector<RingFrameLine> lines;
  size_t at = 0;
  while ((at = out.find("\nframe ", at)) != std::string::npos) {
    ++at;
    uint32_t frame = 0;
    RingFrameLine line;
    if (std::sscanf(out.c_str() + at,
                    "frame %u: %d m above the plane; cells %u (made %u, released %u), rocks %u, pockets %u, "
                    "octree items %u, cell fogs %u, fog volumes %u",
                    &frame, &line.height, &line.cells, &line.made, &line.released, &line.rocks, &line.pockets,
                    &line.octreeItems, &line.cellFogs, &line.fogVolumes) == 10) {
      ReadRingFrameDrawing(out.substr(at, out.find("\nframe ", at) - at), &line);
      lines.push_back(line);
    }
  }
  return lines;
}

TEST_F(SystemRenderTest, TheFlightDownThroughSaturnsRingMakesAndReleasesItsCellsAndShutsDownCleanly) {
  test_support::TempFolder folder("systemrender_cell_");
  ASSERT_TRUE(folder.Made());
  SystemRenderOptions options = Options("Sol");
  options.ringPictures = folder.Path();
  options.path = "saturn-ring";
  options.cellModels = STANDIN_RING_CELL_OVERLAY;
  options.step = 250.0;
  options.frames = 25;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  const char* const inOrder[] = {"start: ring \"Saturn's Rings\" (body 15), 3000 m above its plane",
                                 "cell models: 9\n",
                                 "live after ",
                                 "body 15 ring \"Saturn's Rings\": render object, phase bits 0x33",
                                 "flight: 25 frames of 250 m",
                                 "shutdown: clean after "};
  size_t at = 0;
  for (const char* part : inOrder) {
    const size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << out;
    at = found;
  }
  const std::vector<RingFrameLine> lines = RingFrameLines(out);
  ASSERT_EQ(lines.size(), 25u) << out;
  // Down 250 m a frame from 3 km above the plane to 3 km below it. The
  // viewer moves after the scene's shift update, as a ship's flight does,
  // so each frame's cells see the camera where the last frame left it.
  EXPECT_EQ(lines.front().height, 3000);
  EXPECT_EQ(lines[12].height, 0);
  EXPECT_EQ(lines.back().height, -3000);
  EXPECT_EQ(out.find(" m expected\n"), std::string::npos) << out;
  // The cells about the start are there from the first frame; crossing the
  // plane makes some and releases others, and the count follows.
  EXPECT_GT(lines.front().cells, 0u);
  EXPECT_EQ(lines.front().made, lines.front().cells);
  EXPECT_GT(lines.front().pockets, 0u);
  uint32_t made = 0, released = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].cells, lines[i - 1].cells + lines[i].made - lines[i].released);
    made += lines[i].made;
    released += lines[i].released;
  }
  EXPECT_GT(made, 0u);
  EXPECT_GT(released, 0u);

  // Every cell is populated from its cell model (the icy ring's: two
  // pockets of 30, 14 and 6 m rocks, the largest of the second model) and
  // its rocks are in the scene's octree; rocks come and go with the cells.
  for (const RingFrameLine& line : lines) {
    EXPECT_GT(line.rocks, line.cells);
    EXPECT_GE(line.octreeItems, line.rocks);
  }
  EXPECT_NE(out.find(" rocks; radius 30: 4 of model 1; radius 14: 16 of model 0; radius 6: 40 of model 0; "),
            std::string::npos)
      << out;
  // The camera is inside the cells about it from the start: the cell it
  // reaches first takes its dust fog from the location's fog volumes (a
  // sphere of the icy cell model's near size, kind 2), and every live
  // volume is a cell's. The location's fog volumes wait at shutdown for
  // their volumes, so the clean shutdown above also shows the cells gave
  // theirs back.
  uint32_t framesWithFog = 0;
  for (const RingFrameLine& line : lines) {
    EXPECT_EQ(line.fogVolumes, line.cellFogs);
    EXPECT_LE(line.cellFogs, line.cells);
    framesWithFog += line.cellFogs > 0 ? 1u : 0u;
  }
  EXPECT_GT(framesWithFog, lines.size() / 2) << out;
  EXPECT_NE(out.find("): shape 0, variant 2, radius 150.0 m, at ("), std::string::npos) << out;
  EXPECT_NE(out.find("picture cell_15.png\n"), std::string::npos) << out;

  // The ring draws in the main view through the tool's ring renderer. Its
  // halves come from the second frame (the first hands the renderer the
  // particle record): the far half at the planet's distance plus the inner
  // radius, the near half at 0 (the viewer is inside the outer radius),
  // farthest first, the dust after them. Without the model pack no entry
  // has a model, so no rock batch is made.
  EXPECT_EQ(lines.front().order, "nothing");
  EXPECT_EQ(lines.front().farSort, -1.0);
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].order,
              "far fog below, far plane, far fog above, near fog below, near plane, near fog above, dust");
    EXPECT_EQ(lines[i].farSort, 181859968.0);
    EXPECT_EQ(lines[i].nearSort, 0.0);
    EXPECT_TRUE(lines[i].dustDrawn);
  }
  for (const RingFrameLine& line : lines) EXPECT_EQ(line.opaqueBatches + line.fadingBatches, 0u);
  // The icy band's dust (its item is in the stand-in item set): its field
  // fills with the plane's fade, none while the viewer is more than twice
  // the ring's thickness above the plane, every mote from the plane down.
  EXPECT_EQ(lines[1].dustMotes, 0u);
  for (const RingFrameLine& line : lines) {
    if (line.height <= 0) {
      EXPECT_EQ(line.dustMotes, 1024u) << line.height;
    }
  }
  EXPECT_EQ(out.find("no ring renderer: dust off"), std::string::npos) << out;
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = ReadRgbaPngFile(folder.PathOf("cell_15.png"), &width, &height);
  ASSERT_EQ(width, systemrender::kCellPictureSize);
  ASSERT_EQ(height, systemrender::kCellPictureSize);
  uint32_t rockPixels = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) rockPixels += rgba[i + 2] > 100 ? 1u : 0u;
  EXPECT_GT(rockPixels, 60u);
}

// With the stand-in model pack the ring's rocks take their items' models:
// every rock of the first described cell has its model instance, both of
// its model entries have their drawing data on the recording device, the
// entries draw through their rock renderers, and the run still shuts down
// cleanly (the instances, their renderers and their models let go before
// the pack).
TEST_F(SystemRenderTest, WithTheModelPackTheRingsRocksHaveTheirItemsModels) {
  SystemRenderOptions options = Options("Sol");
  options.path = "saturn-ring";
  options.cellModels = STANDIN_RING_CELL_OVERLAY;
  options.modelsPack = STANDIN_MODELS_PACK;
  options.step = 250.0;
  options.frames = 25;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  // Each frame's rocks go out in two opaque batches, one per model entry
  // of the icy cells (the stand-in models have one level), through the
  // client's cell rock renderers: the main view's instance set holds every
  // instance the batches were given. The first frame draws every rock of
  // its 109 cells; the rocks are drawn in the near half's draw, before
  // the dust.
  const std::vector<RingFrameLine> lines = RingFrameLines(out);
  ASSERT_EQ(lines.size(), 25u) << out;
  EXPECT_NE(out.find("  pass 1: batches 2 opaque (6540 instances), 0 fading (0 instances): opaque 6104 at lod 0, "
                     "opaque 436 at lod 0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(lines.front().opaqueInstances, lines.front().rocks);
  EXPECT_EQ(lines.front().order, "rocks");
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].opaqueBatches, 2u);
    EXPECT_EQ(lines[i].fadingBatches, 0u);
    EXPECT_GT(lines[i].opaqueInstances, 0u);
    EXPECT_LE(lines[i].opaqueInstances, lines[i].rocks);
    EXPECT_EQ(lines[i].setOpaque, static_cast<int>(lines[i].opaqueInstances));
    EXPECT_EQ(lines[i].setFading, 0);
    if (i > 0) {
      EXPECT_EQ(lines[i].order,
                "far fog below, far plane, far fog above, near fog below, near plane, near fog above, rocks, dust");
    }
  }
  const size_t at = out.find("\nrock models: ");
  ASSERT_NE(at, std::string::npos) << out;
  uint32_t instances = 0, rocks = 0, drawn = 0, entries = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at + 1,
                        "rock models: %u of %u rocks have an instance; %u of %u model entries have their drawing data",
                        &instances, &rocks, &drawn, &entries),
            4)
      << out;
  EXPECT_GT(rocks, 0u);
  EXPECT_EQ(instances, rocks);
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(drawn, entries);
  EXPECT_NE(out.find("shutdown: clean after "), std::string::npos) << out;
}

// The per-frame line of the stay at a cluster.
struct ClusterFrameLine {
  uint32_t cells = 0, made = 0, released = 0, rocks = 0, octreeItems = 0, cellFogs = 0, fogVolumes = 0;
};

std::vector<ClusterFrameLine> ClusterFrameLines(const std::string& out) {
  std::vector<ClusterFrameLine> lines;
  size_t at = 0;
  while ((at = out.find("\nframe ", at)) != std::string::npos) {
    ++at;
    uint32_t frame = 0;
    ClusterFrameLine line;
    if (std::sscanf(out.c_str() + at,
                    "frame %u: cells %u (made %u, released %u), rocks %u, octree items %u, cell fogs %u, fog "
                    "volumes %u",
                    &frame, &line.cells, &line.made, &line.released, &line.rocks, &line.octreeItems, &line.cellFogs,
                    &line.fogVolumes) == 8) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The viewer held still inside a belt's cluster, 3 km above its centre,
// half a million kilometres inside the cluster's approach sphere: the
// scene keeps its origin where the viewer is, so nothing shifts, and the
// cells about the viewer are made once and kept.
TEST_F(SystemRenderTest, AViewerHeldStillInAClusterKeepsTheOriginAndItsCells) {
  SystemRenderOptions options = Options("Sol");
  options.path = "cluster";
  options.cellModels = STANDIN_RING_CELL_OVERLAY;
  options.frames = 30;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  const char* const inOrder[] = {"start: cluster \"Ceres Cluster\" (body 8), 3000 m above its centre, size 469700 m\n",
                                 "cell models: 9\n",
                                 "live after ",
                                 "origin \"Main Belt\"\n",
                                 "body 8 cluster \"Ceres Cluster\": render object",
                                 "hold: 30 frames, shift threshold 20000 m\n",
                                 "origin after 30 frames: kept\n",
                                 "shutdown: clean after "};
  size_t at = 0;
  for (const char* part : inOrder) {
    const size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << out;
    at = found;
  }
  EXPECT_EQ(out.find("\nshift "), std::string::npos) << out;
  EXPECT_EQ(out.find(" m expected\n"), std::string::npos) << out;
  const std::vector<ClusterFrameLine> lines = ClusterFrameLines(out);
  ASSERT_EQ(lines.size(), 30u) << out;
  EXPECT_GT(lines.front().cells, 0u);
  EXPECT_EQ(lines.front().made, lines.front().cells);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const ClusterFrameLine& line = lines[i];
    if (i > 0) {
      EXPECT_EQ(line.made, 0u);
      EXPECT_EQ(line.released, 0u);
      EXPECT_EQ(line.cells, lines.front().cells);
      EXPECT_EQ(line.rocks, lines.front().rocks);
    }
    // The cells are populated and their rocks indexed; the camera is inside
    // one cell, which holds the one live fog volume.
    EXPECT_GT(line.rocks, line.cells);
    EXPECT_EQ(line.octreeItems, line.rocks);
    EXPECT_EQ(line.cellFogs, 1u);
    EXPECT_EQ(line.fogVolumes, 1u);
  }
}

// The viewer flies down through the cluster's centre, 400 m a frame for
// 60 frames, from 3 km above it to 21 km below: the cells follow it, made
// as it crosses into new ones and released as it leaves others, each
// populated and its rocks indexed, none left over from where it was; the
// frame of reference shifts once it is 20 km from the origin, and the
// cells about it are kept through the shift, not made again.
TEST_F(SystemRenderTest, AFlightThroughAClusterMakesCellsAheadAndReleasesThemBehind) {
  SystemRenderOptions options = Options("Sol");
  options.path = "cluster-flight";
  options.cellModels = STANDIN_RING_CELL_OVERLAY;
  options.frames = 60;
  options.step = 400.0;
  std::string out, error;
  ASSERT_TRUE(RunSystemRender(options, &out, &error)) << error << "\n" << out;
  const char* const inOrder[] = {"start: cluster \"Ceres Cluster\" (body 8), 3000 m above its centre, size 469700 m\n",
                                 "flight: 60 frames of 400 m, shift threshold 20000 m\n",
                                 "\nshift 1 at frame ",
                                 "cells over the flight: made ",
                                 "origin after 60 frames: moved\n",
                                 "shutdown: clean after "};
  size_t at = 0;
  for (const char* part : inOrder) {
    const size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << out;
    at = found;
  }
  EXPECT_EQ(out.find(" m expected\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nshift 2 "), std::string::npos) << out;
  uint32_t shiftFrame = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("\nshift 1 at frame ") + 1, "shift 1 at frame %u", &shiftFrame), 1);

  const std::vector<ClusterFrameLine> lines = ClusterFrameLines(out);
  ASSERT_EQ(lines.size(), 60u) << out;
  const uint32_t first = lines.front().cells;
  ASSERT_GT(first, 0u);
  EXPECT_EQ(lines.front().made, first);
  uint32_t made = 0, released = 0, crossings = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const ClusterFrameLine& line = lines[i];
    if (i > 0) {
      made += line.made;
      released += line.released;
      // Cells come and go with the viewer; they neither pile up behind it
      // nor run out.
      EXPECT_EQ(line.cells, lines[i - 1].cells + line.made - line.released);
      EXPECT_GE(line.cells * 2, first);
      EXPECT_LE(line.cells, first * 2);
    }
    if (i + 1 == shiftFrame) {
      EXPECT_LT(line.made * 4, line.cells) << "the shift made the cells again";
    }
    if (line.made != 0 && line.released != 0) ++crossings;
    // Every cell is populated and its rocks indexed; a cell released in
    // this frame's cell update leaves the octree with its teardown in the
    // next frame's.
    EXPECT_GT(line.rocks, line.cells);
    if (line.released == 0) {
      EXPECT_EQ(line.octreeItems, line.rocks) << "a released cell's rocks are still indexed";
    }
    EXPECT_GE(line.octreeItems, line.rocks);
  }
  EXPECT_GE(crossings, 5u) << "the cells did not follow the viewer";
  uint32_t totalMade = 0, totalReleased = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("cells over the flight: made "),
                        "cells over the flight: made %u, released %u", &totalMade, &totalReleased),
            2);
  EXPECT_EQ(totalMade, first + made);
  EXPECT_EQ(totalReleased, released);
}

TEST_F(SystemRenderTest, AnUnknownSystemOrBodyIsRefused) {
  const struct {
    const char* system;
    bool at;
    uint32_t body;
    const char* path;
    bool cells;
    const char* error;
    // The star pictures asked for; the approach's effects (and, when set,
    // the generator's set in their place).
    bool pictures = false;
    bool effects = false;
    const char* starTexGen = nullptr;
    // The planet pictures asked for.
    bool bodyPictures = false;
  } cases[] = {
      {"No Such Star Anywhere", false, 0, "", false, "\"No Such Star Anywhere\": not found"},
      {"Sol", true, 400, "", false, "body 400: not in the system"},
      {"Sol", true, 3, "cluster", true, "body 3: not a cluster"},
      {"Sol", false, 0, "cluster", false, "the stay at a cluster needs the cell model overlay (--cells)"},
      {"Sol", true, 3, "cluster-flight", true, "body 3: not a cluster"},
      {"Sol", false, 0, "cluster-flight", false, "the flight through a cluster needs the cell model overlay (--cells)"},
      // The star pictures come from the approach's generator only.
      {"Sol", false, 0, "", false,
       "the star pictures are made by the approach's star texture generator (--path approach with the effects)", true},
      {"Sol", false, 0, "approach", false,
       "the star pictures are made by the approach's star texture generator (--path approach with the effects)", true},
      // A set without the generator's object.
      {"Sol", false, 0, "approach", false, "the star texture generator's set has no \"StarTexGen\" prototype", false,
       true, STANDIN_RING_CELL_OVERLAY},
      // The planet pictures are made on the approach's device only.
      {"Sol", true, 3, "", false,
       "the planet pictures are made on the approach's drawing device (--path approach with the effects)", false, false,
       nullptr, true},
      {"Sol", false, 0, "approach", false,
       "the planet pictures are made on the approach's drawing device (--path approach with the effects)", false, false,
       nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SystemRenderOptions options = Options(c.system);
    options.at = c.at;
    options.atBody = c.body;
    options.path = c.path;
    if (c.cells) options.cellModels = STANDIN_RING_CELL_OVERLAY;
    if (c.effects) options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
    if (c.starTexGen != nullptr) options.starTexGenOverlay = c.starTexGen;
    test_support::TempFolder folder("systemrender_refused_");
    if (c.pictures) options.starPictures = folder.Path();
    if (c.bodyPictures) options.bodyPictures = folder.Path();
    std::string out, error;
    EXPECT_FALSE(RunSystemRender(options, &out, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
