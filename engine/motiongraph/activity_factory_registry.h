// The factories that make activities and transitions by type name, and the
// rule that plans a state change: which activities continue, which pairs of
// the same kind are smoothed, and which groups cross-fade
// (ActivityFactoryRegistry::BuildTransitions, the runtime's transition
// request provider).
//
// Registries are built at set-up on the owner's thread and only read
// afterwards (the apply pass, main game thread). Registering a name again
// replaces and destroys the earlier factory.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "src/core/containers/tree_map.h"
#include "src/core/text/string.h"

// One activity type.
class MotionGraphActivityFactory {
 public:
  MotionGraphActivityFactory(const char* defaultTransition, const char* sameKindTransition)
      : defaultTransition_(defaultTransition), sameKindTransition_(sameKindTransition) {}
  virtual ~MotionGraphActivityFactory() = default;
  MotionGraphActivityFactory(const MotionGraphActivityFactory&) = delete;
  MotionGraphActivityFactory& operator=(const MotionGraphActivityFactory&) = delete;

  virtual MotionGraphActivity* Create(const ActivityDefinition* definition) = 0;
  virtual bool CanSmooth(const ActivityDefinition* /*from*/, const ActivityDefinition* /*to*/) const { return false; }
  virtual bool CanContinue(const ActivityDefinition* /*definition*/) const { return true; }

  const oStringA& DefaultTransition() const { return defaultTransition_; }
  const oStringA& SameKindTransition() const { return sameKindTransition_; }

 private:
  oStringA defaultTransition_;
  oStringA sameKindTransition_;
};

class ActivityFactoryRegistry : public ActivityCreator, public TransitionRequestProvider {
 public:
  ActivityFactoryRegistry() = default;
  ~ActivityFactoryRegistry() override;
  ActivityFactoryRegistry(const ActivityFactoryRegistry&) = delete;
  ActivityFactoryRegistry& operator=(const ActivityFactoryRegistry&) = delete;

  // Takes the factory (null is ignored).
  void Register(const char* typeName, MotionGraphActivityFactory* factory);
  MotionGraphActivityFactory* Find(const char* typeName) const;

  // Null when the definition's type is not registered.
  MotionGraphActivity* CreateActivity(const ActivityDefinition* definition) override;
  bool CanContinue(const ActivityDefinition* definition) const;
  // False when the old type is unknown or cannot smooth into the new one.
  bool SameKindTransition(const ActivityDefinition* from, const ActivityDefinition* to, oStringA* name) const;
  // The empty string for an unknown type.
  oStringA DefaultTransitionName(const ActivityDefinition* definition) const;
  // Pairs old with new definitions (continuing or smoothed), then groups the
  // rest by default transition name, old first.
  void BuildTransitions(const oArray<const ActivityDefinition*>& sources,
                        const oArray<const ActivityDefinition*>& products, oArray<TransitionRequest*>& out) override;

 private:
  struct Exact {
    bool operator()(const oStringA& a, const oStringA& b) const { return a.CompareCString(b.Text()) < 0; }
  };
  mutable oTreeMap<oStringA, MotionGraphActivityFactory*, Exact> factories_;
};

// One transition type.
class MotionGraphTransitionFactory {
 public:
  virtual ~MotionGraphTransitionFactory() = default;
  virtual MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition* graph) = 0;
};

class TransitionFactoryRegistry : public TransitionCreator {
 public:
  TransitionFactoryRegistry() = default;
  ~TransitionFactoryRegistry() override;
  TransitionFactoryRegistry(const TransitionFactoryRegistry&) = delete;
  TransitionFactoryRegistry& operator=(const TransitionFactoryRegistry&) = delete;

  void Register(const char* name, MotionGraphTransitionFactory* factory);
  // Null when the request's name is empty or not registered.
  MotionGraphTransition* CreateTransition(TransitionRequest* request, const MotionGraphDefinition* graph) override;

 private:
  struct Exact {
    bool operator()(const oStringA& a, const oStringA& b) const { return a.CompareCString(b.Text()) < 0; }
  };
  oTreeMap<oStringA, MotionGraphTransitionFactory*, Exact> factories_;
};
