// The location priority manager: priorities from distance and size with
// the estimate instructions, records of objects not going live, removal,
// the shutdown wait and the debug page's order and filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/kinematics/priority_manager.h"
#include "src/core/diagnostics/debug_panel.h"

namespace {

// Checks the priority formula on its own, then drives a manager built with two null arguments by
// writing record fields by hand and reading back what the updates, the readiness phase and the
// debug page make of them. This panel keeps the page's text as plain strings, so order and
// filtering can be compared line by line. Records come from AddLocation and go back through
// RemoveLocation within the same test.
class LinePanel : public DebugPanel {
 public:
  bool EditFloat2(const char*, float*) override { return false; }
  void AddText(uint64_t, const oStringA& text) override { lines.emplace_back(text.Text()); }
  std::vector<std::string> lines;
};

TEST(LocationPriorityTest, DistanceAndSizeGiveTheStatedPriorities) {
  // Here s is x minus the radius, and the distance factor is (8000 - s) / 8000. For x = 101 and
  // radius 1, s is 100 and the factor 0.9875; the expected 0.1975 leaves a size factor of 0.2. A
  // zero tolerance demands the exact value, while the others leave room for the estimates.
  struct Case {
    const char* what;
    float x, radius, weight, expected, tolerance;
  } cases[] = {
      {"at the camera", 0, 1, 0.5f, 0.5f, 0},
      {"at the camera, weight above one", 0, 1, 3, 1, 0},
      {"s = 2: the size factor clamps to 1", 3, 1, 1, (8000 - 2) / 8000.0f, 2e-3f},
      {"s = 100", 101, 1, 1, 0.1975f, 1e-3f},
      {"s = 8000", 8001, 1, 1, 0, 1e-3f},
      {"beyond the range", 20000, 1, 1, 0, 0},
      {"a large location keeps its size factor", 600, 50, 1, (8000 - 550) / 8000.0f, 2e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No camera is passed, so the position itself is the offset from it and x alone is the
    // distance.
    const float position[4] = {c.x, 0, 0, 1};
    EXPECT_NEAR(LocationPriority(position, c.radius, c.weight, PriorityParameters()), c.expected, c.tolerance);
  }
}

TEST(PriorityManagerTest, RecordsOfObjectsNotGoingLiveAreSkippedAndRemovalClearsThePointer) {
  PriorityManager manager(nullptr, nullptr);
  // An empty handle names no object, so this record can never count as going live.
  PriorityLocationRecord* record = manager.AddLocation(GameObjectHandle());
  EXPECT_EQ(record->radius, 1.0f);
  EXPECT_EQ(record->weight, 1.0f);
  int calls = 0;
  record->target = &calls;
  record->callback = [](void* target, PriorityLocationRecord*) { ++*static_cast<int*>(target); };
  // A marker value: finding it unchanged after UpdateFrom shows that the record was skipped, not
  // recomputed.
  record->priority = 0.25f;
  // No view service: nothing happens.
  EXPECT_FALSE(manager.Update(0.016f));
  const float camera[4] = {1, 2, 3, 1};
  manager.UpdateFrom(camera);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(record->priority, 0.25f);
  // The camera is stored even when no record is updated from it.
  EXPECT_EQ(manager.LastCamera()[2], 3.0f);

  ReadinessReporter waiting(true);
  EXPECT_FALSE(manager.ReadinessPhase4(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("Waiting for container 'm_priorities' with 1 element"),
            std::string::npos)
      << waiting.Text().Text();
  // Takes the address of the caller's pointer so that it can null it along with dropping the
  // record.
  manager.RemoveLocation(&record);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(manager.LocationCount(), 0u);
  ReadinessReporter done(true);
  EXPECT_TRUE(manager.ReadinessPhase4(done));
}

TEST(PriorityManagerTest, ThePageSortsByPriorityThenNameAndFilters) {
  PriorityManager manager(nullptr, nullptr);
  const float priorities[] = {0.2f, 0.9f, 0.2f};
  const char* labels[] = {"low", "high", "tie"};
  std::vector<PriorityLocationRecord*> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(manager.AddLocation(GameObjectHandle()));
    records.back()->priority = priorities[i];
    records.back()->label = labels[i];
  }
  manager.sortMode = 1;
  LinePanel panel;
  manager.PrintTab(0, &panel);
  // Two heading lines, the camera and the column names, come before the three records.
  ASSERT_EQ(panel.lines.size(), 5u);
  EXPECT_EQ(panel.lines[0], "Camera Position:      0,      0,      0");
  EXPECT_EQ(panel.lines[1].substr(0, 4), "Name");
  // Highest first; the equal ones keep the name order ("Unknown" both).
  EXPECT_NE(panel.lines[2].find("0.9000"), std::string::npos);
  EXPECT_EQ(panel.lines[2].substr(0, 7), "Unknown");
  EXPECT_NE(panel.lines[2].find(" high"), std::string::npos);
  EXPECT_NE(panel.lines[3].find("0.2000"), std::string::npos);

  manager.filterFlags = 1;  // below the threshold goes
  manager.threshold = 0.5f;
  panel.lines.clear();
  manager.PrintTab(0, &panel);
  // Only 0.9 reaches the threshold of 0.5, so one record follows the two headings.
  EXPECT_EQ(panel.lines.size(), 3u);
  // Assigning replaces the threshold bit, so the two 0.2 records are listed again.
  manager.filterFlags = 16;  // names must contain a filter
  // Matches "Unknown" although the case differs, so all three records stay.
  manager.nameFilters = {oStringA("KNOWN")};
  panel.lines.clear();
  manager.PrintTab(0, &panel);
  EXPECT_EQ(panel.lines.size(), 5u);
  manager.nameFilters = {oStringA("Hull")};
  panel.lines.clear();
  manager.PrintTab(0, &panel);
  EXPECT_EQ(panel.lines.size(), 2u);
  panel.lines.clear();
  manager.PrintTab(1, &panel);  // "Locations" prints nothing
  EXPECT_TRUE(panel.lines.empty());
  EXPECT_STREQ(PriorityManager::TabName(0), "Priorities");
  EXPECT_STREQ(PriorityManager::TabName(1), "Locations");
  EXPECT_STREQ(PriorityManager::TabName(2), "Unexpected");
  // Iterates by reference because RemoveLocation writes null back into the vector's own element.
  for (PriorityLocationRecord*& r : records) manager.RemoveLocation(&r);
}

}  // namespace
