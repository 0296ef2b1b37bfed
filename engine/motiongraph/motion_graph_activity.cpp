/*
 * Supplies the fallback objects for a state change and prints their descriptions. A stored request
 * record becomes a request holding lists of definitions; a factory slot asks its override first
 * and otherwise makes a placeholder. The placeholder transition works in two halves: Start empties
 * the caller's array of old activities, and Finish later fills survivors from the request's new
 * definitions, using the activity factory in the context.
 */
#include "engine/motiongraph/motion_graph_activity.h"

#include <cstdio>
#include <new>

const uint32_t TestActivity::kTypeId = 0x54657374u;  // "Test"

const char* ActivityDisplayName(const ActivityDefinition* definition) {
  // A null definition and a null name both end as "", so the %s in the Describe methods never
  // receives a null pointer.
  const char* name = definition != nullptr ? definition->displayName.Get() : nullptr;
  return name != nullptr ? name : "";
}

TransitionRequest* MakeStoredTransitionRequest(const MotionGraphTransitionRequestData* record) {
  auto* request = new (std::nothrow) TransitionRequest();
  // A null record still yields a request, just an empty one; null comes back only when the
  // allocation fails.
  if (request == nullptr || record == nullptr) return request;
  const Ptr32<ActivityDefinition>* sources = record->sources.Get();
  // Null entries are appended too, so positions in the list match those in the record.
  for (uint32_t i = 0; sources != nullptr && i < record->sourceCount; ++i)
    request->oldDefinitions.Append(sources[i].Get());
  const Ptr32<ActivityDefinition>* products = record->products.Get();
  for (uint32_t i = 0; products != nullptr && i < record->productCount; ++i)
    request->newDefinitions.Append(products[i].Get());
  if (const char* name = record->typeName.Get()) request->name = name;
  return request;
}

MotionGraphActivity* ActivityFactorySlot::Create(const ActivityDefinition* definition) {
  if (override_ != nullptr) {
    if (MotionGraphActivity* activity = override_->CreateActivity(definition)) return activity;
  }
  return new (std::nothrow) TestActivity(definition);
}

MotionGraphTransition* TransitionFactorySlot::Create(TransitionRequest* request, const MotionGraphDefinition* graph) {
  if (override_ != nullptr) {
    if (MotionGraphTransition* transition = override_->CreateTransition(request, graph)) return transition;
  }
  return new (std::nothrow) TestTransition(request);
}

oStringA TestActivity::Describe() const {
  // Longer text is cut, not overrun: the fixed part takes 20 characters and the terminator one, so
  // a name of up to 235 characters fits whole.
  char text[256];
  std::snprintf(text, sizeof text, "TestActivity, Def='%s'", ActivityDisplayName(definition_));
  return oStringA(text);
}

void TestTransition::Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& /*frame*/,
                           const MotionGraphStartContext& context, const MotionGraphCurve& /*curve*/) {
  // The reference to the pointer lets the null below reach the caller's array, so no deleted
  // activity stays in it.
  for (MotionGraphActivity*& activity : oldActivities) {
    if (activity == nullptr) continue;
    // Stop needs the live object and its host, so it has to precede the delete.
    activity->Stop(context.host);
    delete activity;
    activity = nullptr;
  }
}

void TestTransition::Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame& frame,
                            const MotionGraphStartContext& context, bool /*forced*/) {
  if (request_ == nullptr || context.factory == nullptr) return;
  for (const ActivityDefinition* definition : request_->newDefinitions) {
    MotionGraphActivity* activity = context.factory->Create(definition);
    // A definition whose activity could not be made is skipped, so survivors can gain fewer
    // entries than there are new definitions.
    if (activity == nullptr) continue;
    activity->Start(context, frame);
    survivors.Append(activity);
  }
}

oStringA TestTransition::Describe() const {
  // The first new definition names the transition, then the first old one; with neither, the name
  // prints as empty.
  const ActivityDefinition* definition = nullptr;
  if (request_ != nullptr) {
    if (!request_->newDefinitions.IsEmpty()) {
      definition = request_->newDefinitions[0];
    } else if (!request_->oldDefinitions.IsEmpty()) {
      definition = request_->oldDefinitions[0];
    }
  }
  char text[256];
  std::snprintf(text, sizeof text, "TestTransition, Def='%s'", ActivityDisplayName(definition));
  return oStringA(text);
}
