// The standard activity and transition types, registered by name.
#pragma once

class ActivityFactoryRegistry;
class TransitionFactoryRegistry;

// "AnimationActivity", "GroupedActivityActivity", "TriggeredActivityActivity",
// "SelectActivityActivity", "SetVisValuesActivity".
void RegisterStandardActivities(ActivityFactoryRegistry& registry);
// "CrossFade", "SubFrameCrossFade", "AnimationActivitySmoothTransition".
void RegisterStandardTransitions(TransitionFactoryRegistry& registry);
