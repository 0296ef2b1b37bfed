// The planet editor's documents: the built-in texts read into the
// parameters, cloud and atmosphere texts switching their parts on and off
// (a text that fails to parse keeps the values), number and name rules,
// and the generator library loading and reloading by name.
#include "game/devtools/planet_editor_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_graph.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/noise_module.h"
#include "galaxy/bodytextures/noise_report.h"

namespace {

namespace docs = planet_editor_documents;

// Collects what the noise code reports while a ScopedNoiseReportSink points at it, so a test can
// compare the lines themselves and a failure prints them.
class ReportedLines final : public NoiseReportSink {
 public:
  void Report(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

TEST(PlanetEditorParams, TheBuiltInDocumentsGiveTheDefaultPlanet) {
  PlanetEditorParams p;
  // Set to a value the documents do not give, so that a read which wrongly touched it would show.
  p.mie = 7.0f;  // the project document's MieK is not an atmosphere value
  // The empty cloud and atmosphere texts are what switch both parts off below.
  PlanetEditorParams::Read(docs::kSurfaceDocument, "", "", docs::kProjectDocument, &p);
  EXPECT_STREQ(p.surfaceNoise.Text(), "DefaultSurface");
  EXPECT_STREQ(p.surfaceMaterial.Text(), "PlanetNoiseTestSpecular");
  EXPECT_FALSE(p.cloudsEnabled);
  EXPECT_FALSE(p.atmosphereEnabled);
  EXPECT_EQ(p.radius, 1.0f);
  EXPECT_EQ(p.heightScale, 0.002f);
  EXPECT_EQ(p.liquidCoverage, -1.0f);
  EXPECT_EQ(p.liquidMaterial, 0.0f);
  EXPECT_EQ(p.iceCoverage, 0.0f);
  EXPECT_EQ(p.colour[0], 0.65f);
  EXPECT_EQ(p.colour[1], 0.57f);
  EXPECT_EQ(p.colour[2], 0.475f);
  for (float factor : p.scaleFactors) EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(p.mie, 7.0f);
  EXPECT_EQ(p.sunPower, 0.0f);
  EXPECT_EQ(p.cloudHeight, 0.0f);  // the project's Height is not the cloud height
}

TEST(PlanetEditorParams, CloudAndAtmosphereTextsSwitchTheirPartsAndABadTextKeepsTheValues) {
  const char* clouds =
      "<Clouds><Noise>DefaultClouds</Noise><Material>CloudMat</Material><Height>0.02</Height>"
      "<SpecularPower>8</SpecularPower><NormalScale>3</NormalScale></Clouds>";
  const char* atmosphere =
      "<Air><Classification>Atmosphere_Thick</Classification><Material>AirMat</Material><Rayleigh>0.5</Rayleigh>"
      "<Mie>0.25</Mie><SunPower>20</SunPower><L>4</L><Gravity>-0.99</Gravity></Air>";
  PlanetEditorParams p;
  // Surface and project are null here, so every value checked below comes from the two texts
  // above.
  PlanetEditorParams::Read(nullptr, clouds, atmosphere, nullptr, &p);
  EXPECT_TRUE(p.cloudsEnabled);
  EXPECT_STREQ(p.cloudNoise.Text(), "DefaultClouds");
  EXPECT_STREQ(p.cloudMaterialName.Text(), "CloudMat");
  EXPECT_EQ(p.cloudHeight, 0.02f);
  EXPECT_EQ(p.cloudSpecularPower, 8.0f);
  EXPECT_EQ(p.cloudNormalScale, 3.0f);
  EXPECT_TRUE(p.atmosphereEnabled);
  // The class is kept as a number: Atmosphere_Thick reads as 3 here, and Atmosphere_Thin as 1 in
  // the table below.
  EXPECT_EQ(p.atmosphereClass, 3.0f);
  EXPECT_STREQ(p.atmosphereMaterial.Text(), "AirMat");
  EXPECT_EQ(p.rayleigh, 0.5f);
  EXPECT_EQ(p.mie, 0.25f);
  EXPECT_EQ(p.sunPower, 20.0f);
  EXPECT_EQ(p.l, 4.0f);
  EXPECT_EQ(p.gravity, -0.99f);

  // The rows run in order on the same parameters, so each starts from what the one before left.
  // The first keeps mie at 0.25 from the read above; the second has "x1", which is no number and
  // gives 0; the last keeps the class 1 that the third row set, although its atmosphere is off.
  struct Case {
    const char* name;
    const char* clouds;
    const char* atmosphere;
    bool cloudsOn, atmosphereOn;
    float height, atmosphereClass, mie;
  } cases[] = {
      {"texts that fail to parse: on, values kept", "<Clouds><Height>", "<Air><Mie>1</Air>", true, true, 0.02f, 3.0f,
       0.25f},
      {"an unknown classification keeps the class", clouds,
       "<Air><Classification>Atmosphere_Soup</Classification><Mie>x1</Mie></Air>", true, true, 0.02f, 3.0f, 0.0f},
      {"each named class", clouds, "<Air><Classification>Atmosphere_Thin</Classification></Air>", true, true, 0.02f,
       1.0f, 0.0f},
      {"empty texts: off", "", "", false, false, 0.02f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetEditorParams::Read(nullptr, c.clouds, c.atmosphere, nullptr, &p);
    // Whether a part is on depends on there being a text, not on the text being readable: the
    // first row's broken documents still leave both parts on.
    EXPECT_EQ(p.cloudsEnabled, c.cloudsOn);
    EXPECT_EQ(p.atmosphereEnabled, c.atmosphereOn);
    EXPECT_EQ(p.cloudHeight, c.height);
    EXPECT_EQ(p.atmosphereClass, c.atmosphereClass);
    EXPECT_EQ(p.mie, c.mie);
  }
}

TEST(PlanetEditorParams, NumbersAndNamesOfTheProject) {
  PlanetEditorParams p;
  // Starts at 5 so that the result tells two rules apart. The lower-case element "radius" does not
  // match, and a value whose element is missing becomes 0; it does not keep the 5.
  p.radius = 5.0f;
  // Only the Colour's components ignore case; a number with a tail is 0.
  PlanetEditorParams::Read(nullptr, nullptr, nullptr,
                           "<P><radius>2</radius><HeightScale>0.5x</HeightScale><Colour><X>0.1</X><y>0.2</y></Colour>"
                           "<CloudCoverage>0.75</CloudCoverage><CloudMaterial>3</CloudMaterial></P>",
                           &p);
  EXPECT_EQ(p.radius, 0.0f);
  // "0.5x" is refused as a whole; the digits before the tail are not used.
  EXPECT_EQ(p.heightScale, 0.0f);
  EXPECT_EQ(p.colour[0], 0.1f);
  EXPECT_EQ(p.colour[1], 0.2f);
  // No Z component in the text, so it reads as 0, while X and y were both found in spite of their
  // different case.
  EXPECT_EQ(p.colour[2], 0.0f);
  EXPECT_EQ(p.cloudCoverage, 0.75f);
  EXPECT_EQ(p.cloudMaterial, 3.0f);
  // A project text that fails to parse leaves everything.
  PlanetEditorParams::Read(nullptr, nullptr, nullptr, "<P><Radius>9</Radius>", &p);
  // The missing end tag makes the whole text fail, so the 9 is not taken even though the Radius
  // element itself is complete.
  EXPECT_EQ(p.radius, 0.0f);
  EXPECT_EQ(p.cloudCoverage, 0.75f);
}

TEST(NoiseGeneratorLibrary, TheBuiltInGeneratorsLoadAndAReloadKeepsTheObject) {
  PlanetEditorParams params;
  NoiseGeneratorLibrary library;
  ReportedLines reported;
  // Declared after the lines it writes to, so it is destroyed first and the reports never point at
  // a dead sink.
  ScopedNoiseReportSink sink(&reported);
  NoiseGraphTextureGenerator* surface =
      library.Load(oStringA(docs::kDefaultSurfaceNoise), docs::kSurfaceNoiseDocument, nullptr, params);
  NoiseGraphTextureGenerator* clouds =
      library.Load(oStringA(docs::kDefaultCloudsNoise), docs::kCloudsNoiseDocument, nullptr, params);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(clouds, nullptr);
  EXPECT_NE(surface, clouds);
  // Every item and output of the built-in documents is read.
  EXPECT_EQ(reported.lines, std::vector<std::string>{});
  EXPECT_EQ(library.Find(oStringA("DefaultSurface")), surface);
  EXPECT_EQ(library.Find(oStringA("DefaultClouds")), clouds);
  // Names match whole and with their case: neither a shortened name nor a lower-case one finds the
  // generator.
  EXPECT_EQ(library.Find(oStringA("DefaultSurfac")), nullptr);
  EXPECT_EQ(library.Find(oStringA("defaultsurface")), nullptr);

  // Both graphs: the source auto-scaled into the height, with ten octaves.
  for (NoiseGraphTextureGenerator* generator : {surface, clouds}) {
    NoiseGraph& graph = generator->Graph();
    NoiseGraphNode* source = graph.Find("5e1f0a2c7b51");
    NoiseGraphNode* scale = graph.Find("5e1f0a2c7b52");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(scale, nullptr);
    // Checks the wiring and not just the presence of the nodes: the first input of the scale node
    // is the source node itself.
    EXPECT_EQ(scale->Source(0), source);
    EXPECT_EQ(source->Module()->Params()->octaves, 10u);
    EXPECT_NE(graph.Find("5e1f0a2c7b53"), nullptr);
    EXPECT_NE(graph.Find("5e1f0a2c7b61"), nullptr);
    EXPECT_NE(graph.FindOutput("Height"), nullptr);
  }
  // A module's parameter is found as a node of its own, under the module's reference name, a colon
  // and the parameter's name. The definition is text with six decimals, and the two built-in
  // graphs differ here: 1 for the surface, 2 for the clouds.
  EXPECT_EQ(surface->Graph().Find("5e1f0a2c7b51:frequency")->Definition(), "1.000000");
  EXPECT_EQ(clouds->Graph().Find("5e1f0a2c7b51:frequency")->Definition(), "2.000000");

  // The same name again: the same generator, its graph replaced.
  const char* constant =
      "<XMLResDocument><NoiseGenerator><NoiseModules><item def=\"ConstantModule\" refName=\"c\"><Name>c</Name>"
      "<value>0.5</value></item></NoiseModules></NoiseGenerator></XMLResDocument>";
  // The generator's address survives the reload, so whoever holds it may go on using it. The
  // graph's content does not: the old reference names are gone, and nodes have to be looked up
  // again after a reload.
  EXPECT_EQ(library.Load(oStringA("DefaultSurface"), constant, nullptr, params), surface);
  // The reload took the place of the entry with that name; "DefaultClouds" is the other one.
  EXPECT_EQ(library.Count(), 2u);
  EXPECT_EQ(surface->Graph().Find("5e1f0a2c7b51"), nullptr);
  EXPECT_NE(surface->Graph().Find("c"), nullptr);
}

}  // namespace
