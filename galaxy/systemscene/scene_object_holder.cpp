/*
 * Moves body render objects out of a star-system scene into a map keyed by body address, and puts
 * them back into a scene later. TakeBodyObjects fills held_ by walking the star system's bodies;
 * ReserveInScene and ReturnBodyObjects walk held_ against the scene they are given. Meanwhile
 * OnAdvance and OnView, called through slots in the scene's hubs, pass the frame time on to the
 * holder's own two hubs. Activation and deactivation pair up for the advance slot, secondary on
 * and off for the view and render slots.
 */
#include "galaxy/systemscene/scene_object_holder.h"

#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"

// A pass ties one slot member to its handler. Subscribe, MoveToList and Unsubscribe are given the
// same pass for the same slot, so a new slot needs its own pass here.
const UpdatePass<SceneObjectHolder, &SceneObjectHolder::advanceSlot_, float, &SceneObjectHolder::OnAdvance>
    SceneObjectHolder::kAdvancePass;
const UpdatePass<SceneObjectHolder, &SceneObjectHolder::viewSlot_, float, &SceneObjectHolder::OnView>
    SceneObjectHolder::kViewPass;
const UpdatePass<SceneObjectHolder, &SceneObjectHolder::renderSlot_, const void*, &SceneObjectHolder::OnRender>
    SceneObjectHolder::kRenderPass;

namespace {

IStarSystemScene* SceneOfObject(const GameObjectHandle& sceneObject) {
  if (!sceneObject.IsLive()) return nullptr;
  return static_cast<IStarSystemScene*>(sceneObject.QueryInterface(InterfaceIdFor<IStarSystemScene>()));
}

}  // namespace

SceneObjectHolder::SceneObjectHolder(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  kilnstar_ = LookupInterface<IKilnstar>();
  viewSlot_.hub = ServiceRef(InterfaceIdFor<SceneMainViewUpdateHub>());
  renderSlot_.hub = ServiceRef(InterfaceIdFor<SceneRenderSubmissionHub>());
  advanceSlot_.hub = ServiceRef(InterfaceIdFor<SceneShiftUpdateHub>());
  // Without an owner the three hub references are never resolved through parents. The subscribing
  // code tests Hub() for null, so a hub that was not found just leaves its pass out.
  if (owner != nullptr) {
    for (UpdateSlot* slot : {&viewSlot_, &renderSlot_, &advanceSlot_}) owner->ResolveInParents(slot->hub);
  }
}

SceneObjectHolder::~SceneObjectHolder() {
  // Both off callbacks run here even if they ran before, because a slot still subscribed would let
  // a hub call into a destroyed object.
  OnDeactivated();
  OnSecondaryOff();
  held_.ClearNodes();
  system_ = StarSystemRef();
}

void SceneObjectHolder::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISceneObjectHandover>(registry, this, clearing);
  registry.Register(InterfaceIdFor<KilnstarObjectAdvanceHub>(), clearing ? nullptr : &advanceHub_);
  registry.Register(InterfaceIdFor<ObjectViewAdvanceHub>(), clearing ? nullptr : &viewHub_);
}

void SceneObjectHolder::OnActivated() {
  if (SubscriberHub* hub = advanceSlot_.Hub()) SubscriberSlot::Subscribe(advanceSlot_.slot, *hub, kAdvancePass);
}

void SceneObjectHolder::OnSecondaryOn() {
  if (SubscriberHub* hub = viewSlot_.Hub()) SubscriberSlot::Subscribe(viewSlot_.slot, *hub, kViewPass);
  if (SubscriberHub* hub = renderSlot_.Hub()) SubscriberSlot::Subscribe(renderSlot_.slot, *hub, kRenderPass);
}

void SceneObjectHolder::OnDeactivated() {
  if (SubscriberHub* hub = advanceSlot_.Hub()) SubscriberSlot::Unsubscribe(advanceSlot_.slot, *hub, kAdvancePass);
}

void SceneObjectHolder::OnSecondaryOff() {
  if (SubscriberHub* hub = viewSlot_.Hub()) SubscriberSlot::Unsubscribe(viewSlot_.slot, *hub, kViewPass);
  if (SubscriberHub* hub = renderSlot_.Hub()) SubscriberSlot::Unsubscribe(renderSlot_.slot, *hub, kRenderPass);
}

void SceneObjectHolder::ReserveInScene(const GameObjectHandle& sceneObject) {
  IStarSystemScene* scene = SceneOfObject(sceneObject);
  if (scene == nullptr) return;
  for (const auto* node = held_.First(); node != nullptr; node = held_.Next(node)) scene->ReserveBodyObject(node->key);
}

void SceneObjectHolder::TakeBodyObjects(const GameObjectHandle& sceneObject) {
  IStarSystemScene* scene = SceneOfObject(sceneObject);
  if (scene == nullptr) return;
  // Done before the checks on the service and the star system, so the scene's update order applies
  // even when no body can be taken.
  if (SubscriberHub* hub = advanceSlot_.Hub()) {
    SubscriberSlot::MoveToList(advanceSlot_.slot, *hub, kAdvancePass, scene->GetUpdateOrder());
  }
  if (kilnstar_ == nullptr) return;
  const SystemAddress address(scene->GetSystemAddress());
  // The third argument is the low 32 bits of the address: 0x500000007 gives 7. The assignment
  // replaces the earlier reference even when the new one is empty, and held_ then keeps its
  // entries.
  system_ = kilnstar_->GetStarSystem(address, 2, static_cast<uint32_t>(address.Value()), 0);
  if (!system_) return;
  const StarSystem::BodyMap& bodies = system_->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    BodyRenderObject* object = scene->RemoveBodyObject(node->key, this);
    // A body that has no object in the scene gets no entry in held_.
    if (object == nullptr) continue;
    if (auto* entry = held_.FindOrInsert(node->key)) entry->value = object;
  }
}

void SceneObjectHolder::ReturnBodyObjects(const GameObjectHandle& sceneObject) {
  IStarSystemScene* scene = SceneOfObject(sceneObject);
  if (scene == nullptr || held_.Count() == 0) return;
  for (const auto* node = held_.First(); node != nullptr; node = held_.Next(node)) {
    scene->AddBodyObject(node->key, node->value);
  }
}

bool SceneObjectHolder::OnAdvance(float frameTime) {
  // Subscribers receive the address of this local parameter, so the pointer is good only until Run
  // returns.
  if (!advanceHub_.IsIdle()) advanceHub_.Run(&frameTime);
  return false;
}

bool SceneObjectHolder::OnView(float frameTime) {
  if (!viewHub_.IsIdle()) viewHub_.Run(&frameTime);
  return false;
}

bool SceneObjectHolder::OnRender(const void*) { return false; }

BodyRenderObject* SceneObjectHolder::Held(uint64_t address) const {
  const auto* node = held_.Find(address);
  return node != nullptr ? node->value : nullptr;
}
