#include "tools/uimovie/ui_movie_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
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

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  ASSERT_EQ(d.displays.size(), 3u);
  EXPECT_EQ(d.displays[1].parent, 0u);  // nested displays name their parent
  EXPECT_EQ(d.displays[1].mask, 2u);    // masks resolve after every display
  EXPECT_EQ(d.displays[2].kind, 3u);
  EXPECT_EQ(d.fills[0].colour, 0xFF102030u);
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_EQ(d.images[0].pixels, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  // The listener's handler and the first frame's handler that adds it.
  ASSERT_EQ(d.handlers.size(), 2u);
  ASSERT_EQ(d.frameActions.size(), 1u);
  EXPECT_EQ(d.frameActions[0].handler, 1u);
}

TEST(UIMovieCompiler, MalformedDocumentsAreRefused) {
  const struct {
    const char* xml;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    sui::MovieData d;
    std::string error;
    EXPECT_FALSE(UIMovieCompiler::Compile(c.xml, &d, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The stand-in greeting movie on real bytes: document -> overlay -> the kit
// system's movie resource -> a view -> three frames on the recording device.
class UIMovieOverlay : public o3d_test::DeviceTest {
 protected:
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
    ResourceManager::Get()->rootFolder = root;
    UIKitSystem::RegisterMovieResourceType("GFx4");
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    depth_ = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 1280, 720, kO3dUsageDepthStencil);
    params_.device = device;
    params_.effectSystem = effects_;
    params_.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params_);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
  }
  void TearDown() override {
    if (overlay_ != nullptr) {
      UIKitSystem::Get()->ReleaseResourceObject(overlay_);
      overlay_->Release();
    }
    UIKitSystem::Shutdown();
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    UIKitSystem::UnregisterMovieResourceType();
    depth_->Release();
    effects_->Release();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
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
  view.reset();
}

}  // namespace

namespace {

TEST(UIMovieCompiler, DefinitionsBecomeMovieDefinitionItems) {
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
  EXPECT_EQ(d.lists[UIMovieDefinition::kCoalescedNames], (std::vector<std::string>{"SetTitle", "SetStatus"}));

  // The item holds the definition's bytes behind its 16-byte header.
  const StartupItem item = UIMovieCompiler::DefinitionItem(d, &error);
  EXPECT_EQ(item.typeName, "UIMovieDefinition");
  EXPECT_EQ(item.tag, "uimoviedef");
  EXPECT_EQ(item.group, "Project");
  ASSERT_GT(item.block.bytes.size(), 16u);
  UIMovieDefinition back;
  ASSERT_TRUE(UIMovieDefinition::Read(item.block.bytes.data() + 16, item.block.bytes.size() - 16, &back, &error));
  EXPECT_EQ(back.lists[1], d.lists[1]);

  // No definition: nothing, and no fault.
  EXPECT_TRUE(UIMovieCompiler::DefinitionOf(R"(<Movie width="1" height="1"/>)", "Bare", &d, &present, &error));
  EXPECT_FALSE(present);

  struct Case {
    const char* definition;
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
    error.clear();
    EXPECT_FALSE(UIMovieCompiler::DefinitionOf(
        std::string("<Movie width=\"1\" height=\"1\">") + c.definition + "</Movie>", "Bad", &d, &present, &error));
    EXPECT_FALSE(present);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
