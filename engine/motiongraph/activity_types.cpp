#include "engine/motiongraph/activity_types.h"

#include <new>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_transitions.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/composite_activities.h"

void RegisterStandardActivities(ActivityFactoryRegistry& registry) {
  registry.Register("AnimationActivity", new (std::nothrow) AnimationActivityFactory());
  registry.Register("GroupedActivityActivity", new (std::nothrow) CompositeActivityFactory<GroupedActivity>());
  registry.Register("TriggeredActivityActivity", new (std::nothrow) CompositeActivityFactory<TriggeredActivity>());
  registry.Register("SelectActivityActivity", new (std::nothrow) CompositeActivityFactory<SelectActivity>());
  registry.Register("SetVisValuesActivity", new (std::nothrow) CompositeActivityFactory<SetVisValuesActivity>());
}

void RegisterStandardTransitions(TransitionFactoryRegistry& registry) {
  registry.Register("CrossFade", new (std::nothrow) CrossFadeFactory());
  registry.Register("SubFrameCrossFade", new (std::nothrow) SubFrameCrossFadeFactory());
  registry.Register("AnimationActivitySmoothTransition", new (std::nothrow) AnimationActivitySmoothTransitionFactory());
}
