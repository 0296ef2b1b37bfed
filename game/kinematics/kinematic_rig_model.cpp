/*
 * Turns a rig resource into a running model: parts laid out breadth first, named outputs, drivers,
 * physics bodies and, in a second step, render instances. Build needs the resource and flags that
 * Reinitialise stores; CreateRT then adds the instances, and TeardownRT has to undo them before
 * TeardownMT will clear the rest. Two bits in state_ guard that order. Advance works out part
 * matrices within the rig, and the root transform is multiplied in later, when PlaceBodies and
 * PlaceInstances pass world poses on. The lookup tables are keyed by symbol handles and refer to
 * parts and outputs that two vectors own, so they are cleared together.
 */
#include "game/kinematics/kinematic_rig_model.h"

#include <algorithm>
#include <deque>
#include <string>

#include "engine/animation/anim_pose.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "engine/modelparts/material_name_overrides.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model_instance.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/world.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/physics/physics_system_interface.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

oSymbol Intern(const std::string& text) { return oSymbol(oStringA(text.c_str())); }

const char* TextOr(const Ptr32<const char>& slot, const char* otherwise) {
  const char* text = slot.Get();
  return text != nullptr ? text : otherwise;
}

// A set collision model is enough here, even if it turns out to hold no description. A part can
// therefore get a body entry whose body is null, which is why later loops test entry->body.
bool HasBody(const KRigNode& node, uint32_t modelFlags) {
  if ((modelFlags & KinematicRigModel::kKinematicPhysics) == 0 || node.bodyKind == KRigNode::kNoBody) return false;
  if (!node.collisionModel.IsNull()) return true;
  const omModel2Model* model = node.model.Get();
  return model != nullptr && !model->physics.IsNull();
}

// The node's fixed axis as the driver axis turning about it.
uint32_t FixedAxisTurn(uint32_t fixedAxis) {
  return fixedAxis == 0 ? kinematic_axis::kRight : fixedAxis == 1 ? kinematic_axis::kUp : kinematic_axis::kForward;
}

// Gives FindTaggedParts something lasting to return by reference when a tag is unknown.
const std::vector<KinematicRigPart*> kNoParts;

// Both bits together take a body out of pairs and out of queries.
constexpr uint32_t kBodyHiddenBits = oPhysics::kObjectNoPairs | oPhysics::kObjectHidden;
// Used when all shapes are combined into the first body's mass; the next density is for bodies
// weighed one by one.
constexpr float kCompoundDensity = 0.8f;
constexpr float kOwnShapeDensity = 0.6f;

// The collision data of a node: its collision model's, else its render
// model's embedded description.
const omModelPhysicsDescription* CollisionOf(const KRigNode& node, const omModelSkeleton** skeleton) {
  // The collision model is tried first. One without a description falls through to the render
  // model, and the skeleton always comes from the same model as the description.
  for (const omModel2Model* model : {node.collisionModel.Get(), node.model.Get()}) {
    if (model == nullptr || model->physics.IsNull()) continue;
    *skeleton = model->skeleton.Get();
    return model->physics.Get();
  }
  // *skeleton is left as it was, so the caller has to initialise it.
  return nullptr;
}

template <class F>
void ForEachSubBody(const KinematicRigBody& entry, F&& f) {
  if (entry.instance == nullptr) return;
  for (uint32_t i = 0; i < entry.instance->BodyCount(); ++i) {
    if (auto* body = static_cast<oPhysics::Body*>(entry.instance->Body(i))) f(*body);
  }
}

// Compounds can nest, so this recurses until it reaches shapes that are not compounds.
void MarkShapeTree(oPhysics::Shape* shape, void* mark) {
  if (shape == nullptr) return;
  shape->userPointer = mark;
  if (shape->Type() != oPhysics::ShapeType::Compound) return;
  for (const oPhysics::CompoundChild& child : static_cast<oPhysics::CompoundShape*>(shape)->Children()) {
    MarkShapeTree(child.shape, mark);
  }
}

// A first body whose shape is a compound carries its name symbol in every
// shape of the tree.
void MarkWithName(const KinematicRigBody& entry) {
  oPhysics::Shape* shape = entry.body != nullptr ? entry.body->GetShape() : nullptr;
  if (shape == nullptr || shape->Type() != oPhysics::ShapeType::Compound) return;
  // The symbol's handle itself is stored in the pointer field. It must be read back as an integer
  // and never dereferenced.
  MarkShapeTree(shape, reinterpret_cast<void*>(static_cast<uintptr_t>(entry.nameSymbol.Handle())));
}

// Exact comparison of x, y and z in the four rows; the fourth lane is ignored. The slightest
// movement counts as a difference.
bool PoseDiffers(const oMatrix44& a, const oMatrix44& b) {
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 3; ++lane) {
      if (a.Row(row).Lane(lane) != b.Row(row).Lane(lane)) return true;
    }
  }
  return false;
}

// The frame of `frame` seen from `base` (both rigid).
oMatrix44 FrameIn(const oMatrix44& frame, const oMatrix44& base) {
  // The transpose is the inverse only for a pure rotation, so a scaled base would give a wrong
  // frame.
  const oMatrix33 inverse = static_cast<const oMatrix33&>(base).Transposed();
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = ClearW(inverse.TransformVector(frame.rows[i]));
  // With an unrotated base at (10, 0, 0) and a frame at (12, 1, 0), the translation becomes (2, 1,
  // 0).
  r.translation = SetW(inverse.TransformVector(ClearW(frame.translation - base.translation)), 1.0f);
  return r;
}

// A bone's model-space matrix as an output's local matrix (rows; the
// fourth column completed as an affine transform).
oMatrix44 BoneMatrix(const omAnimMatrix& m) {
  oMatrix44 out = oMatrix44::Identity();
  for (int row = 0; row < 3; ++row) out.rows[row] = oVector4(m.m[row][0], m.m[row][1], m.m[row][2], 0.0f);
  out.translation = oVector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
  return out;
}

}  // namespace

KinematicRigModel::~KinematicRigModel() { Clear(); }

// The order matters: instances and bodies go while the parts still exist, because DestroyBodies
// writes to each entry's part. The resource pointer, the flags and the model-wide material sources
// survive, so Build can start from here.
void KinematicRigModel::Clear() {
  TeardownRT();
  DestroyBodies();
  partByName_.clear();
  outputByName_.clear();
  outputNames_.clear();
  nodesByName_.clear();
  tagged_.clear();
  tagSymbols_.clear();
  partPointers_.clear();
  parts_.clear();
  outputs_.clear();
  // Outputs handed out before are gone: attachments to them lapse.
  attachedObjects_.clear();
  // Every Clear raises this, so Reinitialise followed by Build moves it by two. Compare it for
  // equality rather than counting builds with it.
  ++generation_;
  bodyCount_ = 0;
  driverCount_ = 0;
  distantCount_ = 0;
}

// The resource is kept by pointer and parts point at its nodes, so it has to outlive the model's
// contents. state_ is zeroed after Clear because TeardownRT reads the created bit; zeroing it
// first would leave the instances undestroyed.
void KinematicRigModel::Reinitialise(const KRigRoot* rig, uint32_t modelFlags) {
  Clear();
  rig_ = rig;
  modelFlags_ = modelFlags;
  root_ = oMatrix44::Identity();
  state_ = 0;
}

const char* KinematicRigModel::Name() const { return rig_ != nullptr ? TextOr(rig_->name, "") : ""; }

// Joins the two halves just as Build names outputs: "GearLeg" and "Foot" give "GearLegFoot". If
// both are missing the symbol is empty, which Build takes as no attachment.
oSymbol KinematicRigModel::JoinName(const KRigAttachRef& ref) const {
  return Intern(std::string(TextOr(ref.partName, "")) + TextOr(ref.outputName, ""));
}

void KinematicRigModel::Register(const oSymbol& name, KinematicOutput* output) {
  if (name.IsEmpty() || !name.IsValid()) return;
  // The first output to claim a name keeps it here, while the node list below takes later ones
  // too. If outputs 3 and 7 share a name, FindOutput gives output 3 and FindNodesByName lists
  // both.
  if (outputByName_.emplace(name.Handle(), output).second) outputNames_.emplace_back(output, name);
  // Names are given as their output is made (its own name, then "Root" or
  // its alias), so each name's node list stays in model order.
  uint32_t node = static_cast<uint32_t>(outputs_.size());
  while (node > 0 && outputs_[node - 1].get() != output) --node;
  // The search runs from the end and leaves node one past the output's index, so 0 means the
  // output is not in outputs_.
  if (node == 0) return;
  std::vector<uint32_t>& nodes = nodesByName_[name.Handle()];
  // Skips a repeat when an output is given the same name twice in a row, such as an alias equal to
  // its own name.
  if (nodes.empty() || nodes.back() != node - 1) nodes.push_back(node - 1);
}

KinematicOutput* KinematicRigModel::AddOutput(const oSymbol& name, const oMatrix44& local,
                                              const KinematicRigPart& part) {
  auto output = std::make_unique<KinematicOutput>();
  output->local = local;
  // The output points at the part's matrix instead of copying it, so it follows later advances.
  // This relies on parts being heap objects that do not move when parts_ grows.
  output->partWorld = &part.world;
  output->model = this;
  output->rigRoot = &root_;
  KinematicOutput* raw = output.get();
  // Has to come before Register, which looks the output up in outputs_ to find its node index.
  outputs_.push_back(std::move(output));
  Register(name, raw);
  return raw;
}

// Fails without touching the current contents when there is no resource or no root node. Otherwise
// it clears and rebuilds everything, so pointers to earlier parts and outputs become invalid.
bool KinematicRigModel::Build() {
  if (rig_ == nullptr || rig_->root.Get() == nullptr) return false;
  Clear();
  // Breadth first with a queue that grows with the tree's width.
  std::deque<std::pair<const KRigNode*, KinematicRigPart*>> queue{{rig_->root.Get(), nullptr}};
  const char* defaultLod = rig_->defaultLodName.Get();
  while (!queue.empty()) {
    // Copied out of the queue, since pop_front destroys the front element.
    const auto [node, parent] = queue.front();
    queue.pop_front();
    auto owned = std::make_unique<KinematicRigPart>();
    KinematicRigPart& part = *owned;
    const uint32_t index = static_cast<uint32_t>(parts_.size());
    // Moving the unique_ptr leaves the part at its address, so the reference taken above stays
    // valid.
    parts_.push_back(std::move(owned));
    partPointers_.push_back(&part);
    part.node = node;
    part.parent = parent;
    // The node's own LOD name wins over the rig's default, and its own distances win over the
    // shared table. An index outside the table leaves the part without values.
    const char* lod = node->lodName.Get() != nullptr ? node->lodName.Get() : defaultLod;
    if (lod != nullptr) part.lodName = Intern(lod);
    if (node->lodDistanceCount != 0) {
      part.lodValues = node->lodDistances.Get();
      part.lodCount = node->lodDistanceCount;
    } else if (node->lodIndex < rig_->lodTableCount) {
      const KRigLodEntry& entry = rig_->lodTable.Get()[node->lodIndex];
      part.lodValues = entry.values.Get();
      part.lodCount = entry.count;
    }
    if (const omModel2Model* model = node->model.Get()) {
      part.centre = oVector4(model->sphere[0], model->sphere[1], model->sphere[2]);
      part.radius = model->sphere[3];
    }
    for (uint32_t i = 0; i < node->driverCount; ++i) {
      const KRigDriverDef* def = node->drivers.Get()[i].Get();
      if (def == nullptr) continue;
      std::unique_ptr<KinematicBoneDriver> driver = KinematicBoneDriver::Create(*this, *def);
      if (driver == nullptr) continue;
      // Fetched before the driver is moved into the entry, as the local pointer is null
      // afterwards.
      const KinematicBoneCallback callback = driver->GetCallback();
      part.drivers.push_back({std::move(driver), callback});
      ++driverCount_;
    }
    // Only the name is stored for now: the output it refers to may belong to a part not built yet.
    if (const KRigAttachRef* ref = node->attach.Get()) part.attachSymbol = JoinName(*ref);
    for (uint32_t i = 0; i < node->tagCount; ++i) {
      const oSymbol tag = Intern(TextOr(node->tags.Get()[i], ""));
      if (!tag.IsEmpty()) {
        tagSymbols_.push_back(tag);
        tagged_[tag.Handle()].push_back(&part);
      }
    }
    // List 0 collects every part, tagged or not, in build order.
    tagged_[0].push_back(&part);
    const std::string name = part.Name();
    part.nameSymbol = Intern(name);
    part.rootOutput = AddOutput(part.nameSymbol, oMatrix44::Identity(), part);
    if (parent == nullptr) Register(Intern("Root"), part.rootOutput);
    // A node with neither a render model nor the attach flag is missing from its parent's
    // children, but it is still in parts_ and is still advanced.
    if (parent != nullptr && (!node->model.IsNull() || (node->flags & KRigNode::kAttachToParentRoot) != 0)) {
      parent->children.push_back(&part);
    }
    part.hasBody = HasBody(*node, modelFlags_);
    if (part.hasBody) {
      ++bodyCount_;
      MakeBody(part);
    }
    // Only named parts with a render model can be found by FindPart, and the first of several with
    // the same name wins.
    if (!node->model.IsNull() && !name.empty()) partByName_.emplace(part.nameSymbol.Handle(), index);
    const omModel2Model* renderModel = node->model.Get();
    const omModelSkeleton* skeleton = renderModel != nullptr ? renderModel->skeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->NodeCount() != 0 && skeleton->NodeNames() != nullptr) {
      // A skeleton's bones are the outputs, at their bind poses in model
      // space; the entries only give aliases to the bones they name.
      const omAnimPose bind = omAnimPose::BindPose(*skeleton);
      for (uint32_t bone = 0; bone < skeleton->NodeCount(); ++bone) {
        const oSymbol boneName(skeleton->NodeNames()[bone]);
        AddOutput(Intern(name + (boneName.IsValid() ? boneName.Text() : "")),
                  BoneMatrix(bind.GetBoneModelTransform(bone)), part);
      }
      for (uint32_t i = 0; i < node->outputCount; ++i) {
        const KRigOutputEntry& entry = node->outputs.Get()[i];
        const char* alias = entry.alias.Get();
        if (alias == nullptr) continue;
        // An entry naming a bone the skeleton lacks gives no alias and no output.
        const KinematicOutput* bone = FindOutput(Intern(name + TextOr(entry.name, "")));
        if (bone != nullptr) Register(Intern(alias), const_cast<KinematicOutput*>(bone));
      }
    } else {
      for (uint32_t i = 0; i < node->outputCount; ++i) {
        const KRigOutputEntry& entry = node->outputs.Get()[i];
        // Without a skeleton the entries become outputs themselves, with an identity local matrix,
        // so they sit at the part's origin.
        KinematicOutput* output = AddOutput(Intern(name + TextOr(entry.name, "")), oMatrix44::Identity(), part);
        if (const char* alias = entry.alias.Get()) Register(Intern(alias), output);
      }
    }
    if ((node->flags & KRigNode::kDistantRender) != 0) ++distantCount_;
    // Children go to the back of the queue, so a parent always precedes its children in parts_.
    // Advance relies on that.
    for (uint32_t i = 0; i < node->childCount; ++i) queue.emplace_back(&node->children.Get()[i], &part);
  }
  // The rig's own bodies never collide with each other (both orders).
  for (const auto& a : bodies_) {
    // Each ordered pair gets its own call, so three entries with bodies make six. Only the first
    // body of each entry takes part.
    for (const auto& b : bodies_) {
      if (a != b && a->body != nullptr && b->body != nullptr) a->body->AddCollisionException(b->body);
    }
  }
  for (const auto& part : parts_) {
    // Resolved once all outputs exist. An unknown name falls back to the parent's root output only
    // if the node has the attach flag; otherwise the part starts from the rig's origin.
    part->attach = part->attachSymbol.IsEmpty() ? nullptr : FindOutput(part->attachSymbol);
    if (part->attach == nullptr && part->parent != nullptr &&
        (part->node->flags & KRigNode::kAttachToParentRoot) != 0) {
      part->attach = part->parent->rootOutput;
    }
  }
  // Gives the parts their first matrices, which PlaceBodies needs. The drivers run here too, with
  // a time step of 0.
  Advance(0.0f);
  // Poses only: the bodies stay hidden until the first physics sync.
  for (const auto& entry : bodies_) MarkWithName(*entry);
  PlaceBodies(true);
  // Set last, because CreateRT and TeardownMT take this bit to mean that the model is complete.
  state_ |= kBuilt;
  return true;
}

void KinematicRigModel::MakeBody(KinematicRigPart& part) {
  auto owned = std::make_unique<KinematicRigBody>();
  KinematicRigBody& entry = *owned;
  entry.part = &part;
  entry.kind = part.node->bodyKind;
  entry.name = TextOr(part.node->bodyName, "");
  entry.nameSymbol = Intern(entry.name);
  const omModelSkeleton* skeleton = nullptr;
  if (const omModelPhysicsDescription* description = CollisionOf(*part.node, &skeleton)) {
    entry.instance =
        omModelInstance::Create(skeleton, description, nullptr, ModelTransform::Identity(), 1.0f, nullptr, false, 0);
  }
  // Body 0 stands for the whole entry in placing and mass work; the instance's other bodies are
  // reached through ForEachSubBody.
  if (entry.instance != nullptr) entry.body = static_cast<oPhysics::Body*>(entry.instance->Body(0));
  // Hidden until the physics sync shows them.
  ForEachSubBody(entry, [](oPhysics::Body& body) {
    body.objectFlags |= kBodyHiddenBits;
    body.NotifyChanged();
  });
  // Physics group 0 means the body starts disabled.
  if (entry.body != nullptr) entry.body->SetEnabled(physicsGroup_ != 0);
  part.bodyEntry = &entry;
  bodies_.push_back(std::move(owned));
}

void KinematicRigModel::DestroyBodies() {
  if (bodies_.empty()) return;
  // Bodies leave the world before they go: those it holds at once, those
  // still queued for it are taken off its queue.
  std::vector<oPhysics::Body*> pending;
  for (const auto& entry : bodies_) {
    ForEachSubBody(*entry, [&](oPhysics::Body& body) {
      oPhysics::Body* one[] = {&body};
      // A body can be marked as handed over and still have no world, because additions may be
      // queued. Such a body has to come off the queue before it is deleted, or the queue would
      // keep a dangling pointer.
      if (oPhysics::World* world = body.GetWorld()) {
        world->RemoveBodiesLocked(one, 1);
      } else if (entry->inWorld != 0) {
        pending.push_back(&body);
      }
    });
  }
  if (!pending.empty() && physics_ != nullptr) {
    physics_->QueueRemoveBodies(pending.data(), static_cast<uint32_t>(pending.size()));
  }
  for (const auto& entry : bodies_) {
    // entry->body came from this instance, so it must not be used past this point.
    delete entry->instance;
    entry->part->bodyEntry = nullptr;
  }
  bodies_.clear();
  bodiesInWorld_ = 0;
}

// True for the first part's body when the flag leaves that body to the owner. Its visibility bits
// and pose are then not written by the sync.
bool KinematicRigModel::IsOwnersRoot(const KinematicRigBody& entry) const {
  return (modelFlags_ & kRootBodyNotSynced) != 0 && !parts_.empty() && entry.part == parts_.front().get();
}

// Reaches only the bodies that exist now. MakeBody sets no owner, so this has to be called again
// after a rebuild.
void KinematicRigModel::SetBodyOwner(void* owner) {
  for (const auto& entry : bodies_) ForEachSubBody(*entry, [owner](oPhysics::Body& body) { body.owner = owner; });
}

void KinematicRigModel::ApplyVisibility(KinematicRigBody& entry) {
  // Only a change is applied. RemoveBodiesFromWorld resets lastVisible to 0, so a visible entry is
  // shown again at the next sync.
  if (entry.visible == entry.lastVisible) return;
  entry.lastVisible = entry.visible;
  const bool visible = entry.visible != 0;
  // A query body shown is in queries, never in pairs.
  const uint32_t shownBits = entry.kind == KRigNode::kQueryBody ? uint32_t{oPhysics::kObjectNoPairs} : 0u;
  ForEachSubBody(entry, [visible, shownBits](oPhysics::Body& body) {
    body.NotifyChanged();
    body.objectFlags =
        visible ? ((body.objectFlags & ~kBodyHiddenBits) | shownBits) : (body.objectFlags | kBodyHiddenBits);
  });
}

// Poses are written before visibility, so a body that becomes visible is already in its place.
void KinematicRigModel::SyncBodies(bool teleport) {
  PlaceBodies(teleport);
  for (const auto& entry : bodies_) {
    // A root body left to the owner keeps the object bits the owner gives
    // it (a ship keeps its flying body out of queries and, while held, out
    // of pairs).
    if (IsOwnersRoot(*entry)) continue;
    ApplyVisibility(*entry);
  }
}

void KinematicRigModel::PlaceBodies(bool teleport) {
  for (const auto& owned : bodies_) {
    KinematicRigBody& entry = *owned;
    const bool rootSkipped = entry.part == parts_.front().get() && (modelFlags_ & kRootBodyNotSynced) != 0;
    if (entry.body != nullptr && !rootSkipped) {
      // Part matrix first, then root: rows are vectors here, so this takes the part from rig space
      // to world space.
      const oMatrix44 pose = RowProduct(entry.part->world, root_);
      if (teleport) {
        entry.body->transform = pose;
        entry.body->NotifyChanged();
      } else if (PoseDiffers(pose, entry.body->transform)) {
        entry.body->transform = pose;
        entry.body->GetMotionState();
      }
    }
  }
}

void KinematicRigModel::AddBodiesToWorld() {
  // The count makes a second call do nothing until RemoveBodiesFromWorld resets it.
  if ((modelFlags_ & kBodiesOutsideWorld) != 0 || physics_ == nullptr || bodies_.empty() || bodiesInWorld_ != 0) {
    return;
  }
  std::vector<oPhysics::Body*> queued;
  std::vector<oPhysics::Body*> now;
  for (const auto& entry : bodies_) {
    if (entry->body == nullptr) continue;
    // Gives the owner's root body back the bits saved when it was last removed, because
    // ApplyVisibility never runs for that body.
    if (entry->ownerBitsKept) {
      entry->body->objectFlags = (entry->body->objectFlags & ~kBodyHiddenBits) | entry->ownerBits;
      entry->body->NotifyChanged();
      entry->ownerBitsKept = false;
    }
    MarkWithName(*entry);
    // Entries of kind 1 join the world at once under its lock; other kinds go through the physics
    // system's queue.
    ForEachSubBody(*entry, [&](oPhysics::Body& body) { (entry->kind == 1 ? now : queued).push_back(&body); });
    // Means handed over, not yet present: it is set for queued bodies as well, and DestroyBodies
    // depends on that.
    entry->inWorld = 1;
    ++bodiesInWorld_;
  }
  if (!queued.empty()) physics_->QueueAddBodies(queued.data(), static_cast<uint32_t>(queued.size()));
  if (!now.empty()) {
    if (oPhysics::World* world = physics_->GetWorld())
      world->AddBodiesLocked(now.data(), static_cast<uint32_t>(now.size()));
  }
}

// Hides all bodies but takes only those of kind 1 out of the world. Entries of other kinds keep
// their inWorld mark.
void KinematicRigModel::RemoveBodiesFromWorld() {
  bodiesInWorld_ = 0;
  std::vector<oPhysics::Body*> leaving;
  for (const auto& entry : bodies_) {
    // The bits are read before the loop below sets the hidden ones. The ownerBitsKept test stops a
    // second removal in a row from saving those hidden bits as the owner's.
    if (entry->body != nullptr && IsOwnersRoot(*entry) && !entry->ownerBitsKept) {
      entry->ownerBits = entry->body->objectFlags & kBodyHiddenBits;
      entry->ownerBitsKept = true;
    }
    ForEachSubBody(*entry, [&](oPhysics::Body& body) {
      body.NotifyChanged();
      body.objectFlags |= kBodyHiddenBits;
      if (entry->kind == 1 && entry->inWorld != 0 && body.GetWorld() != nullptr) leaving.push_back(&body);
    });
    entry->lastVisible = 0;
    if (entry->kind == 1) entry->inWorld = 0;
  }
  if (leaving.empty()) return;
  // One call removes the whole batch, through the world of its first body.
  if (oPhysics::World* world = leaving.front()->GetWorld()) {
    world->RemoveBodiesLocked(leaving.data(), static_cast<uint32_t>(leaving.size()));
  }
}

bool KinematicRigModel::RootBodyBounds(oAabb* box) const {
  // The first entry in build order, which is the root part's only if that part has a body. The box
  // is in the body's own space, as the shape is measured at the identity, and it is written only
  // on success.
  const oPhysics::Body* first = bodies_.empty() ? nullptr : bodies_.front()->body;
  if (first == nullptr || first->GetShape() == nullptr || box == nullptr) return false;
  *box = first->GetShape()->ComputeAABB(oMatrix44::Identity());
  return true;
}

// Combined mode gives the first body the mass of all shapes and leaves the other bodies' masses
// alone. With a single entry it falls through to the one-by-one form and its lower density.
void KinematicRigModel::RecomputeMasses(bool compound) {
  if (compound && bodies_.size() > 1) {
    oPhysics::Body* first = bodies_.front()->body;
    auto* rigid = first != nullptr && first->IsRigid() ? static_cast<oPhysics::RigidBody*>(first) : nullptr;
    // If the first body is not rigid, no mass is changed at all.
    if (rigid == nullptr) return;
    std::vector<oPhysics::MassProperties> parts;
    for (const auto& entry : bodies_) {
      oPhysics::Body* body = entry->body;
      if (body == nullptr || body->GetShape() == nullptr) continue;
      // Shapes are expressed in the first body's frame so that their masses can be added up about
      // the same origin.
      const oMatrix44 frame = FrameIn(body->GetShapeWorldTransform(), first->transform);
      oPhysics::MassProperties part;
      if (oPhysics::MassProperties::FromShape(&part, *body->GetShape(), frame, kCompoundDensity)) parts.push_back(part);
    }
    if (!parts.empty())
      rigid->SetMassProperties(oPhysics::MassProperties::Combine(parts.data(), static_cast<uint32_t>(parts.size())));
    return;
  }
  for (const auto& entry : bodies_) {
    oPhysics::Body* body = entry->body;
    if (body == nullptr || !body->IsRigid() || body->GetShape() == nullptr) continue;
    oPhysics::MassProperties mass;
    if (oPhysics::MassProperties::FromShape(&mass, *body->GetShape(), body->shapeLocal, kOwnShapeDensity)) {
      static_cast<oPhysics::RigidBody*>(body)->SetMassProperties(mass);
    }
  }
}

void KinematicRigModel::TeardownMT() {
  // Does nothing while the render half still exists; TeardownRT has to run first.
  if ((state_ & kBuilt) == 0 || (state_ & kCreated) != 0) return;
  Clear();
  state_ &= ~kBuilt;
}

void KinematicRigModel::Advance(float dt) {
  // Parents come before children, so a part attached to an earlier one sees this advance's matrix.
  // An attachment to a later part reads the matrix from the previous advance.
  for (const auto& owned : parts_) {
    KinematicRigPart& part = *owned;
    oMatrix44 pose = oMatrix44::Identity();
    if (part.attach != nullptr) pose = RowProduct(part.attach->local, *part.attach->partWorld);
    const KRigNode& node = *part.node;
    // An angle of 0 or an axis above 2 means no fixed turn. Otherwise 90 degrees becomes about
    // 1.5708 radians, applied before any driver.
    if (node.fixedAngleDegrees != 0.0f && node.fixedAxis <= 2) {
      kinematic_axis::Rotate(FixedAxisTurn(node.fixedAxis), node.fixedAngleDegrees * kDegreesToRadians, pose);
    }
    // Drivers share one pose and run in list order, so each works on the result of the one before;
    // reordering them can change the outcome.
    for (const KinematicRigPart::DriverEntry& entry : part.drivers) entry.callback(dt, pose);
    part.world = pose;
  }
}

const KinematicOutput* KinematicRigModel::FindOutput(const oSymbol& name) const {
  const auto found = outputByName_.find(name.Handle());
  return found != outputByName_.end() && !name.IsEmpty() ? found->second : nullptr;
}

const KinematicOutput* KinematicRigModel::FindOutput(const char* name) const {
  if (name == nullptr || *name == '\0') return nullptr;
  return FindOutput(Intern(name));
}

// Returns the full number of matches even if fewer fit: with three matches and a capacity of 2 it
// writes two and returns 3. A null array just counts.
uint32_t KinematicRigModel::FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const {
  if (name == nullptr || *name == '\0') return 0;
  const auto found = nodesByName_.find(Intern(name).Handle());
  if (found == nodesByName_.end()) return 0;
  const std::vector<uint32_t>& list = found->second;
  for (uint32_t i = 0; i < capacity && i < list.size() && nodes != nullptr; ++i) nodes[i] = list[i];
  return static_cast<uint32_t>(list.size());
}

KinematicRigPart* const* KinematicRigModel::FindPart(const char* name) const {
  if (name == nullptr || *name == '\0') return nullptr;
  const auto found = partByName_.find(Intern(name).Handle());
  // Points into partPointers_, so the result is invalid after the next Clear.
  return found != partByName_.end() ? &partPointers_[found->second] : nullptr;
}

const std::vector<KinematicRigPart*>& KinematicRigModel::FindTaggedParts(const char* tag) const {
  const oSymbol symbol = Intern(tag != nullptr ? tag : "");
  const auto found = tagged_.find(symbol.Handle());
  return found != tagged_.end() ? found->second : kNoParts;
}

void KinematicRigModel::AddMaterialSource(MaterialParameterSource* source) {
  if (source == nullptr) return;
  if (std::find(materialSources_.begin(), materialSources_.end(), source) != materialSources_.end()) return;
  // Remembered even without instances, so CreateRT can hand it over later. The list outlives a
  // rebuild, and the pointer is not owned: remove the source before destroying it.
  materialSources_.push_back(source);
  for (const auto& part : parts_) {
    if (part->instance == nullptr) continue;
    part->instance->AddParameterSource(source);
    ++part->instanceSources;
  }
}

void KinematicRigModel::RemoveMaterialSource(MaterialParameterSource* source) {
  const auto found = std::find(materialSources_.begin(), materialSources_.end(), source);
  if (found == materialSources_.end()) return;
  materialSources_.erase(found);
  for (const auto& part : parts_) {
    if (part->instance == nullptr) continue;
    part->instance->RemoveParameterSource(source);
    --part->instanceSources;
  }
}

// Also returns true when the source was already there. Unlike the model-wide list, this one
// belongs to the part and is lost when the model is cleared.
bool KinematicRigModel::AddPartMaterialSource(const char* part, MaterialParameterSource* source) {
  KinematicRigPart* const* found = FindPart(part);
  if (found == nullptr || *found == nullptr || source == nullptr) return false;
  std::vector<MaterialParameterSource*>& sources = (*found)->materialSources;
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
    sources.push_back(source);
    if ((*found)->instance != nullptr) (*found)->instance->AddParameterSource(source);
  }
  return true;
}

void KinematicRigModel::RemovePartMaterialSource(const char* part, MaterialParameterSource* source) {
  KinematicRigPart* const* found = FindPart(part);
  if (found == nullptr || *found == nullptr) return;
  std::vector<MaterialParameterSource*>& sources = (*found)->materialSources;
  const auto at = std::find(sources.begin(), sources.end(), source);
  if (at == sources.end()) return;
  sources.erase(at);
  if ((*found)->instance != nullptr) (*found)->instance->RemoveParameterSource(source);
}

void KinematicRigModel::CreateRT(const KinematicRenderScene& scene) {
  if ((state_ & kBuilt) == 0 || (state_ & kCreated) != 0) return;
  // Kept so that TeardownRT unregisters from the same lighting the instances were registered with.
  scene_ = scene;
  if ((modelFlags_ & kRendersModels) != 0 && scene.modelManager != nullptr) {
    for (const auto& part : parts_) {
      if (!part->HasRenderModel()) continue;
      ModelInstance::SourceList sources;
      // Sources go in this order: the scene's override tables, the model-wide sources, then the
      // part's own.
      for (MaterialNameOverrides* table : scene.overrides) sources.Append(table);
      for (MaterialParameterSource* source : materialSources_) sources.Append(source);
      for (MaterialParameterSource* source : part->materialSources) sources.Append(source);
      part->instance = ModelInstance::Create(scene.provider, scene.modelManager, scene.renderValue, scene.modelScope,
                                             part->node->model.Get(), nullptr, 0, &sources, 0);
      if (part->instance == nullptr) continue;
      // Counts the model-wide sources only, matching what AddMaterialSource and
      // RemoveMaterialSource adjust.
      part->instanceSources = static_cast<uint32_t>(materialSources_.size());
      if (scene.lighting != nullptr) scene.lighting->RegisterModelInstance(part->instance);
    }
  }
  // Set even when no instance was made, so a model without rendering passes through the same
  // states.
  state_ |= kCreated;
  // Places the new instances right away instead of leaving them unplaced until the next call.
  PlaceInstances();
}

void KinematicRigModel::TeardownRT() {
  if ((state_ & kCreated) == 0) return;
  for (const auto& part : parts_) {
    if (part->instance == nullptr) continue;
    // Off the lighting first: it must never hold a destroyed instance.
    if (scene_.lighting != nullptr) scene_.lighting->UnregisterModelInstance(part->instance);
    ModelInstance::Destroy(part->instance);
    part->instance = nullptr;
    part->instanceSources = 0;
  }
  scene_ = KinematicRenderScene();
  state_ &= ~kCreated;
}

void KinematicRigModel::PlaceInstances() {
  for (const auto& part : parts_) {
    ModelInstance* instance = part->instance;
    if (instance == nullptr) continue;
    const oMatrix44 world = RowProduct(part->world, root_);
    // Sixteen floats, row by row: the translation lands in elements 12 to 14, and the fourth
    // column is 0, 0, 0, 1. SyncAll has to follow the write.
    float* m = instance->liveWorld;
    for (int row = 0; row < 4; ++row) {
      const oVector4& r = world.Row(row);
      m[row * 4 + 0] = r.x();
      m[row * 4 + 1] = r.y();
      m[row * 4 + 2] = r.z();
      m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
    instance->SyncAll();
  }
}

uint32_t KinematicRigModel::SubmitView(const ModelRenderView& view) const {
  if ((modelFlags_ & kRendersModels) == 0 || (modelFlags_ & kNoRenderSubmission) != 0) return 0;
  if (view.context == nullptr || view.planes == nullptr) return 0;
  uint32_t submitted = 0;
  for (const auto& part : parts_) {
    ModelInstance* instance = part->instance;
    // The view test comes last, so hidden parts are skipped without it.
    if (instance == nullptr || !part->visible || !part->renderVisible || !instance->IsVisibleIn(*view.planes)) continue;
    instance->Submit(view.context, 0);
    ++submitted;
  }
  return submitted;
}

uint32_t KinematicRigModel::InstanceCount() const {
  uint32_t count = 0;
  for (const auto& part : parts_) count += part->instance != nullptr ? 1u : 0u;
  return count;
}

// Attachments are counted per object: one added twice needs two removals before its entry goes.
// Clear empties the table, so a removal arriving after a rebuild finds nothing and is ignored.
void KinematicRigModel::RemoveAttachedObject(const void* object) {
  auto found = attachedObjects_.find(object);
  if (found == attachedObjects_.end()) return;
  if (--found->second == 0) attachedObjects_.erase(found);
}

uint32_t KinematicRigModel::AttachedObjectCount(const void* object) const {
  auto found = attachedObjects_.find(object);
  return found != attachedObjects_.end() ? found->second : 0;
}
