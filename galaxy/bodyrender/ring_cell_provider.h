// RingCellProvider: the cell side of a ring's or cluster's render object.
// Registered with the body as its cell listener, it makes a
// RingCellRenderObject for every fine cell the body adds (visible at once
// on the body's first fill) and, for rings, an AsteroidPocketRenderObject
// for every coarse cell; a removed cell is flagged Released, told which
// unsubscriptions are due and moved to the released list, from which the
// owner's upkeep destroys it once it is unloaded and torn down. It also
// answers the cells' queries: the model entries of the four compositions
// (loaded from the cell models on first use), the composition index, the
// frame, brightness and colour at a point, and the density.
//
// Cells and pockets come from one fixed allocator per class, which grows
// by one block when empty; when neither the allocator nor the map can take
// one more, the body's cell is left without an object (nothing is
// inserted).
//
// Threads: the body's cell update and the owner's update, which do not
// overlap; nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/ring_cell_objects.h"
#include "src/core/containers/hash_map.h"

class BandMaterialSets;
class FixedAllocator;
class IPlayerService;
class SystemBody;

class RingCellProvider final : public IRingCellListener, public IRingCellQuery {
 public:
  enum class OwnerKind { kRing, kCluster };
  using CellObjects = oHashMap<CellKey, RingCellRenderObject*, CellKeyTraits>;
  using PocketObjects = oHashMap<CellKey, AsteroidPocketRenderObject*, CellKeyTraits>;

  // The allocators default to the classes' shared ones.
  RingCellProvider(OwnerKind kind, ComponentBase* hubOwner, SystemBody* body, IRingCellModelSource* models,
                   FixedAllocator* cellAllocator = nullptr, FixedAllocator* pocketAllocator = nullptr);
  // Destroys every cell and pocket, live or released.
  ~RingCellProvider() override;
  RingCellProvider(const RingCellProvider&) = delete;
  RingCellProvider& operator=(const RingCellProvider&) = delete;

  // The body's four calls.
  void FineCellAdded(const CellKey& key, const CellRecord* cell, bool firstFill) override {
    CreateCell(key, cell, firstFill);
  }
  void FineCellRemoved(const CellKey& key) override { ReleaseCell(key); }
  void CoarseCellAdded(const CellKey& key, const CellRecord* cell) override { CreatePocket(key, cell); }
  void CoarseCellRemoved(const CellKey& key) override { ReleasePocket(key); }

  // The new cell, or null (inactive owner, no memory, key taken).
  RingCellRenderObject* CreateCell(const CellKey& key, const CellRecord* record, bool visibleNow);
  void ReleaseCell(const CellKey& key);
  // Rings only: a cluster makes no pockets.
  AsteroidPocketRenderObject* CreatePocket(const CellKey& key, const CellRecord* record);
  void ReleasePocket(const CellKey& key);

  // The owner's child upkeep. Children still to be subscribed are loaded
  // (and then primarily subscribed; a pocket also waits for PhaseBuilt),
  // then built (and secondarily subscribed).
  void LoadChildren();
  void BuildChildren();
  // Released children: a child with only Constructed and Released left
  // goes; one due its primary unsubscription gets it; a Released one with
  // nothing due is unloaded. True when no released child remains.
  bool UnloadReleased();
  // Released children due their secondary unsubscription get it; a
  // Released one with nothing due is torn down. False while such a child
  // is not torn down.
  bool TearDownReleased();

  // Gives every cell the clock and its view for its next rock update: its
  // height above the camera along `normal` (zeros: 0), its size (the box's
  // height), its cell model's fog sizes and wish, the colour at its centre,
  // the camera's distance from its box (along the cell owner's axes) and,
  // while the local player's ship is live, that ship's position (the
  // followed object whose nearby rock bodies follow their rocks).
  void SetCellFrames(oVector4 camera, const double normal[3], const RingCellClock& clock);

  // The model entry of a composition, loaded on first use; false when the
  // source has no such model (the entry stays empty).
  bool EnsureModelEntry(uint32_t index);
  const RingCellModelEntry& ModelEntry(uint32_t index) const { return entries_[index]; }

  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  // The hub owner, whose chain also gives the player service the followed
  // object comes from.
  void SetHubOwner(ComponentBase* owner);
  // The followed object's position in scene space: the transform of the
  // local player's ship while it is live and has a location.
  bool FollowedPosition(oVector4* out) const;
  void SetModelsReady(bool ready) { modelsReady_ = ready; }
  void SetColourRow(const RingRow* row) { colourRow_ = row; }
  void SetLocation(const BodyLayerLocation& location) { location_ = location; }
  void SetPocketModelHolder(const void* holder) { pocketModels_ = holder; }
  void SetPhysicsWorld(oPhysics::World* world) { world_ = world; }
  // A cluster's seed value, which sets its cells' brightness.
  void SetSeedValue(double value) { seedValue_ = value; }

  const CellObjects& Cells() const { return cells_; }
  const PocketObjects& Pockets() const { return pockets_; }
  RingCellRenderObject* FindCell(const CellKey& key) const;
  AsteroidPocketRenderObject* FindPocket(const CellKey& key) const;
  const std::vector<RingCellRenderObject*>& ReleasedCells() const { return releasedCells_; }
  const std::vector<AsteroidPocketRenderObject*>& ReleasedPockets() const { return releasedPockets_; }

  // The cell query.
  const uint32_t* VariantThirdWord(uint32_t index, uint32_t variant) const override;
  const RingCellVariant* Variant(uint32_t index, uint32_t variant) const override;
  uint32_t EntryCount(uint32_t index) const override;
  const std::vector<RingCellModelRef>* ModelRefs(uint32_t index) const override;
  // A ring's class value; a cluster's clamped to at most 3.
  uint32_t CompositionIndex() const override;
  uint64_t BodyAddressOf() const override;
  oVector4 FrameSecondRow() const override;
  bool ModelsReady() const override { return modelsReady_; }
  float BrightnessAt(const double point[3]) const override;
  uint32_t ColourAt(const double point[3]) const override;
  float Density() const override;
  BodyLayerLocation LocationRecord() const override;
  const RingCellModelEntry* ModelEntryOf(uint32_t index) const override {
    return index < entries_.size() ? &entries_[index] : nullptr;
  }
  // The owner's band of that composition (null without the owner's bands).
  const BandMaterialSet* BandMaterials(uint32_t index) const override;
  // The owner's bands the cells' rock renderers draw with.
  void SetBands(const BandMaterialSets* bands) { bands_ = bands; }

  // The classes' shared allocators.
  static FixedAllocator& SharedCellAllocator();
  static FixedAllocator& SharedPocketAllocator();

 private:
  void DestroyCell(RingCellRenderObject* cell);
  void DestroyPocket(AsteroidPocketRenderObject* pocket);

  OwnerKind kind_;
  ComponentBase* hubOwner_;
  const IPlayerService* players_ = nullptr;
  SystemBody* body_;
  IRingCellModelSource* models_;
  FixedAllocator* cellAllocator_;
  FixedAllocator* pocketAllocator_;
  bool active_ = true;
  bool modelsReady_ = false;
  const RingRow* colourRow_ = nullptr;
  const BandMaterialSets* bands_ = nullptr;
  BodyLayerLocation location_;
  const void* pocketModels_ = nullptr;
  oPhysics::World* world_ = nullptr;
  double seedValue_ = 0.0;
  CellObjects cells_;
  PocketObjects pockets_;
  std::vector<RingCellRenderObject*> releasedCells_;
  std::vector<AsteroidPocketRenderObject*> releasedPockets_;
  std::array<RingCellModelEntry, ring_cell_values::kModelEntryCount> entries_;
};
