/*
 * Pairs a motion graph instance with an animation instance of the object's model and runs both
 * through the frame. Readiness phase 2 builds the pair once the item data is loaded; phase 3 takes
 * it apart, and the destructor runs phase 3 again, so there is one teardown path. In between, five
 * subscribed slots run in list order and hand work on through instance_, animation_ and boneMask_.
 * Each pass checks those pointers, so an object whose model did not load stays subscribed and does
 * nothing. The control, variable and bone interfaces forward to the same pointers and answer null,
 * an identity matrix or an empty result without them.
 */
#include "game/motiongraph/motion_graph_component.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_records.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/scope_resource_finder.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/motiongraph/motion_graph_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/text/symbol.h"

// A slot is tied to one of these pass objects: the constructor, Subscribe and Unsubscribe name the
// same one for it. Apply has its own invoker type because it needs work done once per list rather
// than once per member.
const UpdatePass<oMotionGraph, &oMotionGraph::decideSlot_, float, &oMotionGraph::DecidePass> oMotionGraph::kDecidePass;
const oMotionGraph::ApplyInvoker oMotionGraph::kApplyPass;
const UpdatePass<oMotionGraph, &oMotionGraph::advanceSlot_, float, &oMotionGraph::AdvancePass>
    oMotionGraph::kAdvancePass;
const UpdatePass<oMotionGraph, &oMotionGraph::rootMotionSlot_, float, &oMotionGraph::RootMotionPass>
    oMotionGraph::kRootMotionPass;
const UpdatePass<oMotionGraph, &oMotionGraph::rootSyncSlot_, float, &oMotionGraph::RootSyncPass>
    oMotionGraph::kRootSyncPass;

namespace motion_graph_component_detail {

// Rows 0 to 2 with w 0, row 3 with w 1.
oMatrix44 Affine(const oMatrix44& m) {
  oMatrix44 out = m;
  // With this w column a row vector (x, y, z, 1) keeps w 1 when multiplied by the matrix, and a
  // direction with w 0 keeps w 0.
  for (int i = 0; i < 3; ++i) out.rows[i] = oVector4(m.rows[i].x(), m.rows[i].y(), m.rows[i].z(), 0.0f);
  out.translation = oVector4(m.translation.x(), m.translation.y(), m.translation.z(), 1.0f);
  return out;
}

// The floats are row-major: row i, column j is m[4 * i + j], so the translation row fills elements
// 12 to 15.
oMatrix44 FromFloats(const float* m) {
  oMatrix44 out;
  for (int i = 0; i < 4; ++i) out.Row(i) = oVector4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
  return out;
}

// Writes the layout FromFloats reads; out must hold 16 floats.
void ToFloats(const oMatrix44& m, float* out) {
  for (int i = 0; i < 4; ++i) {
    const oVector4 row = m.Row(i);
    out[4 * i] = row.x();
    out[4 * i + 1] = row.y();
    out[4 * i + 2] = row.z();
    out[4 * i + 3] = row.w();
  }
}

// A null animation counts as not paused, so callers test the pointer themselves before advancing.
bool Paused(const omAnimInstance* animation) {
  return animation != nullptr && (animation->stateFlags & omAnimInstance::kDisabled) != 0;
}

}  // namespace motion_graph_component_detail

void oMotionGraph::ApplyInvoker::Invoke(ComponentUpdateSystem& list, const void* argument) const {
  using Walk = UpdatePass<oMotionGraph, &oMotionGraph::applySlot_, float, &oMotionGraph::ApplyPass>;
  // Queued adds join the list first, so a component that has just subscribed is part of this walk.
  list.CommitPendingAdds();
  // Every decision of the frame has run before any instance is applied.
  oMotionGraphJobs::WaitForDecisions();
  // The argument must point to the float time step that ApplyPass takes. The list is compacted
  // only when the walk reports a need for it.
  if (Walk::Run(list, *static_cast<const float*>(argument))) list.Compact();
}

oMotionGraph::oMotionGraph(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  UpdateSlot* slots[5] = {&decideSlot_, &applySlot_, &advanceSlot_, &rootMotionSlot_, &rootSyncSlot_};
  // Each slot holds its own hub reference, resolved through the owner's hierarchy; without an
  // owner it stays unresolved.
  for (UpdateSlot* slot : slots) {
    slot->hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
    if (owner != nullptr) owner->ResolveInHierarchy(slot->hub);
  }
  // The slots get their pass and list here. Joining the hub waits for OnActivated, and subscribed_
  // stays false until then.
  SubscriberSlot::MoveToList(decideSlot_, kDecidePass, kDecideList);
  SubscriberSlot::MoveToList(applySlot_, kApplyPass, kApplyList);
  SubscriberSlot::MoveToList(advanceSlot_, kAdvancePass, kAdvanceList);
  SubscriberSlot::MoveToList(rootMotionSlot_, kRootMotionPass, kRootMotionList);
  SubscriberSlot::MoveToList(rootSyncSlot_, kRootSyncPass, kRootSyncList);
}

// Runs after a normal phase 3 as well as without one. In the first case the pointers are already
// null and users are not notified twice.
oMotionGraph::~oMotionGraph() {
  Unsubscribe();
  ReadinessReporter unused;
  ReadinessPhase3(unused);
}

const MotionGraphComponentData* oMotionGraph::Record() const {
  // A size of 0 means the size is not known and is accepted; a known size must cover the whole
  // record, so 35 bytes give null and 36 give the record.
  if (Data() == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(MotionGraphComponentData))) return nullptr;
  return static_cast<const MotionGraphComponentData*>(Data());
}

const char* oMotionGraph::Text(Ptr32<const char> slot) const { return SlotText(slot); }

// The same calls serve both values of clearing, so an interface added here is covered in both
// directions.
void oMotionGraph::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMotionGraphControl>(registry, this, clearing);
  RegisterInterface<IQuorlanMotiongraph>(registry, this, clearing);
  RegisterInterface<IMotionGraphVariables>(registry, this, clearing);
  RegisterInterface<IBonePose>(registry, this, clearing);
  RegisterInterface<ITransformTarget>(registry, this, clearing);
  RegisterInterface<IComponentDescription>(registry, this, clearing);
}

// The block's size is known from here on: the record is read only now.
void oMotionGraph::OnAttached() {
  const MotionGraphComponentData* record = Record();
  const char* object = record != nullptr ? Text(record->objectName) : nullptr;
  const auto* items = LookupInterface<IItemDatabase>();
  if (items != nullptr && object != nullptr) item_ = items->FindItem(object);
  // Taken even when no item was found; ReadinessPhase2 asks only this reference whether to keep
  // waiting.
  itemData_ = item_.GetDataRef();
}

ResourceObject* oMotionGraph::ItemScope() const {
  return itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
}

ScriptHost* oMotionGraph::Scripts() const { return MotionGraphModule::Scripts(); }

// The lock covers reading the address and the model header. The header must lie wholly inside the
// arena before its skeleton field is read; otherwise the model counts as not loaded.
const omModelSkeleton* oMotionGraph::LoadedSkeleton() {
  ResourceLock lock;
  const uintptr_t address = model_.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  if (address == 0 || arena == nullptr) return nullptr;
  const auto* model = reinterpret_cast<const omModel2Model*>(address);
  if (!arena->Contains(model, sizeof(omModel2Model))) return nullptr;
  return model->skeleton.Get();
}

const ResourceRef* oMotionGraph::LoadedBlendHierarchy() {
  return blendHierarchy_.HasData() ? &blendHierarchy_ : nullptr;
}

// Data that is present but not yet ready is reported as null, like a mapping that is not loaded.
const omAnimMappingData* oMotionGraph::LoadedMapping() {
  ResourceLock lock;
  const auto* data = reinterpret_cast<const omAnimMappingData*>(mapping_.DataAddress());
  return data != nullptr && AnimMappingIsReady(data) ? data : nullptr;
}

bool oMotionGraph::BindGraph(MotionGraphInstance& instance, const char* name, uint32_t engines, ResourceObject* scope) {
  return instance.Bind(name, nullptr, engines, nullptr, nullptr, scope);
}

// --- Build and teardown --------------------------------------------------------

bool oMotionGraph::ReadinessPhase2(ReadinessReporter& reporter) {
  if (!itemData_.IsLoaded()) {
    const MotionGraphComponentData* record = Record();
    const char* object = record != nullptr ? Text(record->objectName) : nullptr;
    return reporter.AddReason(
        oStringA::FromFormat("Waiting for the item data of '%s' to load", object != nullptr ? object : ""));
  }
  // The null test makes repeated calls of this phase keep the first instance; a failed allocation
  // is tried again on the next call.
  if (instance_ == nullptr) BuildOnce();
  if (instance_ != nullptr && !instance_->IsStarted()) Initialise();
  // Set even when the model or the animation could not be made: such an object becomes ready
  // without animation. IsBuilt tells the two cases apart.
  ready_ = true;
  return true;
}

void oMotionGraph::BuildOnce() {
  const MotionGraphComponentData* record = Record();
  const char* graph = record != nullptr ? Text(record->motionGraphName) : nullptr;
  instance_ = new (std::nothrow) MotionGraphInstance(Scripts());
  if (instance_ == nullptr) return;
  const uint32_t engines = kMotionGraphNativeEngine | kMotionGraphScriptEngine | kMotionGraphConstEngine;
  // A missing name is bound as an empty string. The result is kept because Initialise starts the
  // graph only when binding succeeded.
  graphBound_ = BindGraph(*instance_, graph != nullptr ? graph : "", engines, ItemScope());
  RegisterMotionGraphComponentActivities(activities_);
  transitions_ = new (std::nothrow) TransitionFactoryRegistry();
  if (transitions_ != nullptr) RegisterStandardTransitions(*transitions_);
  nodes_ = new (std::nothrow) MotionGraphNodeRegistry();
  if (nodes_ != nullptr) RegisterMotionGraphNodeTypes(*nodes_);
  // Users hear of the instance once its registries exist, but before Initialise has started it.
  Notify();
}

void oMotionGraph::Initialise() {
  const MotionGraphComponentData* record = Record();
  ResourceObject* scope = ItemScope();
  // The resource name is the record's text plus a type tag, so a model named "crate" becomes
  // "crate:mdl2". A missing or empty name leaves the reference unset.
  auto bindRef = [&](ResourceRef& ref, Ptr32<const char> slot, const char* tag) {
    const char* name = record != nullptr ? Text(slot) : nullptr;
    if (name == nullptr || name[0] == '\0') return;
    ref = ResourceRef(oStringA::FromFormat("%s:%s", name, tag), scope);
    ref.Resolve();
  };
  if (record != nullptr) {
    bindRef(model_, record->modelName, "mdl2");
    bindRef(blendHierarchy_, record->blendHierarchyName, "hier");
    bindRef(mapping_, record->hierarchyMappingName, "amxml");
  }
  // The blend-hierarchy path is taken when the record forces it or when a blend hierarchy is
  // loaded; BindAnimation does nothing otherwise.
  usesBlendHierarchy_ = (record != nullptr && record->useBlendHierarchy != 0) || LoadedBlendHierarchy() != nullptr;
  skeleton_ = LoadedSkeleton();
  if (skeleton_ == nullptr) return;  // ready, without animation

  if (!omAnimInstance::Fits(*skeleton_)) {
    ObjectLogFormat(1,
                    "MotionGraph '%s': the model has %u bones, more than the %u a bone mask holds; it is not animated",
                    instance_->GraphName().Text(), skeleton_->NodeCount(), BoneMask::kMaxBits);
    // A null skeleton makes the bone queries and DecidePass treat the object as having no model.
    skeleton_ = nullptr;
    return;
  }
  animation_ = omAnimInstance::Create(skeleton_, true, false);
  if (animation_ == nullptr) {
    skeleton_ = nullptr;
    return;
  }
  // The mask is sized to the skeleton and starts empty; it must have that size before the
  // animation receives it.
  BoneMask::Make(skeleton_->NodeCount(), false, &boneMask_);
  animation_->SetFrameBones(boneMask_);
  BindAnimation();
  debugName_ = DebugNameOf(record != nullptr ? Text(record->objectName) : nullptr);
  if (graphBound_) {
    MotionGraphStartArgs args;
    args.hookName = record != nullptr ? Text(record->entryName) : nullptr;
    args.animation = animation_;
    // One registry member fills both the override and the provider role. Start is given pointers
    // to members, so they have to outlive the instance; phase 3 deletes the instance first for
    // that reason.
    args.activityOverride = &activities_;
    args.transitionOverride = transitions_;
    args.registry = nodes_;
    args.provider = &activities_;
    args.boneBinder = &boneBinder_;
    instance_->Start(args);
    // The hierarchy is reached through the runtime, which is asked for only after Start. Its
    // finder looks resources up in the item's scope.
    StdHierarchy* hierarchy = instance_->Runtime() != nullptr ? instance_->Runtime()->Hierarchy() : nullptr;
    if (hierarchy != nullptr) {
      delete finder_;
      finder_ = new (std::nothrow) MotionGraphScopeFinder(scope);
      hierarchy->SetResourceFinder(finder_);
    }
    // A zero time step runs the graph and then the animation once, in the order of the frame's
    // passes, without moving time on.
    instance_->Apply(0.0f);
  }
  if (!motion_graph_component_detail::Paused(animation_)) animation_->Advance(0.0f);
  // Says that the animation exists; it is also set when the graph was not bound and only the
  // animation runs.
  built_ = true;
}

void oMotionGraph::BindAnimation() {
  // Runs at most once per build; phase 3 clears the flag.
  if (animationBound_ || !usesBlendHierarchy_ || animation_ == nullptr) return;
  animation_->BeginChanges();
  if (const ResourceRef* hierarchy = LoadedBlendHierarchy()) {
    root_.Unlink();
    animation_->InstantiateHierarchy(&root_, nullptr, hierarchy, true);
  }
  if (const omAnimMappingData* data = LoadedMapping()) {
    binding_ = new (std::nothrow) omAnimMapping(data, skeleton_);
    // The handle is the graph the blend hierarchy built; without one there
    // is nothing to bind to.
    omAnimNode* root = root_.Node();
    if (binding_ != nullptr) {
      if (root == nullptr) {
        // Messages are collected one per line, so an earlier one is kept.
        if (!bindErrors_.IsEmpty()) bindErrors_ += "\n";
        bindErrors_ += kUnconnectedHandle;
      } else {
        root->Bind(*binding_, &bindErrors_);
      }
    }
  }
  animation_->PruneFinishedSources(true);
  // Records that this step ran, not that a mapping was bound; failures are found in bindErrors_.
  animationBound_ = true;
}

bool oMotionGraph::ReadinessPhase3(ReadinessReporter& /*reporter*/) {
  // Leaving the lists first keeps the passes from running on a half-dismantled component.
  Unsubscribe();
  // The instance lets go while the item data, whose scope its resources were bound in, is still
  // referenced.
  if (instance_ != nullptr) instance_->Release();
  itemData_.Reset();
  const bool had = instance_ != nullptr;
  // The instance goes before the node, transition and finder objects, since it was given pointers
  // to them.
  delete instance_;
  instance_ = nullptr;
  delete nodes_;
  nodes_ = nullptr;
  delete transitions_;
  transitions_ = nullptr;
  delete finder_;
  finder_ = nullptr;
  delete binding_;
  binding_ = nullptr;
  root_.Unlink();
  // The frame's animation jobs may still be working on the instance.
  if (animation_ != nullptr) {
    if (omAnimScheduler* scheduler = omAnimCurrentScheduler()) scheduler->WaitAll();
  }
  omAnimInstance::Destroy(animation_);
  animation_ = nullptr;
  skeleton_ = nullptr;
  built_ = false;
  ready_ = false;
  animationBound_ = false;
  graphBound_ = false;
  // Users are told last, when the members are already cleared, and only if there was an instance
  // to lose.
  if (had) Notify();
  return true;
}

// Computes h = h * 33 + c from 5381, wrapping at 32 bits. The name "a" gives 5381 * 33 + 97 =
// 177670; a null or empty name gives 5381.
oStringA oMotionGraph::DebugNameOf(const char* objectName) {
  uint32_t h = 5381;
  // Bytes are sign-extended whatever the platform's plain char is: 0xE9 counts as -23, so that
  // single byte gives 177573 - 23 = 177550.
  for (const char* c = objectName; c != nullptr && *c != '\0'; ++c)
    h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  return oStringA::FromFormat("Object #%u", h);
}

uint8_t oMotionGraph::FindSymbolIndex(uint16_t symbol) const {
  if (skeleton_ == nullptr || symbol == 0) return kNoSymbol;
  const uint32_t index = skeleton_->Find(symbol);
  // An index at or past the node count means not found. As 255 is the marker, 254 is the highest
  // bone that can be reported.
  return index < skeleton_->NodeCount() && index < kNoSymbol ? static_cast<uint8_t>(index) : kNoSymbol;
}

// --- Users and forwarding -------------------------------------------------------

void oMotionGraph::Notify() {
  // Iterates over a copy, so a callback may call AddUser or RemoveUser without upsetting the loop.
  // A user added that way is not told in this round.
  const std::vector<MotionGraphUser*> users = users_;
  for (MotionGraphUser* user : users) user->OnMotionGraphChanged(instance_ != nullptr);
}

void oMotionGraph::AddUser(MotionGraphUser* user) {
  // Null and duplicates are ignored, so a user is called once per change. A newcomer is not told
  // the present state and has to ask HasInstance.
  if (user != nullptr && std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void oMotionGraph::RemoveUser(MotionGraphUser* user) {
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

// A request made while there is no instance is dropped, not kept for a later one.
void oMotionGraph::AddStopRequest() {
  if (instance_ != nullptr) instance_->AddStopRequest();
}

void oMotionGraph::RemoveStopRequest() {
  if (instance_ != nullptr) instance_->RemoveStopRequest();
}

MotionGraphVariableWriter* oMotionGraph::GetVariableWriter() const { return Writer(); }
DataStreamHub* oMotionGraph::GetDataStreamHub() const {
  // This and the getters around it ask the instance anew on each call; a caller that keeps a
  // result should fetch it again after OnMotionGraphChanged.
  return instance_ != nullptr ? instance_->GetDataStreamHub() : nullptr;
}
SyncGroupRegistry* oMotionGraph::GetSyncGroupRegistry() const {
  return instance_ != nullptr ? instance_->GetSyncGroupRegistry() : nullptr;
}
MotionGraphActionBlock* oMotionGraph::GetActionBlock() const {
  return instance_ != nullptr ? instance_->GetActionBlock() : nullptr;
}
MotionGraphRuntime* oMotionGraph::GetSettleInterface() const {
  return instance_ != nullptr ? instance_->GetSettleInterface() : nullptr;
}

MotionGraphVariableWriter* oMotionGraph::Writer() const {
  return instance_ != nullptr ? instance_->GetVariableWriter() : nullptr;
}

MotionGraphVariableHandle oMotionGraph::Find(const char* name) const {
  MotionGraphVariableWriter* writer = Writer();
  // Without an instance or a name the answer is a default handle. The setters below likewise drop
  // their value when there is no writer.
  return writer != nullptr && name != nullptr ? writer->Find(name) : MotionGraphVariableHandle{};
}
void oMotionGraph::SetBool(const MotionGraphVariableHandle& handle, bool value) {
  if (MotionGraphVariableWriter* writer = Writer()) writer->SetBool(handle, value);
}
void oMotionGraph::SetFloat(const MotionGraphVariableHandle& handle, float value) {
  if (MotionGraphVariableWriter* writer = Writer()) writer->SetFloat(handle, value);
}
void oMotionGraph::FireEvent(const MotionGraphVariableHandle& handle) {
  if (MotionGraphVariableWriter* writer = Writer()) writer->FireEvent(handle);
}
void oMotionGraph::SetInt(const MotionGraphVariableHandle& handle, int32_t value) {
  if (MotionGraphVariableWriter* writer = Writer()) writer->SetInt(handle, value);
}
void oMotionGraph::SetState(const MotionGraphVariableHandle& handle, const MotionGraphStateData* state) {
  if (MotionGraphVariableWriter* writer = Writer()) writer->SetState(handle, state);
}

// --- Bones ---------------------------------------------------------------------

oMatrix44 oMotionGraph::GetWorldMatrix() const {
  // Identity remains the result when the object offers no ILocation.
  oMatrix44 world = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&world);
  return motion_graph_component_detail::Affine(world);
}

oMatrix44 oMotionGraph::GetBoneMatrix(uint32_t bone) const {
  // An index out of range gives identity, the same answer as having no animation.
  if (animation_ == nullptr || bone >= animation_->BoneCount()) return oMatrix44::Identity();
  float m[16];
  animation_->GetBoneMatrix(m, bone);
  return motion_graph_component_detail::FromFloats(m);
}

oMatrix44 oMotionGraph::GetBoneWorldMatrix(uint32_t bone) const {
  const oMatrix44 local = GetBoneMatrix(bone);
  const oMatrix44 world = GetWorldMatrix();
  oMatrix44 out;
  // Transforming each local row by the world matrix yields local * world. With a bone at (1, 0, 0,
  // 1) and a world moved by (10, 0, 0), row 3 becomes (11, 0, 0, 1); rows with w 0 pick up no
  // translation.
  for (int i = 0; i < 4; ++i) out.Row(i) = world.TransformVector4(local.Row(i));
  return out;
}

oStringA oMotionGraph::GetObjectName() const {
  const MotionGraphComponentData* record = Record();
  const char* object = record != nullptr ? Text(record->objectName) : nullptr;
  return oStringA(object != nullptr ? object : "");
}

int32_t oMotionGraph::BoneBinder::AcquireBone(const oSymbol& name) {
  const omModelSkeleton* skeleton = owner_.skeleton_;
  if (skeleton == nullptr || name.Text() == nullptr) return -1;
  const uint32_t bone = skeleton->FindByName(name.Text());
  // A name the skeleton lacks comes back as an index past the last node and is turned into -1.
  return bone < skeleton->NodeCount() ? static_cast<int32_t>(bone) : -1;
}

void oMotionGraph::BoneBinder::GetBoneTransform(int32_t bone, float out[16]) {
  // A negative bone, such as the -1 from AcquireBone, becomes the largest index, fails the range
  // check and yields identity.
  const oMatrix44 m = owner_.GetBoneMatrix(bone >= 0 ? static_cast<uint32_t>(bone) : 0xFFFFFFFFu);
  motion_graph_component_detail::ToFloats(m, out);
}

// --- The frame -----------------------------------------------------------------

void oMotionGraph::OnActivated() {
  // The target starts from the object's present place before the first root motion reaches it.
  if (rootTarget_ != nullptr) rootTarget_->transform = GetWorldMatrix();
  Subscribe();
}

void oMotionGraph::OnDeactivated() { Unsubscribe(); }

void oMotionGraph::Subscribe() {
  // The flag keeps subscribing and unsubscribing paired, so deactivation, phase 3 and the
  // destructor can each call Unsubscribe.
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(decideSlot_, kDecidePass);
  SubscriberSlot::SubscribeLocal(applySlot_, kApplyPass);
  SubscriberSlot::SubscribeLocal(advanceSlot_, kAdvancePass);
  SubscriberSlot::SubscribeLocal(rootMotionSlot_, kRootMotionPass);
  SubscriberSlot::SubscribeLocal(rootSyncSlot_, kRootSyncPass);
  subscribed_ = true;
}

void oMotionGraph::Unsubscribe() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(decideSlot_, kDecidePass);
  SubscriberSlot::UnsubscribeLocal(applySlot_, kApplyPass);
  SubscriberSlot::UnsubscribeLocal(advanceSlot_, kAdvancePass);
  SubscriberSlot::UnsubscribeLocal(rootMotionSlot_, kRootMotionPass);
  SubscriberSlot::UnsubscribeLocal(rootSyncSlot_, kRootSyncPass);
  subscribed_ = false;
}

bool oMotionGraph::DecidePass(float dt) {
  // The mask starts empty each frame and collects MergeBoneMask calls until RootMotionPass hands
  // it over; a merge made before this pass is lost.
  if (skeleton_ != nullptr) BoneMask::Make(skeleton_->NodeCount(), false, &boneMask_);
  rootMotionApplied_ = false;
  // The job works on the instance until the wait ahead of Apply, so the instance has to stay alive
  // and undisturbed in between.
  if (instance_ != nullptr && instance_->IsStarted()) oMotionGraphJobs::PostDecision(instance_, dt);
  return false;
}

bool oMotionGraph::ApplyPass(float dt) {
  if (instance_ != nullptr && instance_->IsStarted()) instance_->Apply(dt);
  return false;
}

bool oMotionGraph::AdvancePass(float dt) {
  // Pausing stops only the animation's time; the graph is still decided and applied.
  if (animation_ != nullptr && !motion_graph_component_detail::Paused(animation_)) animation_->Advance(dt);
  return false;
}

bool oMotionGraph::RootMotionPass(float /*dt*/) {
  if (animation_ == nullptr) return false;
  animation_->SetFrameBones(boneMask_);
  // Set whether or not a target is attached; it stays true until the next DecidePass.
  rootMotionApplied_ = true;
  float motion[4];
  // The motion written to the local array is not used further here; the lasting effect goes
  // through rootTarget_, which may be null.
  animation_->ApplyRootMotion(motion, rootTarget_);
  return false;
}

bool oMotionGraph::RootSyncPass(float /*dt*/) {
  if (animation_ == nullptr) return false;
  // This list comes after RootMotion, so the motion has been handed on before it is zeroed.
  std::fill(std::begin(animation_->rootMotion), std::end(animation_->rootMotion), 0.0f);
  motion_graph_component_detail::ToFloats(GetWorldMatrix(), animation_->transform);
  return false;
}

// --- The user ------------------------------------------------------------------

oMotionGraphUser::oMotionGraphUser(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The lookup happens once; the destructor leaves the list of the same control, or does nothing
  // if none was found.
  control_ = LookupInterface<IMotionGraphControl>();
  if (control_ != nullptr) control_->AddUser(this);
}

oMotionGraphUser::~oMotionGraphUser() {
  if (control_ != nullptr) control_->RemoveUser(this);
}

void oMotionGraphUser::OnAttached() {
  // Copied bytewise, so the block needs no particular alignment. A missing block, or one shorter
  // than four bytes, leaves the value at 0.
  if (Data() != nullptr && DataBytes() >= sizeof value_) std::memcpy(&value_, Data(), sizeof value_);
}
