#include "src/core/cinematic/cinematic_actor.h"

#include "src/core/cinematic/cinematic_desc.h"

bool CinematicNamedActors::Resolve(const CinematicItem* item, CinematicActor** actor, bool* flag) {
  auto* node = actors_.Find(oStringA(item->ActorName()));
  if (node == nullptr) return false;
  *actor = node->value;
  *flag = true;
  return true;
}

void CinematicNamedActors::Register(const char* name, CinematicActor* actor) {
  if (name == nullptr || actor == nullptr) return;
  auto result = actors_.Insert(oStringA(name), actor);
  if (result.node != nullptr) result.node->value = actor;
}

void CinematicNamedActors::Unregister(const char* name) {
  if (name != nullptr) actors_.EraseKey(oStringA(name));
}

CinematicResolverChain::~CinematicResolverChain() {
  for (uint32_t i = resolvers_.Count(); i > 0; --i) delete resolvers_[i - 1];
  resolvers_.Clear();
  given_.DeleteAll();
}

bool CinematicResolverChain::Resolve(const CinematicItem* item, CinematicActor** actor, bool* flag) {
  for (CinematicActorResolver* resolver : resolvers_) {
    CinematicActor* found = nullptr;
    if (!resolver->Resolve(item, &found, flag)) continue;
    if (found != nullptr) {
      auto result = given_.Insert(found, resolver);
      if (result.node != nullptr) result.node->value = resolver;
    }
    *actor = found;
    return true;
  }
  return false;
}

void CinematicResolverChain::Release(CinematicActor* actor) {
  auto* node = given_.Find(actor);
  if (node == nullptr) return;
  CinematicActorResolver* resolver = node->value;
  given_.Erase(node);
  resolver->Release(actor);
}

void CinematicResolverChain::Append(CinematicActorResolver* resolver) {
  if (resolver != nullptr) resolvers_.Append(resolver);
}
