#include "engine/objects/game_object.h"

#include <algorithm>

#include "engine/objects/authority_score.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/replication_fate.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "src/core/platform/scoped_lock.h"

namespace {
class NoServices final : public ServiceFinder {
 public:
  void* FindNewest(InterfaceId) const override { return nullptr; }
};
const NoServices gNoServices;
}  // namespace

GameObject::GameObject(GameObjectSystem* system, oNetObject::Factory* factory, const GameObjectHandle& record,
                       const oStringA& name)
    : oNetObject(factory, record), system_(system), name_(name) {
  registry_.Register(InterfaceIdFor<IGameObject>(), static_cast<IGameObject*>(this));
  registry_.Register(InterfaceIdFor<MessageDispatcher>(), &dispatcher_);
}

GameObject::~GameObject() {
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (GameObject* child : children_) child->parent_ = nullptr;
}

GameObject* GameObject::FromHandle(const GameObjectHandle& handle) {
  return dynamic_cast<GameObject*>(handle.GetObject());
}

GameObjectHandle GameObject::ParentHandleOf(const GameObjectHandle& handle) {
  const GameObject* object = FromHandle(handle);
  const GameObject* parent = object != nullptr ? object->Parent() : nullptr;
  return parent != nullptr ? parent->Handle() : GameObjectHandle();
}

bool GameObject::IsDying() const { return Record() == nullptr || Record()->LifeState() == NetObjectRecord::kDying; }

bool GameObject::SetParent(GameObject* parent) {
  if (parent == parent_) return true;
  const char* refusal = nullptr;
  if (parent == this) {
    refusal = "an object cannot be its own parent";
  } else if (parent != nullptr && parent->system_ != system_) {
    refusal = "the parent belongs to another object system";
  } else {
    for (GameObject* above = parent; above != nullptr; above = above->parent_) {
      if (above == this) {
        refusal = "the parent is one of the object's descendants";
        break;
      }
    }
  }
  if (refusal != nullptr) {
    ObjectLogFormat(0, "SetParent of %s refused: %s", name_.Text(), refusal);
    return false;
  }
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  return true;
}

GameObject* GameObject::GetRoot() {
  GameObject* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return root;
}

GameObject* GameObject::FindUpwardsWithInterface(GameObject* from, InterfaceId id, const void* implementation) {
  for (GameObject* object = from; object != nullptr; object = object->parent_) {
    if (object->registry_.FindNewest(id) == implementation) return object;
  }
  return nullptr;
}

GameObject* GameObject::FindUpwardsWithInterface(GameObject* from, InterfaceId id) {
  for (GameObject* object = from; object != nullptr; object = object->parent_) {
    if (object->registry_.FindNewest(id) != nullptr) return object;
  }
  return nullptr;
}

void* GameObject::ParentsFinderImpl::FindNewest(InterfaceId id) const {
  for (const GameObject* object = owner_->parent_; object != nullptr; object = object->parent_) {
    if (void* found = object->registry_.FindNewest(id)) return found;
  }
  return owner_->system_->GlobalFinder()->FindNewest(id);
}

const ServiceFinder* GameObject::GlobalFinder() { return system_->GlobalFinder(); }

void* GameObject::ProvideInterface(InterfaceId id) const {
  if (auto* overrides =
          static_cast<IInterfaceOverrides*>(registry_.FindNewest(InterfaceIdFor<IInterfaceOverrides>()))) {
    if (void* found = overrides->FindOverride(id)) return found;
  }
  if (void* found = registry_.FindNewest(id)) return found;
  return parentsFinder_.FindNewest(id);
}

void GameObject::SetOverrides(IInterfaceOverrides* overrides) {
  registry_.Register(InterfaceIdFor<IInterfaceOverrides>(), overrides);
}

void GameObject::AddComponent(ComponentBase* component) {
  components_.push_back(component);
  component->RegisterInterfaces(registry_, false);
  if (authorityScore_ == nullptr) {
    authorityScore_ = static_cast<const IAuthorityScore*>(registry_.FindNewest(InterfaceIdFor<IAuthorityScore>()));
  }
}

oStringA GameObject::ReadinessText() const {
  oScopedLock<oSpinLock> guard(readinessLock_);
  return readinessText_;
}

void GameObject::StoreReadinessText(const oStringA& text) {
  oStringA old;
  {
    oScopedLock<oSpinLock> guard(readinessLock_);
    old = readinessText_;
    readinessText_ = text;
  }
  // The old text's buffer is released outside the lock.
}

void GameObject::FinaliseVariables() {
  if (Record()->LifeState() != NetObjectRecord::kConstructing) return;
  for (ComponentBase* component : components_) {
    component->RegisterVariables(dispatcher_);
    if (IsDying()) return;
  }
  oNetObject::FinaliseVariables();
}

void GameObject::GoLive() {
  const int32_t state = Record()->LifeState();
  if (state < NetObjectRecord::kConstructing || state >= NetObjectRecord::kAwaitingReadyToGoLive) return;
  FinaliseVariables();
  for (ComponentBase* component : components_) {
    if (IsDying()) return;
    component->OnAttached();
  }
  if (IsDying()) return;
  CompleteParents();
  oNetObject::GoLive();
  system_->EnlistAwaiting(this);
}

void GameObject::GoLiveNow() {
  active_ = true;
  for (ComponentBase* component : components_) {
    if (IsDying()) return;
    component->OnActivated();
  }
  secondary_ = true;
  for (ComponentBase* component : components_) {
    if (IsDying()) return;
    component->OnSecondaryOn();
  }
  if (!IsDying()) Record()->ReportLive();
}

void GameObject::OnReplicatedStateApplied() {
  for (ComponentBase* component : components_) component->OnVariablesReceived();
}

void GameObject::GatherChanges() {
  const int32_t role = Record() != nullptr ? Record()->GetRole() : kRoleNoCopy;
  if (role == kRoleAuthority) {
    for (ComponentBase* component : components_) component->GatherChangesAsAuthority();
  } else if (role == kRoleOwner) {
    for (ComponentBase* component : components_) component->GatherChangesAsOwner();
  }
}

int32_t GameObject::ChooseFate(int32_t reason, SessionList& sessions) {
  auto* fate = static_cast<IReplicationFate*>(registry_.FindNewest(InterfaceIdFor<IReplicationFate>()));
  return fate != nullptr ? fate->ChooseFate(reason, sessions) : 1;
}

float GameObject::GetAnnounceWeight() const {
  auto* fate = static_cast<IReplicationFate*>(registry_.FindNewest(InterfaceIdFor<IReplicationFate>()));
  return fate != nullptr ? fate->GetAnnounceWeight() : 0.0f;
}

void GameObject::OnAuthorityChanging(const oNet2::MachineHandle& machine, int32_t reason) {
  (void)machine;
  for (ComponentBase* component : components_) component->OnAuthorityChanging(reason);
}

void GameObject::OnBecameAuthority(uint32_t idLowWord) {
  (void)idLowWord;
  for (ComponentBase* component : components_) component->OnAuthorityGained();
}

void GameObject::OnLostAuthority() {
  for (ComponentBase* component : components_) component->OnAuthorityLost();
}

void GameObject::Kill(int32_t reason) {
  // Children go first; the whole teardown is the pass's.
  system_->RunPreKill(Handle());
  std::vector<GameObject*> children = children_;
  for (GameObject* child : children) child->Handle().KillObject(reason);
  teardown_ = Teardown::kRequested;
  system_->EnlistTeardown(this);
}

void GameObject::Deactivate() {
  if (!active_) return;
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) (*it)->OnDeactivated();
  for (ComponentBase* component : components_) component->OnSecondaryOff();
  active_ = false;
  secondary_ = false;
}

bool GameObject::PollPhasePair(int first, ReadinessReporter& reporter) {
  bool all = true;
  for (ComponentBase* component : components_) {
    if (!component->CheckPhase(first, reporter)) all = false;
    const bool secondDone = component->CheckPhase(first + 1, reporter);
    if (first == 1) component->SetMainThreadSynced();
    if (!secondDone) all = false;
  }
  return all;
}

void GameObject::DismantleComponents() {
  for (ComponentBase* component : components_) component->RegisterInterfaces(registry_, true);
  authorityScore_ = nullptr;
  while (!components_.empty()) {
    ComponentBase* component = components_.back();
    components_.pop_back();
    component->Destroy();
  }
  SetParent(nullptr);
}
