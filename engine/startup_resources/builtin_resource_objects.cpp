/*
 * Hands lazily created shared objects to node slots and counts, per kind and group, the references
 * taken. Fills go through one helper that gets the object, adds a reference, raises the count and
 * sets the slot. Release works backwards from the pointer found in the slot, so it needs the
 * matching count to be above zero. Both report to the observer last, outside the lock.
 */
#include "engine/startup_resources/builtin_resource_objects.h"

#include <cstring>
#include <mutex>

#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/text/string.h"

namespace {

// Indexed by Kind, so the order must follow the enum.
const char* const kKindNames[BuiltinResourceObjects::kKinds] = {"InputBindings", "ItemDatabase0", "ItemDatabase1",
                                                                "ItemDatabase2"};

struct Builtins {
  std::mutex lock;
  ResourceObject* objects[BuiltinResourceObjects::kKinds] = {};
  // Indexed by kind, then group; Release relies on it to refuse a slot whose group has no counted
  // fill.
  uint32_t held[BuiltinResourceObjects::kKinds][2] = {};
  BuiltinResourceObjects::Observer observer = nullptr;
  void* user = nullptr;
};

// The heap instance is never deleted, so it stays usable while other statics are being destroyed
// at exit.
Builtins& State() {
  static Builtins* builtins = new Builtins();
  return *builtins;
}

void Tell(const char* what, uint32_t group, uint32_t slot, uint32_t kind) {
  Builtins& s = State();
  if (s.observer == nullptr) return;
  const oStringA line = oStringA::FromFormat("%s %u %u %s %s", what, group, slot, kKindNames[kind],
                                             BuiltinResourceObjects::OwnerTag(group));
  s.observer(line.Text(), s.user);
}

void Fill(uint32_t kind, ResourceOverlayNode* node, uint32_t group, uint32_t slot) {
  if (node == nullptr || group > 1 || kind >= BuiltinResourceObjects::kKinds) return;
  // Object takes the same non-recursive mutex, so it must return before the lock below is taken.
  ResourceObject* object = BuiltinResourceObjects::Object(static_cast<BuiltinResourceObjects::Kind>(kind));
  object->AddRef();
  {
    std::lock_guard<std::mutex> guard(State().lock);
    ++State().held[kind][group];
  }
  node->SetSlot(slot, object);
  Tell("fill", group, slot, kind);
}

}  // namespace

const char* BuiltinResourceObjects::OwnerTag(uint32_t group) {
  if (group == 0) return "StellarResourceManager";
  if (group == 1) return "StellarResourceManager(2)";
  return nullptr;
}

ResourceObject* BuiltinResourceObjects::Object(Kind kind) {
  if (kind >= kKinds) return nullptr;
  Builtins& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.objects[kind] == nullptr) s.objects[kind] = new ResourceObject();
  return s.objects[kind];
}

uint32_t BuiltinResourceObjects::HeldBy(Kind kind, const char* ownerTag) {
  if (kind >= kKinds || ownerTag == nullptr) return 0;
  Builtins& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  for (uint32_t group = 0; group < 2; ++group) {
    // OwnerTag is non-null for groups 0 and 1, which strcmp requires.
    if (std::strcmp(ownerTag, OwnerTag(group)) == 0) return s.held[kind][group];
  }
  return 0;
}

void BuiltinResourceObjects::FillInputBindings(ResourceOverlayNode* node, uint32_t group, uint32_t slot) {
  Fill(kInputBindings, node, group, slot);
}

void BuiltinResourceObjects::FillItemDatabase(uint32_t which, ResourceOverlayNode* node, uint32_t group,
                                              uint32_t slot) {
  // Checked before the addition because a huge value would wrap: 0xFFFFFFFF + 1 gives 0, the input
  // bindings. A value of 2 gives kind 3.
  if (which < 3) Fill(kItemDatabase0 + which, node, group, slot);
}

void BuiltinResourceObjects::Release(ResourceOverlayNode* node, uint32_t group, uint32_t slot) {
  if (node == nullptr || group > 1) return;
  ResourceObject* member = node->Slot(slot);
  // kKinds means no match; the slot then keeps its content and no count changes.
  uint32_t kind = kKinds;
  Builtins& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (uint32_t k = 0; k < kKinds; ++k) {
      if (member != nullptr && s.objects[k] == member && s.held[k][group] > 0) kind = k;
    }
    if (kind == kKinds) return;
    --s.held[kind][group];
  }
  node->SetSlot(slot, nullptr);
  member->Release();
  Tell("release", group, slot, kind);
}

void BuiltinResourceObjects::SetObserver(Observer observer, void* user) {
  Builtins& s = State();
  s.observer = observer;
  s.user = user;
}
