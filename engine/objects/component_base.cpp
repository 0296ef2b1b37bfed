#include "engine/objects/component_base.h"

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "src/core/platform/engine_assert.h"

ComponentBase::ComponentBase(GameObject* owner, const void* data) : owner_(owner), data_(data) {
  ownerRefs_[0] = ServiceRef(InterfaceIdFor<IGameObject>());
  ownerRefs_[1] = ServiceRef(InterfaceIdFor<MessageDispatcher>());
  if (owner_ != nullptr) {
    owner_->Resolve(ownerRefs_[0]);
    owner_->Resolve(ownerRefs_[1]);
  }
}

ComponentBase::~ComponentBase() = default;

void ComponentBase::Destroy() {
  ENGINE_ASSERT(descriptor_ != nullptr);
  descriptor_->Destroy(this);
}

int32_t ComponentBase::GetClassTypeId() const { return descriptor_ != nullptr ? descriptor_->ClassTypeId() : -1; }

uint32_t ComponentBase::GetObjectSize() const { return descriptor_ != nullptr ? descriptor_->ObjectSize() : 0; }

bool ComponentBase::CheckPhase(int phase, ReadinessReporter& reporter) {
  if (phase < 1 || phase > 4) return true;
  if (phaseDone_[phase - 1]) return true;
  bool done = false;
  switch (phase) {
    case 1:
      done = ReadinessPhase1(reporter);
      break;
    case 2:
      done = ReadinessPhase2(reporter);
      break;
    case 3:
      done = ReadinessPhase3(reporter);
      break;
    default:
      done = ReadinessPhase4(reporter);
      break;
  }
  if (done) phaseDone_[phase - 1] = true;
  return done;
}

GameObjectHandle ComponentBase::GetOwnerHandle() const {
  return owner_ != nullptr ? owner_->Handle() : GameObjectHandle();
}

void* ComponentBase::LookupInterface(InterfaceId id) const {
  return owner_ != nullptr ? owner_->ProvideInterface(id) : nullptr;
}
