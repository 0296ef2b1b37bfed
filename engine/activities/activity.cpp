#include "engine/activities/activity.h"

#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"

GameObject* ComponentActivityOwner::GetGameObject() const {
  return component_ != nullptr ? component_->GetGameObject() : nullptr;
}

void* ComponentActivityOwner::LookupInterface(InterfaceId id) const {
  return component_ != nullptr ? component_->LookupInterface(id) : nullptr;
}

Activity::Activity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : owner_(owner), block_(block), words_(block != nullptr ? words : 0) {}

void Activity::Destroy() {
  if (factory_ != nullptr) {
    factory_->Destroy(this);
  } else {
    delete this;
  }
}

const char* Activity::TypeName() const { return factory_ != nullptr ? factory_->ClassName() : "Activity"; }

float Activity::ParamFloat(uint32_t n) const {
  const uint32_t bits = Param(n);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

const StateRecord* Activity::ParamState(uint32_t n) const { return Ptr32<StateRecord>::FromOffset(Param(n)).Get(); }

ActivityFactory* FindActivityFactory(uint32_t classKey) {
  return static_cast<ActivityFactory*>(FactoryRegistry::Find(gActivityFactoryRegistry, classKey));
}
