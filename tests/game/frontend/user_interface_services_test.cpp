#include "game/frontend/user_interface_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "engine/graphics/scene_colour_copy_node.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_render_node.h"
#include "frontend_fixture.h"
#include "game/frontend/user_interface_component.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace {

using frontend_test::FrontEndTest;

class UserInterfaceServicesTest : public FrontEndTest {};

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(UserInterfaceServicesTest, TheUiIsMissingUntilSetUpWithItsStartUpInterfaces) {
  UserInterfaceServices idle;
  EXPECT_EQ(idle.DisplayToken(), 0u);
  EXPECT_FALSE(idle.IsUiReady());
  EXPECT_TRUE(idle.IsUiMissing());
  EXPECT_EQ(idle.AcquireInterface("Screen"), nullptr);
  idle.Frame(1 / 60.0f);  // nothing to run
  EXPECT_TRUE(idle.ShutdownStep());

  ASSERT_NO_FATAL_FAILURE(MakeUi({"MouseCursor", "LoadingSpinner", "MenuBackground", "Unknown"}));
  EXPECT_TRUE(ui->IsUiReady());
  EXPECT_FALSE(ui->IsUiMissing());
  EXPECT_EQ(ui->StartupInterfaceCount(), 4u);  // a name without a movie holds nothing
  EXPECT_TRUE(ui->IsInterfaceAcquired("MouseCursor"));
  EXPECT_FALSE(ui->IsInterfaceAcquired("Unknown"));
}

TEST_F(UserInterfaceServicesTest, NamedInterfacesAreDroppedAFrameAfterTheirLastReleaseUnlessClosing) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  UIMovieInterface* movie = ui->AcquireInterface("Screen");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(ui->AcquireInterface("Screen"), movie);
  ui->ReleaseInterface("Screen");
  Frame();
  EXPECT_TRUE(ui->IsInterfaceAcquired("Screen"));
  EXPECT_EQ(ui->Manager()->Find("Screen"), movie);

  // The last release while the movie plays its close: kept until it ends.
  movie->Open();
  Frame();
  movie->SetShown(true);
  movie->Close();
  ui->ReleaseInterface("Screen");
  EXPECT_FALSE(ui->IsInterfaceAcquired("Screen"));
  Frame();
  Frame();
  EXPECT_EQ(ui->Manager()->Find("Screen"), movie);
  movie->SetShown(false);
  Frame();
  EXPECT_EQ(ui->Manager()->Find("Screen"), nullptr);

  // A release without an acquisition stays at 0 and drops nothing else.
  UIMovieInterface* again = ui->AcquireInterface("Screen");
  ui->ReleaseInterface("Screen");
  ui->ReleaseInterface("Screen");
  EXPECT_EQ(ui->AcquireInterface("Screen"), again);
  EXPECT_TRUE(ui->IsInterfaceAcquired("Screen"));
  ui->ReleaseInterface("Screen");
}

TEST_F(UserInterfaceServicesTest, CursorRequestsAreCountedAndTheModeFollowsTheHardwareSetting) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  bool hardware = true;
  ui->SetHardwareCursorSetting(&hardware);
  ui->ReleaseMouseCursor();  // nothing requested: stays at 0
  EXPECT_EQ(ui->CursorRequests(), 0);
  ui->RequestMouseCursor();
  ui->RequestMouseCursor();
  EXPECT_TRUE(ui->IsCursorShown());
  EXPECT_TRUE(ui->SystemCursorShown());
  EXPECT_EQ(ui->MouseCursorMovie(), nullptr);  // the system cursor never opens the movie
  ui->ReleaseMouseCursor();
  EXPECT_TRUE(ui->IsCursorShown());

  // The setting changes while the cursor shows: the movie cursor within a frame.
  hardware = false;
  Frame();
  EXPECT_EQ(ui->CursorMode(), 1);
  EXPECT_FALSE(ui->SystemCursorShown());
  ASSERT_NE(ui->MouseCursorMovie(), nullptr);
  EXPECT_TRUE(ui->MouseCursorMovie()->IsOpen());
  EXPECT_TRUE(ui->IsCursorShown());

  ui->ReleaseMouseCursor();
  EXPECT_FALSE(ui->IsCursorShown());
  EXPECT_FALSE(ui->MouseCursorMovie()->IsOpen());
  ui->ReleaseMouseCursor();
  EXPECT_EQ(ui->CursorRequests(), 0);
  ui->RequestMouseCursor();  // counts from 0 again: shows
  EXPECT_TRUE(ui->MouseCursorMovie()->IsOpen());
}

TEST_F(UserInterfaceServicesTest, TheSpinnerShowsTheTextOfTheHighestPriorityRequest) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  SpinnerRequest low{oStringA("Low"), 1, false};
  SpinnerRequest high{oStringA("High"), 5, true};
  SpinnerRequest equal{oStringA("Equal"), 5, false};
  ui->AddSpinnerRequest(&low);
  EXPECT_EQ(ui->ShownSpinnerRequest(), &low);
  ASSERT_NE(ui->LoadingSpinner(), nullptr);
  EXPECT_TRUE(ui->LoadingSpinner()->IsOpen());
  Frame();  // the movie loads; the proxy is made at the next change
  ui->AddSpinnerRequest(&high);
  ui->AddSpinnerRequest(&equal);  // after the first of its priority: no change
  EXPECT_EQ(ui->ShownSpinnerRequest(), &high);
  ASSERT_EQ(ui->SpinnerRequests().size(), 3u);
  EXPECT_EQ(ui->SpinnerRequests()[1], &equal);
  std::vector<std::string> calls = Frame();
  EXPECT_TRUE(Has(calls, "LoadingSpinner.ShowText(High,true)")) << calls.size();
  EXPECT_FALSE(Has(calls, "LoadingSpinner.ShowText(Equal,false)"));

  ui->RemoveSpinnerRequest(&low);  // not the first: nothing sent
  EXPECT_TRUE(Frame().size() <= 1u);
  ui->RemoveSpinnerRequest(&high);
  EXPECT_EQ(ui->ShownSpinnerRequest(), &equal);
  calls = Frame();
  EXPECT_TRUE(Has(calls, "LoadingSpinner.ShowText(Equal,false)"));
  ui->RemoveSpinnerRequest(&equal);
  calls = Frame();
  EXPECT_TRUE(Has(calls, "LoadingSpinner.HideText()"));
  EXPECT_EQ(ui->ShownSpinnerRequest(), nullptr);
  EXPECT_FALSE(ui->LoadingSpinner()->IsOpen());
}

TEST_F(UserInterfaceServicesTest, TheMenuBackgroundOpensTheFrameAfterItsFirstRequestAndClosesAfterItsLast) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  loader.log.members.insert("SetImage");
  EXPECT_FALSE(ui->SetMenuBackgroundImage("img://Res:Nebula"));  // no background yet
  ui->SetImage(oStringA("img://Res:Early"));                     // dropped
  ui->RequestMenuBackground();
  ui->RequestMenuBackground();
  EXPECT_EQ(ui->MenuBackground(), nullptr);
  EXPECT_FALSE(Has(Frame(), "MenuBackground.SetImage(img://Res:Early)"));
  ASSERT_NE(ui->MenuBackground(), nullptr);
  EXPECT_TRUE(ui->MenuBackground()->IsOpen());
  Frame();  // loaded: the proxy can be made
  EXPECT_TRUE(ui->SetMenuBackgroundImage("img://Res:Nebula"));
  EXPECT_TRUE(ui->WaitForUiJobs());
  EXPECT_TRUE(Has(Frame(), "MenuBackground.SetImage(img://Res:Nebula)"));
  // The interface's image operation sends the counted path the same way.
  IUserInterface* asInterface = ui.get();
  asInterface->SetImage(oStringA("img://Res:Dust"));
  EXPECT_TRUE(ui->WaitForUiJobs());
  EXPECT_TRUE(Has(Frame(), "MenuBackground.SetImage(img://Res:Dust)"));
  ui->ReleaseMenuBackground();
  Frame();
  EXPECT_NE(ui->MenuBackground(), nullptr);
  ui->ReleaseMenuBackground();
  ui->ReleaseMenuBackground();  // one too many: stays at 0
  EXPECT_EQ(ui->MenuBackgroundRequests(), 0);
  EXPECT_NE(ui->MenuBackground(), nullptr);
  Frame();
  EXPECT_EQ(ui->MenuBackground(), nullptr);
}

// A background still requested when the owner shuts down is dropped and not
// made again by the frames that close the movies, so the shutdown ends
// with nothing held.
TEST_F(UserInterfaceServicesTest, TheOwnersShutdownDropsTheMenuBackgroundForGoodThoughStillRequested) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  ui->RequestMenuBackground();
  Frame();
  ASSERT_NE(ui->MenuBackground(), nullptr);
  ui->CloseBindings();
  EXPECT_EQ(ui->MenuBackground(), nullptr);
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) {
    Frame();
    EXPECT_EQ(ui->MenuBackground(), nullptr);
  }
  EXPECT_TRUE(ui->ShutdownStep());
  EXPECT_EQ(ui->MenuBackgroundRequests(), 1);  // the activity's, released when it goes
  ui->ReleaseMenuBackground();
}

TEST_F(UserInterfaceServicesTest, AViewportGoesToEveryMovieOrToThoseOfOneName) {
  UserInterfaceServices none;
  IUserInterface* idle = &none;
  UIViewport viewport;
  viewport.width = 640;
  viewport.height = 360;
  EXPECT_FALSE(idle->SendToNamedMovies("Screen", viewport));  // no manager
  idle->BroadcastToMovies(viewport);

  ASSERT_NO_FATAL_FAILURE(MakeUi({"MouseCursor"}));
  UIMovieInterface* screen = ui->AcquireInterface("Screen");
  ASSERT_NE(screen, nullptr);
  UIMovieInterface* cursor = ui->Manager()->Find("MouseCursor");
  ASSERT_NE(cursor, nullptr);
  Frame();
  Frame();  // both loaded and advancing

  ui->BroadcastToMovies(viewport);
  Frame();
  EXPECT_EQ(screen->AppliedViewport(), viewport);
  EXPECT_EQ(cursor->AppliedViewport(), viewport);

  UIViewport named = viewport;
  named.x = 100;
  named.width = 320;
  named.scale = 0.5f;
  EXPECT_TRUE(ui->SendToNamedMovies("SCREEN", named));  // names match without case
  EXPECT_FALSE(ui->SendToNamedMovies("Missing", named));
  EXPECT_FALSE(ui->SendToNamedMovies(nullptr, named));
  Frame();
  // The fixture's movies are shown at their own size: the full window at
  // scale 1.
  EXPECT_EQ(screen->AppliedViewport(), UIAppliedViewport(screen->Definition(), named));
  EXPECT_EQ(screen->AppliedViewport().width, 320);
  EXPECT_EQ(cursor->AppliedViewport(), viewport);
  ui->ReleaseInterface("Screen");
}

struct CountingListener final : IUIFrameListener {
  void OnUIFrame(float seconds) override {
    ++calls;
    last = seconds;
    if (leaveWith != nullptr) leaveWith->RemoveFrameListener(this);
  }
  int calls = 0;
  float last = 0;
  UserInterfaceServices* leaveWith = nullptr;
};

TEST_F(UserInterfaceServicesTest, FrameListenersScrollAndKeptMoviesAndTheShutdownThatWaitsForThem) {
  ASSERT_NO_FATAL_FAILURE(MakeUi({"MouseCursor"}));
  CountingListener stays, leaves;
  leaves.leaveWith = ui.get();
  ui->AddFrameListener(&leaves);
  ui->AddFrameListener(&stays);
  const float rates[4] = {0.25f, -0.5f, 10.0f, 0.0f};
  ui->SetScrollRates(rates);
  for (int i = 0; i < 6; ++i) ui->Frame(0.5f);
  EXPECT_EQ(leaves.calls, 1);
  EXPECT_EQ(stays.calls, 6);
  EXPECT_FLOAT_EQ(stays.last, 0.5f);
  EXPECT_FLOAT_EQ(ui->ScrollOffsets()[0], 0.75f);
  EXPECT_FLOAT_EQ(ui->ScrollOffsets()[1], 0.5f);
  EXPECT_FLOAT_EQ(ui->ScrollOffsets()[2], 0.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(ui->ScrollOffsets()[i], 0.0f);
    EXPECT_LT(ui->ScrollOffsets()[i], 1.0f);
  }

  // A kept movie outlives its last holder until shutdown.
  UIMovieInterface* movie = ui->AcquireInterface("Screen");
  ui->KeepMovie(movie);
  ui->KeepMovie(movie);  // kept once
  ui->ReleaseInterface("Screen");
  EXPECT_TRUE(ui->IsInterfaceAcquired("Screen"));
  EXPECT_EQ(ui->Host()->HeldCount("Screen"), 1);
  Frame();
  EXPECT_TRUE(ui->HasKeptMovies());
  EXPECT_EQ(ui->Manager()->Find("Screen"), movie);

  // Shutdown waits while a start-up interface is held, and the graphics
  // manager's teardown with it.
  EXPECT_FALSE(ui->ShutdownStep());
  EXPECT_TRUE(ui->IsClosingMovies());
  ui->CloseBindings();
  EXPECT_EQ(ui->StartupInterfaceCount(), 0u);
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) Frame();
  EXPECT_LE(frames, 3);
  EXPECT_FALSE(ui->HasKeptMovies());
  EXPECT_FALSE(ui->IsUiReady());
  EXPECT_TRUE(ui->ShutdownStep());
  EXPECT_FALSE(ui->IsClosingMovies());
  EXPECT_FALSE(ui->HasPendingJobs());
}

// Each background scroll hands the wrapped offsets and the companion (the
// menu background draw, listening for the "MenuBackground" picture) to the
// graphics manager; the shutdown withdraws the companion from the UI
// render node and destroys it before the manager.
TEST_F(UserInterfaceServicesTest, TheBackgroundScrollHandsItsOffsetsAndTheMenuBackgroundDrawToTheGraphicsManager) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  UIMenuBackgroundDraw* companion = ui->Companion();
  ASSERT_NE(companion, nullptr);
  EXPECT_NE(ui->Manager()->NamedResources().Find(oSymbol(UIMenuBackgroundDraw::kPictureName)), nullptr);
  graphics_test::NullGraphicsManager graphics;
  IGraphicsManager* found = nullptr;
  ui->SetGraphicsManagerLookup([&found] { return found; });
  const float rates[4] = {0.5f, 0.0f, 0.75f, -0.25f};
  ui->SetScrollRates(rates);
  ui->Frame(1.0f);
  EXPECT_TRUE(graphics.backgroundDraws.empty()) << "no graphics manager: nothing handed over";
  found = &graphics;
  ui->Frame(1.0f);
  ui->Frame(1.0f);
  ASSERT_EQ(graphics.backgroundDraws.size(), 2u);
  const std::array<float, 4> expected[] = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.25f, 0.25f}};
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(graphics.backgroundDraws[f].draw, companion);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(graphics.backgroundDraws[f].offsets[i], expected[f][i]) << i;
  }

  RenderPipeline pipeline(nullptr, nullptr);
  UIRenderNode node(&pipeline, 1024);
  ui->SetRenderNode(&node);
  EXPECT_EQ(ui->Manager()->RenderSide(), &node) << "the own-size movies are drawn in the node";
  node.SubmitBackground(companion);
  ui->CloseBindings();
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) Frame();
  EXPECT_FALSE(ui->IsUiReady());
  EXPECT_EQ(ui->Companion(), nullptr);
  EXPECT_EQ(node.SubmittedBackground(), nullptr) << "withdrawn before it went";
  ui->SetRenderNode(nullptr);
}

// The pipeline's pictures the UI keeps by name: a name registered again
// takes the new source, dropping a source forgets it under every name.
TEST_F(UserInterfaceServicesTest, ThePipelinesPicturesAreKeptByNameUntilTheirSourceIsDropped) {
  struct Picture final : ISceneTextureSource {
    bool IsAvailable() const override { return true; }
    o3dTexture* GetCopyTexture() const override { return nullptr; }
  } aux, other;
  UserInterfaceServices services;
  const oSymbol auxName(oStringA("SecondViewSceneTexture")), otherName(oStringA("Other"));
  EXPECT_EQ(services.SceneTexture(auxName), nullptr);
  services.RegisterSceneTexture(auxName, &other);
  services.RegisterSceneTexture(auxName, &aux);
  services.RegisterSceneTexture(otherName, &aux);
  services.RegisterSceneTexture(otherName, nullptr);  // ignored
  EXPECT_EQ(services.SceneTexture(auxName), &aux);
  EXPECT_EQ(services.SceneTexture(otherName), &aux);
  services.UnregisterSceneTexture(&other);  // no longer registered: nothing changes
  EXPECT_EQ(services.SceneTexture(auxName), &aux);
  services.UnregisterSceneTexture(&aux);
  EXPECT_EQ(services.SceneTexture(auxName), nullptr);
  EXPECT_EQ(services.SceneTexture(otherName), nullptr);
}

// Game code calls movies from any thread while the manager's jobs advance
// them on the job threads: every call arrives, once.
TEST_F(UserInterfaceServicesTest, EightThreadsInvokingWhileTheManagerAdvancesLoseNoCall) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  auto* screen = new UIInterfaceRef(ui.get(), "Screen");
  screen->Open();
  for (int i = 0; i < 20 && !screen->IsReady(); ++i) Frame();
  ASSERT_TRUE(screen->IsReady());
  UIMovieInterface* movie = screen->Interface();
  Frame();
  constexpr int kThreads = 8, kEach = 150;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      started.fetch_add(1);
      for (int i = 0; i < kEach; ++i) {
        UIRef<UIValueArray> args = UIValueArray::Create(1);
        args->Append(UIValue::MakeText(std::to_string(t * kEach + i).c_str()));
        movie->Invoke("SetTitle", std::move(args));
      }
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  size_t arrived = 0;
  auto count = [&](const std::vector<std::string>& calls) {
    for (const std::string& call : calls) arrived += call.rfind("Screen.SetTitle(", 0) == 0 ? 1 : 0;
  };
  for (int frame = 0; frame < 30; ++frame) count(Frame());
  for (std::thread& thread : threads) thread.join();
  for (int frame = 0; frame < 100 && movie->RunListLength() + movie->PendingLength() > 0; ++frame) count(Frame());
  count(Frame());
  EXPECT_EQ(arrived, static_cast<size_t>(kThreads * kEach));
  screen->Close();
  screen->Release();
}

// A job on the manager's queue that runs until the test lets it finish.
struct HeldJob final : JobDescriptor {
  HeldJob() : JobDescriptor("HeldUiJob", 0) {}
  void Run(void*) override {
    while (!finish.load()) std::this_thread::yield();
  }
  std::atomic<bool> finish{false};
};

TEST_F(UserInterfaceServicesTest, ANoticeTakenOffByItsIdChangesTheTextOnlyWhenItWasShown) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  SpinnerRequest first{oStringA("Docking"), 3, true, 7};
  SpinnerRequest second{oStringA("Refuelling"), 2, false, 8};
  SpinnerRequest twin{oStringA("Twin"), 1, false, 8};
  ui->AddSpinnerRequest(&first);
  Frame();  // the movie loads
  ui->AddSpinnerRequest(&second);
  ui->AddSpinnerRequest(&twin);
  Frame();
  ui->RemoveNotice(99);  // not listed
  EXPECT_EQ(ui->SpinnerRequests().size(), 3u);
  ui->RemoveNotice(8);  // the first of its id only, not shown
  ASSERT_EQ(ui->SpinnerRequests().size(), 2u);
  EXPECT_EQ(ui->SpinnerRequests()[1], &twin);
  EXPECT_EQ(ui->ShownSpinnerRequest(), &first);
  EXPECT_FALSE(Has(Frame(), "LoadingSpinner.ShowText(Refuelling,false)"));
  ui->RemoveNotice(7);  // the shown one: the next shows
  EXPECT_TRUE(Has(Frame(), "LoadingSpinner.ShowText(Twin,false)"));
  ui->RemoveNotice(8);  // the last: hidden and closed
  EXPECT_TRUE(Has(Frame(), "LoadingSpinner.HideText()"));
  EXPECT_FALSE(ui->LoadingSpinner()->IsOpen());

  ui->AddId(4);
  ui->AddId(2);
  ui->AddId(4);
  EXPECT_EQ(ui->Ids(), (std::vector<int32_t>{4, 2, 4}));
}

TEST_F(UserInterfaceServicesTest, ShutdownAnswersNotYetWhileAManagerJobIsUnfinished) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  JobQueue* queue = ui->Manager()->Queue();
  ASSERT_NE(queue, nullptr);
  HeldJob job;
  ASSERT_TRUE(queue->PostJob(&job, 0));
  const uint32_t fence = queue->CloseBatch();
  struct Finish {
    HeldJob& job;
    ~Finish() { job.finish = true; }
  } finishOnExit{job};
  // Frame after frame, without blocking: the manager stays.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(ui->ShutdownStep());
    EXPECT_TRUE(ui->IsUiReady());
    EXPECT_TRUE(ui->HasPendingJobs());
  }
  job.finish = true;
  ASSERT_TRUE(queue->WaitForFence(fence, 0));
  EXPECT_FALSE(ui->HasPendingJobs());
  EXPECT_TRUE(ui->ShutdownStep());
  EXPECT_FALSE(ui->IsUiReady());
}

struct StubHolder final : IUIMovieHolder {
  void LetGo() override {}
};

TEST_F(UserInterfaceServicesTest, ARegisteredMovieIsCurrentUntilTheLastOneLeaves) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  StubHolder a, b;
  EXPECT_FALSE(ui->HasCurrentRegistryEntry());
  ui->RegisterMovie(&a);
  ui->RegisterMovie(&b);
  ui->UnregisterMovie(&a);
  EXPECT_TRUE(ui->HasCurrentRegistryEntry());
  ui->UnregisterMovie(&b);
  EXPECT_FALSE(ui->HasCurrentRegistryEntry());
}

// A window and a view whose hit points come back shifted by 10 in x.
struct TestView final : IUIHitTestView {
  bool WindowSize(int32_t* w, int32_t* h) const override {
    *w = width;
    *h = height;
    return window;
  }
  float Aspect() const override { return aspect; }
  oMatrix44 ViewTransform() const override { return view; }
  UIVector3 FromView(const UIVector3& p) const override { return UIVector3{p.x + 10.0f, p.y, p.z}; }
  bool window = true;
  int32_t width = 800, height = 600;
  float aspect = 1.0f;
  oMatrix44 view = oMatrix44::Identity();
};

TEST_F(UserInterfaceServicesTest, AWindowPointHitsTheCursorMovieThroughTheView) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  UIVector3 result;
  const oMatrix44 identity = oMatrix44::Identity();
  EXPECT_FALSE(ui->HitTestMovie(400, 300, identity, &result));  // no window known
  TestView view;
  ui->SetHitTestView(&view);
  EXPECT_FALSE(ui->HitTestMovie(400, 300, identity, &result));  // no cursor movie yet

  UIMovieInterface* cursor = ui->AcquireInterface("MouseCursor");
  ASSERT_NE(cursor, nullptr);
  // A triangle at depth 2: x >= -0.5, y >= -0.5, x + y <= 1.
  const float uv[2] = {0, 0};
  cursor->HitMesh().SetTriangles(
      {UIHitTriangle::FromCorners({-0.5f, -0.5f, 2}, {1.5f, -0.5f, 2}, {-0.5f, 1.5f, 2}, uv, uv, uv)});
  ASSERT_TRUE(ui->HitTestMovie(400, 300, identity, &result));  // the window's centre
  EXPECT_FLOAT_EQ(result.x, 10.0f);
  EXPECT_FLOAT_EQ(result.y, 0.0f);
  EXPECT_FLOAT_EQ(result.z, 2.0f);
  // (0.5, 0.5) at depth 1 reaches (1, 1) at depth 2: no hit.
  EXPECT_FALSE(ui->HitTestMovie(600, 150, identity, &result));
  // A wide aspect brings y in: (0.125, 0.125) at depth 1.
  view.aspect = 4.0f;
  ASSERT_TRUE(ui->HitTestMovie(450, 150, identity, &result));
  EXPECT_FLOAT_EQ(result.x, 10.25f);
  EXPECT_FLOAT_EQ(result.y, 0.25f);

  // The view's own transform: a shift of 0.75 in x moves the centre's ray
  // off the triangle, and a point a quarter left of the centre back on.
  view.aspect = 1.0f;
  view.view.translation = oVector4(0.75f, 0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(ui->HitTestMovieAt(400, 300, &result));
  ASSERT_TRUE(ui->HitTestMovieAt(200, 300, &result));
  EXPECT_FLOAT_EQ(result.x, 10.5f);

  // No window, a window of no size and an aspect of 0 answer no hit
  // rather than dividing by them.
  struct Case {
    bool window;
    int32_t width, height;
    float aspect;
  };
  const Case faults[] = {{false, 800, 600, 1.0f}, {true, 0, 600, 1.0f},
                         {true, 800, 0, 1.0f},    {true, -800, 600, 1.0f},
                         {true, 800, 600, 0.0f},  {true, 800, 600, std::numeric_limits<float>::quiet_NaN()}};
  for (const Case& c : faults) {
    SCOPED_TRACE(testing::Message() << c.window << " " << c.width << "x" << c.height << " aspect " << c.aspect);
    view.window = c.window;
    view.width = c.width;
    view.height = c.height;
    view.aspect = c.aspect;
    result = UIVector3{7, 7, 7};
    EXPECT_FALSE(ui->HitTestMovie(400, 300, identity, &result));
    EXPECT_FALSE(ui->HitTestMovieAt(400, 300, &result));
    EXPECT_FLOAT_EQ(result.x, 7.0f);
  }
  ui->SetHitTestView(nullptr);
  ui->ReleaseInterface("MouseCursor");
}

TEST_F(UserInterfaceServicesTest, ThePointerSourcePlacesThePointerOnAMovieInTheSceneThroughTheViewsRay) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  UIMovieInterface* panel = ui->AcquireInterface("MouseCursor");
  ASSERT_NE(panel, nullptr);
  // A panel at depth 2 from x, y = -1 to 1, the whole movie on it (v down).
  const float uv00[2] = {0, 0}, uv10[2] = {1, 0}, uv01[2] = {0, 1}, uv11[2] = {1, 1};
  panel->HitMesh().SetTriangles({UIHitTriangle::FromCorners({-1, 1, 2}, {1, 1, 2}, {-1, -1, 2}, uv00, uv10, uv01),
                                 UIHitTriangle::FromCorners({1, 1, 2}, {1, -1, 2}, {-1, -1, 2}, uv10, uv11, uv01)});
  const UIMouseInput& pointer = ui->Manager()->InputRouting().pointer;
  UIPointerState at;
  at.present = true;
  struct Case {
    const char* what;
    float x, y;  // across the window
    float u, v;
  };
  const Case cases[] = {
      {"the centre", 0.5f, 0.5f, 0.5f, 0.5f},
      {"a quarter in", 0.375f, 0.375f, 0.25f, 0.25f},
      {"the top left corner", 0.25f, 0.25f, 0.0f, 0.0f},
      {"off the panel", 0.5f, 0.1f, -1, -1},  // (0, 0.8) at depth 1 is (0, 1.6) at 2
  };
  auto place = [&](float x, float y) {
    at.x = x;
    at.y = y;
    return pointer.PlaceOn(panel, at);
  };
  // No window yet: no ray, so nowhere on the panel.
  EXPECT_EQ(place(0.5f, 0.5f).x, -1.0f);
  TestView view;  // 800 x 600, aspect 1, the identity transform
  ui->SetHitTestView(&view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UIPointerState placed = place(c.x, c.y);
    EXPECT_NEAR(placed.x, c.u, 1e-5f);
    EXPECT_NEAR(placed.y, c.v, 1e-5f);
  }
  // The ray is the one the window hit test uses, the aspect dividing y.
  view.aspect = 0.75f;
  UIVector3 origin{5, 5, 5}, direction;
  ASSERT_TRUE(ui->PointerRayAt(0.25f, 0.25f, &origin, &direction));
  EXPECT_FLOAT_EQ(origin.z, 0.0f);
  EXPECT_FLOAT_EQ(direction.x, -0.5f);
  EXPECT_FLOAT_EQ(direction.y, 0.5f / 0.75f);
  view.aspect = 0.0f;
  EXPECT_FALSE(ui->PointerRayAt(0.25f, 0.25f, &origin, &direction));
  ui->SetHitTestView(nullptr);
  ui->ReleaseInterface("MouseCursor");
}

TEST(HardwareCursorSetting, TheSettingsStoreChoosesTheCursorAndItsAbsenceMeansTheSystemCursor) {
  EXPECT_TRUE(ReadHardwareCursorSetting(nullptr));
  struct Case {
    const char* text;
    bool hardware;
  };
  const Case cases[] = {
      {"<Settings/>", true},
      {"<Settings><HardwareCursor>false</HardwareCursor></Settings>", false},
      {"<Settings><HardwareCursor>0</HardwareCursor></Settings>", false},
      {"<Settings HardwareCursor=\"FALSE\"/>", false},
      {"<Settings><HardwareCursor>true</HardwareCursor></Settings>", true},
      {"<Settings><HardwareCursor>perhaps</HardwareCursor></Settings>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument store;
    oStringA error;
    ASSERT_TRUE(store.Parse(oStringA(c.text), &error)) << error.Text();
    EXPECT_EQ(ReadHardwareCursorSetting(&store), c.hardware);
  }
}

}  // namespace

namespace ui_name_map_test {

using frontend_test::FrontEndTest;

class UserInterfaceNameMapTest : public FrontEndTest {};

TEST_F(UserInterfaceNameMapTest, ARenamedMovieIsFoundAndReleasedUnderItsNewName) {
  UserInterfaceServices idle;
  idle.RenameEntry(0, "Nowhere");  // no manager: nothing to rename
  idle.RegisterName(0, "Nowhere");

  ASSERT_NO_FATAL_FAILURE(MakeUi({"MouseCursor"}));
  ScaleformManager* manager = ui->Manager();
  std::vector<uint32_t> heard;
  manager->SetNameMapListener([&heard](uint32_t id) { heard.push_back(id); });
  UIMovieInterface* screen = manager->Acquire("Screen");
  ASSERT_NE(screen, nullptr);
  const uint32_t id = screen->Id();

  ui->RenameEntry(id, "Renamed");
  EXPECT_EQ(manager->Find("Renamed"), screen);
  EXPECT_EQ(manager->Find("Screen"), nullptr);
  EXPECT_EQ(manager->NameMapChanges(), 1u);
  EXPECT_EQ(heard, std::vector<uint32_t>{id});

  // Refused: an unknown id, an empty name, a name another movie holds.
  ui->RenameEntry(id + 100, "Other");
  ui->RenameEntry(id, "");
  ui->RenameEntry(id, "MouseCursor");
  EXPECT_NE(manager->Find("MouseCursor"), screen);
  EXPECT_EQ(manager->NameMapChanges(), 1u);

  // The last release under the new name leaves no entry behind.
  const size_t before = manager->InterfaceCount();
  manager->Release("Renamed");
  EXPECT_EQ(manager->Find("Renamed"), nullptr);
  EXPECT_EQ(manager->InterfaceCount(), before - 1);
  Frame();
  Frame();
}

TEST_F(UserInterfaceNameMapTest, TheSecondRegistryAndTheListenerMapKeepTheLatestPerKey) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  ui->RegisterName(7, "First");
  ui->RegisterName(7, "Second");
  ui->RegisterName(8, "");
  EXPECT_STREQ(ui->Manager()->RegisteredName(7).Text(), "Second");
  EXPECT_TRUE(ui->Manager()->RegisteredName(8).IsEmpty());

  UIInterfaceListener a;
  UIInterfaceListener b;
  ui->SetListener(3, &a);
  ui->SetListener(3, &b);
  EXPECT_EQ(ui->ListenerOf(3), &b);
  EXPECT_EQ(ui->ListenerOf(4), nullptr);
}

struct CursorWindowRequests final : IUiWindowRequests, IUiWindowProvider {
  void Request(oWindow* window, int32_t kind, uint32_t flags, uintptr_t setting) override {
    EXPECT_EQ(window, ProviderWindow());
    EXPECT_EQ(flags, 0u);
    sent.push_back({kind, setting});
  }
  oWindow* ProviderWindow() const override { return reinterpret_cast<oWindow*>(const_cast<char*>(storage)); }
  uintptr_t ProviderSetting() const override { return 77; }
  alignas(16) char storage[16] = {};
  std::vector<std::pair<int32_t, uintptr_t>> sent;
};

TEST_F(UserInterfaceNameMapTest, TheSystemCursorIsBroughtUpOverTheGameWindowAndTheMovieNeverTouchesIt) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  CursorWindowRequests window;
  ui->SetCursorWindow(&window, &window);
  bool hardware = true;
  ui->SetHardwareCursorSetting(&hardware);
  Frame();
  ui->RequestMouseCursor();
  using Sent = std::vector<std::pair<int32_t, uintptr_t>>;
  EXPECT_EQ(window.sent, (Sent{{IUiWindowRequests::kBringUp, 77}}));
  EXPECT_EQ(ui->MouseCursorMovie(), nullptr);

  // To the movie cursor: the window's cursor is taken away, the movie opens.
  hardware = false;
  Frame();
  EXPECT_EQ(window.sent, (Sent{{IUiWindowRequests::kBringUp, 77}, {IUiWindowRequests::kTakeAway, 0}}));
  ASSERT_NE(ui->MouseCursorMovie(), nullptr);
  EXPECT_TRUE(ui->MouseCursorMovie()->IsOpen());
  ui->ReleaseMouseCursor();
  EXPECT_EQ(window.sent.size(), 2u);  // the movie cursor closes without the window
}

TEST_F(UserInterfaceNameMapTest, TheOwnersShutdownHidesTheCursorAndTheSettingNoLongerBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  bool hardware = false;
  ui->SetHardwareCursorSetting(&hardware);
  Frame();
  ui->RequestMouseCursor();
  ASSERT_NE(ui->MouseCursorMovie(), nullptr);
  EXPECT_TRUE(ui->MouseCursorMovie()->IsOpen());
  ui->CloseBindings();
  EXPECT_FALSE(ui->IsCursorShown());
  EXPECT_EQ(ui->CursorMode(), 0);
  EXPECT_EQ(ui->MouseCursorMovie(), nullptr);
  hardware = true;
  Frame();
  hardware = false;
  Frame();
  EXPECT_EQ(ui->MouseCursorMovie(), nullptr);  // no cursor movie made while shutting down
  EXPECT_FALSE(ui->SystemCursorShown());
  ui->ReleaseMouseCursor();
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) Frame();
  EXPECT_TRUE(ui->ShutdownStep());
}

}  // namespace ui_name_map_test
