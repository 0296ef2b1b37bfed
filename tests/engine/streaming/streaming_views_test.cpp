/*
 * Draws the streaming manager's text views into a recording panel and compares line text, colours
 * and row order. SetUp drives two fake providers through a few frames until their streams stand in
 * chosen states, and each test then asks the manager for a view, either by line number or by
 * calling its draw method. Sizes, priorities and states set through the fakes come out as columns,
 * so the expected strings follow from the SetUp numbers. View settings and the budget live in the
 * manager and last from one draw to the next within a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/streaming/streaming_manager.h"
#include "tests/engine/streaming/streaming_fixture.h"

namespace {

using streaming_test::FakeProvider;
using streaming_test::FakeStream;
using streaming_test::RecordingPanel;
using streaming_test::SymbolScope;

// Text already at or over the width comes back unchanged; without that case width - size would
// wrap round, as both are unsigned.
std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A manager over two providers: "Ships" with Loaded, Loading and Unloaded
// streams and "Items" with one Loaded stream and one dummy.
class ViewsTest : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<StreamingManager>(group_);
    manager_->SetBudget({64ull << 20, 32ull << 20});
    ships_ = new FakeProvider("Ships", group_);
    items_ = new FakeProvider("items", group_);
    // The fixture holds its own reference on each provider and gives it back in TearDown, so the
    // raw pointers stay usable for the whole test.
    ships_->AddRef();
    items_->AddRef();
    ships_->memory = {1ull << 20, 0};
    ships_->AddPart("Hull_L0", {1536, 3ull << 20});
    ships_->AddPart("Hull_L1", {4096, 1ull << 20});
    ships_->AddPart("Hull_L2", {512, 0});
    items_->AddPart("Crate_L0", {2048, 2ull << 20});
    Request(ships_, "Hull_L0", 0.75f);
    Request(ships_, "Hull_L1", 0.5f);
    Request(items_, "Crate_L0", 0.25f);
    // No part named Crate_L9 was added to the provider, which is what makes this stream a dummy;
    // its priority of 1.0 would put it first in a priority sort if it were listed.
    Request(items_, "Crate_L9", 1.0f);  // dummy
    // Three frames take the requested parts to Loaded. Hull_L1 is then set back to Loading by
    // hand.
    for (int i = 0; i < 3; ++i) Frame();
    ships_->Made("Hull_L1")->SetState(kStreamLoadingState);
    Request(ships_, "Hull_L2", 0.1f);
    // Only Rebuild follows the Hull_L2 request, with no Notify or Update, so the stream is listed
    // but still Unloaded.
    manager_->Rebuild({});
  }
  void TearDown() override {
    // Teardown runs from user to owner: the requests go while the manager still exists, and the
    // providers are released once the manager is gone.
    requests_.clear();
    manager_.reset();
    ships_->Release();
    items_->Release();
  }
  void Frame() {
    manager_->Rebuild({});
    manager_->Notify();
    manager_->Update(false);
  }
  void Request(FakeProvider* provider, const char* part, float priority) {
    // Each request is allocated on its own because the manager is handed a reference to it; growth
    // of the vector moves the pointers, not the requests.
    requests_.push_back(std::make_unique<StreamRequest>());
    manager_->GetStreamRequest(*requests_.back(), provider, oStringA(part));
    requests_.back()->SetPriority(priority);
  }
  // The stream names of the rows after the header line.
  static std::vector<std::string> RowNames(const RecordingPanel& panel) {
    std::vector<std::string> names;
    bool rows = false;
    for (const RecordingPanel::Line& line : panel.lines) {
      // The flag is tested before the header can set it, so the header line itself is not
      // collected. A name ends at its first padding space.
      if (rows) names.push_back(line.text.substr(0, line.text.find(' ')));
      if (line.text.rfind("[Stream Name]", 0) == 0) rows = true;
    }
    return names;
  }

  // Declared first and so destroyed last: the symbol scope is in place before group_ is made and
  // outlives it.
  SymbolScope symbols_;
  oSymbol group_{oStringA("Textures")};
  std::unique_ptr<StreamingManager> manager_;
  FakeProvider* ships_ = nullptr;
  FakeProvider* items_ = nullptr;
  std::vector<std::unique_ptr<StreamRequest>> requests_;
};

TEST_F(ViewsTest, StreamsViewLinesByteForByte) {
  RecordingPanel panel;
  manager_->OnLineAction(0, &panel);
  // Three heading lines and four stream rows; the dummy Crate_L9 is left out by the default
  // settings.
  ASSERT_EQ(panel.lines.size(), 7u);
  EXPECT_EQ(panel.editorLabel, "Memory Budget (CPU MBs/GPU MBs)");
  ASSERT_EQ(panel.editorShown.size(), 1u);
  EXPECT_EQ(panel.editorShown[0], (std::pair<float, float>(64.0f, 32.0f)));
  EXPECT_EQ(panel.lines[0].text, "External memory usage CPU:    0.00MBs  GPU:    0.00MBs");
  // Loaded: Hull_L0 (1536 B, 3 MiB) and Crate_L0 (2048 B, 2 MiB); the
  // ready providers' own memory is 1 MiB.
  EXPECT_EQ(panel.lines[1].text,
            "Totals (CPU/GPU): Providers:  1.00MBs/ 0.00MBs  All Streams:  0.00MBs/ 5.00MBs  Filt Streams:  "
            "0.00MBs/ 5.00MBs");
  // Hull_L1 is still Loading, so its 1 MiB is not in the 5.00MBs of GPU memory. The CPU total of
  // 1536 + 2048 = 3584 bytes rounds to 0.00MBs.
  EXPECT_EQ(panel.lines[1].colour, kViewGreen);
  // 54 characters plus the two spaces make the 56-character name column that the rows below are
  // padded to.
  EXPECT_EQ(panel.lines[2].text, Pad("[Stream Name]", 54) + "  [LoadState]    [Pri]  [Num]  [CPU]    [GPU]");
  EXPECT_EQ(panel.lines[2].colour, kViewWhite);
  // Sorted by provider label ignoring case: items, then Ships.
  EXPECT_EQ(panel.lines[3].text, Pad("items:Crate_L0", 56) + " Loaded        0.250    1    2.00KB    2.00MB");
  EXPECT_EQ(panel.lines[3].colour, kViewGreen);
  // Rows print CPU memory in KB and GPU memory in MB, so 1536 bytes show as 1.50KB and 512 bytes
  // as 0.50KB.
  struct Row {
    const char* prefix;
    const char* rest;
    uint32_t colour;
  };
  const Row rows[] = {
      {"Ships:Hull_L0", " Loaded        0.750    1    1.50KB    3.00MB", kViewGreen},
      {"Ships:Hull_L1", " Loading       0.500    1    4.00KB    1.00MB", kViewYellow},
      {"Ships:Hull_L2", " Unloaded      0.100    1    0.50KB    0.00MB", kViewRed},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panel.lines[4 + i].text, Pad(rows[i].prefix, 56) + rows[i].rest);
    EXPECT_EQ(panel.lines[4 + i].colour, rows[i].colour);
  }
}

// Priority matters for the unloaded side only: Unloaded is red at 0.5 and cyan at 0, while
// NtfyLoad stays yellow and Loaded stays green at 0. The value 9 gets the bad-state colour.
TEST_F(ViewsTest, RowColoursByState) {
  struct Case {
    uint32_t state;
    float priority;
    uint32_t colour;
  };
  const Case cases[] = {
      {kStreamUnloaded, 0.5f, kViewRed},        {kStreamUnloaded, 0.0f, kViewCyan},
      {kStreamReqLoad, 0.5f, kViewYellow},      {kStreamNtfyLoad, 0.0f, kViewYellow},
      {kStreamLoadedState, 0.0f, kViewGreen},   {kStreamNtfyUnload, 0.5f, kViewRed},
      {kStreamUnloadingState, 0.0f, kViewCyan}, {9, 0.5f, kViewBadState},
  };
  FakeStream* stream = ships_->Made("Hull_L2");
  // The state is forced by hand below, so the real one is kept and put back before TearDown lets
  // go of the requests and the manager.
  const uint32_t saved = stream->State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    stream->SetState(c.state);
    // SetUp requests Hull_L2 last, so the back of the list is this stream's request.
    requests_.back()->SetPriority(c.priority);
    RecordingPanel panel;
    stream->WriteDebugRow(&panel, nullptr);
    ASSERT_EQ(panel.lines.size(), 1u);
    EXPECT_EQ(panel.lines[0].colour, c.colour);
    // With a null second argument the row has no provider label before the colon; the nine
    // characters are the colon, the seven of the name and one space.
    EXPECT_EQ(panel.lines[0].text.substr(0, 9), ":Hull_L2 ");
  }
  stream->SetState(saved);
}

// Sort modes 2, 3 and 4 put the largest value first: by CPU size the order is 4096, 2048, 1536,
// 512. Equal states in mode 1 come out in label order, as Crate_L0 and Hull_L0 do.
TEST_F(ViewsTest, FiltersAndSorting) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t sort;
    bool reverse;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"no flags hides only dummies",
       0,
       0,
       false,
       {"items:Crate_L0", "Ships:Hull_L0", "Ships:Hull_L1", "Ships:Hull_L2"}},
      {"dummies shown",
       0x800000,
       0,
       false,
       {"items:Crate_L0", "items:Crate_L9", "Ships:Hull_L0", "Ships:Hull_L1", "Ships:Hull_L2"}},
      {"state bit 4: only Loaded", 0x10, 0, false, {"items:Crate_L0", "Ships:Hull_L0"}},
      {"by priority", 0, 2, false, {"Ships:Hull_L0", "Ships:Hull_L1", "items:Crate_L0", "Ships:Hull_L2"}},
      {"by priority reversed: lowest first",
       0,
       2,
       true,
       {"Ships:Hull_L2", "items:Crate_L0", "Ships:Hull_L1", "Ships:Hull_L0"}},
      {"by state", 0, 1, false, {"items:Crate_L0", "Ships:Hull_L0", "Ships:Hull_L1", "Ships:Hull_L2"}},
      {"by CPU size", 0, 3, false, {"Ships:Hull_L1", "items:Crate_L0", "Ships:Hull_L0", "Ships:Hull_L2"}},
      {"by GPU size", 0, 4, false, {"Ships:Hull_L0", "items:Crate_L0", "Ships:Hull_L1", "Ships:Hull_L2"}},
      {"priority at least 0.5", 0x10000, 0, false, {"Ships:Hull_L0", "Ships:Hull_L1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reference reaches the manager's own settings, which last between draws, so each case
    // writes all the fields that another case may have changed.
    StreamViewSettings& view = manager_->ViewSettings();
    view.filterFlags = c.flags;
    view.sortMode = c.sort;
    view.reverse = c.reverse;
    // The threshold counts only with flag 0x10000: other cases still list Crate_L0 at 0.25. It is
    // inclusive, as Hull_L1 at exactly 0.5 passes.
    view.priorityThreshold = 0.5f;
    RecordingPanel panel;
    manager_->DrawStreamsView(&panel);
    EXPECT_EQ(RowNames(panel), c.rows);
  }
  // Name filters match the stream name or the provider's display name.
  StreamViewSettings& view = manager_->ViewSettings();
  // Drops the flags, sort mode and threshold left by the last case, which would otherwise narrow
  // the name filter's result.
  view = StreamViewSettings();
  view.filterFlags = 0x400000;
  // The match ignores case and accepts part of a name. Crate_L9 fits too but stays hidden, because
  // the dummy flag is not set.
  view.nameFilters.Append(oStringA("CRATE"));
  RecordingPanel panel;
  manager_->DrawStreamsView(&panel);
  EXPECT_EQ(RowNames(panel), (std::vector<std::string>{"items:Crate_L0"}));
  // No stream name contains ".ovl", so these three rows can only come from the provider's display
  // name, Ships.ovl.
  view.nameFilters[0] = oStringA("ships.ovl");
  RecordingPanel byProvider;
  manager_->DrawStreamsView(&byProvider);
  EXPECT_EQ(RowNames(byProvider), (std::vector<std::string>{"Ships:Hull_L0", "Ships:Hull_L1", "Ships:Hull_L2"}));
}

TEST_F(ViewsTest, OverlaysAndPrioritiesViews) {
  RecordingPanel overlays;
  manager_->OnLineAction(1, &overlays);
  ASSERT_EQ(overlays.lines.size(), 5u);
  // This view adds up the providers' own memory only; the 5 MiB of loaded streams do not appear in
  // the GPU figures.
  EXPECT_EQ(overlays.lines[1].text,
            "Loaded Totals: CPU (all):    1.00MBs  GPU (all):    0.00MBs  CPU (filt):    1.00MBs  GPU (filt):    "
            "0.00MBs");
  EXPECT_EQ(overlays.lines[1].colour, kViewGreen);
  EXPECT_EQ(overlays.lines[2].text, Pad("[Provider Name]", 84) + "    [CPU]       [GPU]");
  EXPECT_EQ(overlays.lines[3].text, Pad("items.ovl", 84) + "    0.00MBs    0.00MBs");
  EXPECT_EQ(overlays.lines[4].text, Pad("Ships.ovl", 84) + "    1.00MBs    0.00MBs");
  // Two changes are checked on separate lines: the zero budget colours the totals, and readiness
  // colours the provider's own row.
  ships_->ready = false;
  manager_->SetBudget({0, 0});
  RecordingPanel notReady;
  manager_->DrawOverlaysView(&notReady);
  EXPECT_EQ(notReady.lines[1].colour, kViewRed);  // budget 0 below 1 MiB loaded
  EXPECT_EQ(notReady.lines[4].colour, kViewYellow);
  ships_->ready = true;

  RecordingPanel priorities;
  manager_->OnLineAction(2, &priorities);
  std::vector<std::string> names;
  // Rows start at index 2 and run from the highest priority down: 0.75, 0.5, 0.25, 0.1. They carry
  // no provider label, and the dummy is absent in spite of its 1.0.
  for (size_t i = 2; i < priorities.lines.size(); ++i) {
    names.push_back(priorities.lines[i].text.substr(0, priorities.lines[i].text.find(' ')));
  }
  EXPECT_EQ(names, (std::vector<std::string>{":Hull_L0", ":Hull_L1", ":Crate_L0", ":Hull_L2"}));

  oStringA text;
  manager_->GetLineText(text, 1);
  EXPECT_STREQ(text.Text(), "Overlays");
  EXPECT_STREQ(manager_->GetLabel().Text(), "Textures");
}

TEST_F(ViewsTest, BudgetEditorTruncatesToWholeMegabytes) {
  RecordingPanel panel;
  panel.edit = true;
  panel.editValues[0] = 6144.9f;
  panel.editValues[1] = 300.5f;
  manager_->DrawBudgetEditor(&panel);
  // 6144 << 20 is 6442450944, above the 32-bit limit of 4294967296, so the shift has to be done in
  // 64 bits.
  EXPECT_EQ(manager_->Budget().cpu, 6144ull << 20);  // 6 GiB, no 32-bit wrap
  EXPECT_EQ(manager_->Budget().gpu, 300ull << 20);
  // A negative entry gives a budget of 0.
  panel.editValues[0] = -5.0f;
  manager_->DrawBudgetEditor(&panel);
  EXPECT_EQ(manager_->Budget().cpu, 0u);
}

}  // namespace
