#include "src/core/cinematic/cinematic_action.h"

void CinematicActionFactories::Set(const char* name, CinematicActionFactory factory) {
  if (name == nullptr) return;
  auto result = map_.Insert(oStringA(name), factory);
  if (result.node != nullptr) result.node->value = factory;
}

CinematicAction* CinematicActionFactories::Create(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto* node = map_.Find(oStringA(name));
  if (node == nullptr || node->value.create == nullptr) return nullptr;
  return node->value.create(node->value.user, name);
}
