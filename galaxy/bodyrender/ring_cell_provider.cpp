/*
 * Creates, drives and retires the cell and pocket render objects around one ring, belt or cluster,
 * and answers the cells' queries about that body. Live children sit in maps by key, where the load
 * and build passes retry each one until its subscriptions are made. Releasing a child moves it
 * from its map to a released list, and repeated teardown and unload passes then take it apart a
 * step per call until its memory can go back. Cell models are loaded per composition when a cell
 * is created, and the cells read them back through the query methods. SetCellFrames hands each
 * cell the clock and view that its next rock update uses.
 */
#include "galaxy/bodyrender/ring_cell_provider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/memory/fixed_allocator.h"

namespace {

namespace flags = body_render_flags;

// An element size that keeps every element of a 16-byte aligned block
// aligned for its class.
template <class T>
constexpr uint32_t AlignedElementSize() {
  static_assert(alignof(T) <= 16, "fixed allocator blocks are 16-byte aligned");
  // Rounds up to a multiple of 16: a size of 100 gives 115 / 16 = 7, so 112, while 96 stays 96.
  // With the block itself 16-byte aligned, each element then starts on a 16-byte boundary.
  return static_cast<uint32_t>((sizeof(T) + 15) / 16 * 16);
}

// A released child: gone when only Constructed and Released remain; due
// its primary unsubscription; or, Released with nothing due, unloaded.
// True when the child was destroyed.
template <class Child>
bool UnloadReleasedChild(Child* child) {
  // The phase bits are masked off, so whichever phases are still recorded do not matter to this
  // test. The caller destroys the object on true, so nothing may touch the child after that.
  if ((child->Flags() & ~flags::kPhaseBits) == flags::kDoneValue) return true;
  if (child->PendingByte(Child::kUnsubscribeA) != 0) {
    child->SetFlags(flags::kReleased);
    child->UnsubscribePrimary();
  } else if (child->HasFlags(flags::kReleased) && child->PendingByte(Child::kUnsubscribeB) == 0) {
    // Reached when neither unsubscription is due. A cell's Unload refuses while it is Built, so a
    // built cell gets through only after TearDownReleasedChild has torn it down.
    child->RunUnloadPhase();
  }
  return false;
}

// The secondary unsubscription when due; else, Released with nothing due,
// the teardown. True while the Released child is not torn down.
template <class Child>
bool TearDownReleasedChild(Child* child) {
  if (child->PendingByte(Child::kUnsubscribeB) != 0) {
    child->UnsubscribeSecondary();
  } else if (child->HasFlags(flags::kReleased) && child->PendingByte(Child::kUnsubscribeA) == 0) {
    // The primary unsubscription must come first: it takes the rocks' bodies out of the physics
    // world and the cell off its update lists before the teardown drops what those lists work on.
    child->RunTeardownPhase();
  }
  return child->HasFlags(flags::kReleased) && !child->HasFlags(flags::kPhaseTornDown);
}

// Flags the child Released and marks the unsubscriptions its
// subscriptions made due.
template <class Child>
void MarkReleased(Child* child, bool secondaryMade) {
  child->SetFlags(flags::kReleased);
  // A cleared subscribe-A byte means the primary subscription was made and has to be undone. A
  // child released before that owes nothing here and can go straight on to teardown and unload.
  if (child->PendingByte(Child::kSubscribeA) == 0) child->SetPendingByte(Child::kUnsubscribeA, 1);
  if (secondaryMade) child->SetPendingByte(Child::kUnsubscribeB, 1);
}

}  // namespace

FixedAllocator& RingCellProvider::SharedCellAllocator() {
  // Built on the first call and then shared by every provider that was given no cell allocator of
  // its own.
  static OwnedFixedAllocator allocator(AlignedElementSize<RingCellRenderObject>());
  return allocator;
}

FixedAllocator& RingCellProvider::SharedPocketAllocator() {
  static OwnedFixedAllocator allocator(AlignedElementSize<AsteroidPocketRenderObject>());
  return allocator;
}

RingCellProvider::RingCellProvider(OwnerKind kind, ComponentBase* hubOwner, SystemBody* body,
                                   IRingCellModelSource* models, FixedAllocator* cellAllocator,
                                   FixedAllocator* pocketAllocator)
    : kind_(kind),
      hubOwner_(hubOwner),
      body_(body),
      models_(models),
      cellAllocator_(cellAllocator != nullptr ? cellAllocator : &SharedCellAllocator()),
      pocketAllocator_(pocketAllocator != nullptr ? pocketAllocator : &SharedPocketAllocator()) {
  SetHubOwner(hubOwner);
}

void RingCellProvider::SetHubOwner(ComponentBase* owner) {
  hubOwner_ = owner;
  // The service is looked up once and kept, so a change of owner has to come through here or
  // players_ would still belong to the old one.
  players_ = owner != nullptr ? owner->LookupInterface<IPlayerService>() : nullptr;
}

// On false `out` is left as it was, so a caller that goes on regardless needs a value in it
// beforehand.
bool RingCellProvider::FollowedPosition(oVector4* out) const {
  if (players_ == nullptr) return false;
  const GameObjectHandle ship = players_->GetLocalShip();
  const ILocation* location = ship.GetLiveInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *out = transform.translation;
  return true;
}

RingCellProvider::~RingCellProvider() {
  // Values are destroyed while their nodes stay in place, which keeps Next usable, and the nodes
  // go afterwards. A released child has already left its map, so the loops over the released lists
  // do not meet it twice.
  for (auto* node = cells_.First(); node != nullptr; node = cells_.Next(node)) DestroyCell(node->value);
  for (auto* node = pockets_.First(); node != nullptr; node = pockets_.Next(node)) DestroyPocket(node->value);
  cells_.ClearNodes();
  pockets_.ClearNodes();
  for (RingCellRenderObject* cell : releasedCells_) DestroyCell(cell);
  for (AsteroidPocketRenderObject* pocket : releasedPockets_) DestroyPocket(pocket);
}

void RingCellProvider::DestroyCell(RingCellRenderObject* cell) {
  // The object was made with placement new, so its destructor is called by hand before the memory
  // returns to the allocator it came from.
  cell->~RingCellRenderObject();
  cellAllocator_->Free(cell);
}

void RingCellProvider::DestroyPocket(AsteroidPocketRenderObject* pocket) {
  pocket->~AsteroidPocketRenderObject();
  pocketAllocator_->Free(pocket);
}

RingCellRenderObject* RingCellProvider::CreateCell(const CellKey& key, const CellRecord* record, bool visibleNow) {
  // Only live cells block a key. A released cell has left the map, so a new cell under the same
  // key can exist while the old one is still being taken apart.
  if (!active_ || cells_.Find(key) != nullptr) return nullptr;
  void* memory = cellAllocator_->Alloc();
  if (memory == nullptr) return nullptr;
  auto* cell = new (memory) RingCellRenderObject(hubOwner_, this, body_, record, visibleNow);
  if (kind_ == OwnerKind::kCluster) {
    cell->SetFadeDistances(RingCellRenderObject::kClusterNearFade, RingCellRenderObject::kClusterFarFade);
  }
  const uint32_t index = CompositionIndex();
  // The result is not needed: the cell is made even when the model does not load, and then gets no
  // rocks. The next cell created with this composition tries the load again.
  EnsureModelEntry(index);
  cell->SetCompositionIndex(index);
  cell->SetPhysicsWorld(world_);
  if (cells_.Insert(key, cell).node == nullptr) {
    DestroyCell(cell);
    return nullptr;
  }
  return cell;
}

void RingCellProvider::ReleaseCell(const CellKey& key) {
  auto* node = cells_.Find(key);
  if (node == nullptr) return;
  RingCellRenderObject* cell = node->value;
  // A cell's secondary subscription keeps its byte set; it was made once
  // both phases ran.
  MarkReleased(cell, cell->HasFlags(flags::kPhaseLoaded | flags::kPhaseBuilt));
  // The node is gone after this, which is why the cell pointer was copied out of it first. From
  // here the load and build passes no longer see the cell.
  cells_.Erase(key);
  releasedCells_.push_back(cell);
}

AsteroidPocketRenderObject* RingCellProvider::CreatePocket(const CellKey& key, const CellRecord* record) {
  if (kind_ != OwnerKind::kRing || !active_ || pockets_.Find(key) != nullptr) return nullptr;
  void* memory = pocketAllocator_->Alloc();
  if (memory == nullptr) return nullptr;
  auto* pocket = new (memory) AsteroidPocketRenderObject(hubOwner_, body_, pocketModels_, record);
  if (pockets_.Insert(key, pocket).node == nullptr) {
    DestroyPocket(pocket);
    return nullptr;
  }
  return pocket;
}

void RingCellProvider::ReleasePocket(const CellKey& key) {
  auto* node = pockets_.Find(key);
  if (node == nullptr) return;
  AsteroidPocketRenderObject* pocket = node->value;
  // Unlike a cell, a pocket clears its subscribe-B byte on subscribing, so the byte itself tells
  // whether the secondary subscription was made.
  MarkReleased(pocket, pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeB) == 0);
  pockets_.Erase(key);
  releasedPockets_.push_back(pocket);
}

void RingCellProvider::LoadChildren() {
  for (auto* node = cells_.First(); node != nullptr; node = cells_.Next(node)) {
    RingCellRenderObject* cell = node->value;
    // The byte clears on subscription, so finished cells drop out here, while one whose load phase
    // did not succeed is tried again on the next pass.
    if (cell->PendingByte(RingCellRenderObject::kSubscribeA) == 0) continue;
    cell->RunLoadPhase();
    if (cell->HasFlags(flags::kPhaseLoaded)) cell->SubscribePrimary();
  }
  for (auto* node = pockets_.First(); node != nullptr; node = pockets_.Next(node)) {
    AsteroidPocketRenderObject* pocket = node->value;
    if (pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeA) == 0) continue;
    pocket->RunLoadPhase();
    // A pocket needs Built as well as Loaded, and Built comes from BuildChildren. Its primary
    // subscription is therefore made in a load pass that follows a successful build.
    if (pocket->HasFlags(flags::kPhaseLoaded | flags::kPhaseBuilt)) pocket->SubscribePrimary();
  }
}

void RingCellProvider::BuildChildren() {
  for (auto* node = cells_.First(); node != nullptr; node = cells_.Next(node)) {
    RingCellRenderObject* cell = node->value;
    // A cell's SubscribeSecondary leaves this byte set, so a cell keeps passing this test and runs
    // its build phase again on later passes. A pocket clears its byte and drops out below.
    if (cell->PendingByte(RingCellRenderObject::kSubscribeB) == 0) continue;
    cell->RunBuildPhase();
    if (cell->HasFlags(flags::kPhaseLoaded | flags::kPhaseBuilt)) cell->SubscribeSecondary();
  }
  for (auto* node = pockets_.First(); node != nullptr; node = pockets_.Next(node)) {
    AsteroidPocketRenderObject* pocket = node->value;
    if (pocket->PendingByte(AsteroidPocketRenderObject::kSubscribeB) == 0) continue;
    pocket->RunBuildPhase();
    if (pocket->HasFlags(flags::kPhaseLoaded | flags::kPhaseBuilt)) pocket->SubscribeSecondary();
  }
}

// Takes each released child at most one step per call. With both unsubscriptions due, one call
// here undoes the primary and two TearDownReleased calls undo the secondary and tear down; the
// next call here unloads, and a later one finds the child done and frees it. True means both
// released lists are empty.
bool RingCellProvider::UnloadReleased() {
  std::erase_if(releasedCells_, [this](RingCellRenderObject* cell) {
    // The predicate does the work as well as the test, and a destroyed child's pointer leaves the
    // list in the same pass.
    if (!UnloadReleasedChild(cell)) return false;
    DestroyCell(cell);
    return true;
  });
  std::erase_if(releasedPockets_, [this](AsteroidPocketRenderObject* pocket) {
    if (!UnloadReleasedChild(pocket)) return false;
    DestroyPocket(pocket);
    return true;
  });
  return releasedCells_.empty() && releasedPockets_.empty();
}

bool RingCellProvider::TearDownReleased() {
  bool waiting = false;
  // The call stands left of the || so that it runs for every child; the other way round, the first
  // waiting child would stop the rest from advancing.
  for (RingCellRenderObject* cell : releasedCells_) waiting = TearDownReleasedChild(cell) || waiting;
  for (AsteroidPocketRenderObject* pocket : releasedPockets_) waiting = TearDownReleasedChild(pocket) || waiting;
  return !waiting;
}

bool RingCellProvider::EnsureModelEntry(uint32_t index) {
  if (index >= ring_cell_values::kCompositionCount) return false;
  RingCellModelEntry& entry = entries_[index];
  // A loaded entry is not loaded again here, so its vectors stay put under the pointers that
  // Variant and ModelRefs hand out.
  if (entry.loaded) return true;
  if (models_ == nullptr) return false;
  // Loading goes into a local, so a load that fails halfway leaves the stored entry untouched and
  // still marked as not loaded.
  RingCellModelEntry loaded;
  if (!models_->LoadCellModel(ring_cell_values::CellModelName(index, kind_ == OwnerKind::kCluster), &loaded)) {
    return false;
  }
  entry = std::move(loaded);
  entry.loaded = true;
  return true;
}

void RingCellProvider::SetCellFrames(oVector4 camera, const double normal[3], const RingCellClock& clock) {
  // A cell's box lies along its owner's axes (the owner's frame is the same
  // for every cell of one body).
  const SystemBody* axesOwner = nullptr;
  oVector4 axes[3];
  oVector4 followed = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const bool followedLive = FollowedPosition(&followed);
  for (auto* node = cells_.First(); node != nullptr; node = cells_.Next(node)) {
    RingCellRenderObject& cell = *node->value;
    const CellRecord* record = cell.Record();
    // A cell without a record keeps the clock and view it had.
    if (record == nullptr) continue;
    // The axes are fetched again only when the owner differs from the previous cell's, which for
    // the cells of one body means once per call.
    if (record->owner != axesOwner) {
      axesOwner = record->owner;
      const oMatrix44d ownerFrame = axesOwner->GetFrame();
      for (int r = 0; r < 3; ++r) {
        axes[r] = oVector4(static_cast<float>(ownerFrame.rows[r][0]), static_cast<float>(ownerFrame.rows[r][1]),
                           static_cast<float>(ownerFrame.rows[r][2]), 0.0f);
      }
    }
    const oMatrix44d frame = record->BuildRenderFrame();
    const double at[3] = {frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
    const double d[3] = {at[0] - camera.x(), at[1] - camera.y(), at[2] - camera.z()};
    RingCellView view;
    // How far the cell lies from the camera along the normal, positive on the side it points to.
    // With the camera at (0, 2, 0), a cell at (10, 5, 0) and normal (0, 1, 0) this gives 3. The
    // sum is made in double and narrowed last.
    view.signedDistance = static_cast<float>(d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]);
    // The full extent along the second axis: a half extent of 250 gives 500.
    view.cellSize = static_cast<float>(2.0 * record->half[1]);
    // Without an entry the fog fields keep the view's defaults.
    if (const RingCellModelEntry* model = ModelEntryOf(cell.CompositionIndex())) {
      view.fogNearSize = model->fogNearSize;
      view.fogFarSize = model->fogFarSize;
      view.fogWanted = model->fogWanted;
    }
    view.colour = ColourAt(at);
    const oVector4 centre(static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2]), 0.0f);
    const oVector4 half(record->halfF[0], record->halfF[1], record->halfF[2], 0.0f);
    view.cameraDistance = RingCellRocks::CameraDistance(camera, centre, half, axes);
    view.followedLive = followedLive;
    view.followedPosition = followed;
    cell.SetFrameState(clock, view);
  }
}

RingCellRenderObject* RingCellProvider::FindCell(const CellKey& key) const {
  auto* node = cells_.Find(key);
  return node != nullptr ? node->value : nullptr;
}

AsteroidPocketRenderObject* RingCellProvider::FindPocket(const CellKey& key) const {
  auto* node = pockets_.Find(key);
  return node != nullptr ? node->value : nullptr;
}

const RingCellVariant* RingCellProvider::Variant(uint32_t index, uint32_t variant) const {
  // The entry index is tested first, since the variant test already reads that entry.
  if (index >= entries_.size() || variant >= entries_[index].variants.size()) return nullptr;
  return &entries_[index].variants[variant];
}

const uint32_t* RingCellProvider::VariantThirdWord(uint32_t index, uint32_t variant) const {
  const RingCellVariant* record = Variant(index, variant);
  return record != nullptr ? &record->words[2] : nullptr;
}

uint32_t RingCellProvider::EntryCount(uint32_t index) const {
  return index < entries_.size() ? entries_[index].count : 0u;
}

const std::vector<RingCellModelRef>* RingCellProvider::ModelRefs(uint32_t index) const {
  return index < entries_.size() ? &entries_[index].models : nullptr;
}

// The kind is checked before each cast, and a mismatch answers 0. A cluster's value is clamped, a
// ring's is not: 7 gives 3 for a cluster but stays 7 for a ring, where EnsureModelEntry rejects it
// and the density becomes 1.0.
uint32_t RingCellProvider::CompositionIndex() const {
  if (body_ == nullptr) return 0;
  if (kind_ == OwnerKind::kCluster) {
    if (body_->Kind() != kBodyCluster) return 0;
    return ring_cell_values::ClusterComposition(static_cast<ClusterBody*>(body_)->classBlock[0]);
  }
  if (body_->Kind() != kBodyRing && body_->Kind() != kBodyBelt) return 0;
  return static_cast<RingBody*>(body_)->classBlock[0];
}

uint64_t RingCellProvider::BodyAddressOf() const { return body_ != nullptr ? body_->Address().Value() : 0u; }

oVector4 RingCellProvider::FrameSecondRow() const {
  if (kind_ == OwnerKind::kCluster || body_ == nullptr) return oVector4::Zero();
  const oMatrix44d frame = body_->GetFrame();
  return oVector4(static_cast<float>(frame.rows[1][0]), static_cast<float>(frame.rows[1][1]),
                  static_cast<float>(frame.rows[1][2]), static_cast<float>(frame.rows[1][3]));
}

namespace {
// The straight-line distance in three dimensions, so height above the ring's plane counts too: an
// offset of (3, 4, 0) from the centre gives 5.
double DistanceFromCentre(const SystemBody& body, const double point[3]) {
  const oMatrix44d frame = body.GetFrame();
  const double dx = point[0] - frame.rows[3][0];
  const double dy = point[1] - frame.rows[3][1];
  const double dz = point[2] - frame.rows[3][2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

float RingCellProvider::BrightnessAt(const double point[3]) const {
  if (kind_ == OwnerKind::kCluster) {
    if (body_ == nullptr || body_->Kind() != kBodyCluster) return 1.0f;
    // The point plays no part: all cells of a cluster share the one brightness drawn from its seed
    // value.
    return ring_cell_values::ClusterBrightness(seedValue_);
  }
  // This is darker than a colour row can give, since RingBrightness does not go below 0.2. With
  // radii 100 and 200, a distance of 150 reads the row at t = 0.5, and an alpha of 25 there
  // (0.098) is raised to 0.2.
  if (colourRow_ == nullptr || body_ == nullptr) return 0.1f;
  const auto* ring = static_cast<const RingBody*>(body_);
  return ring_cell_values::RingBrightness(colourRow_, ring->innerRadius, ring->outerRadius,
                                          DistanceFromCentre(*body_, point));
}

uint32_t RingCellProvider::ColourAt(const double point[3]) const {
  // All bits set is the answer for no colour, which a cluster gives at every point.
  if (kind_ == OwnerKind::kCluster || colourRow_ == nullptr || body_ == nullptr) return 0xFFFFFFFFu;
  const auto* ring = static_cast<const RingBody*>(body_);
  return ring_cell_values::RingColour(colourRow_, ring->innerRadius, ring->outerRadius,
                                      DistanceFromCentre(*body_, point));
}

float RingCellProvider::Density() const {
  return kind_ == OwnerKind::kCluster ? 1.0f : ring_cell_values::RingDensity(CompositionIndex());
}

BodyLayerLocation RingCellProvider::LocationRecord() const {
  return kind_ == OwnerKind::kCluster ? BodyLayerLocation{} : location_;
}

const BandMaterialSet* RingCellProvider::BandMaterials(uint32_t index) const {
  return bands_ != nullptr ? bands_->Band(index) : nullptr;
}
