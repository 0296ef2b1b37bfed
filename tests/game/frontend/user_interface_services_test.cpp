#include "game/frontend/user_interface_services.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui_movie_interface.h"
#include "frontend_fixture.h"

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
  EXPECT_EQ(screen->AppliedViewport(), named);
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

  // Shutdown waits while a start-up interface is held.
  EXPECT_FALSE(ui->ShutdownStep());
  ui->OnOwnerShutdown();
  EXPECT_EQ(ui->StartupInterfaceCount(), 0u);
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) Frame();
  EXPECT_LE(frames, 3);
  EXPECT_FALSE(ui->HasKeptMovies());
  EXPECT_FALSE(ui->IsUiReady());
  EXPECT_TRUE(ui->ShutdownStep());
}

}  // namespace
