#include "engine/objects/object_action_registry.h"

#include <cstring>

float ObjectActionParameters::Float(uint32_t index) const {
  const uint32_t bits = Word(index);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool ObjectActionRegistry::Register(uint32_t key, IObjectAction* action) {
  if (action == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return actions_.emplace(key, action).second;
}

void ObjectActionRegistry::Unregister(uint32_t key, const IObjectAction* action) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = actions_.find(key);
  if (it != actions_.end() && it->second == action) actions_.erase(it);
}

IObjectAction* ObjectActionRegistry::Find(uint32_t key) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = actions_.find(key);
  return it != actions_.end() ? it->second : nullptr;
}

bool ObjectActionRegistry::Run(uint32_t key, const GameObjectHandle& target,
                               const ObjectActionParameters& parameters) const {
  IObjectAction* action = Find(key);
  if (action == nullptr) return false;
  action->Run(target, parameters);
  return true;
}

ObjectActionRegistry& GlobalObjectActions() {
  static ObjectActionRegistry registry;
  return registry;
}
