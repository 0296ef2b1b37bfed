/*
 * Creates effect instances and audio pairings, moves them every frame and destroys them when
 * nobody holds them and they have stopped. An instance starts in active_; its last Release brings
 * it back here, where it is deleted at once if its container has stopped or else parked in
 * unreferenced_ until Finish collects it. Update advances each instance's transform driver and
 * passes the result to its target link. Activities are matched to their instance by the address of
 * its container. Pairings run in a separate pass that copies a driver's transform to an audio
 * object.
 */
#include "game/effects/effect_factory.h"

#include <algorithm>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"

// The same pass constant must be used to subscribe and to unsubscribe a slot; this one ties slot_
// to Update.
const UpdatePass<EffectFactoryComponent, &EffectFactoryComponent::slot_, float, &EffectFactoryComponent::Update>
    EffectFactoryComponent::kPass;
const UpdatePass<EffectFactoryComponent, &EffectFactoryComponent::pairingSlot_, float,
                 &EffectFactoryComponent::UpdatePairings>
    EffectFactoryComponent::kPairingPass;

// ---- instance

EffectInstance::EffectInstance(EffectFactoryComponent* owner, IActivityOwner* activities, SubscriberHub* hub,
                               const char* name, const oSymbol& itemName, int32_t* creatorCount)
    : owner_(owner), container_(activities, hub, name, itemName), creatorCount_(creatorCount) {
  // Counts living instances, not references. The counter must outlive the instance, because the
  // destructor lowers it again.
  if (creatorCount_ != nullptr) ++*creatorCount_;
}

EffectInstance::~EffectInstance() {
  if (creatorCount_ != nullptr) --*creatorCount_;
}

// The last reference does not always delete: the factory may keep the instance while its
// activities wind down. Without a factory the instance deletes itself. Either way the caller must
// not touch it afterwards.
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
  // Takes over both pointers. A null target is replaced by an empty link, so after Attach the link
  // is not null; before it, both driver and link may be, which is why Stop and Update test them.
  link_.reset(target != nullptr ? target : new EmptyTargetLink);
}

SharedTransform* EffectInstance::Launch(const oMatrix44& matrix, EffectTargetLink* target) {
  auto* shared = new SharedTransform(matrix);
  shared->AddRef();  // the launcher's
  // Attached before StartAll, so that an activity asking for its transform driver while starting
  // already finds one.
  Attach(new SharedTransformDriver(shared), target, false);
  container_.StartAll();
  return shared;
}

// Unlike Launch, gives the caller no shared transform to move the effect with.
void EffectInstance::LaunchStatic(const oMatrix44& matrix, EffectTargetLink* target) {
  Attach(new StaticTransformDriver(matrix), target, false);
  container_.StartAll();
}

void EffectInstance::Stop() {
  if (stopped_) return;
  // Set before the calls below, so a Stop made from inside them returns at once.
  stopped_ = true;
  container_.StopAll();
  if (link_ != nullptr) link_->Stop();
}

// ---- factory

EffectFactoryComponent::EffectFactoryComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), hub_(&gFrameUpdateHub) {
  audio_ = LookupInterface<IAudioService>();
  // May be null; the subscriptions of the pairing pass are then skipped.
  pairingHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
}

// Unsubscribes first so that no pass runs over lists being torn down. Instances that nobody holds
// are deleted here; held ones lose their owner_ and delete themselves on their last Release.
EffectFactoryComponent::~EffectFactoryComponent() {
  SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  if (pairingHub_ != nullptr) SubscriberSlot::UnsubscribeHub(pairingSlot_, *pairingHub_, kPairingPass);
  for (VfxAudioPairing* p : pairings_) p->Orphan();
  for (EffectInstance* i : unreferenced_) delete i;
  // Instances still held elsewhere no longer have a factory to return to.
  for (EffectInstance* i : active_) i->owner_ = nullptr;
}

void EffectFactoryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IEffectFactory>(registry, this, clearing);
  RegisterInterface<IVFXAudioFactory>(registry, this, clearing);
}

void EffectFactoryComponent::OnAttached() { SubscriberSlot::SubscribeHub(slot_, *hub_, kPass); }

// Pairings are updated only between activation and deactivation, whereas Update stays subscribed
// from OnAttached until the destructor.
void EffectFactoryComponent::OnActivated() {
  if (pairingHub_ != nullptr) SubscriberSlot::SubscribeHub(pairingSlot_, *pairingHub_, kPairingPass);
}

void EffectFactoryComponent::OnDeactivated() {
  if (pairingHub_ != nullptr) SubscriberSlot::UnsubscribeHub(pairingSlot_, *pairingHub_, kPairingPass);
  // Stopping leaves the instances in their lists: holders still have to release theirs, and Update
  // goes on collecting the released ones.
  for (EffectInstance* i : active_) i->Stop();
  for (EffectInstance* i : unreferenced_) i->Stop();
}

EffectInstance* EffectFactoryComponent::CreateInstance(const Ptr32<const uint32_t>* definitions, uint32_t count,
                                                       const uint8_t* data, size_t bytes, int32_t* creatorCount) {
  auto* instance = new EffectInstance(this, &activityOwner_, hub_, "", oSymbol(), creatorCount);
  instance->Container().Begin(definitions, count, data, bytes);
  active_.push_back(instance);
  // This is the caller's reference, to be given back with Release.
  instance->AddRef();
  return instance;
}

EffectInstance* EffectFactoryComponent::CreateNamedInstance(const char* itemName, const char* containerName) {
  // The container is given a pointer to this text. Holding each string by unique_ptr keeps it in
  // place when names_ grows.
  names_.push_back(std::make_unique<oStringA>(containerName != nullptr ? containerName : ""));
  // No definitions are begun here and no creator is counted; the caller has to set up the
  // container itself.
  auto* instance = new EffectInstance(this, &activityOwner_, hub_, names_.back()->Text(),
                                      itemName != nullptr ? oSymbol(oStringA(itemName)) : oSymbol(), nullptr);
  active_.push_back(instance);
  instance->AddRef();
  return instance;
}

namespace effect_factory {
template <class List>
EffectInstance* FindByContainer(const List& list, const ToggleableActivityContainer* container) {
  // Compares addresses only, so a container that belongs to no instance, or a null one, simply
  // finds nothing.
  for (EffectInstance* i : list) {
    if (&i->Container() == container) return i;
  }
  return nullptr;
}
}  // namespace effect_factory

EffectTransformDriver* EffectFactoryComponent::GetTransformDriver(const ToggleableActivityContainer* c) const {
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  if (i == nullptr) i = effect_factory::FindByContainer(unreferenced_, c);
  // A matching instance ends the search even when its driver is still null; the registered drivers
  // serve containers outside any instance.
  if (i != nullptr) return i->Driver();
  for (const auto& entry : containerDrivers_) {
    if (entry.first == c) return entry.second.get();
  }
  return nullptr;
}

void EffectFactoryComponent::AddContainerDriver(const ToggleableActivityContainer* c,
                                                std::unique_ptr<EffectTransformDriver> driver) {
  if (c == nullptr || driver == nullptr) return;
  for (auto& entry : containerDrivers_) {
    if (entry.first == c) {
      // One driver per container: a second registration destroys the first driver.
      entry.second = std::move(driver);
      return;
    }
  }
  containerDrivers_.emplace_back(c, std::move(driver));
}

void EffectFactoryComponent::RemoveContainerDriver(const ToggleableActivityContainer* c) {
  for (size_t i = 0; i < containerDrivers_.size(); ++i) {
    if (containerDrivers_[i].first != c) continue;
    containerDrivers_.erase(containerDrivers_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool EffectFactoryComponent::GetOwnerFlag(const ToggleableActivityContainer* c) const {
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  if (i == nullptr) i = effect_factory::FindByContainer(unreferenced_, c);
  // A container without an instance counts as not flagged.
  return i != nullptr && i->OwnerFlag();
}

EffectTargetLink* EffectFactoryComponent::GetTargetLink(const ToggleableActivityContainer* c) const {
  // Only active instances are searched, so the link is no longer handed out after the last
  // Release.
  EffectInstance* i = effect_factory::FindByContainer(active_, c);
  return i != nullptr ? i->Link() : nullptr;
}

void EffectFactoryComponent::DestroyInstance(EffectInstance* instance) { delete instance; }

void EffectFactoryComponent::Release(EffectInstance* instance) {
  auto it = std::find(active_.begin(), active_.end(), instance);
  if (it != active_.end()) active_.erase(it);
  // An effect that has run out by itself is still in the running state and needs a Stop to reach
  // the stopped one. An unfinished effect is left to play on.
  if (!instance->IsStopped() && instance->IsFinished() &&
      instance->Container().GetState() == UpdateListActivityContainer::kRunning) {
    instance->Stop();
  }
  if (instance->Container().GetState() == UpdateListActivityContainer::kStopped) {
    DestroyInstance(instance);
    return;
  }
  // Still running or winding down: Finish looks at it again on each Update.
  unreferenced_.push_back(instance);
}

void EffectFactoryComponent::Finish() {
  // Walks from the back so that erasing entry k shifts only entries already visited: with three
  // entries, erasing 2 leaves 1 and 0 in place.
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
  // Collecting first means that no destroyed instance is advanced below.
  Finish();
  for (auto* list : {&active_, &unreferenced_}) {
    for (EffectInstance* i : *list) {
      EffectTransformDriver* driver = i->Driver();
      if (driver == nullptr) continue;
      // Advance comes before SetTransform so the link receives this frame's transform, not the
      // last one's. Released instances are moved too, until they are collected.
      driver->Advance(dt);
      if (i->Link() != nullptr) i->Link()->SetTransform(*driver->GetTransform());
    }
  }
  return false;
}

bool EffectFactoryComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  // Collects once more so that instances which have just stopped do not hold up the answer. Active
  // instances are reported only when no released one is left.
  Finish();
  if (!unreferenced_.empty()) return reporter.AppendListWait("m_unreferencedElements", unreferenced_);
  if (!active_.empty()) return reporter.AppendArrayWait("m_activeElements", active_);
  return true;
}

// ---- audio pairings

VfxAudioPairing::VfxAudioPairing(EffectFactoryComponent* owner, const EffectTransformDriver* driver,
                                 AudioObject* object, float seconds, bool ownerFlag)
    : owner_(owner), driver_(driver), object_(object), timer_(seconds), timed_(seconds > 0.0f), ownerFlag_(ownerFlag) {}

VfxAudioPairing::~VfxAudioPairing() {
  if (object_ != nullptr) object_->Release();
}

void VfxAudioPairing::Release() {
  if (--uses_ > 0) return;
  // Leaves the factory's list before the delete, so UpdatePairings cannot reach a dead pairing.
  if (owner_ != nullptr) owner_->RemovePairing(this);
  delete this;
}

void VfxAudioPairing::Update(float dt) {
  if (driver_ == nullptr || object_ == nullptr) return;
  const oMatrix44& m = *driver_->GetTransform();
  // The old position must be read before SetPosition overwrites it, or the velocity would come out
  // as zero. A move of 0.5 along x in 0.05 seconds gives 10; a dt of zero gives zero velocity
  // instead of a division by zero, and the position is still set.
  const oVector4 moved = m.translation - object_->Position();
  const float x = dt != 0.0f ? moved.Lane(0) / dt : 0.0f;
  const float y = dt != 0.0f ? moved.Lane(1) / dt : 0.0f;
  const float z = dt != 0.0f ? moved.Lane(2) / dt : 0.0f;
  object_->SetVelocity(oVector4(x, y, z, 0.0f));
  object_->SetPosition(m);
  // Stops counting once at or below zero, so it can end slightly negative: 0.25 less a dt of 0.5
  // stays at -0.25.
  if (timed_ && timer_ > 0.0f) timer_ -= dt;
}

// Null without an audio service or when no audio object is made. The driver is looked up once,
// here: if there is none yet, the pairing exists but its Update does nothing.
VfxAudioPairing* EffectFactoryComponent::CreatePairing(const ToggleableActivityContainer* container) {
  if (audio_ == nullptr) return nullptr;
  AudioObject* object = audio_->CreateAudioObject("vfx", kPairingFlags);
  if (object == nullptr) return nullptr;
  auto* pairing = new VfxAudioPairing(this, GetTransformDriver(container), object, 0.0f, false);
  pairings_.push_back(pairing);
  pairing->AddRef();
  return pairing;
}

VfxAudioPairing* EffectFactoryComponent::CreateTimedPairing(const ToggleableActivityContainer* container,
                                                            float seconds) {
  if (audio_ == nullptr) return nullptr;
  AudioObject* object = audio_->CreateAudioObject("vfx", kTimedPairingFlags);
  if (object == nullptr) return nullptr;
  // Differs from CreatePairing in the object's flags, the running time and the owner flag taken
  // from the container's instance.
  auto* pairing = new VfxAudioPairing(this, GetTransformDriver(container), object, seconds, GetOwnerFlag(container));
  pairings_.push_back(pairing);
  pairing->AddRef();
  return pairing;
}

// Fills the gap with the last entry, so the order of pairings is not kept. A pairing that is not
// in the list is ignored.
void EffectFactoryComponent::RemovePairing(VfxAudioPairing* pairing) {
  auto it = std::find(pairings_.begin(), pairings_.end(), pairing);
  if (it == pairings_.end()) return;
  *it = pairings_.back();
  pairings_.pop_back();
}

bool EffectFactoryComponent::UpdatePairings(float dt) {
  for (VfxAudioPairing* p : pairings_) p->Update(dt);
  return false;
}
