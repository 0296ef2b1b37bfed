/*
 * Checks message boxes that answer by themselves, and platform calls that report failure for
 * services this platform does not offer. Show picks the configured button if the box has it and
 * the first button otherwise, and writes the box and its answer to standard error. The configured
 * answer and the interactive flag are process-wide, so the fixture puts both back after each test.
 */
#include "src/core/app/platform_main_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "src/core/diagnostics/interactive_debugging.h"
#include "src/core/text/string.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An index of -1 means that no answer is configured.
    MessageBox::SetConfiguredAnswer(-1);
    InteractiveDebuggingFlag = 1;
  }
};

TEST_F(MessageBoxTest, NewBoxAndClamping) {
  MessageBox box("text");
  EXPECT_EQ(box.ButtonCount(), 0);
  EXPECT_EQ(box.DefaultButton(), -1);
  EXPECT_EQ(box.Icon(), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(box.GetButton(i).kind, kMessageBoxNoButton);
    EXPECT_STREQ(box.GetButton(i).label, "");
  }
  box.SetButtonCount(5);
  EXPECT_EQ(box.ButtonCount(), 3);
  box.SetButton(7, kMessageBoxYes, "x");  // ignored
  box.SetButton(0, kMessageBoxYes, "a label much longer than thirty-one characters");
  // Text that is too long is cut rather than refused: labels keep 31 characters and titles 255.
  EXPECT_EQ(std::strlen(box.GetButton(0).label), 31u);
  const std::string longTitle(400, 't');
  box.SetTitle(longTitle.c_str());
  EXPECT_EQ(std::strlen(box.Title()), 255u);
}

TEST_F(MessageBoxTest, KindNames) {
  const char* names[] = {"OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore", "ERROR", "ERROR", "ERROR"};
  // Kinds 0 to 6 have names; a value on either side of that range gives "ERROR" instead of reading
  // past the table.
  for (int32_t kind = 0; kind < 10; ++kind) EXPECT_STREQ(MessageBoxKindName(kind), names[kind]) << kind;
  EXPECT_STREQ(MessageBoxKindName(-1), "ERROR");
}

TEST_F(MessageBoxTest, AnswersTheConfiguredOrFirstButtonAtOnce) {
  InteractiveDebuggingFlag = 0;
  struct Case {
    int32_t buttons;
    int32_t kinds[3];
    int32_t configured;
    int32_t answer;
  };
  // The configured answer is a zero-based button index, not a kind. With Yes and No shown, 1
  // answers No, while 2 is out of range and falls back to Yes. A box with no buttons answers OK.
  // The 9s fill slots that are not shown.
  const Case cases[] = {
      {0, {9, 9, 9}, -1, kMessageBoxOk},
      {1, {kMessageBoxRetry, 9, 9}, -1, kMessageBoxRetry},
      {2, {kMessageBoxYes, kMessageBoxNo, 9}, -1, kMessageBoxYes},
      {2, {kMessageBoxYes, kMessageBoxNo, 9}, 1, kMessageBoxNo},
      {3, {kMessageBoxAbort, kMessageBoxRetry, kMessageBoxIgnore}, 2, kMessageBoxIgnore},
      {2, {kMessageBoxYes, kMessageBoxNo, 9}, 2, kMessageBoxYes},  // not shown: the first
  };
  for (const Case& c : cases) {
    MessageBox::SetConfiguredAnswer(c.configured);
    MessageBox box("Something happened.");
    box.SetTitle("Test");
    box.SetButtonCount(c.buttons);
    // With a null label the kind alone decides the button; the printing test shows such a button
    // under its kind's name.
    for (int32_t i = 0; i < c.buttons; ++i) box.SetButton(i, c.kinds[i], nullptr);
    EXPECT_EQ(box.Show(), c.answer) << c.buttons << " " << c.configured;
  }
  EXPECT_EQ(ShowMessage("Title", "Plain"), kMessageBoxOk);
  EXPECT_EQ(ShowMessageWithButton("Title", "One", kMessageBoxCancel), kMessageBoxCancel);
  EXPECT_EQ(ShowMessageWithIcon("Title", "Icon", kMessageBoxIconWarning, kMessageBoxNo), kMessageBoxNo);
}

TEST_F(MessageBoxTest, PrintsTitleTextAndButtonLabelsToStandardError) {
  InteractiveDebuggingFlag = 0;
  MessageBox::SetConfiguredAnswer(1);
  MessageBox box("Save the game?");
  box.SetTitle("Quit");
  box.SetButtonCount(2);
  box.SetButton(0, kMessageBoxYes, "Save");
  box.SetButton(1, kMessageBoxNo, nullptr);
  ::testing::internal::CaptureStderr();
  const int32_t answer = box.Show();
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kMessageBoxNo);
  EXPECT_NE(out.find("Quit"), std::string::npos);
  EXPECT_NE(out.find("Save the game?"), std::string::npos);
  EXPECT_NE(out.find("[1] Save"), std::string::npos);
  // Printed numbers start at 1 and configured indexes at 0, so the configured 1 is the button
  // printed as [2].
  EXPECT_NE(out.find("[2] No"), std::string::npos);
  EXPECT_NE(out.find("-> No"), std::string::npos);
}

TEST_F(MessageBoxTest, NeverWaitsWhenStdinIsNoTerminal) {
  // The flag is set, but standard input is a pipe nobody writes to.
  InteractiveDebuggingFlag = 1;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  // The write end stays open until after the join, so a read would block rather than see end of
  // file. That the join returns at all shows that nothing was read.
  dup2(fds[0], STDIN_FILENO);
  std::atomic<int32_t> answer{-1};
  std::thread shower([&]() { answer.store(ShowMessageWithButton("T", "no wait", kMessageBoxIgnore)); });
  shower.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(answer.load(), kMessageBoxIgnore);
}

TEST(PlatformServicesTest, RegistryIsAbsentAndShellOpenFails) {
  oStringA value("kept");
  uint32_t size = 0x100;
  EXPECT_FALSE(ReadRegistryString(&value, kRegistryLocalMachine, "Software\\Key", "Value", &size));
  // A failed read leaves both the caller's string and the size untouched.
  EXPECT_STREQ(value.Text(), "kept");
  EXPECT_EQ(size, 0x100u);
  EXPECT_EQ(OpenWithShell("readme.txt"), kShellOpenFailed);
  EXPECT_EQ(OpenWithShell(nullptr), kShellOpenFailed);
  EXPECT_GE(CpuSimdLevel(), 2);  // every 64-bit processor has SSE2
}

}  // namespace
