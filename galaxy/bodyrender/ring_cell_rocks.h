// RingCellRocks: the rocks of one ring or cluster cell and what moves them
// every frame. The cell's render object owns one: it hands the placement
// walk's groups of rock positions to PlaceRock, which makes each rock's
// minerals, random orientation, place in the cell's render frame and spin;
// UpdateRocks then turns every rock about its spin axis with the scene
// clock, collects the instance transforms per model entry, fades the rocks
// in after the cell's fog and keeps the fog volume beside the cell.
//
// Two ramps: the fog fades in over 2.5 s; once it has, the rocks fade in
// over 10 s. A cell made visible at once starts with both at their ends.
//
// The rocks' physics bodies enter and leave a world under its exclusive
// world lock, one body a call, with the process-wide body-transfer flag set
// meanwhile. A body already in a world is not added again, and a body of
// another world is not taken out of this one (the world would unlink what
// it does not hold).
//
// The thread that updates the cell. Bad input: a spin spread of 0 spins at
// the maximum rate; a spin axis that is not a number (or zero) is (0, 0, 1);
// a group whose model entry is past the list places nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/cell_rock.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_fog.h"
#include "galaxy/bodyrender/rock_entry_renderer.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/serialisation/random.h"

class MineralTable;
class omModelLods;
class RingRockModel;
namespace oPhysics {
class World;
}

// One model of the cell's model list and the instances drawn of it this
// frame.
struct CellModelEntry {
  // The entry's model holder (null: the cell's model list names no loaded
  // model), which makes the rocks' model instances and bodies.
  std::shared_ptr<const RingRockModel> holder;
  // The model's levels of detail (null until the model is loaded; the
  // holder's when there is one).
  const omModelLods* model = nullptr;
  // The entry's renderer (null: the instances go through the ring
  // renderer's rock batch), made once the cell is populated.
  std::unique_ptr<IRockEntryRenderer> renderer;
  // The model's place in the cell's model list (the same in every cell of
  // one composition).
  uint32_t modelIndex = 0;
  // Turns per minute, and the spread that sets the lowest rate
  // (max - max / spread).
  float maxSpinRate = 0.0f;
  float spinSpread = 0.0f;
  std::vector<oMatrix44> transforms;
  float alpha = 0.0f;
  uint32_t lod = 0;
};

// Where the scene clock stands this frame.
struct RingCellClock {
  // Frozen: the last value stays (a replay or debug freeze).
  bool frozen = false;
  // A paused game: the running clock stops.
  bool paused = false;
  double now = 0.0;
};

// Where the cell is relative to the camera this frame.
struct RingCellView {
  // Signed distance of the cell from the camera (positive above it).
  float signedDistance = 0.0f;
  float cellSize = 1.0f;
  // The fog's size near the cell and far from it.
  float fogNearSize = 0.0f;
  float fogFarSize = 0.0f;
  // The cell colour as 8-bit channels, alpha in the top byte.
  uint32_t colour = 0;
  // How far the camera is from the cell's box (0 inside it; the cell's
  // fog is made once the camera is inside), and whether the cell model
  // wants a fog at all.
  float cameraDistance = 3.4028235e38f;
  bool fogWanted = false;
  // The followed object (the player's ship) in render space, while it is
  // live: the rock bodies about it follow their rocks.
  bool followedLive = false;
  oVector4 followedPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// A rock's entry in the scene's octree: its box, and the rock.
struct RockSceneItem : SceneItem {
  RockSceneItem() { kind = kRock; }
  CellRock* rock = nullptr;
};

struct RockSpin {
  oVector4 axis;
  float rate;
};

struct RingCellFogValues {
  oVector4 position;
  float size;
  oVector4 colour;
};

// The spatial hash of a cell centre that seeds its rocks:
// (ix x 73856093) xor (iy x 19349663) xor (iz x 83492791) in 32-bit
// arithmetic, with each coordinate truncated toward zero and 6000 added.
uint32_t RingCellSeed(const double centre[3]);

class RingCellRocks {
 public:
  static constexpr float kFogFadeInTime = 2.5f;
  static constexpr float kRockFadeTime = 10.0f;
  // The fog's alpha never drops below this.
  static constexpr float kFogAlphaFloor = 0.1f;
  // Rates at or below this do not turn.
  static constexpr float kStillRate = 1.1920929e-7f;
  // A model entry draws fully opaque from this rock ratio on.
  static constexpr float kAlphaSnap = 0.99f;

  // seed: the cell's spatial hash, which seeds its MT19937 generator.
  RingCellRocks(uint32_t seed, bool visibleNow);
  // The rocks leave the tree they are indexed in.
  ~RingCellRocks() {
    UnindexRocks();
    ReleaseFog();
  }
  RingCellRocks(const RingCellRocks&) = delete;
  RingCellRocks& operator=(const RingCellRocks&) = delete;

  // One entry per model of the cell's model list, in order; drops the
  // earlier entries.
  void SetModelEntries(std::vector<CellModelEntry> entries);
  // Seeds the cell's generator from its seed before the placement walk.
  void StartPlacement() { generator_.Seed(seed_); }

  // Makes one rock per position of a placed group of model entry `entry`:
  // minerals from the table through a draw of the shared KISS generator,
  // a random orientation, the render frame's placement, the model instance
  // of the entry's holder (its bodies disabled, the first one the rock's
  // body at the rock's transform, its world box the rock's box) and a spin,
  // which a rigid body turns with.
  void PlaceRock(uint32_t entry, const std::vector<oVector4>& positions, const MineralTable& minerals,
                 const oMatrix44& renderFrame, KissRandom* kiss);

  // PlaceRock for one placed group: the size class names its model entry
  // in lane 1 (as a whole number) and its radius in lane 0, and each new
  // rock without a body gets a box of that radius about its place.
  void PlaceRockGroup(const oVector4& sizeClass, const std::vector<oVector4>& positions, const MineralTable& minerals,
                      const oMatrix44& renderFrame, KissRandom* kiss);

  // Under the tree's exclusive lock, one scene item per rock with a box,
  // in rock order; an item the tree cannot index stays out. The rocks must
  // not be added to or removed while indexed. Answers how many went in.
  uint32_t IndexRocks(LooseOctree* tree);
  // Under the same lock, the rocks' items leave the tree (nothing when
  // none is indexed).
  void UnindexRocks();
  const std::vector<RockSceneItem>& SceneItems() const { return items_; }
  LooseOctree* IndexTree() const { return indexTree_; }

  // Once the rocks are indexed: every rock body may not sleep, is awake
  // and, when rigid, takes the mass of its shape at density 1.
  void PrepareBodies();

  // The per-frame step: fog, ramps, clock, spin and instance transforms.
  void UpdateRocks(float dt, const RingCellClock& clock, const RingCellView& view);

  // The frame-of-reference shift: under the index tree's exclusive lock
  // every rock's transform is carried by `shift` (rows turned, place
  // moved), its box becomes the box around the old one carried likewise,
  // a body whose rows differ from the new transform takes it and tells the
  // broad phase, and the rock's item moves to its new cell.
  void ShiftItems(const oMatrix44& shift);
  // Pushes the rocks' spun orientations to their bodies: a body whose
  // rotation rows differ from its rock's takes them, told quietly (no
  // broad-phase notice).
  void SyncBodies(float dt);
  // Rewrites one instance record per rock with a model instance: the
  // rotation rows times the instance's scale (fourth lanes 0), the place
  // with w = 1. The count starts again from 0 each call.
  void UpdateInstances(float dt);
  const std::vector<oMatrix44>& Instances() const { return instances_; }
  uint32_t InstanceCount() const { return instanceCount_; }
  // Gives a rock body the rock's transform: outside a world at once (the
  // broad phase told when the rows changed), in a world as the body's
  // target for the world's next step (one queue entry however often it is
  // given; the last target wins). The physics layer keeps targets for
  // rigid bodies only: others take the rows at once.
  static void SetBodyTransform(oPhysics::Body* body, const oMatrix44& transform);
  // Under the tree's shared lock, every rock item (of any cell) that meets
  // the box of half size 1000 about `position` and the sphere of radius
  // 1000 gives its body the rock's transform (SetBodyTransform). Answers
  // how many bodies were given one.
  static constexpr float kNearbyRadius = 1000.0f;
  static uint32_t SyncNearbyBodies(LooseOctree* tree, oVector4 position);

  // rate = max - max / spread + u x max / spread (the maximum for a spread
  // of 0), never below 0; the axis normalised, (0, 0, 1) when it is not a
  // number.
  static RockSpin SpinFrom(oVector4 rawAxis, float u, float maxRate, float spread);
  // The orientation about `axis` by the rock's angle at `clock` seconds.
  static oMatrix33 SpinRotation(oVector4 axis, float rate, double clock);
  // SpinRotation of many rocks, four at a time (the rocks' spins: the axis
  // in x, y, z and the rate in w), as UpdateRocks turns them: out[i] for
  // spins[i], within float rounding of the angle.
  static void SpinRotations(const oVector4* spins, size_t count, double clock, oMatrix33* out);
  // The fog beside the cell: lifted or lowered by up to one cell size as
  // the camera goes from one to four cell sizes away; alpha at least 0.1.
  static RingCellFogValues FogFor(const RingCellView& view, oVector4 firstRock, float fadeIn);

  // The cell holds the fog it is given and releases it when it takes
  // another, in ReleaseFog and when it goes.
  void SetFog(IRingCellFog* fog);
  IRingCellFog* Fog() const { return fog_; }
  void ReleaseFog() { SetFog(nullptr); }
  // Makes the cell's fog when it has none (or only an inactive one, which
  // is released), the camera is inside the cell's box, the fog is wanted
  // and the cell has rocks: at the first rock with the near fog size and
  // the cell colour (alpha at least 0.1). True when a fog was made.
  bool UpdateFog(const RingCellView& view, float cameraDistance, bool wanted, IRingCellFogMaker* maker);
  // The cell's own distance test: how far the camera is from the box
  // (0 inside it). The box's half extents lie along `axes`, three unit rows
  // in the camera's space (the rotation rows of the cell owner's frame).
  static float CameraDistance(oVector4 camera, oVector4 centre, oVector4 halfExtents, const oVector4 axes[3]);

  // Every rock's body into the location's world, in rock order.
  void AddRockBodies(oPhysics::World* world);
  // Every rock's body of that world out of it, in rock order.
  void RemoveRockBodies(oPhysics::World* world);
  // The world the bodies move to on the next MoveBodiesToPendingWorld.
  void SetPendingWorld(oPhysics::World* world) { pendingWorld_ = world; }
  oPhysics::World* PendingWorld() const { return pendingWorld_; }
  // Moves every body that lives in another world (or none) into the
  // pending world and clears it; nothing when none is pending.
  void MoveBodiesToPendingWorld();
  // True while bodies move between worlds.
  static bool BodyTransferActive();

  std::vector<CellRock>& Rocks() { return rocks_; }
  const std::vector<CellRock>& Rocks() const { return rocks_; }
  const std::vector<CellModelEntry>& ModelEntries() const { return entries_; }
  // Batching appends other cells' transforms to the first entry of a key.
  std::vector<CellModelEntry>& ModelEntries() { return entries_; }
  // 0 to 1: how far the rocks have faded in.
  float Fade() const { return fade_; }
  bool FogFadedIn() const { return fogReached_ != 0; }
  float RockTime() const { return rockTime_; }
  double ClockValue() const { return clockValue_; }

 private:
  uint32_t seed_;
  MersenneTwister generator_;
  std::vector<CellRock> rocks_;
  std::vector<CellModelEntry> entries_;
  std::vector<RockSceneItem> items_;
  std::vector<oMatrix44> instances_;
  uint32_t instanceCount_ = 0;
  LooseOctree* indexTree_ = nullptr;
  IRingCellFog* fog_ = nullptr;
  oPhysics::World* pendingWorld_ = nullptr;
  float fogTime_;
  uint8_t fogReached_;
  float rockTime_;
  double frozenClock_ = 0.0;
  double runningClock_ = 0.0;
  double clockValue_ = 0.0;
  float fade_ = 0.0f;
};
