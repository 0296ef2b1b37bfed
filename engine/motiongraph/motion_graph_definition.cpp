/*
 * Moves a graph from its current state towards a requested one. FindTransition picks a transition
 * definition, lets fixed destinations and routes redirect the request, tests the conditions, and
 * then covers the activities of both states with transition requests. The current state's
 * activities are the sources and the entered state's are the products; a request that is taken
 * removes its definitions from both sets, so later stages see only what is left. Requests made
 * from stored records live as long as the definition, while proposals and default requests sit in
 * kept_ until DropUnusedRequests destroys them. The constructor collects state and transition
 * addresses, against which ChooseDynamic checks its result.
 */
#include "engine/motiongraph/motion_graph_definition.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/motiongraph/motion_graph_decider.h"
#include "engine/motiongraph/motion_graph_script_modules.h"
#include "engine/motiongraph/motion_graph_status.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/serialisation/random.h"

namespace {

const MotionGraphStateData kEmptyState{};

// A null state adds nothing, so a search without a current state starts with products only. Order
// and repeats are preserved.
void AddDefinitions(const MotionGraphStateData* state, oArray<const ActivityDefinition*>& out) {
  if (state == nullptr) return;
  const Ptr32<ActivityDefinition>* items = state->activities.Get();
  for (uint32_t i = 0; items != nullptr && i < state->activityCount; ++i) out.Append(items[i].Get());
}

bool Contains(const oArray<const ActivityDefinition*>& set, const ActivityDefinition* definition) {
  for (const ActivityDefinition* d : set) {
    if (d == definition) return true;
  }
  return false;
}

// Removes the first match only, so the sets count repeats: A, A, B less A leaves A, B. A
// definition that is not in the set is ignored.
void RemoveOne(oArray<const ActivityDefinition*>& set, const ActivityDefinition* definition) {
  for (uint32_t i = 0; i < set.Count(); ++i) {
    if (set[i] == definition) {
      set.EraseAt(i);
      return;
    }
  }
}

// True for an empty list, so a request without old definitions depends on the products alone.
bool AllIn(const oArray<const ActivityDefinition*>& definitions, const oArray<const ActivityDefinition*>& set) {
  for (const ActivityDefinition* d : definitions) {
    if (!Contains(set, d)) return false;
  }
  return true;
}

// Does not test whether the request fits; callers that need that use AllIn first. Ownership does
// not change, since out only borrows the pointer.
void Take(TransitionRequest* request, oArray<const ActivityDefinition*>& sources,
          oArray<const ActivityDefinition*>& products, oArray<TransitionRequest*>& out) {
  for (const ActivityDefinition* d : request->oldDefinitions) RemoveOne(sources, d);
  for (const ActivityDefinition* d : request->newDefinitions) RemoveOne(products, d);
  out.Append(request);
}

}  // namespace

MotionGraphDefinition::MotionGraphDefinition(const MotionGraphData* graph, const MotionGraphVariableSet* variables,
                                             uint32_t flags, ScriptHost* holder)
    : graph_(graph), variables_(variables), flags_(flags), holder_(holder) {
  // One draw whenever a definition is made, used or not.
  const uint32_t seed = RandomUInt32();
  // Flag values 1 and 4 bring native settings; a flag word of 2, 8 or 10 leaves native_ null, and
  // the engines then receive a null pointer.
  if (graph_ != nullptr && (flags_ & (kMotionGraphNativeEngine | kMotionGraphBothEngines)) != 0) {
    native_ = new (std::nothrow) MotionGraphNativeSettings();
    if (native_ != nullptr) {
      native_->graphFlag = graph_->flags & 1u;
      native_->seed = seed;
    }
  }
  // Both pointers name the same object; the destructor deletes it through native_ only.
  modules_.native = native_;
  if (graph_ != nullptr) {
    const Ptr32<MotionGraphStateData>* states = graph_->states.Get();
    for (uint32_t i = 0; states != nullptr && i < graph_->stateCount; ++i) {
      const MotionGraphStateData* state = states[i].Get();
      states_.insert(state);
      const MotionGraphTransitionEntry* entries = state->entries.Get();
      for (uint32_t e = 0; entries != nullptr && e < state->entryCount; ++e)
        transitions_.insert(entries[e].definition.Get());
    }
    // The default transition need not appear in any state's entries, so it is added here;
    // otherwise ChooseDynamic would reject it as foreign to the graph.
    if (graph_->defaultTransition.Get() != nullptr) transitions_.insert(graph_->defaultTransition.Get());
  }
  if (graph_ != nullptr && holder_ != nullptr && (flags_ & (kMotionGraphScriptEngine | kMotionGraphBothEngines)) != 0)
    modules_.scriptModules = new (std::nothrow) MotionGraphScriptModules(holder_, graph_);
}

MotionGraphDefinition::~MotionGraphDefinition() {
  delete modules_.scriptModules;
  delete native_;
  // Destroys requests that callers may still point to, so running transitions must be finished
  // with them before the definition goes.
  for (TransitionRequest* request : kept_) request->Destroy();
  for (auto& shared : shared_) shared.second->Destroy();
}

const MotionGraphStateData* MotionGraphDefinition::EmptyState() { return &kEmptyState; }

bool MotionGraphDefinition::IsState(const void* record) const {
  return record != nullptr && states_.count(record) != 0;
}

// Null is refused before the lookup because an entry without a definition puts a null into the
// set.
bool MotionGraphDefinition::IsTransition(const void* record) const {
  return record != nullptr && transitions_.count(record) != 0;
}

MotionGraphDecisionObject* MotionGraphDefinition::CreateDecider(uint32_t* out, MotionGraphNodeRegistry* registry,
                                                                DataStreamHub* hub) {
  if (out != nullptr) *out = 0;
  const MotionGraphDecisionNode* root = graph_ != nullptr ? LookupDecisionNode(graph_->decisionRoot.Get()) : nullptr;
  // The decider keeps pointers to this definition and its modules_, so it must not outlive them. A
  // decider whose root no engine accepts is still returned; it then reports that it is not ready.
  return new (std::nothrow) MotionGraphDecider(this, registry, root, &modules_, variables_, hub, flags_);
}

const MotionGraphTransitionDef* MotionGraphDefinition::ChooseDynamic(const MotionGraphTransitionDef* definition,
                                                                     MotionGraphDecisionFrame& frame,
                                                                     MotionGraphNodeRegistry* registry) {
  const MotionGraphDecisionNode* root =
      LookupDecisionNode(Ptr32<const uint8_t>::FromOffset(definition->dynamicDecision).Get());
  // The variable set of the frame's store takes precedence; the definition's own set serves only
  // when the frame has no store.
  const MotionGraphVariableSet* variables = frame.store != nullptr ? frame.store->VariableSet() : variables_;
  MotionGraphDecisionCondition* condition = nullptr;
  // The engine number is also its bit number: flag word 9 tries engine 0, then 3. An engine that
  // accepts but makes no condition, as engine 3 does, does not end the loop.
  for (uint32_t engine = 0; engine < kMotionGraphEngineCount && condition == nullptr; ++engine) {
    if ((flags_ & (1u << engine)) == 0) continue;
    MotionGraphDecisionEngine* made = CreateMotionGraphDecisionEngine(engine, registry);
    if (made == nullptr) continue;
    if (made->Accepts(this, root, &modules_))
      condition = made->CreateCondition(this, root, &modules_, variables, nullptr);
    // The engine goes before the condition is used, so a condition must not refer back to the
    // engine that made it.
    delete made;
    if (condition != nullptr) break;
  }
  if (condition == nullptr) return nullptr;
  // Starts null so that a condition that writes nothing means no transition.
  const MotionGraphTransitionDef* chosen = nullptr;
  condition->Choose(&chosen, frame);
  delete condition;
  // Only a transition definition of this graph is followed.
  return IsTransition(chosen) ? chosen : nullptr;
}

void MotionGraphDefinition::ResolveList(uint32_t count, const Ptr32<ActivityDefinition>* ids,
                                        oArray<const ActivityDefinition*>& out) const {
  out.Clear();
  for (uint32_t i = 0; ids != nullptr && i < count; ++i) out.Append(LookupActivity(ids[i].Get()));
}

// Keyed by record address, so a record listed by several activities yields one and the same
// object. A failed build is not stored and is tried again at the next lookup.
TransitionRequest* MotionGraphDefinition::LookupSharedRequest(const MotionGraphTransitionRequestData* record) {
  if (record == nullptr) return nullptr;
  auto found = shared_.find(record);
  if (found != shared_.end()) return found->second;
  TransitionRequest* request = MakeStoredTransitionRequest(record);
  if (request != nullptr) shared_.emplace(record, request);
  return request;
}

// Takes ownership and returns its argument, so that it can wrap a request on its way into a list.
TransitionRequest* MotionGraphDefinition::Keep(TransitionRequest* request) {
  if (request != nullptr) kept_.Append(request);
  return request;
}

// inUse must name every kept request that is still referenced, since the others are destroyed at
// once. Shared requests are not touched.
void MotionGraphDefinition::DropUnusedRequests(const oArray<TransitionRequest*>& inUse) {
  for (uint32_t i = 0; i < kept_.Count();) {
    bool used = false;
    for (TransitionRequest* request : inUse) used = used || request == kept_[i];
    if (used) {
      ++i;
    } else {
      kept_[i]->Destroy();
      // The next request moves into slot i, so i stays where it is.
      kept_.EraseAt(i);
    }
  }
}

bool MotionGraphDefinition::LoopCondition(const MotionGraphTransitionDef* definition,
                                          MotionGraphDecisionFrame& frame) const {
  const MotionGraphStateStatus* status = frame.runtime;
  if (status == nullptr || !status->IsSettled()) return false;
  // A mortal status loops on its remaining time alone and never reaches the event test below. The
  // comparison is strict: a remaining time equal to the threshold does not pass.
  if (status->IsMortal()) return status->IsComplete() || status->TimeToCompletion() < definition->loopThreshold;
  if (frame.store == nullptr) return false;
  const MotionGraphVariableHandle loop = frame.store->Find("LoopEvent");
  return loop.type == kMotionGraphEvent && frame.store->IsFired(loop);
}

// The returned state can differ from the one asked for when a destination or route redirects the
// search. On a null return requests is empty and *chosen is null, because both are filled only
// after the conditions have passed.
const MotionGraphStateData* MotionGraphDefinition::FindTransition(
    const MotionGraphStateData* current, const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame,
    TransitionRequestProvider* provider, MotionGraphNodeRegistry* registry, oArray<TransitionRequest*>& requests,
    const MotionGraphTransitionDef** chosen) {
  requests.Clear();
  if (chosen != nullptr) *chosen = nullptr;
  if (requested == nullptr) return nullptr;

  // Fixed destinations and routes restart the search; a graph whose
  // destinations lead round in a ring would never end, so the search gives
  // up after as many restarts as the graph has states.
  const MotionGraphTransitionDef* definition = nullptr;
  for (uint32_t restarts = 0;; ++restarts) {
    definition = nullptr;
    if (current != nullptr) {
      const MotionGraphTransitionEntry* entries = current->entries.Get();
      // The first entry that applies and has a definition wins, so the order of entries in the
      // data matters.
      for (uint32_t e = 0; entries != nullptr && e < current->entryCount && definition == nullptr; ++e) {
        const MotionGraphTransitionEntry& entry = entries[e];
        // An entry without destinations applies to every requested state.
        bool applies = entry.destinationCount == 0;
        const Ptr32<MotionGraphStateData>* destinations = entry.destinations.Get();
        for (uint32_t d = 0; !applies && destinations != nullptr && d < entry.destinationCount; ++d) {
          applies = destinations[d].Get() == requested;
        }
        if (applies) definition = LookupTransition(entry.definition.Get());
      }
    }
    // With no default either, definition stays null: the move then has no conditions and uses only
    // the requests of the activities, the provider and the default.
    if (definition == nullptr && graph_ != nullptr) definition = graph_->defaultTransition.Get();

    if (definition != nullptr && definition->dynamicDecision != 0) {
      // A null choice ends the search rather than falling back to the default transition. The
      // chosen definition is used as it stands; a dynamic decision of its own is not followed.
      definition = ChooseDynamic(definition, frame, registry);
      if (definition == nullptr) return nullptr;
    }

    const MotionGraphStateData* next = nullptr;
    if (definition != nullptr) {
      // A fixed destination takes precedence over routes.
      if (const MotionGraphStateData* fixed = definition->fixedDestination.Get()) {
        next = fixed;
      } else if (definition->routes != 0) {
        // Null when there is no route or no current state; the search then keeps the requested
        // state and this definition.
        next = FindRoute(current, requested);
      }
    }
    // A next state equal to the requested one would find the same entry
    // again: the search goes on with this definition.
    if (next == nullptr || next == requested) break;
    // With three states the search may restart three times; a fourth redirection gives up.
    if (restarts >= StateCount()) return nullptr;
    // For a route A, B, C, D with D requested from A, FindRoute answers B, and the next pass looks
    // for the entry from A to B.
    requested = next;
  }

  if (definition != nullptr) {
    // Conditions are tested only on the definition the search ended with, not on those that
    // redirected it.
    if (definition->readyToLeave != 0 && (frame.runtime == nullptr || !frame.runtime->IsReadyToLeave())) return nullptr;
    if (const char* condition = definition->conditionName.Get()) {
      if (frame.store == nullptr) return nullptr;
      const MotionGraphVariableHandle handle = frame.store->Find(condition);
      // A variable that is not an event blocks the transition, just as an event that has not fired
      // does.
      if (handle.type != kMotionGraphEvent || !frame.store->IsFired(handle)) return nullptr;
    }
    if (definition->loopOnly != 0 && !LoopCondition(definition, frame)) return nullptr;
  }

  oArray<const ActivityDefinition*> sources;
  oArray<const ActivityDefinition*> products;
  AddDefinitions(current, sources);
  // requested is by now the redirected state, so these are the activities of the state actually
  // entered.
  AddDefinitions(requested, products);

  // The transition's own requests first, each when all its definitions remain.
  if (definition != nullptr) {
    const Ptr32<MotionGraphTransitionRequestData>* named = definition->requests.Get();
    for (uint32_t i = 0; named != nullptr && i < definition->requestCount; ++i) {
      TransitionRequest* request = LookupSharedRequest(named[i].Get());
      if (request == nullptr) continue;
      // Each request taken shrinks the sets, so the order of the list decides between requests
      // that compete for a definition.
      if (AllIn(request->oldDefinitions, sources) && AllIn(request->newDefinitions, products))
        Take(request, sources, products, requests);
    }
  }

  // Then the requests the activities of both states take part in, the
  // largest first (equal sizes keep their order).
  std::vector<TransitionRequest*> candidates;
  // A request listed by two activities is collected twice. Once the first copy is taken its
  // definitions have left the sets, so a second copy that names definitions fails AllIn unless
  // they were there twice.
  auto collect = [&](const MotionGraphStateData* state) {
    if (state == nullptr) return;
    const Ptr32<ActivityDefinition>* items = state->activities.Get();
    for (uint32_t a = 0; items != nullptr && a < state->activityCount; ++a) {
      const ActivityDefinition* activity = items[a].Get();
      const Ptr32<MotionGraphTransitionRequestData>* listed = activity != nullptr ? activity->requests.Get() : nullptr;
      for (uint32_t r = 0; listed != nullptr && r < activity->requestCount; ++r) {
        if (TransitionRequest* request = LookupSharedRequest(listed[r].Get())) candidates.push_back(request);
      }
    }
  };
  collect(current);
  collect(requested);
  // A request with two old and one new definition counts 3 and comes before a one-to-one request,
  // which counts 2.
  std::stable_sort(candidates.begin(), candidates.end(), [](const TransitionRequest* a, const TransitionRequest* b) {
    return a->oldDefinitions.Count() + a->newDefinitions.Count() >
           b->oldDefinitions.Count() + b->newDefinitions.Count();
  });
  for (TransitionRequest* request : candidates) {
    bool valid = AllIn(request->oldDefinitions, sources) && AllIn(request->newDefinitions, products);
    // Refuses to end an activity that the entered state also has, unless the request starts it
    // again. With sources A, B and products A, C, a request from A to C is refused, one from B to
    // C is taken, and A continues. The transition's own requests above skip this test.
    for (const ActivityDefinition* d : request->oldDefinitions) {
      valid = valid && (Contains(request->newDefinitions, d) || !Contains(products, d));
    }
    // The mirror case: an activity that is already running is not started anew unless the request
    // also ends it.
    for (const ActivityDefinition* d : request->newDefinitions) {
      valid = valid && (Contains(request->oldDefinitions, d) || !Contains(sources, d));
    }
    if (valid) Take(request, sources, products, requests);
  }

  if (provider != nullptr) {
    oArray<TransitionRequest*> proposals;
    // The provider still sees definitions present in both sets, because those are paired off only
    // afterwards.
    provider->BuildTransitions(sources, products, proposals);
    // Proposals are taken without the tests above. Keep holds them, since proposals itself is gone
    // at the end of this block.
    for (TransitionRequest* request : proposals) Take(Keep(request), sources, products, requests);
  }

  // Definitions in both states continue unchanged.
  for (uint32_t i = 0; i < sources.Count();) {
    if (Contains(products, sources[i])) {
      // Must come before the erase, which changes what sources[i] names. Pairing is one to one:
      // two A in sources against one in products leaves one A to be ended.
      RemoveOne(products, sources[i]);
      sources.EraseAt(i);
    } else {
      ++i;
    }
  }

  // One default request covers everything left; either side may be empty, which makes it a pure
  // start or a pure stop.
  if (!sources.IsEmpty() || !products.IsEmpty()) {
    auto* request = new (std::nothrow) TransitionRequest();
    if (request != nullptr) {
      request->oldDefinitions = sources;
      request->newDefinitions = products;
      requests.Append(Keep(request));
    }
  }

  // Can be null on success, so callers must judge the outcome by the returned state.
  if (chosen != nullptr) *chosen = definition;
  return requested;
}

// A cheapest-first search. nodes only grows, heap holds indices into it, and each node links back
// to the one it was reached from. Entries without destinations and the default transition form no
// edges here.
const MotionGraphStateData* MotionGraphDefinition::FindRoute(const MotionGraphStateData* start,
                                                             const MotionGraphStateData* target) const {
  if (start == nullptr || target == nullptr || start == target) return nullptr;
  struct Node {
    int32_t previous;
    const MotionGraphStateData* state;
    uint32_t cost;
  };
  std::vector<Node> nodes;
  nodes.reserve(1024);
  std::vector<int32_t> heap;
  heap.reserve(1024);
  std::unordered_set<const MotionGraphStateData*> closed;
  closed.reserve(1025);
  // The inverted comparison puts the cheapest node on top of the standard heap. nodes is captured
  // by reference, so the comparison still works after the vector reallocates.
  auto greater = [&nodes](int32_t a, int32_t b) { return nodes[a].cost > nodes[b].cost; };

  nodes.push_back({-1, start, 0});
  heap.push_back(0);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const int32_t index = heap.back();
    heap.pop_back();
    // A copy, because the push_back below may reallocate nodes and leave a reference dangling.
    const Node node = nodes[index];
    // A state can be queued several times at different costs; the first one popped is the cheapest
    // and later ones are skipped.
    if (closed.count(node.state) != 0) continue;
    // Tested when popped, not when queued: if start reaches the target at cost 5 and also through
    // B at 1 + 1, the node of cost 2 comes out first and B is returned.
    if (node.state == target) {
      // Walks back until the previous node is index 0, the start, which leaves step on the first
      // state after it.
      int32_t step = index;
      while (nodes[step].previous > 0) step = nodes[step].previous;
      return nodes[step].state;
    }
    closed.insert(node.state);
    const MotionGraphTransitionEntry* entries = node.state->entries.Get();
    for (uint32_t e = 0; entries != nullptr && e < node.state->entryCount; ++e) {
      const MotionGraphTransitionDef* definition = entries[e].definition.Get();
      if (definition == nullptr || definition->routeCost == kMotionGraphNoRoute) continue;
      const Ptr32<MotionGraphStateData>* destinations = entries[e].destinations.Get();
      for (uint32_t d = 0; destinations != nullptr && d < entries[e].destinationCount; ++d) {
        const MotionGraphStateData* destination = destinations[d].Get();
        if (destination == nullptr || closed.count(destination) != 0) continue;
        nodes.push_back({index, destination, node.cost + definition->routeCost});
        heap.push_back(static_cast<int32_t>(nodes.size() - 1));
        std::push_heap(heap.begin(), heap.end(), greater);
      }
    }
  }
  return nullptr;
}
