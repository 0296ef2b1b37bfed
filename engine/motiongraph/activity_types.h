// The standard activity and transition types, registered by name.
#pragma once

#include "engine/motiongraph/motion_graph_validate.h"

class ActivityFactoryRegistry;
class TransitionFactoryRegistry;

// "AnimationActivity", "GroupedActivityActivity", "TriggeredActivityActivity",
// "SelectActivityActivity", "SetVisValuesActivity",
// "SynchronisedAnimationActivity", "VariableBlendedAnimationActivity",
// "DataStreamProducerActivity", "SelectAnimationActivity",
// "RandomAnimationActivity".
void RegisterStandardActivities(ActivityFactoryRegistry& registry);
// "CrossFade", "SubFrameCrossFade", "AnimationActivitySmoothTransition".
void RegisterStandardTransitions(TransitionFactoryRegistry& registry);

// The record rule of each standard activity type for the graph check: the
// record's size and everything it points to (names ending inside the block,
// parameter sources and curves, data stream lists, child activity
// definitions, entry tables). Other names answer the default rule.
MotionGraphRecordRule StandardActivityRecordRule(const char* typeName);
