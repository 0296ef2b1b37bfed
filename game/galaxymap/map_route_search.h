// MapRouteSearch: the galaxy map's route plotter search, an incremental
// Dijkstra over the stars its own octree generates around the start. Each
// frame's Tick either expands one star (collecting the stars within jump
// range of it) or evaluates up to 100 collected stars. Which stars may be
// used and what a jump costs are the caller's MapRouteCriteria; the search
// knows only distances (light years, strict: a star exactly at the jump
// range or at the search radius is not used). The caller reads a route
// back with PredecessorOf from the destination until 0 (the origin's
// predecessor); a walk takes at most RecordCount() steps.
//
// Costs below 0 are taken as 0, so a star taken from the heap is never
// lowered again and the predecessors never form a cycle.
//
// Thread: the route-plotting component's update; the octree's sector jobs
// run on the job threads and the search waits for all of them before its
// first step.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/galaxy_octree.h"

class MapRouteCriteria {
 public:
  virtual ~MapRouteCriteria() = default;
  // The longest single jump, light years.
  virtual float JumpRange() = 0;
  // Whether the star may be on the route.
  virtual bool Accept(const SystemRequestRef& star) = 0;
  // The two costs of the jump between two accepted stars.
  virtual void StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost, float* secondCost) = 0;
};

class MapRouteSearch {
 public:
  static constexpr uint32_t kEvaluationsPerTick = 100;
  static constexpr float kNoCost = 3.4028235e38f;

  explicit MapRouteSearch(const GalaxyOctreeServices& services);
  ~MapRouteSearch();
  MapRouteSearch(const MapRouteSearch&) = delete;
  MapRouteSearch& operator=(const MapRouteSearch&) = delete;

  // Takes the octree's job queue; false while there is none.
  bool Bind() { return octree_.Bind(); }
  // Resets, then searches from the origin within the radius: the octree is
  // rebuilt around the origin (every level radius the search radius) and,
  // with a jump range above 0, the origin is the first open star.
  void Start(const SystemRequestRef& origin, MapRouteCriteria* criteria, float searchRadius);
  // Waits for the octree, then runs up to 100 steps, stopping at the first
  // that answers false.
  void Tick();
  // One expansion (false) or one evaluation (true; false while the star
  // evaluated is still being generated, or once the search has ended).
  bool Step();

  // 0 when the star has no record.
  SystemAddress PredecessorOf(SystemAddress star) const;
  // The current star's cost while it is expanded, else the cheapest open
  // star's, else kNoCost.
  float LowestOpenCost() const;
  void Reset();

  bool IsReady() const { return ready_; }
  // Whether the star has been reached, and its costs.
  bool Reached(SystemAddress star, float* cost = nullptr, float* secondCost = nullptr) const;
  size_t RecordCount() const { return records_.size(); }
  // Every record: its star, predecessor and two costs (in no set order).
  template <class Visit>
  void ForEachRecord(Visit&& visit) const {
    for (const auto& [key, record] : records_) visit(record.star, record.predecessor, record.cost, record.secondCost);
  }
  GalaxyOctree& Octree() { return octree_; }

 private:
  struct Record {
    SystemRequestRef star;
    SystemAddress predecessor;
    float cost = 0.0f;
    float secondCost = 0.0f;
    bool open = false;
    bool closed = false;
    uint32_t heapIndex = 0;  // while open
  };
  struct HeapEntry {
    SystemAddress star;
    float cost;
    Record* record;  // the star's record (map nodes stay put)
  };

  void Relax(const SystemRequestRef& star, SystemAddress predecessor, float cost, float secondCost);
  void Place(uint32_t index, const HeapEntry& entry);
  void SiftUp(uint32_t index);
  void SiftDown(uint32_t index);
  void PopTop();
  // The stars within the jump range of the centre, in the order of the
  // octree's point walk (roots x fastest, each tree in pre-order). Until
  // the walk index is complete the trees are descended, skipping the cells
  // that lie beyond the range; after that the index's 5 x 5 rows of 5 cubes
  // around the centre are read and sorted back into the walk's order.
  void CollectNeighbours(const oVector4& centre);
  void DescendNeighbours(GalaxyOctreeNode* node, const oVector4& centre, double reachSquared);
  // Takes the index a number of walk steps further (nodes and entries
  // met); once the walk is done its entries are sorted into their cubes.
  void AdvanceIndex(uint32_t steps);
  void StartIndex();
  int64_t CubeOf(float v) const;

  GalaxyOctree octree_;
  SystemRequestRef origin_;
  oVector4 originPosition_;
  float jumpRange_ = 0.0f;
  float searchRadius_ = 0.0f;
  MapRouteCriteria* criteria_ = nullptr;
  bool ready_ = false;
  std::unordered_map<uint64_t, Record> records_;
  std::vector<HeapEntry> heap_;
  SystemAddress current_;
  // The record and position of the star being expanded.
  Record* currentRecord_ = nullptr;
  oVector4 currentPosition_;
  // Into the octree's point entries, which stay put until the next Start
  // or Reset; evaluated from the back. An entry's position is its star's.
  std::vector<const OctreePointEntry*> candidates_;
  // The walk index: the point walk in order, kept to the stars within the
  // search radius plus the jump range of the origin (no star farther is
  // ever collected), and a grid of cubes a little above half the jump range on
  // an edge over that sphere's box: its entries by cube (x fastest), each
  // cube's in walk order, and each cube's first entry (one past the last
  // cube: the entry count). It is built a bounded number of steps a Tick
  // once the octree is generated, so no Tick walks the whole octree.
  struct WalkEntry {
    float x, y, z;
    uint32_t cube;
    const OctreePointEntry* entry;
  };
  struct GridEntry {
    float x, y, z;
    uint32_t walk;
  };
  enum class IndexState { kNone, kWalking, kSorting, kPlacing, kDone };
  static constexpr int64_t kMostCubesAnAxis = 100;
  static constexpr uint32_t kIndexStepsPerTick = 1024;
  IndexState indexState_ = IndexState::kNone;
  double cubeEdge_ = 1.0;
  double reachSquared_ = 0.0;
  // In blocks: growing it never moves what is taken, so no Tick copies it.
  std::deque<WalkEntry> walk_;
  std::vector<GridEntry> grid_;
  std::vector<uint32_t> cubeStarts_;
  std::vector<uint32_t> cubeNext_;
  uint32_t placed_ = 0;
  uint32_t sortStep_ = 0;
  int64_t gridLow_[3] = {};
  int64_t gridSize_[3] = {};
  // The resumable walk: the root at the counters and the path to the
  // current node, each level's next child.
  uint32_t rootX_ = 0, rootY_ = 0, rootZ_ = 0;
  struct PathStep {
    GalaxyOctreeNode* node;
    uint32_t nextChild;
  };
  std::vector<PathStep> path_;
  std::vector<uint32_t> gathered_;
};
