#include "game/effects/effect_factory.h"

#include <algorithm>

#include "engine/objects/readiness_reporter.h"

const UpdatePass<EffectFactoryComponent, &EffectFactoryComponent::slot_, float, &EffectFactoryComponent::Update>
    EffectFactoryComponent::kPass;

// ---- instance

EffectInstance::EffectInstance(EffectFactoryComponent* owner, IActivityOwner* activities, SubscriberHub* hub,
                               const char* name, const oSymbol& itemName, int32_t* creatorCount)
    : owner_(owner), container_(activities, hub, name, itemName), creatorCount_(creatorCount) {
  if (creatorCount_ != nullptr) ++*creatorCount_;
}

EffectInstance::~EffectInstance() {
  if (creatorCount_ != nullptr) --*creatorCount_;
}

void EffectInstance::Release() {
  if (--count_ > 0) return;
  if (owner_ != nullptr) {
    owner_->Release(this);
  } else {
    delete this;
  }
}

void EffectInstance::Attach(EffectTransformDriver* driver, EffectTargetLink* target, bool ownerFlag) {
  driver_.reset(driver);
  ownerFlag_ = ownerFlag;
  link_.reset(target != nullptr ? target : new EmptyTargetLink);
}

SharedTransform* EffectInstance::Launch(const oMatrix44& matrix, EffectTargetLink* target) {
  auto* shared = new SharedTransform(matrix);
  shared->AddRef();  // the launcher's
  Attach(new SharedTransformDriver(shared), target, false);
  container_.StartAll();
  return shared;
}

void EffectInstance::LaunchStatic(const oMatrix44& matrix, EffectTargetLink* target) {
  Attach(new StaticTransformDriver(matrix), target, false);
  container_.StartAll();
}

void EffectInstance::Stop() {
  if (stopped_) return;
  stopped_ = true;
  container_.StopAll();
  if (link_ != nullptr) link_->Stop();
}

// ---- factory

EffectFactoryComponent::EffectFactoryComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), hub_(&gFrameUpdateHub) {}

EffectFactoryComponent::~EffectFactoryComponent() {
  SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  for (EffectInstance* i : unreferenced_) delete i;
  // Instances still held elsewhere no longer have a factory to return to.
  for (EffectInstance* i : active_) i->owner_ = nullptr;
}

void EffectFactoryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IEffectFactory>(registry, this, clearing);
}

void EffectFactoryComponent::OnAttached() { SubscriberSlot::SubscribeHub(slot_, *hub_, kPass); }

void EffectFactoryComponent::OnDeactivated() {
  for (EffectInstance* i : active_) i->Stop();
  for (EffectInstance* i : unreferenced_) i->Stop();
}

EffectInstance* EffectFactoryComponent::CreateInstance(const Ptr32<const uint32_t>* definitions, uint32_t count,
                                                       const uint8_t* data, size_t bytes, int32_t* creatorCount) {
  auto* instance = new EffectInstance(this, &activityOwner_, hub_, "", oSymbol(), creatorCount);
  instance->Container().Begin(definitions, count, data, bytes);
  active_.push_back(instance);
  instance->AddRef();
  return instance;
}

EffectInstance* EffectFactoryComponent::CreateNamedInstance(const char* itemName, const char* containerName) {
  names_.push_back(std::make_unique<oStringA>(containerName != nullptr ? containerName : ""));
  auto* instance = new EffectInstance(this, &activityOwner_, hub_, names_.back()->Text(),
                                      itemName != nullptr ? oSymbol(oStringA(itemName)) : oSymbol(), nullptr);
  active_.push_back(instance);
  instance->AddRef();
  return instance;
}

namespace effect_factory {
template <class List>
EffectInstance* FindByContainer(const List& list, const ToggleableActivityContainer* container) {
  for (EffectInstance* i : list) {
    if (&i->Container() == container) return i;
  }
  return nullptr;
}
}  // namespace effect_factory

EffectTransformDriver* EffectFactoryComponent::GetTransformDriver(const ToggleableActivityContainer* c) const {
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  if (i == nullptr) i = effect_factory::FindByContainer(unreferenced_, c);
  return i != nullptr ? i->Driver() : nullptr;
}

bool EffectFactoryComponent::GetOwnerFlag(const ToggleableActivityContainer* c) const {
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  if (i == nullptr) i = effect_factory::FindByContainer(unreferenced_, c);
  return i != nullptr && i->OwnerFlag();
}

EffectTargetLink* EffectFactoryComponent::GetTargetLink(const ToggleableActivityContainer* c) const {
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  return i != nullptr ? i->Link() : nullptr;
}

void EffectFactoryComponent::DestroyInstance(EffectInstance* instance) { delete instance; }

void EffectFactoryComponent::Release(EffectInstance* instance) {
  auto it = std::find(active_.begin(), active_.end(), instance);
  if (it != active_.end()) active_.erase(it);
  if (!instance->IsStopped() && instance->IsFinished() &&
      instance->Container().GetState() == UpdateListActivityContainer::kRunning) {
    instance->Stop();
  }
  if (instance->Container().GetState() == UpdateListActivityContainer::kStopped) {
    DestroyInstance(instance);
    return;
  }
  unreferenced_.push_back(instance);
}

void EffectFactoryComponent::Finish() {
  for (size_t k = unreferenced_.size(); k-- > 0;) {
    EffectInstance* i = unreferenced_[k];
    if (!i->IsStopped() && i->IsFinished() && i->Container().GetState() == UpdateListActivityContainer::kRunning) {
      i->Stop();
    }
    if (i->Container().GetState() == UpdateListActivityContainer::kStopped) {
      DestroyInstance(i);
      unreferenced_.erase(unreferenced_.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  unreferenced_.shrink_to_fit();
}

bool EffectFactoryComponent::Update(float dt) {
  Finish();
  for (auto* list : {&active_, &unreferenced_}) {
    for (EffectInstance* i : *list) {
      EffectTransformDriver* driver = i->Driver();
      if (driver == nullptr) continue;
      driver->Advance(dt);
      if (i->Link() != nullptr) i->Link()->SetTransform(*driver->GetTransform());
    }
  }
  return false;
}

bool EffectFactoryComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  Finish();
  if (!unreferenced_.empty()) return reporter.AppendListWait("m_unreferencedElements", unreferenced_);
  if (!active_.empty()) return reporter.AppendArrayWait("m_activeElements", active_);
  return true;
}
