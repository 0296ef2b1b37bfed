// An owner for AI command tests: it answers the interfaces a test gives it
// by id, names an arena block as its activities' data and may stand for a
// game object.
#pragma once

#include <map>

#include "engine/activities/activity_owner.h"
#include "engine/objects/interface_names.h"

namespace ai_test {

class FakeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override {
    const auto found = interfaces.find(id);
    return found != interfaces.end() ? found->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }

  template <class I>
  void Offer(I* implementation) {
    interfaces[InterfaceIdFor<I>()] = implementation;
  }
  void OfferId(InterfaceId id, void* implementation) { interfaces[id] = implementation; }

  std::map<InterfaceId, void*> interfaces;
  GameObject* object = nullptr;
  ActivityDataSpan span;
};

}  // namespace ai_test
