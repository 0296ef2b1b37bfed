// Route search between star systems: a chain of systems through which a
// ship travels from waypoint to waypoint when no hop may be longer than a
// jump range. The requester describes the search in a counted RouteQuery,
// starts it through its RouteSearch handle and polls `done`; the search runs
// as an InterSystemPathFindJob (an A* search whose neighbours are the
// systems inside a sphere of the jump range) on a job queue, or at once on
// the caller's thread when no queue is given.
//
// Only the job writes the outputs; `done` is stored last with release
// ordering and read with acquire ordering. A requester abandons a search by
// resetting or restarting its handle: the job notices inside its expansion
// and stops. A leg also fails when it closes more nodes than its cap allows
// (a count, never a time: the same query gives the same route on any
// machine).
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/sphere_walk_cache.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/jobs/job_queue.h"

class SystemAccess;

class RouteQuery {
 public:
  virtual ~RouteQuery() = default;
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t References() const { return references_.load(std::memory_order_acquire); }
  bool Done() const { return done.load(std::memory_order_acquire); }
  // After Done: the route ends at the last waypoint.
  bool Succeeded() const;

  // Outputs.
  std::vector<SystemRequestRef> route;
  float routeLength = 0.0f;
  std::atomic<float> progress{0.0f};
  std::atomic<bool> done{false};
  // Inputs.
  std::vector<SystemRequestRef> waypoints;
  uint32_t kindMaskLow = 0;
  uint32_t kindMaskHigh = 0;
  std::unordered_set<const SystemRequest*> avoidSet;
  float jumpRange = 0.0f;
  float maxRouteLength = 0.0f;
  // The cap of one leg: the nodes it may close.
  uint32_t maxClosedNodes = 500000;

 private:
  std::atomic<int32_t> references_{0};
};

class RouteSearch {
 public:
  // `queue` null: searches run on the calling thread inside Start.
  RouteSearch(SystemAccess& access, JobQueue* queue);
  ~RouteSearch();
  RouteSearch(const RouteSearch&) = delete;
  RouteSearch& operator=(const RouteSearch&) = delete;

  void Start(const std::vector<SystemRequestRef>& waypoints, uint32_t kindMaskLow, uint32_t kindMaskHigh,
             const std::unordered_set<const SystemRequest*>& avoidSet, float jumpRange, float maxRouteLength,
             bool catalogueOnly);
  // A new empty query; a search on the old one stops.
  void Reset();
  RouteQuery& Query() const { return *query_; }
  // The cap of one leg for searches started after this.
  void SetLegCap(uint32_t maxClosedNodes) { query_->maxClosedNodes = maxClosedNodes; }

  // Nodes expanded and closed by the last search run on this thread (for
  // reports); 0 for a queued search.
  uint32_t LastExpanded() const { return lastExpanded_; }

 private:
  SystemAccess& access_;
  JobQueue* queue_;
  RouteQuery* query_;
  uint32_t lastExpanded_ = 0;
};

// The job of one search. Posted as its own descriptor; deletes itself when
// it finishes, abandons or is discarded.
class InterSystemPathFindJob : public JobDescriptor {
 public:
  InterSystemPathFindJob(SystemAccess& access, RouteQuery* query, bool catalogueOnly);
  ~InterSystemPathFindJob() override;
  void Run(void* payload) override;
  void Cancel(void* payload) override;  // discarded: done, deleted
  int32_t Query() override { return -1; }

  // The search itself (Run without the deletion); answers the nodes expanded.
  uint32_t FindRoute();

 private:
  struct Node {
    SystemRequestRef system;
    SystemRequestRef parent;
    float g;
    float f;
  };
  class Expansion;
  void Push(Node node);
  Node Take();
  bool Unusable(const SystemRequestRef& system) const;
  bool Abandoned() const { return query_->References() < 2; }

  SystemAccess& access_;
  RouteQuery* query_;
  bool catalogueOnly_;
  std::vector<Node> open_;
  // The closed nodes of a leg by system, open addressing over their list.
  class ClosedNodes {
   public:
    const Node* Find(const SystemRequest* system) const;
    void Insert(const Node& node);
    size_t Size() const { return nodes_.size(); }
    void Clear();

   private:
    struct Slot {
      const SystemRequest* system;
      uint32_t node;
    };
    std::vector<Node> nodes_;
    std::vector<Slot> slots_;  // a null system is a free slot
  };
  ClosedNodes closed_;
  // The cells the search's walks took, kept until it ends: neighbouring
  // expansions walk the same cells, which would otherwise be made again.
  SphereWalkCache walks_;
};

// Names never taken on a route: beginning with "Test", "Vorune" or
// "KAPPA DORIN" in any case (a name shorter than the prefix passes).
bool IsExcludedRouteName(const char* name);
// The distance between two positions, light years, single precision.
float RouteDistance(oVector4 a, oVector4 b);
