// OracleJob: one job type with five commands over a hierarchy of nodes. A
// pass (command 1) computes every node's world matrix into a result store,
// then visits the nodes from the root and, for the children of each visited
// node, places their attachments through a registry (commands 2 and 3),
// lets a client report the item attachments (command 4) and classify the
// gate attachments (command 5), each stage a batch of sub-jobs on the
// hierarchy's queue that the pass waits for; it descends below a gate only
// where the classification is 2. The child source, the evaluator and the
// client are interfaces of the poster.
//
// Matrices are 4 x 4 f32 rows (row vectors: v x M). Handles are shared
// pointers; a node's identity key is its address (pointer-sized).
//
// Threads: a pass runs on one job thread; its sub-jobs on the threads of
// the hierarchy's queue. The result store locks its state map and counters
// (classify jobs of one batch store at the same time); its matrices are
// only touched by the pass. Registry maps are read-only while passes run.
// Bad input: a registry without the node's entry calls nothing, its query
// answers 0 and the first such miss is logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "src/core/jobs/job_queue.h"
#include "src/core/platform/locks.h"

struct alignas(16) OracleMatrix {
  float m[16];
  static OracleMatrix Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
};

// a x b for row vectors: each row of a transformed by b.
OracleMatrix OracleMultiply(const OracleMatrix& a, const OracleMatrix& b);

struct OracleAttachment {
  uint32_t argB = 0;
  uint32_t argA = 0;
  int32_t kind = 0;  // 0 the first operation of a client pair, 1 the second
};

struct OracleNode;
using OracleHandle = std::shared_ptr<OracleNode>;

struct OracleNode {
  uint64_t leading = 0;  // not used here
  // Three axis rows and the translation row; the fourth lanes are ignored.
  alignas(16) float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::vector<OracleHandle> children;
  std::shared_ptr<OracleAttachment> item;
  std::shared_ptr<OracleAttachment> gate;
};

inline uintptr_t OracleNodeId(const OracleHandle& h) { return reinterpret_cast<uintptr_t>(h.get()); }

class OracleChildSource {
 public:
  virtual ~OracleChildSource() = default;
  virtual uint32_t ChildCount(const OracleHandle& node) = 0;
  virtual void ChildAt(const OracleHandle& node, uint32_t index, OracleHandle* out) = 0;
};

// The registry's object for a node.
struct OracleRegistryObject {
  virtual ~OracleRegistryObject() = default;
};
using OracleObjectHandle = std::shared_ptr<OracleRegistryObject>;

class OracleEvaluator {
 public:
  virtual ~OracleEvaluator() = default;
  virtual void SetTransform(OracleObjectHandle object, const OracleMatrix* world) = 0;
  virtual void CommitTransform(OracleObjectHandle object) = 0;
  virtual uint32_t Query(OracleObjectHandle object) = 0;
};

class OracleClient {
 public:
  virtual ~OracleClient() = default;
  virtual void BeginPass(float viewParamB) = 0;
  virtual void SetView(const OracleMatrix* view, float a, float b) = 0;
  virtual void ClearView() = 0;
  virtual void ReportItem0(uint32_t value, uint32_t argA, uint32_t argB) = 0;
  virtual void ReportItem1(uint32_t value, uint32_t argA, uint32_t argB) = 0;
  virtual int32_t ClassifyGate0(uint32_t value, uint32_t argA, uint32_t argB) = 0;
  virtual int32_t ClassifyGate1(uint32_t value, uint32_t argA, uint32_t argB) = 0;
};

struct OracleHierarchy {
  OracleChildSource* childSource = nullptr;
  OracleHandle root;
  int32_t runningPasses = 0;
  JobQueue* queue = nullptr;
};

class OracleRegistry {
 public:
  explicit OracleRegistry(OracleEvaluator* evaluator) : evaluator_(evaluator) {}

  std::map<uintptr_t, OracleObjectHandle> itemMap;
  std::map<uintptr_t, OracleObjectHandle> gateMap;
  int64_t lastQueryTime = 0;

  void PlaceItem(uintptr_t node, const OracleMatrix* world) { Place(itemMap, node, world); }
  void PlaceGate(uintptr_t node, const OracleMatrix* world) { Place(gateMap, node, world); }
  uint32_t QueryItem(uintptr_t node) { return Query(itemMap, node); }
  uint32_t QueryGate(uintptr_t node) { return Query(gateMap, node); }
  // Look-ups that found no entry (the first is logged).
  uint32_t Misses() const { return misses_.load(); }

 private:
  // The entry of the node: a lower-bound search and an equality test.
  static const OracleObjectHandle* Find(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node);
  void Place(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node, const OracleMatrix* world);
  uint32_t Query(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node);
  void Missed(const char* map, uintptr_t node);

  OracleEvaluator* evaluator_;
  std::atomic<uint32_t> misses_{0};
};

class OracleResults {
 public:
  struct State {
    int32_t state;
    int32_t step;
  };

  // The stored matrix; a missing one is stored as identity first.
  OracleMatrix& GetMatrix(uintptr_t node);
  void SetMatrix(uintptr_t node, const OracleMatrix& value);
  int32_t GetNodeState(uintptr_t node);
  int32_t GetNodeStep(uintptr_t node);
  // Stores the state; 0, 2 and 3 are counted and lower the pending count.
  void SetNodeState(uintptr_t node, int32_t state);

  uint32_t countState2 = 0;
  uint32_t countState3 = 0;
  int32_t pending = 0;
  uint32_t countState0 = 0;
  int64_t passLatency = 0;
  int64_t placeTime = 0;
  int64_t reportTime = 0;
  int64_t classifyTime = 0;

  size_t MatrixCount() const { return matrices_.size(); }
  bool HasState(uintptr_t node);

 private:
  State& StateOf(uintptr_t node);

  std::unordered_map<uintptr_t, std::unique_ptr<OracleMatrix>> matrices_;
  std::unordered_map<uintptr_t, State> states_;
  oLockable lock_;
};

struct alignas(16) OracleJobRecord {
  enum Command : uint32_t { kNone = 0, kPass = 1, kPlaceItem = 2, kPlaceGate = 3, kReportItem = 4, kClassifyGate = 5 };

  uint32_t command = kNone;
  OracleHierarchy* hierarchy = nullptr;
  OracleRegistry* registry = nullptr;
  uintptr_t nodeId = 0;
  OracleMatrix world{};
  OracleAttachment* attachment = nullptr;
  OracleClient* client = nullptr;
  OracleResults* results = nullptr;
  uint8_t hasView = 0;
  OracleMatrix view{};
  float viewParamA = 0.0f;
  float viewParamB = 0.0f;
  int64_t postTime = 0;
};

class OracleJob : public JobDescriptor {
 public:
  OracleJob() : JobDescriptor("OracleJob", 0) {}
  void Run(void* payload) override;
  void Cancel(void*) override {}
  int32_t Query() override { return -1; }

  // Runs the record's command, then sets it to 0.
  static void Execute(OracleJobRecord* record);
  // The registered job type.
  static OracleJob* Get();
};
