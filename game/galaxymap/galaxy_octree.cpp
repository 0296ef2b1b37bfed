/*
 * Keeps a grid of trees of sector cells around a focus point and fills them with the galaxy's
 * stars on job threads. Rebuild weighs the cells against a focus region, reuses nodes still in
 * reach and joins the update list. While nodes are new, the update pass calls
 * QueueSectorGenerators, which waits for the previous batch and queues the next one, heaviest
 * nodes first. The jobs fetch the cells and turn each star into a point or a body entry. A node's
 * atomic state hands it from thread to thread, the fence keeps nodes from being changed while a
 * batch runs, and the lock guards the node list. Bind has to succeed before anything can be
 * queued.
 */
#include "game/galaxymap/galaxy_octree.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <utility>

#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

namespace {

// One allocator serves the nodes of every octree, so its blocks can only go when no octree has a
// node left.
OwnedFixedAllocator& NodeAllocator() {
  static OwnedFixedAllocator allocator(sizeof(GalaxyOctreeNode));
  return allocator;
}

// Nodes built and not yet destroyed, over all octrees; ReleaseNodeBlocks refuses to run while it
// is above zero.
std::atomic<int32_t> gLiveNodes{0};

// The phases of new point entries: job threads keep their own generator.
KissRandom& PhaseRandom() {
  // Seeded from the thread's id, so threads need no lock here, but the phases a star gets depend
  // on which thread ran its job and are not repeatable.
  thread_local KissRandom random = [] {
    KissRandom r;
    r.Seed(static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    return r;
  }();
  return random;
}

class SectorGeneratorsJob final : public JobDescriptor {
 public:
  SectorGeneratorsJob() : JobDescriptor("GalaxyOctree::SectorGenerators", 0) {}
  void Run(void* payload) override {
    if (payload != nullptr) GalaxyOctree::RunSectorJob(*static_cast<const GalaxyOctree::SectorJobPayload*>(payload));
  }
};

// Steps in x, y, z order, one row per child index. The rows are not in binary order (child 2 is x
// and z, child 3 is z alone), so an index cannot be split into axis bits.
constexpr int32_t kChildSteps[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                       {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};

}  // namespace

// --- Update list ------------------------------------------------------------

namespace {
// A member of the octree update list stays while it has nodes to queue.
bool RunOctreeUpdate(GalaxyOctree* octree, float frameTime) { return octree->QueueSectorGenerators(frameTime); }

// Runs the octrees of the list for one frame. Pending adds are committed before the walk, so an
// octree subscribed since the last pass is served in this one. An entry leaves once its octree
// reports that it had no new node.
class OctreeUpdatePass final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    const float frameTime = argument != nullptr ? *static_cast<const float*>(argument) : 0.0f;
    list.CommitPendingAdds();
    const bool compact = list.Walk([frameTime](SubscriberSlot* entry) {
      return RunOctreeUpdate(SlotOwner<GalaxyOctree, &GalaxyOctree::slot>(entry), frameTime);
    });
    if (compact) list.Compact();
  }
};
}  // namespace

// The address of this one static object names the list, so joining, leaving and the state query
// all depend on the same key.
const UpdatePassInvoker& GalaxyOctree::UpdateKey() {
  static const OctreeUpdatePass pass;
  return pass;
}

bool GalaxyOctree::WantsUpdate() const {
  // With a hub the slot itself is asked, because the pass can drop it without subscribed_ being
  // cleared. Without a hub the flag is the only record.
  if (services_.updateHub == nullptr) return subscribed_.load(std::memory_order_acquire);
  const uint32_t state = slot.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

void GalaxyOctree::Subscribe() {
  subscribed_.store(true, std::memory_order_release);
  if (services_.updateHub != nullptr) SubscriberSlot::Subscribe(slot, *services_.updateHub, UpdateKey());
}

void GalaxyOctree::Unsubscribe() {
  subscribed_.store(false, std::memory_order_release);
  if (services_.updateHub != nullptr) SubscriberSlot::Unsubscribe(slot, *services_.updateHub, UpdateKey());
}

// --- Region ---------------------------------------------------------------

float OctreeFocusRegion::LargestRadius() const {
  float r = radii[0];
  for (float radius : radii) r = std::max(r, radius);
  return r;
}

OctreeFocusRegion OctreeFocusRegion::FromBox(oVector4 minimum, oVector4 maximum, oVector4 focus, const float radii[8]) {
  OctreeFocusRegion region;
  region.focus = focus;
  for (uint32_t i = 0; i < 8; ++i) region.radii[i] = radii[i];
  // The box becomes a range of level-0 cells whose upper bounds are exclusive. A box lying within
  // x cell 4998 gives minX 4998 and maxX 4999, so it still covers one cell.
  const SystemAddress low = SystemAddress::CellFromPosition(minimum, 0);
  const SystemAddress high = SystemAddress::CellFromPosition(maximum, 0);
  region.minX = low.FullX();
  region.minY = low.FullY();
  region.minZ = low.FullZ();
  region.maxX = high.FullX() + 1;
  region.maxY = high.FullY() + 1;
  region.maxZ = high.FullZ() + 1;
  return region;
}

OctreeFocusRegion OctreeFocusRegion::FromFocus(oVector4 focus, const float radii[8]) {
  // The box reaches as far as the largest of the eight radii, so no level's reach is cut off by
  // it.
  float r = radii[0];
  for (uint32_t i = 1; i < 8; ++i) r = std::max(r, radii[i]);
  const oVector4 extent(r, r, r, 0.0f);
  return FromBox(focus - extent, focus + extent, focus, radii);
}

// The weight is the cell's level plus its nearness, from 0 at the level's radius to 1 when the
// focus is inside the cell. Example: a level-3 cell (half edge 40) centred 100 LY from the focus
// along x is 60 away; with radius 240 it weighs 3 + 0.75. At or beyond the radius it is 0. A zero
// radius also gives 0, as the comparison below fails for the NaN of 0/0, and so switches the level
// off.
float OctreeFocusRegion::Weight(SystemAddress cell) const {
  const uint32_t level = cell.CellLevel();
  const oVector4 origin = cell.CellOriginLY();
  const float half = 5.0f * static_cast<float>(1u << level);
  const float o[3] = {origin.x(), origin.y(), origin.z()};
  const float f[3] = {focus.x(), focus.y(), focus.z()};
  float d2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float c = o[a] + half - f[a];
    // The gap on this axis from the focus to the nearest face of the cell, zero when the focus
    // lies between the two faces.
    const float d = c > 0.0f ? std::max(c - half, 0.0f) : std::min(c + half, 0.0f);
    d2 += d * d;
  }
  const float x = 1.0f - std::sqrt(d2) / radii[level];
  return x > 0.0f ? static_cast<float>(level) + x : 0.0f;
}

// --- Cells ----------------------------------------------------------------

SystemAddress GalaxyOctree::ChildCell(SystemAddress cell, uint32_t i) {
  // The level must be at least 1, or the shift below wraps. A child's edge is half its parent's:
  // at level 3 the step is 4 level-0 cells, so a parent at x 4992 has children at x 4992 and 4996.
  const uint32_t level = cell.CellLevel();
  const uint32_t d = 1u << (level - 1u);
  return SystemAddress::Pack(cell.FullX() + d * kChildSteps[i][0], cell.FullY() + d * kChildSteps[i][1],
                             cell.FullZ() + d * kChildSteps[i][2], level - 1u);
}

// Packs a level-7 address from coordinates counted in root cells of 128 level-0 cells: level-0 x
// 4998 lies in root x 39. The fields leave 7 bits for z and 6 for y; a larger value would spill
// into its neighbour.
SystemAddress GalaxyOctree::RootCell(uint32_t x, uint32_t y, uint32_t z) {
  return SystemAddress(uint64_t{x} << 16 | uint64_t{y} << 10 | uint64_t{z} << 3 | 7u);
}

int32_t GalaxyOctree::LiveNodes() { return gLiveNodes.load(std::memory_order_acquire); }

// --- Octree ---------------------------------------------------------------

std::unique_ptr<GalaxyOctree> GalaxyOctree::MakeOver(IGalaxySectors* sectors, SystemAccess* access,
                                                     IJobQueueProvider* queues, SubscriberHub* updateHub) {
  // The update hub is the one service that may be missing. The octree returned has no queue and no
  // nodes yet: it still needs Bind and Rebuild.
  if (sectors == nullptr || access == nullptr || queues == nullptr || sectors->SectorCells() == nullptr) return nullptr;
  GalaxyOctreeServices services;
  services.cells = sectors->SectorCells();
  services.access = access;
  services.queues = queues;
  services.updateHub = updateHub;
  return std::make_unique<GalaxyOctree>(services);
}

GalaxyOctree::GalaxyOctree(const GalaxyOctreeServices& services) : services_(services) {
  // The slot names the octree update list; Rebuild subscribes it.
  if (services_.updateHub != nullptr) {
    SubscriberSlot::MoveToList(slot, *services_.updateHub, UpdateKey(), kUpdateListId);
  }
}

GalaxyOctree::~GalaxyOctree() {
  Unsubscribe();
  if (queueHolder_ != nullptr) queueHolder_->Release();
  queueHolder_ = nullptr;
}

JobQueue* GalaxyOctree::Queue() const { return queueHolder_ != nullptr ? queueHolder_->Queue() : nullptr; }

bool GalaxyOctree::Bind() {
  // The holder is taken once and kept until the destructor releases it. Bind belongs before the
  // first batch, since it also clears the fence WaitPending relies on.
  if (queueHolder_ == nullptr && services_.queues != nullptr) queueHolder_ = services_.queues->GetQueue(oStringA());
  if (Queue() == nullptr) return false;
  pendingFence_ = 0;
  return true;
}

void GalaxyOctree::WaitPending() {
  JobQueue* queue = Queue();
  // A fence of 0 stands for no batch outstanding, which makes repeated calls cheap.
  if (pendingFence_ != 0 && queue != nullptr) queue->WaitForFence(pendingFence_, kJobWaitHelp);
  pendingFence_ = 0;
}

// Builds the node and everything below it that has weight. A cell without weight ends the branch,
// so its descendants are not created even if their own radii would reach the focus.
GalaxyOctreeNode* GalaxyOctree::CreateSubtree(SystemAddress cell, const OctreeFocusRegion& region,
                                              GalaxyOctreeNode* parent) {
  const float w = region.Weight(cell);
  if (!(w > 0.0f)) return nullptr;
  void* memory = NodeAllocator().Alloc();
  // A failed allocation leaves a gap in the tree rather than an error; the next Rebuild that
  // reaches this place tries again.
  if (memory == nullptr) return nullptr;
  GalaxyOctreeNode* node = ::new (memory) GalaxyOctreeNode;
  gLiveNodes.fetch_add(1, std::memory_order_relaxed);
  node->address = cell;
  node->weight = w;
  node->parent = parent;
  if (cell.CellLevel() > 0) {
    for (uint32_t i = 0; i < 8; ++i) node->children[i] = CreateSubtree(ChildCell(cell, i), region, node);
  }
  return node;
}

// Updates a tree in place, so nodes still in reach keep their state, cell and entries and are not
// generated again. Children that come into reach are created as new. The return value replaces the
// caller's pointer and is null when the node has dropped out.
GalaxyOctreeNode* GalaxyOctree::Reweight(GalaxyOctreeNode* node, const OctreeFocusRegion& region,
                                         std::vector<GalaxyOctreeNode*>* released) {
  const float w = region.Weight(node->address);
  if (!(w > 0.0f)) {
    // The node goes with its whole subtree still attached. It cannot be freed yet, because nodes_
    // still points at it and is only replaced under the exclusive lock.
    released->push_back(node);
    return nullptr;
  }
  node->weight = w;
  if (node->address.CellLevel() > 0) {
    for (uint32_t i = 0; i < 8; ++i) {
      node->children[i] = node->children[i] != nullptr ? Reweight(node->children[i], region, released)
                                                       : CreateSubtree(ChildCell(node->address, i), region, node);
    }
  }
  return node;
}

// Frees children before their parent. The nodes are built by placement new in allocator memory, so
// the destructor is called by hand and the memory given back separately.
void GalaxyOctree::ReleaseNode(GalaxyOctreeNode* node) {
  if (node == nullptr) return;
  for (GalaxyOctreeNode*& child : node->children) {
    ReleaseNode(child);
    child = nullptr;
  }
  node->~GalaxyOctreeNode();
  NodeAllocator().Free(node);
  gLiveNodes.fetch_sub(1, std::memory_order_relaxed);
}

void GalaxyOctree::Rebuild(const OctreeFocusRegion& region) {
  // Level-0 bounds become root bounds, the lower rounded down and the upper rounded up. Example:
  // minX 4990 and maxX 5130 give x0 38 and x1 41, the roots 38, 39 and 40.
  const uint32_t x0 = region.minX / 128u, x1 = (region.maxX + 127u) / 128u;
  const uint32_t y0 = region.minY / 128u, y1 = (region.maxY + 127u) / 128u;
  const uint32_t z0 = region.minZ / 128u, z1 = (region.maxZ + 127u) / 128u;
  // An empty range counts as 0 instead of wrapping; the grid is then empty and every old tree is
  // released.
  const uint32_t nx = x1 > x0 ? x1 - x0 : 0, ny = y1 > y0 ? y1 - y0 : 0, nz = z1 > z0 ? z1 - z0 : 0;
  std::vector<GalaxyOctreeNode*> grid(size_t{nx} * ny * nz, nullptr);
  std::vector<GalaxyOctreeNode*> released;

  // Nodes a job could hold are not touched before the last batch is done.
  WaitPending();
  for (uint32_t ix = 0; ix < nx_; ++ix) {
    for (uint32_t iy = 0; iy < ny_; ++iy) {
      for (uint32_t iz = 0; iz < nz_; ++iz) {
        GalaxyOctreeNode* root = grid_[(ix * ny_ + iy) * nz_ + iz];
        if (root == nullptr) continue;
        // Old roots are matched by their place in the galaxy, not by index: when the origin moves
        // from 38 to 39, the root at index 1 moves to index 0.
        const uint32_t gx = originX_ + ix, gy = originY_ + iy, gz = originZ_ + iz;
        if (gx >= x0 && gx < x1 && gy >= y0 && gy < y1 && gz >= z0 && gz < z1) {
          grid[((gx - x0) * ny + (gy - y0)) * nz + (gz - z0)] = Reweight(root, region, &released);
        } else {
          released.push_back(root);
        }
      }
    }
  }
  for (uint32_t ix = 0; ix < nx; ++ix) {
    for (uint32_t iy = 0; iy < ny; ++iy) {
      for (uint32_t iz = 0; iz < nz; ++iz) {
        GalaxyOctreeNode*& root = grid[(ix * ny + iy) * nz + iz];
        // Also reached for a root Reweight has just dropped; it weighs nothing again here, so the
        // place stays null.
        if (root == nullptr) root = CreateSubtree(RootCell(x0 + ix, y0 + iy, z0 + iz), region, nullptr);
      }
    }
  }

  // Readers walk nodes_ under the shared lock, so swapping the grid, freeing nodes and refilling
  // the list have to look like one step to them.
  lock_.LockExclusive();
  grid_ = std::move(grid);
  originX_ = x0;
  originY_ = y0;
  originZ_ = z0;
  nx_ = nx;
  ny_ = ny;
  nz_ = nz;
  for (GalaxyOctreeNode* node : released) ReleaseNode(node);
  // Every tree in grid order, pre-order, then heaviest first.
  nodes_.clear();
  std::vector<GalaxyOctreeNode*> stack;
  for (GalaxyOctreeNode* root : grid_) {
    if (root == nullptr) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      GalaxyOctreeNode* node = stack.back();
      stack.pop_back();
      nodes_.push_back(node);
      // Pushed in reverse, so that child 0 is popped and listed first.
      for (int i = 7; i >= 0; --i) {
        if (node->children[i] != nullptr) stack.push_back(node->children[i]);
      }
    }
  }
  // Since the level is the whole part of the weight, coarse cells come first and a parent precedes
  // its children. Equal weights keep the pre-order, which also has the parent first. The jobs rely
  // on this, as a child cannot be generated before its parent.
  std::stable_sort(nodes_.begin(), nodes_.end(),
                   [](const GalaxyOctreeNode* a, const GalaxyOctreeNode* b) { return a->weight > b->weight; });
  lock_.UnlockExclusive();
  Subscribe();
}

void GalaxyOctree::Reset() {
  // The order matters: first no pass can queue new jobs, then the running ones finish, and only
  // then are the nodes freed.
  Unsubscribe();
  WaitPending();
  lock_.LockExclusive();
  nodes_.clear();
  for (GalaxyOctreeNode* root : grid_) ReleaseNode(root);
  grid_.clear();
  nx_ = ny_ = nz_ = 0;
  lock_.UnlockExclusive();
}

// Queues new nodes up to the frame's job limit. It returns true only when it met no new node, so
// after queuing the octree stays listed for at least one more pass. That pass picks up nodes whose
// job left them new because the parent was not ready.
bool GalaxyOctree::QueueSectorGenerators(float /*frameTime*/) {
  // With the last batch finished, no node can be in two batches at once.
  WaitPending();
  JobQueue* queue = Queue();
  bool allQueued = true;
  lock_.LockShared();
  uint32_t records = 0;
  SectorJobPayload* open = nullptr;
  for (GalaxyOctreeNode* node : nodes_) {
    if (node->state.load(std::memory_order_acquire) != GalaxyOctreeNode::kNew) continue;
    allQueued = false;
    if (queue == nullptr) break;
    if (open == nullptr) {
      // The limit is tested only when another record is needed, so the last record allowed is
      // still filled up.
      if (records == kJobsPerFrame) break;
      open = static_cast<SectorJobPayload*>(queue->Reserve(&SectorGeneratorsJob(), sizeof(SectorJobPayload), 0));
      if (open == nullptr) break;
      ++records;
      open->cells = services_.cells;
      open->access = services_.access;
      open->count = 0;
    }
    open->nodes[open->count++] = node;
    if (open->count == kNodesPerJob) {
      queue->Publish();
      open = nullptr;
    }
  }
  // The last record may be only partly full. The fence taken next covers every record of this
  // call.
  if (open != nullptr) queue->Publish();
  if (records > 0) pendingFence_ = queue->CloseBatch();
  lock_.UnlockShared();
  return allQueued;
}

// An empty octree counts as fully generated; a node still being generated does not.
bool GalaxyOctree::AllNodesGenerated() const {
  lock_.LockShared();
  bool all = true;
  for (const GalaxyOctreeNode* node : nodes_) {
    if (node->state.load(std::memory_order_acquire) != GalaxyOctreeNode::kGenerated) {
      all = false;
      break;
    }
  }
  lock_.UnlockShared();
  return all;
}

uint32_t GalaxyOctree::CountGeneratedStars() const {
  lock_.LockShared();
  uint32_t stars = 0;
  for (const GalaxyOctreeNode* node : nodes_) {
    // The acquire load comes first because a job may still be writing the node's cell until the
    // state says generated. The sum is of the cells' stars, including those that got no entry.
    if (node->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated && node->cell) {
      stars += node->cell->StarCount();
    }
  }
  lock_.UnlockShared();
  return stars;
}

// --- Sector jobs ------------------------------------------------------------

bool GalaxyOctree::ReserveNodes(uint32_t n) { return NodeAllocator().Reserve(n); }

uint32_t GalaxyOctree::NodeBlockBytes() { return NodeAllocator().BlockBytes(); }

bool GalaxyOctree::ReleaseNodeBlocks() {
  if (gLiveNodes.load(std::memory_order_acquire) != 0) return false;
  NodeAllocator().Clear();
  return true;
}

JobDescriptor& GalaxyOctree::SectorGeneratorsJob() {
  // The global qualifier is needed because this function's own name hides the class.
  static ::SectorGeneratorsJob job;
  return job;
}

void GalaxyOctree::RunSectorJob(const SectorJobPayload& payload) {
  // Keeps the count within the fixed arrays of requests and nodes.
  const uint32_t count = std::min(payload.count, kNodesPerJob);
  SectorCellCache::CellRequest requests[kNodesPerJob];
  for (uint32_t i = 0; i < count; ++i) {
    GalaxyOctreeNode* node = payload.nodes[i];
    requests[i].address = node->address;
    requests[i].cell = node->cell;
    // A parent's cell is settled once the parent is generated; before that
    // another job of the batch may still be writing it.
    GalaxyOctreeNode* parent = node->parent;
    if (parent != nullptr && parent->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated) {
      requests[i].parent = parent->cell;
    }
  }
  if (payload.cells != nullptr && count > 0) {
    payload.cells->GetCells(requests, count);
    for (uint32_t i = 0; i < count; ++i) {
      GalaxyOctreeNode* node = payload.nodes[i];
      // A cell the node already holds is kept; the fetched one only fills a gap.
      if (!node->cell) node->cell = requests[i].cell;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    requests[i].cell.Reset();
    requests[i].parent.Reset();
  }
  // Payload order puts parents first, so a child sharing its parent's record can be generated in
  // the same run.
  for (uint32_t i = 0; i < count; ++i) GenerateNode(payload.nodes[i], payload.cells, payload.access);
}

void GalaxyOctree::GenerateNode(GalaxyOctreeNode* node, SectorCellCache* cells, SystemAccess* access) {
  // The node stays new, and a later pass queues it again once the parent is done.
  if (node->parent != nullptr && node->parent->state.load(std::memory_order_acquire) != GalaxyOctreeNode::kGenerated) {
    return;
  }
  int32_t expected = GalaxyOctreeNode::kNew;
  // Only the thread that moves the state from new to generating goes on, so the entries have a
  // single writer.
  if (!node->state.compare_exchange_strong(expected, GalaxyOctreeNode::kGenerating, std::memory_order_acq_rel)) {
    return;
  }
  if (!node->cell && cells != nullptr) node->cell = cells->GetCell(node->address);
  SectorCell* cell = node->cell.Get();
  if (cell != nullptr && cell->State() != SectorCell::kGenerated) cell->Generate();
  if (cell != nullptr && cell->State() == SectorCell::kGenerated && access != nullptr) {
    const uint32_t count = cell->StarCount();
    node->points.reserve(count);
    // The thread's list, unless a wait inside the look-ups ran another
    // node's job on this thread while it is in use.
    thread_local std::vector<SystemRequestCache::Entry> threadEntries;
    // Without this flag a nested job would resize the list while the outer call's look-up is still
    // filling it.
    thread_local bool threadEntriesInUse = false;
    std::vector<SystemRequestCache::Entry> ownEntries;
    const bool useThreads = !threadEntriesInUse;
    std::vector<SystemRequestCache::Entry>& entries = useThreads ? threadEntries : ownEntries;
    if (useThreads) threadEntriesInUse = true;
    entries.resize(count);
    // The catalogue's stars, first in the list, carry their own addresses;
    // a generated star's is its cell's with its place in the list.
    const uint32_t catalogueStars = count - std::min(cell->GeneratedCount(), count);
    for (uint32_t i = 0; i < catalogueStars; ++i) entries[i].address = cell->GetStar(i)->address;
    const uint64_t cellValue = cell->Address().Value();
    // The star index sits above the cell's bits. Each level needs one bit less per axis, so the
    // shift is 44 at level 0 and 23 at level 7. The index is widened to 64 bits before it is
    // shifted.
    const uint32_t indexShift = 44u - 3u * cell->Level();
    for (uint32_t i = catalogueStars; i < count; ++i) entries[i].address = cellValue | uint64_t{i} << indexShift;
    if (count > 0) access->GetSystems(entries.data(), count, cell);
    KissRandom& phases = PhaseRandom();
    // The cell's corner in 1/32 LY: a star of the cell lies at the corner
    // plus its offsets, over 32 (the floats StarPositionLY gives).
    const SystemAddress cellAddress = cell->Address();
    const int32_t corner[3] = {static_cast<int32_t>(cellAddress.FullX()) * kUnitsPerLevel0Cell,
                               static_cast<int32_t>(cellAddress.FullY()) * kUnitsPerLevel0Cell,
                               static_cast<int32_t>(cellAddress.FullZ()) * kUnitsPerLevel0Cell};
    for (uint32_t i = 0; i < count; ++i) {
      // The entries' references move into the node's entries: the list is
      // dropped after the loop.
      SystemRequestRef& request = entries[i].request;
      if (!request || request->State() == SystemRequest::kNoStar) continue;
      const SectorStar* star = cell->GetStar(i);
      // Such a star gets no entry, though CountGeneratedStars still counts it.
      if (star->ownId != -1) continue;
      float position[3];
      // A catalogue star's own address may name a different cell, and its offsets then count from
      // that cell's corner. In the usual case the sum is made in integers, so only the conversion
      // to float can round.
      if (star->Address().CellPart() == cellAddress) {
        for (int a = 0; a < 3; ++a) position[a] = static_cast<float>(corner[a] + star->offsets[a]) / 32.0f;
      } else {
        const oVector4 p = star->Address().StarPositionLY(star->offsets[0], star->offsets[1], star->offsets[2]);
        position[0] = p.x();
        position[1] = p.y();
        position[2] = p.z();
      }
      if (star->source == 5) {
        OctreePointEntry& entry = node->points.emplace_back();
        entry.request = std::move(request);
        entry.phase = -0.5f * phases.NextFloat();
        entry.x = position[0];
        entry.y = position[1];
        entry.z = position[2];
      } else {
        OctreeBodyEntry& entry = node->bodies.emplace_back();
        entry.request = std::move(request);
        // The stored radius is fixed point with 32768 to the unit: 16384 becomes 0.5.
        const float radius = static_cast<float>(static_cast<uint32_t>(star->radius)) / 32768.0f;
        entry.positionRadius = oVector4(position[0], position[1], position[2], radius);
      }
    }
    // The references not moved into entries go before the node counts as
    // generated, as the list's would.
    entries.clear();
    // Only the call that claimed the thread's list gives it back; a nested call with its own list
    // must leave the flag set. Clearing the list keeps its capacity for the next node.
    if (useThreads) threadEntriesInUse = false;
  }
  // The release store publishes the cell and entries to threads that read the state with acquire,
  // so nothing in the node may be written after it. It is also reached when the cell is missing or
  // failed to generate: the node then has no entries, is not tried again, and no longer holds back
  // its children.
  node->state.store(GalaxyOctreeNode::kGenerated, std::memory_order_release);
}
