// NoiseGenerator documents: value syntax, items and inputs, reloads that
// keep, replace and remove modules, bad items skipped with a line, and the
// stand-in documents generated on the recording device.
#include "galaxy/bodytextures/noise_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "galaxy/bodytextures/noise_graph.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/noise_report.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

// Keeps the reports in arrival order, so a test can compare the whole list and catch an extra,
// lost or reordered line.
class DocumentLines : public NoiseReportSink {
 public:
  virtual ~DocumentLines() = default;
  void Report(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Wraps ready-made module and output items in the element path of a document. The pieces are
// pasted in without escaping, so callers must pass valid XML.
std::string Doc(const std::string& modules, const std::string& outputs = "") {
  return "<XMLResDocument><NoiseGenerator><NoiseModules>" + modules + "</NoiseModules><Outputs>" + outputs +
         "</Outputs></NoiseGenerator></XMLResDocument>";
}
// Writes ref twice, as the refName attribute and as the Name element. A test that needs one of
// them missing has to spell the item out by hand.
std::string Item(const std::string& def, const std::string& ref, const std::string& body = "") {
  return "<item def=\"" + def + "\" refName=\"" + ref + "\"><Name>" + ref + "</Name>" + body + "</item>";
}
void Load(NoiseGraph& g, const std::string& text) { LoadNoiseGraph(g, text.data(), text.size(), nullptr); }

TEST(NoiseDocumentValues, Conversions) {
  EXPECT_EQ(NoiseTextUnsigned("0x10"), 16u);
  // A leading zero selects octal, so "010" is 8 and not 10.
  EXPECT_EQ(NoiseTextUnsigned("010"), 8u);
  // The unsigned form takes the leading digits and ignores the rest; with no digits at all it
  // gives 0.
  EXPECT_EQ(NoiseTextUnsigned("12abc"), 12u);
  EXPECT_EQ(NoiseTextUnsigned("x"), 0u);
  EXPECT_EQ(NoiseTextSigned("-5"), -5);
  // The signed form is decimal: it stops at the x and returns 0, where the unsigned form reads the
  // same text as 16.
  EXPECT_EQ(NoiseTextSigned("0x10"), 0);
  EXPECT_EQ(NoiseTextFloat("2.5"), 2.5f);
  // Floats are stricter than the integers: the whole text must be a number, so a single trailing
  // space turns 2.5 into 0.
  EXPECT_EQ(NoiseTextFloat("2.5 "), 0.0f);
  EXPECT_EQ(NoiseTextFloat("abc"), 0.0f);
  EXPECT_EQ(NoiseTextFloat(""), 0.0f);
  EXPECT_TRUE(NoiseTextBool("TRUE"));
  EXPECT_TRUE(NoiseTextBool("1"));
  EXPECT_FALSE(NoiseTextBool("yes"));
  EXPECT_FALSE(NoiseTextBool("0"));
}

TEST(NoiseDocument, ItemsInputsAndParameters) {
  // Loading needs no device, so the graph is built on a null one.
  NoiseGraph g(nullptr);
  // The items differ on purpose in the case of their tags and type names. An empty TargetModule
  // lets the Constant beside it count, while persistence has neither a target name nor a constant.
  Load(g, Doc(Item("PerlinModule", "p",
                   "<seed>-5</seed><inverted>TRUE</inverted>"
                   "<FREQUENCY><Constant>2</Constant></FREQUENCY>"
                   "<lacunarity><TargetModule></TargetModule><Constant>3</Constant></lacunarity>"
                   "<persistence><TargetModuleOutput/></persistence>") +
              Item("billowmodule", "b", "<seed>0x10</seed><inverted>yes</inverted>") + Item("CurlPerlinModule", "c") +
              Item("AddOperatorModule", "add",
                   "<in><TargetModule>later</TargetModule><TargetModuleOutput>OUT</TargetModuleOutput></in>"
                   "<A><TargetModule>p</TargetModule><TargetModuleOutput>out</TargetModuleOutput></A>") +
              Item("ColourTableModule", "t1", "<ca>0.3</ca><cb>1.0</cb><cc>0.5</cc>") +
              Item("ColourTableModule", "t2") + Item("ConstantModule", "later", "<value>0.25</value>")));
  NoiseGraphNode* p = g.Find("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Module()->Params()->seed, -5);
  EXPECT_TRUE(p->Module()->Inverted());
  // The item names no octaves, so the default of its type applies: 6 here, but 1 for the
  // CurlPerlinModule below.
  EXPECT_EQ(p->Module()->Params()->octaves, 6u);
  ASSERT_NE(g.Find("p:frequency"), nullptr);  // "FREQUENCY" binds input frequency
  // A constant given to an input becomes a node of its own, named module:input with the input's
  // own spelling rather than the tag's, and is linked like any other source.
  EXPECT_EQ(p->Source(0), g.Find("p:frequency"));
  // The definition of a constant node is its value printed with six decimals, so the text "2"
  // becomes "2.000000".
  EXPECT_EQ(g.Find("p:frequency")->Definition(), "2.000000");
  EXPECT_EQ(p->Source(1), g.Find("p:lacunarity"));
  EXPECT_EQ(p->Source(2), nullptr);
  // The seed accepts hex as well as a sign: 0x10 gives 16, where NoiseTextSigned would give 0, and
  // p above still gets -5.
  EXPECT_EQ(g.Find("b")->Module()->Params()->seed, 16);
  EXPECT_FALSE(g.Find("b")->Module()->Inverted());
  EXPECT_EQ(g.Find("c")->Module()->Params()->octaves, 1u);
  // "in" is not an input of the adder; "A" binds to p, and the forward
  // reference names no input here.
  NoiseGraphNode* add = g.Find("add");
  EXPECT_EQ(add->Source(0), p);
  // The positions end at 1.0: the cc of 0.5 that follows it is not in the list. With no position
  // at all, as in t2, the list is the single value 1.0.
  EXPECT_EQ(g.Find("t1")->Module()->Params()->positions, (std::vector<float>{0.3f, 1.0f}));
  EXPECT_EQ(g.Find("t2")->Module()->Params()->positions, (std::vector<float>{1.0f}));
}

TEST(NoiseDocument, ReloadKeepsReplacesAndRemoves) {
  NoiseGraph g(nullptr);
  const std::string a = Item("ConstantModule", "a", "<value>1</value>");
  const std::string reader = Item(
      "FloatNoOpModule", "r", "<IN><TargetModule>a</TargetModule><TargetModuleOutput>out</TargetModuleOutput></IN>");
  const std::string scaled =
      Item("ScaleBiasOperatorModule", "s", "<IN><Constant>1</Constant></IN><scale><Constant>2</Constant></scale>");
  const std::string outputs = "<item><Type>Height</Type><ModuleRef>r</ModuleRef><Output>OUT</Output></item>";
  Load(g, Doc(a + reader + scaled, outputs));
  // These pointers serve to tell a kept module from a new one. Once a is replaced, aModule is
  // compared but no longer followed.
  NoiseModule* aModule = g.Find("a")->Module();
  NoiseModule* rModule = g.Find("r")->Module();
  ASSERT_NE(g.FindOutput("Height"), nullptr);
  // Height is bound to a remap node that the loader puts behind r, not to r itself.
  EXPECT_EQ(g.FindOutput("Height")->node, g.Find("m_height_remap_12313"));
  Load(g, Doc(a + reader + scaled, outputs));
  EXPECT_EQ(g.Find("a")->Module(), aModule);  // same definition: kept
  EXPECT_EQ(g.Find("r")->Module(), rModule);
  // A changed parameter replaces that module; its reader follows.
  Load(g, Doc(Item("ConstantModule", "a", "<value>2</value>") + reader + scaled, outputs));
  EXPECT_NE(g.Find("a")->Module(), aModule);
  EXPECT_EQ(g.Find("r")->Module(), rModule);
  // The reader is the same object as before, but its input now points to the new module; the old
  // pointer would outlive its target.
  EXPECT_EQ(rModule->Input(0).source, g.Find("a")->Module());
  // A removed module goes with its constants; its reader waits for it.
  Load(g, Doc(Item("ConstantModule", "a", "<value>2</value>") + reader, outputs));
  EXPECT_EQ(g.Find("s"), nullptr);
  EXPECT_EQ(g.Find("s:IN"), nullptr);
  EXPECT_EQ(g.Find("s:scale"), nullptr);
  // A module the document no longer holds but another still names stays.
  Load(g, Doc(reader, outputs));
  // r still names a as its source, which is enough to keep a although its item is gone.
  EXPECT_NE(g.Find("a"), nullptr);
  EXPECT_EQ(g.Find("r")->Source(0), g.Find("a"));
  // Now r is gone too, so nothing holds a any longer, and the empty output list drops Height.
  Load(g, Doc(Item("ConstantModule", "z")));
  EXPECT_EQ(g.Find("a"), nullptr);
  EXPECT_EQ(g.Find("r"), nullptr);
  EXPECT_EQ(g.FindOutput("Height"), nullptr);
}

TEST(NoiseDocument, BadItemsAreSkippedWithALine) {
  DocumentLines lines;
  // The sink points at lines, which is declared first and so is destroyed after it.
  ScopedNoiseReportSink sink(&lines);
  NoiseGraph g(nullptr);
  // Each bad item lacks a different thing: cc has two control points but one key colour, and col
  // gives two of four components. The valid item comes last, which shows that the failures before
  // it do not end the load.
  Load(g, Doc("<item refName=\"nodef\"><Name>x</Name></item>" + Item("NoSuchModule", "u") +
                  "<item def=\"ConstantModule\" refName=\"noname\"/>" + Item("TextureModule", "tex") +
                  Item("ColourCurveModulatorModule", "cc",
                       "<ControlPoints><item>0</item><item>1</item></ControlPoints>"
                       "<KeyColours><item><X>1</X><Y>1</Y><Z>1</Z><W>1</W></item></KeyColours>") +
                  Item("ConstantColourModule", "col", "<colour><x>1</x><y>1</y></colour>") +
                  Item("ConstantModule", "good"),
              "<item><Type>Height</Type><ModuleRef>missing</ModuleRef><Output>out</Output></item>"
              "<item><ModuleRef>good</ModuleRef><Output>out</Output></item>"));
  EXPECT_NE(g.Find("good"), nullptr);
  for (const char* name : {"nodef", "u", "noname", "tex", "cc", "col"}) EXPECT_EQ(g.Find(name), nullptr) << name;
  // Module lines come in document order and before the output lines. A module line starts with the
  // refName; an output line starts with the Type or, without one, with the ModuleRef.
  const std::vector<std::string> expected = {
      "nodef: missing \"def\"",
      "u: unknown type \"NoSuchModule\"",
      "noname: missing \"Name\"",
      "tex: missing \"Texture\"",
      "cc: \"KeyColours\" shorter than \"ControlPoints\"",
      "col: missing \"colour X/Y/Z/W\"",
      "Height: output \"missing\" names no loaded module output",
      "good: output missing \"Type\"",
  };
  EXPECT_EQ(lines.lines, expected);
  // Text that does not parse changes nothing but the output map.
  g.Outputs()["Height"] = NoiseOutputBinding{g.Find("good"), 0};
  Load(g, "<broken");
  EXPECT_NE(g.Find("good"), nullptr);
  EXPECT_TRUE(g.Outputs().empty());
}

// A file that can't be opened gives an empty string, which the caller checks for. Binary mode
// keeps the bytes as they are on disk.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StandInDocumentTest : public noise_test::NoisePassTest {};

TEST_F(StandInDocumentTest, DefaultSurfaceAndCloudsGenerate) {
  for (const char* name : {"DefaultSurface", "DefaultClouds"}) {
    const std::string text = ReadFile(std::string(NOISE_DOCUMENTS) + "/" + name + ".xml");
    ASSERT_FALSE(text.empty()) << name;
    NoiseGraphTextureGenerator generator(1);
    generator.SetPassDevice(pass);
    LoadNoiseGenerator(generator, text.data(), text.size(), nullptr);
    const float cam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
    const float zero[4] = {};
    generator.Generate(cam, zero, zero, kSize, kSize);
    ASSERT_NE(generator.GetHeightTarget(), nullptr) << name;
    // Both start outside [0, 1] and the wrong way round. If no texels came back, lo would stay 2
    // and hi −1: the two range checks would pass, and lo < hi would fail. That last check also
    // rejects a flat height map.
    float lo = 2.0f, hi = -1.0f;
    for (float v : ReadFloat(generator.GetHeightTarget())) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0f) << name;
    EXPECT_LE(hi, 1.0f) << name;
    EXPECT_LT(lo, hi) << name;
    const std::vector<uint8_t> colour = ReadColour(generator.GetColourTarget());
    // This looks at one byte of the first texel, which is enough to tell the two documents'
    // colours apart.
    EXPECT_EQ(colour[2], std::string(name) == "DefaultSurface" ? 255 : 204) << name;
    const std::vector<uint8_t> emissive = ReadColour(generator.GetEmissiveTarget());
    EXPECT_EQ(emissive[3], 0) << name;  // mask −1 remapped to 0
  }
}

}  // namespace
