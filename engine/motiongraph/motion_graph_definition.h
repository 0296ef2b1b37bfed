// MotionGraphDefinition: one loaded graph as its instances use it: the
// validated graph record, the variable set, the flag word of the decision
// engines, the native decision settings, and the transition search
// (FindTransition, FindRoute) over the graph's states.
//
// Built on the owner's thread when an instance binds; read-only afterwards
// except for the transition requests it keeps, which only the apply pass
// (main game thread) makes and drops. Identifiers of states, activity and
// transition definitions and decision nodes are their record addresses:
// every lookup but the shared transition request is the identity.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class DataStreamHub;
class MotionGraphNodeRegistry;
class MotionGraphStateStatus;
class MotionGraphVariableSet;
class ScriptHost;
class MotionGraphScriptModules;

// Decision flag bits.
constexpr uint32_t kMotionGraphCut = 1;      // enter the target directly
constexpr uint32_t kMotionGraphRestart = 2;  // rebind the running activities

struct MotionGraphDecision {
  const MotionGraphStateData* target = nullptr;
  uint32_t flags = 0;
  oArray<oSymbol> events;
  void Clear() {
    target = nullptr;
    flags = 0;
    events.Clear();
  }
};

struct MotionGraphDecisionNode;

// Turns variables into a decision; the decision engines build these from a
// decision definition (motion_graph_decider.h).
class MotionGraphDecisionObject {
 public:
  virtual ~MotionGraphDecisionObject() = default;
  // Built and able to decide (a build in progress goes on here).
  virtual bool IsReady() = 0;
  // A null target keeps the graph where it is heading.
  virtual void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) = 0;
  virtual bool CanDecideOnAnyThread() const = 0;
  // The decision definition the object was built from.
  virtual const MotionGraphDecisionNode* GetRoot() const = 0;
  // The object rebuilds itself over root before its next decision.
  virtual void SetRoot(const MotionGraphDecisionNode* root) = 0;
  // Drops cached objects the current decision no longer uses.
  virtual void DropUnused() {}
};

// Proposes transition requests for the definitions a transition search has
// left (the activity registry's BuildTransitions).
class TransitionRequestProvider {
 public:
  virtual ~TransitionRequestProvider() = default;
  virtual void BuildTransitions(const oArray<const ActivityDefinition*>& sources,
                                const oArray<const ActivityDefinition*>& products, oArray<TransitionRequest*>& out) = 0;
};

// The native decision settings: four zeroed words, bit 0 of the graph's
// flag word and the seed drawn when the definition was made.
struct MotionGraphNativeSettings {
  uint32_t words[4] = {};
  uint32_t graphFlag = 0;
  uint32_t seed = 0;
};

// What the decision engines receive as their script-modules argument.
struct MotionGraphEngineModules {
  MotionGraphScriptModules* scriptModules = nullptr;
  MotionGraphNativeSettings* native = nullptr;
};

// Engine flag bits of the definition's flag word.
constexpr uint32_t kMotionGraphNativeEngine = 1;
constexpr uint32_t kMotionGraphScriptEngine = 2;
constexpr uint32_t kMotionGraphBothEngines = 4;
constexpr uint32_t kMotionGraphConstEngine = 8;

class MotionGraphDefinition {
 public:
  // graph may be null (not loaded): such a definition has no states, no
  // modules and no native settings. With engine bit 1 or 2 and a script
  // holder the graph's script modules are required into the holder's state.
  MotionGraphDefinition(const MotionGraphData* graph, const MotionGraphVariableSet* variables, uint32_t flags,
                        ScriptHost* holder);
  virtual ~MotionGraphDefinition();
  MotionGraphDefinition(const MotionGraphDefinition&) = delete;
  MotionGraphDefinition& operator=(const MotionGraphDefinition&) = delete;

  // A new decider over the graph's decision root (null when no engine the
  // graph enables can decide it); *out, when given, is set to 0.
  virtual MotionGraphDecisionObject* CreateDecider(uint32_t* out, MotionGraphNodeRegistry* registry,
                                                   DataStreamHub* hub);

  // The next state to move to from current towards requested, or null; fills
  // requests (kept by this definition) and *chosen.
  virtual const MotionGraphStateData* FindTransition(
      const MotionGraphStateData* current, const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame,
      TransitionRequestProvider* provider, MotionGraphNodeRegistry* registry, oArray<TransitionRequest*>& requests,
      const MotionGraphTransitionDef** chosen);
  // The transition definition a dynamically decided transition chooses
  // through the first enabled engine that accepts its decision definition
  // (null: no transition now, or no engine accepts).
  virtual const MotionGraphTransitionDef* ChooseDynamic(const MotionGraphTransitionDef* definition,
                                                        MotionGraphDecisionFrame& frame,
                                                        MotionGraphNodeRegistry* registry);

  // The first state after start on the cheapest route to target (entries of
  // route cost 65535 are never used), or null.
  const MotionGraphStateData* FindRoute(const MotionGraphStateData* start, const MotionGraphStateData* target) const;

  void ResolveList(uint32_t count, const Ptr32<ActivityDefinition>* ids, oArray<const ActivityDefinition*>& out) const;
  const ActivityDefinition* LookupActivity(const ActivityDefinition* id) const { return id; }
  const MotionGraphStateData* LookupState(const MotionGraphStateData* id) const { return id; }
  const MotionGraphTransitionDef* LookupTransition(const MotionGraphTransitionDef* id) const { return id; }
  const MotionGraphDecisionNode* LookupDecisionNode(const uint8_t* id) const {
    return reinterpret_cast<const MotionGraphDecisionNode*>(id);
  }
  // Whether a pointer names a state (a transition definition) of this graph:
  // what scripts hand back is checked against these before use.
  bool IsState(const void* record) const;
  bool IsTransition(const void* record) const;
  // The request object of a stored record (made once, kept until the
  // definition goes).
  TransitionRequest* LookupSharedRequest(const MotionGraphTransitionRequestData* record);
  static const MotionGraphStateData* EmptyState();

  // Drops the requests made for one search (proposals and default requests)
  // that no running transition uses any more.
  void DropUnusedRequests(const oArray<TransitionRequest*>& inUse);

  const MotionGraphData* Graph() const { return graph_; }
  const MotionGraphVariableSet* Variables() const { return variables_; }
  uint32_t Flags() const { return flags_; }
  const MotionGraphNativeSettings* NativeSettings() const { return native_; }
  MotionGraphScriptModules* ScriptModules() const { return modules_.scriptModules; }
  MotionGraphEngineModules& EngineModules() { return modules_; }
  uint32_t StateCount() const { return graph_ != nullptr ? graph_->stateCount : 0; }
  uint32_t KeptRequestCount() const { return kept_.Count(); }

 private:
  bool LoopCondition(const MotionGraphTransitionDef* definition, MotionGraphDecisionFrame& frame) const;
  TransitionRequest* Keep(TransitionRequest* request);

  const MotionGraphData* graph_;
  const MotionGraphVariableSet* variables_;
  uint32_t flags_;
  ScriptHost* holder_;
  MotionGraphNativeSettings* native_ = nullptr;
  MotionGraphEngineModules modules_;
  std::unordered_map<const MotionGraphTransitionRequestData*, TransitionRequest*> shared_;
  std::unordered_set<const void*> states_;
  std::unordered_set<const void*> transitions_;
  oArray<TransitionRequest*> kept_;
};
