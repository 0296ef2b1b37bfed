// GalaxyOctree: the index of the galaxy cells around the map's focus. A grid
// of level-7 root cells covers the focus region; each root is the top of a
// tree that follows the galaxy's cell hierarchy down to level 0, pruned by a
// per-level distance rule (OctreeFocusRegion). Every node stands for one
// cell; sector jobs ("GalaxyOctree::SectorGenerators") generate the cells'
// star lists and turn each star into a point entry (ordinary stars) or a
// body entry (every other kind). The nodes are kept in one array sorted by
// weight, coarse and near cells first, so the map fills in from the focus
// outwards and from large cells to small ones.
//
// Threads: Rebuild, Reset and QueueSectorGenerators run on the frame's
// threads (one at a time); sector jobs run on the job threads of the
// octree's queue. The lock is shared while the node array is walked and
// exclusive while the array or the tree shape changes; the previous batch's
// fence is always waited for before nodes a job could hold are touched.
// Node states change 0 -> 1 by compare-and-swap, so a node is generated once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/model/system_address.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/maths/vector.h"
#include "src/core/platform/locks.h"

class SectorCellCache;
class SystemAccess;
class IJobQueueProvider;
class IGalaxySectors;
class TrackedObject;

// The weighting policy of a rebuild: a focus and one radius per cell level.
struct OctreeFocusRegion {
  // Cell box in level-0 cell coordinates, maximum exclusive.
  uint32_t minX = 0, minY = 0, minZ = 0;
  uint32_t maxX = 0, maxY = 0, maxZ = 0;
  oVector4 focus;  // light years, w unused
  float radii[8] = {};

  // The box spans the level-0 cells from the one holding focus - R to the
  // one holding focus + R (R the largest radius).
  static OctreeFocusRegion FromFocus(oVector4 focus, const float radii[8]);
  // The box spans the level-0 cells holding `minimum` to `maximum`.
  static OctreeFocusRegion FromBox(oVector4 minimum, oVector4 maximum, oVector4 focus, const float radii[8]);

  // Level + closeness for an accepted cell (between L and L + 1), else 0.
  float Weight(SystemAddress cell) const;
  float LargestRadius() const;
};

struct OctreePointEntry {
  SystemRequestRef request;
  float weight = 0.0f;  // 0 not shown, 1 fully shown (the renderer's)
  float phase = 0.0f;   // minus a uniform value in [0, 0.5) when made
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct OctreeBodyEntry {
  SystemRequestRef request;
  float weight = 0.0f;
  oVector4 positionRadius;  // x, y, z in LY, w = size value / 32768 LY
  uint8_t flag = 0;
};

struct GalaxyOctreeNode {
  enum : int32_t { kNew = 0, kGenerating = 1, kGenerated = 2 };

  SystemAddress address;  // the cell (level in bits 0-2, no system index)
  float weight = 0.0f;
  SectorCellRef cell;  // null until a sector job fetches it
  std::vector<OctreePointEntry> points;
  std::vector<OctreeBodyEntry> bodies;
  GalaxyOctreeNode* parent = nullptr;
  GalaxyOctreeNode* children[8] = {};
  std::atomic<int32_t> state{kNew};
};

// The services an octree's owner provides.
struct GalaxyOctreeServices {
  SectorCellCache* cells = nullptr;
  SystemAccess* access = nullptr;
  IJobQueueProvider* queues = nullptr;
  // The frame hub whose octree update list runs the octrees that have work
  // to queue; without one the owner runs UpdatePass itself.
  SubscriberHub* updateHub = nullptr;
};

class GalaxyOctree {
 public:
  // An octree over the galaxy's sector cells whose updates run in the hub;
  // null while the sectors, their cell cache, the system access or the job
  // queues are missing.
  static std::unique_ptr<GalaxyOctree> MakeOver(IGalaxySectors* sectors, SystemAccess* access,
                                                IJobQueueProvider* queues, SubscriberHub* updateHub);

  static constexpr uint32_t kNodesPerJob = 16;
  static constexpr uint32_t kJobsPerFrame = 16;
  // Node allocator growth and the reserve the map's module makes at start.
  static constexpr uint32_t kNodesPerBlock = 64;
  static constexpr uint32_t kNodeReserve = 1500;

  // A sector job's record.
  struct SectorJobPayload {
    SectorCellCache* cells;
    SystemAccess* access;
    uint32_t count;
    GalaxyOctreeNode* nodes[kNodesPerJob];
  };

  explicit GalaxyOctree(const GalaxyOctreeServices& services);
  // Releases the queue holder; call Reset first.
  ~GalaxyOctree();
  GalaxyOctree(const GalaxyOctree&) = delete;
  GalaxyOctree& operator=(const GalaxyOctree&) = delete;

  // Takes a queue holder when none is held; false while there is no queue
  // (the owner then reports "GalaxyOctree isn't ready").
  bool Bind();
  static constexpr const char* kNotReadyReason = "GalaxyOctree isn't ready";

  // Reshapes the grid and trees for a new region: roots still inside the
  // grid are kept and re-weighted, the others released; new positions get
  // new trees. Afterwards the octree wants per-frame updates.
  void Rebuild(const OctreeFocusRegion& region);
  // Waits for pending jobs and releases every node; the grid becomes empty.
  void Reset();
  bool ResetStep() {
    Reset();
    return true;
  }

  // Queues nodes in state 0 into at most 16 jobs of 16 nodes, heaviest
  // first. True when no node in state 0 was met (the octree then leaves the
  // update list).
  bool QueueSectorGenerators(float frameTime);
  // The octree update list's order key.
  static constexpr int32_t kUpdateListId = -100;
  // True while the octree is in the per-frame update list: from Rebuild
  // until QueueSectorGenerators returns true or Reset.
  bool WantsUpdate() const;
  // The update list's pass for this octree, for owners without a hub.
  void UpdatePass(float frameTime) {
    if (WantsUpdate() && QueueSectorGenerators(frameTime)) subscribed_.store(false, std::memory_order_release);
  }
  // The list's key, and the slot it holds the octree by.
  static const UpdatePassInvoker& UpdateKey();
  SubscriberSlot slot;

  bool AllNodesGenerated() const;
  // Stars of the cells of generated nodes.
  uint32_t CountGeneratedStars() const;
  // Waits for the last batch of sector jobs.
  void WaitPending();

  // Read access for walks (hold the lock shared).
  oRWLock& Lock() const { return lock_; }
  const std::vector<GalaxyOctreeNode*>& Nodes() const { return nodes_; }
  uint32_t OriginX() const { return originX_; }
  uint32_t OriginY() const { return originY_; }
  uint32_t OriginZ() const { return originZ_; }
  uint32_t ExtentX() const { return nx_; }
  uint32_t ExtentY() const { return ny_; }
  uint32_t ExtentZ() const { return nz_; }
  GalaxyOctreeNode* Root(uint32_t ix, uint32_t iy, uint32_t iz) const { return grid_[(ix * ny_ + iy) * nz_ + iz]; }
  const GalaxyOctreeServices& Services() const { return services_; }

  // The job type, and one record run in place (the job's body).
  static JobDescriptor& SectorGeneratorsJob();
  static void RunSectorJob(const SectorJobPayload& payload);
  // Generates one node's entries (after its parent); the sector job's step.
  static void GenerateNode(GalaxyOctreeNode* node, SectorCellCache* cells, SystemAccess* access);
  // Makes room for at least n free nodes in the node allocator (the map's
  // module start-up); false when a block could not be had. Start-up thread,
  // while no octree runs.
  static bool ReserveNodes(uint32_t n);
  // Bytes of the node allocator's blocks.
  static uint32_t NodeBlockBytes();
  // Gives the node allocator's blocks back while their heap still exists
  // (the map's module shutdown); false, keeping them, while nodes live.
  static bool ReleaseNodeBlocks();

  // Child i of a cell of level L > 0.
  static SystemAddress ChildCell(SystemAddress cell, uint32_t i);
  // The level-7 cell of a root at grid coordinates (level-7 units).
  static SystemAddress RootCell(uint32_t x, uint32_t y, uint32_t z);

  // Nodes taken from the shared allocator and not given back.
  static int32_t LiveNodes();

 private:
  static GalaxyOctreeNode* CreateSubtree(SystemAddress cell, const OctreeFocusRegion& region, GalaxyOctreeNode* parent);
  static GalaxyOctreeNode* Reweight(GalaxyOctreeNode* node, const OctreeFocusRegion& region,
                                    std::vector<GalaxyOctreeNode*>* released);
  static void ReleaseNode(GalaxyOctreeNode* node);
  JobQueue* Queue() const;
  void Subscribe();
  void Unsubscribe();

  GalaxyOctreeServices services_;
  std::atomic<bool> subscribed_{false};
  uint32_t originX_ = 0, originY_ = 0, originZ_ = 0;
  uint32_t nx_ = 0, ny_ = 0, nz_ = 0;
  std::vector<GalaxyOctreeNode*> grid_;
  mutable oRWLock lock_;
  std::vector<GalaxyOctreeNode*> nodes_;
  TrackedObject* queueHolder_ = nullptr;
  uint32_t pendingFence_ = 0;
};
