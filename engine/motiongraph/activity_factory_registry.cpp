/*
 * Maps type names to factories and uses them to plan a state change and to make the activities and
 * transitions for it. BuildTransitions turns the old and new definition lists into requests, and a
 * request's name is the key by which TransitionFactoryRegistry picks the factory that builds the
 * transition. Both registries own their factories and delete them on replacement or destruction.
 * An unknown type yields null, false or an empty name.
 */
#include "engine/motiongraph/activity_factory_registry.h"

#include <cstring>
#include <new>

namespace {

// Turns a missing definition or name into "", so strcmp and the map lookups are not handed null.
const char* TypeName(const ActivityDefinition* definition) {
  const char* name = definition != nullptr ? definition->typeName.Get() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

ActivityFactoryRegistry::~ActivityFactoryRegistry() {
  for (oTreeLink* link = factories_.Begin(); link != factories_.End(); link = factories_.Next(link)) {
    delete decltype(factories_)::AsNode(link)->value;
  }
}

void ActivityFactoryRegistry::Register(const char* typeName, MotionGraphActivityFactory* factory) {
  if (typeName == nullptr || factory == nullptr) return;
  const oStringA name(typeName);
  auto result = factories_.Insert(name, factory);
  // No node holds the factory, and ownership has already passed to the registry, so it is deleted
  // here.
  if (result.node == nullptr) {
    delete factory;
    return;
  }
  // The name was already present: the node keeps its key and only the factory changes. Pointers
  // got earlier from Find dangle after this.
  if (!result.inserted) {
    delete result.node->value;
    result.node->value = factory;
  }
}

MotionGraphActivityFactory* ActivityFactoryRegistry::Find(const char* typeName) const {
  auto* node = factories_.Find(oStringA(typeName != nullptr ? typeName : ""));
  return node != nullptr ? node->value : nullptr;
}

MotionGraphActivity* ActivityFactoryRegistry::CreateActivity(const ActivityDefinition* definition) {
  MotionGraphActivityFactory* factory = Find(TypeName(definition));
  return factory != nullptr ? factory->Create(definition) : nullptr;
}

bool ActivityFactoryRegistry::CanContinue(const ActivityDefinition* definition) const {
  MotionGraphActivityFactory* factory = Find(TypeName(definition));
  return factory != nullptr && factory->CanContinue(definition);
}

// Only the old type's factory is asked; name is written on success alone and may be null.
bool ActivityFactoryRegistry::SameKindTransition(const ActivityDefinition* from, const ActivityDefinition* to,
                                                 oStringA* name) const {
  MotionGraphActivityFactory* factory = Find(TypeName(from));
  if (factory == nullptr || !factory->CanSmooth(from, to)) return false;
  if (name != nullptr) *name = factory->SameKindTransition();
  return true;
}

oStringA ActivityFactoryRegistry::DefaultTransitionName(const ActivityDefinition* definition) const {
  MotionGraphActivityFactory* factory = Find(TypeName(definition));
  return factory != nullptr ? factory->DefaultTransition() : oStringA();
}

void ActivityFactoryRegistry::BuildTransitions(const oArray<const ActivityDefinition*>& sources,
                                               const oArray<const ActivityDefinition*>& products,
                                               oArray<TransitionRequest*>& out) {
  // Worked on as copies, because matched entries are erased while the caller's lists stay intact.
  oArray<const ActivityDefinition*> olds = sources;
  oArray<const ActivityDefinition*> news = products;

  // Pairing: each old definition with the first new one that matches.
  for (uint32_t o = 0; o < olds.Count();) {
    const ActivityDefinition* from = olds[o];
    bool matched = false;
    for (uint32_t n = 0; n < news.Count() && !matched; ++n) {
      const ActivityDefinition* to = news[n];
      // The same definition on both sides is consumed without a request when its type can
      // continue. If it cannot, the branch below may still smooth it into itself.
      if (from == to && CanContinue(from)) {
        matched = true;
      } else if (std::strcmp(TypeName(from), TypeName(to)) == 0) {
        oStringA name;
        if (SameKindTransition(from, to, &name)) {
          auto* request = new (std::nothrow) TransitionRequest();
          if (request != nullptr) {
            request->oldDefinitions.Append(from);
            request->newDefinitions.Append(to);
            request->name = name;
            out.Append(request);
          }
          matched = true;
        }
      }
      if (matched) news.EraseAt(n);
    }
    if (matched) {
      // Erasing brings the next candidate to index o or ends the list, so o advances only when
      // nothing matched.
      olds.EraseAt(o);
    } else {
      ++o;
    }
  }

  // Grouping: what is left goes by default transition name, old first.
  while (!olds.IsEmpty() || !news.IsEmpty()) {
    // The first entry left names the group and always matches itself, so each round shrinks the
    // lists. With old A (Fade), B (Cut) and new C (Fade), the requests are Fade {A} to {C}, then
    // Cut {B} to nothing.
    const oStringA name = DefaultTransitionName(!olds.IsEmpty() ? olds[0] : news[0]);
    auto* request = new (std::nothrow) TransitionRequest();
    if (request == nullptr) return;
    request->name = name;
    for (uint32_t i = 0; i < olds.Count();) {
      if (DefaultTransitionName(olds[i]).CompareCString(name.Text()) == 0) {
        request->oldDefinitions.Append(olds[i]);
        olds.EraseAt(i);
      } else {
        ++i;
      }
    }
    for (uint32_t i = 0; i < news.Count();) {
      if (DefaultTransitionName(news[i]).CompareCString(name.Text()) == 0) {
        request->newDefinitions.Append(news[i]);
        news.EraseAt(i);
      } else {
        ++i;
      }
    }
    out.Append(request);
  }
}

TransitionFactoryRegistry::~TransitionFactoryRegistry() {
  for (oTreeLink* link = factories_.Begin(); link != factories_.End(); link = factories_.Next(link)) {
    delete decltype(factories_)::AsNode(link)->value;
  }
}

void TransitionFactoryRegistry::Register(const char* name, MotionGraphTransitionFactory* factory) {
  if (name == nullptr || factory == nullptr) return;
  auto result = factories_.Insert(oStringA(name), factory);
  if (result.node == nullptr) {
    delete factory;
    return;
  }
  if (!result.inserted) {
    delete result.node->value;
    result.node->value = factory;
  }
}

MotionGraphTransition* TransitionFactoryRegistry::CreateTransition(TransitionRequest* request,
                                                                   const MotionGraphDefinition* graph) {
  // Definitions of unknown types are grouped under the empty name, which ends here without a
  // transition.
  if (request == nullptr || request->name.IsEmpty()) return nullptr;
  auto* node = factories_.Find(request->name);
  return node != nullptr ? node->value->Create(request, graph) : nullptr;
}
