/*
 * Places the rocks of a ring cell, keeps them in step with the scene through hub passes, and turns
 * them into instance batches. IsLoaded does the heavy work by way of Populate, which picks a model
 * for each size class, places the pockets' rocks, indexes them and makes the renderers; Build and
 * Teardown then move the built flag, and Unload refuses to run until Teardown has cleared it. For
 * drawing, Batch puts pointers to the cell's model entries into an opaque or a fading set, and
 * EmitBatchSets packs and empties both sets. Those entries must therefore stay in place between
 * the two calls.
 */
#include "galaxy/bodyrender/ring_cell_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/models/instanced_model_batch.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/frustum_planes.h"
#include "galaxy/bodydata/mineral_contents.h"
#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodyrender/asteroid_pocket_set.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/system_body.h"
#include "src/core/serialisation/random.h"

namespace ring_cell_values {

const char* CellModelName(uint32_t index, bool cluster) {
  static constexpr const char* kRing[kCompositionCount] = {"IceRingCell", "RockRingCell", "MetalRichRingCell",
                                                           "MetalRingCell"};
  static constexpr const char* kCluster[kCompositionCount] = {"ClusterIceRingCell", "ClusterRockRingCell",
                                                              "ClusterMetalRichRingCell", "ClusterMetalRingCell"};
  // An index past the end takes the last name, so index 9 gives "MetalRingCell" or its cluster
  // counterpart.
  const uint32_t i = index < kCompositionCount ? index : kCompositionCount - 1;
  return cluster ? kCluster[i] : kRing[i];
}

// Spreads the size classes over the models by weight, smallest radius first. A class's rank gives
// it an equal share of the total weight, and the model whose running sum first exceeds the middle
// of that share is taken. With weights 3 and 1 and two classes, rank 0 has its middle at 0.5 / 2 *
// 4 = 1 and takes model 0; rank 1 has it at 3, which is not below the sum 3, and takes model 1. No
// models or an unknown class give 0.
uint32_t ModelForSizeClass(const std::vector<RingCellModelRef>& models, const std::vector<RingCellSizeClass>& classes,
                           uint32_t sizeClass) {
  const uint32_t count = static_cast<uint32_t>(models.size());
  const uint32_t classCount = static_cast<uint32_t>(classes.size());
  if (count == 0 || sizeClass >= classCount) return 0;
  uint32_t rank = 0;
  const float radius = classes[sizeClass].radius;
  for (uint32_t i = 0; i < classCount; ++i) {
    // Equal radii are ranked by index, so each class gets a rank of its own from 0 to classCount -
    // 1.
    if (classes[i].radius < radius || (classes[i].radius == radius && i < sizeClass)) ++rank;
  }
  double total = 0.0;
  for (const RingCellModelRef& m : models) total += m.weight > 0.0f ? m.weight : 0.0f;
  // Negative and NaN weights count as 0. When nothing is left to weigh, the ranks go round the
  // models in turn: with three models, rank 4 takes model 1.
  if (!(total > 0.0)) return rank % count;
  const double middle = (static_cast<double>(rank) + 0.5) / static_cast<double>(classCount) * total;
  double reached = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    reached += models[i].weight > 0.0f ? models[i].weight : 0.0f;
    if (middle < reached) return i;
  }
  return count - 1;
}

uint32_t ClusterComposition(uint32_t value) { return value < 3u ? value : 3u; }

float RingDensity(uint32_t index) {
  switch (index) {
    case 0:
      return 0.5f;
    case 1:
    case 2:
      return 0.4223f;
    case 3:
      return 0.05f;
    default:
      return 1.0f;
  }
}

namespace {
// Gives 0 at the inner edge and 1 at the outer one: with edges 100 and 300, distance 150 gives
// 0.25. It does not clamp, so a distance outside the ring gives a place below 0 or above 1.
double RadialPlace(double inner, double outer, double distance) { return (distance - inner) / (outer - inner); }
}  // namespace

// The brightness is the sampled colour's top byte as a fraction, held at 0.2 or more: a byte of
// 128 gives about 0.502, one of 20 would give 0.078 and is raised to 0.2. A missing row gives 0.1,
// below that floor.
float RingBrightness(const RingRow* row, double inner, double outer, double distance) {
  if (row == nullptr) return 0.1f;
  const uint32_t colour = RingRow::Sample(row, RadialPlace(inner, outer, distance));
  const float alpha = static_cast<float>(colour >> 24) / 255.0f;
  return alpha > 0.2f ? alpha : 0.2f;
}

uint32_t RingColour(const RingRow* row, double inner, double outer, double distance) {
  if (row == nullptr) return 0xFFFFFFFFu;
  return RingRow::Sample(row, RadialPlace(inner, outer, distance));
}

// The value seeds a generator of its own, so the same value gives the same brightness each time.
// The fraction is dropped first: 7.2 and 7.9 both seed with 7, and -1.5 becomes -1, whose low word
// is 0xFFFFFFFF. A NaN fails both range tests and seeds with 0. A draw of 0.5 ends as 0.625.
float ClusterBrightness(double seedValue) {
  // Truncated toward zero; a value outside the 64-bit range keeps its low
  // word as 0 rather than converting undefinedly.
  const double t = std::trunc(seedValue);
  const bool inRange = t > -9.2233720368547758e18 && t < 9.2233720368547758e18;
  const uint32_t seed = inRange ? static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t))) : 0u;
  MersenneTwister generator;
  generator.Seed(seed);
  return static_cast<float>(generator.NextUnitDouble() * 0.75 + 0.25);
}

}  // namespace ring_cell_values

// --- RingCellRenderObject ---------------------------------------------------------------

const UpdatePass<RingCellRenderObject, &RingCellRenderObject::shiftSlot_, const oMatrix44&,
                 &RingCellRenderObject::ProcessShift>
    RingCellRenderObject::kShiftPass;
// A pass ties a slot member to the method run for it. SubscribePrimary and UnsubscribeLists must
// name the same slot and pass pairs, so a new pass has to be added to both and to the
// constructor's bindings.
const UpdatePass<RingCellRenderObject, &RingCellRenderObject::advanceSlot_, float, &RingCellRenderObject::AdvanceRocks>
    RingCellRenderObject::kAdvancePass;
const UpdatePass<RingCellRenderObject, &RingCellRenderObject::viewSlot_, float, &RingCellRenderObject::RefreshInstances>
    RingCellRenderObject::kViewPass;
const UpdatePass<RingCellRenderObject, &RingCellRenderObject::contentSlot_, float,
                 &RingCellRenderObject::SyncRockBodies>
    RingCellRenderObject::kContentPass;
const UpdatePass<RingCellRenderObject, &RingCellRenderObject::querySlot_, float,
                 &RingCellRenderObject::FollowPendingWorld>
    RingCellRenderObject::kQueryPass;

// rocks_ is built from seed_, and members are initialised in the order the class declares them, so
// seed_ must stay declared before rocks_. The body binds the slots to their hubs; the passes are
// not subscribed until SubscribePrimary.
RingCellRenderObject::RingCellRenderObject(ComponentBase* hubOwner, IRingCellQuery* query, SystemBody* body,
                                           const CellRecord* record, bool visibleNow)
    : BodyRenderObject(hubOwner, body),
      query_(query),
      record_(record),
      seed_(record != nullptr ? RingCellSeed(record->centre) : 0u),
      rocks_(seed_, visibleNow) {
  BindRenderSlot(shiftSlot_, InterfaceIdFor<ObjectProcessFORShiftHub>(), hubOwner);
  BindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), hubOwner);
  BindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), hubOwner);
  BindRenderSlot(querySlot_, InterfaceIdFor<RenderCellQueryHub>(), hubOwner);
  BindRenderSlot(contentSlot_, InterfaceIdFor<RenderCellContentHub>(), hubOwner);
  MarkConstructed();
}

RingCellRenderObject::~RingCellRenderObject() {
  MarkDestroyed();
  // The passes leave their hubs before the rocks go, since each of them works on rocks_.
  UnsubscribeLists();
  if (world_ != nullptr) rocks_.RemoveRockBodies(world_);
}

// The destructor calls this even when UnsubscribePrimary already has, so it can run for slots that
// have left their hubs.
void RingCellRenderObject::UnsubscribeLists() {
  UnsubscribeRenderSlot(shiftSlot_, kShiftPass);
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  UnsubscribeRenderSlot(viewSlot_, kViewPass);
  UnsubscribeRenderSlot(querySlot_, kQueryPass);
  UnsubscribeRenderSlot(contentSlot_, kContentPass);
}

void RingCellRenderObject::SubscribePrimary() {
  pending_[kSubscribeA] = 0;
  // world_ is taken over in FollowPendingWorld, which runs from the query pass subscribed below.
  // Until then there is no world to add to; on a later subscription the bodies that
  // UnsubscribePrimary took out go back in.
  if (world_ != nullptr) rocks_.AddRockBodies(world_);
  render_slots::SubscribeInHub(shiftSlot_, kShiftPass);
  render_slots::SubscribeInHub(advanceSlot_, kAdvancePass);
  render_slots::SubscribeInHub(viewSlot_, kViewPass);
  render_slots::SubscribeInHub(querySlot_, kQueryPass);
  render_slots::SubscribeInHub(contentSlot_, kContentPass);
}

void RingCellRenderObject::SubscribeSecondary() {}

void RingCellRenderObject::UnsubscribePrimary() {
  pending_[kUnsubscribeA] = 0;
  UnsubscribeLists();
  if (world_ != nullptr) rocks_.RemoveRockBodies(world_);
}

void RingCellRenderObject::UnsubscribeSecondary() { pending_[kUnsubscribeB] = 0; }

// More than a query: the first call that finds the models ready places the rocks. Later calls are
// cheap, because Populate returns at once while populated_ is set.
bool RingCellRenderObject::IsLoaded() {
  if (query_ == nullptr || !query_->ModelsReady()) return false;
  if (!Populate()) return false;
  SetFlags(body_render_flags::kLoaded);
  return true;
}

namespace {

// The ring's minerals as a table to draw rocks' pairs from: the amounts of
// the body's mineral contents are the weights, the lowest and highest of
// them the range.
MineralTable CellMinerals(uint64_t bodyAddress, uint32_t composition) {
  const MineralContents contents = MineralContents::Generate(bodyAddress, static_cast<int32_t>(composition), nullptr);
  std::vector<MineralTable::Entry> entries;
  float lowest = 0.0f;
  float highest = 0.0f;
  for (const MineralEntry& e : contents.entries) {
    // The first mineral sets both bounds; without the empty test the starting 0 would remain the
    // lowest of positive amounts. Amounts 0.2, 0.5 and 0.3 give the range 0.2 to 0.5, and no
    // minerals give 0 to 0.
    if (entries.empty() || e.amount < lowest) lowest = e.amount;
    if (entries.empty() || e.amount > highest) highest = e.amount;
    entries.push_back({e.name, e.amount});
  }
  return MineralTable(std::move(entries), lowest, highest);
}

// Narrows a double frame to floats. The fourth row goes to the separate translation member, which
// is where the batching code reads a rock's position.
oMatrix44 FloatFrame(const oMatrix44d& d) {
  auto row = [&d](int r) {
    return oVector4(static_cast<float>(d.rows[r][0]), static_cast<float>(d.rows[r][1]),
                    static_cast<float>(d.rows[r][2]), static_cast<float>(d.rows[r][3]));
  };
  oMatrix44 f;
  for (int r = 0; r < 3; ++r) f.rows[r] = row(r);
  f.translation = row(3);
  return f;
}

// Hands the placed groups to the cell's rocks.
class RockMaker final : public IRockGroupListener {
 public:
  RockMaker(RingCellRocks* rocks, const MineralTable* minerals, const oMatrix44* frame)
      : rocks_(rocks), minerals_(minerals), frame_(frame) {}
  // The placement itself is seeded from the cell, but PlaceRockGroup is handed the global
  // generator, so whatever it draws there depends on the draws made before it elsewhere.
  void PlaceRockGroup(const oVector4& sizeClass, const std::vector<oVector4>& positions) override {
    rocks_->PlaceRockGroup(sizeClass, positions, *minerals_, *frame_, &GlobalRandom());
  }

 private:
  RingCellRocks* rocks_;
  const MineralTable* minerals_;
  const oMatrix44* frame_;
};

}  // namespace

// Places the cell's rocks once; populated_ keeps later calls out until Unload clears it. A model
// that is null or not loaded leaves the cell with no entries and no rocks, and the cell still
// counts as populated.
bool RingCellRenderObject::Populate() {
  if (populated_ != 0) return true;
  if (query_ == nullptr || record_ == nullptr) return false;
  // The rocks leave the octree before the list that owns them is cleared, so that the index is not
  // left with entries for rocks that are gone.
  rocks_.UnindexRocks();
  rocks_.Rocks().clear();

  const RingCellModelEntry* model = query_->ModelEntryOf(compositionIndex_);
  std::vector<CellModelEntry> entries;
  AsteroidPocketSet placement;
  if (model != nullptr && model->loaded) {
    for (uint32_t i = 0; i < model->models.size(); ++i) {
      CellModelEntry& e = entries.emplace_back();
      // Each entry gets its own copy of the model. The raw pointer is taken before the holder is
      // moved from, and it stays valid for as long as the entry, or another owner, keeps the
      // holder.
      auto holder = std::make_shared<RingRockModel>(model->models[i].model);
      e.model = holder.get();
      e.holder = std::move(holder);
      e.modelIndex = i;
      e.maxSpinRate = model->models[i].maxSpinRate;
      e.spinSpread = model->models[i].spinSpread;
    }
    const uint32_t classCount = static_cast<uint32_t>(model->sizeClasses.size());
    for (uint32_t i = 0; i < classCount; ++i) {
      const RingCellSizeClass& c = model->sizeClasses[i];
      const uint32_t entry = ring_cell_values::ModelForSizeClass(model->models, model->sizeClasses, i);
      // The class vector carries the radius in x and the chosen model's index, as a float, in y.
      // That index refers to the entries made above, which keep the order of model->models.
      placement.classes.push_back({oVector4(c.radius, static_cast<float>(entry), 0.0f, 0.0f), {}});
      placement.classBaseCounts.push_back(c.baseCount);
    }
    for (const RingCellPocketScale& p : model->pockets) placement.pockets.push_back({0, p.xzScale, p.yScale, 0});
  }
  rocks_.SetModelEntries(std::move(entries));

  if (!placement.pockets.empty() && !placement.classes.empty()) {
    // The extents take the half sizes in the order y, x, z, while halfF itself is stored x, y, z
    // as IsVisible reads it.
    const PocketCellExtents extents{record_->halfF[1], record_->halfF[0], record_->halfF[2]};
    placement.PopulateAll(seed_, CellKeyTraits::Hash(record_->key), extents, query_->Density());
    const MineralTable minerals = CellMinerals(query_->BodyAddressOf(), compositionIndex_);
    const oMatrix44 frame = FloatFrame(record_->BuildRenderFrame());
    rocks_.StartPlacement();
    // The maker holds pointers to minerals and frame, which are locals of this block, so it must
    // not be kept after EmitGroups returns.
    RockMaker maker(&rocks_, &minerals, &frame);
    placement.EmitGroups(&maker);
  }

  if (IStarSystemScene* scene = Scene(); scene != nullptr) rocks_.IndexRocks(scene->GetOctree());
  rocks_.PrepareBodies();
  ComponentBase* owner = Owner();
  // Without an owner or a factory the entries simply have no renderer, and EmitRockSet draws them
  // through the shared batch when it is given one.
  CreateRenderers(owner != nullptr ? owner->LookupInterface<IRockRendererFactory>() : nullptr);
  populated_ = 1;
  return true;
}

// Drops each old renderer before trying to make a new one, so a call with no factory clears them
// all and returns 0. The result counts the renderers made, not the entries.
uint32_t RingCellRenderObject::CreateRenderers(IRockRendererFactory* factory) {
  const BandMaterialSet* band = query_ != nullptr ? query_->BandMaterials(compositionIndex_) : nullptr;
  uint32_t made = 0;
  for (CellModelEntry& entry : rocks_.ModelEntries()) {
    entry.renderer.reset();
    if (factory == nullptr || entry.holder == nullptr) continue;
    entry.renderer = factory->CreateRockRenderer(*entry.holder, band);
    if (entry.renderer != nullptr) ++made;
  }
  return made;
}

bool RingCellRenderObject::Build() {
  if (!HasFlags(body_render_flags::kPhaseLoaded)) return false;
  if (!HasFlags(body_render_flags::kBuilt) && query_ != nullptr && query_->ModelsReady()) {
    SetFlags(body_render_flags::kBuilt);
  }
  return HasFlags(body_render_flags::kBuilt);
}

// Refuses while the cell is built, so Teardown has to come first. The rocks leave the world, then
// the octree, and only then is their list cleared. Resetting populated_ makes the next IsLoaded
// place them afresh.
bool RingCellRenderObject::Unload() {
  if (HasFlags(body_render_flags::kBuilt)) return false;
  if (world_ != nullptr) rocks_.RemoveRockBodies(world_);
  rocks_.UnindexRocks();
  rocks_.Rocks().clear();
  populated_ = 0;
  ClearFlags(body_render_flags::kLoaded);
  return true;
}

bool RingCellRenderObject::Teardown() {
  if (HasFlags(body_render_flags::kBuilt)) TearDownCell();
  return !HasFlags(body_render_flags::kBuilt);
}

void RingCellRenderObject::TearDownCell() {
  // A body still in the world must leave it before its instance goes.
  if (world_ != nullptr) rocks_.RemoveRockBodies(world_);
  // The rocks stay listed and populated_ stays set; they lose just their body and model instance
  // here. Dropping the rocks themselves is left to Unload.
  for (CellRock& rock : rocks_.Rocks()) {
    rock.SetBody(nullptr);
    rock.SetModelInstance(nullptr);
  }
  rocks_.ReleaseFog();
  ClearFlags(body_render_flags::kBuilt);
}

bool RingCellRenderObject::AdvanceRocks(float frameTime) {
  // The fog volume comes from the scene's fog volumes, asked only while the
  // camera is inside a cell without a live fog.
  const IRingCellFog* fog = rocks_.Fog();
  if (view_.cameraDistance < 0.01f && (fog == nullptr || !fog->IsActive())) {
    ComponentBase* owner = Owner();
    rocks_.UpdateFog(view_, view_.cameraDistance, view_.fogWanted,
                     owner != nullptr ? owner->LookupInterface<IRingCellFogMaker>() : nullptr);
  }
  rocks_.UpdateRocks(frameTime, clock_, view_);
  return false;
}

// The bodies move before world_ changes, and from then on world_ names the world they are in,
// which is the one later removals must address. The nearby sync is given the scene's octree and
// the followed position, not this cell's rocks.
bool RingCellRenderObject::FollowPendingWorld(float) {
  if (oPhysics::World* pending = rocks_.PendingWorld()) {
    rocks_.MoveBodiesToPendingWorld();
    world_ = pending;
  }
  if (view_.followedLive) {
    if (IStarSystemScene* scene = Scene(); scene != nullptr) {
      RingCellRocks::SyncNearbyBodies(scene->GetOctree(), view_.followedPosition);
    }
  }
  return false;
}

// Moves the rocks' items but not position_, which Batch takes anew from the record's frame unless
// its view flags say to keep it.
bool RingCellRenderObject::ProcessShift(const oMatrix44& shift) {
  rocks_.ShiftItems(shift);
  return false;
}

bool RingCellRenderObject::RefreshInstances(float frameTime) {
  rocks_.UpdateInstances(frameTime);
  return false;
}

bool RingCellRenderObject::SyncRockBodies(float frameTime) {
  rocks_.SyncBodies(frameTime);
  return false;
}

// --- AsteroidPocketRenderObject ----------------------------------------------------------

AsteroidPocketRenderObject::AsteroidPocketRenderObject(ComponentBase* hubOwner, SystemBody* body,
                                                       const void* modelHolder, const CellRecord* record)
    : BodyRenderObject(hubOwner, body), modelHolder_(modelHolder), record_(record) {
  MarkConstructed();
}

AsteroidPocketRenderObject::~AsteroidPocketRenderObject() { MarkDestroyed(); }

bool AsteroidPocketRenderObject::IsLoaded() {
  if (modelHolder_ == nullptr) return false;
  SetFlags(body_render_flags::kLoaded);
  return true;
}

// Being in range is asked before the flag, so a pocket that was built and has since left the range
// answers false although kBuilt is still set.
bool AsteroidPocketRenderObject::Build() {
  if (!inRange_) return false;
  if (!HasFlags(body_render_flags::kBuilt) && modelHolder_ != nullptr) SetFlags(body_render_flags::kBuilt);
  return HasFlags(body_render_flags::kBuilt);
}

// There are no rocks or bodies to release here, so unlike the ring cell it does not wait for
// Teardown.
bool AsteroidPocketRenderObject::Unload() {
  ClearFlags(body_render_flags::kLoaded);
  return true;
}

bool AsteroidPocketRenderObject::Teardown() {
  ClearFlags(body_render_flags::kBuilt);
  return true;
}

// --- Batching -----------------------------------------------------------------------------

void PackRockOrientation(const oMatrix44& transform, int16_t out[4]) {
  PackRockQuaternion(oQuaternion::FromMatrix(transform), out);
}

// Scales each component to a signed 16-bit value: 0.5 becomes 16383.5 and rounds to 16384, -1
// becomes -32767, and -32768 is not produced. NaN is replaced first because clamp would let it
// through and lround has no defined result for it.
void PackRockQuaternion(const oQuaternion& q, int16_t out[4]) {
  const float lanes[4] = {q.x(), q.y(), q.z(), q.w()};
  for (int i = 0; i < 4; ++i) {
    const float c = std::isnan(lanes[i]) ? 0.0f : std::clamp(lanes[i], -1.0f, 1.0f);
    out[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
  }
}

namespace ring_cell_packing {

// oQuaternion::FromMatrix of four rotations at once, a rotation a lane (the
// rows' elements m[row][column]): the same case choice, steps and
// normalisation, as lane selects.
void QuaternionLanes(const oVector4 m[3][3], oVector4 q[4]) {
  const oVector4 zero = oVector4::Zero(), one = oVector4::Splat(1.0f);
  const oVector4 trace = m[0][0] + m[1][1] + m[2][2];
  const oVector4 byTrace = CmpGt4(trace, zero);
  // The masks exclude one another: the trace case wins, then x, then y, and a lane in none of them
  // falls to z. This order must match the scalar choice for both paths to pack the same values.
  const oVector4 byX = AndNot(byTrace, And(CmpGt4(m[0][0], m[1][1]), CmpGt4(m[0][0], m[2][2])));
  const oVector4 byY = AndNot(Or(byTrace, byX), CmpGt4(m[1][1], m[2][2]));
  // For a rotation this is four times the square of the chosen component, so root below is that
  // component itself. Identity has trace 3, giving 4, root 1 and k 0.25. The case choice keeps
  // root at about 0.5 or more, so the division by it stays well conditioned.
  const oVector4 argument =
      Select(byTrace, trace + one,
             Select(byX, m[0][0] - m[1][1] - m[2][2] + one,
                    Select(byY, m[1][1] - m[0][0] - m[2][2] + one, m[2][2] - m[0][0] - m[1][1] + one)));
  const oVector4 root = Sqrt4(argument) * oVector4::Splat(0.5f);
  const oVector4 k = oVector4::Splat(0.25f) / root;
  // a, b and c come from differences across the diagonal and pair w with x, y and z; p, r and t
  // come from sums and pair x with y, x with z and y with z. Each case takes its root and the
  // three products that contain it.
  const oVector4 a = (m[1][2] - m[2][1]) * k, b = (m[2][0] - m[0][2]) * k, c = (m[0][1] - m[1][0]) * k;
  const oVector4 p = (m[0][1] + m[1][0]) * k, r = (m[0][2] + m[2][0]) * k, t = (m[2][1] + m[1][2]) * k;
  oVector4 x = Select(byTrace, a, Select(byX, root, Select(byY, p, r)));
  oVector4 y = Select(byTrace, b, Select(byX, p, Select(byY, root, t)));
  oVector4 z = Select(byTrace, c, Select(byX, r, Select(byY, t, root)));
  oVector4 w = Select(byTrace, root, Select(byX, a, Select(byY, b, c)));
  const oVector4 inverse = Reciprocal4(Sqrt4(x * x + y * y + z * z + w * w));
  x = x * inverse;
  y = y * inverse;
  z = z * inverse;
  w = w * inverse;
  // One component that is not finite spoils its whole lane, which then becomes the identity (0, 0,
  // 0, 1); the other three lanes are untouched.
  const oVector4 bad = Or(Or(NotFiniteMask4(x), NotFiniteMask4(y)), Or(NotFiniteMask4(z), NotFiniteMask4(w)));
  x = AndNot(bad, x);
  y = AndNot(bad, y);
  z = AndNot(bad, z);
  w = Select(bad, one, w);
  // Until here x holds the four x components and so on; the transpose turns that into one whole
  // quaternion per register.
  _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}

// PackRockQuaternion of one quaternion's four lanes: NaNs to 0, clamped,
// times 32767 and rounded half away from zero as lround does.
__m128i PackLanes(oVector4 q) {
  // A NaN does not equal itself, so its comparison mask is zero and the And turns the lane into 0
  // before the clamp.
  const oVector4 v =
      Min4(Max4(And(q, CmpEq4(q, q)), oVector4::Splat(-1.0f)), oVector4::Splat(1.0f)) * oVector4::Splat(32767.0f);
  const __m128i toward = _mm_cvttps_epi32(v);
  const oVector4 fraction = v - oVector4(_mm_cvtepi32_ps(toward));
  const __m128i tie = _mm_castps_si128(CmpEq4(Abs4(fraction), oVector4::Splat(0.5f)));
  // The sign shift gives -1 for negative lanes and 0 for the others; with the 1 or-ed in, the step
  // is -1 or +1. It is used for exact halves, which the plain conversion would round to even in
  // the default mode: 2.5 would become 2, but here it is 2 + 1 = 3, and -2.5 becomes -3.
  const __m128i away = _mm_add_epi32(toward, _mm_or_si128(_mm_srai_epi32(_mm_castps_si128(v), 31), _mm_set1_epi32(1)));
  return _mm_or_si128(_mm_and_si128(tie, away), _mm_andnot_si128(tie, _mm_cvtps_epi32(v)));
}

// The packed values of four quaternions, the first `lanes` of them stored.
void StorePacked(const oVector4 q[4], size_t lanes, int16_t (*out)[4]) {
  alignas(16) int16_t packed[4][4];
  // The saturating pack loses nothing, as PackLanes stays within -32767 to 32767. Each store
  // writes 16 bytes, which is two rows of packed.
  _mm_store_si128(reinterpret_cast<__m128i*>(packed[0]), _mm_packs_epi32(PackLanes(q[0]), PackLanes(q[1])));
  _mm_store_si128(reinterpret_cast<__m128i*>(packed[2]), _mm_packs_epi32(PackLanes(q[2]), PackLanes(q[3])));
  // Copies the used lanes alone, 8 bytes each, so a short last group does not write past the
  // caller's array.
  std::memcpy(out, packed, lanes * sizeof packed[0]);
}

}  // namespace ring_cell_packing

void PackRockQuaternions(const oQuaternion* quaternions, size_t count, int16_t (*out)[4]) {
  for (size_t first = 0; first < count; first += 4) {
    const size_t lanes = std::min<size_t>(4, count - first);
    oVector4 q[4];
    // Unused lanes are filled with the identity: a count of 6 makes a second group of two real
    // quaternions and two fillers, and the fillers are not stored.
    for (size_t k = 0; k < 4; ++k) q[k] = k < lanes ? quaternions[first + k] : oQuaternion::Identity();
    ring_cell_packing::StorePacked(q, lanes, out + first);
  }
}

void PackRockOrientations(const oMatrix44* transforms, size_t count, int16_t (*out)[4]) {
  for (size_t first = 0; first < count; first += 4) {
    const size_t lanes = std::min<size_t>(4, count - first);
    oVector4 m[3][3];
    for (int row = 0; row < 3; ++row) {
      oVector4 four[4];
      for (size_t k = 0; k < 4; ++k) {
        four[k] = k < lanes ? transforms[first + k].rows[row] : oMatrix33::Identity().rows[row];
      }
      // Turns four transforms' copies of one row into registers by column, so m[row][column] holds
      // that element of all four. The rows' fourth lane ends up in four[3] and is not used.
      _MM_TRANSPOSE4_PS(four[0].v, four[1].v, four[2].v, four[3].v);
      for (int column = 0; column < 3; ++column) m[row][column] = four[column];
    }
    oVector4 q[4];
    ring_cell_packing::QuaternionLanes(m, q);
    ring_cell_packing::StorePacked(q, lanes, out + first);
  }
}

namespace {

// Stores the entry under the key, or appends its transforms to the entry
// stored first; the stored entry takes the LOD (and alpha) given.
void GatherRockEntry(InstanceBatchSet& set, uint32_t key, CellModelEntry& entry, uint32_t lod, float alpha) {
  // The set keeps a pointer, not a copy, so merging appends to the transforms of the entry that
  // came first. A merged entry has a single LOD and alpha, those of the latest call.
  auto [at, inserted] = set.emplace(key, &entry);
  CellModelEntry* stored = at->second;
  if (!inserted) stored->transforms.insert(stored->transforms.end(), entry.transforms.begin(), entry.transforms.end());
  stored->alpha = alpha;
  stored->lod = lod;
}

// Draws each entry through its own renderer's batch, or the shared one when it has none, and
// empties the set at the end. The order for a batch is Bind, Begin, the runs of AddInstances, then
// End.
void EmitRockSet(InstanceBatchSet& set, omInstancedModelBatch* shared, const void* view, bool fading) {
  if (shared != nullptr) shared->Bind(view, -1);
  // The entries' own batches bound for this set.
  std::vector<omInstancedModelBatch*> bound;
  for (auto& [key, entry] : set) {
    const omModelLods* model = entry->model;
    if (model == nullptr || !model->HasRenderData()) continue;
    omInstancedModelBatch* own = entry->renderer != nullptr ? entry->renderer->Batch() : nullptr;
    // Several entries may share one batch, so the list sees to it that each is bound once for this
    // set. It is local to the call, and the fading set binds them again.
    if (own != nullptr && own != shared && std::find(bound.begin(), bound.end(), own) == bound.end()) {
      own->Bind(view, -1);
      bound.push_back(own);
    }
    omInstancedModelBatch* batchPointer = own != nullptr ? own : shared;
    if (batchPointer == nullptr) continue;
    omInstancedModelBatch& batch = *batchPointer;
    const uint32_t count = model->LodCount();
    // Holds the LOD within what this model has: with three LODs, a gathered LOD of 4 draws LOD 2.
    // Zero is handled apart because count - 1 would wrap.
    const uint32_t lod = count == 0 ? 0u : std::min(entry->lod, count - 1);
    batch.Begin(model->LodTable(), lod);
    // The records go in runs, their orientations packed four at a time.
    constexpr size_t kRun = 64;
    int16_t orientations[kRun][4];
    RockInstanceOpaque opaqueRun[kRun];
    RockInstanceFading fadingRun[kRun];
    const std::vector<oMatrix44>& transforms = entry->transforms;
    // 130 transforms go out as runs of 64, 64 and 2. The fixed run arrays are reused, so
    // AddInstances must be done with them by the time it returns.
    for (size_t first = 0; first < transforms.size(); first += kRun) {
      const size_t run = std::min(kRun, transforms.size() - first);
      PackRockOrientations(&transforms[first], run, orientations);
      for (size_t i = 0; i < run; ++i) {
        const oVector4 p = transforms[first + i].translation;
        if (fading) {
          fadingRun[i] = RockInstanceFading{{p.x(), p.y(), p.z()}, entry->alpha, {}};
          std::memcpy(fadingRun[i].orientation, orientations[i], sizeof orientations[i]);
        } else {
          opaqueRun[i] = RockInstanceOpaque{{p.x(), p.y(), p.z()}, {}};
          std::memcpy(opaqueRun[i].orientation, orientations[i], sizeof orientations[i]);
        }
      }
      if (fading) {
        batch.AddInstances(fadingRun, sizeof(RockInstanceFading), static_cast<uint32_t>(run));
      } else {
        batch.AddInstances(opaqueRun, sizeof(RockInstanceOpaque), static_cast<uint32_t>(run));
      }
    }
    batch.End();
  }
  set.clear();
}

}  // namespace

void EmitBatchSets(InstanceBatchSet& opaque, InstanceBatchSet& fading, omInstancedModelBatch* shared,
                   const void* view) {
  EmitRockSet(opaque, shared, view, false);
  EmitRockSet(fading, shared, view, true);
}

// The first entry decides the LOD for the whole cell: it is the number of switch distances below
// the camera distance. With distances 100, 300 and 900, a camera at 400 gives 2, and one at 1000
// gives 3, held to 2. lodChosen_ is set before the early returns, so a cell with nothing to
// measure keeps LOD 0 and Batch does not ask again while the mark stands.
void RingCellRenderObject::ChooseLod(oVector4 cameraPosition) {
  lod_ = 0;
  lodChosen_ = 1;
  const std::vector<CellModelEntry>& entries = rocks_.ModelEntries();
  if (entries.empty() || entries[0].model == nullptr) return;
  const omModelLods& model = *entries[0].model;
  const uint32_t count = entries[0].renderer != nullptr ? entries[0].renderer->LodCount() : model.LodCount();
  if (count == 0) return;
  const oVector4 d = position_ - cameraPosition;
  const float distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
  uint32_t below = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (model.LodSwitchDistance(i) < distance) ++below;
  }
  lod_ = std::min(count - 1, below);
}

// Tests a box around position_, so Batch has to bring that up to date first. Without planes or a
// record there is nothing to test and the cell counts as visible.
bool RingCellRenderObject::IsVisible(const RingCellBatchView& view) const {
  if (view.planes == nullptr || record_ == nullptr) return true;
  const oVector4 half(record_->halfF[0], record_->halfF[1], record_->halfF[2], 0.0f);
  return view.planes->TestBox(position_ - half, position_ + half) != -1;
}

void RingCellRenderObject::Batch(const RingCellBatchView& view, InstanceBatchSet& opaque, InstanceBatchSet& fading) {
  constexpr uint32_t kKeepPlace = 0x7FF0u;  // bits 4-14
  // Any of these bits keeps the cell and camera positions of an earlier call: flags 0x10 keeps
  // them, while 0x0F or 0x8000 takes them anew.
  if ((view.flags & kKeepPlace) == 0) {
    if (record_ != nullptr) {
      const oMatrix44d frame = record_->BuildRenderFrame();
      position_ = oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                           static_cast<float>(frame.rows[3][2]), 0.0f);
    }
    cameraPosition_ = view.cameraPosition;
  }
  // Runs after both positions are settled, since the distance is taken between them, and before
  // the visibility test, so a hidden cell has its LOD chosen too.
  if (lodChosen_ == 0) ChooseLod(cameraPosition_);
  if (!IsVisible(view)) return;
  std::vector<CellModelEntry>& entries = rocks_.ModelEntries();
  if (rocks_.Fade() >= 1.0f) {
    // The key joins model index and LOD, so full cells using the same set share an entry: index 2
    // at LOD 1 gives 11 in each of them.
    for (CellModelEntry& entry : entries) GatherRockEntry(opaque, entry.modelIndex * 5u + lod_, entry, lod_, 1.0f);
    return;
  }
  for (CellModelEntry& entry : entries) {
    if (!(entry.alpha > 0.0001f)) continue;
    // The cell's seed is part of this key because a merged entry has just one alpha, and cells
    // fade separately. Entries with an alpha of 0.0001 or less, or NaN, were skipped above.
    GatherRockEntry(fading, entry.modelIndex * 5u + seed_ + lod_, entry, lod_, entry.alpha);
  }
}
