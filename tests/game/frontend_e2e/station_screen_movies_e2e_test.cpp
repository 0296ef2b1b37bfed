// The docked station's screens over the real stand-in movies of the built
// "StandInUI" overlay: each movie is held through the station's menu host,
// as the screens hold it, played by the UI services over the UI kit and the
// job workers. A screen finds its proxy only when its movie offers every
// method the screen calls; without it every call the screen makes is
// dropped. Each call through the proxy reaches the movie (its trace), and
// the last reference's release closes the movie ("UIClosed").
//
// Frames are counted, never timed: each wait runs frames until its event,
// with a frame limit only as a hang guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_standin_definitions.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/user_interface_services.h"
#include "game/stations/modules/station_menu_host.h"
#include "game/stationservices/outfitting_interaction.h"
#include "game/stationservices/shipyard_interaction.h"
#include "game/stationservices/station_interaction.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace {

// The hang guard of every wait: ten seconds of frames.
constexpr int kFrameGuard = 600;

class StationScreenMoviesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    arena = true;
    files = oFileSystem::StartUp(true);
    symbols = oSymbolTable::Acquire() != nullptr;
    resources = ResourceSystem::Init(64);
    ASSERT_TRUE(files && symbols && resources);
    const std::filesystem::path overlayFile = std::filesystem::absolute(STANDIN_UI_OVERLAY).lexically_normal();
    ASSERT_TRUE(std::filesystem::exists(overlayFile)) << overlayFile;
    oStringA root;
    NormalisePath(root, oStringA((overlayFile.parent_path().generic_string() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    UIKitSystem::RegisterMovieResourceType("GFx4");
    LanguageTable::RegisterResourceType();
    UIStandInDefinitionSource::RegisterResourceType();
    UIIconData::RegisterResourceType();
    types = true;

    UIKitStartParams params;
    params.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    kit = true;
    overlay = ResourceSystem::OpenOverlay(oStringA(overlayFile.stem().c_str()), nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->RequestLoad(-1.0f));
    for (int i = 0; i < 10000 && overlay->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2);
    UIKitSystem::Get()->AddResourceObject(overlay);
    overlayAdded = true;
    formatter = std::make_unique<UINumberFormatter>();
    formatter->Install(nullptr, nullptr);
    jobs = JobSystem::Init(4);
    ASSERT_TRUE(jobs);
    ASSERT_GT(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);

    ui = std::make_unique<UserInterfaceServices>();
    ui->SetDisplayToken(1);
    ASSERT_TRUE(ui->Setup(&definitions, nullptr, 1280, 720, {}, nullptr, formatter.get()));
    host = std::make_unique<StationMenuHost>(ui.get());
  }

  void TearDown() override {
    host.reset();
    if (ui != nullptr) {
      ui->CloseBindings();
      for (int i = 0; i < kFrameGuard && !ui->ShutdownStep(); ++i) Frame();
      EXPECT_TRUE(ui->ShutdownStep());
      ui.reset();
    }
    if (jobs) JobSystem::Shutdown();
    formatter.reset();
    if (overlayAdded) UIKitSystem::Get()->ReleaseResourceObject(overlay);
    if (kit) UIKitSystem::Shutdown();
    if (overlay != nullptr) overlay->Release();
    if (resources) {
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      ResourceSystem::Shutdown();
    }
    if (types) {
      UIKitSystem::UnregisterMovieResourceType();
      LanguageTable::UnregisterResourceType();
      UIStandInDefinitionSource::UnregisterResourceType();
      UIIconData::UnregisterResourceType();
    }
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
    if (arena) ResourceArena::Stop();
    sui::Install(nullptr);
  }

  void Frame() {
    ui->Frame(1 / 60.0f);
    ui->WaitForUiJobs();
  }
  template <class Done>
  bool FrameUntil(Done done) {
    for (int i = 0; i < kFrameGuard && !done(); ++i) Frame();
    return done();
  }
  // Whether the kit traced a call of that name since the mark.
  bool Traced(uint64_t mark, const std::string& name) const {
    const std::string start = "trace(\"" + name + "\"";
    for (const std::string& text : recorder.Texts(mark, {sui::Entry::Kit})) {
      if (text.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  sui::Recorder recorder;
  bool arena = false, files = false, symbols = false, resources = false, types = false, kit = false, jobs = false;
  bool overlayAdded = false;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<UINumberFormatter> formatter;
  UIStandInDefinitionSource definitions;
  std::unique_ptr<UserInterfaceServices> ui;
  std::unique_ptr<StationMenuHost> host;
};

// A screen's movie, the proxy its screen asks for, and one call the screen
// makes with the name the movie traces it under.
struct ScreenCase {
  const char* movie;
  std::function<UIMovieProxy*(UIInterfaceRef&)> proxy;
  const char* method;
  std::function<UIValueRef()> value;
  const char* traced;
  // A station screen's movie takes the host's input switch; a dialog not.
  bool inputSwitch = true;
};

TEST_F(StationScreenMoviesTest, EachScreenFindsItsProxyAndItsCallsReachTheMovie) {
  const ScreenCase cases[] = {
      {"StationMenu", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<StationMenuProxy>(); }, "SwitchPanel",
       [] { return UIValue::MakeInt(3); }, "StationMenu.SwitchPanel"},
      {"StationMenu", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<StationMenuProxy>(); },
       "SetTransparantWaitState", [] { return UIValue::MakeBool(true); }, "StationMenu.SetTransparantWaitState"},
      {"TradeCargoMenu", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<MarketScreenProxy>(); },
       "SetBlackMarket", [] { return UIValue::MakeBool(true); }, "TradeCargoMenu.SetBlackMarket"},
      {"ShipShop", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<ShipyardScreenProxy>(); }, "SetCredits",
       [] { return UIValue::MakeString("1,000 CR"); }, "ShipShop.SetCredits"},
      {"ShipyardMenu", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<OutfittingScreenProxy>(); },
       "UpdateNotify", [] { return UIValue::MakeInt(1); }, "ShipyardMenu.UpdateNotify"},
      // The outfitting screen's dialog: the list dialog's methods.
      {"DialogBox", [](UIInterfaceRef& m) -> UIMovieProxy* { return m.GetProxy<ListDialogProxy>(); },
       "SetCountdownTime", [] { return UIValue::MakeFloat(-1.0f); }, "SetCountdownTime", false},
  };
  ASSERT_TRUE(ui->IsUiReady());
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + "." + c.method);
    const oSymbol name{oStringA(c.movie)};
    host->AddMovieReference(name);
    ASSERT_TRUE(FrameUntil([&] { return host->IsMovieReady(name); })) << "the movie never became ready";
    UIInterfaceRef* movie = host->GetMovie(name);
    ASSERT_NE(movie, nullptr);
    UIMovieProxy* proxy = c.proxy(*movie);
    ASSERT_NE(proxy, nullptr) << "the movie lacks a method its screen calls";
    if (c.inputSwitch) {
      EXPECT_TRUE(movie->AreMembersReady(UIMethodLists::kGameFlowInputEnable));
    }
    ASSERT_TRUE(FrameUntil([&] { return movie->Interface()->IsShown(); })) << "the movie never said UIOpened";

    const uint64_t mark = recorder.Mark();
    ASSERT_TRUE(proxy->Invoke(c.method, c.value()));
    EXPECT_TRUE(FrameUntil([&] { return Traced(mark, c.traced); }));

    UIMovieInterface* shown = movie->Interface();
    host->ReleaseMovieReference(name);
    EXPECT_TRUE(FrameUntil([&] { return !shown->IsShown(); })) << "the movie never said UIClosed";
  }
}

}  // namespace
