/*
 * Exercises a board of text lines that are added, changed, read and removed by id, from one thread
 * and from several. Ids are handed out in rising order and stay used after a removal, so a stale
 * id fails and never reaches a newer line. An optional observer, given as a function with a user
 * pointer, is told of new text after the board's lock is released.
 */
#include "src/core/app/status_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns the board's copy into standard strings so that whole contents compare in one step. The
// check is an EXPECT because a fatal gtest assertion can't be used in a function that returns a
// value.
std::vector<std::string> Lines(const StatusLineBoard& board) {
  oArray<oStringA> lines;
  EXPECT_TRUE(board.CopyLines(lines));
  std::vector<std::string> out;
  for (const oStringA& line : lines) out.emplace_back(line.Text());
  return out;
}

TEST(StatusLineBoard, IdsCountUpFromZeroAndAreNeverReused) {
  StatusLineBoard board;
  EXPECT_EQ(board.AddLine("first"), 0u);
  EXPECT_EQ(board.AddLine("second"), 1u);
  EXPECT_EQ(board.AddLine(oStringA()), 2u);  // an empty line is a line
  EXPECT_TRUE(board.RemoveLine(1));
  EXPECT_EQ(board.AddLine("fourth"), 3u);  // the removed id stays used
  // Counts the lines still present, not the ids given: four added less one removed.
  EXPECT_EQ(board.LineCount(), 3u);
  EXPECT_EQ(Lines(board), (std::vector<std::string>{"first", "", "fourth"}));

  EXPECT_TRUE(board.SetLine(2, "third"));
  oStringA text;
  ASSERT_TRUE(board.GetLine(2, text));
  EXPECT_STREQ(text.Text(), "third");

  // Ids that name no line: removed, never given, or past the last one.
  for (uint32_t id : {1u, 4u, StatusLineBoard::kNoLine}) {
    // Id 1 was removed and id 4 is the next one the board would give. Each call must refuse them,
    // and a failed GetLine must leave the caller's string as it was.
    SCOPED_TRACE(id);
    EXPECT_FALSE(board.SetLine(id, "x"));
    EXPECT_FALSE(board.RemoveLine(id));
    oStringA untouched("kept");
    EXPECT_FALSE(board.GetLine(id, untouched));
    EXPECT_STREQ(untouched.Text(), "kept");
  }
  EXPECT_EQ(Lines(board), (std::vector<std::string>{"first", "third", "fourth"}));
}

TEST(StatusLineBoard, ConcurrentUsersGetDistinctIds) {
  StatusLineBoard board;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&board, &ids, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const uint32_t id = board.AddLine(oStringA::FromFormat("%d", t));
        ids[t].push_back(id);
        board.SetLine(id, oStringA::FromFormat("%d:%d", t, i));
        // Odd rounds remove their line again, so removals and additions interleave across the
        // threads.
        if (i % 2 == 1) board.RemoveLine(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<uint32_t> all;
  for (const auto& list : ids) {
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));  // a thread's ids rise
    all.insert(all.end(), list.begin(), list.end());
  }
  std::sort(all.begin(), all.end());
  for (uint32_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i);  // 0..n-1, each once
  // Each thread keeps the 250 even rounds of its 500, so 1000 lines remain.
  EXPECT_EQ(board.LineCount(), static_cast<uint32_t>(kThreads * kPerThread / 2));
  for (int t = 0; t < kThreads; ++t) {
    oStringA text;
    // The first id of a thread comes from round 0, which is even, so its line is still there with
    // the text from SetLine, such as "2:0" for thread 2.
    ASSERT_TRUE(board.GetLine(ids[t][0], text));
    EXPECT_EQ(std::string(text.Text()), std::to_string(t) + ":0");
  }
}

// Reaches the observer through its user pointer, since a lambda passed as a plain function can't
// capture.
struct Heard {
  StatusLineBoard* board = nullptr;
  std::vector<std::string> texts;
};

TEST(StatusLineBoard, TheObserverHearsEveryNewTextOnceAndMayReadTheBoard) {
  StatusLineBoard board;
  Heard heard;
  heard.board = &board;
  board.SetChangeObserver(
      [](uint32_t id, const oStringA& text, void* user) {
        auto* h = static_cast<Heard*>(user);
        // Called outside the lock: the board answers from inside the call.
        oStringA stored;
        EXPECT_TRUE(h->board->GetLine(id, stored));
        h->texts.push_back(std::to_string(id) + " " + text.Text());
      },
      &heard);
  // Adding an empty line is not reported, which is why the expected list starts with id 1.
  const uint32_t quiet = board.AddLine(oStringA());
  const uint32_t server = board.AddLine(oStringA("Server: 127.0.0.1:5000"));
  EXPECT_TRUE(board.SetLine(quiet, oStringA("Loading")));
  EXPECT_TRUE(board.SetLine(quiet, oStringA("Loading")));  // the same text: nothing new
  EXPECT_TRUE(board.SetLine(server, oStringA("Server: 127.0.0.1:5000 [unconnected]")));
  // Neither a removal nor the failed SetLine after it reaches the observer.
  EXPECT_TRUE(board.RemoveLine(quiet));
  EXPECT_FALSE(board.SetLine(quiet, oStringA("gone")));
  EXPECT_EQ(heard.texts, (std::vector<std::string>{"1 Server: 127.0.0.1:5000", "0 Loading",
                                                   "1 Server: 127.0.0.1:5000 [unconnected]"}));
  // With the observer cleared, the change below still succeeds but the count of heard texts stays
  // at 3.
  board.SetChangeObserver(nullptr, nullptr);
  EXPECT_TRUE(board.SetLine(server, oStringA("Server: 127.0.0.1:5000 [connected]")));
  EXPECT_EQ(heard.texts.size(), 3u);
}

}  // namespace
