/*
 * Builds DebrisChunkSpawn records from arena data and passes them one by one to a spawner found
 * among the object's ancestors. The activity reads its parameters into a DebrisScatter, has
 * CheckDebrisEntries accept it, fills a DebrisOrigin from the location or a rig node, and leaves
 * the drawing to ScatterDebris. The graveyard copies its descriptor in Configure, waits for item
 * data in ReadinessPhase2 and spawns in OnActivated. Both thread one generator state through their
 * draws, so adding, dropping or reordering a draw changes the chunks that follow it.
 */
#include "game/gameflow/debris.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/ship_body_tables.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/supercruise.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

// The cast to float rounds the largest generator values up to 2^31, so the unit figure can come
// out as exactly 1.
constexpr float kUnitScale = 0x1p-31f;

// One step of the generator, then G / 2^31.
float NextUnit(uint32_t* generator) { return static_cast<float>(MinStd::Next(generator)) * kUnitScale; }

// Maps the unit figure linearly onto -1 to 1: 0.25 gives -0.5 and 0.75 gives 0.5.
float NextSigned(uint32_t* generator) { return -1.0f + 2.0f * NextUnit(generator); }

// (length, 0, 0) turned by the rotation of three Euler draws.
oVector4 TurnedByDraws(float length, uint32_t* generator) {
  // Three statements fix the order of the draws; as arguments of one call they could be evaluated
  // in any order, and peers could disagree.
  const float x = NextSigned(generator);
  const float y = NextSigned(generator);
  const float z = NextSigned(generator);
  oRotationTranslation turn;
  turn.rotation = oQuaternion::FromEuler(oVector4(x, y, z, 0.0f));
  turn.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const oMatrix44 rotation = oMatrix44::FromQuaternionTranslation(turn);
  // Turning (length, 0, 0) needs just the first row of the rotation, scaled by the length.
  return oVector4::Splat(length) * rotation.rows[0];
}

// Turns v by the rotation rows alone. The w of v and the frame's translation are left out, so this
// serves directions as well as offsets; a caller that wants a position adds the translation
// itself.
oVector4 InFrame(const oMatrix44& frame, oVector4 v) {
  return oVector4::Splat(v.x()) * frame.rows[0] + oVector4::Splat(v.y()) * frame.rows[1] +
         oVector4::Splat(v.z()) * frame.rows[2];
}

oVector4 Zero() { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

// The text of an arena slot, null for 0 or a slot outside the arena.
const char* TextAt(uint32_t slot) { return Ptr32<const char>::FromOffset(slot).Get(); }

// count elements of T at the slot, all inside the arena; null otherwise
// (and for count 0).
template <class T>
const T* ListAt(uint32_t slot, uint32_t count) {
  // Null stands both for an empty list and for a refused one, so callers look at the count as well
  // before they treat null as an error.
  if (count == 0) return nullptr;
  const T* first = Ptr32<const T>::FromOffset(slot).Get();
  ResourceArena* arena = ResourceArena::Get();
  if (first == nullptr || arena == nullptr) return nullptr;
  // The count is widened before the multiplication, so a large 32-bit count cannot wrap to a small
  // byte size and pass the test.
  return arena->Contains(first, static_cast<size_t>(count) * sizeof(T)) ? first : nullptr;
}

// A null list gives no parts, whatever the count says.
std::vector<DebrisChunkPart> PartsOf(const uint32_t* values, uint32_t count) {
  std::vector<DebrisChunkPart> parts(values != nullptr ? count : 0);
  for (size_t i = 0; i < parts.size(); ++i) parts[i].value = values[i];
  return parts;
}

// rows 0-3 of local read as row vectors through the parent frame.
oMatrix44 ThroughParent(const oMatrix44& local, const oMatrix44& parent) {
  oMatrix44 out;
  for (int i = 0; i < 4; ++i) out.Row(i) = parent.TransformVector4(local.Row(i));
  return out;
}

}  // namespace

// --- SpawnDebris -------------------------------------------------------------------------

bool CheckDebrisEntries(const DebrisScatter& scatter, oStringA* reason) {
  // The count is tested before the pointer so that an empty list gets its own message. reason may
  // be null, as Start passes it, and is left untouched on success.
  if (scatter.entryCount == 0) {
    if (reason != nullptr) *reason = oStringA("SpawnDebris: the data lists no debris entries");
    return false;
  }
  if (scatter.entries == nullptr) {
    if (reason != nullptr) *reason = oStringA("SpawnDebris: the debris entries lie outside the data");
    return false;
  }
  for (uint32_t i = 0; i < scatter.entryCount; ++i) {
    const SpawnDebrisEntry& entry = scatter.entries[i];
    // An entry without parts passes even without a source; one with parts needs a source whose
    // data holds the whole list.
    if (entry.partCount != 0 &&
        (scatter.source == nullptr || scatter.source->DataTable<uint32_t>(entry.parts, entry.partCount) == nullptr)) {
      if (reason != nullptr) reason->Format("SpawnDebris: the parts of debris entry %u lie outside the data", i);
      return false;
    }
  }
  return true;
}

// The draws of a chunk run in this order: distance, three angles of the offset, spin speed, three
// angles of the spin. A random chunk takes at most eight steps of the generator, one with a fixed
// offset at most four.
void ScatterDebris(const DebrisScatter& scatter, const DebrisOrigin& origin, uint32_t seed, IDebrisSpawner& spawner) {
  // A MINSTD state of 0 stays 0 for good, since each step multiplies the state, so 0 is replaced
  // before the first draw.
  uint32_t generator = seed != 0 ? seed : 1;
  const oMatrix44& frame = origin.frame;
  const bool inherit = scatter.inheritVelocity && !origin.localPlayer;
  const float nearBound = std::min(scatter.distanceA, scatter.distanceB);
  const float farBound = std::max(scatter.distanceA, scatter.distanceB);
  const float spinLow = std::min(scatter.spinSpeedBound, 1.0f);
  const float spinHigh = std::max(scatter.spinSpeedBound, 1.0f);
  const oStringA chunkName(scatter.chunkName != nullptr ? scatter.chunkName : "");

  for (uint32_t e = 0; e < scatter.entryCount; ++e) {
    const SpawnDebrisEntry& entry = scatter.entries[e];
    const char* kindName = scatter.source != nullptr ? scatter.source->DataText(entry.kindName) : nullptr;
    const oSymbol kind(oStringA(kindName != nullptr ? kindName : ""));
    const std::vector<DebrisChunkPart> parts =
        PartsOf(scatter.source != nullptr ? scatter.source->DataTable<uint32_t>(entry.parts, entry.partCount) : nullptr,
                entry.partCount);
    for (uint32_t i = 0; i < entry.count; ++i) {
      oVector4 offset;
      if (entry.randomDirection != 0) {
        // This test decides whether a generator step is taken at all, so peers must come to the
        // same answer here to stay in step for the remaining chunks.
        const float length = scatter.distanceA == scatter.distanceB
                                 ? scatter.distanceA
                                 : MinStd::NextInRange(&generator, nearBound, farBound);
        offset = TurnedByDraws(length, &generator);
      } else {
        // The fixed offset is in the frame's own axes, like the random one, and is turned into
        // place where the position is built.
        offset = oVector4(entry.offset[0], entry.offset[1], entry.offset[2], 0.0f);
      }
      const float length = std::sqrt(offset.x() * offset.x() + offset.y() * offset.y() + offset.z() * offset.z());
      oVector4 direction = offset / oVector4::Splat(length);
      // A zero offset divides 0 by 0 and lands here too, so a chunk placed exactly at the origin
      // still gets an outward direction.
      if (!std::isfinite(direction.x()) || !std::isfinite(direction.y()) || !std::isfinite(direction.z())) {
        direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
      }
      // With a bound of 3 the low end is 1 and the high end 3, so a unit figure of 0.25 gives 3 +
      // (1 - 3) * 0.25 = 2.5.
      const float speed =
          scatter.spinSpeedBound == 1.0f ? 1.0f : spinHigh + (spinLow - spinHigh) * NextUnit(&generator);
      const oVector4 spin = TurnedByDraws(speed, &generator);

      DebrisChunkSpawn chunk;
      chunk.kind = kind;
      chunk.item = origin.item;
      for (int r = 0; r < 3; ++r) chunk.orientation[r] = frame.rows[r];
      chunk.position = InFrame(frame, offset) + frame.translation;
      chunk.velocity = inherit ? origin.velocity : Zero();
      chunk.angularVelocity = inherit ? origin.angularVelocity : Zero();
      // Kept apart from the inherited velocity, so the outward push applies even when the chunk
      // starts without the ship's motion. The direction is turned by the frame, while the spin is
      // passed on as drawn.
      chunk.outwardVelocity = oVector4::Splat(scatter.outwardSpeed) * InFrame(frame, direction);
      chunk.spin = spin;
      chunk.name = chunkName;
      chunk.soundGate = 1;
      chunk.parts = parts;
      spawner.Spawn(chunk);
    }
  }
}

// A null owner leaves the interface pointers null. Missing interfaces are tolerated here and
// tested where they are used.
SpawnDebris::SpawnDebris(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {
  if (owner == nullptr) return;
  items_ = owner->LookupInterface<IItemDatabase>();
  location_ = owner->LookupInterface<ILocation>();
  rig_ = owner->LookupInterface<IKinematicRig>();
  params_ = owner->LookupInterface<GenericParamTable>();
  supercruise_ = owner->LookupInterface<ISupercruise>();
  control_ = owner->LookupInterface<IShipControl>();
  // The spawner belongs to the location the ship is in: its ancestors.
  if (GameObject* object = owner->GetGameObject()) {
    // The cast is valid because the lookup is keyed by the id of the same interface.
    spawner_ = static_cast<IDebrisSpawner*>(object->ParentsFinder()->FindNewest(InterfaceIdFor<IDebrisSpawner>()));
  }
}

const char* SpawnDebris::RigNode() const { return DataText(Param(0)); }

const char* SpawnDebris::ItemName() const { return DataText(Param(1)); }

// The result points into this activity's data and back at the activity, so it must not outlive it.
// The entry count is read before the entries because it sizes the bounds check of the list.
DebrisScatter SpawnDebris::Scatter() const {
  DebrisScatter scatter;
  scatter.distanceA = ParamFloat(2);
  scatter.distanceB = ParamFloat(3);
  scatter.outwardSpeed = ParamFloat(4);
  scatter.spinSpeedBound = ParamFloat(5);
  scatter.inheritVelocity = Param(6) != 0;
  scatter.chunkName = DataText(Param(8));
  scatter.entryCount = Param(10);
  scatter.entries = DataTable<SpawnDebrisEntry>(Param(9), scatter.entryCount);
  scatter.source = this;
  return scatter;
}

// Accepts the parameter as unsigned or signed; a signed -1 becomes 0xFFFFFFFF. A missing table, a
// missing value or another type gives 0, which ScatterDebris turns into 1.
uint32_t SpawnDebris::Seed() const {
  if (params_ == nullptr) return 0;
  const ParamValueRef value = params_->Get(kSeedParameter);
  ParamValue* found = value.Get();
  if (found == nullptr) return 0;
  if (const auto* u = PayloadOf<ParamUInt32>(found)) return *u;
  if (const auto* i = PayloadOf<ParamInt32>(found)) return static_cast<uint32_t>(*i);
  return 0;
}

bool SpawnDebris::IsReadyToStart(ReadinessReporter& reporter) {
  oStringA reason;
  if (!CheckDebrisEntries(Scatter(), &reason)) return reporter.AddReason(reason);
  // A missing rig does not hold the activity back, since Start then falls back on the location's
  // frame.
  if (rig_ != nullptr && !rig_->ReportState()) return reporter.AddReasonText("KRig is not ready yet.");
  return true;
}

void SpawnDebris::Start() {
  if (spawner_ == nullptr || !spawner_->IsReady()) return;
  if (supercruise_ != nullptr && supercruise_->IsSupercruising()) return;
  const DebrisScatter scatter = Scatter();
  // Checked again because ScatterDebris reads the entries without testing the pointer.
  if (!CheckDebrisEntries(scatter, nullptr)) return;
  DebrisOrigin origin;
  if (items_ != nullptr) origin.item = items_->FindItemByName(oStringA(ItemName() != nullptr ? ItemName() : ""));
  origin.velocity = Zero();
  origin.angularVelocity = Zero();
  // The velocities are zeroed and the frame starts as identity, so without a location the chunks
  // scatter at rest around the origin.
  if (location_ != nullptr) {
    location_->GetVelocity(&origin.velocity);
    location_->GetAngularVelocity(&origin.angularVelocity);
    location_->GetTransform(&origin.frame);
  }
  origin.localPlayer = control_ != nullptr && control_->IsFlownByLocalPlayer();
  if (RigNode() != nullptr && rig_ != nullptr) {
    if (const KinematicOutput* node = rig_->FindOutput(RigNode()); node != nullptr && node->partWorld != nullptr) {
      // Replaces the frame alone: chunks appear at the rig node but still inherit the velocities
      // of the location.
      origin.frame = ThroughParent(node->local, *node->partWorld);
    }
  }
  ScatterDebris(scatter, origin, Seed(), *spawner_);
}

// --- DebrisGraveyard -----------------------------------------------------------------------

DebrisGraveyard::DebrisGraveyard(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  items_ = LookupInterface<IItemDatabase>();
}

DebrisGraveyard::~DebrisGraveyard() = default;

void DebrisGraveyard::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDebrisGraveyard>(registry, this, clearing);
}

// The three lists are checked before a member changes, so a refused record leaves the graveyard as
// it was. Accepted lists are appended to those already held.
void DebrisGraveyard::Configure(const DebrisGraveyardDesc* desc) {
  if (desc == nullptr) return;
  const uint32_t* mainParts = ListAt<uint32_t>(desc->mainParts, desc->mainPartCount);
  // Each kind takes two words, a name slot and a chunk count. The doubling can wrap, as 0x80000001
  // * 2 gives 2, which is why the test below also refuses counts above 0x7FFFFFFF.
  const uint32_t* kindWords = ListAt<uint32_t>(desc->kinds, desc->kindCount * 2u);
  const uint32_t* scatterParts = ListAt<uint32_t>(desc->scatterParts, desc->scatterPartCount);
  if ((desc->mainPartCount != 0 && mainParts == nullptr) || (desc->kindCount != 0 && kindWords == nullptr) ||
      desc->kindCount > 0x7FFFFFFFu || (desc->scatterPartCount != 0 && scatterParts == nullptr)) {
    ObjectLogWrite(0, oStringA("DebrisGraveyard: a list of the set-up record lies outside the data"));
    return;
  }
  if (items_ != nullptr) item_ = items_->FindItem(TextAt(desc->itemName));
  // ReadinessPhase2 waits on this reference, so it must be taken after the item has been looked
  // up.
  itemData_ = item_.GetDataRef();
  const char* mainKind = TextAt(desc->mainKindName);
  mainKind_ = oSymbol(oStringA(mainKind != nullptr ? mainKind : ""));
  for (const DebrisChunkPart& part : PartsOf(mainParts, desc->mainPartCount)) mainParts_.push_back(part);
  radius_ = desc->radius;
  for (uint32_t i = 0; i < desc->kindCount; ++i) {
    const char* name = TextAt(kindWords[2 * i]);
    kinds_.emplace_back(oSymbol(oStringA(name != nullptr ? name : "")), kindWords[2 * i + 1]);
  }
  for (const DebrisChunkPart& part : PartsOf(scatterParts, desc->scatterPartCount)) scatterParts_.push_back(part);
}

bool DebrisGraveyard::ReadinessPhase2(ReadinessReporter& reporter) {
  if (itemData_.IsLoaded()) return true;
  return AppendItemDataWait(&reporter, item_, itemData_);
}

void DebrisGraveyard::OnActivated() {
  auto* location = LookupInterface<ILocation>();
  GameObject* owner = GetOwner();
  auto* spawner =
      owner != nullptr
          ? static_cast<IDebrisSpawner*>(owner->ParentsFinder()->FindNewest(InterfaceIdFor<IDebrisSpawner>()))
          : nullptr;
  if (location == nullptr || spawner == nullptr) return;
  oMatrix44 frame;
  location->GetTransform(&frame);
  uint32_t generator = kSeed;
  // The figure is dropped but the step counts: the first scattered chunk starts from the second
  // step, and without this line the whole field would move.
  MinStd::NextInRange(&generator, 0.0f, 1.0f);

  DebrisChunkSpawn chunk;
  chunk.kind = mainKind_;
  chunk.item = item_;
  for (int r = 0; r < 3; ++r) chunk.orientation[r] = frame.rows[r];
  chunk.position = frame.translation;
  chunk.velocity = chunk.angularVelocity = chunk.outwardVelocity = chunk.spin = Zero();
  chunk.name = oStringA(kSoundName);
  chunk.soundGate = 1;
  chunk.parts = mainParts_;
  spawner->Spawn(chunk);

  // The same record is reused for the scattered chunks, so item, orientation, zero motion, name
  // and sound gate carry over from the main one.
  chunk.parts = scatterParts_;
  for (const auto& [kind, count] : kinds_) {
    for (uint32_t i = 0; i < count; ++i) {
      // The order z, y, x is part of the layout. The offsets are added along the axes the
      // translation is given in, not turned by the frame, so the field is an axis-aligned cube: a
      // radius of 100 gives -100 to 100 on each axis.
      const float z = MinStd::NextInRange(&generator, -radius_, radius_);
      const float y = MinStd::NextInRange(&generator, -radius_, radius_);
      const float x = MinStd::NextInRange(&generator, -radius_, radius_);
      chunk.kind = kind;
      chunk.position = frame.translation + oVector4(x, y, z, 0.0f);
      spawner->Spawn(chunk);
    }
  }
}

bool ApplyDebrisGraveyardSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  if (record == nullptr || bytes < sizeof(uint32_t) + sizeof(DebrisGraveyardDesc)) return false;
  auto* graveyard = handle.GetInterfacePlain<IDebrisGraveyard>();
  if (graveyard == nullptr) return false;
  DebrisGraveyardDesc desc;
  // Copied out rather than cast, so the record needs no particular alignment. Returning true means
  // the descriptor was handed over; Configure reports bad lists to the log alone.
  std::memcpy(&desc, static_cast<const uint8_t*>(record) + sizeof(uint32_t), sizeof desc);
  graveyard->Configure(&desc);
  return true;
}

// Members are built in declaration order, so the handlers exist before the registrations that take
// their addresses, and they are destroyed after them. Keep the handlers declared first.
DebrisTypes::DebrisTypes()
    : spawnDebris_("SpawnDebris", SpawnDebris::kPoolSize, 1, SpawnDebris::kFactoryKey),
      graveyard_(DebrisGraveyard::kClassName, 1, 1, DebrisGraveyard::kClassKey),
      driveFlagHandler_(&ApplyDriveFlagSetup),
      shipFloatHandler_(&ApplyShipFloatSetup),
      graveyardSetup_(DebrisGraveyard::kSetupKey, &graveyardHandler_),
      driveFlagSetup_(kDriveFlagSetupKey, &driveFlagHandler_),
      shipFloatSetup_(kShipFloatSetupKey, &shipFloatHandler_) {}
