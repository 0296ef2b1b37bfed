// When the watcher asks for a picture and what it is called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/clientshots/client_shots.h"
#include "tools/clientshots/screen_shot_watcher.h"

namespace screen_shot_watcher_test {

// Feeds scripted frames to a ScreenShotWatcher and checks which of them give a shot and what its
// files are called; two smaller tests check the file-name and frame-list parsing. Each case is the
// whole life of one watcher: its rows go in one after another, the log text first, then the state
// and the open movies. The watcher carries its shot number, the movie order and the unfinished log
// line from row to row, so moving or dropping a row changes what the later ones expect.
struct Frame {
  std::string state;
  // Order matters only when a movie first appears: a later row listing the same two movies swapped
  // is no change, and BasicMenu still names the shot.
  std::vector<std::string> open;
  const char* picture;  // the shot after this frame ("": none)
  // Compared only in rows that expect a picture.
  const char* tree;
  const char* log = "";   // the log's text the frame wrote
  const char* line = "";  // the awaited text the shot was taken at
};

struct Case {
  const char* what;
  std::vector<uint32_t> frames;  // empty: screen changes, or the lines
  std::vector<Frame> run;
  // Rows that await no text leave it out. With frames given as well, the frames decide.
  std::vector<std::string> lines = {};
};

TEST(ScreenShotWatcherTest, ShotsFollowTheScreensOrTheGivenFrames) {
  const std::vector<std::string> none;
  const std::vector<std::string> title = {"MenuBackground", "BasicMenu"};
  // The leading number counts shots, not frames: a change in row 1 is shot in row 3 as "01-", one
  // in row 4 in row 6 as "02-". With awaited A, B, C, the line "A then B" reaches only A; "B\nC\n"
  // then reaches both others and gives one shot, whose line is the last text, "C".
  const Case cases[] = {
      {"a change is shot once, two frames after it shows, named by the newest movie",
       {},
       {{"Title", title, "", ""},
        {"Title", title, "", ""},
        {"Title", title, "01-Title-BasicMenu.png", "01-BasicMenu.txt"},
        {"Title", title, "", ""},
        {"Title", title, "", ""}}},
      {"nothing is shot while no movie is open, however long it lasts",
       {},
       {{"Boot", none, "", ""}, {"Boot", none, "", ""}, {"Boot", none, "", ""}, {"Boot", none, "", ""}}},
      {"a change inside the two frames starts the count again",
       {},
       {{"Title", {"MenuBackground"}, "", ""},
        {"Title", {"MenuBackground"}, "", ""},
        {"Title", title, "", ""},
        {"Title", title, "", ""},
        {"Title", title, "01-Title-BasicMenu.png", "01-BasicMenu.txt"}}},
      {"a new state with the same movies is a change; the order keeps the first opening",
       {},
       {{"Title", title, "", ""},
        {"Title", {"BasicMenu", "MenuBackground"}, "", ""},
        {"Title", title, "01-Title-BasicMenu.png", "01-BasicMenu.txt"},
        {"Options", title, "", ""},
        {"Options", title, "", ""},
        {"Options", title, "02-Options-BasicMenu.png", "02-BasicMenu.txt"}}},
      {"a movie that closes leaves the order, and the one below names the next shot",
       {},
       {{"Quit", {"MenuBackground", "BasicMenu", "DialogBox"}, "", ""},
        {"Quit", {"MenuBackground", "BasicMenu", "DialogBox"}, "", ""},
        {"Quit", {"MenuBackground", "BasicMenu", "DialogBox"}, "01-Quit-DialogBox.png", "01-DialogBox.txt"},
        {"Quit", title, "", ""},
        {"Quit", title, "", ""},
        {"Quit", title, "02-Quit-BasicMenu.png", "02-BasicMenu.txt"}}},
      {"given frames are shot exactly, whatever is open or changing",
       {3, 1},
       {{"Boot", none, "01-Boot-none.png", "01-none.txt"},
        {"Title", title, "", ""},
        {"Options", title, "02-Options-BasicMenu.png", "02-BasicMenu.txt"},
        {"Options", title, "", ""}}},
      {"names from the data become plain file-name parts",
       {},
       {{"../up", {"a/b c"}, "", ""},
        {"../up", {"a/b c"}, "", ""},
        {"../up", {"a/b c"}, "01-___up-a_b_c.png", "01-a_b_c.txt"}}},
      {"awaited lines are shot after the frame whose log ended them, the log cut anywhere",
       {},
       {{"Boot", none, "", "", "{1} Total St"},
        {"Boot", none, "01-Boot-none.png", "01-none.txt", "ars: 5\r\n{2} Total Mass", "Total Stars: "},
        {"Menu", title, "", "", ": 7\r\n{3} the report is wr"},
        {"Menu", title, "", ""},
        {"Menu", title, "02-Menu-BasicMenu.png", "02-BasicMenu.txt", "itten\r\n", "report is written"},
        {"Menu", title, "", "", "{4} the report is written\r\n"}},
       {"Total Stars: ", "report is written"}},
      {"a text counts only in a line after the previous text's; texts reached in one frame share its shot",
       {},
       {{"Boot", none, "", "", "B first\n"},
        {"Boot", none, "01-Boot-none.png", "01-none.txt", "A then B\n", "A"},
        {"Boot", none, "02-Boot-none.png", "02-none.txt", "B\nC\n", "C"},
        {"Boot", none, "", "", "C\n"}},
       {"A", "B", "C"}},
      {"given frames win over awaited lines",
       {2},
       {{"Boot", none, "", "", "A\n"}, {"Boot", none, "01-Boot-none.png", "01-none.txt"}},
       {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenShotWatcher watcher(c.frames, c.lines);
    for (size_t i = 0; i < c.run.size(); ++i) {
      const Frame& f = c.run[i];
      // The log goes in before the frame ends, so a line finished in this frame is shot in this
      // frame and not one later.
      watcher.LogText(f.log);
      // Frames count from 1: the given list {3, 1} shoots the first and third rows, in running
      // order.
      const std::optional<ScreenShot> shot = watcher.AfterFrame(static_cast<uint32_t>(i + 1), f.state, f.open);
      if (f.picture[0] == '\0') {
        // The message is evaluated only when the check fails, so an empty shot is never
        // dereferenced here.
        EXPECT_FALSE(shot.has_value()) << "frame " << i + 1 << ": " << shot->PictureName();
        continue;
      }
      // Fatal, as the checks below dereference the shot.
      ASSERT_TRUE(shot.has_value()) << "frame " << i + 1;
      EXPECT_EQ(shot->frame, i + 1);
      EXPECT_EQ(shot->PictureName(), f.picture);
      EXPECT_EQ(shot->TreeName(), f.tree);
      EXPECT_EQ(shot->line, f.line);
    }
    if (watcher.WatchesLines()) {
      // By the end of a run each awaited text must have been reached, which leaves no next one to
      // point at.
      EXPECT_EQ(watcher.AwaitedLine(), nullptr) << *watcher.AwaitedLine();
    }
  }
}

TEST(ScreenShotWatcherTest, EmptyNamesAreNone) {
  EXPECT_EQ(FileNamePart(""), "none");
  // Letters, digits, "_" and "-" stay as they are.
  EXPECT_EQ(FileNamePart("Title_2-b"), "Title_2-b");
}

TEST(ClientShotsFrameListTest, OnlyListsOfPositiveFrameNumbersAreRead) {
  struct Row {
    const char* text;
    std::vector<uint32_t> frames;  // empty: refused
  };
  // One bad entry refuses the whole list, as "5,0" shows. "1234567890" would fit in 32 bits and is
  // refused all the same.
  const Row rows[] = {{"10", {10}}, {"10,60,600", {10, 60, 600}},
                      {"", {}},     {"0", {}},
                      {"5,0", {}},  {"1,,2", {}},
                      {"10,", {}},  {",10", {}},
                      {"-1", {}},   {"1 2", {}},
                      {"x", {}},    {"1234567890", {}}};
  for (const Row& row : rows) {
    // The leftover 99 shows that an accepted list replaces the old content and a refused one
    // clears it.
    std::vector<uint32_t> frames = {99};
    EXPECT_EQ(ClientShots::ParseFrameList(row.text, &frames), !row.frames.empty()) << row.text;
    EXPECT_EQ(frames, row.frames) << row.text;
  }
}

}  // namespace screen_shot_watcher_test
