/*
 * Compiles small XML documents with UIMovieCompiler and checks the result at three depths: the
 * tables in sui::MovieData, the items and bytes made from those tables, and the behaviour of a
 * movie that is played. The table tests need no running system. The playing tests install a
 * recorder, start the symbol table, the kit and the systems above it, load the compiled movie into
 * a view and step it with Advance, then read back what the recorder or a listener saw. They shut
 * down while the recorder is still installed, so its check for violations covers the shutdown too.
 */
#include "tools/uimovie/ui_movie_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Binary mode hands the text over byte for byte, with no newline translation. A file that cannot
// be opened gives an empty string and no error of its own.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Displays are numbered in document order with nested ones after their parent, so holder is 0, box
// is 1 and cover is 2. The box asks for cover as its mask before cover has been declared, which is
// the forward reference the mask check below relies on.
const char* const kSmall = R"(<Movie width="100" height="50">
  <Image name="Dot" format="1" width="1" height="1" pixels="11223344"/>
  <Shape name="box"><Rect x1="0" y1="0" x2="10" y2="5" colour="FF102030"/></Shape>
  <Display name="holder" x="5">
    <Display name="box" kind="shape" content="box" mask="cover"/>
  </Display>
  <Display name="cover" kind="image" content="Dot"/>
  <Handler name="tick" listen="enterFrame"><Set target="path:_root" member="ticked" value="int:1"/></Handler>
</Movie>)";

TEST(UIMovieCompiler, DocumentsBecomeMovieTables) {
  sui::MovieData d;
  std::string error;
  ASSERT_TRUE(UIMovieCompiler::Compile(kSmall, &d, &error)) << error;
  EXPECT_EQ(d.width, 100u);
  // ASSERT is used for the sizes that later lines index by. Going on after a wrong size would read
  // past the end of the table, while a failed EXPECT on a single value does no harm to the lines
  // after it.
  ASSERT_EQ(d.displays.size(), 3u);
  EXPECT_EQ(d.displays[1].parent, 0u);  // nested displays name their parent
  EXPECT_EQ(d.displays[1].mask, 2u);    // masks resolve after every display
  EXPECT_EQ(d.displays[2].kind, 3u);
  EXPECT_EQ(d.fills[0].colour, 0xFF102030u);
  ASSERT_EQ(d.images.size(), 1u);
  // The eight hex digits are read in pairs, first pair first, giving the four bytes of this 1 by 1
  // picture.
  EXPECT_EQ(d.images[0].pixels, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  // The listener's handler and the first frame's handler that adds it.
  ASSERT_EQ(d.handlers.size(), 2u);
  ASSERT_EQ(d.frameActions.size(), 1u);
  // The document's own handler, tick, is number 0 and the generated one that adds it is number 1.
  // The frame has to run number 1: running 0 would set ticked straight away instead of when
  // enterFrame arrives.
  EXPECT_EQ(d.frameActions[0].handler, 1u);
}

// Several cases sit one past a limit: blend 18 where 17 is the highest, nine array elements where
// eight fit, 17 frames where 16 are allowed. The case with a label in h and a jump in g shows that
// labels belong to their own handler, so the same name elsewhere does not help.
TEST(UIMovieCompiler, MalformedDocumentsAreRefused) {
  const struct {
    const char* xml;
    // Compared whole, not by a fragment, so a change to the compiler's wording, or to which of two
    // checks comes first, has to be matched here. The last case reports its handler and step by
    // number. Registers count from 0, so a handler with 2 of them has 0 and 1, and writing 2 is
    // refused.
    const char* error;
  } cases[] = {
      {"<Scene/>", "the root element is not <Movie>"},
      {"<Movie width='0' height='5'/>", "the stage size is out of range"},
      {"<Movie width='5' height='5'><Display name='a' kind='shape' content='none'/></Movie>",
       "display \"a\": shape \"none\" is unknown"},
      {"<Movie width='5' height='5'><Display name='a' mask='b'/></Movie>", "mask \"b\" names no display"},
      {"<Movie width='5' height='5'><Shape name='s'><Polygon points='0,0 1,1'/></Shape></Movie>",
       "shape \"s\": 3 to 4096 points"},
      {"<Movie width='5' height='5'><Image name='i' width='2' height='1' pixels='00'/></Movie>",
       "image \"i\": the pixels do not match its size"},
      {"<Movie width='5' height='5'><Handler name='h'><Set value='bogus'/></Handler></Movie>",
       "operand \"bogus\" is unknown"},
      {"<Movie width='5' height='5'><Display name='a' blend='18'/></Movie>", "display \"a\": blend mode above 17"},
      {"<Movie width='5' height='5'><Handler name='h'><Set value='handler:g'/></Handler></Movie>",
       "operand \"handler:g\" names no handler"},
      {"<Movie width='5' height='5'><Handler name='h'/><Handler name='h'/></Movie>",
       "a handler without a name or named twice"},
      {"<Movie width='5' height='5'><Handler name='h'><Array elements='int:1 int:2 int:3 int:4 int:5 int:6 int:7 "
       "int:8 int:9'/></Handler></Movie>",
       "handler \"h\": arrays take at most eight elements"},
      {"<Movie width='5' height='5'><Offers list='A'/><Offers list='B'/></Movie>", "a movie offers its methods once"},
      {"<Movie width='5' height='5'><Offers list='A' ready='17'/></Movie>",
       "a movie is ready at most 16 frames after its methods are offered"},
      {"<Movie width='5' height='5'><Class factory='true'/></Movie>", "a class without a name"},
      {"<Movie width='5' height='5'><Class name='a.BFactory' factory='true'/><Class name='a.BFactory'/></Movie>",
       "class \"a.BFactory\" is named twice"},
      {"<Movie width='5' height='5'><Handler name='h'><Jump to='nowhere'/></Handler></Movie>",
       "handler \"h\": label \"nowhere\" is unknown"},
      {"<Movie width='5' height='5'><Handler name='h'><Label name='a'/><Label name='a'/></Handler></Movie>",
       "handler \"h\": a label without a name or named twice"},
      {"<Movie width='5' height='5'><Handler name='h'><Label name='a'/></Handler>"
       "<Handler name='g'><Jump to='a'/></Handler></Movie>",
       "handler \"g\": label \"a\" is unknown"},
      {"<Movie width='5' height='5'><Handler name='h'><Jump/></Handler></Movie>",
       "handler \"h\": <Jump> goes to no label"},
      {"<Movie width='5' height='5'><Handler name='h'><Label name='a'/><BranchEqual a='int:1' to='a'/></Handler>"
       "</Movie>",
       "handler \"h\": <BranchEqual> compares a with b"},
      {"<Movie width='5' height='5'><Handler name='h'><Add b='int:1'/></Handler></Movie>",
       "handler \"h\": <Add> takes a and b"},
      {"<Movie width='5' height='5'><Handler name='h'><Add a='int:1' b='int:1' wrap='int:0 int:3' clamp='int:0 int:3'/>"
       "</Handler></Movie>",
       "handler \"h\": a step either wraps or clamps"},
      {"<Movie width='5' height='5'><Handler name='h'><Subtract a='int:1' b='int:1' wrap='int:0'/></Handler></Movie>",
       "handler \"h\": a range is its lowest and its highest value"},
      {"<Movie width='5' height='5'><Handler name='h'><Add a='int:1' b='int:1' clamp='int:0 int:1 int:2'/></Handler>"
       "</Movie>",
       "handler \"h\": a range is its lowest and its highest value"},
      {"<Movie width='5' height='5'><Handler name='h'><Add a='int:1' b='bogus'/></Handler></Movie>",
       "operand \"bogus\" is unknown"},
      {"<Movie width='5' height='5'><Handler name='h' registers='2'><Add dst='2' a='int:1' b='int:1'/></Handler>"
       "</Movie>",
       "handler 0 step 0 writes register 2 of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    // Both are made anew for each case, so a message or table left by one document cannot make the
    // next one pass.
    sui::MovieData d;
    std::string error;
    EXPECT_FALSE(UIMovieCompiler::Compile(c.xml, &d, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Labels, jumps, arithmetic with its ranges and indexed reads become the
// kit's steps: jumps go to their label's step, before or after them.
TEST(UIMovieCompiler, BranchesArithmeticAndIndexedReadsBecomeSteps) {
  // Labels take no step of their own, so the nine elements become seven steps. The label top
  // stands for the step after it, number 0, and end stands for the Index step, number 5. The first
  // branch therefore jumps forward to 5 and the Jump goes back to 0.
  const char* const xml = R"(<Movie width="5" height="5">
  <Handler name="h" params="1" registers="3">
    <Label name="top"/>
    <BranchEqual a="arg:0" b="str:Up" to="end"/>
    <Add dst="1" a="reg:1" b="int:1" wrap="int:0 reg:2"/>
    <Subtract dst="2" a="reg:2" b="num:0.5" clamp="int:0 int:9"/>
    <Add dst="1" a="reg:1" b="reg:2"/>
    <Jump to="top"/>
    <Label name="end"/>
    <Index dst="0" target="path:_root.items" index="reg:1"/>
    <Return value="reg:0"/>
  </Handler>
</Movie>)";
  sui::MovieData d;
  std::string error;
  ASSERT_TRUE(UIMovieCompiler::Compile(xml, &d, &error)) << error;
  ASSERT_EQ(d.handlers.size(), 1u);
  ASSERT_EQ(d.handlers[0].stepCount, 7u);
  using Op = sui::StepOp;
  const struct {
    Op op;
    // The range is 0 for a plain step, 1 for wrap and 2 for clamp. A range adds its two bounds to
    // the operands, so a ranged step has four operands (a, b, lowest, highest) and a plain one has
    // two.
    uint8_t dst, range, operands;
    // The step number a branch or jump goes to, and sui::kNone for the steps that simply run on.
    uint32_t target;
  } want[] = {
      {Op::BranchEqual, 0, 0, 2, 5},     {Op::Add, 1, 1, 4, sui::kNone}, {Op::Subtract, 2, 2, 4, sui::kNone},
      {Op::Add, 1, 0, 2, sui::kNone},    {Op::Jump, 0, 0, 0, 0},         {Op::GetIndex, 0, 0, 2, sui::kNone},
      {Op::Return, 0, 0, 1, sui::kNone},
  };
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // Steps of a movie lie in one table and a handler marks its own by firstStep, so a step is
    // found by adding to that and not by its bare number. Operands are found the same way through
    // firstOperand.
    const sui::StepRecord& step = d.steps[d.handlers[0].firstStep + i];
    EXPECT_EQ(step.op, static_cast<uint8_t>(want[i].op));
    EXPECT_EQ(step.dst, want[i].dst);
    EXPECT_EQ(step.range, want[i].range);
    EXPECT_EQ(step.operandCount, want[i].operands);
    EXPECT_EQ(step.target, want[i].target);
  }
  // The wrapping add's operands: a, b, then its lowest and highest.
  const sui::OperandRecord* wrap = d.operands.data() + d.steps[d.handlers[0].firstStep + 1].firstOperand;
  const uint8_t reg = static_cast<uint8_t>(sui::OperandKind::Register),
                num = static_cast<uint8_t>(sui::OperandKind::Int);
  EXPECT_EQ(wrap[0].kind, reg);
  EXPECT_EQ(wrap[1].kind, num);
  EXPECT_EQ(wrap[2].kind, num);
  EXPECT_EQ(wrap[2].value, 0u);
  EXPECT_EQ(wrap[3].kind, reg);
  // Bounds are operands like a and b, so they may be registers whose contents are known when the
  // step runs. The 2 here is the number of the register, not a highest value of 2.
  EXPECT_EQ(wrap[3].value, 2u);
  // The index step reads the array from `target` and the element from `index`.
  const sui::OperandRecord* index = d.operands.data() + d.steps[d.handlers[0].firstStep + 5].firstOperand;
  EXPECT_EQ(index[0].kind, static_cast<uint8_t>(sui::OperandKind::Path));
  // A path operand does not carry its text: its value is an index into the movie's strings.
  EXPECT_EQ(d.strings[index[0].value], "_root.items");
  EXPECT_EQ(index[1].kind, reg);
  EXPECT_EQ(index[1].value, 1u);
  // And the movie writes as version 2.
  const std::vector<uint8_t> bytes = sui::WriteMovie(d, &error);
  // WriteMovie answers a failure with an empty vector, so this has to hold before bytes[4] is
  // read.
  ASSERT_FALSE(bytes.empty()) << error;
  EXPECT_EQ(bytes[4], 2u);
}

TEST(UIMovieCompiler, IconDocumentsBecomeIconDataItems) {
  std::vector<StartupItem> items;
  std::string error;
  ASSERT_TRUE(UIMovieCompiler::IconItems(
      R"(<Icons><Icon name="A" texture="TexA"/><Icon name="B" texture="TexB" group="G"/></Icons>)", &items, &error))
      << error;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].typeName, "UserInterfaceIconData");
  EXPECT_EQ(items[0].group, "Project");
  EXPECT_EQ(items[0].tag, "uiicon");
  // {texture slot, group slot} and the texts after them; no group, no slot.
  const struct {
    // Refers into items, so that vector must not grow or be cleared while layouts is in use.
    const StartupItem& item;
    std::vector<std::pair<uint32_t, std::string>> slots;
  } layouts[] = {{items[0], {{0, "TexA"}}}, {items[1], {{0, "TexB"}, {4, "G"}}}};
  for (const auto& l : layouts) {
    ASSERT_EQ(l.item.block.slots.size(), l.slots.size()) << l.item.name;
    for (size_t i = 0; i < l.slots.size(); ++i) {
      EXPECT_EQ(l.item.block.slots[i].first, l.slots[i].first);
      // A slot in the block is a pair of offsets: where the slot lies, and where its text starts
      // in bytes. The expected pairs hold the text itself as second part, so the offset is
      // followed here. For the second icon, slot 4 must lead to "G". The texts are compared as C
      // strings, so they have to end in a zero byte.
      EXPECT_STREQ(reinterpret_cast<const char*>(l.item.block.bytes.data() + l.item.block.slots[i].second),
                   l.slots[i].second.c_str());
    }
  }
  EXPECT_TRUE(UIMovieCompiler::IsIconDocument("<Icons/>"));
  EXPECT_FALSE(UIMovieCompiler::IsIconDocument("<Movie/>"));
  const struct {
    const char* xml;
    const char* error;
  } bad[] = {{"<Icons><Icon texture='T'/></Icons>", "an icon without a name or a texture"},
             {"<Icons><Icon name='A'/></Icons>", "an icon without a name or a texture"},
             {"<Icons><Icon name='A' texture='T'/><Icon name='A' texture='U'/></Icons>", "icon \"A\" is named twice"},
             {"<Movie/>", "the root element is not <Icons>"}};
  for (const auto& c : bad) {
    std::vector<StartupItem> none;
    EXPECT_FALSE(UIMovieCompiler::IconItems(c.xml, &none, &error)) << c.xml;
    EXPECT_EQ(error, c.error);
    // In the case with two icons named A the first one is good and the fault shows at the second.
    // The list must still come back empty, so a refused document hands over no partial result.
    EXPECT_TRUE(none.empty());
  }
}

// The stand-in greeting movie on real bytes: document -> overlay -> the kit
// system's movie resource -> a view -> three frames on the recording device.
class UIMovieOverlay : public o3d_test::DeviceTest {
 protected:
  // Each stage uses the ones before it: the device is needed for the effect system and the depth
  // surface, and all three sizes and pointers must be in place before UIKitSystem::Initialise
  // takes params_. The recorder is installed ahead of the kit's start, so that start is recorded
  // as well.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(temp_.Made());
    sui::Install(&kitRecorder_);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // Resource paths are taken relative to this folder. The test writes its overlay under the
    // temporary folder and can then open it as plain "Win32/StandInUI".
    ResourceManager::Get()->rootFolder = root;
    UIKitSystem::RegisterMovieResourceType("GFx4");
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    // The depth surface, the application values below and the viewport set by the test share the
    // size 1280 by 720 and should be changed together.
    depth_ = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 1280, 720, kO3dUsageDepthStencil);
    params_.device = device;
    params_.effectSystem = effects_;
    params_.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params_);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
  }
  void TearDown() override {
    // The overlay is opened by the test body, so it is still null when a test stops before that
    // point. The kit system has to let go of it first, while UIKitSystem::Get() still returns the
    // system.
    if (overlay_ != nullptr) {
      UIKitSystem::Get()->ReleaseResourceObject(overlay_);
      overlay_->Release();
    }
    UIKitSystem::Shutdown();
    // The queue is run once more between the two shutdowns, so that work still waiting after the
    // kit system has gone can finish while the resource manager exists.
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    UIKitSystem::UnregisterMovieResourceType();
    depth_->Release();
    effects_->Release();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    // Checked after the releases above, so violations made while shutting down count too. The
    // recorder is a member of the fixture and has to be uninstalled before the fixture is
    // destroyed.
    EXPECT_TRUE(kitRecorder_.UnexpectedViolations().empty());
    sui::Install(nullptr);
    DeviceTest::TearDown();
  }

  sui::Recorder kitRecorder_;
  test_support::TempFolder temp_{"ui_movie_overlay_"};
  UIKitStartParams params_;
  o3dxEffectSystem* effects_ = nullptr;
  o3dSurface* depth_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(UIMovieOverlay, StandInHelloPlaysFromItsOverlay) {
  sui::MovieData data;
  std::string error;
  ASSERT_TRUE(UIMovieCompiler::Compile(ReadText(STANDIN_UI_SOURCE "/StandInHello.xml"), &data, &error)) << error;
  const std::string path = "Win32/StandInUI";
  std::filesystem::create_directories(temp_.Path() + "/Win32");
  ASSERT_TRUE(StartupPack::WriteOverlay(temp_.Path() + "/" + path,
                                        {UIMovieCompiler::MovieItem("StandInHello", sui::WriteMovie(data))}, &error))
      << error;
  overlay_ = ResourceSystem::OpenOverlay(oStringA(path.c_str()), nullptr);
  ASSERT_NE(overlay_, nullptr);
  ASSERT_TRUE(overlay_->RequestLoad(-1.0f));
  // State 1 is still loading and state 2 is loaded. The limit of 1000 rounds turns a load that
  // never ends into a failed assertion on the next line instead of a test that hangs.
  for (int i = 0; i < 1000 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay_->GetLoadState(), 2);
  UIKitSystem* kit = UIKitSystem::Get();
  kit->AddResourceObject(overlay_);

  std::unique_ptr<UIMovieView> view = kit->CreateMovieView("StandInHello.gfx", 1, 1);
  ASSERT_NE(view, nullptr);
  view->SetViewport(1280, 720);
  UIMovieView* views[] = {view.get()};
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(view->Advance(1.0f / 60));
    view->Capture();
    ASSERT_TRUE(view->DrawingEnabled());
    // Taken after Advance and Capture and renewed for each frame, so the count covers the draws of
    // one RenderDisplays call. The expected 8 is per frame, not a total for the three.
    const uint64_t mark = recorder.Mark();
    kit->RenderDisplays(device->GetBackBufferSurface(), depth_, views, 1, nullptr);
    size_t draws = 0;
    for (const sd3d::LogEntry& e : recorder.Entries(mark)) draws += e.call == sd3d::Call::DrawIndexed ? 1 : 0;
    // Panel, frame, icon, badge mask and badge, glow, the cached stripe and
    // its picture.
    EXPECT_EQ(draws, 8u);
  }
  // The listener ran on the advancing thread.
  sui::Value entered;
  ASSERT_TRUE(view->Movie()->GetVariable(&entered, "_root.panel.entered"));
  EXPECT_EQ(entered.ToText(), "true");
  EXPECT_EQ(kit->Hal()->Refusals(), 0u);
  // The view came from the kit system, so it goes before TearDown shuts that system down.
  view.reset();
}

}  // namespace

namespace {

TEST(UIMovieCompiler, DefinitionsBecomeMovieDefinitionItems) {
  // The two sounds take different ways: one with a position lands in the fixed sounds table at
  // that index, here 19, and one with an event is appended to extraSounds together with its event.
  // Flags may be written in hex, and a list's names are split at spaces.
  const std::string xml = R"(<Movie width="64" height="32">
  <Definition flags="0x80001" priority="20" soundSetting="2">
    <Sound position="19" name="ui_select"/>
    <Sound event="blip" name="ui_blip"/>
    <Corner x="0" y="0"/><Corner x="64" y="0"/><Corner x="0" y="32"/>
    <Triangle corners="0 1 2"/>
    <List index="1" names="SetTitle SetStatus"/>
  </Definition>
</Movie>)";
  UIMovieDefinition d;
  bool present = false;
  std::string error;
  ASSERT_TRUE(UIMovieCompiler::DefinitionOf(xml, "StandInHello", &d, &present, &error)) << error;
  ASSERT_TRUE(present);
  EXPECT_EQ(d.name, "StandInHello");
  EXPECT_EQ(d.flags, 0x80001u);
  EXPECT_EQ(d.priority, 20);
  EXPECT_EQ(d.soundSetting, 2);
  EXPECT_EQ(d.sounds[19], "ui_select");
  ASSERT_EQ(d.extraSounds.size(), 1u);
  EXPECT_EQ(d.extraSounds[0].second, "ui_blip");
  EXPECT_EQ(d.corners.size(), 3u);
  EXPECT_EQ(d.triangles.size(), 1u);
  // The list with index 1 in the document is the one kCoalescedNames selects, so this constant and
  // the number written in movie documents have to stay in step.
  EXPECT_EQ(d.lists[UIMovieDefinition::kCoalescedNames], (std::vector<std::string>{"SetTitle", "SetStatus"}));

  // The item holds the definition's bytes behind its 16-byte header.
  const StartupItem item = UIMovieCompiler::DefinitionItem(d, &error);
  EXPECT_EQ(item.typeName, "UIMovieDefinition");
  EXPECT_EQ(item.tag, "uimoviedef");
  EXPECT_EQ(item.group, "Project");
  // The size is unsigned, so taking 16 from a smaller block below would wrap to a huge length. The
  // assertion stops the test before that.
  ASSERT_GT(item.block.bytes.size(), 16u);
  UIMovieDefinition back;
  ASSERT_TRUE(UIMovieDefinition::Read(item.block.bytes.data() + 16, item.block.bytes.size() - 16, &back, &error));
  EXPECT_EQ(back.lists[1], d.lists[1]);

  // No definition: nothing, and no fault.
  EXPECT_TRUE(UIMovieCompiler::DefinitionOf(R"(<Movie width="1" height="1"/>)", "Bare", &d, &present, &error));
  EXPECT_FALSE(present);

  struct Case {
    const char* definition;
    // A fragment the message must contain, not the whole message. With a single corner declared,
    // "0 0" fails for having two indices instead of three, and "0 0 1" fails because corner 1 does
    // not exist.
    const char* reason;
  };
  const Case cases[] = {
      {R"(<Definition priority="70000"/>)", "priority"},
      {R"(<Definition flags="x"/>)", "flags"},
      {R"(<Definition><Sound position="29" name="a"/></Definition>)", "position"},
      {R"(<Definition><Sound name="a"/></Definition>)", "neither"},
      {R"(<Definition><Corner/><Triangle corners="0 0"/></Definition>)", "three corner"},
      {R"(<Definition><Corner/><Triangle corners="0 0 1"/></Definition>)", "corner index"},
      {R"(<Definition><List index="4" names="A"/></Definition>)", "index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    // The search below looks for a fragment, so an old message could satisfy it. The last case
    // looks for "index", which the "corner index" message of the case before it also contains.
    error.clear();
    EXPECT_FALSE(UIMovieCompiler::DefinitionOf(
        std::string("<Movie width=\"1\" height=\"1\">") + c.definition + "</Movie>", "Bad", &d, &present, &error));
    EXPECT_FALSE(present);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace

namespace {

using OffersKitAllocator = sui::HeapSysAllocator;

// A compiled <Offers> movie under a movie interface and its communication
// manager: the offered names become members, calls reach the recording
// listeners and the offering handlers, readiness follows `ready`.
TEST(UIMovieCompiler, OfferedMethodsBecomeListenersAndReadinessFollows) {
  // The recorder is a local, so the matching sui::Install(nullptr) at the end must run before it
  // goes out of scope.
  sui::Recorder recorder;
  sui::Install(&recorder);
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  OffersKitAllocator allocator;
  ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
  ASSERT_TRUE(UIValuePool::Create(128));
  const char* const xml = R"(<Movie width="16" height="16">
  <Offers list="SetTitle SetRows" ready="%"#/>
  <Handler name="onPing" params="1" offers="Ping">
    <Array dst="1" elements="arg:0 str:pong"/>
    <Call target="path:_root.natives" method="SendEventToGame" args="str:Pinged reg:1"/>
  </Handler>
</Movie>)";
  // Readiness 0 and 1 are both reached by a single advance, and 3 takes three. The last value also
  // switches the trace name on, so both forms of the trace text are covered.
  for (const uint32_t ready : {0u, 1u, 3u}) {
    SCOPED_TRACE(ready);
    std::string source = xml;
    // The document is a template: % stands for the number of frames and # for an optional trace
    // attribute. With 3 the element becomes ready="3" trace="Offers", and with 0 it is ready="0"
    // and nothing more.
    source.replace(source.find('%'), 1, std::to_string(ready));
    // Traced under the movie's name when the offer says so.
    const std::string prefix = ready == 3 ? "Offers." : "";
    source.replace(source.find('#'), 1, ready == 3 ? " trace=\"Offers\"" : "");
    sui::MovieData data;
    std::string error;
    ASSERT_TRUE(UIMovieCompiler::Compile(source, &data, &error)) << error;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), "offers.suim", states);
    UIMovieDefinition definition;
    definition.name = "Offers";
    // The interface is given a pointer to definition, which is declared first and so is destroyed
    // after it. Keep this order.
    UIMovieInterface target(1, &definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up the reference that came with new. The view goes on playing the movie and has to
    // hold a reference of its own by now, so this must not move above Create.
    def->Release();
    ASSERT_NE(view, nullptr);
    sui::Movie* kit = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(&target);
    // Both objects are about to be moved into target. Moving a unique_ptr leaves the object where
    // it is, so manager and kit stay usable until target.Unload().
    UICommunicationManager* manager = owned.get();
    target.Load(std::move(view), std::move(owned));
    ASSERT_TRUE(manager->Initialise(kit));
    ASSERT_TRUE(target.Open());
    UIRef<UIValueArray> rows = UIValueArray::Create(2);
    rows->Append(UIValue::MakeInt(4));
    rows->Append(UIValue::MakeText("four"));
    // The three calls are made before the movie has offered its methods. Invoke accepts them all
    // the same, and they reach the movie later in the order they were made.
    EXPECT_TRUE(target.Invoke("SetRows", std::move(rows)));
    UIRef<UIValueArray> ping = UIValueArray::Create(1);
    ping->Append(UIValue::MakeInt(7));
    EXPECT_TRUE(target.Invoke("Ping", std::move(ping)));
    // A null array stands for a call without arguments, which is why the SetTitle trace expected
    // below has a name and nothing after it.
    EXPECT_TRUE(target.Invoke("SetTitle", nullptr));
    const uint64_t mark = recorder.Mark();
    // The frame that offers, then `ready` frames to readiness; the first
    // advance runs the offering frame and one more.
    const uint32_t advances = ready == 0 ? 1 : ready;
    for (uint32_t frame = 0; frame < advances; ++frame) {
      EXPECT_FALSE(target.IsReadyForInvokes()) << frame;
      target.Advance(1 / 60.0f);
    }
    EXPECT_TRUE(target.IsReadyForInvokes());
    for (const char* name : {"SetTitle", "SetRows", "Ping"}) EXPECT_TRUE(target.HasMember(oSymbol(oStringA(name))));
    EXPECT_FALSE(target.HasMember(oSymbol(oStringA("Show"))));  // a subset: not offered
    target.Advance(1 / 60.0f);                                  // the flush
    std::vector<std::string> traces;
    for (const std::string& text : recorder.Texts(mark, {sui::Entry::Kit})) {
      // With a start position of 0, rfind can match at the beginning only, so this is a test for
      // the prefix. The recorder's kit entries hold other texts as well.
      if (text.rfind("trace(", 0) == 0) traces.push_back(text);
    }
    // SetRows comes before SetTitle, as they were invoked. Ping leaves no trace because the onPing
    // handler answers it in place of a recording listener.
    EXPECT_EQ(traces, (std::vector<std::string>{"trace(\"" + prefix + "SetRows\", 4, \"four\")",
                                                "trace(\"" + prefix + "SetTitle\")"}));
    std::vector<std::string> events;
    struct Listener final : UIInterfaceListener {
      Listener() { table.Register("Pinged", &Listener::Pinged); }
      const UIHandlerTable* Handlers() const override { return &table; }
      // The table holds plain functions, so the listener comes back through owner. For Ping with 7
      // the handler builds the array {7, "pong"} and sends it as Pinged, which is written down
      // here as "2 7 pong": count, number, text.
      static void Pinged(void* owner, const UIValueRef& v) {
        UIRef<UIValueArray> list = v->AsArray();
        auto* self = static_cast<Listener*>(owner);
        self->seen.push_back(std::to_string(list->Count()) + " " + std::to_string(list->At(0)->AsInt()) + " " +
                             list->At(1)->AsStringA().Text());
      }
      UIHandlerTable table;
      std::vector<std::string> seen;
    } listener;
    // Attached after the movie has already sent Pinged. The event still arrives, since events wait
    // in the interface until DeliverGameEvents hands them out.
    target.AttachListener(&listener);
    target.DeliverGameEvents();
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"2 7 pong"}));
    target.DetachListener(&listener);
    target.Unload();
  }
  // The interfaces, views and argument arrays of all three rounds are gone by now, so a count
  // above 0 means that a reference was kept somewhere. It has to be read before the pool is
  // destroyed.
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
  sui::System::Shutdown();
  oSymbolTable::ReleaseGlobal();
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
  sui::Install(nullptr);
}

}  // namespace

// A list movie as the front end's menus are written: up and down move its
// selection over three items, wrapping round or stopping at the ends as the
// movie says, and select sends "ItemSelected" with the selected item's id.
// Releases and other buttons leave the selection alone.
TEST(UIMovieCompiler, AListMovieMovesItsSelectionAndSendsTheSelectedId) {
  sui::Recorder recorder;
  sui::Install(&recorder);
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  OffersKitAllocator allocator;
  ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
  ASSERT_TRUE(UIValuePool::Create(128));
  // In onInputButton, register 0 is the selection and register 1 the last index, which is the
  // length less one: 2 for three items. That makes the range 0 to 2 with both ends included.
  // Register 2 holds the item, then its id, then the array that is sent. A button that matches no
  // branch meets a Return before the label up, and without it would run on and move the selection.
  const char* const xml = R"(<Movie width="16" height="16">
  <Offers list="" ready="0"/>
  <Handler name="init" frame="1" registers="4">
    <Object dst="1"/><Set target="reg:1" member="id" value="int:11"/>
    <Object dst="2"/><Set target="reg:2" member="id" value="int:22"/>
    <Object dst="3"/><Set target="reg:3" member="id" value="int:33"/>
    <Array dst="0" elements="reg:1 reg:2 reg:3"/>
    <Set target="path:_root" member="items" value="reg:0"/>
    <Set target="path:_root" member="selection" value="int:0"/>
  </Handler>
  <Handler name="onInputButton" params="2" registers="3" offers="OnInputButton">
    <BranchEqual a="arg:1" b="str:buttonDown" to="pressed"/>
    <Return/>
    <Label name="pressed"/>
    <Get dst="0" target="path:_root" member="selection"/>
    <Get dst="1" target="path:_root.items" member="length"/>
    <Subtract dst="1" a="reg:1" b="int:1"/>
    <BranchEqual a="arg:0" b="str:Up" to="up"/>
    <BranchEqual a="arg:0" b="str:Down" to="down"/>
    <BranchEqual a="arg:0" b="str:Select" to="select"/>
    <Return/>
    <Label name="up"/>
    <Subtract dst="0" a="reg:0" b="int:1" %="int:0 reg:1"/>
    <Jump to="keep"/>
    <Label name="down"/>
    <Add dst="0" a="reg:0" b="int:1" %="int:0 reg:1"/>
    <Label name="keep"/>
    <Set target="path:_root" member="selection" value="reg:0"/>
    <Return/>
    <Label name="select"/>
    <Index dst="2" target="path:_root.items" index="reg:0"/>
    <Get dst="2" target="reg:2" member="id"/>
    <Array dst="2" elements="reg:2"/>
    <Call target="path:_root.natives" method="SendEventToGame" args="str:ItemSelected reg:2"/>
  </Handler>
</Movie>)";
  // "^X": X released.
  const char* const presses = "Up Select ^Down Select Down Down Down Select Down Select Left Select";
  const struct {
    const char* range;
    std::vector<int32_t> selected;
  } cases[] = {
      {"wrap", {33, 33, 33, 11, 11}},
      {"clamp", {11, 11, 33, 33, 33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    std::string source = xml;
    // The mark stands for the name of the range attribute and occurs in both the up and the down
    // step, so it is replaced until none is left. The loop ends because neither "wrap" nor "clamp"
    // contains the mark.
    for (size_t at; (at = source.find('%')) != std::string::npos;) source.replace(at, 1, c.range);
    sui::MovieData data;
    std::string error;
    ASSERT_TRUE(UIMovieCompiler::Compile(source, &data, &error)) << error;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), "list.suim", states);
    UIMovieDefinition definition;
    definition.name = "List";
    UIMovieInterface target(1, &definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    ASSERT_NE(view, nullptr);
    sui::Movie* kit = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(&target);
    UICommunicationManager* manager = owned.get();
    target.Load(std::move(view), std::move(owned));
    ASSERT_TRUE(manager->Initialise(kit));
    ASSERT_TRUE(target.Open());
    // One advance runs the first frame, whose init handler fills items and selection, and with
    // ready="0" it also makes the interface ready. Buttons sent earlier would find no list to move
    // in.
    target.Advance(1 / 60.0f);
    ASSERT_TRUE(target.IsReadyForInvokes());
    struct Listener final : UIInterfaceListener {
      Listener() { table.Register("ItemSelected", &Listener::Selected); }
      const UIHandlerTable* Handlers() const override { return &table; }
      static void Selected(void* owner, const UIValueRef& v) {
        UIRef<UIValueArray> list = v->AsArray();
        // An event that is not an array of exactly one value is noted as -1. No item has that id,
        // so the comparison at the end fails instead of the event being lost or At(0) reading an
        // empty list.
        static_cast<Listener*>(owner)->seen.push_back(list && list->Count() == 1 ? list->At(0)->AsInt() : -1);
      }
      UIHandlerTable table;
      std::vector<int32_t> seen;
    } listener;
    target.AttachListener(&listener);
    const uint64_t mark = recorder.Mark();
    std::istringstream words(presses);
    std::string word;
    while (words >> word) {
      const bool released = word[0] == '^';
      // The pointer skips the ^ so that the symbol is the bare button name. The second argument is
      // 1 for a press and 2 for a release, and the movie sees a press as "buttonDown" in its
      // second parameter.
      EXPECT_TRUE(target.SendInputButton(oSymbol(oStringA(word.c_str() + (released ? 1 : 0))), released ? 2 : 1));
      target.Advance(1 / 60.0f);
      // Delivered after each word, so the ids are noted in the order of the presses.
      target.DeliverGameEvents();
    }
    EXPECT_EQ(listener.seen, c.selected);
    // No step of the movie faulted.
    for (const std::string& text : recorder.Texts(mark, {sui::Entry::Kit})) {
      EXPECT_EQ(text.rfind("script ", 0), std::string::npos) << text;
    }
    target.DetachListener(&listener);
    target.Unload();
  }
  // Both rounds have unloaded their interfaces, so a value still alive here is a leaked reference.
  // The steps below then undo the set-up, with the recorder checked and removed last.
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
  sui::System::Shutdown();
  oSymbolTable::ReleaseGlobal();
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
  sui::Install(nullptr);
}
