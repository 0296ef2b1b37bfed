/*
 * Runs one rig model for its game object, from resource lookup to teardown, with the work split
 * between a main-thread and a render-thread side. Readiness phase 2 builds the model, phase 1
 * gives it its render parts and makes it Alive, and phases 3 and 4 take it down, render side
 * first. The state field hands the work from one side to the other, and lookups such as FindOutput
 * answer null outside Alive. Each advance poses the model first and then places the child rigs
 * attached to its nodes.
 */
#include "game/kinematics/kinematic_rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model_instance.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/items/item_handle_variable.h"
#include "game/kinematics/kinematic_attach.h"
#include "game/kinematics/krig_resource.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/resource/resource_ref.h"

// Ties each of the rig's three slots to the method run for it. A slot must be subscribed, moved
// and unsubscribed with the same pass.
struct KinematicRigPasses {
  using Advance = UpdatePass<KinematicRig, &KinematicRig::advanceSlot_, const float&, &KinematicRig::AdvanceEntry>;
  using PhysicsSync =
      UpdatePass<KinematicRig, &KinematicRig::physicsSlot_, const float&, &KinematicRig::PhysicsSyncEntry>;
  using Render = UpdatePass<KinematicRig, &KinematicRig::renderSlot_, const void*, &KinematicRig::SubmitEntry>;
};

namespace {

const KinematicRigPasses::Advance kRigAdvancePass;
const KinematicRigPasses::PhysicsSync kRigPhysicsSyncPass;
const KinematicRigPasses::Render kRigRenderPass;

// Given with a wait reason, to say which side has to act before the waiting phase can go on.
constexpr uint32_t kRigMainThread = 0;
constexpr uint32_t kRigRenderThread = 1;

// Used in place of a null or too short descriptor, so RigDescriptor never returns null and its
// callers read fields without a test.
const KinematicRigDescriptor kNoRigDescriptor{};
const oMatrix44 kRigIdentity = oMatrix44::Identity();

oVector4 RigUnitRow(oVector4 v) {
  const float length = Length3f(v);
  // A zero-length row is returned as it came, since scaling it would divide by zero.
  return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

KinematicRig::KinematicRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The descriptor's order numbers become list ids before anything is subscribed. The advance list
  // is the number GetUpdateLevel reports and SetUpdateLevel changes.
  SubscriberSlot::MoveToList(advanceSlot_, gFrameUpdateHub, kRigAdvancePass, RigDescriptor()->advanceOrder);
  SubscriberSlot::MoveToList(physicsSlot_, gFrameUpdateHub, kRigPhysicsSyncPass, RigDescriptor()->physicsOrder);
}

KinematicRig::~KinematicRig() {
  // Both calls test their own flags, so after an ordinary shutdown they do nothing, and a rig
  // destroyed while still active leaves its lists and takes its bodies out of the world.
  OnSecondaryOff();
  OnDeactivated();
}

void KinematicRig::OnActivated() {
  if (state_ == KinematicRigState::Alive) {
    // The model is posed at the root with a zero step before its bodies join the world, so they
    // enter at the current pose. This goes straight to the model and is not counted in advances_.
    model_->SetRootTransform(root_);
    model_->Advance(0.0f);
    model_->AddBodiesToWorld();
  }
  // A repeated activation stops here, which keeps the slots from being subscribed twice.
  if (advancing_) return;
  SubscriberSlot::Subscribe(advanceSlot_, gFrameUpdateHub, kRigAdvancePass);
  advancing_ = true;
  // Bit 1 counts only with a physics world (as the model's flags say).
  const bool kinematic = model_ != nullptr ? (model_->ModelFlags() & KinematicRigModel::kKinematicPhysics) != 0
                                           : (RigDescriptor()->flags & KinematicRigModel::kKinematicPhysics) != 0 &&
                                                 LookupInterface<IPhysicsSystem>() != nullptr;
  if (kinematic && !teleport_) {
    SubscriberSlot::Subscribe(physicsSlot_, gFrameUpdateHub, kRigPhysicsSyncPass);
    // Deactivation goes by this record and not by the flags, because the model's flags or
    // teleport_ may differ by then.
    syncing_ = true;
  }
}

void KinematicRig::OnSecondaryOn() {
  if (submitting_) return;
  SubscriberSlot::SubscribeLocal(renderSlot_, kRigRenderPass);
  submitting_ = true;
}

void KinematicRig::OnSecondaryOff() {
  if (!submitting_) return;
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kRigRenderPass);
  submitting_ = false;
}

bool KinematicRig::SubmitEntry(const void* view) {
  if (state_ != KinematicRigState::Alive || !viewFilter_ || view == nullptr) return false;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  // An active object set filters the view by owner. With kOwnerSetFlag the rig is submitted only
  // when the set holds its owner, without it only when the set does not. A missing or inactive set
  // filters nothing.
  if (v.objects != nullptr && v.objects->active != 0) {
    const bool held = v.objects->Contains(GetOwnerHandle());
    if (held != ((RigDescriptor()->flags & kOwnerSetFlag) != 0)) return false;
  }
  model_->SubmitView(v);
  return false;  // stays on the list
}

void KinematicRig::OnDeactivated() {
  // Handled before the early return below because the physics slot has a flag of its own: a rig
  // can advance without syncing.
  if (syncing_) SubscriberSlot::Unsubscribe(physicsSlot_, gFrameUpdateHub, kRigPhysicsSyncPass);
  syncing_ = false;
  if (!advancing_) return;
  SubscriberSlot::Unsubscribe(advanceSlot_, gFrameUpdateHub, kRigAdvancePass);
  advancing_ = false;
  // Reached only by a rig that was advancing, so the bodies are taken out once per activation.
  if (model_ != nullptr) model_->RemoveBodiesFromWorld();
}

const KinematicRigDescriptor* KinematicRig::RigDescriptor() const {
  const auto* d = static_cast<const KinematicRigDescriptor*>(Data());
  // A data size of 0 skips the size test, so only a nonzero size below the descriptor's falls back
  // to the default one.
  if (d == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(KinematicRigDescriptor))) return &kNoRigDescriptor;
  return d;
}

const char* KinematicRig::OwnerName() const { return GetOwner() != nullptr ? GetOwner()->Name().Text() : ""; }

// The clearing flag is passed through, so this one list serves both registering and clearing. An
// interface added here is covered both ways.
void KinematicRig::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicRig>(registry, this, clearing);
  RegisterInterface<IKinematicRigMarker>(registry, this, clearing);
  RegisterInterface<IKinematicRigExchange>(registry, this, clearing);
  RegisterInterface<IRigItemBinding>(registry, this, clearing);
  RegisterInterface<IKinematicRigBounds>(registry, this, clearing);
  RegisterInterface<IPhysicalTransform>(registry, this, clearing);
  RegisterInterface<IPriorityLocation>(registry, this, clearing);
  RegisterInterface<IKinematicRigControl>(registry, this, clearing);
  RegisterInterface<IKinematicRigJoints>(registry, this, clearing);
}

void KinematicRig::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&exchangeItem_));
  dispatcher.AddVariable(&exchangeSymbolName_);
}

void KinematicRig::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  // Returns before the flag is cleared, so a name change made without a dispatcher is still marked
  // on a later call.
  if (dispatcher == nullptr) return;
  // The item is marked on every call, the name only after SetExchangeItem has run since the last
  // one.
  dispatcher->MarkChanged(&exchangeItem_);
  if (exchangeChanged_) dispatcher->MarkChanged(&exchangeSymbolName_);
  exchangeChanged_ = false;
}

void KinematicRig::OnAttached() {
  items_ = LookupInterface<IItemDatabase>();
  // SubscribeLocal takes no hub argument, so the slot has to carry its hub before OnSecondaryOn
  // subscribes it.
  renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  const KinematicRigDescriptor* d = RigDescriptor();
  const char* name = d->exchangeSymbolName.Get();
  // Two values mean that no item is keyed: 0 and kNoItemKey.
  const bool keyed = d->exchangeItemKey != 0 && d->exchangeItemKey != kNoItemKey;
  if (!keyed && (name == nullptr || *name == '\0')) {
    // Nothing named: the values the object was made with stand.
    SetExchangeItem(ItemHandle(exchangeItem_), oStringA(exchangeSymbolName_));
  } else {
    ItemHandle item;
    // A key that finds nothing, or a name given without a key, leaves the item empty.
    // CheckCreatingMT then holds creation back and reports it until an item arrives.
    if (items_ != nullptr && keyed) item = items_->FindItemByKey(d->exchangeItemKey);
    SetExchangeItem(item, oStringA(name != nullptr ? name : ""));
  }
  if (state_ == KinematicRigState::Dead) state_ = KinematicRigState::WaitingToCreate;
}

void KinematicRig::SetExchangeItem(const ItemHandle& item, const oStringA& name) {
  exchangeItem_ = item;
  exchangeData_ = item.GetDataRef();
  // Without a name of its own, the rig resource is looked up under the item's name.
  exchangeSymbolName_ = name.IsEmpty() ? item.GetName() : name;
  exchangeChanged_ = true;
}

// Finds the nearest ancestor that has a rig, not merely the direct parent. The search ends at the
// first rig found; if that is another implementation of the interface, the answer is null and no
// higher ancestor is tried.
KinematicRig* KinematicRig::ParentRig() const {
  GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  for (; parent != nullptr; parent = parent->Parent()) {
    if (auto* rig = static_cast<IKinematicRig*>(parent->LookupInterface(InterfaceIdFor<IKinematicRig>()))) {
      return dynamic_cast<KinematicRig*>(rig);
    }
  }
  return nullptr;
}

// Tests what creation needs, in order, and adds a reason for the first thing that is missing. It
// changes nothing in the rig, so ReportState can call it as well just to explain a wait.
bool KinematicRig::CheckCreatingMT(ReadinessReporter& reporter) const {
  if (exchangeSymbolName_.IsEmpty()) {
    reporter.AppendFormat("KinematicRig %s/%s m_exchangeSymbolName has not yet been set", OwnerName(), Name().Text());
    return false;
  }
  if (exchangeItem_.IsEmpty()) {
    reporter.AppendFormat("KinematicRig %s/%s m_exchangeItem with symbol %s has not yet been set", OwnerName(),
                          Name().Text(), exchangeSymbolName_.Text());
    return false;
  }
  if (!exchangeData_.IsLoaded()) {
    reporter.AppendFormat("KinematicRig %s/%s exchange item data", OwnerName(), Name().Text());
    const oStringA path = exchangeData_.GetDataPath();
    reporter.AppendItemDataWait(path.Text(), exchangeItem_.GetName().Text());
    reporter.AppendItemDataWait(path.Text(), exchangeItem_.GetName().Text());
    return false;
  }
  const KinematicRig* parent = ParentRig();
  // The parent must be finished first, because CreateMT copies its physics group.
  if (parent != nullptr && parent->State() != KinematicRigState::Alive) {
    reporter.AppendFormat("KinematicRig %s/%s parent root physics model", OwnerName(), Name().Text());
    ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName, parent->OwnerName());
    return false;
  }
  return true;
}

// Main-thread half of creation, called again by phase 2 until it succeeds. A failed try leaves the
// state at CreatingMT and the model untouched; success moves on to CreatingRT, where phase 1 takes
// over.
bool KinematicRig::CreateMT(ReadinessReporter& reporter) {
  if (state_ == KinematicRigState::WaitingToCreate) state_ = KinematicRigState::CreatingMT;
  if (!CheckCreatingMT(reporter)) return false;
  if (const KinematicRig* parent = ParentRig()) physicsGroup_ = parent->GetPhysicsGroup();
  physics_ = LookupInterface<IPhysicsSystem>();
  KRigType* type = KRigType::Active();
  ItemDataUnit* unit = exchangeItem_.Entry() != nullptr ? exchangeItem_.Entry()->dataUnit : nullptr;
  const KRigRoot* rig = nullptr;
  if (type != nullptr) {
    // The name is resolved within the data scope of the item's unit, or with a null scope when the
    // item has no entry or unit.
    const ResourceRef ref(type->QualifyName(exchangeSymbolName_.Text()), unit != nullptr ? unit->DataScope() : nullptr);
    rig = type->Find(ref);
  }
  if (rig == nullptr) {
    std::string reason = type != nullptr ? type->ErrorOf(exchangeSymbolName_.Text()) : std::string();
    if (reason.empty()) reason = "the resource is not loaded";
    // Kept as text so that ReportState can repeat the reason later without another lookup.
    resourceWait_ = oStringA(("KRig '" + std::string(exchangeSymbolName_.Text()) + "': " + reason).c_str());
    reporter.AddReason(resourceWait_);
    return false;
  }
  resourceWait_ = oStringA();
  // The exchange values can be replaced while the model lives, so what it was built from is held
  // separately. Phase 1 takes the material scope from builtItem_, and phase 4 lets these go once
  // the model is torn down.
  builtItem_ = exchangeItem_;
  builtData_ = exchangeData_;
  builtName_ = exchangeSymbolName_;
  // Kinematic physics only counts with a physics world to serve it.
  uint32_t flags = RigDescriptor()->flags;
  if (physics_ == nullptr) flags &= ~uint32_t{KinematicRigModel::kKinematicPhysics};
  // SetPhysicsEnabled only remembers its value while there is no model, so a switch-off made
  // earlier takes effect here.
  if (!physicsEnabled_) flags |= KinematicRigModel::kBodiesOutsideWorld;
  // Attachments refer to this rig's nodes by index, and those indices belong to the model being
  // replaced.
  children_.clear();
  // Teardown leaves the model object in place, so a second creation reuses it.
  if (model_ != nullptr) {
    model_->Reinitialise(rig, flags);
  } else {
    model_ = std::make_unique<KinematicRigModel>(rig, flags);
  }
  // SetTransform stores the root but passes it on only when Alive; a transform given before that
  // reaches the model here.
  if (transformSet_) model_->SetRootTransform(root_);
  model_->SetPhysics(physics_, physicsGroup_);
  model_->Build();
  // The bodies answer for the rig's object (contacts, impacts, queries).
  model_->SetBodyOwner(static_cast<PhysicsBodyOwner*>(&bodyOwner_));
  advances_ = 0;
  advancedSeconds_ = 0.0;
  state_ = KinematicRigState::CreatingRT;
  return true;
}

// Render-thread half of creation. While the state belongs to the main thread it only reports that
// wait, and in CreatingRT it gathers the scene and finishes the model. Each wait returns before
// CreateRT, so a retry starts from an unchanged model.
bool KinematicRig::ReadinessPhase1(ReadinessReporter& reporter) {
  switch (state_) {
    case KinematicRigState::Dead:
    case KinematicRigState::Alive:
      return true;
    case KinematicRigState::WaitingToCreate:
    case KinematicRigState::CreatingMT:
      return ReportText::Append(reporter, kRigMainThread);
    case KinematicRigState::CreatingRT: {
      // Without a rendering service (or its model manager) the parts get no
      // models and nothing waits for the lighting.
      const IRenderingService* rendering = LookupInterface<IRenderingService>();
      KinematicRenderScene scene;
      scene.modelManager = rendering != nullptr ? rendering->GetModelManager() : nullptr;
      if (scene.modelManager != nullptr) {
        scene.lighting = LookupInterface<ILocationLighting>();
        if (scene.lighting != nullptr && !scene.lighting->IsReady()) {
          return ReportText::AppendNamed(reporter, ILocationLighting::kInterfaceName, OwnerName());
        }
        // The object's name tables, once its overrides are ready.
        auto* overrides = GetOwner() != nullptr ? static_cast<IKinematicRigOverrides*>(GetOwner()->LookupInterface(
                                                      InterfaceIdFor<IKinematicRigOverrides>()))
                                                : nullptr;
        // The scene is a local, so whatever a failed collection put into it is dropped and the
        // next try starts with empty tables.
        if (overrides != nullptr && !overrides->CollectOverrides(&scene.overrides)) {
          return ReportText::AppendNamed(reporter, IKinematicRigOverrides::kInterfaceName, OwnerName());
        }
        scene.renderValue = rendering->GetRenderValue();
        scene.provider = LookupInterface<MaterialBindingProvider>();
        // The part models' materials are the rig item's, found where its
        // resource was.
        const ItemDataUnit* unit = builtItem_.Entry() != nullptr ? builtItem_.Entry()->dataUnit : nullptr;
        scene.modelScope = unit != nullptr ? unit->DataScope() : nullptr;
      }
      model_->CreateRT(scene);
      state_ = KinematicRigState::Alive;
      // The call that makes the rig Alive still answers false; the next one finds Alive and
      // answers true.
      return false;
    }
    default:
      reporter.AppendFormat("Unexpected state %d encountered", static_cast<int>(state_));
      return false;
  }
}

bool KinematicRig::ReadinessPhase2(ReadinessReporter& reporter) {
  // Tested before the state, so the block holds in every state, Dead included. Phase 1 does not
  // look at it.
  if (blockInitialisation_) {
    reporter.AddReasonText(
        "Waiting for m_blockInitialisation to be cleared, this is probably related to resource injection from a "
        "remote tool");
    return false;
  }
  switch (state_) {
    case KinematicRigState::Dead:
      return true;
    case KinematicRigState::WaitingToCreate:
    case KinematicRigState::CreatingMT:
      // An exchange item received from the authority after the start keeps
      // its data loaded and names the resource when no name came with it.
      if (!exchangeItem_.IsEmpty() && exchangeData_.IsEmpty()) {
        exchangeData_ = exchangeItem_.GetDataRef();
        if (exchangeSymbolName_.IsEmpty()) exchangeSymbolName_ = exchangeItem_.GetName();
      }
      return CreateMT(reporter);
    case KinematicRigState::CreatingRT:
      return ReportText::Append(reporter, kRigRenderThread);
    default:
      reporter.AppendFormat("Unexpected state %d encountered", static_cast<int>(state_));
      return false;
  }
}

// Render-thread half of teardown. An Alive rig passes through DestroyingRT to DestroyingMT within
// one call, then waits for phase 4 to reach Dead. Only a later call that finds Dead answers true.
bool KinematicRig::ReadinessPhase3(ReadinessReporter& reporter) {
  switch (state_) {
    case KinematicRigState::Dead:
      // The item handle is kept. From it phase 2 can fetch the data reference again, and the name
      // if that is empty.
      exchangeData_.Reset();
      exchangeSymbolName_ = oStringA();
      return true;
    case KinematicRigState::WaitingToCreate:
    case KinematicRigState::CreatingMT:
    case KinematicRigState::DestroyingMT:
      return ReportText::Append(reporter, kRigMainThread);
    case KinematicRigState::CreatingRT:
      // CreateRT has not run in this state, so TeardownRT is skipped and only the main-thread part
      // is left to undo.
      state_ = KinematicRigState::DestroyingMT;
      return ReportText::Append(reporter, kRigMainThread);
    case KinematicRigState::Alive:
    case KinematicRigState::DestroyingRT:
      state_ = KinematicRigState::DestroyingRT;
      model_->TeardownRT();
      state_ = KinematicRigState::DestroyingMT;
      return ReportText::Append(reporter, kRigMainThread);
    default:
      reporter.AppendFormat("Encountered unexpected state %d", static_cast<int>(state_));
      return false;
  }
}

// Main-thread half of teardown, the only place that returns the rig to Dead. States with render
// parts, or with render creation still pending, are left for phase 3 to move on first.
bool KinematicRig::ReadinessPhase4(ReadinessReporter& reporter) {
  switch (state_) {
    case KinematicRigState::Dead:
      return true;
    case KinematicRigState::WaitingToCreate:
    case KinematicRigState::CreatingMT:
      // No model has been built for this creation yet, so there is nothing to tear down.
      state_ = KinematicRigState::Dead;
      return true;
    case KinematicRigState::CreatingRT:
    case KinematicRigState::Alive:
    case KinematicRigState::DestroyingRT:
      return ReportText::Append(reporter, kRigRenderThread);
    case KinematicRigState::DestroyingMT:
      // The model goes first and the references to its item and data after it, so the data it was
      // built from is still held during teardown.
      if (model_ != nullptr) model_->TeardownMT();
      children_.clear();
      builtItem_.Reset();
      builtData_.Reset();
      builtName_ = oStringA();
      state_ = KinematicRigState::Dead;
      return true;
    default:
      reporter.AppendFormat("Encountered unexpected state %d", static_cast<int>(state_));
      return false;
  }
}

const char* KinematicRigStateName(KinematicRigState state) {
  // Indexed by the state's value, so the order must follow the enum, and a new state needs a name
  // here and a higher limit below.
  static const char* const kNames[] = {"Dead",  "WaitingToCreate", "CreatingMT",  "CreatingRT",
                                       "Alive", "DestroyingRT",    "DestroyingMT"};
  // The unsigned cast turns a negative value into a large one, so a single comparison catches both
  // ends.
  const auto index = static_cast<uint32_t>(state);
  return index < 7 ? kNames[index] : "Unknown";
}

// Answers true only for Alive; otherwise it adds a reason. Other objects wait on this before using
// the rig, as the output spawner does.
bool KinematicRig::ReportState(ReadinessReporter& reporter) const {
  const char* owner = OwnerName();
  const char* name = Name().Text();
  switch (state_) {
    case KinematicRigState::Alive:
      return true;
    case KinematicRigState::Dead:
      reporter.AppendFormat("KRig %s/%s is Dead", owner, name);
      return false;
    case KinematicRigState::WaitingToCreate:
      reporter.AppendFormat("KRig %s/%s is WaitingToCreate m_blockInitialisation=%d", owner, name,
                            blockInitialisation_ ? 1 : 0);
      return false;
    case KinematicRigState::CreatingMT:
      // CheckCreatingMT has already added its own reason when it fails. The stored resource reason
      // is added only when all its tests pass and the lookup was what failed.
      if (CheckCreatingMT(reporter) && !resourceWait_.IsEmpty()) reporter.AddReason(resourceWait_);
      return false;
    case KinematicRigState::CreatingRT:
      reporter.AppendFormat("KRig %s/%s is CreatingRT", owner, name);
      return false;
    case KinematicRigState::DestroyingRT:
      reporter.AppendFormat("KRig %s/%s is DestroyingRT", owner, name);
      return false;
    case KinematicRigState::DestroyingMT:
      reporter.AppendFormat("KRig %s/%s is DestroyingMT", owner, name);
      return false;
    default:
      reporter.AppendFormat("KRig %s/%s is in unexpected state %d", owner, name, static_cast<int>(state_));
      return false;
  }
}

// The state decides here and not the model pointer, because the model object remains after
// teardown.
const KinematicOutput* KinematicRig::FindOutput(const char* name) const {
  return state_ == KinematicRigState::Alive ? model_->FindOutput(name) : nullptr;
}

uint32_t KinematicRig::FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const {
  return state_ == KinematicRigState::Alive ? model_->FindNodesByName(name, nodes, capacity) : 0;
}

const KinematicOutput* KinematicRig::GetNodeBinding(uint32_t node) const {
  return state_ == KinematicRigState::Alive ? model_->NodeBinding(node) : nullptr;
}

bool KinematicRig::AddMaterialSource(MaterialParameterSource* source) {
  if (state_ != KinematicRigState::Alive || source == nullptr) return false;
  model_->AddMaterialSource(source);
  return true;
}

void KinematicRig::RemoveMaterialSource(MaterialParameterSource* source) {
  // Asks only for a model, where adding asks for Alive, so a source can still be withdrawn once
  // teardown has begun.
  if (model_ != nullptr) model_->RemoveMaterialSource(source);
}

bool KinematicRig::AddPartMaterialSource(const char* part, MaterialParameterSource* source) {
  if (state_ != KinematicRigState::Alive || source == nullptr) return false;
  return model_->AddPartMaterialSource(part, source);
}

void KinematicRig::RemovePartMaterialSource(const char* part, MaterialParameterSource* source) {
  if (model_ != nullptr) model_->RemovePartMaterialSource(part, source);
}

// The second argument is ignored, and a missing input is not created: the caller gets null and can
// ask again later.
float* KinematicRig::FindControl(const char* name, uint32_t) { return GetInput(name, false); }

float* KinematicRig::GetInput(const char* name, bool create) {
  return state_ == KinematicRigState::Alive ? model_->GetInput(name, create) : nullptr;
}

KinematicJoint* KinematicRig::FindJoint(const char* name) {
  return state_ == KinematicRigState::Alive && name != nullptr ? model_->Inputs().Find(name) : nullptr;
}

const char* KinematicRig::GetRigName() const {
  return state_ == KinematicRigState::Alive ? model_->Name() : kNotAliveName;
}

// Packs the sphere as centre in x, y, z and radius in w. The centre is in the root part's own
// frame; SchematicModel::OverlayVector gives the one carried into rig axes. On false the output is
// not written.
bool KinematicRig::GetModelBoundingSphere(oVector4* centreRadius) const {
  if (state_ != KinematicRigState::Alive || model_->PartCount() == 0) return false;
  const KinematicRigPart& root = model_->Part(0);
  *centreRadius = oVector4(root.centre.x(), root.centre.y(), root.centre.z(), root.radius);
  return true;
}

float KinematicRig::GetBoundsRadius() const {
  // The root's instance radius counts as 0 while it has none (headless, or
  // before the render-thread creation).
  float radius = 0.0f;
  if (state_ == KinematicRigState::Alive && model_->PartCount() != 0 && model_->Part(0).instance != nullptr) {
    radius = model_->Part(0).radius;
  }
  // The descriptor's minimum holds in every state: a radius of 3 with a minimum of 5 gives 5, and
  // so does a rig that is not alive.
  return std::max(radius, RigDescriptor()->minimumRadius);
}

// Rebuilds the axes as unit rows at right angles, so scale and shear are dropped and the
// translation is kept. Row 2 keeps its direction, while rows 0 and 1 are adjusted to it.
void KinematicRig::SetTransform(const oMatrix44& transform, bool flag) {
  (void)flag;
  oMatrix44 m = transform;
  // For axes scaled by 2 the cross product has length 4, which the unit step brings back to 1.
  m.rows[0] = RigUnitRow(Cross3(transform.rows[1], transform.rows[2]));
  m.rows[2] = RigUnitRow(transform.rows[2]);
  // Needs no scaling: the cross product of two unit rows at right angles has length 1. Rows 0 and
  // 2 must be set before it.
  m.rows[1] = Cross3(m.rows[2], m.rows[0]);
  root_ = m;
  transformSet_ = true;
  if (state_ == KinematicRigState::Alive) model_->SetRootTransform(root_);
}

// Until the rig is Alive this is the identity, even if SetTransform has already stored a root.
const oMatrix44& KinematicRig::WorldTransform() const {
  return state_ == KinematicRigState::Alive ? model_->RootTransform() : kRigIdentity;
}

void KinematicRig::Advance(float dt) {
  if (state_ != KinematicRigState::Alive) return;
  model_->Advance(dt);
  ++advances_;
  advancedSeconds_ += dt;
  // Has to follow the model's advance, because children are placed from the node frames it has
  // just produced.
  PlaceChildren();
  model_->PlaceInstances();
}

oStringA KinematicRig::SummaryLine() const {
  oStringA line = oStringA::FromFormat("Rig '%s' %s, %u advances (%.3f s)", GetRigName(), KinematicRigStateName(state_),
                                       advances_, advancedSeconds_);
  const KinematicRigModel* model = GetModel();
  if (model == nullptr) return line;
  // The separator changes after the first item, so a list reads ": a, b" and an empty one leaves
  // no stray mark.
  const char* separator = ": ";
  model->Inputs().ForEach([&](const KinematicInput& input) {
    line.Append(oStringA::FromFormat("%s%s %.3f", separator, input.name.Text(), static_cast<double>(input.value)));
    separator = ", ";
  });
  separator = "; ";
  for (uint32_t i = 0; i < model->PartCount(); ++i) {
    // The rotation's angle from its trace, in the rig's frame.
    const oMatrix44& m = model->Part(i).world;
    // A rotation's trace is 1 + 2 cos(angle). No rotation has trace 3, giving cosine 1 and 0
    // degrees; a quarter turn has trace 1, giving cosine 0 and 90 degrees.
    const float cosine = (m.rows[0].x() + m.rows[1].y() + m.rows[2].z() - 1.0f) * 0.5f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN, hence the clamp.
    const float degrees = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29577951308232f;
    line.Append(oStringA::FromFormat("%s%s %.1f", separator, model->Part(i).Name(), static_cast<double>(degrees)));
    separator = ", ";
  }
  return line;
}

// Fastens another rig to one of this rig's nodes and places it at once. Both nodes are stored as
// indices and looked up again at each placement, so no output pointer is held. Any refusal returns
// false before the list of children is touched.
bool KinematicRig::AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child,
                                   const KinematicOutput* childNode, int32_t mode) {
  if (state_ != KinematicRigState::Alive || parentNode == nullptr) return false;
  uint32_t index = 0;
  while (index < model_->NodeCount() && model_->NodeBinding(index) != parentNode) ++index;
  // The output given is not one of this model's node bindings.
  if (index == model_->NodeCount()) return false;
  IKinematicRig* childRig = child.GetInterface<IKinematicRig>();
  // A rig may not hang from itself, as placing it would move the node it follows.
  if (childRig == nullptr || childRig == static_cast<IKinematicRig*>(this)) return false;
  ChildAttachment attachment;
  attachment.child = child;
  attachment.parentNode = index;
  attachment.mode = mode;
  if (childNode != nullptr) {
    uint32_t node = 0;
    // Walks the child's bindings until the wanted one turns up, counting as it goes: a match on
    // the third gives index 2. A null binding marks the end, so a foreign node, or a child rig
    // with no bindings to offer, is refused.
    for (const KinematicOutput* bound = childRig->GetNodeBinding(0); bound != childNode;
         bound = childRig->GetNodeBinding(++node)) {
      if (bound == nullptr) return false;
    }
    attachment.byNode = true;
    attachment.childNode = node;
  }
  // A child has at most one attachment; attaching it again replaces the old node and mode.
  auto same = std::find_if(children_.begin(), children_.end(),
                           [&](const ChildAttachment& entry) { return entry.child == child; });
  if (same != children_.end()) {
    *same = attachment;
  } else {
    children_.push_back(attachment);
  }
  PlaceChildren();
  return true;
}

void KinematicRig::PlaceChildren() {
  if (state_ != KinematicRigState::Alive) return;
  // Only children whose object is gone are dropped. One whose rig or node cannot be found at the
  // moment is skipped below and stays attached.
  std::erase_if(children_, [](const ChildAttachment& entry) { return entry.child.GetObject() == nullptr; });
  for (const ChildAttachment& entry : children_) {
    IKinematicRig* childRig = entry.child.GetInterface<IKinematicRig>();
    const KinematicOutput* node = model_->NodeBinding(entry.parentNode);
    if (childRig == nullptr || node == nullptr) continue;
    // The child's node where the child's last advance left it, relative to
    // the child's root.
    oMatrix44 join = oMatrix44::Identity();
    if (entry.byNode) {
      const KinematicOutput* own = childRig->GetNodeBinding(entry.childNode);
      if (own == nullptr || own->partWorld == nullptr) continue;
      // The child's node frame times the inverse of its root's world transform leaves the node
      // relative to the root.
      join = RowProduct(KinematicOutputFrame(*own), childRig->GetWorldTransform().Inverse());
    }
    // Solves join * root = parent node for the root. If the child's node lies 2 units along x from
    // its root and nothing is rotated, the root lands 2 units before the parent's node and the two
    // nodes coincide.
    childRig->SetRootTransform(RowProduct(join.Inverse(), KinematicOutputFrame(*node)));
  }
}

uint32_t KinematicRig::GetUpdateLevel() const { return static_cast<uint32_t>(advanceSlot_.GetListId()); }

// The level is the id of the list the advance slot sits on, so this moves the slot and replaces
// the descriptor's advanceOrder.
void KinematicRig::SetUpdateLevel(uint32_t level) {
  SubscriberSlot::MoveToList(advanceSlot_, gFrameUpdateHub, kRigAdvancePass, static_cast<int32_t>(level));
}

void KinematicRig::SetPhysicsEnabled(bool value) {
  physicsEnabled_ = value;
  // With no model or while not advancing, only the wish is stored; CreateMT turns it into a model
  // flag when it builds.
  if (!advancing_ || model_ == nullptr) return;
  if (value) {
    // The flag is cleared before the bodies are added, and in the other branch set only after they
    // are removed, so neither call meets a model already marked as having its bodies outside the
    // world.
    model_->SetModelFlags(0, KinematicRigModel::kBodiesOutsideWorld);
    model_->AddBodiesToWorld();
  } else {
    model_->RemoveBodiesFromWorld();
    model_->SetModelFlags(KinematicRigModel::kBodiesOutsideWorld, 0);
  }
}

void KinematicRig::FlushBodyTransforms() {
  if (state_ == KinematicRigState::Alive) model_->SyncBodies(teleport_);
}

void KinematicRig::CollectBodies(std::vector<oPhysics::Body*>* bodies) const {
  if (state_ != KinematicRigState::Alive || bodies == nullptr) return;
  // Appends to the caller's vector without clearing it, so bodies from several rigs can be
  // gathered in one.
  model_->ForEachBody([bodies](const KinematicRigBody& entry) { bodies->push_back(entry.body); });
}

oPhysics::RigidBody* KinematicRig::GetRigBody() const {
  const KinematicRigBody* root = state_ == KinematicRigState::Alive ? model_->RootBody() : nullptr;
  // The kind is tested before the downcast, as a root body need not be a rigid one.
  if (root == nullptr || root->body == nullptr || !root->body->IsRigid()) return nullptr;
  return static_cast<oPhysics::RigidBody*>(root->body);
}

omModelInstance* KinematicRig::GetRootPhysicsInstance() const {
  const KinematicRigBody* root = state_ == KinematicRigState::Alive ? model_->RootBody() : nullptr;
  return root != nullptr ? root->instance : nullptr;
}

bool KinematicRig::HasKinematicPhysics() const {
  return state_ == KinematicRigState::Alive && (model_->ModelFlags() & KinematicRigModel::kKinematicPhysics) != 0;
}

// Queues a collision exception, or its removal, between every body of this rig and each partner.
// The partners are the other rig's bodies when a rig is given, else the single body; with neither,
// nothing is queued. Three bodies against four partners make twelve requests.
void KinematicRig::PairBodies(const IKinematicRig* other, oPhysics::Body* body, bool ignore) {
  if (!HasKinematicPhysics() || physics_ == nullptr) return;
  std::vector<oPhysics::Body*> others;
  if (other != nullptr) {
    const KinematicRigModel* otherModel = other->GetModel();
    // Both rigs must have kinematic physics, otherwise no pair is queued.
    if (otherModel == nullptr || (otherModel->ModelFlags() & KinematicRigModel::kKinematicPhysics) == 0) return;
    other->CollectBodies(&others);
    // Bodies that fail IsSane are taken out before pairing.
    others.erase(std::remove_if(others.begin(), others.end(), [](const oPhysics::Body* b) { return !b->IsSane(); }),
                 others.end());
  } else if (body != nullptr) {
    others.push_back(body);
  }
  model_->ForEachBody([&](const KinematicRigBody& entry) {
    for (oPhysics::Body* partner : others) {
      if (ignore) {
        physics_->QueueAddException(entry.body, partner);
      } else {
        physics_->QueueRemoveException(entry.body, partner);
      }
    }
  });
}

void KinematicRig::ExcludeCollisionsWithRig(const IKinematicRig* other) {
  if (other != nullptr) PairBodies(other, nullptr, true);
}

void KinematicRig::RestoreCollisionsWithRig(const IKinematicRig* other) {
  if (other != nullptr) PairBodies(other, nullptr, false);
}

// A null rig makes PairBodies use the single body as the only partner.
void KinematicRig::ExcludeCollisionsWithBody(oPhysics::RigidBody* body) { PairBodies(nullptr, body, true); }

void KinematicRig::RestoreCollisionsWithBody(oPhysics::RigidBody* body) { PairBodies(nullptr, body, false); }

void KinematicRig::UpdateBodyMasses(bool combined) {
  if (state_ == KinematicRigState::Alive) model_->RecomputeMasses(combined);
}

void KinematicRig::ListOutputsContaining(const char* text,
                                         std::vector<std::pair<oSymbol, const KinematicOutput*>>* out) const {
  if (state_ != KinematicRigState::Alive || out == nullptr) return;
  model_->ForEachOutput([&](const oSymbol& name, const KinematicOutput& output) {
    // Null or empty text matches every output; otherwise the match is a case-sensitive substring.
    // The pointers listed refer to the model's own outputs and are not copies.
    if (text == nullptr || *text == '\0' || std::strstr(name.Text(), text) != nullptr) out->emplace_back(name, &output);
  });
}

// The schematic view is drawn from part 0 alone. Null means no model or no parts, and each caller
// has its own answer for that: null, identity, or zero.
const KinematicRigPart* KinematicRig::SchematicModel::Root() const {
  const KinematicRigModel* model = rig_->GetModel();
  return model != nullptr && model->PartCount() != 0 ? &model->Part(0) : nullptr;
}

ModelInstance* KinematicRig::SchematicModel::Instance() const {
  const KinematicRigPart* root = Root();
  return root != nullptr ? root->instance : nullptr;
}

oMatrix44 KinematicRig::SchematicModel::ReferenceFrame() const {
  const KinematicRigPart* root = Root();
  if (root == nullptr) return oMatrix44::Identity();
  oMatrix44 frame = root->world;
  const oVector4 c = OverlayVector();
  // The frame has the part's rotation but sits at its bounding centre and not at its origin.
  // OverlayVector holds the radius in w, so w is set back to 1 for a position.
  frame.translation = oVector4(c.x(), c.y(), c.z(), 1.0f);
  return frame;
}

oVector4 KinematicRig::SchematicModel::OverlayVector() const {
  const KinematicRigPart* root = Root();
  if (root == nullptr) return oVector4::Zero();
  // The model's centre carried by the part's frame into rig axes.
  const oMatrix44& w = root->world;
  const oVector4& c = root->centre;
  // Each centre coordinate scales the matching axis row. A centre of (0, 2, 0) with row 1 at (1,
  // 0, 0) and the part at (5, 0, 0) gives (7, 0, 0).
  const oVector4 centre = w.translation + w.rows[0] * oVector4::Splat(c.x()) + w.rows[1] * oVector4::Splat(c.y()) +
                          w.rows[2] * oVector4::Splat(c.z());
  return oVector4(centre.x(), centre.y(), centre.z(), root->radius);
}

oMatrix44 KinematicRig::SchematicModel::Transform() const {
  const KinematicRigPart* root = Root();
  // Row order: the part's place in the rig first, then the rig's place in the world.
  return root != nullptr ? RowProduct(root->world, rig_->WorldTransform()) : oMatrix44::Identity();
}

float KinematicRig::SchematicModel::Scale() const {
  const KinematicRigPart* root = Root();
  return root != nullptr ? root->radius : 0.0f;
}
