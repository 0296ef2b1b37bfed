/*
 * Finds a service through the activity's owner, its object's root and the root's children, and
 * logs a missing one once per notes object.
 */
#include "game/gameflow/flow_services.h"

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "src/core/text/string.h"

void* FindFlowService(IActivityOwner* owner, InterfaceId id) {
  if (owner == nullptr) return nullptr;
  // The owner's own answer wins; the children are asked in order and the first offer is taken.
  if (void* found = owner->LookupInterface(id)) return found;
  GameObject* object = owner->GetGameObject();
  if (object == nullptr) return nullptr;
  GameObject* root = object->GetRoot();
  for (const GameObject* child : root->Children()) {
    if (void* found = child->ProvideInterface(id)) return found;
  }
  return nullptr;
}

void MissingServiceNotes::Say(const char* typeName, const char* service) {
  const std::string key = std::string(typeName) + ": no " + service;
  for (const std::string& said : said_) {
    if (said == key) return;
  }
  said_.push_back(key);
  ObjectLogWrite(0, oStringA(key.c_str()));
}
