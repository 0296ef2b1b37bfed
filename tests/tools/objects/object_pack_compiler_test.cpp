// The object pack compiler's component data, read back from a mounted
// pack: by default a component's bytes are its top-level fields and its
// texts and blocks lie after them (components that read optional fields
// after their slots rely on that); with inside="1" the texts and blocks
// follow the fields within the component's own bytes, so every slot points
// inside its data.
#include "tools/objects/object_pack_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "game/interfaces/item_database.h"
#include "game/radar/contacts_settings.h"
#include "game/travel/shipcomponents/condition_parameter_component.h"
#include "game/travel/shipcomponents/motion_streak_component.h"
#include "game/travel/shipcomponents/standin_condition_evaluators.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/xml/xml_document.h"
#include "temp_folder.h"
#include "tools/objects/texture_source.h"
#include "tools/systemrender/tool_world.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

// Compiles one pack that holds the same fields twice, once in each layout, mounts it as the engine
// would, and follows every slot by hand. The values must read the same in both layouts; only where
// the slots point, and how many bytes the entry claims, may differ.
TEST(ObjectPackComponents, SlotsLieInsideTheComponentsBytesOnlyWhenAsked) {
  test_support::TempFolder temp("objectpack_");
  ASSERT_TRUE(temp.Made());
  // These fields cover the slot kinds: a plain number, a text, and a block that itself holds a
  // text. The top level takes 12 bytes (a float, a text slot, a block slot). The block takes 8
  // (the number 5 and its own slot), and "xy" is reached only by following two slots.
  const char* fields = "<F32>2.0</F32><Text>abcdefg</Text><Block><U32>5</U32><Text>xy</Text></Block>";
  // Both prototypes share the same field string, so any difference between them comes from the
  // inside attribute alone. The fieldless component sits second in "Inside" so that the index-0
  // lookups in the loop below reach the component with fields in both cases.
  const std::string source = std::string("<ObjectPack><Prototype name=\"Outside\"><Component class=\"Thing\">") +
                             fields + "</Component></Prototype><Prototype name=\"Inside\">" +
                             "<Component class=\"Thing\" inside=\"1\">" + fields +
                             "</Component><Component class=\"Empty\" inside=\"1\"/></Prototype></ObjectPack>";
  std::string error;
  {
    // The writer output lives only in this scope. From here on the test works from the files on
    // disk, so what it checks has passed through both writing and mounting.
    PackWriterOutput out;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp.PathOf("Pack")));
  }
  // The arena has to be running before the mount, because the slots read back below are resolved
  // as 32-bit offsets through Ptr32 and not as plain pointers.
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    // The inner scope destroys the mounted overlays before ResourceArena::Stop at the end of the
    // test. Anything read from a prototype, such as the data pointers, must therefore be used
    // within this scope.
    systemrender::OverlayResources overlays;
    ASSERT_TRUE(overlays.Mount({temp.PathOf("Pack")}, &error)) << error;
    // Mirrors the top-level fields as they lie in the data: number at 0, text slot at 4, block
    // slot at 8, 12 bytes in all. Only its size is used; the values themselves are read by offset.
    struct Layout {
      float number;
      uint32_t text;
      uint32_t block;
    };
    // The target of the slot at `at` as an offset from the data.
    auto targetOf = [](const uint8_t* data, size_t at) {
      // A slot is four bytes wide whatever the host's pointer size. It is copied out with memcpy,
      // so the read does not depend on the alignment or declared type of the data.
      uint32_t offset = 0;
      std::memcpy(&offset, data + at, 4);
      const auto* target = reinterpret_cast<const uint8_t*>(Ptr32<const uint8_t>::FromOffset(offset).Get());
      // The result is relative to the component's first byte, so it can be compared directly with
      // dataBytes. A null slot gives -1, a value that no target at or after the data can give, and
      // so it fails the lower bounds checked below.
      return target != nullptr ? static_cast<int64_t>(target - data) : int64_t{-1};
    };
    const struct {
      const char* prototype;
      bool inside;
    } cases[] = {{"Outside", false}, {"Inside", true}};
    for (const auto& c : cases) {
      const ObjectPrototype* prototype = overlays.Source()->FindPrototype(oStringA(c.prototype));
      ASSERT_NE(prototype, nullptr) << c.prototype;
      const ObjectPrototype::ComponentEntry& entry = prototype->Components()[0];
      const auto* data = entry.data.Get();
      ASSERT_NE(data, nullptr);
      float number = 0.0f;
      std::memcpy(&number, data, 4);
      EXPECT_EQ(number, 2.0f) << c.prototype;
      // Offsets 4 and 8 are the text and block slots that follow the four-byte float. Both targets
      // are kept as distances from the data, which lets the same numbers serve for reading the
      // values and for the range checks.
      const int64_t text = targetOf(data, 4), block = targetOf(data, 8);
      EXPECT_STREQ(reinterpret_cast<const char*>(data + text), "abcdefg") << c.prototype;
      uint32_t five = 0;
      std::memcpy(&five, data + block, 4);
      EXPECT_EQ(five, 5u) << c.prototype;
      // The nested slot lies 4 bytes into the block, after its U32. Passing block + 4 as the
      // position keeps the answer relative to the component's data, not to the block, so "xy" can
      // be checked against the same dataBytes as the others.
      const int64_t nested = targetOf(data, static_cast<size_t>(block) + 4);
      EXPECT_STREQ(reinterpret_cast<const char*>(data + nested), "xy") << c.prototype;
      if (c.inside) {
        // The text may not overlap the three four-byte fields, so the first offset it can have is
        // 12.
        EXPECT_GE(text, 12);
        // Each upper bound adds the target's full size, so a target that starts inside but runs
        // past the end would fail. "abcdefg" needs 8 bytes with its terminator, the block 8 for
        // its number and slot, and "xy" 3 with its terminator.
        EXPECT_LE(text + 8, static_cast<int64_t>(entry.dataBytes));
        EXPECT_LE(block + 8, static_cast<int64_t>(entry.dataBytes));
        EXPECT_LE(nested + 3, static_cast<int64_t>(entry.dataBytes));
      } else {
        // By default the entry's size counts the fields alone: exactly 12 bytes, although the
        // slots still lead to valid text and block data beyond them.
        EXPECT_EQ(entry.dataBytes, sizeof(Layout));
        EXPECT_GE(text, static_cast<int64_t>(sizeof(Layout)));
      }
    }
    // A component without fields still has no data.
    const ObjectPrototype* inside = overlays.Source()->FindPrototype(oStringA("Inside"));
    // Fatal, because the next line indexes the second component and would read past the list if it
    // were absent.
    ASSERT_EQ(inside->Components().size(), 2u);
    // Asking for inside="1" must not give an empty component a size: with no fields, and so
    // nothing to place after them, dataBytes stays 0.
    EXPECT_EQ(inside->Components()[1].dataBytes, 0u);
  }
  ResourceArena::Stop();
}

}  // namespace

namespace {

// Runs each material through the whole compiler and compares the complete error text, so the
// wording is part of what is fixed here. Changing a message in the compiler means changing the
// matching row.
TEST(ObjectPackMaterials, BadMaterialsRefuseThePackWithTheMaterialsName) {
  // One row is one material and its expected outcome. The integer rows mark out the accepted
  // range: -7 and the hexadecimal 0x10 pass, while 1.5, a missing value and 4294967296 (2 to the
  // 32nd, one more than 32 bits can hold) are refused with the same message. A float takes one to
  // four finite numbers, so five numbers, "inf" and no value at all are each refused. A technique
  // may be left out, but an effect may not.
  struct Case {
    const char* material;
    const char* reason;  // empty: compiles
  } cases[] = {
      {"<FragmentMaterial name=\"M\" effect=\"E\" technique=\"T\"><Int name=\"i\" value=\"-7\"/>"
       "<Int name=\"h\" value=\"0x10\"/><Float name=\"f\" value=\"1 2 3 4\"/></FragmentMaterial>",
       ""},
      {"<FragmentMaterial name=\"M\" effect=\"E\"/>", ""},
      {"<FragmentMaterial name=\"M\" technique=\"T\"/>", "FragmentMaterial 'M' names no effect"},
      {"<FragmentMaterial effect=\"E\"/>", "<FragmentMaterial> without a name"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Int name=\"i\" value=\"1.5\"/></FragmentMaterial>",
       "FragmentMaterial 'M': i is not a 32-bit integer"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Int name=\"i\" value=\"4294967296\"/></FragmentMaterial>",
       "FragmentMaterial 'M': i is not a 32-bit integer"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Int name=\"i\"/></FragmentMaterial>",
       "FragmentMaterial 'M': i is not a 32-bit integer"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Float name=\"f\" value=\"1 2 3 4 5\"/></FragmentMaterial>",
       "FragmentMaterial 'M': f is not one to four numbers"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Float name=\"f\" value=\"inf\"/></FragmentMaterial>",
       "FragmentMaterial 'M': f is not one to four numbers"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Float name=\"f\"/></FragmentMaterial>",
       "FragmentMaterial 'M': f is not one to four numbers"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Int value=\"1\"/></FragmentMaterial>",
       "FragmentMaterial 'M': <Int> without a name"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Texture name=\"t\" texture=\"A\"/></FragmentMaterial>", ""},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Texture name=\"t\"/></FragmentMaterial>",
       "FragmentMaterial 'M': texture parameter t names no texture"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Texture name=\"t\" texture=\"A:tex\"/></FragmentMaterial>",
       "FragmentMaterial 'M': texture parameter t names no texture"},
      {"<FragmentMaterial name=\"M\" effect=\"E\"><Sampler name=\"s\"/></FragmentMaterial>",
       "FragmentMaterial 'M': unknown element <Sampler>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    // Beside a prototype, so the materials join a pack of other items.
    const std::string source =
        std::string("<ObjectPack><Prototype name=\"P\"><Component class=\"Thing\"/></Prototype>") + c.material +
        "</ObjectPack>";
    // A fresh output and error string for each row keep one material's items or message from
    // showing up in the next row's result.
    PackWriterOutput out;
    std::string error;
    // The reason column also carries the expected result: an empty string means the compile must
    // succeed. The error is streamed so that an unexpected refusal shows its cause.
    EXPECT_EQ(CompileObjectPack(source, out, &error), c.reason[0] == '\0') << error;
    // The text is compared only for rows that expect a refusal; what the string holds after a
    // successful compile is left open.
    if (c.reason[0] != '\0') {
      EXPECT_EQ(error, c.reason);
    }
  }
}

// Textures drawn by rows in an object pack: one 2d level of 4-byte texels
// given texel by texel; every other shape is refused with its reason.
TEST(ObjectPackTextures, ATextureDrawnByRowsIsOneLevelOfItsRowsAndAnythingElseIsRefused) {
  // Fixes the name, the 4-byte format and image="rows", so that most rows of the table vary only
  // the size, the levels or the texel rows. The cases that need another format or another image
  // kind spell out their element in full.
  const auto texture = [](const std::string& attributes, const std::string& rows) {
    return "<Texture name=\"G\" format=\"B8G8R8A8un_In8\" " + attributes + " image=\"rows\">" + rows + "</Texture>";
  };
  // Two rows of three texels, matching size="3 2" (width first, then height). It uses each of the
  // three allowed characters, and serves as the valid starting point for the broken variants.
  const std::string good = "<Row>.+#</Row><Row>#..</Row>";
  // Rows are numbered from 0 in the messages, so "row 1" is the second one. A third row on a 3 by
  // 2 texture is reported as "row 2", with the same text as a row of the wrong width, whereas too
  // few rows get a message of their own with both counts. A second level and a 2-byte format are
  // refused for the same stated reason. Two textures of one name are refused when both stand in
  // the same source.
  const struct {
    std::string textures;
    const char* reason;  // empty: compiles
  } cases[] = {
      {texture("size=\"3 2\"", good), ""},
      {texture("size=\"3 2\"", "<Row>.+#</Row><Row>#.</Row>"),
       "<Texture name=\"G\">: row 1 is not one of 2 rows of 3 texels"},
      {texture("size=\"3 2\"", "<Row>.+#</Row>"), "<Texture name=\"G\">: 1 rows where the size gives 2"},
      {texture("size=\"3 2\"", good + "<Row>...</Row>"),
       "<Texture name=\"G\">: row 2 is not one of 2 rows of 3 texels"},
      {texture("size=\"3 2\"", "<Row>.+#</Row><Row>#.x</Row>"),
       "<Texture name=\"G\">: row 1 holds 'x' (not '.', '+' or '#')"},
      {texture("size=\"3 2\"", "<Row>.+#</Row><Texel/>"), "<Texture name=\"G\">: unknown element <Texel>"},
      {texture("size=\"4 2\" levels=\"2\"", "<Row>....</Row><Row>....</Row>"),
       "<Texture name=\"G\">: a texture drawn by rows is one 2d level of 4-byte texels"},
      {"<Texture name=\"G\" format=\"B5G6R5un_In16\" size=\"3 2\" image=\"rows\">" + good + "</Texture>",
       "<Texture name=\"G\">: a texture drawn by rows is one 2d level of 4-byte texels"},
      {texture("size=\"3 2\"", good) + texture("size=\"3 2\"", good), "two textures named \"G\""},
      {"<Texture name=\"G\" format=\"B8G8R8A8un_In8\" size=\"3 2\" image=\"picture\"/>",
       "<Texture name=\"G\">: image \"picture\" is not gradient, noise, alphaEdge, hdrRamp, nebulaAtlas, transferRamp "
       "or rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textures);
    // The texture stands beside a prototype, so it is compiled as one item of a pack that also
    // holds another kind of item.
    const std::string source =
        "<ObjectPack><Prototype name=\"P\"><Component class=\"Thing\"/></Prototype>" + c.textures + "</ObjectPack>";
    PackWriterOutput out;
    std::string error;
    // Success and refusal share this one check: it compares the compiler's result with whether the
    // row's reason is empty.
    EXPECT_EQ(CompileObjectPack(source, out, &error), c.reason[0] == '\0') << error;
    if (c.reason[0] != '\0') {
      EXPECT_EQ(error, c.reason);
    }
  }
  // A later source's texture of the same name takes the earlier one's place.
  PackWriterOutput out;
  std::string error;
  // The same pair of elements that is refused as "two textures named" within one source is
  // accepted when each comes from its own source. Duplicates are thus judged per source, and the
  // order of the list decides between sources.
  EXPECT_TRUE(CompileObjectPackSources({"<ObjectPack>" + texture("size=\"3 2\"", good) + "</ObjectPack>",
                                        "<ObjectPack>" + texture("size=\"3 2\"", good) + "</ObjectPack>"},
                                       out, &error))
      << error;
}

// The level a texture drawn by rows writes: each texel four bytes of its
// coverage ("." 0, "+" 128, "#" 255), row after row.
TEST(ObjectPackTextures, EachTexelOfARowIsFourBytesOfItsCoverage) {
  // Works on a parsed element directly, without a pack or a mount: the XML is read into a
  // descriptor, and the descriptor is turned into the bytes of a level. A failure here therefore
  // points at the texture code and not at packing.
  XmlDocument document;
  oStringA parseError;
  // The parse is checked fatally because the next steps use the document's root element.
  ASSERT_TRUE(document.Parse(oStringA("<Texture name=\"G\" format=\"B8G8R8A8un_In8\" size=\"3 2\" image=\"rows\">"
                                      "<Row>.+#</Row><Row>#..</Row></Texture>"),
                             &parseError))
      << parseError.Text();
  TextureWriterDesc desc;
  std::string why;
  // Fills the descriptor from the element, including the drawn rows that the level data is made
  // from. It must succeed before the level is asked for.
  ASSERT_TRUE(ReadTextureElement(document.GetRootRef(), &desc, &why)) << why;
  // Expected size: 3 texels by 2 rows by 4 bytes is 24, with no padding between rows. The first
  // line is ".+#", giving four bytes of 0, four of 128 and four of 255. The second is "#..",
  // giving four of 255 and then eight of 0. All four channels carry the same value, so the channel
  // order of the format does not matter here.
  const std::vector<uint8_t> texels = {0,   0,   0,   0,   128, 128, 128, 128, 255, 255, 255, 255,
                                       255, 255, 255, 255, 0,   0,   0,   0,   0,   0,   0,   0};
  // Level 0 is the only level such a texture can have. Comparing whole vectors checks the length
  // as well as each byte.
  EXPECT_EQ(TextureLevelSetData(desc, 0), texels);
}

// A fitting record written by field map: its members by name, refusals
// naming the fitting.
TEST(ObjectPackFittings, AFittingByFieldMapRefusesWhatItsMapLacks) {
  // A refusal names the record in which the lookup failed, not always the outer one. <Wings> is
  // missing from StationModuleRecord itself, but <Name> inside Connection and Tag is reported
  // against TextEntry, the record reached by then. The same holds for <Meters> in a streak's
  // spacing (the accepted spelling is Metres) and for <D> in a block that brings its own map. Flag
  // is a single byte, so 256 is just past its largest value of 255.
  const struct {
    const char* map;
    const char* members;
    const char* reason;  // empty: compiles
  } cases[] = {
      {"StationModuleRecord",
       "<HasFront>1</HasFront><Size>2</Size><Connection><WantsRear>1</WantsRear><Tag><Text>A</Text></Tag></Connection>",
       ""},
      {"StationModuleRecord", "<Wings>2</Wings>", "Fittable 'Fittable_Hub': StationModuleRecord has no member <Wings>"},
      {"StationModuleRecord", "<Size>big</Size>", "Fittable 'Fittable_Hub': <Size> 'big' is not a number"},
      {"StationModuleRecord", "<Connection><Tag><Name>A</Name></Tag></Connection>",
       "Fittable 'Fittable_Hub': TextEntry has no member <Name>"},
      {"NoSuchRecord", "<Size>1</Size>", "Fittable 'Fittable_Hub': no field map 'NoSuchRecord'"},
      {"LaunchBayData", "<Lane><Flag>256</Flag></Lane>", "Fittable 'Fittable_Hub': <Flag> '256' is too large"},
      {"MotionStreakRecord", "<Spacing><Meters>4</Meters></Spacing>",
       "Fittable 'Fittable_Hub': StreakSpacing has no member <Meters>"},
      {"ConditionResource", "<Further><Block map=\"StandInConditionBlock\"><D>1</D></Block></Further>",
       "Fittable 'Fittable_Hub': StandInConditionBlock has no member <D>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    // The map attribute and the members vary from row to row, while the fitting's name stays the
    // same. That is why every expected message begins with Fittable 'Fittable_Hub'.
    const std::string source = std::string("<ObjectPack><Item name=\"Hub\"><Null/><Null/><U32>0</U32></Item>") +
                               "<Fittable name=\"Fittable_Hub\" map=\"" + c.map + "\">" + c.members +
                               "</Fittable></ObjectPack>";
    PackWriterOutput out;
    std::string error;
    // An unknown map, an unknown member and a value that does not fit all have to stop the
    // compile; none may be skipped or cut down to fit.
    EXPECT_EQ(CompileObjectPack(source, out, &error), c.reason[0] == '\0') << error;
    if (c.reason[0] != '\0') {
      EXPECT_EQ(error, c.reason);
    }
  }
}

// Each field map is checked against a hand-written list of words. The same component is compiled
// once as plain words in memory order and once as named members, and the two packs must be
// identical byte for byte. When a map's layout changes, its row here has to change with it.
TEST(ObjectPackComponents, TheComponentMapsWriteTheSameBytesAsTheirWords) {
  // A row holds the two spellings of one record. Rows are independent of each other, so a new map
  // is covered by adding one.
  struct Case {
    // Given as the map attribute in the member form only. It also labels the row in a failure,
    // since the table is long and the byte vectors say little by themselves.
    const char* map;
    // The record spelled out in memory order, one element for each word, slot or byte. Everything
    // the member form leaves implicit is written here: the count after a table, the zero words
    // between members, and the zero bytes that fill a four-byte word after a one-byte flag, as in
    // U8 1, 0, 0, 0.
    const char* words;
    // Many rows list members out of memory order on purpose, because the map, not the text,
    // decides the position: in LaunchPadFootprint, Length 20 comes before Width 40, yet the words
    // are 40 and then 20. Repeated elements become table entries, and their number is written for
    // them, so two <Entry> elements give a count of 2. Members left out become zero or null unless
    // the map has another default, such as the -1 of a pad entry's Lane and NumberOverride.
    const char* members;
  };
  // The last rows hold offsets counted from the record's start. The streak record is 12 words, so
  // its spacings begin at 48. In ConditionParameterData, "Cond" follows two words at 8 and takes 5
  // bytes, putting "StandInShip" at 13. ConditionResource has 13 words (52 bytes): main block at
  // 52, list at 68, ticked block at 84, names at 100, 105 and 113. They end at 118, two zero bytes
  // align the listed blocks to 120 and 136, and the total is 152, the first word.
  const Case cases[] = {
      {"VisualSettings",
       "<U32>0</U32><U32>0</U32><F32>3000</F32><F32>4000</F32><F32>30</F32><F32>8</F32><F32>0.5</F32>",
       "<AcquireRange>3000</AcquireRange><KeepRange>4000</KeepRange><HalfAngle>30</HalfAngle>"
       "<LostSightTime>8</LostSightTime><Interval>0.5</Interval>"},
      {"SignatureSourceData", "<U32>0</U32><U32>0</U32><F32>1</F32><F32>0.5</F32><F32>0.25</F32>",
       "<Channel0>1</Channel0><Channel1>0.5</Channel1><Channel2>0.25</Channel2>"},
      {"StationComponentData", "<U32>0</U32><U32>0</U32><Text>Station</Text><Null/><Text>Services</Text>",
       "<Item>Station</Item><Services>Services</Services>"},
      {"LaunchPadData", "<U32>1</U32><Text>Land</Text><Text>Rig</Text><F32>0.5</F32>",
       "<Hangar>1</Hangar><LandingNode>Land</LandingNode><PadRigNode>Rig</PadRigNode><HeightOffset>0.5</HeightOffset>"},
      {"ModularStationAttachData",
       "<Text>Hub</Text><Block><Text>A</Text><Text>Item</Text><Text>Part</Text><Text>Hub</Text><Text>n1</Text>"
       "<Text>n2</Text><U32>1</U32><F32>2</F32><Text>B</Text><Null/><Text>Part</Text><Text>A</Text><Null/><Null/>"
       "<U32>0</U32><F32>0</F32></Block><U32>2</U32>",
       "<OwnName>Hub</OwnName><Entry><Name>A</Name><Item>Item</Item><Prototype>Part</Prototype><Parent>Hub</Parent>"
       "<ParentNode>n1</ParentNode><ChildNode>n2</ChildNode><Mode>1</Mode><RevolutionsPerMinute>2</"
       "RevolutionsPerMinute>"
       "</Entry><Entry><Name>B</Name><Prototype>Part</Prototype><Parent>A</Parent></Entry>"},
      // Pad entries default to no lane and no number override.
      {"LaunchBayData",
       "<U32>3</U32><Text>Pad</Text><Text>Lane</Text><Block><U32>0</U32><I32>-1</I32><I32>-1</I32><U32>7</U32>"
       "</Block><U32>2</U32><Block><U32>1</U32><U32>2</U32><U32>9</U32><U8>1</U8><U8>0</U8><U16>0</U16></Block>"
       "<U32>1</U32><F32>2.5</F32><Text>A</Text><Text>B</Text><U32>1</U32><F32>5</F32><Text>Inner</Text>"
       "<F32>20</F32><F32>6</F32>",
       "<UpdateList>3</UpdateList><PadPrefix>Pad</PadPrefix><LanePrefix>Lane</LanePrefix><Pad><Lane>0</Lane></Pad>"
       "<Pad><NumberOverride>7</NumberOverride></Pad><Lane><Value1>1</Value1><Value2>2</Value2><DoorId>9</DoorId>"
       "<Flag>1</Flag></Lane><BayValue>2.5</BayValue><EntranceA>A</EntranceA><EntranceB>B</EntranceB>"
       "<Option>1</Option><RadiusMargin>5</RadiusMargin><InnerNode>Inner</InnerNode><InnerLength>20</InnerLength>"
       "<InnerRadius>6</InnerRadius>"},
      {"LaunchPadFootprint", "<F32>40</F32><F32>20</F32>", "<Length>20</Length><Width>40</Width>"},
      // The faults' and heat activities' data (the same maps write an
      // activity's parameters): the jam's five words, the glass's piece
      // table between its item and its vector, the point light's node
      // names, one unused word, then its figures; the spot light's beam
      // before its jitter.
      {"HardpointJammedParams", "<U32>2</U32><F32>0.5</F32><F32>3</F32><U32>1</U32><U32>0</U32>",
       "<UpdateOrder>2</UpdateOrder><ClearChance>0.5</ClearChance><Duration>3</Duration><Timed>1</Timed>"},
      {"FlareStuckToLauncherParams", "<U32>0</U32><F32>0.25</F32><Text>Flare</Text>",
       "<RigPart>Flare</RigPart><ReleaseChance>0.25</ReleaseChance>"},
      {"FireIntermittentlyParams", "<F32>0.5</F32><F32>2</F32><U32>3</U32>",
       "<UpdateOrder>3</UpdateOrder><MaxSpell>2</MaxSpell><MinSpell>0.5</MinSpell>"},
      {"ConfusedMissileLauncherParams",
       "<U32>2</U32><U32>5</U32><U32>1</U32><F32>0.5</F32><F32>0.25</F32><F32>0.1</F32><F32>0.9</F32>",
       "<MaxReleaseDelay>0.9</MaxReleaseDelay><MinCount>2</MinCount><RollSpinRange>0.25</RollSpinRange>"
       "<MaxCount>5</MaxCount><SpinRange>0.5</SpinRange><UpdateOrder>1</UpdateOrder>"
       "<MinReleaseDelay>0.1</MinReleaseDelay>"},
      {"DummyMissileInLauncherParams", "<U32>7</U32><F32>1.5</F32>",
       "<DamageFactor>1.5</DamageFactor><LauncherValue>7</LauncherValue>"},
      // The one-member records: their member is the first word.
      {"ScramblingPowerDistributionParams", "<F32>0.5</F32>", "<Period>0.5</Period>"},
      {"ReducedFactorParams", "<F32>0.25</F32>", "<Factor>0.25</Factor>"},
      {"MisfirePrematureDetonationParams", "<F32>2</F32>", "<DamageFactor>2</DamageFactor>"},
      {"ExplodeShipParams", "<Text>Boom</Text>", "<AudioEvent>Boom</AudioEvent>"},
      {"SetHardpointStateParams", "<U32>3</U32>", "<State>3</State>"},
      {"SetLandingGearStateParams", "<U32>2</U32>", "<State>2</State>"},
      {"RepairMalfunctionParams", "<F32>0.25</F32><F32>0.75</F32>",
       "<RepairMax>0.75</RepairMax><RepairMin>0.25</RepairMin>"},
      {"GlassBlowoutParams",
       "<Text>Glass</Text><Block><Text>Shard</Text><Text>Canopy</Text><Text>Pane</Text><Null/></Block><U32>2</U32>"
       "<F32>0</F32><F32>1</F32><F32>0</F32><U32>1</U32><F32>20</F32><F32>0.1</F32><F32>3</F32>",
       "<Item>Glass</Item><Piece><Name>Shard</Name><RigPart>Canopy</RigPart></Piece><Piece><Name>Pane</Name></Piece>"
       "<Ejection.Y>1</Ejection.Y><EjectionMode>1</EjectionMode><EjectionSpeed>20</EjectionSpeed>"
       "<SpreadAngle>0.1</SpreadAngle><Spin>3</Spin>"},
      {"HeatDriveKinematicParams", "<Text>Vent</Text><F32>0.5</F32><F32>0.2</F32><F32>0.8</F32>",
       "<HighLevel>0.8</HighLevel><Rate>0.5</Rate><LowLevel>0.2</LowLevel><Parameter>Vent</Parameter>"},
      {"HeatPointLightParams",
       "<Block><Text>LightA</Text><Text>LightB</Text></Block><U32>2</U32><U32>0</U32><F32>1</F32><F32>0.5</F32>"
       "<F32>0.2</F32><F32>0.1</F32><F32>2</F32><F32>30</F32><F32>0.5</F32><F32>0.05</F32><F32>0.1</F32><F32>4</F32>",
       "<Node><Name>LightA</Name></Node><Node><Name>LightB</Name></Node><Red>1</Red><Green>0.5</Green><Blue>0.2</Blue>"
       "<MinIntensity>0.1</MinIntensity><MaxIntensity>2</MaxIntensity><Range>30</Range><Falloff>0.5</Falloff>"
       "<JitterBelow>0.05</JitterBelow><JitterAbove>0.1</JitterAbove><FlickerFrequency>4</FlickerFrequency>"},
      {"HeatSpotLightParams",
       "<Null/><U32>0</U32><U32>0</U32><F32>1</F32><F32>1</F32><F32>1</F32><F32>0</F32><F32>1</F32><F32>10</F32>"
       "<F32>0.5</F32><F32>40</F32><F32>20</F32><U32>2</U32><U32>1</U32><F32>90</F32><F32>0</F32><F32>0</F32>"
       "<F32>0.5</F32>",
       "<Red>1</Red><Green>1</Green><Blue>1</Blue><MaxIntensity>1</MaxIntensity><Range>10</Range>"
       "<Falloff>0.5</Falloff><OuterCone>40</OuterCone><InnerCone>20</InnerCone><Direction>2</Direction>"
       "<SpinAxis>1</SpinAxis><SpinSpeed>90</SpinSpeed><FlickerFrequency>0.5</FlickerFrequency>"},
      {"EmissiveEffectParams",
       "<Block><Text>Hull</Text><Text>Fin</Text></Block><U32>2</U32><Block><Text>HullMat</Text><F32>1</F32><F32>0</F32>"
       "<F32>0</F32><F32>0</F32><F32>2</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0.5</F32><F32>0</F32><F32>1</F32>"
       "<F32>0</F32><F32>3</F32><F32>4</F32><F32>2</F32></Block><Text>Level</Text>",
       "<Part><Name>Hull</Name></Part><Part><Name>Fin</Name></Part><Glow><Material>HullMat</Material>"
       "<ColdMapScales.X>1</ColdMapScales.X><HotMapScales.Y>2</HotMapScales.Y><ColdEmissive.Z>0.5</ColdEmissive.Z>"
       "<HotEmissive.Y>1</HotEmissive.Y><RiseTime>3</RiseTime><FallTime>4</FallTime><Exponent>2</Exponent></Glow>"
       "<LevelParameter>Level</LevelParameter>"},
      // The heat glow's part table before its glow record (the exponent is
      // the record's last word).
      {"ShipHeatEffectParams",
       "<Block><Text>Vent</Text></Block><U32>1</U32><Block><Text>VentMat</Text><F32>0</F32><F32>0</F32><F32>0</F32>"
       "<F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32>"
       "<F32>0</F32><F32>0</F32><F32>2</F32></Block>",
       "<Part><Name>Vent</Name></Part><Glow><Material>VentMat</Material><Exponent>2</Exponent></Glow>"},
      {"SendToMessageLogParams", "<U32>2</U32><Text>LandingGearDeployed</Text>",
       "<Message>LandingGearDeployed</Message><Channel>2</Channel>"},
      {"NearbyStationParamParams", "<Text>StationNear</Text><U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8>",
       "<Parameter>StationNear</Parameter><Follow>1</Follow>"},
      {"ShipHeatComponentData", "<U32>3</U32><F32>20</F32><F32>1400</F32>",
       "<UpdateList>3</UpdateList><AmbientRate>20</AmbientRate><AmbientCeiling>1400</AmbientCeiling>"},
      // The sensors' radar item after the component's two words, then the
      // display's colour channel by channel.
      {"HyperspaceSensorsData",
       "<U32>0</U32><U32>0</U32><Text>Radar</Text><F32>1</F32><F32>0.5</F32><F32>0.25</F32><F32>0.75</F32>",
       "<Colour.B>0.25</Colour.B><RadarItem>Radar</RadarItem><Colour.A>0.75</Colour.A><Colour.R>1</Colour.R>"
       "<Colour.G>0.5</Colour.G>"},
      // The cockpit's activities: the headlook's byte, the trap's control
      // after two words, the unit range, the focus zones with their focus
      // values and the largest travel, the sweep's vectors before its
      // figures, and the sequence's two tables (texts in their entries),
      // its 16-bit counts and its byte.
      {"CockpitHeadlookParams", "<U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8>",
       "<EnableCameraBindings>1</EnableCameraBindings>"},
      {"TrapMouseParams", "<U32>3</U32><U32>7</U32><Text>TrapMouse</Text>",
       "<Control>TrapMouse</Control><UpdateOrder>7</UpdateOrder><Flags>3</Flags>"},
      {"ChangeHardpointUnitStateParams", "<U32>1</U32><U32>4</U32><U32>2</U32>",
       "<State>2</State><LastUnit>4</LastUnit><FirstUnit>1</FirstUnit>"},
      {"CockpitFocusPanelParams",
       "<F32>-1</F32><F32>1</F32><F32>-2</F32><F32>2</F32><U32>0</U32><U32>3</U32>"
       "<F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32><U32>2</U32><U32>1</U32>"
       "<F32>0</F32><F32>0</F32><F32>0.5</F32><F32>0</F32><U32>1</U32><U32>0</U32><F32>0.05</F32>",
       "<External.PitchMin>-1</External.PitchMin><External.PitchMax>1</External.PitchMax>"
       "<External.YawMin>-2</External.YawMin><External.YawMax>2</External.YawMax><ExternalFocus>3</ExternalFocus>"
       "<Internal.Mode>2</Internal.Mode><InternalFocus>1</InternalFocus><Comms.YawMin>0.5</Comms.YawMin>"
       "<Comms.Mode>1</Comms.Mode><MaxTravel>0.05</MaxTravel>"},
      {"HyperspaceSweepEffectParams",
       "<F32>1</F32><F32>2</F32><F32>3</F32><F32>0</F32><F32>0</F32><F32>4</F32><F32>0</F32><F32>5</F32><F32>0</F32>"
       "<F32>0.2</F32><F32>0.4</F32><F32>1</F32><F32>6</F32><F32>7</F32><F32>8</F32><F32>0.25</F32>",
       "<NoiseLengths.X>1</NoiseLengths.X><NoiseLengths.Y>2</NoiseLengths.Y><NoiseLengths.Z>3</NoiseLengths.Z>"
       "<NoiseScales.Z>4</NoiseScales.Z><NoiseSpeeds.Y>5</NoiseSpeeds.Y><GlowColour.X>0.2</GlowColour.X>"
       "<GlowColour.Y>0.4</GlowColour.Y><GlowColour.Z>1</GlowColour.Z><HorizonFalloff>6</HorizonFalloff>"
       "<EdgesScale>7</EdgesScale><EdgesFalloff>8</EdgesFalloff><StartFraction>0.25</StartFraction>"},
      {"ThrustParticleEffectParams",
       "<U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8><U32>0</U32><U32>1</U32><Null/><Text>Nozzle</Text><Text>Flame</Text>"
       "<F32>1</F32><F32>3</F32><Text>Thrust</Text><F32>0.1</F32><F32>1</F32><F32>2</F32><F32>10</F32><F32>500</F32>"
       "<F32>0.5</F32><Block><F32>0.75</F32></Block><U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8><F32>800</F32>"
       "<F32>1600</F32>",
       "<RigInParents>1</RigInParents><DistanceScaling>1</DistanceScaling><Node>Nozzle</Node><Effect>Flame</Effect>"
       "<NearScale>1</NearScale><FarScale>3</FarScale><ThrustParameter>Thrust</ThrustParameter>"
       "<ActiveMin>0.1</ActiveMin><ActiveMax>1</ActiveMax><PushOut>2</PushOut><NearDistance>10</NearDistance>"
       "<FarDistance>500</FarDistance><RateBlend>0.5</RateBlend><RateSource><F32>0.75</F32></RateSource>"
       "<UseRateSource>1</UseRateSource><FullDetailDistance>800</FullDetailDistance>"
       "<HalfDetailDistance>1600</HalfDetailDistance>"},
      {"LogicTriggerEffectParams",
       "<Block><Text>Hull</Text></Block><U32>1</U32><Block><Text>Sparks</Text><F32>2</F32><Null/>"
       "<Block><U32>7</U32></Block><Text>Smoke</Text><F32>1</F32><Text>Hiss</Text><Null/></Block><U32>2</U32>"
       "<F32>3</F32><F32>1.5</F32><F32>0.4</F32><Text>Damage</Text><Null/><Null/><F32>0.25</F32><U8>1</U8><U8>0</U8>"
       "<U8>0</U8><U8>0</U8><F32>0.5</F32>",
       "<Node><Name>Hull</Name></Node><Entry><Effect>Sparks</Effect><Weight>2</Weight><Description><U32>7</U32>"
       "</Description></Entry><Entry><Effect>Smoke</Effect><Weight>1</Weight><Sound>Hiss</Sound></Entry>"
       "<Cooldown>3</Cooldown><EffectScale>1.5</EffectScale><Threshold>0.4</Threshold>"
       "<TriggerParameter>Damage</TriggerParameter><DefaultChance>0.25</DefaultChance><RandomDelay>1</RandomDelay>"
       "<MaxDelay>0.5</MaxDelay>"},
      {"LogicContinuousEffectParams",
       "<Block><Text>Hull</Text><Text>Fin</Text></Block><U32>2</U32><Block><Text>Smoke</Text><F32>1</F32><Null/>"
       "<Null/></Block><U32>1</U32><F32>2</F32><F32>1.5</F32><F32>0.3</F32><Text>Damage</Text><Text>Heat</Text>"
       "<Null/><F32>6</F32><U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8>",
       "<Node><Name>Hull</Name></Node><Node><Name>Fin</Name></Node><Entry><Effect>Smoke</Effect><Weight>1</Weight>"
       "</Entry><Endless>1</Endless><Threshold>0.3</Threshold><Cooldown>2</Cooldown><EffectScale>1.5</EffectScale>"
       "<TriggerParameter>Damage</TriggerParameter><IntensityParameter>Heat</IntensityParameter>"
       "<Lifetime>6</Lifetime>"},
      {"LogicTriggerGlitchParams",
       "<U32>2</U32><F32>1.5</F32><F32>0.1</F32><F32>0.6</F32><F32>4</F32><Text>Damage</Text><Text>Count</Text>"
       "<Text>Glitch</Text><U32>3</U32>",
       "<GlitchKind>3</GlitchKind><CountDivisor>4</CountDivisor><UpdateOrder>2</UpdateOrder>"
       "<ChanceHigh>0.6</ChanceHigh><Cooldown>1.5</Cooldown><ChanceLow>0.1</ChanceLow>"
       "<TriggerParameter>Damage</TriggerParameter><CountParameter>Count</CountParameter>"
       "<IntensityParameter>Glitch</IntensityParameter>"},
      // The lens flare: its node table after the node parameter, the flare
      // settings with their unread words between the members, then the
      // intensity's figures.
      {"LensFlareEffectParams",
       "<U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8><U32>0</U32><Null/><Block><Text>Tip</Text><Text>Tail</Text></Block>"
       "<U32>2</U32><Text>Beacon</Text><Text>Glare</Text><U32>0</U32><U32>0</U32><U32>0</U32><F32>30</F32>"
       "<U32>0</U32><U32>0</U32><U32>0</U32><U32>0</U32><U32>0</U32><F32>0.25</F32><F32>2</F32><F32>4</F32>"
       "<F32>0.5</F32><U32>0</U32><U32>0</U32><U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8><U32>0</U32><F32>5</F32>"
       "<F32>50</F32><F32>3</F32><F32>1.5</F32><F32>0.75</F32><Text>Lights</Text><U8>1</U8><U8>0</U8><U8>0</U8>"
       "<U8>0</U8><F32>0.1</F32><F32>0.9</F32><F32>0.2</F32><F32>6</F32><F32>8</F32>",
       "<IntensityRate>8</IntensityRate><RigInParents>1</RigInParents><Node><Name>Tip</Name></Node>"
       "<Node><Name>Tail</Name></Node><Name>Beacon</Name><Flare.Effect>Glare</Flare.Effect>"
       "<Flare.WorldSize>3</Flare.WorldSize><Flare.ConeAngle>30</Flare.ConeAngle>"
       "<Flare.OnScreenOnly>1</Flare.OnScreenOnly><Flare.ValueAtLow>0.25</Flare.ValueAtLow>"
       "<Flare.ValueAtHigh>2</Flare.ValueAtHigh><Flare.RatePerSecond>4</Flare.RatePerSecond>"
       "<Flare.Offset>0.5</Flare.Offset><Flare.MinimumDistance>5</Flare.MinimumDistance>"
       "<Flare.NearDistance>50</Flare.NearDistance><ReferenceIntensity>1.5</ReferenceIntensity>"
       "<ReferenceScale>0.75</ReferenceScale><IntensityParameter>Lights</IntensityParameter>"
       "<ParameterIsFlag>1</ParameterIsFlag><LowInput>0.1</LowInput><HighInput>0.9</HighInput>"
       "<MinIntensity>0.2</MinIntensity><MaxIntensity>6</MaxIntensity>"},
      {"IncrementingSequenceEffectsParams",
       "<Block><Text>Nozzle</Text><U32>1</U32><F32>0</F32><F32>0.5</F32><Text>Tail</Text><U32>0</U32><F32>0.25</F32>"
       "<F32>1</F32></Block><U32>2</U32><Block><Text>Spark</Text><Text>Crackle</Text><U32>0</U32></Block><U32>1</U32>"
       "<F32>0.5</F32><F32>2</F32><F32>3</F32><U16>2</U16><U16>5</U16><U8>1</U8><U8>0</U8><U8>0</U8><U8>0</U8>"
       "<Text>Done</Text><F32>0.5</F32><Null/><Text>End</Text><F32>0.25</F32>",
       "<Timing><Part>Nozzle</Part><Fixed>1</Fixed><T1>0.5</T1></Timing>"
       "<Timing><Part>Tail</Part><T0>0.25</T0><T1>1</T1></Timing><Event><Effect>Spark</Effect><Sound>Crackle</Sound>"
       "</Event><ValueMin>0.5</ValueMin><ValueMax>2</ValueMax><Length>3</Length><MinCount>2</MinCount>"
       "<MaxCount>5</MaxCount><Attach>1</Attach><EndFlagParameter>Done</EndFlagParameter>"
       "<EndFlagLead>0.5</EndFlagLead><EndEvent>End</EndEvent><EndEventLead>0.25</EndEventLead>"},
      // Records read by offsets from their own start: the streaks' spacings
      // after the record, in their order among the other members; the
      // condition record's names in the order given; the condition
      // resource's blocks, list and names in the order given, the list's
      // blocks after the list (the entries stay together), and its byte
      // count with all of them.
      {"MotionStreakRecord",
       "<U32>5</U32><U32>1</U32><U32>3</U32><U32>48</U32><F32>1</F32><F32>0</F32><F32>0</F32><F32>0</F32>"
       "<F32>0</F32><F32>0</F32><F32>0</F32><F32>0.5</F32><F32>400</F32><F32>100</F32><F32>25</F32>",
       "<Spacing><Metres>400</Metres></Spacing><Groups>5</Groups><Spacing><Metres>100</Metres></Spacing>"
       "<EndColour.R>1</EndColour.R><Spacing><Metres>25</Metres></Spacing><MatchedColour.A>0.5</MatchedColour.A>"
       "<LimitedToControlState>1</LimitedToControlState>"},
      {"ConditionParameterData", "<U32>13</U32><U32>8</U32><Chars>Cond</Chars><Chars>StandInShip</Chars>",
       "<Resource>Cond</Resource><Item>StandInShip</Item>"},
      {"ConditionResource",
       "<U32>152</U32><U32>52</U32><U32>0</U32><U32>0</U32><U32>0</U32><U32>68</U32><U32>2</U32><U32>84</U32>"
       "<U32>100</U32><U32>105</U32><U32>113</U32><F32>2</F32><F32>5</F32>"
       "<U32>1</U32><F32>1</F32><F32>0</F32><F32>0</F32>"
       "<U32>120</U32><U32>0</U32><U32>136</U32><U32>0</U32>"
       "<U32>2</U32><F32>0.5</F32><F32>1</F32><F32>3</F32>"
       "<Chars>Fade</Chars><Chars>Changed</Chars><Chars>Idle</Chars><U8>0</U8><U8>0</U8>"
       "<U32>0</U32><F32>0.25</F32><F32>0</F32><F32>0</F32><U32>1</U32><F32>0</F32><F32>1</F32><F32>0</F32>",
       "<Main><U32>1</U32><F32>1</F32><F32>0</F32><F32>0</F32></Main>"
       "<Further><Block map=\"StandInConditionBlock\"><A>0.25</A></Block></Further>"
       "<Further><Block><U32>1</U32><F32>0</F32><F32>1</F32><F32>0</F32></Block></Further>"
       "<Ticked map=\"StandInConditionBlock\"><Kind>2</Kind><A>0.5</A><B>1</B><C>3</C></Ticked>"
       "<FadeParameter>Fade</FadeParameter><ChangeParameter>Changed</ChangeParameter>"
       "<IdleParameter>Idle</IdleParameter><SteadyLimit>2</SteadyLimit><IdleLimit>5</IdleLimit>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    // Wraps one component in the same minimal pack each time, so the two calls differ only in the
    // component's own text. It returns the main bytes and needs no mount, since equality is all
    // that is asked.
    auto compile = [](const std::string& component) {
      PackWriterOutput out;
      std::string error;
      // A non-fatal check, since the fatal googletest assertions return without a value and cannot
      // be used in a function that returns one. The caller's check for empty bytes does the
      // stopping.
      EXPECT_TRUE(CompileObjectPack("<ObjectPack><Prototype name=\"P\">" + component + "</Prototype></ObjectPack>", out,
                                    &error))
          << error;
      return out.main;
    };
    const std::vector<uint8_t> words = compile(std::string("<Component class=\"Thing\">") + c.words + "</Component>");
    // The class is "Thing" in both forms, whatever the map. The class name is part of what gets
    // compiled, so a different one could make the packs differ for reasons unrelated to the map.
    const std::vector<uint8_t> members =
        compile(std::string("<Component class=\"Thing\" map=\"") + c.map + "\">" + c.members + "</Component>");
    // Two failed compiles could both return empty vectors and then compare as equal, so the word
    // form must have produced something first.
    ASSERT_FALSE(words.empty());
    // Compares the entire main output, not just the component's fields, so slots, counts, the
    // placement of texts and blocks, and padding all have to agree.
    EXPECT_EQ(words, members);
  }
}

// A machine's activity written by member names its states as its word
// form does, whatever the members' order; a state the machine lacks, or a
// state member outside a machine, refuses the pack.
TEST(ObjectPackMachines, AMappedActivitysStateIsTheRecordItsWordFormNames) {
  // Returns the main bytes, or an empty vector when the compile fails. This lets one helper serve
  // both halves of the test: the matching cases require bytes, the refused ones require none. The
  // error goes to the caller, who decides what it should say.
  auto compile = [](const std::string& body, std::string* error) {
    PackWriterOutput out;
    const bool ok = CompileObjectPack("<ObjectPack>" + body + "</ObjectPack>", out, error);
    return ok ? out.main : std::vector<uint8_t>();
  };
  // The activity sits in "Offer", and "Flying" is declared after it. A reference to Flying
  // therefore names a state that comes later in the text, while a reference to Offer names the
  // state holding the activity. Both kinds must resolve.
  auto machine = [](const std::string& activity) {
    return "<StateMachine name=\"Refuel\"><State name=\"Offer\">" + activity +
           "</State><State name=\"Flying\"/></StateMachine>";
  };
  std::string error;
  // The refuel's done state, the focus keys' entry state and state Y, the
  // motivator's mode state and fallback.
  const struct {
    const char* map;
    const char* className;
    std::string words, members;
  } cases[] = {
      {"EmergencyFuelDialogParams", "EmergencyFuelDialog",
       "<Text>T</Text><Text>B</Text><State>Flying</State><F32>20</F32><F32>0.5</F32>",
       "<DoneState>Flying</DoneState><ShipValueFactor>0.5</ShipValueFactor><Title>T</Title><BodyKey>B</BodyKey>"
       "<FuelPriceFactor>20</FuelPriceFactor>"},
      {"CockpitFocusInputParams", "CockpitFocusInputActivity",
       "<U32>1</U32><Block><Text>Key</Text><U8>1</U8><U8>0</U8><U8>0</U8><U8>1</U8><State>Offer</State></Block>"
       "<U32>1</U32><Text>A</Text><Null/><Null/><Null/><State>Flying</State><Null/><Null/>",
       "<StateY>Flying</StateY><FinishOnRequest>1</FinishOnRequest><Entry><State>Offer</State><Control>Key</Control>"
       "<TriggerOnRelease>1</TriggerOnRelease><RequireShipReady>1</RequireShipReady></Entry><ControlA>A</ControlA>"},
      {"CockpitStateMotivatorParams", "CockpitStateMotivator",
       "<Block><U32>2</U32><State>Offer</State></Block><U32>1</U32><State>Flying</State>",
       "<Fallback>Flying</Fallback><Mode><State>Offer</State><ProviderMode>2</ProviderMode></Mode>"},
  };
  for (const auto& c : cases) {
    // The class name is held equal in both forms, so only the map attribute and the spelling of
    // the fields differ between the two packs.
    SCOPED_TRACE(c.map);
    const std::vector<uint8_t> words =
        compile(machine(std::string("<Activity class=\"") + c.className + "\">" + c.words + "</Activity>"), &error);
    // A failed compile shows up as empty bytes. Stopping here keeps two failures from passing as a
    // match, and prints the refusal.
    ASSERT_FALSE(words.empty()) << error;
    const std::vector<uint8_t> members = compile(machine(std::string("<Activity class=\"") + c.className + "\" map=\"" +
                                                         c.map + "\">" + c.members + "</Activity>"),
                                                 &error);
    EXPECT_EQ(words, members) << error;
  }
  // Two ways in which a state name cannot be resolved. In the first there is a machine, but it has
  // only Offer and Flying, not Landed. In the second the name would be fine, but the record
  // belongs to a prototype's component, so there is no machine to look in.
  const struct {
    const char* what;
    std::string body;
    const char* refusal;
  } refused[] = {
      {"no such state",
       machine("<Activity class=\"EmergencyFuelDialog\" map=\"EmergencyFuelDialogParams\"><DoneState>Landed</DoneState>"
               "</Activity>"),
       "names no state 'Landed'"},
      {"outside a machine",
       "<Prototype name=\"P\"><Component class=\"Thing\" map=\"EmergencyFuelDialogParams\"><DoneState>Flying"
       "</DoneState></Component></Prototype>",
       "outside a state machine"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    // The string is shared with the cases above and between the rows. Clearing it ensures that the
    // text searched below comes from this compile.
    error.clear();
    EXPECT_TRUE(compile(r.body, &error).empty());
    // Only the telling part of the message is matched, so the words around it can change without
    // breaking the test.
    EXPECT_NE(error.find(r.refusal), std::string::npos) << error;
  }
}

// The rig component's descriptor by member: the item's key, the resource
// name's slot, the three orders and the flags as 16-bit words, the two
// bounds values and the view mask, padded to 28 bytes.
TEST(ObjectPackComponents, TheKinematicRigMapWritesTheDescriptorsWords) {
  auto compile = [](const std::string& component) {
    PackWriterOutput out;
    std::string error;
    EXPECT_TRUE(
        CompileObjectPack("<ObjectPack><Prototype name=\"P\">" + component + "</Prototype></ObjectPack>", out, &error))
        << error;
    return out.main;
  };
  // The sizes add up to the 28 bytes: 4 for the key, 4 for the name's slot, four 16-bit words for
  // 8, two floats for 8, and the mask byte with three zero bytes for 4. The key is written as a
  // number here, which is what the member form has to arrive at from the item's name.
  const std::vector<uint8_t> words =
      compile("<Component class=\"KinematicRig\"><U32>" + std::to_string(ItemKeyOfName("StandInMuzzle")) +
              "</U32><Text>StandInShipRig</Text><U16>3</U16><U16>4</U16><U16>5</U16><U16>2049</U16>"
              "<F32>2.5</F32><F32>7</F32><U8>9</U8><U8>0</U8><U8>0</U8><U8>0</U8></Component>");
  // Members are given out of memory order, with ViewMask, the last field, first. The two names are
  // treated differently: ExchangeItem becomes a key stored in place, while ExchangeSymbolName
  // stays a text reached through a slot. Flags is 2049, which does not fit in one byte, so a map
  // that wrote it too narrow would not match.
  const std::vector<uint8_t> members = compile(
      "<Component class=\"KinematicRig\" map=\"KinematicRig\"><ViewMask>9</ViewMask><Flags>2049</Flags>"
      "<ExchangeItem>StandInMuzzle</ExchangeItem><ExchangeSymbolName>StandInShipRig</ExchangeSymbolName>"
      "<PhysicsOrder>3</PhysicsOrder><AdvanceOrder>4</AdvanceOrder><InstanceOrder>5</InstanceOrder>"
      "<MinimumRadius>2.5</MinimumRadius><SecondValue>7</SecondValue></Component>");
  // Guards the comparison below against passing on two empty results.
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words, members);
}

// Takes the map's output through the real reader, where the other map tests compare bytes. It
// shows that the compiler and ReadContactsSettings agree on where each member lies, so a layout
// change has to be made on both sides together.
TEST(ObjectPackComponents, TheContactListsRangeStepsAndDisplayValuesAreWhatItsReaderTakes) {
  test_support::TempFolder temp("objectpack_");
  ASSERT_TRUE(temp.Made());
  // The values are chosen to be told apart: almost every number occurs once, so a value read from
  // the wrong place shows up as a mismatch. The colours touch the first, a middle and the last
  // index used, and each of the four channels, without filling in whole tables.
  const std::string source =
      "<ObjectPack><Prototype name=\"Ship\"><Component class=\"Contacts\" map=\"ContactsSettings\">"
      "<DisplayItem>StandInDisplay</DisplayItem><Placement>3</Placement><NormalStep><Metres>1000</Metres></NormalStep>"
      "<NormalStep><Metres>2000</Metres></NormalStep><NormalStep><Metres>4000</Metres></NormalStep>"
      "<NormalDefault>1</NormalDefault><CruiseStep><Metres>1e7</Metres></CruiseStep>"
      "<CruiseStep><Metres>1e9</Metres></CruiseStep><CruiseReachSize>250</CruiseReachSize>"
      "<NearbyEnabled>1</NearbyEnabled><BodySphereRatio>0.2</BodySphereRatio><BodyNearRatio>0.3</BodyNearRatio>"
      "<SizeScale>0.5</SizeScale><LuminanceFactor>1.5</LuminanceFactor><PulseCycle>3</PulseCycle>"
      "<PulseSpeed>10</PulseSpeed><ColourA0R>0.9</ColourA0R><ColourA10A>0.8</ColourA10A><ColourB5G>0.7</ColourB5G>"
      "<ColourC0B>0.6</ColourC0B><ColourC10A>0.4</ColourC10A><RockColourA>0.25</RockColourA>"
      "<PulseRateIncoming>4</PulseRateIncoming><PulseRateHeld>2</PulseRateHeld></Component></Prototype></ObjectPack>";
  std::string error;
  {
    PackWriterOutput out;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp.PathOf("Pack")));
  }
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    systemrender::OverlayResources overlays;
    ASSERT_TRUE(overlays.Mount({temp.PathOf("Pack")}, &error)) << error;
    const ObjectPrototype* prototype = overlays.Source()->FindPrototype(oStringA("Ship"));
    ASSERT_NE(prototype, nullptr);
    const ObjectPrototype::ComponentEntry& entry = prototype->Components()[0];
    // The size of the record alone, since texts and blocks are not counted by default. It stays
    // the same however many members are given, because members left out still take up their place.
    EXPECT_EQ(entry.dataBytes, 648u);
    ContactsSettings settings;
    const char* reason = nullptr;
    // The reader is given the size along with the data and may refuse, setting the reason. The
    // settings are looked at only after it has accepted.
    ASSERT_TRUE(ReadContactsSettings(entry.data.Get(), entry.dataBytes, &settings, &reason)) << reason;
    // The pack was written with "StandInDisplay" and the key is computed here from the lower-case
    // spelling, so this also shows that an item's key does not depend on letter case.
    EXPECT_EQ(settings.displayItemId, ItemKeyOfName("standindisplay")) << "the display item by its key";
    EXPECT_EQ(settings.placement, 3);
    // The count comes from the number of <NormalStep> elements. It is checked fatally before the
    // steps are indexed; steps 0 and 2 then show that the order of the elements was kept.
    ASSERT_EQ(settings.normal.count, 3u);
    EXPECT_EQ(settings.normal.steps[0], 1000.0f);
    EXPECT_EQ(settings.normal.steps[2], 4000.0f);
    EXPECT_EQ(settings.normal.defaultIndex, 1);
    ASSERT_EQ(settings.cruise.count, 2u);
    // The source writes this as 1e9, so number members accept exponent notation. Exact comparison
    // is sound because the value is only parsed and copied, with no arithmetic done on it.
    EXPECT_EQ(settings.cruise.steps[1], 1e9f);
    EXPECT_EQ(settings.cruiseReachSize, 250.0f);
    EXPECT_TRUE(settings.nearbyEnabled);
    // The display's values and colours, by member name.
    EXPECT_EQ(settings.bodySphereRatio, 0.2f);
    EXPECT_EQ(settings.bodyNearRatio, 0.3f);
    EXPECT_EQ(settings.sizeScale, 0.5f);
    EXPECT_EQ(settings.luminanceFactor, 1.5f);
    EXPECT_EQ(settings.pulseCycle, 3.0f);
    EXPECT_EQ(settings.pulseSpeed, 10.0f);
    // The channel letter at the end of a member name maps to a vector component: R to x, G to y, B
    // to z and A to w. The number before it is the index, so ColourA10A is coloursA[10].w() and
    // ColourB5G is coloursB[5].y().
    EXPECT_EQ(settings.coloursA[0].x(), 0.9f);
    EXPECT_EQ(settings.coloursA[10].w(), 0.8f);
    EXPECT_EQ(settings.coloursB[5].y(), 0.7f);
    EXPECT_EQ(settings.coloursC[0].z(), 0.6f);
    EXPECT_EQ(settings.coloursC[10].w(), 0.4f);
    // A neighbour of a colour that was given: it must stay at zero, which would fail if a value
    // had been written to the wrong index.
    EXPECT_EQ(settings.coloursA[1].x(), 0.0f) << "a colour not given";
    EXPECT_EQ(settings.rockColour.w(), 0.25f);
    EXPECT_EQ(settings.pulseRateIncoming, 4.0f);
    EXPECT_EQ(settings.pulseRateHeld, 2.0f);
  }
  ResourceArena::Stop();
}

}  // namespace

namespace {

// A pack built over another's sources: a later source's prototype takes
// the place of the earlier one of that name, the earlier source's other
// items stay, and two items of one name within one source are both kept
// (as before).
// The records read by offsets from their own start, from a mounted pack:
// the streaks take their spacings in order, the condition component makes
// the resource's evaluators (the ticked one in group A, the two further
// ones in group B), its names lying whole inside it.
TEST(ObjectPackComponents, TheStreakAndConditionReadersTakeTheirMappedRecords) {
  // Feeds both records to the components that use them at run time, going beyond the byte
  // comparison made for the same maps above.
  test_support::TempFolder temp("objectpack_");
  // The two <Further> blocks stand on either side of <Ticked>, so the compiler has to gather them
  // into one list although they are not adjacent in the text. The same holds for members left out
  // of a block, such as Kind in the Further blocks, which the map fills in.
  const std::string source =
      "<ObjectPack><Prototype name=\"Ship\"><Component class=\"MotionStreakComponent\" map=\"MotionStreakRecord\">"
      "<Groups>3</Groups><Spacing><Metres>400</Metres></Spacing><Spacing><Metres>25</Metres></Spacing>"
      "<EndColour.A>1</EndColour.A></Component>"
      "<Component class=\"Resource\" map=\"ConditionResource\"><Main map=\"StandInConditionBlock\"><Kind>1</Kind>"
      "<A>1</A></Main><Further><Block map=\"StandInConditionBlock\"><A>1</A></Block></Further>"
      "<Ticked map=\"StandInConditionBlock\"><Kind>2</Kind><B>1</B><C>1</C></Ticked>"
      "<Further><Block map=\"StandInConditionBlock\"><A>0</A></Block></Further><FadeParameter>Fade</FadeParameter>"
      "<ChangeParameter>Changed</ChangeParameter><IdleParameter>Idle</IdleParameter><SteadyLimit>2</SteadyLimit>"
      "<IdleLimit>5</IdleLimit></Component></Prototype></ObjectPack>";
  std::string error;
  {
    PackWriterOutput out;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp.PathOf("Pack")));
  }
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    systemrender::OverlayResources overlays;
    ASSERT_TRUE(overlays.Mount({temp.PathOf("Pack")}, &error)) << error;
    const ObjectPrototype* prototype = overlays.Source()->FindPrototype(oStringA("Ship"));
    ASSERT_NE(prototype, nullptr);
    const ObjectPrototype::ComponentEntry& streakEntry = prototype->Components()[0];
    // Built without the two objects its constructor takes; Configure is handed the record's data
    // and size directly, which is all this check needs.
    MotionStreakComponent streak(nullptr, nullptr);
    ASSERT_TRUE(streak.Configure(streakEntry.data.Get(), streakEntry.dataBytes));
    // The spacings must come back in the order of their elements, 400 and then 25. The vector
    // comparison also fixes their number at two, taken from the count the compiler wrote.
    EXPECT_EQ(streak.GroupAt(1).spacings, (std::vector<float>{400.0f, 25.0f}));

    const ObjectPrototype::ComponentEntry& resourceEntry = prototype->Components()[1];
    uint32_t bytes = 0;
    // The resource's first word is its own byte count. Comparing it with the entry's size shows
    // that the blocks, list and names were all counted as part of the component, unlike the
    // default layout, where texts and blocks are left out.
    std::memcpy(&bytes, resourceEntry.data.Get(), 4);
    EXPECT_EQ(bytes, resourceEntry.dataBytes) << "the resource's byte count is all of it";
    // The evaluators and the parameter table are passed to Build, and both are declared before the
    // component. Locals are destroyed in reverse order, so the component goes first while the two
    // are still alive.
    StandInConditionEvaluators evaluators;
    GenericParamTable params;
    ConditionParameterComponent condition(nullptr, nullptr);
    // Build receives only a pointer, with no size, so it depends on the count and offsets inside
    // the resource being right. When it refuses, the component's own reason is printed.
    ASSERT_TRUE(condition.Build(static_cast<const uint8_t*>(resourceEntry.data.Get()), evaluators, &params))
        << condition.RefusedReason();
    // One entry from <Ticked> and two from the <Further> list. Mixing up the two members, or
    // dropping the second list entry, would change these counts.
    EXPECT_EQ(condition.GroupA().entries.size(), 1u);
    EXPECT_EQ(condition.GroupB().entries.size(), 2u);
    // A single step of 0.1 is enough to see the main evaluator's output act on the component, and
    // the fade reads 0.1 after it. That value comes from float arithmetic, so it is compared with
    // a small tolerance and not exactly.
    condition.Step(0.1f, true);
    EXPECT_TRUE(condition.Changed()) << "the main evaluator gives 1 for the input, not the first value 0.5";
    EXPECT_FLOAT_EQ(condition.Fade(), 0.1f);
  }
  ResourceArena::Stop();
}

// Compiles two sources into one pack and reads the survivors back from the mount, so the numbers
// show which source each prototype came from.
TEST(ObjectPackSources, ALaterSourceReplacesAnEarlierItemOfItsKindAndName) {
  test_support::TempFolder temp("objectpack_");
  ASSERT_TRUE(temp.Made());
  // Each prototype has one component with one float, and the float serves as a tag for the source
  // it was written in.
  auto prototype = [](const char* name, const char* value) {
    return std::string("<Prototype name=\"") + name + "\"><Component class=\"Thing\"><F32>" + value +
           "</F32></Component></Prototype>";
  };
  // "Root" is in both sources and "Kept" in the first only. One name thus tests replacement, and
  // the other that a later source does not drop what it says nothing about.
  const std::string base = "<ObjectPack>" + prototype("Root", "1.0") + prototype("Kept", "3.0") + "</ObjectPack>";
  const std::string over = "<ObjectPack>" + prototype("Root", "2.0") + "</ObjectPack>";
  std::string error;
  {
    PackWriterOutput out;
    // The order of the list is what counts: base comes first and over second, so over wins.
    // Swapping them would leave Root at 1.0.
    ASSERT_TRUE(CompileObjectPackSources({base, over}, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp.PathOf("Pack")));
  }
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    systemrender::OverlayResources overlays;
    ASSERT_TRUE(overlays.Mount({temp.PathOf("Pack")}, &error)) << error;
    const struct {
      const char* name;
      float value;
    } cases[] = {{"Root", 2.0f}, {"Kept", 3.0f}};
    for (const auto& c : cases) {
      const ObjectPrototype* found = overlays.Source()->FindPrototype(oStringA(c.name));
      ASSERT_NE(found, nullptr) << c.name;
      // Replacement is of the whole prototype. Had the later Root been merged into the earlier
      // one, this would be 2 components and not 1. The check is fatal because the first component
      // is read next.
      ASSERT_EQ(found->Components().size(), 1u) << c.name;
      float value = 0.0f;
      std::memcpy(&value, found->Components()[0].data.Get(), 4);
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
  ResourceArena::Stop();
}

// A prototype like another: the other's components in their order, its own
// replacing those of the same class or key and following the rest; the
// like source's prototypes are named but not written, and a like that names
// nothing before it, or goes round, refuses the pack.
TEST(ObjectPackSources, APrototypeLikeAnotherTakesItsComponentsAndReplacesItsOwn) {
  test_support::TempFolder temp("objectpack_");
  ASSERT_TRUE(temp.Made());
  // The attribute is passed in whole, so the same helper makes components identified by class and
  // by key. The float identifies the component in the results.
  auto component = [](const char* attribute, const char* value) {
    return std::string("<Component ") + attribute + "><F32>" + value + "</F32></Component>";
  };
  // The parent for most cases: A = 1, key 0x10 = 2, C = 3. It goes into a separate source that is
  // passed as a like source, so its prototype can be inherited from without ending up in the pack.
  const std::string like = "<ObjectPack><Prototype name=\"Base\">" + component("class=\"A\"", "1.0") +
                           component("key=\"0x10\"", "2.0") + component("class=\"C\"", "3.0") +
                           "</Prototype></ObjectPack>";
  // Two components of one class within one prototype both stay, whether it
  // is like another or not; only an inherited one is replaced, once.
  const std::string twice =
      "<Prototype name=\"Twice\">" + component("class=\"G\"", "5.0") + component("class=\"G\"", "6.0") + "</Prototype>";
  // Base has one C, and this prototype brings two. The first takes the inherited one's place, and
  // the second finds nothing inherited left to replace, so it is added at the end: 1, 2, 30, 31.
  // If the replacement were repeated, the 30 would be lost.
  const std::string twiceOver = "<Prototype name=\"TwiceOver\" like=\"Base\">" + component("class=\"C\"", "30.0") +
                                component("class=\"C\"", "31.0") + "</Prototype>";
  // Three depths of inheritance: Thin adds nothing, Over replaces one component and adds another,
  // and Deeper builds on Over, which is itself built on Base. Each parent has to be known before
  // its child, so Over stands ahead of Deeper.
  const std::string source =
      "<ObjectPack><Prototype name=\"Thin\" like=\"Base\"/>"
      "<Prototype name=\"Over\" like=\"Base\">" +
      component("key=\"0x10\"", "20.0") + component("class=\"D\"", "4.0") +
      "</Prototype><Prototype name=\"Deeper\" like=\"Over\">" + component("class=\"A\"", "10.0") + "</Prototype>" +
      twice + twiceOver + "</ObjectPack>";
  std::string error;
  {
    PackWriterOutput out;
    // The last argument holds the like sources, kept apart from the first argument's sources,
    // which are written. Moving Base to the first list would put it in the pack.
    ASSERT_TRUE(CompileObjectPackSources({source}, out, &error, {}, {like})) << error;
    ASSERT_TRUE(out.WriteFiles(temp.PathOf("Pack")));
  }
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    systemrender::OverlayResources overlays;
    ASSERT_TRUE(overlays.Mount({temp.PathOf("Pack")}, &error)) << error;
    // Base was used by other prototypes in this pack, yet it must not be found in it by name.
    EXPECT_EQ(overlays.Source()->FindPrototype(oStringA("Base")), nullptr);
    // Order matters as much as value. Over replaces key 0x10 in place and adds D at the end,
    // giving 1, 20, 3, 4. Deeper starts from that finished list and replaces A, giving 10, 20, 3,
    // 4, so changes made halfway up the chain are carried down. Twice has no parent and keeps both
    // of its components of one class.
    const struct {
      const char* name;
      std::vector<float> values;
    } cases[] = {{"Thin", {1.0f, 2.0f, 3.0f}},
                 {"Over", {1.0f, 20.0f, 3.0f, 4.0f}},
                 {"Deeper", {10.0f, 20.0f, 3.0f, 4.0f}},
                 {"Twice", {5.0f, 6.0f}},
                 {"TwiceOver", {1.0f, 2.0f, 30.0f, 31.0f}}};
    for (const auto& c : cases) {
      const ObjectPrototype* found = overlays.Source()->FindPrototype(oStringA(c.name));
      ASSERT_NE(found, nullptr) << c.name;
      // Fatal, so the loop below never indexes past the components that were found. It also
      // catches a replaced component that was added at the end without removing the inherited one.
      ASSERT_EQ(found->Components().size(), c.values.size()) << c.name;
      for (size_t i = 0; i < c.values.size(); ++i) {
        float value = 0.0f;
        std::memcpy(&value, found->Components()[i].data.Get(), 4);
        EXPECT_EQ(value, c.values[i]) << c.name << " component " << i;
      }
    }
  }
  ResourceArena::Stop();
  // A and B each name the other, so following the chain would never end. The pair is used as a
  // like source, which shows that the check also covers prototypes that would not be written
  // themselves.
  const std::string round =
      "<ObjectPack><Prototype name=\"A\" like=\"B\"/><Prototype name=\"B\" like=\"A\"/></ObjectPack>";
  // The first two rows name a parent that is not available yet: one that comes later in the same
  // source, and the prototype itself. Both are refused with the name that was asked for. The third
  // names a parent that exists but is part of a loop, and so gets a different message.
  const struct {
    const char* source;
    std::string like;
    const char* reason;
  } refused[] = {
      {"<ObjectPack><Prototype name=\"P\" like=\"Later\"/><Prototype name=\"Later\"/></ObjectPack>", "",
       "like 'Later'"},
      {"<ObjectPack><Prototype name=\"Q\" like=\"Q\"/></ObjectPack>", "", "like 'Q'"},
      {"<ObjectPack><Prototype name=\"P\" like=\"A\"/></ObjectPack>", round, "goes round"},
  };
  for (const auto& c : refused) {
    PackWriterOutput out;
    std::vector<std::string> likes;
    // An empty string in the table means that the row has no like source. The list is then left
    // empty, so the compiler is not handed an empty text to parse as a pack.
    if (!c.like.empty()) likes.push_back(c.like);
    EXPECT_FALSE(CompileObjectPackSources({c.source}, out, &error, {}, likes)) << c.source;
    // Matches only part of the message. The three expected parts all differ, so each row is tied
    // to its own refusal.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
