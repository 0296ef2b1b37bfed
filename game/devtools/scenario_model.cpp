/*
 * Plays the scenario's animations on a skeleton and publishes the resulting bones and tracks to
 * the commands. The component resolves the item's data while attaching, builds the animation
 * instance and the drawable in readiness phase 1, and once active runs three frame passes that
 * clear the watched tracks, advance the instance and copy its front buffers into the pose.
 * Commands read that copy and not the instance itself, so their reads do not depend on how far
 * animation jobs have got. The drawable uses the instance's pose buffers, so it is built after the
 * instance and destroyed before it.
 */
#include "game/devtools/scenario_model.h"

#include <cstring>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_pose_buffers.h"
#include "engine/animation/anim_source.h"
#include "engine/input/input_manager_interface.h"
#include "engine/model/model_skeleton.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_records.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/text/symbol.h"

namespace {

// The symbol of the text when it is interned; 0 otherwise (nothing is
// interned by asking).
uint16_t InternedSymbol(const char* text) {
  // 0 doubles as "no such name", which both lookups test before they search; otherwise a missing
  // name could match an unnamed slot.
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr || text == nullptr || text[0] == '\0') return 0;
  return table->Find(text, table->Hash(text));
}

}  // namespace

// --- ScenarioModel -----------------------------------------------------------------------

bool ScenarioModel::Build(const omModelSkeleton* skeleton, ResourceObject* context) {
  // An earlier instance is destroyed first, so a rebuild does not leak it. The context is stored
  // before the skeleton is checked, so GetResourceContext still answers when there is no skeleton.
  Release();
  context_ = context;
  if (skeleton == nullptr) return false;
  instance_ = omAnimInstance::Create(skeleton, false, false);
  if (instance_ == nullptr) return false;
  instance_->stateFlags |= kOutputFlags;
  skeleton_ = skeleton;
  // Sized from the instance, as CopyPose later uses these counts to bound its reads of the
  // instance's buffers.
  pose_.Reset(instance_->BoneCount(), instance_->FlagChannelCount());
  return true;
}

// Both pointers are nulled, so a repeated call does nothing and later lookups report "not found".
// The pose arrays are left alone and keep the values last copied.
void ScenarioModel::Release() {
  if (instance_ != nullptr) omAnimInstance::Destroy(instance_);
  instance_ = nullptr;
  skeleton_ = nullptr;
}

uint32_t ScenarioModel::FindBone(const char* name) const {
  const uint16_t symbol = InternedSymbol(name);
  if (skeleton_ == nullptr || symbol == 0) return ScenarioModelPose::kNoBone;
  const uint32_t bone = skeleton_->Find(symbol);
  // Any result of Find outside the node range is folded into the one not-found value the commands
  // test for.
  return bone < skeleton_->NodeCount() ? bone : ScenarioModelPose::kNoBone;
}

uint32_t ScenarioModel::FindTrack(const char* name) const {
  const uint16_t symbol = InternedSymbol(name);
  const uint16_t* names = skeleton_ != nullptr ? skeleton_->ExtraNames() : nullptr;
  if (names == nullptr || symbol == 0) return ScenarioModelPose::kNoTrack;
  for (uint32_t i = 0; i < skeleton_->FlagChannelCount(); ++i) {
    // The index in the name list is also the index of the track's byte in the flag buffer. With
    // duplicate names the first one wins.
    if (names[i] == symbol) return i;
  }
  return ScenarioModelPose::kNoTrack;
}

bool ScenarioModel::PlayAnimation(omAnimSource** source, const omAnimation* animation, const SourceParams& request) {
  if (instance_ == nullptr) return false;
  const bool played = instance_->PlaySource(source, animation, request, nullptr);
  // Finished sources go at the instance's next advance.
  return played;
}

void ScenarioModel::Advance(float dt) {
  if (instance_ == nullptr) return;
  // The commands read every bone each frame whether or not the model is
  // drawn: the bones stay asked for, so the swap publishes them as the pose.
  instance_->stateFlags |= omAnimInstance::kPostPhysicsKeep | omAnimInstance::kBonesRequested;
  // A disabled instance keeps its flags and still goes through the root motion step below, but its
  // time does not move on.
  if ((instance_->stateFlags & omAnimInstance::kDisabled) == 0) instance_->Advance(dt);
  float motion[4];
  instance_->ApplyRootMotion(motion, nullptr);
}

// Needs a skeleton; CopyPose ensures this by returning early without an instance. A skeleton
// without bind data gives the identity, and one without a parent table gives the bone's local
// frame alone.
void ScenarioModel::RestPose(uint32_t bone, float out[16]) const {
  const float* bind = skeleton_->BindPose();
  const uint8_t* parents = skeleton_->Parents();
  omAnimMatrix model = omAnimMatrix::Identity();
  // Local frames from the bone up to the root, each carried by its parent;
  // the count bounds the walk on a skeleton whose parents loop.
  const uint32_t count = skeleton_->NodeCount();
  // With 12 nodes and parents 5 -> 2 -> 0 -> 255, bone 5 gives local5 * local2 * local0, and 255
  // ends the walk because it is not below 12.
  for (uint32_t steps = 0; bind != nullptr && bone < count && steps < count; ++steps) {
    // Each bind record is 8 floats: the translation in 0 to 2 and the rotation quaternion in 4 to
    // 7.
    const float* record = bind + 8 * bone;
    const omAnimQuat rotation{record[4], record[5], record[6], record[7]};
    model = omAnimMatrixMultiply(model, omAnimRigidMatrix(rotation, record[0], record[1], record[2]));
    if (parents == nullptr) break;
    bone = parents[bone];
  }
  std::memcpy(out, &model.m[0][0], 16 * sizeof(float));
}

void ScenarioModel::CopyPose() {
  if (instance_ == nullptr) return;
  const omAnimPoseBuffers* buffers = instance_->PoseBuffers();
  // The evaluated pose is the one the last swap published (the front
  // buffer): a later frame's evaluation may already stand in the back
  // buffer, and whether it does depends on how far the frame's jobs got.
  const float* front = buffers != nullptr ? buffers->frontBoneMatrices : nullptr;
  // Both the flag and the buffer are needed: a buffer may exist before a swap has put a pose in
  // it, and its contents must not be read until then.
  const bool evaluated = (instance_->stateFlags & omAnimInstance::kFrontHoldsPose) != 0 && front != nullptr;
  float m[16];
  for (uint32_t bone = 0; bone < pose_.BoneCount(); ++bone) {
    if (evaluated) {
      std::memcpy(m, front + 16 * bone, sizeof m);
    } else {
      RestPose(bone, m);
    }
    pose_.SetBoneMatrix(bone, m);
  }
  const uint8_t* flags = buffers != nullptr ? buffers->frontFlags : nullptr;
  // Without a flag buffer the tracks keep what they held, which is 1 after a fresh Reset.
  for (uint32_t track = 0; flags != nullptr && track < pose_.TrackCount(); ++track) {
    pose_.SetTrackValue(track, flags[track]);
  }
  float motion[4];
  instance_->GatherRootMotion(motion);
}

// --- ScenarioModelComponent ---------------------------------------------------------------

struct ScenarioModelComponent::Passes {
  using Clear = UpdatePass<ScenarioModelComponent, &ScenarioModelComponent::clearSlot_, float,
                           &ScenarioModelComponent::ClearEntry>;
  using Advance = UpdatePass<ScenarioModelComponent, &ScenarioModelComponent::advanceSlot_, float,
                             &ScenarioModelComponent::AdvanceEntry>;
  using Copy =
      UpdatePass<ScenarioModelComponent, &ScenarioModelComponent::copySlot_, float, &ScenarioModelComponent::CopyEntry>;
  // Each key ties one slot to its method. Subscribing and unsubscribing use the same three
  // objects.
  static const Clear kClear;
  static const Advance kAdvance;
  static const Copy kCopy;
};

const ScenarioModelComponent::Passes::Clear ScenarioModelComponent::Passes::kClear;
const ScenarioModelComponent::Passes::Advance ScenarioModelComponent::Passes::kAdvance;
const ScenarioModelComponent::Passes::Copy ScenarioModelComponent::Passes::kCopy;

ScenarioModelComponent::ScenarioModelComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The passes are unsubscribed before the model is released, so none of them can run on a
// half-destroyed component.
ScenarioModelComponent::~ScenarioModelComponent() {
  OnDeactivated();
  ReleaseModel();
}

const char* ScenarioModelComponent::TextAt(uint32_t word) const {
  // The word must lie wholly inside the definition data: word 3 needs at least 16 bytes. Otherwise
  // the name counts as absent.
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return nullptr;
  return SlotText(Ptr32<const char>::FromOffset(static_cast<const uint32_t*>(Data())[word]), kNameBound);
}

void ScenarioModelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScenarioModel>(registry, this, clearing);
}

void ScenarioModelComponent::OnAttached() {
  const char* itemName = TextAt(2);
  // Without an item database or a name the item handle stays empty and no data reference is taken.
  if (auto* items = LookupInterface<IItemDatabase>(); items != nullptr && itemName != nullptr) {
    item_ = items->FindItem(itemName);
  }
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

void ScenarioModelComponent::OnActivated() {
  // Guards against a second activation, which would subscribe the slots twice.
  if (subscribed_) return;
  if (auto* input = LookupInterface<IInputManager>()) debugRenderControl_ = input->GetControl(kDebugRenderControl);
  SubscriberSlot::SubscribeHub(clearSlot_, gFrameUpdateHub, Passes::kClear);
  SubscriberSlot::SubscribeHub(advanceSlot_, gFrameUpdateHub, Passes::kAdvance);
  SubscriberSlot::SubscribeHub(copySlot_, gFrameUpdateHub, Passes::kCopy);
  subscribed_ = true;
}

// Undoes OnActivated. The destructor calls it too, so it returns at once when nothing is
// subscribed.
void ScenarioModelComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeHub(clearSlot_, gFrameUpdateHub, Passes::kClear);
  SubscriberSlot::UnsubscribeHub(advanceSlot_, gFrameUpdateHub, Passes::kAdvance);
  SubscriberSlot::UnsubscribeHub(copySlot_, gFrameUpdateHub, Passes::kCopy);
  debugRenderControl_ = InputControlRef();
  subscribed_ = false;
}

const omModel2Model* ScenarioModelComponent::LoadedModel() {
  // The lock is held while the address is read and checked against the arena.
  ResourceLock lock;
  const uintptr_t address = model_.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  if (address == 0 || arena == nullptr) return nullptr;
  const auto* model = reinterpret_cast<const omModel2Model*>(address);
  // The whole record must lie inside the arena before anyone reads a field of it; an address
  // elsewhere counts as not loaded.
  return arena->Contains(model, sizeof(omModel2Model)) ? model : nullptr;
}

// Returns early once built, so a repeated call does not create a second instance or register a
// second drawable.
bool ScenarioModelComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (built_) return true;
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  const char* modelName = TextAt(3);
  // A model named "intro" is looked up as "intro:mdl2" in the item data's own scope.
  model_ = ResourceRef(oStringA::FromFormat("%s:mdl2", modelName != nullptr ? modelName : ""), scope);
  model_.Resolve();
  const omModel2Model* model = LoadedModel();
  if (model == nullptr || model->skeleton.Get() == nullptr) {
    ObjectLogFormat(1, "ScenarioModelComponent: no skeleton model \"%s:mdl2\" in the data of item \"%s\"",
                    modelName != nullptr ? modelName : "", TextAt(2) != nullptr ? TextAt(2) : "");
  }
  // Runs even without a model, so the resource context is set either way. It must come before the
  // drawable, which takes its pose source from the new instance.
  Build(model != nullptr ? model->skeleton.Get() : nullptr, scope);
  if (model != nullptr) {
    auto* rendering = LookupInterface<IRenderingService>();
    omModel2Renderer* manager = rendering != nullptr ? rendering->GetModelManager() : nullptr;
    const uint32_t renderValue = rendering != nullptr ? rendering->GetRenderValue() : 0;
    omAnimPoseSource* pose = Instance() != nullptr ? Instance()->PoseBuffers() : nullptr;
    ModelInstance::SourceList sources;
    drawable_ = ModelInstance::Create(LookupInterface<MaterialBindingProvider>(), manager, renderValue, scope, model,
                                      pose, 0, &sources, 0);
    lighting_ = LookupInterface<ILocationLighting>();
    if (drawable_ != nullptr && lighting_ != nullptr) lighting_->RegisterModelInstance(drawable_);
  }
  // Set even when the model was not found: the failure is logged, and the scenario goes on without
  // a model instead of waiting forever.
  built_ = true;
  return true;
}

void ScenarioModelComponent::ReleaseModel() {
  if (drawable_ != nullptr) {
    // Off the lighting first: it must never hold a destroyed instance.
    if (lighting_ != nullptr) lighting_->UnregisterModelInstance(drawable_);
    ModelInstance::Destroy(drawable_);
  }
  drawable_ = nullptr;
  // The animation instance goes last, as the drawable was created on its pose buffers.
  Release();
}

// Releases here without waiting for the destructor, whose own call then finds nothing left to
// destroy.
bool ScenarioModelComponent::ReadinessPhase3(ReadinessReporter&) {
  ReleaseModel();
  return true;
}

bool ScenarioModelComponent::ClearEntry(float) {
  ClearWatchedTracks();
  return false;
}

bool ScenarioModelComponent::AdvanceEntry(float dt) {
  Advance(dt);
  return false;
}

bool ScenarioModelComponent::CopyEntry(float) {
  CopyPose();
  // Flips once in a frame with any presses, however many there were.
  if (debugRenderControl_ && debugRenderControl_->presses > 0) debugRender_ = !debugRender_;
  return false;
}
