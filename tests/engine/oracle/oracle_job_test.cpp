// The hierarchy oracle job over a small hierarchy run on a real job queue:
// world matrices multiplied into the result store, the attachments of the
// children of visited nodes placed, reported and classified, descent only
// below gates classified 2, the counters and a registry without an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/oracle/oracle_job.h"
#include "src/core/jobs/job_system.h"

namespace {

// Runs a hierarchy pass and checks what it leaves behind and whom it calls. The registry maps node
// ids to named objects; the evaluator records which of them were placed and answers queries with
// their value, and the client logs that value with the attachment's argument and decides which
// gates open. Matrices, node states and counters collect in the result store, which keeps its
// contents from one pass to the next. The recorders lock because their callbacks may come from job
// threads, so most comparisons are made on sorted copies.
struct Object : OracleRegistryObject {
  explicit Object(std::string n, uint32_t v) : name(std::move(n)), value(v) {}
  std::string name;
  uint32_t value;
};

class Evaluator : public OracleEvaluator {
 public:
  // Elements 12 to 14 hold the translation. The cast relies on the registry holding nothing but
  // Object, which SetUp ensures.
  void SetTransform(OracleObjectHandle object, const OracleMatrix* world) override {
    std::lock_guard<std::mutex> guard(lock);
    placed.push_back(static_cast<Object*>(object.get())->name);
    translations.push_back({world->m[12], world->m[13], world->m[14]});
  }
  void CommitTransform(OracleObjectHandle) override {
    std::lock_guard<std::mutex> guard(lock);
    ++commits;
  }
  // Takes no lock, since value is not changed after SetUp. The number returned here comes back as
  // the first argument of the client's calls.
  uint32_t Query(OracleObjectHandle object) override { return static_cast<Object*>(object.get())->value; }

  std::mutex lock;
  std::vector<std::string> placed;
  std::vector<std::vector<float>> translations;
  int commits = 0;
};

class Client : public OracleClient {
 public:
  void BeginPass(float b) override { Log("begin " + std::to_string(static_cast<int>(b))); }
  // Logs the first parameter alone, cut to a whole number, so 3.0 becomes "view 3".
  void SetView(const OracleMatrix*, float a, float) override { Log("view " + std::to_string(static_cast<int>(a))); }
  void ClearView() override { Log("no view"); }
  void ReportItem0(uint32_t v, uint32_t a, uint32_t) override { Log("item0 " + Args(v, a)); }
  void ReportItem1(uint32_t v, uint32_t a, uint32_t) override { Log("item1 " + Args(v, a)); }
  // Answering 2 opens the gate, so the pass goes on to the children of this node.
  int32_t ClassifyGate0(uint32_t v, uint32_t a, uint32_t) override {
    Log("gate0 " + Args(v, a));
    return 2;
  }
  // Answering 3 keeps the gate closed: the node itself is placed, its children are not.
  int32_t ClassifyGate1(uint32_t v, uint32_t a, uint32_t) override {
    Log("gate1 " + Args(v, a));
    return 3;
  }
  static std::string Args(uint32_t v, uint32_t a) { return std::to_string(v) + " " + std::to_string(a); }
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }
  // Sorts a copy so that expectations do not depend on the order of calls. It reads without the
  // lock and is meant for use once Execute has returned.
  std::vector<std::string> Sorted() {
    std::vector<std::string> out = lines;
    std::sort(out.begin(), out.end());
    return out;
  }

  std::mutex lock;
  std::vector<std::string> lines;
};

class Children : public OracleChildSource {
 public:
  uint32_t ChildCount(const OracleHandle& node) override { return static_cast<uint32_t>(node->children.size()); }
  void ChildAt(const OracleHandle& node, uint32_t index, OracleHandle* out) override { *out = node->children[index]; }
};

// The translation sits in row 3, which becomes elements 12 to 14 of the stored world matrix.
OracleHandle Node(float x, float y, float z) {
  auto n = std::make_shared<OracleNode>();
  n->transform[3][0] = x;
  n->transform[3][1] = y;
  n->transform[3][2] = z;
  n->transform[3][3] = 7.0f;  // ignored: the translation row's w is 1
  n->transform[0][3] = 9.0f;  // ignored: axis rows' w are 0
  return n;
}

std::shared_ptr<OracleAttachment> Attachment(int32_t kind, uint32_t argA) {
  auto a = std::make_shared<OracleAttachment>();
  a->kind = kind;
  a->argA = argA;
  return a;
}

// root (1,0,0) with children A (item, kind 0), B (gate, kind 0: visited)
// holding E (item of kind 5), C (gate, kind 1: not visited) holding F
// (item), D (nothing: visited) holding G (item, kind 1).
class OracleJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JobSystem::Init(2));
    queue_ = JobSystem::Instance()->CreateQueueNamed("OracleTest", 1u << 16, 0xFFFFFFFFu, 0);
    ASSERT_NE(queue_, nullptr);
    // The offsets lie on different axes, so each world coordinate shows which ancestor it came
    // from: E collects 1 from root, 2 from B and 3 from itself, giving (1, 2, 3).
    root_ = Node(1, 0, 0);
    a_ = Node(0, 0, 0);
    b_ = Node(0, 2, 0);
    c_ = Node(0, 0, 0);
    d_ = Node(0, 0, 0);
    e_ = Node(0, 0, 3);
    f_ = Node(0, 0, 0);
    g_ = Node(0, 0, 0);
    root_->item = Attachment(0, 99);  // the root's own attachments are never used
    root_->gate = Attachment(0, 99);
    a_->item = Attachment(0, 1);
    b_->gate = Attachment(0, 2);
    c_->gate = Attachment(1, 3);
    e_->item = Attachment(5, 5);
    f_->item = Attachment(0, 6);
    g_->item = Attachment(1, 7);
    root_->children = {a_, b_, c_, d_};
    b_->children = {e_};
    c_->children = {f_};
    d_->children = {g_};
    const std::pair<OracleHandle, const char*> items[] = {{root_, "root"}, {a_, "A"}, {e_, "E"}, {f_, "F"}, {g_, "G"}};
    for (const auto& [node, name] : items) {
      // Items get the value 10 and gates 20, so a log line such as "gate0 20 2" shows that the
      // query reached the right map.
      registry_.itemMap[OracleNodeId(node)] = std::make_shared<Object>(std::string("item ") + name, 10);
    }
    const std::pair<OracleHandle, const char*> gates[] = {{root_, "root"}, {b_, "B"}, {c_, "C"}};
    for (const auto& [node, name] : gates) {
      registry_.gateMap[OracleNodeId(node)] = std::make_shared<Object>(std::string("gate ") + name, 20);
    }
    hierarchy_.childSource = &children_;
    hierarchy_.root = root_;
    // Each pass takes one off this count.
    hierarchy_.runningPasses = 1;
    hierarchy_.queue = queue_;
  }
  void TearDown() override {
    // The queue belongs to the job system and has to go before the system is shut down.
    DestroyJobQueue(queue_, kJobWaitHelp);
    JobSystem::Shutdown();
  }
  // Builds a fresh record each time because Execute clears the command; running the same record
  // twice would do nothing the second time. No view is set here, so tests that want one switch it
  // on themselves.
  OracleJobRecord Pass() {
    OracleJobRecord r;
    r.command = OracleJobRecord::kPass;
    r.hierarchy = &hierarchy_;
    r.registry = &registry_;
    r.client = &client_;
    r.results = &results_;
    r.viewParamB = 4.0f;
    return r;
  }
  const OracleMatrix& MatrixOf(const OracleHandle& n) { return results_.GetMatrix(OracleNodeId(n)); }

  JobQueue* queue_ = nullptr;
  OracleHandle root_, a_, b_, c_, d_, e_, f_, g_;
  Evaluator evaluator_;
  OracleRegistry registry_{&evaluator_};
  Client client_;
  Children children_;
  OracleHierarchy hierarchy_;
  OracleResults results_;
};

TEST_F(OracleJobTest, PassComputesWorldMatricesAndMultipliesIntoThemAgain) {
  OracleJobRecord r = Pass();
  OracleJob::Execute(&r);
  EXPECT_EQ(r.command, OracleJobRecord::kNone);
  const OracleMatrix& e = MatrixOf(e_);
  EXPECT_EQ(e.m[12], 1.0f);
  EXPECT_EQ(e.m[13], 2.0f);
  EXPECT_EQ(e.m[14], 3.0f);
  EXPECT_EQ(e.m[15], 1.0f);
  EXPECT_EQ(e.m[3], 0.0f);
  // Every node has its entry, unvisited ones too.
  EXPECT_EQ(results_.MatrixCount(), 8u);
  EXPECT_EQ(MatrixOf(f_).m[12], 1.0f);
  // A second pass multiplies into the first pass's entries.
  r = Pass();
  OracleJob::Execute(&r);
  // The stored (1, 2, 3) is multiplied by the same translation again, which adds up to (2, 4, 6).
  // Callers that want plain world matrices need a new result store for each pass.
  EXPECT_EQ(MatrixOf(e_).m[12], 2.0f);
  EXPECT_EQ(MatrixOf(e_).m[14], 6.0f);
  // Started at 1 and lowered by two passes; the count is not held at zero.
  EXPECT_EQ(hierarchy_.runningPasses, -1);
}

TEST_F(OracleJobTest, ChildrenOfVisitedNodesArePlacedReportedAndClassified) {
  OracleJobRecord r = Pass();
  // Makes the pass call SetView with the parameter below; without it the log has "no view"
  // instead.
  r.hasView = 1;
  r.viewParamA = 3.0f;
  OracleJob::Execute(&r);
  // Placed: the children of root, B and D; never the root's own, never F
  // (below a gate classified 3). E (below B) is placed before G (below D).
  std::vector<std::string> placed = evaluator_.placed;
  // A name that was not placed gives the size of the list, so a missing E fails the order check,
  // while a missing G is caught by the full comparison further down.
  const auto at = [&](const std::string& name) {
    return std::find(placed.begin(), placed.end(), name) - placed.begin();
  };
  // Must be checked before the sort, which destroys the order of the calls.
  EXPECT_LT(at("item E"), at("item G"));
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<std::string>{"gate B", "gate C", "item A", "item E", "item G"}));
  // One commit for each of the five placements.
  EXPECT_EQ(evaluator_.commits, 5);
  // E's kind is neither 0 nor 1: placed, not reported.
  EXPECT_EQ(client_.Sorted(),
            (std::vector<std::string>{"begin 4", "gate0 20 2", "gate1 20 3", "item0 10 1", "item1 10 7", "view 3"}));
  EXPECT_EQ(results_.GetNodeState(OracleNodeId(b_)), 2);
  EXPECT_EQ(results_.GetNodeState(OracleNodeId(c_)), 3);
  // B is the one gate answered with 2 and C the one answered with 3; both settle, which leaves
  // nothing pending.
  EXPECT_EQ(results_.countState2, 1u);
  EXPECT_EQ(results_.countState3, 1u);
  EXPECT_EQ(results_.countState0, 0u);
  EXPECT_EQ(results_.pending, 0);
  // D has no gate, so it is visited without a state being stored for it.
  EXPECT_FALSE(results_.HasState(OracleNodeId(d_)));
  EXPECT_EQ(registry_.Misses(), 0u);
}

TEST_F(OracleJobTest, GatesOfOtherKindsStoreStateZeroAndAreNotVisited) {
  // Kind 4 matches neither classify call, so the client is not asked and the state becomes 0,
  // which closes the node just as 3 does.
  b_->gate->kind = 4;
  OracleJobRecord r = Pass();
  OracleJob::Execute(&r);
  EXPECT_EQ(results_.GetNodeState(OracleNodeId(b_)), 0);
  EXPECT_EQ(results_.countState0, 1u);
  EXPECT_EQ(std::count(evaluator_.placed.begin(), evaluator_.placed.end(), "item E"), 0);
}

TEST_F(OracleJobTest, ARootWithoutChildrenStoresOnlyItsMatrix) {
  root_->children.clear();
  OracleJobRecord r = Pass();
  OracleJob::Execute(&r);
  EXPECT_EQ(results_.MatrixCount(), 1u);
  EXPECT_TRUE(evaluator_.placed.empty());
  // The client is still told that a pass began and that there is no view, even with no child to
  // report.
  EXPECT_EQ(client_.Sorted(), (std::vector<std::string>{"begin 4", "no view"}));
}

TEST_F(OracleJobTest, MissingRegistryEntriesCallNothingAndQueryZero) {
  // Removes the registry entry but leaves the node and its attachment, so G is still visited and
  // reported.
  registry_.itemMap.erase(OracleNodeId(g_));
  OracleJobRecord r = Pass();
  OracleJob::Execute(&r);
  EXPECT_EQ(std::count(evaluator_.placed.begin(), evaluator_.placed.end(), "item G"), 0);
  const std::vector<std::string> lines = client_.Sorted();
  // A query without an entry answers 0 where G would have given 10, while the attachment's
  // argument 7 arrives unchanged.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "item1 0 7"), lines.end());
  // The place and the query both missed.
  EXPECT_EQ(registry_.Misses(), 2u);
}

TEST_F(OracleJobTest, OtherCommandsOnlyClearTheCommand) {
  for (uint32_t command : {0u, 6u, 100u}) {
    OracleJobRecord r = Pass();
    r.command = command;
    OracleJob::Execute(&r);
    EXPECT_EQ(r.command, 0u);
  }
  EXPECT_TRUE(client_.lines.empty());
  // An ignored command must not count as a finished pass, so the count keeps its starting value.
  EXPECT_EQ(hierarchy_.runningPasses, 1);
  EXPECT_EQ(OracleJob::Get()->Query(), -1);
}

TEST_F(OracleJobTest, StoredStatesAreCountedOnlyForZeroTwoAndThree) {
  struct Case {
    int32_t state;
    uint32_t zero, two, three;
  };
  // For example, storing 2 raises the second counter alone and lowers pending from 5 to 4, while
  // storing 1 or 7 keeps the value but leaves pending at 5.
  const Case cases[] = {{0, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {1, 0, 0, 0}, {7, 0, 0, 0}};
  for (const Case& c : cases) {
    OracleResults results;
    results.pending = 5;
    // An id that was never stored reads as state 1 and step 0, so reading 1 does not prove that a
    // state was set; HasState tells the difference.
    EXPECT_EQ(results.GetNodeState(42), 1);
    EXPECT_EQ(results.GetNodeStep(42), 0);
    results.SetNodeState(42, c.state);
    EXPECT_EQ(results.GetNodeState(42), c.state);
    EXPECT_EQ(results.countState0, c.zero);
    EXPECT_EQ(results.countState2, c.two);
    EXPECT_EQ(results.countState3, c.three);
    // The sum of the three expected counters is 1 for a counted state and 0 otherwise. The cast
    // keeps the subtraction signed, as pending is.
    EXPECT_EQ(results.pending, 5 - static_cast<int32_t>(c.zero + c.two + c.three)) << c.state;
  }
}

}  // namespace
