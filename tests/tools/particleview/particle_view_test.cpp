// particleview on the stand-in particle set: three frames of sparks and
// smoke (statistics, quads, order and the device calls of the last frame),
// and the check that refuses vertices the shader cannot take.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/particleview/particle_view.h"
#include "tools/particlewriter/particle_xml.h"

namespace {

// The lines of frame n of a report (up to the next frame).
std::vector<std::string> Frame(const std::string& report, int n) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0) inside = line == "frame " + std::to_string(n);
    if (inside) lines.push_back(line);
  }
  return lines;
}

size_t Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return std::string::npos;
}

// The n numbers after "word (" in a line.
std::vector<float> Numbers(const std::string& line, const std::string& word, int n = 3) {
  const size_t at = line.find(word + " (");
  std::vector<float> out(3, 0.0f);
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at + word.size() + 2, "%f, %f, %f", &out[0], &out[1], &out[2]) < n) {
    return {};
  }
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(ParticleView, ThreeFramesOfSparksAndSmokeDrawTheirQuadsFromTheDynamicBuffer) {
  ParticleViewOptions options;
  options.overlay = STANDIN_PARTICLES_OVERLAY;
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.effects = {"StandInSparks", "StandInSmoke"};
  options.check = true;
  options.deviceCalls = true;
  std::string report, error;
  ASSERT_TRUE(RunParticleView(options, &report, &error)) << error << "\n" << report;
  EXPECT_NE(report.find("pass setup found"), std::string::npos) << report;
  // The seven elements of the 44-byte vertex (the device layer spells the
  // colour semantic its own way).
  EXPECT_NE(report.find("vertex declaration, stride 44: position R32G32B32A32f_In32 direction B8G8R8A8un_In32 "
                        "color B8G8R8A8un_In32 uvs R16G16B16A16f_In16 dimensions R16G16f_In16 "
                        "alignblendbright B8G8R8A8un_In32 axis B8G8R8A8un_In32\n"),
            std::string::npos)
      << report;

  // Frame 1 spawns and bounds; nothing was submitted before its bounds.
  const std::vector<std::string> first = Frame(report, 1);
  ASSERT_NE(Find(first, "omParticle_Dynamic: 0 vertices"), std::string::npos) << report;

  // Frame 3: 24 sparks and 12 smoke particles a second give 2 and 1.
  const std::vector<std::string> f = Frame(report, 3);
  ASSERT_FALSE(f.empty()) << report;
  EXPECT_EQ(f[1], "Particle Stats: Render/Advance/Alloc: 3 / 3 [64] Blocks: 2 / 1351 ;  Mem: 6 / 4074 KB ");
  // Appended behind frame 2's two quads.
  EXPECT_NE(Find(f, "omParticle_Dynamic: 12 vertices at 8, layers 0x1"), std::string::npos) << report;
  const size_t sparks = Find(f, "StandInSparks bucket 0: 2 quads");
  const size_t smoke = Find(f, "StandInSmoke bucket 0 sorted: 1 quads");
  ASSERT_NE(sparks, std::string::npos) << report;
  ASSERT_NE(smoke, std::string::npos) << report;
  EXPECT_EQ(f[smoke + 3], "      back to front: yes");
  // The decoded sparks: at their instance (x = -1.5), rising from the cone,
  // unit UVs and the first colour key's size and colour.
  for (size_t line : {sparks + 1, sparks + 2}) {
    SCOPED_TRACE(f[line]);
    const std::vector<float> p = Numbers(f[line], "position");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0], -1.5f, 0.1f);
    EXPECT_GT(p[1], 0.0f);
    EXPECT_LT(p[1], 0.3f);
    EXPECT_NE(f[line].find("uv (0.000, 1.000)-(1.000, 0.000)"), std::string::npos);
    EXPECT_NE(f[line].find("colour 255 21"), std::string::npos);
    const std::vector<float> d = Numbers(f[line], "dimensions", 2);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_GE(d[0], 0.05f - 0.001f);
    EXPECT_LE(d[0], 0.08f + 0.001f);
    EXPECT_FLOAT_EQ(d[0], d[1]);  // aspect 1, no stretch yet
  }
  const std::vector<float> s = Numbers(f[smoke + 1], "position");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[0], 1.5f, 0.6f);  // inside the 0.5 m sphere

  // The device calls of frame 3: one append lock of the buffer, the buffer
  // bound at the vertex's 44 bytes beside the constant slot (the layout is
  // built from the particle declaration), then one draw per bucket entry
  // from the frame's offset (quads as indexed pairs), each after its own
  // constants.
  const size_t calls = Find(f, "device calls:");
  ASSERT_NE(calls, std::string::npos) << report;
  const std::vector<std::string> device(f.begin() + static_cast<std::ptrdiff_t>(calls) + 1, f.end());
  ASSERT_GE(device.size(), 5u) << report;
  std::smatch mapped;
  ASSERT_TRUE(std::regex_match(device[0], mapped, std::regex(R"(    Map\(buffer#(\d+), 0, WRITE_NO_OVERWRITE\))")))
      << device[0];
  EXPECT_EQ(device[1], "    Unmap(buffer#" + mapped[1].str() + ", 0)");
  EXPECT_TRUE(std::regex_match(device[2], std::regex("    IASetVertexBuffers\\(0, 2, \\[buffer#" + mapped[1].str() +
                                                     R"(/44/0, buffer#\d+/0/0\]\))")))
      << device[2];
  std::vector<std::string> draws;
  for (const std::string& call : device) {
    if (call.rfind("    Draw", 0) == 0) draws.push_back(call);
  }
  EXPECT_EQ(draws, (std::vector<std::string>{"    DrawIndexedInstanced(12, 1, 0, 8, 0)",
                                             "    DrawIndexedInstanced(6, 1, 0, 16, 0)"}))
      << report;
}

TEST(ParticleView, AnEffectWithARenderMaterialDrawsWithItsMaterialsPassVariant) {
  test_support::TempFolder temp("particle_view_");
  ASSERT_TRUE(temp.Made());
  // One effect naming a render material whose effect is the particle
  // shader, and the material beside it in the pack.
  const char* xml = R"(<ParticleEffect name="Tinted" material1="StandInParticleMaterial">
    <Emitter name="E"><Key time="0" rate="120"/><Batch><Speed time="0" min="1" max="1"/></Batch></Emitter>
    <Material life="2 2"><Colour time="0" size="0.1 0.1" rgba="255 255 255 255"/></Material>
  </ParticleEffect>)";
  NamedParticleEffect effect;
  ParticleEffectSource source;
  std::string error;
  ASSERT_TRUE(ReadParticleEffectXml(xml, &source, &effect.name, &error)) << error;
  ASSERT_TRUE(WriteParticleEffect(source, &effect.image, &error)) << error;
  MaterialWriterDesc material;
  material.name = "StandInParticleMaterial";
  material.effect = "AlphaParticleStandard";
  material.technique = "Main";
  PackWriterOutput out;
  ASSERT_TRUE(WriteParticlePack({effect}, &out, &error, {material})) << error;
  ASSERT_TRUE(out.WriteFiles(temp.Path() + "/tinted"));

  ParticleViewOptions options;
  options.overlay = temp.Path() + "/tinted.ovl";
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.effects = {"Tinted"};
  options.check = true;
  options.deviceCalls = true;
  std::string report;
  ASSERT_TRUE(RunParticleView(options, &report, &error)) << error << "\n" << report;
  const std::vector<std::string> f = Frame(report, 3);
  // 120 a second: two particles a frame, six drawn in frame 3 behind
  // frame 2's four.
  EXPECT_NE(Find(f, "Tinted bucket 0: 6 quads with its material's variant"), std::string::npos) << report;
  const size_t calls = Find(f, "device calls:");
  ASSERT_NE(calls, std::string::npos) << report;
  EXPECT_NE(Find(f, "    DrawIndexedInstanced(36, 1, 0, 16, 0)", calls), std::string::npos) << report;
}

TEST(ParticleView, AnInstanceOfAnotherUniformScaleTakesTheNextScaleSlot) {
  ParticleViewOptions options;
  options.overlay = STANDIN_PARTICLES_OVERLAY;
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.effects = {"StandInSparks", "StandInSmoke", "StandInLocal"};
  options.scales = {1.0f, 2.0f, 3.0f};
  std::string report, error;
  ASSERT_TRUE(RunParticleView(options, &report, &error)) << error;
  const std::vector<std::string> f = Frame(report, 3);
  const size_t sparks = Find(f, "StandInSparks bucket 0: 2 quads");
  ASSERT_NE(sparks, std::string::npos) << report;
  EXPECT_EQ(f[sparks].find("scale slot"), std::string::npos);  // scale 1.0: slot 0
  EXPECT_NE(Find(f, "StandInSmoke bucket 0 sorted: 1 quads, scale slot 1"), std::string::npos) << report;
  EXPECT_NE(Find(f, ", scale slot 2"), std::string::npos) << report;
  // Each scale draws once per bucket entry.
  options.deviceCalls = true;
  ASSERT_TRUE(RunParticleView(options, &report, &error)) << error;
  const std::vector<std::string> g = Frame(report, 3);
  size_t draws = 0;
  for (const std::string& line : g) draws += line.find("DrawIndexedInstanced") != std::string::npos ? 1 : 0;
  EXPECT_EQ(draws, 3u) << report;
}

TEST(ParticleView, TheCheckRefusesAVertexThatIsNotFinite) {
  test_support::TempFolder temp("particle_view_");
  ASSERT_TRUE(temp.Made());
  // Particles a million metres wide: their half dimensions do not fit a
  // 16-bit float.
  const char* xml = R"(<ParticleEffect name="Huge">
    <Emitter name="E"><Key time="0" rate="60"/><Batch><Speed time="0" min="1" max="1"/></Batch></Emitter>
    <Material life="2 2"><Colour time="0" size="1000000 1000000" rgba="255 255 255 255"/></Material>
  </ParticleEffect>)";
  NamedParticleEffect effect;
  ParticleEffectSource source;
  std::string error;
  ASSERT_TRUE(ReadParticleEffectXml(xml, &source, &effect.name, &error)) << error;
  ASSERT_TRUE(WriteParticleEffect(source, &effect.image, &error)) << error;
  PackWriterOutput out;
  ASSERT_TRUE(WriteParticlePack({effect}, &out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp.Path() + "/huge"));

  ParticleViewOptions options;
  options.overlay = temp.Path() + "/huge.ovl";
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.effects = {"Huge"};
  std::string report;
  options.check = false;
  EXPECT_TRUE(RunParticleView(options, &report, &error)) << error;
  options.check = true;
  EXPECT_FALSE(RunParticleView(options, &report, &error));
  EXPECT_EQ(error, "frame 2: Huge: a vertex with a value that is not finite");
  options.effects = {"Missing"};
  EXPECT_FALSE(RunParticleView(options, &report, &error));
  EXPECT_EQ(error, "no loaded effect \"Missing\"");
}

}  // namespace
