// Effect descriptions read from XML into the writer's records.
#include <gtest/gtest.h>

#include <cstring>

#include "src/core/memory/early_setup.h"
#include "tools/effectwriter/effect_xml.h"

namespace {

using namespace effectwriter;

// The test below finds parameters, states, variants and constants by their position here, so new
// elements belong after the existing ones of their kind.
const char kDescription[] = R"(<Effects>
  <Effect name="Sample" source="standin/Sample.fx">
    <Parameter name="c_matrix" kind="float" rows="3" columns="3" default="1 2 3 4 5 6 7 8 9"/>
    <Parameter name="c_flags" kind="int" elements="2" default="0x10 -1" material="1"/>
    <Parameter name="gShared" kind="bool" columns="2" global="1"/>
    <Parameter name="t_map" kind="texture"/>
    <State name="samp" kind="sampler"><Field offset="4" value="2 2"/></State>
    <State name="depth" kind="depthstencil"><Field offset="0" op="6" param="c_flags"/></State>
    <Binding name="b_map" texture="t_map" sampler="samp"/>
    <Technique name="Main" stages="1" enable="c_flags" depthStencil="depth">
      <Selector param="c_flags" min="-1" max="2"/>
      <Variant empty="1"/>
      <Variant><Vertex kernel="k_vs"><Input semantic="TEXCOORD" index="2" type="2"/>
        <Constant param="c_matrix"/><Constant param="c_flags" op="7" operand="8"/><Slot binding="b_map" slot="5"/>
      </Vertex></Variant>
    </Technique>
  </Effect>
</Effects>)";

// Reads one description that uses each kind of element, then checks the records by index. Sizes
// are asserted before the indexing where a wrong count would read out of bounds.
TEST(EffectXml, ReadsEveryElement) {
  std::vector<EffectDescription> descriptions;
  std::string error;
  ASSERT_TRUE(ReadEffectXml(kDescription, &descriptions, &error)) << error;
  ASSERT_EQ(descriptions.size(), 1u);
  const EffectDescription& e = descriptions[0];
  EXPECT_EQ(e.source, "standin/Sample.fx");
  ASSERT_EQ(e.params.size(), 4u);
  EXPECT_EQ(e.params[0].kind, 9u);           // float matrix
  ASSERT_EQ(e.params[0].value.size(), 44u);  // rows of three in 16 bytes, the last one unpadded
  float f[11];
  std::memcpy(f, e.params[0].value.data(), 44);
  // A row takes four floats, so the second row starts at f[4] with the value 4 and f[3] is
  // padding. The last value, 9, is at 2 * 4 + 2 = 10, which makes 11 floats or 44 bytes.
  EXPECT_EQ(f[4], 4.0f);
  EXPECT_EQ(f[10], 9.0f);
  EXPECT_EQ(e.params[1].kind, 4u);
  EXPECT_TRUE(e.params[1].material);
  int32_t flags[2];
  std::memcpy(flags, e.params[1].value.data(), 8);
  // One default list may mix hexadecimal and negative decimal numbers: "0x10 -1" gives 16 and -1,
  // packed without padding.
  EXPECT_EQ(flags[0], 16);
  EXPECT_EQ(flags[1], -1);
  EXPECT_EQ(e.params[2].kind, 2u);  // bool vector
  EXPECT_TRUE(e.params[2].global);
  EXPECT_EQ(e.params[3].kind, 10u);
  ASSERT_EQ(e.states.size(), 2u);
  EXPECT_EQ(e.states[0].kind, 8);
  // The XML gives this field only an offset and two values, so the operand of 8 is worked out by
  // the reader.
  EXPECT_EQ(e.states[0].fields[0].operand, 8);
  EXPECT_EQ(e.states[1].fields[0].opcode, 6);
  // References to parameters stay as names in the records, here as in the technique's enable.
  EXPECT_EQ(e.states[1].fields[0].param, "c_flags");
  ASSERT_EQ(e.techniques.size(), 1u);
  const TechniqueDescription& t = e.techniques[0];
  EXPECT_EQ(t.stageFlags, 1u);
  EXPECT_EQ(t.enable, "c_flags");
  EXPECT_EQ(t.selectors[0].minimum, -1);
  ASSERT_EQ(t.variants.size(), 2u);
  // An empty variant keeps its place in the list, so the one with a vertex stage is at index 1.
  EXPECT_TRUE(t.variants[0].empty);
  const StageDescription& vs = t.variants[1].stage[0];
  EXPECT_EQ(vs.kernel, "k_vs");
  // The semantic and its index are joined into one name, "TEXCOORD" and 2 giving "TEXCOORD2",
  // while the semantic kind is stored separately.
  EXPECT_EQ(vs.inputs[0].name, "TEXCOORD2");
  EXPECT_EQ(vs.inputs[0].semanticKind, 6);
  EXPECT_EQ(vs.inputs[0].componentType, 2);
  EXPECT_EQ(vs.constants[1].opcode, 7);
  EXPECT_EQ(vs.slots[0].slot, 5);
  // Stages have fixed places, and one the XML leaves out is still there, marked as not present.
  EXPECT_FALSE(t.variants[1].stage[1].present);
}

// Each text has one mistake. Most start at a bare <Effect>, and their errors come from inside it,
// which shows that the <Effects> wrapper is optional; only another root such as <Material> gets
// the "neither" message.
TEST(EffectXml, BadDocumentsFailWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"<Effects><Effect name=\"A\"><Parameter name=\"p\" kind=\"double\"/></Effect></Effects>",
       "unknown parameter kind"},
      {"<Effect name=\"A\">\n<Parameter name=\"p\" kind=\"int\" rows=\"5\"/></Effect>", "line 2"},
      {"<Effect name=\"A\"><State name=\"s\" kind=\"colour\"/></Effect>", "unknown state kind"},
      {"<Effect name=\"A\"><Parameter name=\"p\" kind=\"int\" default=\"1 x\"/></Effect>", "bad value"},
      {"<Effect><Technique name=\"t\"/></Effect>", "without a name"},
      {"<Effect name=\"A\"><Technique name=\"t\"><Variant><Geometry/></Variant></Technique></Effect>", "<Vertex>"},
      {"<Effect name=\"A\"><Shader/></Effect>", "unknown effect element"},
      {"<Effect name=\"A\"", "XML"},
      {"<Material/>", "neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<EffectDescription> descriptions;
    std::string error;
    EXPECT_FALSE(ReadEffectXml(c.text, &descriptions, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
