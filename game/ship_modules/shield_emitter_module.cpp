/*
 * Keeps a ship's shield strength and connects it to damage, power, physics, replication and the
 * bubble on screen. Hits arrive through ApplyDoseAt or merged through AddDose, go by remote method
 * to the machine that applies them, and end in TakeDamage, which lowers the strength or hands the
 * dose to the hull. Update then draws the consequences once a pass: it breaks or reforms the
 * shield, recharges it, and moves the collision body and the model. The visual calls follow one
 * pattern, a remote call whose result says whether this machine runs the method as well. Ship data
 * and the bubble object can arrive late, so the steps that need them are repeated until they have
 * been tried once.
 */
#include "game/ship_modules/shield_emitter_module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_transform_matrix.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model_instance.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/physics/body.h"
#include "engine/replication/net_object.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/player_manager.h"
#include "game/items/item_load_waits.h"
#include "game/physics/physics_system.h"
#include "game/ship_modules/shield_generator_module.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace {

// Ties a subscriber slot to the method it calls. Subscribing and unsubscribing must name the same
// pass object.
const UpdatePass<ShieldEmitterModule, &ShieldEmitterModule::slot_, float, &ShieldEmitterModule::Update>
    kShieldEmitterPass;
const UpdatePass<ShieldEmitterModule, &ShieldEmitterModule::renderSlot_, const void*, &ShieldEmitterModule::SubmitView>
    kShieldDrawPass;
// The distortion pass's material names: the model's, with this after them.
constexpr const char* kDistortSuffix = "_Distort";

// The machines the visual methods run on: the authority, the owner and
// every copy.
constexpr uint32_t kShieldRouteEveryMachine = 14;
// The impact-effects record of the module item's data.
constexpr uint32_t kImpactEffectsSlot = 52;
// Three words, as ImpactEffects reads them: the name list at byte 0, the count at 4 and the
// cooldown at 8.
constexpr uint32_t kImpactEffectsBytes = 12;
// The count read from the item is cut to this before the list is requested, so a bad count cannot
// ask for a huge array.
constexpr uint32_t kMaxImpactEffectNames = 64;
// A received effect name longer than this shows no effect.
constexpr size_t kMaxImpactEffectName = 64;
// Bounds the duration both where it is sent and where it is received.
constexpr float kMaxChargeSeconds = 600.0f;
// The ship data's effect settings for other ships and for the local
// player's.
constexpr uint32_t kOtherShipSettingsByte = 56;
// Both blocks are 40 bytes, so this one starts right where the other ends, at 56 + 40. Within a
// block come two name offsets, two times at +8 and +12, the full colour at +16 and the empty
// colour at +28.
constexpr uint32_t kPlayerShipSettingsByte = 96;
constexpr uint32_t kMaxEffectNameBytes = 256;

WirePosition ToWire(const oVector4& v) { return {v.x(), v.y(), v.z()}; }
// The wire carries no w. Points come back with w = 0 as well, so code that needs a true point has
// to set w to 1 itself.
oVector4 FromWire(const WirePosition& v) { return oVector4(v.x, v.y, v.z, 0.0f); }
bool FiniteWire(const WirePosition& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Gives back one reference to a symbol. The damage entry points own the part name they are given
// and must end with this call on every path.
void DropShieldSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

}  // namespace

// --- The bubble's shader parameters ---------------------------------------------

ShieldShaderParams::ShieldShaderParams() {
  // Four parallel arrays share the parameter index, and exactly one of them is filled at each
  // index, chosen by the parameter's kind. Value depends on this when it falls through to the
  // vector.
  floats_.resize(ShieldBubble::kParamCount);
  bools_.resize(ShieldBubble::kParamCount);
  ints_.resize(ShieldBubble::kParamCount);
  vectors_.resize(ShieldBubble::kParamCount);
  // A temporary bubble supplies names, kinds and first values. The names are string literals, so
  // they outlive it.
  const ShieldBubble defaults;
  for (uint32_t i = 0; i < ShieldBubble::kParamCount; ++i) {
    const ShieldShaderParam& p = defaults.Parameter(i);
    switch (p.kind) {
      case ShieldShaderParam::kFloat:
        floats_[i] = std::make_unique<FloatParamValue>(p.name);
        break;
      case ShieldShaderParam::kBool:
        bools_[i] = std::make_unique<BoolParamValue>(p.name);
        break;
      case ShieldShaderParam::kInteger:
        ints_[i] = std::make_unique<IntParamValue>(p.name);
        break;
      case ShieldShaderParam::kVector:
        vectors_[i] = std::make_unique<VectorParamValueA>(p.name);
        break;
    }
  }
  // Parameters that are never set later, such as the wibble scales, get their values only here,
  // because their counters never move again.
  Take(defaults);
}

ShieldShaderParams::~ShieldShaderParams() = default;

// Hands out plain pointers to the values this block owns, so the block must outlive every model
// instance made with it.
void ShieldShaderParams::Contribute(MaterialParamBindings& parameters) {
  for (uint32_t i = 0; i < ShieldBubble::kParamCount; ++i) {
    if (floats_[i] != nullptr) parameters.AddToAll<MaterialParamKind::kFloat>(floats_[i].get());
    if (bools_[i] != nullptr) parameters.AddToAll<MaterialParamKind::kBool>(bools_[i].get());
    if (ints_[i] != nullptr) parameters.AddToAll<MaterialParamKind::kInt>(ints_[i].get());
    if (vectors_[i] != nullptr) parameters.AddToAll<MaterialParamKind::kVectorA>(vectors_[i].get());
  }
}

// Copies the parameters whose counter differs from the one last seen and returns how many there
// were. Call it before the instances are synchronised, so that they see this pass's values.
uint32_t ShieldShaderParams::Take(const ShieldBubble& bubble) {
  uint32_t copied = 0;
  for (uint32_t i = 0; i < ShieldBubble::kParamCount; ++i) {
    const ShieldShaderParam& p = bubble.Parameter(i);
    // Tests for difference, not for a larger number, so a counter that wraps round still registers
    // as a change.
    if (p.counter == taken_[i]) continue;
    taken_[i] = p.counter;
    ++copied;
    if (floats_[i] != nullptr) floats_[i]->Change(p.value[0]);
    // The bubble keeps bools and integers as floats; here anything but 0 becomes 1, and integers
    // are cut back from their whole float value.
    if (bools_[i] != nullptr) bools_[i]->Change(p.value[0] != 0.0f ? 1u : 0u);
    if (ints_[i] != nullptr) ints_[i]->Change(static_cast<int32_t>(p.value[0]));
    if (vectors_[i] != nullptr) {
      MaterialParamVector v;
      for (int c = 0; c < 4; ++c) v.v[c] = p.value[c];
      vectors_[i]->ChangeXyz(v);
    }
  }
  return copied;
}

// Reads back what was last taken. An index out of range gives 0, and the component matters only
// for vectors, where 4 and above give 0 too.
float ShieldShaderParams::Value(uint32_t index, uint32_t component) const {
  if (index >= ShieldBubble::kParamCount) return 0.0f;
  if (floats_[index] != nullptr) return floats_[index]->value;
  if (bools_[index] != nullptr) return bools_[index]->value != 0 ? 1.0f : 0.0f;
  if (ints_[index] != nullptr) return static_cast<float>(ints_[index]->value);
  return component < 4 ? vectors_[index]->value.v[component] : 0.0f;
}

// --- The bubble's collision body ------------------------------------------------

void* ShieldBubbleBodyOwner::LookupBodyInterface(InterfaceId id) const {
  // The bubble's own interfaces win over those of its parents. It is held by handle, so a bubble
  // that has gone gives null instead of a dangling object.
  const GameObject* object = GameObject::FromHandle(bubble);
  if (object == nullptr) return nullptr;
  if (void* found = object->LookupInterface(id)) return found;
  // Then the ship's and its module's, as the bubble's components see them.
  for (GameObjectHandle node = GameObject::ParentHandleOf(bubble); node.IsSet();
       node = GameObject::ParentHandleOf(node)) {
    const GameObject* parent = GameObject::FromHandle(node);
    if (parent == nullptr) break;
    if (void* found = parent->LookupInterface(id)) return found;
  }
  return nullptr;
}

oStringA ShieldBubbleBodyOwner::OwnerName() const {
  const GameObject* object = GameObject::FromHandle(bubble);
  // Still gives a name after the bubble has been destroyed, since the body can outlast it.
  return object != nullptr ? object->Name() : oStringA("a shield bubble that has gone");
}

// Interfaces of the ship are looked up through the parents, those of the module on the owner
// itself. With no owner they all stay unresolved, so code that uses them has to cope with null.
ShieldEmitterModule::ShieldEmitterModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  peer_.name = kClassName;
  if (owner != nullptr) {
    owner->ResolveInParents(defence_.ref);
    owner->ResolveInParents(hull_.ref);
    owner->ResolveInParents(control_.ref);
    owner->ResolveInParents(ship_.ref);
    owner->ResolveInParents(location_.ref);
    owner->ResolveInParents(plant_.ref);
    owner->ResolveInParents(supercruise_.ref);
    owner->ResolveInParents(messages_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(heat_.ref);
    owner->Resolve(powerState_.ref);
    owner->Resolve(consumer_.ref);
  }
}

// OnDeactivated leaves the model instances and the collision instance in place, so they are freed
// here, after the passes that use them have been unsubscribed.
ShieldEmitterModule::~ShieldEmitterModule() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldEmitterPass);
  if (drawSubscribed_) SubscriberSlot::UnsubscribeLocal(renderSlot_, kShieldDrawPass);
  DestroyBubbleModel();
  DestroyCollisionBody();
}

// Finds the module's model by mount name in the ship's data: a mount called Shield would be looked
// up as Shield:mdl2. Null when the module, the mount name or the data unit is missing. Call it
// only once the ship's data has loaded.
const omModel2Model* ShieldEmitterModule::MountModel() const {
  const IModule* module = module_.Get();
  if (module == nullptr) return nullptr;
  const oStringA mount = module->GetMountName();
  ResourceObject* scope = shipData_.Unit() != nullptr ? shipData_.Unit()->DataScope() : nullptr;
  if (mount.IsEmpty() || scope == nullptr) return nullptr;
  // The reference only finds the model: the ship's data unit holds it.
  const ResourceRef reference(mount + ":mdl2", scope);
  return reinterpret_cast<const omModel2Model*>(reference.DataAddress());
}

void ShieldEmitterModule::MakeCollisionBody() {
  // Update calls this every pass. Whatever may still turn up, such as the bubble, the item, its
  // data or the physics system, returns before this flag is set and is tried again; what fails
  // after it is final.
  if (collisionTried_) return;
  const ILocation* location = location_.Get();
  const ISpaceShip* ship = ship_.Get();
  if (!shieldObject_.IsLive() || location == nullptr || ship == nullptr) return;
  // The ship data is requested by whichever comes first of this, ReadinessPhase1 and
  // TakeLateModel; the flag keeps the others from asking again.
  if (!shipDataAsked_) {
    if (ship->GetShipItem().IsEmpty()) return;
    shipData_ = ship->GetShipItem().GetDataRef();
    shipDataAsked_ = true;
  }
  // An item without a data unit gets past this test, finds no model below and so ends the
  // attempts.
  if (shipData_.Unit() != nullptr && !shipData_.IsLoaded()) return;
  // A world without physics is asked again once a second or so (passes,
  // not seconds: the wait has no clock).
  if (physics_ == nullptr && physicsWait_++ % kPhysicsAskPasses == 0) physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr) return;
  collisionTried_ = true;
  ModelPhysicsBuilder* builder = ModelPhysicsBuilder::Installed();
  const omModel2Model* model = MountModel();
  const omModelPhysicsDescription* description = model != nullptr ? model->physics.Get() : nullptr;
  if (builder == nullptr || description == nullptr) return;
  // Made from the physics description alone, at the identity and scale 1, so that the pose read
  // below is relative to the model.
  collisionInstance_ =
      omModelInstance::Create(nullptr, description, nullptr, ModelTransform::Identity(), 1.0f, nullptr, false, 0);
  if (collisionInstance_ == nullptr) return;
  collisionBody_ = static_cast<oPhysics::Body*>(collisionInstance_->Body(0));
  if (collisionBody_ == nullptr) return;
  // Made at the model's own frame: the body's pose there is its place in
  // the model.
  bodyLocal_ = builder->Pose(collisionBody_);
  bodyOwner_.bubble = shieldObject_;
  // The body keeps a pointer into this module, which is why DestroyCollisionBody clears the owner
  // when it has to leave the body behind.
  PhysicsBodies::SetOwner(collisionBody_, &bodyOwner_);
  oMatrix44 transform;
  location->GetTransform(&transform);
  // The body is posed before it is added, so that it does not enter the world at the model's
  // origin.
  PlaceCollisionBody(transform);
  // A shield that went down before its body was made takes it when it
  // reforms.
  if (!isBroken_) AddBodyToWorld();
}

// Safe to call every pass: bodyInWorld_ records what was last queued, which may be ahead of what
// the world has carried out.
void ShieldEmitterModule::AddBodyToWorld() {
  if (collisionBody_ == nullptr || physics_ == nullptr || bodyInWorld_) return;
  oPhysics::Body* bodies[] = {collisionBody_};
  physics_->QueueAddBodies(bodies, 1);
  bodyInWorld_ = true;
}

// The counterpart of AddBodyToWorld. It only queues the removal, so the body may still be in its
// world when this returns.
void ShieldEmitterModule::RemoveBodyFromWorld() {
  if (collisionBody_ == nullptr || physics_ == nullptr || !bodyInWorld_) return;
  oPhysics::Body* bodies[] = {collisionBody_};
  physics_->QueueRemoveBodies(bodies, 1);
  bodyInWorld_ = false;
}

void ShieldEmitterModule::PlaceCollisionBody(const oMatrix44& ship) {
  ModelPhysicsBuilder* builder = ModelPhysicsBuilder::Installed();
  if (collisionBody_ == nullptr || builder == nullptr) return;
  // The body's place in the model first, then the ship's transform on top, which gives the world
  // pose.
  const ModelTransform target = bodyLocal_.Then(ToModelTransform(ship));
  // Only a body that moved is told to the world.
  if (!(builder->Pose(collisionBody_) == target)) builder->SetPose(collisionBody_, target);
}

void ShieldEmitterModule::DestroyCollisionBody() {
  if (collisionInstance_ == nullptr) return;
  // Queue the removal first, then flush it, then look at the world again: only a body that no
  // world holds may be deleted.
  RemoveBodyFromWorld();
  if (collisionBody_ != nullptr && collisionBody_->GetWorld() != nullptr) {
    // The removal is queued: apply it before the body goes.
    if (auto* system = dynamic_cast<PhysicsSystem*>(physics_)) system->FlushRequests();
  }
  if (collisionBody_ != nullptr && collisionBody_->GetWorld() != nullptr) {
    // A body some world still holds is left to it rather than freed under
    // it; it answers for nothing any more.
    PhysicsBodies::SetOwner(collisionBody_, nullptr);
  } else {
    delete collisionInstance_;
  }
  // Cleared in both cases, so a second call returns at its first test.
  collisionInstance_ = nullptr;
  collisionBody_ = nullptr;
}

// --- The bubble's model ----------------------------------------------------------

bool ShieldEmitterModule::ReadinessPhase1(ReadinessReporter& reporter) {
  // Holds the object back while the ship's item data loads, then makes the model once.
  const ISpaceShip* ship = ship_.Get();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  if (!shipDataAsked_ && !item.IsEmpty()) {
    shipData_ = item.GetDataRef();
    shipDataAsked_ = true;
  }
  // An item without a data unit has nothing to wait for (and no bubble).
  if (shipData_.Unit() != nullptr && !shipData_.IsLoaded()) return AppendItemDataWait(&reporter, item, shipData_);
  // The parameter block doubles as the mark that this phase has already run.
  if (shaderParams_ != nullptr) return true;
  shaderParams_ = std::make_unique<ShieldShaderParams>();
  // When there is no loaded data yet, modelTried_ stays false and TakeLateModel does the work from
  // the main pass.
  if (shipData_.IsLoaded()) {
    MakeBubbleModel();
    modelTried_ = true;
  }
  return true;
}

void ShieldEmitterModule::TakeLateModel() {
  // A ship that took its item after the first phase: the model is made
  // once that item's data has loaded.
  const ISpaceShip* ship = ship_.Get();
  // The block must exist before the model, because the instance is created with it as a parameter
  // source.
  if (modelTried_ || shaderParams_ == nullptr || ship == nullptr) return;
  if (!shipDataAsked_) {
    if (ship->GetShipItem().IsEmpty()) return;
    shipData_ = ship->GetShipItem().GetDataRef();
    shipDataAsked_ = true;
  }
  if (shipData_.Unit() != nullptr && !shipData_.IsLoaded()) return;
  modelTried_ = true;
  MakeBubbleModel();
  // OnActivated subscribes the draw pass only if the instance exists by then, so a model that
  // comes later has to do it here.
  if (!drawSubscribed_ && bubbleInstance_ != nullptr && GetOwnerHandle().IsLive()) {
    renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
    drawSubscribed_ = SubscriberSlot::SubscribeLocal(renderSlot_, kShieldDrawPass) != nullptr;
  }
}

void ShieldEmitterModule::MakeBubbleModel() {
  auto* rendering = LookupInterface<IRenderingService>();
  omModel2Renderer* manager = rendering != nullptr ? rendering->GetModelManager() : nullptr;
  // The second test keeps an existing instance from being overwritten and lost.
  if (manager == nullptr || bubbleInstance_ != nullptr) return;
  const omModel2Model* model = MountModel();
  if (model == nullptr) return;
  // The unit needs no test: MountModel gives a model only when it found a scope through this unit.
  ResourceObject* scope = shipData_.Unit()->DataScope();
  auto* provider = LookupInterface<MaterialBindingProvider>();
  const uint32_t renderValue = rendering->GetRenderValue();
  ModelInstance::SourceList sources;
  sources.Append(shaderParams_.get());
  bubbleInstance_ = ModelInstance::Create(provider, manager, renderValue, scope, model, nullptr, 0, &sources, 0);
  if (bubbleInstance_ == nullptr) return;
  const float* sphere = model->sphere;
  // The box is the cube around the bounding sphere, centre plus and minus radius. A centre z of 1
  // and a radius of 10 give z from -9 to 11, so a size of 20 for the charge sweep.
  bubble_.SetModel(true, oVector4(sphere[0] - sphere[3], sphere[1] - sphere[3], sphere[2] - sphere[3], 1.0f),
                   oVector4(sphere[0] + sphere[3], sphere[1] + sphere[3], sphere[2] + sphere[3], 1.0f));
  const omModel2MaterialSlot* slots = model->materialSlots.IsNull() ? nullptr : model->materialSlots.Get();
  // Pairs each material name with its distortion twin, so that a slot called Glow uses
  // Glow_Distort in the second instance.
  for (uint32_t i = 0; slots != nullptr && i < model->materialSlotCount; ++i) {
    const oSymbol name(slots[i].name);
    const char* text = name.IsEmpty() || name.Text() == nullptr ? "" : name.Text();
    const std::string distorted = std::string(text) + kDistortSuffix;
    distortionNames_.AddPair({text, distorted.c_str()});
  }
  // Added after the first instance was created, so the renaming applies only to the distortion
  // instance. Both instances share the same shader parameters.
  sources.Append(&distortionNames_);
  // This one may fail without harm to the first: the code that places, draws and registers the
  // instances tests it for null.
  distortionInstance_ = ModelInstance::Create(provider, manager, renderValue, scope, model, nullptr, 0, &sources, 0);
  lighting_ = LookupInterface<ILocationLighting>();
  if (lighting_ != nullptr) {
    lighting_->RegisterModelInstance(bubbleInstance_);
    if (distortionInstance_ != nullptr) lighting_->RegisterModelInstance(distortionInstance_);
  }
}

void ShieldEmitterModule::DestroyBubbleModel() {
  // Off the lighting first: it never holds a destroyed instance.
  for (ModelInstance** instance : {&distortionInstance_, &bubbleInstance_}) {
    if (*instance == nullptr) continue;
    if (lighting_ != nullptr) lighting_->UnregisterModelInstance(*instance);
    ModelInstance::Destroy(*instance);
    *instance = nullptr;
  }
  lighting_ = nullptr;
  // The bindings that read the parameters are gone: the block may go.
  shaderParams_.reset();
}

void ShieldEmitterModule::PlaceBubble(const oMatrix44& transform) {
  // Without a bubble to draw nothing reads the parameters.
  if (bubbleInstance_ == nullptr) return;
  // Comes before SyncAll, so that the parameters and the world matrix of one pass go out together.
  // Changes made while there was no instance are not lost, since the counters still differ.
  if (shaderParams_ != nullptr) shaderParams_->Take(bubble_);
  for (ModelInstance* instance : {bubbleInstance_, distortionInstance_}) {
    if (instance == nullptr) continue;
    // The scale goes into the three axis rows only; the translation in elements 12 to 14 stays in
    // world units.
    const float scale = instance->scale;
    float* m = instance->liveWorld;
    for (int row = 0; row < 3; ++row) {
      const oVector4& r = transform.Row(row);
      m[row * 4 + 0] = r.x() * scale;
      m[row * 4 + 1] = r.y() * scale;
      m[row * 4 + 2] = r.z() * scale;
      m[row * 4 + 3] = 0.0f;
    }
    m[12] = transform.translation.x();
    m[13] = transform.translation.y();
    m[14] = transform.translation.z();
    m[15] = 1.0f;
    instance->SyncAll();
  }
}

// Draws the bubble and its distortion into one view if something is showing and the bubble is in
// sight. The result is false on every path and does not tell whether anything was drawn.
bool ShieldEmitterModule::SubmitView(const void* view) {
  if (bubbleInstance_ == nullptr || view == nullptr || !bubble_.WantsDraw()) return false;
  // The pass hands over an untyped pointer, which must be a ModelRenderView.
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context == nullptr || v.planes == nullptr || !bubbleInstance_->IsVisibleIn(*v.planes)) return false;
  bubbleInstance_->Submit(v.context, 0);
  if (distortionInstance_ != nullptr) distortionInstance_->Submit(v.context, 0);
  return false;
}

// Registering and clearing share this path, so an interface added here is also withdrawn.
void ShieldEmitterModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShieldEmitter>(registry, this, clearing);
  RegisterInterface<IShipShield>(registry, this, clearing);
  RegisterInterface<IDamageable>(registry, this, clearing);
}

void ShieldEmitterModule::RegisterVariables(MessageDispatcher& dispatcher) {
  // Binds the remote methods and the replicated values. The handlers capture this module, and
  // floats travel as the bits of a uint32_t, so each receiver turns them back and checks them.
  if (oNetObject* object = dispatcher.Object()) {
    applyDamage_ = new PeerDoseMethod<WirePosition, WirePosition, WirePosition, uint32_t>(
        object, 1, &peer_,
        [this](const DamageInfo& dose, const WirePosition& position, const WirePosition& direction,
               const WirePosition& opposite, const uint32_t&) {
          // Non-finite vectors are dropped at the door, before they can reach the damage and
          // effect code.
          if (!FiniteWire(position) || !FiniteWire(direction) || !FiniteWire(opposite)) return;
          TakeDamage(FromWire(position), FromWire(direction), FromWire(opposite), dose);
        });
    object->AddRemoteHandler(applyDamage_);
  }
  showImpact_ = dispatcher.AddRemoteHandler<WirePosition, WirePosition, uint32_t, oStringA>(
      1, kShieldRouteEveryMachine,
      std::function<void(const WirePosition&, const WirePosition&, const uint32_t&, const oStringA&)>(
          [this](const WirePosition& position, const WirePosition& direction, const uint32_t& strength,
                 const oStringA& name) { RunShowImpact(position, direction, strength, name); }));
  beginChargeVisual_ = dispatcher.AddRemoteHandler<uint32_t>(
      2, kShieldRouteEveryMachine, std::function<void(const uint32_t&)>([this](const uint32_t& bits) {
        const float duration = std::bit_cast<float>(bits);
        // Has to come before the clamp, because std::clamp hands a NaN straight back.
        if (!std::isfinite(duration)) return;
        bubble_.BeginChargeVisual(std::clamp(duration, 0.0f, kMaxChargeSeconds));
      }));
  endChargeVisual_ = dispatcher.AddRemoteHandler<uint32_t>(
      3, kShieldRouteEveryMachine,
      std::function<void(const uint32_t&)>([this](const uint32_t& success) { bubble_.EndChargeVisual(success != 0); }));
  finishChargeVisual_ = dispatcher.AddRemoteHandler<>(4, kShieldRouteEveryMachine,
                                                      std::function<void()>([this] { bubble_.FinishChargeVisual(); }));
  // The sent copies are registered, not the working values, so that OnVariablesReceived can
  // examine what arrived before the shield uses it.
  dispatcher.AddVariable(&sentStrength_);
  dispatcher.AddVariable(&sentRecharging_);
  dispatcher.AddVariable(&sentTimeSinceHit_);
  dispatcher_ = &dispatcher;
}

// Refreshes the sent copies and marks those that moved. A gathered value is updated only when
// MarkChanged accepts the mark, so a refused one is tried again at the next gather.
void ShieldEmitterModule::GatherChangesAsAuthority() {
  sentStrength_ = strength_;
  sentTimeSinceHit_ = timeSinceHit_;
  sentRecharging_ = isRecharging_ ? 1u : 0u;
  if (dispatcher_ == nullptr) return;
  // Only the values that moved since they were last gathered.
  if (sentStrength_ != gatheredStrength_ && dispatcher_->MarkChanged(&sentStrength_)) gatheredStrength_ = sentStrength_;
  if (sentRecharging_ != gatheredRecharging_ && dispatcher_->MarkChanged(&sentRecharging_)) {
    gatheredRecharging_ = sentRecharging_;
  }
  if (sentTimeSinceHit_ != gatheredTimeSinceHit_ && dispatcher_->MarkChanged(&sentTimeSinceHit_)) {
    gatheredTimeSinceHit_ = sentTimeSinceHit_;
  }
}

// Shows one hit on this machine, whether it came by message or straight from ShowImpactAt. A
// module item without an impact record shows nothing at all.
void ShieldEmitterModule::RunShowImpact(const WirePosition& position, const WirePosition& direction, uint32_t strength,
                                        const oStringA& name) {
  const float value = std::bit_cast<float>(strength);
  if (!FiniteWire(position) || !FiniteWire(direction) || !std::isfinite(value)) return;
  ShieldImpactEffects effects;
  if (!ImpactEffects(&effects)) return;
  // Only a name the module's own list holds starts an effect.
  std::string effect = name.Text();
  // The name still goes to AddImpact when it is cleared here, so the hit keeps its light and
  // shader parameters and loses only the particle effect.
  if (effect.size() > kMaxImpactEffectName ||
      std::find(effects.names.begin(), effects.names.end(), effect) == effects.names.end()) {
    effect.clear();
  }
  ShieldImpactEffect started;
  if (!bubble_.AddImpact(FromWire(position), FromWire(direction), value, effect, effects.cooldown, &started)) return;
  oMatrix44 ship = oMatrix44::Identity();
  if (const ILocation* location = location_.Get()) location->GetTransform(&ship);
  oMatrix44 world = started.local;
  // The effect's matrix is in the ship's frame. Its axes are turned as vectors and its origin
  // moved as a point, with w forced to 1 for the world matrix.
  for (int row = 0; row < 3; ++row) world.rows[row] = ship.TransformVector(started.local.rows[row]);
  world.translation = SetW(ship.TransformPoint(started.local.translation), 1.0f);
  if (auto* service = LookupInterface<IEffectService>()) {
    service->CreateActiveEffect(started.name.c_str(), world, oVector4::Zero());
  }
}

// Brings the flag and the peer record in line with the owner's handle; without a handle both keep
// their values.
void ShieldEmitterModule::NoteAuthority() {
  const GameObjectHandle self = GetOwnerHandle();
  if (!self.IsSet()) return;
  isAuthority_ = self.HasLocalAuthority();
  // Written only while another machine has authority, so after a gain it still names the last
  // machine that had it.
  if (!isAuthority_) peer_.formerAuthority = self.GetAuthorityMachine();
}

void ShieldEmitterModule::OnAuthorityGained() { isAuthority_ = true; }
void ShieldEmitterModule::OnAuthorityChecked() { NoteAuthority(); }
void ShieldEmitterModule::OnAuthorityLost() {
  // Cleared first, because NoteAuthority returns early without a handle and would leave the old
  // value standing.
  isAuthority_ = false;
  NoteAuthority();
}

// Creates the bubble object as a child of this module, at most once until OnDeactivated clears the
// handle.
void ShieldEmitterModule::SpawnBubble() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr || shieldObject_.IsSet()) return;
  shieldObject_ = spawner->Spawn(oStringA(kBubblePrototype), true, GetOwnerHandle());
  bodyOwner_.bubble = shieldObject_;
  GameObject* bubble = shieldObject_.IsSet() ? GameObject::FromHandle(shieldObject_) : nullptr;
  if (bubble == nullptr) return;
  // The zone gets its target before the bubble goes live. If the link is not there yet, Update
  // tries again every pass.
  LinkBubble();
  bubble->GoLive();
}

void ShieldEmitterModule::LinkBubble() {
  // Once linked this costs only a test, so it can be called every pass.
  if (bubbleLinked_ || !shieldObject_.IsSet()) return;
  if (auto* link = shieldObject_.GetInterfacePlain<IShieldZoneLink>()) {
    link->SetTarget(this);
    bubbleLinked_ = true;
  }
}

void ShieldEmitterModule::OnActivated() {
  NoteAuthority();
  // The flag makes the registration happen once and tells OnDeactivated whether there is one to
  // undo.
  if (IDefenceSystem* defence = defence_.Get(); defence != nullptr && !registeredWithDefence_) {
    defence->AddShield(GetOwnerHandle());
    registeredWithDefence_ = true;
  }
  const ISupercruise* cruise = supercruise_.Get();
  // A ship without the supercruise interface counts as not cruising and gets its bubble.
  if (cruise == nullptr || !cruise->IsSupercruising()) SpawnBubble();
  // The effect settings of the ship (the local player's own, or those for
  // others).
  const IShipControl* control = control_.Get();
  // Which settings block applies, and whether the bubble is hidden as the local player's own, is
  // decided here at activation.
  const bool localPlayer = control != nullptr && control->IsPilotedByLocalPlayer();
  ShieldEffectSettings settings;
  if (const ISpaceShip* ship = ship_.Get()) {
    const ItemHandle item = ship->GetShipItem();
    const uint32_t base = localPlayer ? kPlayerShipSettingsByte : kOtherShipSettingsByte;
    uint32_t names[2] = {0, 0};
    const uint32_t* record = item.GetDefinition11();
    // The record has to reach past both name offsets: for the player's block at 96 that is 104
    // bytes, or 26 words.
    if (record != nullptr && item.GetDefinitionRecordWords(11) * 4 >= base + 8) {
      std::memcpy(names, reinterpret_cast<const uint8_t*>(record) + base, sizeof(names));
    }
    if (ResourceArena* arena = ResourceArena::Get()) {
      // An offset of 0 means no name. The string then stays empty, and Break and Reform start no
      // effect for it.
      if (const char* text = names[0] != 0 ? arena->TextAt(names[0], kMaxEffectNameBytes) : nullptr) {
        settings.breakEffect = text;
      }
      if (const char* text = names[1] != 0 ? arena->TextAt(names[1], kMaxEffectNameBytes) : nullptr) {
        settings.reformEffect = text;
      }
    }
    ReadShipDataFloat(item, base + 8, &settings.breakTime);
    ReadShipDataFloat(item, base + 12, &settings.reformTime);
    for (int c = 0; c < 3; ++c) {
      ReadShipDataFloat(item, base + 16 + 4 * c, &settings.fullColour[c]);
      ReadShipDataFloat(item, base + 28 + 4 * c, &settings.emptyColour[c]);
    }
  }
  bubble_.SetSettings(settings, localPlayer);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kShieldEmitterPass);
  // Drawing needs the instance; when it is made later, TakeLateModel subscribes instead.
  if (!drawSubscribed_ && bubbleInstance_ != nullptr) {
    renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
    drawSubscribed_ = SubscriberSlot::SubscribeLocal(renderSlot_, kShieldDrawPass) != nullptr;
  }
  // Starts full by the maximum known at this point. Update refreshes the maximum every pass while
  // the ship has data.
  SetStrength(maxStrength_);
  // Matters when the shield is activated again with its body already made. The first time there is
  // no body yet and the call does nothing.
  if (!isBroken_) AddBodyToWorld();
}

// Undoes OnActivated step by step and clears each flag, so that a later activation can set
// everything up again.
void ShieldEmitterModule::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldEmitterPass);
  subscribed_ = false;
  if (drawSubscribed_) SubscriberSlot::UnsubscribeLocal(renderSlot_, kShieldDrawPass);
  drawSubscribed_ = false;
  if (registeredWithDefence_) {
    if (IDefenceSystem* defence = defence_.Get()) defence->RemoveShield(GetOwnerHandle());
    registeredWithDefence_ = false;
  }
  // Out of the world before the object its body answers for goes.
  RemoveBodyFromWorld();
  if (shieldObject_.IsSet()) {
    // The zone lets go of this shield before the bubble is killed, so it does not aim at it while
    // dying.
    if (auto* link = shieldObject_.GetInterfacePlain<IShieldZoneLink>()) link->SetTarget(nullptr);
    if (GameObject* bubble = GameObject::FromHandle(shieldObject_)) bubble->Kill(0);
  }
  // SpawnBubble does nothing while this handle is set, so it must be emptied for the next
  // activation.
  shieldObject_ = GameObjectHandle();
  generator_ = GeneratorBinding();
  bubbleLinked_ = false;
}

void ShieldEmitterModule::OnVariablesReceived() {
  // One bad value rejects the whole update, the recharge flag included, and the sent copies go
  // back to the values in use. Otherwise a NaN would spread through every later sum.
  if (!std::isfinite(sentStrength_) || !std::isfinite(sentTimeSinceHit_)) {
    ReportToChannel(kReportWarning, 0,
                    oStringA::FromFormat("%s: ignored a received strength or timer that is not finite",
                                         GetOwner() != nullptr ? GetOwnerHandle().GetDebugName().Text() : "a shield"),
                    kClassName);
    sentStrength_ = strength_;
    sentTimeSinceHit_ = timeSinceHit_;
    return;
  }
  strength_ = sentStrength_;
  timeSinceHit_ = sentTimeSinceHit_;
  isRecharging_ = sentRecharging_ != 0;
}

// --- Queries ------------------------------------------------------------------

const ShieldGeneratorData* ShieldEmitterModule::GeneratorData() const {
  // Asks the defence system which generator serves this shield. Null without one, or while it has
  // not begun to go live. It looks everything up on each call, so Update uses its cached binding
  // and passes the data on.
  const IDefenceSystem* defence = defence_.Get();
  if (defence == nullptr) return nullptr;
  const GameObjectHandle generator = defence->GetShieldGenerator(GetOwnerHandle());
  if (!generator.IsSet() || !generator.IsGoingLiveOrLater()) return nullptr;
  const auto* shield = generator.GetInterfacePlain<IShieldGenerator>();
  return shield != nullptr ? shield->GetData() : nullptr;
}

bool ShieldEmitterModule::ModuleIsOn() const {
  const IModulePowerState* state = powerState_.Get();
  // A module without a power state counts as off.
  return state != nullptr && state->IsOn();
}

bool ShieldEmitterModule::ShipHasData() const {
  const ISpaceShip* ship = ship_.Get();
  return ship != nullptr && ship->GetShipItem().GetDefinition11() != nullptr;
}

float ShieldEmitterModule::ShipDataFloat(uint32_t byte) const {
  float value = 0.0f;
  if (const ISpaceShip* ship = ship_.Get()) ReadShipDataFloat(ship->GetShipItem(), byte, &value);
  return value;
}

// The overloads without an argument look the generator up themselves; the others save that when
// the caller already has its data.
float ShieldEmitterModule::ReformFraction() const { return ReformFraction(GeneratorData()); }

float ShieldEmitterModule::ReformFraction(const ShieldGeneratorData* data) const {
  return data != nullptr ? data->reformFraction : kDefaultReformFraction;
}

float ShieldEmitterModule::ReformDelay() const { return ReformDelay(GeneratorData()); }

float ShieldEmitterModule::ReformDelay(const ShieldGeneratorData* data) const {
  if (data == nullptr) return kDefaultReformDelay;
  const float t = ShieldSystemPipFraction(plant_.Get());
  // Runs linearly with the pips given to systems: with 20 s at none and 10 s at full, half the
  // pips give 15 s.
  return data->reformDelayNoPips + t * (data->reformDelayFullPips - data->reformDelayNoPips);
}

float ShieldEmitterModule::GetStrengthFraction() const {
  // No maximum: a shield of no strength is empty.
  return maxStrength_ > 0.0f ? strength_ / maxStrength_ : 0.0f;
}

float ShieldEmitterModule::GetReformProgress() const {
  if (!isBroken_) return 1.0f;
  const float needed = ReformFraction() * maxStrength_;
  // Progress towards the reform threshold, not towards full strength: with a maximum of 100 and a
  // fraction of 0.5, a strength of 20 gives 0.4. A threshold of 0 gives 0.
  return needed > 0.0f ? strength_ / needed : 0.0f;
}

float ShieldEmitterModule::GetDelayProgress() const {
  const float delay = ReformDelay();
  // With no delay to wait for, the wait is already over; this also avoids dividing by zero.
  if (!(delay > 0.0f)) return 1.0f;
  return std::clamp(timeSinceHit_ / delay, 0.0f, 1.0f);
}

float ShieldEmitterModule::GetTimeToReform() const {
  if (!isBroken_) return 0.0f;
  // One lookup serves both the fraction and the rate, and without a generator the defaults stand
  // in for both.
  const ShieldGeneratorData* data = GeneratorData();
  const float fraction = data != nullptr ? data->reformFraction : kDefaultReformFraction;
  const float rate = data != nullptr ? data->brokenRegenRate : kDefaultBrokenRegenRate;
  const IDefenceSystem* defence = defence_.Get();
  const float m = defence != nullptr ? defence->GetShieldFocusFactor(GetOwnerHandle()) : 1.0f;
  const float denominator = m * rate;
  // A shield that recharges nothing never reforms.
  if (!(denominator > 0.0f)) return FLT_MAX;
  const float t = maxStrength_ * fraction / denominator;
  return isRecharging_ ? t + ReformDelay() - timeSinceHit_ : t;
}

bool ShieldEmitterModule::IsLocalPlayers() const {
  const IShipControl* control = control_.Get();
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

// --- Setters --------------------------------------------------------------------

void ShieldEmitterModule::SetStrength(float value) {
  // The way to change the strength so that others hear of it: it keeps the sent copy equal and, on
  // the authority, raises the replication urgency by the size of the change. Setting an equal
  // value adds no urgency.
  const float old = strength_;
  strength_ = value;
  sentStrength_ = value;
  if (old != value && isAuthority_ && GetOwner() != nullptr) {
    GetOwner()->AddReplicationUrgency(std::fabs(old - value), 1.0f);
  }
}

void ShieldEmitterModule::SetTimeSinceHit(float value) { SetTimeSinceHit(value, GeneratorData()); }

void ShieldEmitterModule::SetTimeSinceHit(float value, const ShieldGeneratorData* data) {
  // Without generator data there is no limit to cap by, and the timer takes the value as it is.
  if (data != nullptr) {
    // Up to the longest delay the shield may wait for, so that a broken
    // shield with few pips still reaches its reform delay.
    value = std::min(value, std::max({data->regenDelay, data->reformDelayNoPips, data->reformDelayFullPips}));
  }
  const float old = timeSinceHit_;
  timeSinceHit_ = value;
  sentTimeSinceHit_ = value;
  if (old != value && isAuthority_ && GetOwner() != nullptr)
    GetOwner()->AddReplicationUrgency(std::fabs(old - value), 1.0f);
}

void ShieldEmitterModule::AddStrength(float amount) {
  // A broken shield takes nothing from here; only the recharge in Update brings it back. For an
  // intact one, 90 of 100 plus 30 ends at 100.
  if (isBroken_) return;
  SetStrength(std::min(maxStrength_, strength_ + amount));
}

// --- Damage ---------------------------------------------------------------------

void ShieldEmitterModule::ToLocal(oVector4* position, oVector4* direction) const {
  const ILocation* location = location_.Get();
  // With no location the vectors are left as they came.
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // The inverse takes world to ship. The direction goes through with w = 0, so the ship's position
  // does not shift it.
  const oMatrix44 inverse = transform.Inverse();
  *position = inverse.TransformPoint(*position);
  *direction = SetW(inverse.TransformVector4(SetW(*direction, 0.0f)), 0.0f);
}

// True when the local player's ship is among the dose's sources. Only hit markers depend on it,
// never the damage.
bool ShieldEmitterModule::LocalPlayerDealt(const DamageInfo& dose) const {
  const auto* players = LookupInterface<IPlayerManager>();
  if (players == nullptr) return false;
  const GameObjectHandle ship = players->GetLocalPlayerShip();
  if (!ship.IsSet()) return false;
  for (uint32_t i = 0; i < dose.sources.Count(); ++i) {
    if (dose.sources[i] == ship) return true;
  }
  return false;
}

void ShieldEmitterModule::SendDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                     const DamageInfo& dose, uint32_t tag) {
  // The call's result says whether this machine applies the dose itself. Without a remote method,
  // as on an object that is not networked, it always does.
  const bool here =
      applyDamage_ == nullptr || applyDamage_->Call(dose, ToWire(position), ToWire(direction), ToWire(opposite), tag);
  if (here) TakeDamage(position, direction, opposite, dose);
}

void ShieldEmitterModule::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                      const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  // The marker is set on the machine that dealt the hit, before the dose is sent, so the player
  // need not wait for the answer.
  if (LocalPlayerDealt(dose)) {
    if (IDefenceSystem* defence = defence_.Get()) defence->AddHitMarker(0, position, direction, opposite);
  }
  const ISpaceShip* ship = ship_.Get();
  if (ship == nullptr || ship->GetViewMode() != 1) {
    // An empty item is sent as all ones in place of a name hash.
    SendDamage(position, direction, opposite, dose, hit.item.IsEmpty() ? 0xFFFFFFFFu : hit.item.GetNameHash());
  }
  // Both releases stand after the branches, so they also run when the view mode keeps the damage
  // from being sent.
  DropShieldSymbol(partName);
  hit.source.Release();
}

// Only collects. The dose takes effect when Update sends the merged batch, so many small doses
// cost one message.
void ShieldEmitterModule::AddDose(const DamageInfo& dose, uint16_t partName) {
  pendingDose_.Add(dose);
  DropShieldSymbol(partName);
}

void ShieldEmitterModule::PassToHull(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                     const DamageInfo& dose) {
  IDamageable* hull = hull_.Get();
  // This class is an IDamageable too; passing a dose to itself would come straight back here.
  if (hull == nullptr || hull == this) return;
  HitRecord hit;
  // A fresh hit record and an invalid part name give the hull no references it would have to
  // release.
  hull->ApplyDoseAt(position, direction, opposite, dose, oSymbolTable::kInvalidSymbol, hit);
}

void ShieldEmitterModule::TakeDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                     const DamageInfo& dose) {
  // Applies one dose on the machine the call was routed to. The dose ends in one of three ways: to
  // the hull because there is no shield, absorbed for a loss of strength, or to the hull because
  // it breaks the shield.
  if (!GetOwnerHandle().IsLive()) return;
  if (const ISpaceShip* ship = ship_.Get(); ship != nullptr && ship->GetViewMode() == 1) return;
  // No statistics services are bound here: nothing is credited.
  dose.CreditSources(nullptr, nullptr, nullptr);
  // Any hit starts the recharge delay again, even one that a shield without strength cannot stop.
  SetTimeSinceHit(0.0f);
  IDefenceSystem* defence = defence_.Get();
  const GameObjectHandle self = GetOwnerHandle();
  // Written as a negation so that a NaN maximum also counts as no shield.
  if (!(maxStrength_ > 0.0f)) {
    // No shield: the whole dose goes to the hull, without module damage.
    if (defence != nullptr) defence->SetShieldValues(self, 0.0f, 0.0f);
    DamageInfo copy = dose;
    copy.isDirect = true;
    copy.modifiers[1] = copy.modifiers[2] = copy.modifiers[3] = 0.0f;
    copy.scale = 0.0f;
    PassToHull(position, direction, oVector4::Zero(), copy);
    return;
  }
  if (defence != nullptr) defence->MarkShieldImpact();
  DamageInfo copy = dose;
  if (defence != nullptr) {
    copy.ScaleBy(defence->GetGeneratorParams(self));
    // A dose's piercing below the reference takes its share of the amounts;
    // without a reference the dose is not scaled.
    const float reference = defence->GetShieldLimitReference(self);
    if (reference > 0.0f) {
      // A limit of 20 against a reference of 40 halves the amounts; a limit of 60 leaves them
      // whole, since v is never used to raise them.
      const float v = copy.limit / reference;
      if (v < 1.0f) {
        for (float& amount : copy.amounts) amount *= v;
      }
    }
  }
  ShieldImpactEffects effects;
  // Without the item's impact record or the ship's data the dose ends here, with only the timer
  // reset and the impact marked.
  if (!ImpactEffects(&effects) || !ShipHasData()) return;
  // The absorption works on its own copy, so that a hit that breaks the shield reaches the hull
  // with the amounts as scaled above.
  DamageInfo soaked = copy;
  const float absorbed = region_.AbsorbDamage(soaked);
  // Strictly less: a hit that takes exactly what is left breaks the shield. On an already empty
  // shield 0 < 0 is false, so its doses go through to the hull as well.
  if (absorbed < strength_) {
    // Must come before SetStrength, as it reports the share of the strength held before the hit:
    // 10 absorbed out of 50 is 0.2, and 40 remain.
    if (defence != nullptr) defence->NotifyShieldAbsorbed(position, direction, absorbed / strength_);
    SetStrength(strength_ - absorbed);
    if (IsLocalPlayers()) {
      const float r = absorbed / maxStrength_;
      // Small hits below the ship's threshold give no rumble, and a weaker hit never lowers one
      // still fading.
      if (r > ShipDataFloat(kRumbleThresholdByte)) rumble_ = std::max(rumble_, r);
    }
    return;
  }
  // The hit breaks the shield: the whole multiplied dose reaches the hull.
  strength_ = 0.0f;
  rumble_ = 0.0f;
  SetStrength(0.0f);
  // The defence system hears at once that the shield is empty. The broken flag, the effect and the
  // notice follow when Update next finds no strength.
  if (defence != nullptr) defence->SetShieldValues(self, 0.0f, 0.0f);
  copy.isDirect = true;
  PassToHull(position, direction, opposite, copy);
}

// Reads the names and the cooldown from the module's item. True with an empty list is a normal
// result; false means that there is no module or no record. Names are appended, so pass an empty
// struct.
bool ShieldEmitterModule::ImpactEffects(ShieldImpactEffects* out) const {
  const IModule* module = module_.Get();
  if (module == nullptr) return false;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(kImpactEffectsSlot, kImpactEffectsBytes);
  if (block == nullptr) return false;
  uint32_t names = 0, count = 0;
  // Copied byte by byte because the block is plain bytes and need not be aligned for these types.
  std::memcpy(&count, block + 4, sizeof(count));
  std::memcpy(&out->cooldown, block + 8, sizeof(out->cooldown));
  std::memcpy(&names, block, sizeof(names));
  if (!std::isfinite(out->cooldown)) out->cooldown = 0.0f;
  count = std::min(count, kMaxImpactEffectNames);
  // The list holds one 4-byte text offset per name, and the size is worked out in 64 bits.
  const uint8_t* list =
      count > 0 ? record.BlockArray(kImpactEffectsSlot, 0, kImpactEffectsBytes, count * 4ull) : nullptr;
  for (uint32_t i = 0; list != nullptr && i < count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, list + 4 * i, sizeof(offset));
    // An offset without text is skipped, so there may be fewer names than the count says.
    if (const char* name = record.LinkedText(kImpactEffectsSlot, offset)) out->names.emplace_back(name);
  }
  (void)names;
  return true;
}

// --- Breaking and reforming ---------------------------------------------------

void ShieldEmitterModule::Break() {
  // Only the show: effect, animation and notice. The caller sets isBroken_, which keeps this to
  // one call per break.
  const ShieldEffectSettings& settings = bubble_.Settings();
  IDefenceSystem* defence = defence_.Get();
  if (defence != nullptr && !settings.breakEffect.empty()) {
    defence->SpawnDefenceEffect(settings.breakEffect.c_str(), oMatrix44::Identity());
  }
  bubble_.StartBreak();
  // A shield that goes down because its module was switched off breaks without the notice.
  if (ModuleIsOn()) {
    if (IShipMessages* messages = messages_.Get()) messages->Broadcast(kBreakNoticeKind, oStringA(kBreakNotice));
  }
}

// The counterpart of Break. Its notice needs no power test, because Update reforms a shield only
// while its module is on.
void ShieldEmitterModule::Reform() {
  const ShieldEffectSettings& settings = bubble_.Settings();
  IDefenceSystem* defence = defence_.Get();
  if (defence != nullptr && !settings.reformEffect.empty()) {
    defence->SpawnDefenceEffect(settings.reformEffect.c_str(), oMatrix44::Identity());
  }
  bubble_.StartReform();
  if (IShipMessages* messages = messages_.Get()) messages->Broadcast(kReformNoticeKind, oStringA(kReformNotice));
}

void ShieldEmitterModule::BeginCharge(float first, float second) {
  // The two times add up to one sweep: 400 s and 300 s are cut to 600 s.
  const float duration = std::clamp(first + second, 0.0f, kMaxChargeSeconds);
  const bool here = beginChargeVisual_ == nullptr || beginChargeVisual_->Call(std::bit_cast<uint32_t>(duration));
  if (here) bubble_.BeginChargeVisual(duration);
}

// A failed charge only stops the visual. A successful one sends both methods, the second right
// after the first.
void ShieldEmitterModule::EndCharge(bool success) {
  const bool here = endChargeVisual_ == nullptr || endChargeVisual_->Call(success ? 1u : 0u);
  if (here) bubble_.EndChargeVisual(success);
  if (!success) return;
  const bool finishHere = finishChargeVisual_ == nullptr || finishChargeVisual_->Call();
  if (finishHere) bubble_.FinishChargeVisual();
}

// The sender draws the random name, so every machine shows the same effect for a hit. With an
// empty list the name stays empty and the hit shows without one.
void ShieldEmitterModule::ShowImpactAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                       float strength) {
  (void)opposite;
  ShieldImpactEffects effects;
  if (!ImpactEffects(&effects)) return;
  oStringA name;
  if (!effects.names.empty()) {
    // One of the names, 0 to count - 1 (RandomUpTo includes its bound).
    name = effects.names[RandomUpTo(static_cast<uint32_t>(effects.names.size()) - 1)].c_str();
  }
  const WirePosition p = ToWire(position), d = ToWire(direction);
  const uint32_t bits = std::bit_cast<uint32_t>(strength);
  // Unlike the damage and charge calls, an impact without its remote method is not shown locally
  // either.
  if (showImpact_ == nullptr) return;
  if (showImpact_->Call(p, d, bits, name)) RunShowImpact(p, d, bits, name);
}

// --- The main pass -------------------------------------------------------------

const ShieldEmitterModule::GeneratorBinding& ShieldEmitterModule::BindGenerator(const GameObjectHandle& generator) {
  const void* object = generator.GetObject();
  // The object is compared as well as the handle, so the same handle with a new object behind it
  // is bound again.
  if (generator == generator_.module && object == generator_.object) return generator_;
  generator_.module = generator;
  generator_.object = object;
  generator_.generator = generator.GetInterfacePlain<IShieldGenerator>();
  generator_.state = generator.GetInterfacePlain<IModulePowerState>();
  return generator_;
}

// The order matters: damage first, then the break or reform it causes, then the recharge, and the
// visuals last, so that they show this pass's strength.
bool ShieldEmitterModule::Update(float dt) {
  // The bubble's zone is attached after the spawn: it is aimed at the
  // shield before it can go live; its body follows once it is.
  LinkBubble();
  MakeCollisionBody();
  IDefenceSystem* defence = defence_.Get();
  // Static because self is a reference and needs something lasting to refer to when there is no
  // owner.
  static const GameObjectHandle kNoOwner;
  const GameObjectHandle& self = GetOwner() != nullptr ? GetOwner()->Handle() : kNoOwner;
  // 1. Merged doses, at most one batch per 0.2 s.
  batchTimer_ += dt;
  if (batchTimer_ >= kBatchSeconds) {
    // Subtracting keeps the remainder, so the batches hold their average rate. A very long pass
    // still sends only one.
    batchTimer_ -= kBatchSeconds;
    // Doses that stay below the threshold are not lost; they wait in pendingDose_ and add up until
    // one amount reaches it.
    const bool due = std::any_of(std::begin(pendingDose_.amounts), std::end(pendingDose_.amounts),
                                 [](float a) { return a >= kBatchThreshold; });
    if (due) {
      if (LocalPlayerDealt(pendingDose_) && defence != nullptr) {
        defence->AddHitMarker(0, pending_[0], pending_[1], pending_[2]);
      }
      // Copied and cleared before sending, since SendDamage may apply the dose on the spot;
      // anything merged meanwhile then belongs to the next batch.
      const DamageInfo batch = pendingDose_;
      pendingDose_.Clear();
      SendDamage(pending_[0], pending_[1], pending_[2], batch, 0xFFFFFFFFu);
    }
  }
  // The generator serving the shield, looked up once a pass.
  const GameObjectHandle generator = defence != nullptr ? defence->GetShieldGenerator(self) : GameObjectHandle();
  const bool generatorUp = generator.IsSet() && generator.IsGoingLiveOrLater();
  // A generator that has not begun to go live is treated like none: no data, so no recharge.
  const GeneratorBinding* bound = generatorUp ? &BindGenerator(generator) : nullptr;
  const IShieldGenerator* shieldGenerator = bound != nullptr ? bound->generator : nullptr;
  const ShieldGeneratorData* data = shieldGenerator != nullptr ? shieldGenerator->GetData() : nullptr;
  // Keeps last pass's value for the paths below that do not decide it, such as supercruise.
  bool recharging = isRecharging_;
  // The ship's item for the pass: as the ship keeps it, else a copy.
  const ISpaceShip* ship = ship_.Get();
  const ItemHandle* held = ship != nullptr ? ship->HeldShipItem() : nullptr;
  // A named local rather than a temporary, because shipItem refers to it for the rest of the pass.
  const ItemHandle copied = ship != nullptr && held == nullptr ? ship->GetShipItem() : ItemHandle();
  const ItemHandle& shipItem = held != nullptr ? *held : copied;
  // Without ship data the strength, the recharge and the reported values all stand still; the
  // region and the visuals below go on.
  if (shipItem.GetDefinition11() != nullptr) {
    if (defence != nullptr) maxStrength_ = defence->GetGeneratorShare(self);
    const IPowerConsumer* consumer = consumer_.Get();
    IPowerConsumer* drawing = consumer_.Get();
    const bool on = ModuleIsOn();
    // The shield is set up by the first pass that finds its module powered;
    // after that a shield whose module the plant sheds is a module that is
    // not on: it breaks and empties like one switched off, rather than
    // standing intact with no maximum until the power comes back.
    const bool powered = consumer != nullptr && const_cast<IPowerConsumer*>(consumer)->Link().powered;
    if (consumer != nullptr && (powered || !firstUpdate_)) {
      if (firstUpdate_) {
        firstUpdate_ = false;
        // The value does not change; the call brings the sent copy in line with it.
        SetStrength(strength_);
        // A shield that starts empty is marked broken directly, so it begins down without an
        // effect or notice and has to recharge to reform.
        if (strength_ <= 0.0f) isBroken_ = true;
        if (defence != nullptr) {
          // The absorption settings are taken once, on this first pass, and not refreshed
          // afterwards.
          const ShieldRegionBlock block = defence->GetShieldRegionBlock(self);
          std::copy(std::begin(block.factors), std::end(block.factors), region_.factors);
          region_.window = block.window;
          region_.capacity = block.capacity;
        }
      }
      // The body is in the world while the shield is up; without a body
      // it counts as out.
      if (strength_ > kNoStrength && on) {
        // Whether the body is in already does not hold a reform back.
        const bool reform = isBroken_ && strength_ > maxStrength_ * ReformFraction(data);
        if (!isBroken_ || reform) AddBodyToWorld();
        if (reform) {
          isBroken_ = false;
          Reform();
        }
      } else {
        RemoveBodyFromWorld();
        // The flag limits Break to the first pass without strength or power.
        if (!isBroken_) {
          isBroken_ = true;
          Break();
        }
      }
      const IModulePowerState* generatorState = bound != nullptr ? bound->state : nullptr;
      // A shield or generator that is off loses its charge, and its delay starts again from zero
      // when the power returns. A generator without a power state does not count as off. If only
      // the generator is off, the break follows on the next pass.
      if (defence != nullptr && (!on || (generatorState != nullptr && !generatorState->IsOn()))) {
        SetStrength(0.0f);
        SetTimeSinceHit(0.0f, data);
        recharging = false;
      }
    }
    // 6. Recharge: not in supercruise, and an intact shield only off the
    // authority (the authority's strength replicates).
    const ISupercruise* cruise = supercruise_.Get();
    const bool cruising = cruise != nullptr && cruise->IsSupercruising();
    // In supercruise neither the delay timer nor the strength moves. A broken shield on other
    // machines waits for the authority's values.
    if (!cruising && (isAuthority_ || !isBroken_)) {
      recharging = false;
      SetTimeSinceHit(timeSinceHit_ + dt, data);
      if (data != nullptr) {
        // A broken shield waits for its reform delay, an intact one for its usual delay; the rate
        // below follows the same choice.
        const float delay = isBroken_ ? ReformDelay(data) : data->regenDelay;
        if (timeSinceHit_ >= delay && on && maxStrength_ > strength_) {
          const float rate = isBroken_ ? data->brokenRegenRate : data->regenRate;
          const float m = defence != nullptr ? defence->GetShieldFocusFactor(self) : 1.0f;
          const float next = std::min(maxStrength_, strength_ + rate * dt * m);
          // The gain after the cap, so that the last step pays energy and heat only for what it
          // adds: from 99.5 to 100 that is 0.5, whatever the rate allows.
          const float delta = next - strength_;
          // When the energy is refused, neither strength nor heat is added, yet the shield still
          // counts as recharging.
          if (drawing != nullptr && drawing->ConsumeEnergy(data->energyPerStrength * delta)) {
            SetStrength(next);
            if (IModuleHeat* heat = heat_.Get()) heat->AddHeat(data->heatPerStrength * delta);
          }
          recharging = true;
        }
      }
    }
    // The floor on the divisor keeps the fraction finite when there is no maximum, and the cap
    // covers a strength left above a maximum that has just dropped.
    strengthFraction_ = std::min(1.0f, strength_ / std::max(maxStrength_, kNoStrength));
    if (defence != nullptr) defence->SetShieldValues(self, strengthFraction_, strength_);
    // Compared before isRecharging_ is overwritten below, so only a real change marks the object.
    if (recharging != isRecharging_ && isAuthority_ && GetOwner() != nullptr) GetOwner()->MarkDirty();
    isRecharging_ = recharging;
    sentRecharging_ = recharging ? 1u : 0u;
    float rumbleDecay = 0.0f;
    ReadShipDataFloat(shipItem, kRumbleDecayByte, &rumbleDecay);
    // The rumble falls by a fixed amount per second and stops at 0. A decay that cannot be read
    // starts from 0 here.
    rumble_ = std::max(0.0f, rumble_ - rumbleDecay * dt);
  }
  region_.Advance(dt);
  // The visual pass runs with the main pass here.
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = location_.Get()) location->GetTransform(&transform);
  // The body pass.
  PlaceCollisionBody(transform);
  // Comes before Advance, so that a model made now is animated and placed in this same pass.
  TakeLateModel();
  bubble_.Advance(dt, transform, strengthFraction_);
  // Has to follow Advance, whose parameters it copies to the instances along with the new
  // transform.
  PlaceBubble(transform);
  return false;
}
