/*
 * Builds a box-shaped rigid body and a tree of named nodes from a settings block, then keeps the
 * node frames and the child rigs hung on them in step with a root transform. OnAttached reads and
 * builds once. Activation and the physics switch share bodyAdded_, so that queued additions and
 * removals stay paired. A new root reaches the nodes at once through SetRootTransform, while child
 * rigs follow at the next Advance. Node outputs and controls are handed out as pointers into the
 * rig's vectors, which therefore keep their size once the tables are read.
 */
#include "game/kinematics/standin_kinematic_rig.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/replication/object_log.h"
#include "game/physics/physics_system.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr uint32_t kBoxBytes = 12;
constexpr uint32_t kCapsuleEnd = 20;
constexpr uint32_t kItemNameEnd = 24;
constexpr uint32_t kTablesStart = 36;
// Tables past these are refused rather than walked.
constexpr uint32_t kMaxNodes = 4096;
constexpr uint32_t kMaxControls = 256;

bool IsFinite(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// The frame relative to a rig root (rows of the root's inverse, rigid).
oMatrix44 RelativeTo(const oMatrix44& frame, const oMatrix44& root) {
  // A transpose inverts only a pure rotation, so the root must carry no scale. With both frames
  // unrotated, a node at (10, 0, 3) under a root at (10, 0, -2) comes out at (0, 0, 5).
  const oMatrix33 inverse = static_cast<const oMatrix33&>(root).Transposed();
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = ClearW(inverse.TransformVector(frame.rows[i]));
  r.translation = SetW(inverse.TransformVector(ClearW(frame.translation - root.translation)), 1.0f);
  return r;
}

// The root that puts a node at `join` (relative to the root) on `target`.
oMatrix44 RootFor(const oMatrix44& join, const oMatrix44& target) {
  // Solves join times root equals target for the root, so the join's inverse stands on the left of
  // the row product. An unrotated join at (0, 0, 5) and a target at (10, 0, 0) give a root at (10,
  // 0, -5).
  const oMatrix33 joinInverse = static_cast<const oMatrix33&>(join).Transposed();
  const oMatrix33 rotation = RowProduct(joinInverse, static_cast<const oMatrix33&>(target));
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = ClearW(rotation.rows[i]);
  r.translation = SetW(ClearW(target.translation) + rotation.TransformVector(ClearW(-join.translation)), 1.0f);
  return r;
}

// An optional part counts only when the block holds it whole: a 16-byte block yields the box
// alone, and the half capsule is ignored. Two structs are kept, settings with the defaults to fall
// back on and read with the block's values.
StandInRigSettings ReadSettings(const void* data, uint32_t bytes) {
  StandInRigSettings settings;
  if (data == nullptr || bytes < kBoxBytes) return settings;
  StandInRigSettings read;
  std::memcpy(&read, data, bytes >= kItemNameEnd ? kItemNameEnd : bytes >= kCapsuleEnd ? kCapsuleEnd : kBoxBytes);
  if (bytes < kItemNameEnd) read.itemName = 0;
  if (bytes < kTablesStart) {
    read.readyDelay = 0.0f;
    read.nodeCount = read.controlCount = 0;
  } else {
    // One copy fills readyDelay, nodeCount and controlCount, so these fields must stay adjacent
    // and in this order, at bytes 24, 28 and 32.
    std::memcpy(&read.readyDelay, static_cast<const uint8_t*>(data) + kItemNameEnd, 12);
  }
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(read.size[i]) || read.size[i] <= 0.0f) {
      ObjectLogFormat(1, "StandInKinematicRig: box size %g refused; the default box is used",
                      static_cast<double>(read.size[i]));
      settings.itemName = bytes >= kItemNameEnd ? read.itemName : 0;
      settings.readyDelay = read.readyDelay;
      settings.nodeCount = read.nodeCount;
      settings.controlCount = read.controlCount;
      return settings;
    }
  }
  if (bytes < kCapsuleEnd) {
    read.capsuleRadius = read.capsuleLength = 0.0f;
  } else if (!std::isfinite(read.capsuleRadius) || !std::isfinite(read.capsuleLength) || read.capsuleRadius <= 0.0f ||
             read.capsuleLength < 0.0f) {
    ObjectLogFormat(1, "StandInKinematicRig: navigation capsule %g x %g refused; the rig has none",
                    static_cast<double>(read.capsuleRadius), static_cast<double>(read.capsuleLength));
    read.capsuleRadius = read.capsuleLength = 0.0f;
  }
  return read;
}

}  // namespace

const UpdatePass<StandInKinematicRig, &StandInKinematicRig::delaySlot_, float, &StandInKinematicRig::UpdateDelay>
    StandInKinematicRig::kDelayPass;

StandInKinematicRig::StandInKinematicRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInKinematicRig::~StandInKinematicRig() {
  if (delaySubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(delaySlot_, kDelayPass);
  // Deactivation queued the removal.
  PhysicsSystem::DeleteBodyOnceRemoved(physics_, body_);
}

void StandInKinematicRig::OnActivated() {
  active_ = true;
  physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr || body_ == nullptr) return;
  // The body was built from the root as it stood in OnAttached, so it is moved to the present one
  // before it is queued. This is done with physics off too, because SetPhysicsEnabled(true) queues
  // the body without placing it.
  body_->transform = root_;
  if (!physicsEnabled_) return;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueAddBodies(bodies, 1);
  bodyAdded_ = true;
}

void StandInKinematicRig::OnDeactivated() {
  active_ = false;
  // bodyAdded_ is false when physics was switched off while the rig was live; a removal queued now
  // would have no addition to match.
  if (physics_ == nullptr || body_ == nullptr || !bodyAdded_) return;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueRemoveBodies(bodies, 1);
  bodyAdded_ = false;
}

void StandInKinematicRig::SetPhysicsEnabled(bool value) {
  physicsEnabled_ = value;
  // While the rig is inactive only the wish is stored, and OnActivated acts on it. Comparing with
  // bodyAdded_ makes a repeated call with the same value queue nothing.
  if (!active_ || physics_ == nullptr || body_ == nullptr || value == bodyAdded_) return;
  oPhysics::Body* bodies[] = {body_};
  if (value) {
    physics_->QueueAddBodies(bodies, 1);
  } else {
    physics_->QueueRemoveBodies(bodies, 1);
  }
  bodyAdded_ = value;
}

void StandInKinematicRig::PairWithBody(oPhysics::RigidBody* other, bool exclude) {
  if (physics_ == nullptr) physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr || body_ == nullptr || other == nullptr || other == body_) return;
  if (exclude) {
    physics_->QueueAddException(body_, other);
  } else {
    physics_->QueueRemoveException(body_, other);
  }
}

void StandInKinematicRig::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicRig>(registry, this, clearing);
  RegisterInterface<IRigItemBinding>(registry, this, clearing);
  RegisterInterface<IKinematicAttachment>(registry, this, clearing);
}

bool StandInKinematicRig::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!tableError_.IsEmpty()) return reporter.AddReasonText(tableError_.Text());
  if (itemName_.IsEmpty() || !item_.IsEmpty()) return true;
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (items == nullptr) {
    return AppendInterfaceWait<IItemDatabase>(reporter, *this, ServiceRef(InterfaceIdFor<IItemDatabase>()));
  }
  item_ = items->FindItem(itemName_.Text());
  if (item_.IsEmpty()) return reporter.AppendFormat("Waiting for item %s", itemName_.Text());
  return true;
}

void StandInKinematicRig::SetItem(const ItemHandle& item, const oStringA& name) {
  if (!itemName_.IsEmpty()) return;
  item_ = item;
  modelName_ = name;
}

void StandInKinematicRig::OnAttached() {
  // A second call must not build another body or read the tables again, since pointers to the
  // body, nodes and controls may already be in use.
  if (body_ != nullptr) return;
  const StandInRigSettings settings = ReadSettings(Data(), DataBytes());
  if (const ResourceArena* arena = ResourceArena::Get(); arena != nullptr && settings.itemName != 0) {
    if (const char* name = arena->TextAt(settings.itemName)) itemName_ = oStringA(name);
  }
  const oVector4 size(settings.size[0], settings.size[1], settings.size[2], 0.0f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), size);
  body_ = new (std::nothrow) oPhysics::RigidBody(root_, mass);
  if (body_ == nullptr) return;
  boundingRadius_ = 0.5f * std::sqrt(settings.size[0] * settings.size[0] + settings.size[1] * settings.size[1] +
                                     settings.size[2] * settings.size[2]);
  auto* compound = new (std::nothrow) oPhysics::CompoundShape(true);
  auto* box = new (std::nothrow) oPhysics::BoxShape(size);
  if (compound != nullptr && box != nullptr) {
    compound->AddChildDefaultFilter(box, oMatrix44::Identity());
    if (settings.capsuleRadius > 0.0f) {
      if (auto* capsule = new (std::nothrow) oPhysics::CapsuleShape(settings.capsuleRadius, settings.capsuleLength)) {
        compound->SetChildTag(compound->AddChildDefaultFilter(capsule, oMatrix44::Identity()), kNavigationCapsuleTag);
        capsule->Release();
      }
    }
    body_->SetShape(compound, oMatrix44::Identity());
  }
  if (box != nullptr) box->Release();
  if (compound != nullptr) compound->Release();
  PhysicsBodies::SetOwner(body_, &bodyOwner_);
  ReadTables(settings);
  if (std::isfinite(settings.readyDelay) && settings.readyDelay > 0.0f) {
    readyDelay_ = settings.readyDelay;
    delaySubscribed_ = SubscriberSlot::SubscribeFrameUpdate(delaySlot_, kDelayPass) != nullptr;
  }
}

void StandInKinematicRig::ReadTables(const StandInRigSettings& settings) {
  if (settings.nodeCount == 0 && settings.controlCount == 0) return;
  const ResourceArena* arena = ResourceArena::Get();
  // The sum is taken in 64 bits because a large count times 72 would wrap in 32 and could then
  // pass the size test. Two nodes and one control need 36 + 144 + 8 = 188 bytes.
  const uint64_t end = kTablesStart + uint64_t{settings.nodeCount} * sizeof(StandInRigNodeRecord) +
                       uint64_t{settings.controlCount} * sizeof(StandInRigControlRecord);
  char reason[160];
  if (settings.nodeCount > kMaxNodes || settings.controlCount > kMaxControls || end > DataBytes()) {
    std::snprintf(reason, sizeof reason, "StandInKinematicRig: %u nodes and %u controls run past the %u settings bytes",
                  settings.nodeCount, settings.controlCount, DataBytes());
    tableError_ = oStringA(reason);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(Data()) + kTablesStart;
  nodes_.resize(settings.nodeCount);
  for (uint32_t i = 0; i < settings.nodeCount; ++i) {
    StandInRigNodeRecord record;
    std::memcpy(&record, bytes + i * sizeof record, sizeof record);
    const char* name = arena != nullptr && record.name != 0 ? arena->TextAt(record.name) : nullptr;
    // A parent index below the node's own rules out loops and lets PlaceNodes work in one pass.
    // Node 0 can therefore only be a top node.
    if (name == nullptr || record.parent < -1 || record.parent >= static_cast<int32_t>(i) ||
        !IsFinite(record.local, 16)) {
      std::snprintf(reason, sizeof reason, "StandInKinematicRig: node %u is refused (name, parent %d or frame)", i,
                    record.parent);
      tableError_ = oStringA(reason);
      nodes_.clear();
      return;
    }
    Node& node = nodes_[i];
    node.name = oStringA(name);
    node.parent = record.parent;
    for (int row = 0; row < 4; ++row) {
      const float* r = record.local + 4 * row;
      node.output.local.Row(row) = oVector4(r[0], r[1], r[2], r[3]);
    }
  }
  bytes += settings.nodeCount * sizeof(StandInRigNodeRecord);
  extraControls_.resize(settings.controlCount);
  for (uint32_t i = 0; i < settings.controlCount; ++i) {
    StandInRigControlRecord record;
    std::memcpy(&record, bytes + i * sizeof record, sizeof record);
    const char* name = arena != nullptr && record.name != 0 ? arena->TextAt(record.name) : nullptr;
    if (name == nullptr || !std::isfinite(record.value)) {
      std::snprintf(reason, sizeof reason, "StandInKinematicRig: control %u is refused (name or value)", i);
      tableError_ = oStringA(reason);
      // FindControl does not ask whether the rig is ready, so a half-read table must not stay
      // behind where it could be found.
      extraControls_.clear();
      return;
    }
    extraControls_[i].name = oStringA(name);
    extraControls_[i].value = record.value;
  }
  PlaceNodes();
}

// Table order puts a parent before its children, so the parent's world frame is already new when a
// child uses it. Local comes first in the product because frames are stored as rows. partWorld is
// set as well, since AttachChildNode works out a node's world frame from it.
void StandInKinematicRig::PlaceNodes() {
  for (Node& node : nodes_) {
    const oMatrix44& parent = node.parent < 0 ? root_ : nodes_[node.parent].world;
    node.output.partWorld = &parent;
    node.world = RowProduct(node.output.local, parent);
  }
}

// A child that has not begun to go live is passed over but keeps its entry, so a later call can
// place it. SetRootTransform moves the child's own nodes; the Advance after it carries the move on
// to rigs hung on that child.
void StandInKinematicRig::PlaceChildren() {
  for (const Attachment& attachment : attachments_) {
    if (!attachment.child.IsGoingLiveOrLater()) continue;
    IKinematicRig* child = attachment.child.GetInterface<IKinematicRig>();
    if (child == nullptr) continue;
    child->SetRootTransform(RootFor(attachment.childJoin, nodes_[attachment.parentNode].world));
    child->Advance();
  }
}

void StandInKinematicRig::Advance() {
  if (!IsReady()) return;
  PlaceNodes();
  PlaceChildren();
}

bool StandInKinematicRig::AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child,
                                          const KinematicOutput* childNode, int32_t mode) {
  if (parentNode == nullptr || childNode == nullptr || childNode->partWorld == nullptr) return false;
  // The node is found by the address of its output, so parentNode must be a pointer this rig
  // handed out. Its index is what the attachment stores.
  uint32_t index = 0;
  while (index < nodes_.size() && &nodes_[index].output != parentNode) ++index;
  if (index == nodes_.size()) return false;
  IKinematicRig* rig = child.GetInterface<IKinematicRig>();
  if (rig == nullptr || rig == this) return false;
  Attachment attachment;
  attachment.parentNode = index;
  attachment.child = child;
  // The join is measured once, with the child where it now stands, and is right for as long as the
  // child's node keeps its place relative to its root.
  attachment.childJoin = RelativeTo(RowProduct(childNode->local, *childNode->partWorld), rig->GetWorldTransform());
  attachment.mode = mode;
  attachments_.push_back(attachment);
  PlaceChildren();
  return true;
}

void StandInKinematicRig::UpdateBodyMasses(bool combined) {
  ++bodyMassUpdates_;
  lastCombined_ = combined;
}

const oMatrix44* StandInKinematicRig::NodeWorld(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Node& node : nodes_) {
    if (std::strcmp(node.name.Text(), name) == 0) return &node.world;
  }
  return nullptr;
}

bool StandInKinematicRig::UpdateDelay(float dt) {
  // A NaN added to waited_ would stay there and hold the rig back for good. With a delay of 0.5
  // and frames of 0.2 the rig has waited long enough after the third, at 0.6.
  if (std::isfinite(dt) && dt > 0.0f) waited_ += dt;
  if (waited_ >= readyDelay_ && delaySubscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(delaySlot_, kDelayPass);
    delaySubscribed_ = false;
  }
  return false;
}

const KinematicOutput* StandInKinematicRig::FindOutput(const char* name) const {
  if (name == nullptr || !IsReady()) return nullptr;
  for (const Node& node : nodes_) {
    if (std::strcmp(node.name.Text(), name) == 0) return &node.output;
  }
  return nullptr;
}

// The result is the number of matches, not of indices written: three matches with room for two
// fill two entries and return 3. A null nodes pointer just counts.
uint32_t StandInKinematicRig::FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const {
  if (name == nullptr || !IsReady()) return 0;
  uint32_t found = 0;
  for (uint32_t i = 0; i < nodes_.size(); ++i) {
    if (std::strcmp(nodes_[i].name.Text(), name) != 0) continue;
    if (nodes != nullptr && found < capacity) nodes[found] = i;
    ++found;
  }
  return found;
}

const KinematicOutput* StandInKinematicRig::GetNodeBinding(uint32_t node) const {
  return IsReady() && node < nodes_.size() ? &nodes_[node].output : nullptr;
}

// The caller gets a pointer to the live value and can write through it. The three fixed names are
// tested first, so they take precedence over a control of the same name in the settings.
float* StandInKinematicRig::FindControl(const char* name, uint32_t flags) {
  (void)flags;
  static const char* const kNames[3] = {"PitchControl", "YawControl", "RollControl"};
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < 3; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return &controls_[i];
  }
  for (Control& control : extraControls_) {
    if (std::strcmp(control.name.Text(), name) == 0) return &control.value;
  }
  return nullptr;
}

void StandInKinematicRig::SetRootTransform(const oMatrix44& transform) {
  root_ = transform;
  PlaceNodes();
}

bool StandInKinematicRig::GetModelBoundingSphere(oVector4* centreRadius) const {
  if (body_ == nullptr) return false;
  *centreRadius = oVector4(0.0f, 0.0f, 0.0f, boundingRadius_);
  return true;
}
