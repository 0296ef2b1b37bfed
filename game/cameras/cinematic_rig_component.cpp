/*
 * Runs a cinematic rig: an animated skeleton that carries spawned objects, lights and a camera on
 * named points. ReadinessPhase2 builds it step by step, and OnActivated subscribes the passes.
 * MaskResetPass clears the point mask, AdvancePass moves the animation on and marks the points in
 * use, and LatePass reads those points to place attachments, lights and camera. CameraPass turns
 * the result into camera settings on the global camera hub. Play feeds clips to the controller,
 * whose blend the next advance shows; the passes share pose_, attachments_ and the camera members.
 */
#include "game/cameras/cinematic_rig_component.h"

#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/module_types.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_layer.h"
#include "game/cameras/camera_stack_service.h"
#include "game/cameras/cinematic_actor_component.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/scene_effects.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/spawn_context.h"
#include "game/interfaces/trail_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/symbol.h"

// Each use defines one pass object that ties a slot member to the method it calls;
// RIG_PASS(lateSlot_, LatePass) defines kLatePass. Subscribe and Unsubscribe have to name the same
// pairs.
#define RIG_PASS(slot, pass)                                                                                 \
  const UpdatePass<CinematicRigComponent, &CinematicRigComponent::slot, float, &CinematicRigComponent::pass> \
      CinematicRigComponent::k##pass;
RIG_PASS(maskResetSlot_, MaskResetPass)
RIG_PASS(advanceSlot_, AdvancePass)
RIG_PASS(lateSlot_, LatePass)
RIG_PASS(applyRootMotionSlot_, ApplyRootMotionPass)
RIG_PASS(heatVentSlot_, HeatVentPass)
RIG_PASS(takeRootMotionSlot_, TakeRootMotionPass)
RIG_PASS(cameraSlot_, CameraPass)
#undef RIG_PASS

namespace {

// The point's frame made orthonormal about its z axis, its position kept.
oMatrix44 Orthonormal(const oMatrix44& m) {
  // Only the y and z rows are read, so scale, skew and mirroring do not reach the result. With y =
  // (1, 1, 0) and z = (0, 0, 1), x becomes (0.71, -0.71, 0) and y becomes (0.71, 0.71, 0). The
  // last cross product needs no normalising because z and x are already perpendicular and of unit
  // length.
  oMatrix44 out;
  const oVector4 z = Normalise3(m.rows[2]);
  const oVector4 x = Normalise3(Cross3(m.rows[1], m.rows[2]));
  const oVector4 y = Cross3(z, x);
  out.rows[0] = oVector4(x.x(), x.y(), x.z(), 0.0f);
  out.rows[1] = oVector4(y.x(), y.y(), y.z(), 0.0f);
  out.rows[2] = oVector4(z.x(), z.y(), z.z(), 0.0f);
  out.translation = oVector4(m.translation.x(), m.translation.y(), m.translation.z(), 1.0f);
  return out;
}

// The inverse of a rotation and translation.
oMatrix44 RigidInverse(const oMatrix44& m) {
  // The rotation is inverted by transposing it, which holds only while the rows are perpendicular
  // and of unit length; a row scaled by 2 would stay scaled by 2 instead of becoming a half. The
  // translation is turned by the new rotation and negated, so an unrotated frame at (1, 2, 3)
  // gives (-1, -2, -3).
  oMatrix44 out;
  for (int i = 0; i < 3; ++i) {
    out.rows[i] = oVector4(m.rows[0].Lane(i), m.rows[1].Lane(i), m.rows[2].Lane(i), 0.0f);
  }
  const oVector4 t = m.translation;
  const oVector4 moved = out.TransformVector(t);
  out.translation = oVector4(-moved.x(), -moved.y(), -moved.z(), 1.0f);
  return out;
}

bool IsDisabled(const omAnimInstance* instance) {
  return instance != nullptr && (instance->stateFlags & omAnimInstance::kDisabled) != 0;
}

}  // namespace

CinematicRigComponent::CinematicRigComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), thrust_(attachments_, pose_), messages_(attachments_) {
  // The two arrays run in parallel, and the MoveToList calls below use the same indices, so a new
  // pass needs its place in all three. cameraSlot_ is not among them because it goes to the global
  // camera hub, not to one found in the owner's hierarchy.
  UpdateSlot* slots[6] = {&maskResetSlot_,       &advanceSlot_,  &lateSlot_,
                          &applyRootMotionSlot_, &heatVentSlot_, &takeRootMotionSlot_};
  const int32_t lists[6] = {kMaskResetList,       kAdvanceList,  kLateList,
                            kApplyRootMotionList, kHeatVentList, kTakeRootMotionList};
  for (int i = 0; i < 6; ++i) {
    slots[i]->hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
    if (owner != nullptr) owner->ResolveInHierarchy(slots[i]->hub);
  }
  SubscriberSlot::MoveToList(maskResetSlot_, kMaskResetPass, lists[0]);
  SubscriberSlot::MoveToList(advanceSlot_, kAdvancePass, lists[1]);
  SubscriberSlot::MoveToList(lateSlot_, kLatePass, lists[2]);
  SubscriberSlot::MoveToList(applyRootMotionSlot_, kApplyRootMotionPass, lists[3]);
  SubscriberSlot::MoveToList(heatVentSlot_, kHeatVentPass, lists[4]);
  SubscriberSlot::MoveToList(takeRootMotionSlot_, kTakeRootMotionPass, lists[5]);
  const CinematicRigData* record = Record();
  const auto* items = LookupInterface<IItemDatabase>();
  if (record != nullptr && items != nullptr && record->itemName != 0) {
    const oSymbol name(static_cast<uint16_t>(record->itemName));
    if (name.Text() != nullptr) item_ = items->FindItem(name.Text());
  }
  itemDataRef_ = item_.GetDataRef();
}

CinematicRigComponent::~CinematicRigComponent() {
  // The passes stop first, so none can run against attachments that are being killed.
  Unsubscribe();
  CameraEntry::Remove();
  for (auto& [name, handle] : attachments_) handle.KillObject(0);
  attachments_.clear();
  camera_.objectWeights.ClearReleasingKeys();
}

const CinematicRigData* CinematicRigComponent::Record() const {
  // A size of 0 is let through, while any other size smaller than the struct gives null. Callers
  // therefore have to handle a rig without a record.
  if (Data() == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(CinematicRigData))) return nullptr;
  return static_cast<const CinematicRigData*>(Data());
}

const ILocation* CinematicRigComponent::Location() const { return LookupInterface<ILocation>(); }

oMatrix44 CinematicRigComponent::LocationTransform() const {
  oMatrix44 world = oMatrix44::Identity();
  if (const ILocation* location = Location()) location->GetTransform(&world);
  return world;
}

ICameraStack* CinematicRigComponent::FindStack() const {
  const CinematicRigData* record = Record();
  const char* name = record != nullptr ? CameraDataText(record->stackName) : nullptr;
  const auto* service = LookupInterface<ICameraStackService>();
  return service != nullptr && name != nullptr ? service->FindStack(name) : nullptr;
}

void CinematicRigComponent::JoinLayer() {
  // Build and SetHeld both call this, so an entry that already has a layer is not added a second
  // time.
  if (Layer() != nullptr) return;
  if (ICameraStack* stack = FindStack()) stack->AddEntry(kCameraLayer, this);
}

void CinematicRigComponent::RaiseResetCamera() {
  if (auto* table = LookupInterface<GenericParamTable>()) {
    if (bool* reset = table->GetOrInsertBool(kResetCameraParam)) *reset = true;
  }
}

void CinematicRigComponent::ResetTrails() const {
  if (auto* trails = LookupInterface<ITrailService>()) trails->ResetAll();
}

const char* CinematicRigComponent::CameraPoint() const {
  return itemData_ != nullptr ? CameraDataText(itemData_->cameraPoint) : nullptr;
}

const CinematicRigItemData* CinematicRigComponent::LoadedItemData() {
  const uint32_t* data = item_.GetData();
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || !arena->Contains(data, sizeof(CinematicRigItemData))) return nullptr;
  return reinterpret_cast<const CinematicRigItemData*>(data);
}

const omModelSkeleton* CinematicRigComponent::ModelSkeleton() {
  ResourceLock lock;
  const uintptr_t address = model_.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  if (address == 0 || arena == nullptr) return nullptr;
  const auto* model = reinterpret_cast<const omModel2Model*>(address);
  if (!arena->Contains(model, sizeof(omModel2Model))) return nullptr;
  return model->skeleton.Get();
}

// --- Readiness ---------------------------------------------------------------

bool CinematicRigComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Each call does at most one step. Even with everything loaded and live at once, the fifth call
  // is the first to return true: item, build, spawn, wait for attachments, configure.
  switch (state_) {
    case kWaitingForItem: {
      const ILocation* location = Location();
      if (!itemDataRef_.IsLoaded() || location == nullptr || !location->IsValid()) return false;
      itemData_ = LoadedItemData();
      if (itemData_ != nullptr) state_ = kBuilding;
      return false;
    }
    case kBuilding:
      Build();
      state_ = kSpawning;
      return false;
    case kSpawning:
      SpawnAttachments();
      state_ = kWaitingForAttachments;
      return false;
    case kWaitingForAttachments:
      for (const auto& [name, handle] : attachments_) {
        if (!handle.IsLive()) {
          return reporter.AddReason(oStringA::FromFormat("Waiting for attachment '%s' to go live", name.Text()));
        }
      }
      state_ = kConfiguringAttachments;
      return false;
    case kConfiguringAttachments:
      for (const auto& [name, handle] : attachments_) {
        if (auto* canister = handle.GetInterface<ICargoCanister>()) canister->SetBodySyncOnChange(false);
        if (auto* ship = handle.GetInterface<ISpaceShip>()) ship->SetDamageImmune(true);
      }
      state_ = kReady;
      pose_.SetReady(true);
      return true;
    default:
      return true;
  }
}

void CinematicRigComponent::Build() {
  const CinematicRigData* record = Record();
  pose_.SetWorld(LocationTransform());
  if (record != nullptr) {
    const char* name = CameraDataText(record->modelName);
    ResourceObject* scope = itemDataRef_.Unit() != nullptr ? itemDataRef_.Unit()->DataScope() : nullptr;
    model_ = ResourceRef(oStringA::FromFormat("%s:mdl2", name != nullptr ? name : ""), scope);
    model_.Resolve();
  }
  const omModelSkeleton* skeleton = ModelSkeleton();
  if (skeleton != nullptr && pose_.Create(skeleton, record != nullptr && record->evaluateScales != 0)) {
    LatePass(0.0f);
    if (!IsDisabled(pose_.GetAnimInstance())) pose_.GetAnimInstance()->Advance(0.0f);
  }
  // A target source overrides what LatePass just worked out: the camera starts from identity and
  // follows the target until a later LatePass, with the camera not held, finds the camera point
  // and drops the target.
  if (const auto* source = LookupInterface<ICameraTargetSource>()) {
    cameraTarget_ = source->GetCameraTarget();
    cameraWorld_ = oMatrix44::Identity();
    cameraLocal_ = oMatrix44::Identity();
  }
  JoinLayer();
  if (omAnimInstance* instance = pose_.GetAnimInstance()) {
    // Begin needs the instance that Create made, so it runs after it. Hold is false: the rig's own
    // animation fades out as a clip fades in.
    controller_.Begin(instance, record != nullptr ? CameraDataText(record->animationName) : nullptr, false);
  }
  const char* lighting = itemData_ != nullptr ? CameraDataText(itemData_->lightingName) : nullptr;
  if (lighting != nullptr && lighting[0] != '\0') {
    ResourceObject* scope = itemDataRef_.Unit() != nullptr ? itemDataRef_.Unit()->DataScope() : nullptr;
    lightingData_ = ResourceRef(oStringA::FromFormat("%s:cinematiclightingdata", lighting), scope);
    lightingData_.Resolve();
  }
}

void CinematicRigComponent::SpawnAttachments() {
  if (itemData_ == nullptr || itemData_->attachmentCount == 0) return;
  const CinematicRigAttachment* entries = itemData_->attachments.Get();
  ResourceArena* arena = ResourceArena::Get();
  // The product is taken in 64 bits because the count comes from data: 0x10000000 entries of 16
  // bytes, for example, would wrap to 0 in 32 bits. The limit below keeps the later cast to 32
  // bits exact.
  const uint64_t bytes = uint64_t{itemData_->attachmentCount} * sizeof(CinematicRigAttachment);
  if (entries == nullptr || arena == nullptr || bytes > 0xFFFFFFFFu ||
      !arena->Contains(entries, static_cast<uint32_t>(bytes))) {
    ObjectLogFormat(1, "%s: the rig's %u attachments lie outside its item data; none is spawned", kClassName,
                    itemData_->attachmentCount);
    return;
  }
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const auto* locationContext = LookupInterface<ILocationContext>();
  if (spawner == nullptr) return;
  GameObjectHandle parent;
  if (locationContext != nullptr) locationContext->GetObject(&parent);
  const oMatrix44 rig = LocationTransform();
  for (uint32_t i = 0; i < itemData_->attachmentCount; ++i) {
    const char* name = CameraDataText(entries[i].name);
    const char* prototype = CameraDataText(entries[i].spawn);
    if (name == nullptr || prototype == nullptr) continue;
    GameObjectHandle object = spawner->CreateObject(prototype, true, parent);
    if (!object.IsSet()) continue;
    oMatrix44 at = rig;
    // Spacing follows the number of attachments kept so far, not the entry index: the first sits
    // at the rig, the second one spacing along its z axis, and a skipped entry leaves no gap.
    const float along = kAttachmentSpacing * static_cast<float>(attachments_.size());
    at.translation = at.translation + Normalise3(rig.rows[2]) * along;
    at.translation = oVector4(at.translation.x(), at.translation.y(), at.translation.z(), 1.0f);
    // Placed through both interfaces before GoLive, so the object does not go live at some other
    // spot.
    if (auto* placement = object.GetInterfacePlain<IObjectPlacement>()) placement->SetInitialTransform(object, at);
    if (auto* motion = object.GetInterfacePlain<MotionInterface>()) motion->SetTransform(at, 0);
    if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
    object.SetGoLiveFlag(true);
    // The key doubles as the skeleton point name that AdvancePass and LatePass look up, so an
    // attachment whose name matches no point is not moved by LatePass.
    attachments_[oStringA(name)] = object;
  }
}

bool CinematicRigComponent::ReadinessPhase4(ReadinessReporter& /*reporter*/) {
  // itemData_ points into the data this reference stands for, so the two are dropped together;
  // CameraPoint then returns null.
  itemDataRef_.Reset();
  itemData_ = nullptr;
  for (auto& [name, handle] : attachments_) handle.KillObject(0);
  attachments_.clear();
  // The controller's links watch nodes of the pose's instance, so it is reset before the pose is
  // destroyed.
  controller_ = CinematicActorController();
  pose_.Destroy();
  return true;
}

// --- Hooks -------------------------------------------------------------------

void CinematicRigComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The same list serves both ways: clearing is passed on to each call, so an interface added here
  // needs no second place. The pose and the messages are members that answer for their own
  // interfaces.
  RegisterInterface<ICinematicCameraSwitch>(registry, this, clearing);
  RegisterInterface<IAnimManagerProvider>(registry, &pose_, clearing);
  RegisterInterface<ISequenceActor>(registry, this, clearing);
  RegisterInterface<ICinematicActor>(registry, this, clearing);
  RegisterInterface<ICinematicRigMessages>(registry, &messages_, clearing);
  RegisterInterface<ICinematicThrust>(registry, this, clearing);
}

void CinematicRigComponent::RegisterVariables(MessageDispatcher& /*dispatcher*/) {
  if (auto* cache = LookupInterface<ICinematicActorCache>()) cache->AddActor(GetOwnerHandle());
}

void CinematicRigComponent::OnAttached() {
  itemDataRef_ = item_.GetDataRef();
  messages_.SetTrailService(LookupInterface<ITrailService>());
}

void CinematicRigComponent::OnActivated() {
  // The root is set before subscribing so that the first pass already finds the instance at the
  // rig's location.
  SetRootTransform();
  Subscribe();
}

void CinematicRigComponent::OnSecondaryOn() { ApplyLightingData(); }

void CinematicRigComponent::OnDeactivated() {
  Unsubscribe();
  if (auto* cache = LookupInterface<ICinematicActorCache>()) cache->RemoveActor(GetOwnerHandle());
  CameraEntry::Remove();
  RaiseResetCamera();
}

void CinematicRigComponent::OnSecondaryOff() { lights_.Clear(); }

void CinematicRigComponent::Subscribe() {
  SubscriberSlot::SubscribeLocal(maskResetSlot_, kMaskResetPass);
  SubscriberSlot::SubscribeLocal(advanceSlot_, kAdvancePass);
  SubscriberSlot::SubscribeLocal(lateSlot_, kLatePass);
  SubscriberSlot::SubscribeLocal(applyRootMotionSlot_, kApplyRootMotionPass);
  SubscriberSlot::SubscribeLocal(heatVentSlot_, kHeatVentPass);
  SubscriberSlot::SubscribeLocal(takeRootMotionSlot_, kTakeRootMotionPass);
  SubscriberSlot::SubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
}

void CinematicRigComponent::Unsubscribe() {
  SubscriberSlot::UnsubscribeLocal(maskResetSlot_, kMaskResetPass);
  SubscriberSlot::UnsubscribeLocal(advanceSlot_, kAdvancePass);
  SubscriberSlot::UnsubscribeLocal(lateSlot_, kLatePass);
  SubscriberSlot::UnsubscribeLocal(applyRootMotionSlot_, kApplyRootMotionPass);
  SubscriberSlot::UnsubscribeLocal(heatVentSlot_, kHeatVentPass);
  SubscriberSlot::UnsubscribeLocal(takeRootMotionSlot_, kTakeRootMotionPass);
  SubscriberSlot::UnsubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
}

void CinematicRigComponent::ApplyLightingData() {
  if (!itemDataRef_.IsLoaded() || lightingData_.Entry() == nullptr) return;
  CinematicLighting lighting;
  {
    // The load stage, the address and the read share one hold of the lock, so the checks still
    // stand when the block is read.
    ResourceLock lock;
    const ResourceEntry* entry = lightingData_.Entry();
    const ResourceLoadInfo* info = entry != nullptr ? entry->loadInfo : nullptr;
    const uintptr_t address = lightingData_.DataAddress();
    ResourceArena* arena = ResourceArena::Get();
    if (info == nullptr || info->Stage() < kLoadLoaded || address == 0 || arena == nullptr ||
        !arena->Contains(reinterpret_cast<const void*>(address), 1)) {
      return;
    }
    const uint32_t offset = arena->OffsetOf(reinterpret_cast<const void*>(address));
    const ResourceLoadInfo::BlockSpan span = info->FindBlock(offset);
    // The bounds are those of the one load block that holds the data, not of the whole arena, so a
    // list that leads outside that block fails the read.
    const CinematicBlock block{reinterpret_cast<const uint8_t*>(arena->Base()), span.start, span.size};
    oStringA reason;
    if (!ReadCinematicLighting(block, offset, &lighting, &reason)) {
      ObjectLogFormat(1, "%s: lighting data '%s' is not read: %s", kClassName, lightingData_.Name().Text(),
                      reason.Text());
      return;
    }
  }
  // The scene's lights: the light service of the location context.
  GameObjectHandle scene;
  if (const auto* context = LookupInterface<ILocationContext>()) context->GetObject(&scene);
  lights_.Apply(lighting, pose_, scene.GetInterface<ILightService>());
}

// --- Camera ------------------------------------------------------------------

void CinematicRigComponent::SetHeld(bool held) {
  // A repeated call with the same value stops here, so the camera reset is raised once per change
  // to held.
  if (held == cameraHeld_) return;
  cameraHeld_ = held;
  if (held) {
    CameraEntry::Remove();
    RaiseResetCamera();
  } else {
    JoinLayer();
  }
}

void CinematicRigComponent::SetOrder(uint32_t order) {
  SubscriberSlot::MoveToList(cameraSlot_, gCameraHub, kCameraPass, static_cast<int32_t>(order));
}

bool CinematicRigComponent::CameraPass(float /*dt*/) {
  if (cameraHeld_) return false;
  // The layer's input is copied first and the rig's own values are written over it; the other way
  // round the copy would wipe them out.
  if (Layer() != nullptr) {
    if (const CameraSettings* input = Layer()->Input()) camera_.Assign(*input);
  }
  if (cameraTarget_.IsSet()) {
    if (!cameraTarget_.IsGoingLiveOrLater()) {
      // A target that fails this test is let go, and cameraWorld_ keeps the last transform read,
      // so the view stays put instead of jumping.
      cameraTarget_.Reset();
    } else if (const auto* location = cameraTarget_.GetInterface<ILocation>()) {
      location->GetTransform(&cameraWorld_);
    }
  }
  camera_.secondFlag = 0;
  camera_.transform = cameraWorld_;
  camera_.thirdTransform = cameraLocal_;
  // With an identity cameraLocal_, as Build and LatePass set it, this equals cameraWorld_. A local
  // offset of (0, 0, 5) under an unrotated world at (1, 0, 0) would give (1, 0, -5).
  camera_.secondTransform = RowProduct(cameraWorld_, RigidInverse(cameraLocal_));
  // 0 means that the sequence gives no field of view; the one already in camera_ then stays.
  if (fov_.Fov() != 0.0f) camera_.fieldOfView = fov_.Fov();
  return false;
}

// --- Sequence actor ----------------------------------------------------------

bool CinematicRigComponent::IsReady() { return GetOwnerHandle().IsLive(); }

void CinematicRigComponent::Activate() {
  ++useCount_;
  ResetTrails();
}

void CinematicRigComponent::Deactivate() {
  CameraEntry::Remove();
  fov_.OnSequenceEnd();
  ResetTrails();
  // The count stops at 0, so an extra Deactivate does not upset the next Activate.
  if (useCount_ > 0) --useCount_;
}

void CinematicRigComponent::Play(const void* clip, float normalisedTime, float weight, const oMatrix44& baseTransform,
                                 bool keepClip) {
  // The clip goes to the controller first, because OnPlay is handed that controller and would
  // otherwise see its earlier state.
  PlayCinematicClip(controller_, clip, normalisedTime, weight, baseTransform, keepClip);
  fov_.OnPlay(controller_);
  thrust_.Apply();
}

uint32_t CinematicRigComponent::GetActorId() const {
  const CinematicRigData* record = Record();
  return record != nullptr ? record->actorId : 0;
}

// --- Passes ------------------------------------------------------------------

bool CinematicRigComponent::MaskResetPass(float /*dt*/) {
  pose_.ResetMask();
  pose_.SetWorld(LocationTransform());
  // Names are collected before anything is erased, because erasing inside the first loop would
  // invalidate the iterator it stands on. thrust_ is told of each name as well, so that it does
  // not hold on to an attachment that has left the map.
  std::vector<oStringA> gone;
  for (const auto& [name, handle] : attachments_) {
    if (!handle.IsGoingLiveOrLater()) gone.push_back(name);
  }
  for (const oStringA& name : gone) {
    attachments_.erase(name);
    thrust_.Forget(name);
  }
  return false;
}

bool CinematicRigComponent::AdvancePass(float dt) {
  omAnimInstance* instance = pose_.GetAnimInstance();
  if (instance == nullptr) return false;
  if (!IsDisabled(instance)) instance->Advance(dt);
  // The marks cover what LatePass will read: the points of the attachments, the lights and the
  // camera. They have to be complete before HandMaskToInstance, so a new user of a point needs its
  // mark above that call.
  for (const auto& [name, handle] : attachments_) {
    const uint8_t point = pose_.FindPoint(name.Text());
    if (point != ISkeletonPose::kNoPoint) pose_.MarkPoint(point);
  }
  lights_.MarkPoints(pose_);
  const uint8_t camera = pose_.FindPoint(CameraPoint());
  if (camera != ISkeletonPose::kNoPoint) pose_.MarkPoint(camera);
  pose_.HandMaskToInstance();
  return false;
}

bool CinematicRigComponent::LatePass(float /*dt*/) {
  if (pose_.GetAnimInstance() == nullptr) return false;
  for (const auto& [name, handle] : attachments_) {
    const uint8_t point = pose_.FindPoint(name.Text());
    if (point == ISkeletonPose::kNoPoint) continue;
    oMatrix44 world;
    pose_.PointWorldTransform(point, &world);
    // Scale is stripped before the frame is handed on; a scaled point would otherwise pass its
    // scale to the object.
    const oMatrix44 frame = Orthonormal(world);
    if (auto* motion = handle.GetInterfacePlain<MotionInterface>()) motion->SetTransform(frame, 0);
    if (auto* placement = handle.GetInterfacePlain<IObjectPlacement>()) placement->Move(frame, -1.0f, true);
  }
  lights_.Follow(pose_);
  const uint8_t camera = pose_.FindPoint(CameraPoint());
  // The animated camera point wins over a target: the target is dropped, or CameraPass would
  // overwrite cameraWorld_ with the target's location. While the camera is held, both are left
  // alone.
  if (!cameraHeld_ && camera != ISkeletonPose::kNoPoint) {
    pose_.PointWorldTransform(camera, &cameraWorld_);
    cameraLocal_ = oMatrix44::Identity();
    cameraTarget_.Reset();
  }
  return false;
}

bool CinematicRigComponent::ApplyRootMotionPass(float /*dt*/) {
  if (omAnimInstance* instance = pose_.GetAnimInstance()) {
    float motion[4] = {};
    instance->ApplyRootMotion(motion, nullptr);
  }
  return false;
}

bool CinematicRigComponent::HeatVentPass(float /*dt*/) {
  messages_.ApplyHeatVents();
  return false;
}

bool CinematicRigComponent::TakeRootMotionPass(float /*dt*/) {
  omAnimInstance* instance = pose_.GetAnimInstance();
  if (instance == nullptr) return false;
  float motion[4] = {};
  // The motion is taken from the instance and dropped; the root is then set from the rig's
  // location, so a clip's root motion does not carry the rig away.
  instance->TakeRootMotion(motion);
  SetRootTransform();
  return false;
}

void CinematicRigComponent::SetRootTransform() {
  omAnimInstance* instance = pose_.GetAnimInstance();
  if (instance == nullptr) return;
  const oMatrix44 world = LocationTransform();
  // transform is filled row by row, so the y of the translation lands at index 3 * 4 + 1 = 13. The
  // last column is written as 0, 0, 0, 1 whatever the source rows hold there.
  for (int r = 0; r < 4; ++r) {
    const oVector4 row = world.Row(r);
    instance->transform[r * 4 + 0] = row.x();
    instance->transform[r * 4 + 1] = row.y();
    instance->transform[r * 4 + 2] = row.z();
    instance->transform[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

// --- Module ------------------------------------------------------------------

namespace {

ModuleTypes& RigTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterCinematicRigModule() {
  ModuleTypes& types = RigTypes();
  // Only the first of several calls goes on, so the ship actions are registered once; two
  // registrations need two unregistrations before anything is released.
  if (!types.Start()) return;
  types.Own(new (std::nothrow) RawBlockResourceType("Project", "CinematicLightingData", 1, "cinematiclightingdata"));
  RegisterRigShipActions();
  types.MakeComponentType<CinematicRigComponent>(CinematicRigComponent::kPoolElements,
                                                 CinematicRigComponent::kClassKey);
}

void UnregisterCinematicRigModule() {
  if (!RigTypes().Stop()) return;
  ClearRigShipActions();
}

bool IsCinematicRigModuleRegistered() { return RigTypes().IsStarted(); }
