/*
 * Gives an object two debug layout roots and a maker of further layout nodes, and registers the
 * module's component and activity types. The constructor makes the roots without descriptions, and
 * OnAttached then points them at records inside the component's data block. Nodes are shared by
 * counted references, so one that a caller still holds outlives the service.
 */
#include "engine/devtools/debug_message_service.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"

DebugMessageService::DebugMessageService(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (int i = 0; i < 2; ++i) {
    roots_[i] = DebugRef<DebugLayoutNode>(new DebugLayoutNode());
    roots_[i]->growsUp = i == 0;
  }
}

DebugMessageService::~DebugMessageService() {
  // Drops only the service's own references; a made node nested in a root stays alive until that
  // root lets it go too.
  made_.clear();
  roots_[1].Reset();
  roots_[0].Reset();
}

void DebugMessageService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDebugMessages>(registry, this, clearing);
}

void DebugMessageService::OnAttached() {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  for (int i = 0; i < 2; ++i) {
    const uint32_t at = kRootDescriptions[i];
    // The whole 20-byte record must fit: root 0 needs 28 bytes and root 1 needs 48, so a 40-byte
    // block describes root 0 only.
    if (bytes == nullptr || DataBytes() < at + sizeof(DebugLayoutDesc)) continue;
    roots_[i]->description = reinterpret_cast<const DebugLayoutDesc*>(bytes + at);
    // The description's tables and names lie in the component's data.
    roots_[i]->dataSpan = DebugDataSpan{bytes, DataBytes()};
  }
}

DebugRef<DebugLayoutNode> DebugMessageService::GetRoot(int32_t index) {
  return index == 0 || index == 1 ? roots_[index] : DebugRef<DebugLayoutNode>();
}

DebugRef<DebugLayoutNode> DebugMessageService::CreateLayoutNode(const DebugLayoutDesc* description) {
  DebugRef<DebugLayoutNode> node(new (std::nothrow) DebugLayoutNode());
  if (!node) return node;
  // Held by pointer, so the description must outlive its use by the node; dataSpan stays empty, as
  // for a description made by code.
  node->description = description;
  // This reference keeps the node alive after the caller drops its own.
  made_.push_back(node);
  return node;
}

void DebugConsoleStub::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShellConsole>(registry, this, clearing);
}

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterDebugMessageTypes() {
  if (!Types().Start()) return;
  Types().Own(new (std::nothrow)
                  ActivityType<DrawDebugMessage>(DrawDebugMessage::kClassName, DrawDebugMessage::kPoolElements,
                                                 FixedPool::kUnlimitedBlocks, DrawDebugMessage::kClassKey));
  Types().Own(new (std::nothrow) ComponentType<DebugMessageService>(
      DebugMessageService::kClassName, DebugMessageService::kPoolElements, FixedPool::kUnlimitedBlocks,
      DebugMessageService::kClassKey));
  Types().Own(new (std::nothrow)
                  ComponentType<DebugConsoleStub>(DebugConsoleStub::kClassName, DebugConsoleStub::kPoolElements,
                                                  FixedPool::kUnlimitedBlocks, DebugConsoleStub::kClassKey));
}

void UnregisterDebugMessageTypes() { Types().Stop(); }

bool AreDebugMessageTypesRegistered() { return Types().IsStarted(); }
