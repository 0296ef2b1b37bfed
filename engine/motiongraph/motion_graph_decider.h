// The decision engines of a motion graph and the decider that picks one.
//
// A graph's flag word enables engines by bit: 0 native node types, 1 the
// script decision function (script_decision_function.h), 2 a composite of
// engines 0, 1 and 3, 3 constant results. The decider of each runtime owns
// the enabled engines, chooses the engine for the current decision
// definition and keeps the decision object that engine built, forwarding
// the decision-object operations to it.
//
// Deciders and their objects are driven by one thread at a time (the
// decision job or the apply pass); script-backed objects only from the main
// game thread.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_definition.h"

class DataStreamHub;
class MotionGraphNodeRegistry;
class MotionGraphVariableSet;

constexpr uint32_t kMotionGraphEngineCount = 4;
constexpr uint32_t kMotionGraphNoEngine = 4;

// Chooses the transition definition of a dynamically decided transition.
class MotionGraphDecisionCondition {
 public:
  virtual ~MotionGraphDecisionCondition() = default;
  // *out: the definition to use, null for no transition now.
  virtual void Choose(const MotionGraphTransitionDef** out, MotionGraphDecisionFrame& frame) = 0;
};

class MotionGraphDecisionEngine {
 public:
  virtual ~MotionGraphDecisionEngine() = default;
  virtual bool Accepts(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                       MotionGraphEngineModules* modules) = 0;
  virtual MotionGraphDecisionObject* Create(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                            MotionGraphEngineModules* modules, const MotionGraphVariableSet* variables,
                                            DataStreamHub* hub) = 0;
  // Null when the engine does not serve dynamically decided transitions.
  virtual MotionGraphDecisionCondition* CreateCondition(MotionGraphDefinition* definition,
                                                        const MotionGraphDecisionNode* root,
                                                        MotionGraphEngineModules* modules,
                                                        const MotionGraphVariableSet* variables,
                                                        DataStreamHub* hub) = 0;
};

// Engine number index made with the registry; null for an index past 3.
MotionGraphDecisionEngine* CreateMotionGraphDecisionEngine(uint32_t index, MotionGraphNodeRegistry* registry);

class MotionGraphDecider : public MotionGraphDecisionObject {
 public:
  // Makes engine i for each set bit i (0 to 3) of flags, then selects an
  // object for root.
  MotionGraphDecider(MotionGraphDefinition* definition, MotionGraphNodeRegistry* registry,
                     const MotionGraphDecisionNode* root, MotionGraphEngineModules* modules,
                     const MotionGraphVariableSet* variables, DataStreamHub* hub, uint32_t flags);
  ~MotionGraphDecider() override;
  MotionGraphDecider(const MotionGraphDecider&) = delete;
  MotionGraphDecider& operator=(const MotionGraphDecider&) = delete;

  // Constant results first, then the first engine of 0, 1, 2, 3 that
  // accepts; with flag word 1 always engine 0. Null when none accepts.
  MotionGraphDecisionObject* Select(const MotionGraphDecisionNode* root);

  bool IsReady() override { return current_ != nullptr && current_->IsReady(); }
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) override;
  bool CanDecideOnAnyThread() const override { return current_ != nullptr && current_->CanDecideOnAnyThread(); }
  const MotionGraphDecisionNode* GetRoot() const override {
    return current_ != nullptr ? current_->GetRoot() : nullptr;
  }
  void SetRoot(const MotionGraphDecisionNode* root) override { Select(root); }

  MotionGraphDecisionObject* Current() const { return current_; }
  // The engine that built the current object (kMotionGraphNoEngine: none).
  uint32_t CurrentEngine() const { return engineIndex_; }
  MotionGraphDecisionEngine* Engine(uint32_t index) const {
    return index < kMotionGraphEngineCount ? engines_[index] : nullptr;
  }

 private:
  MotionGraphDefinition* definition_;
  bool nativeOnly_;
  MotionGraphEngineModules* modules_;
  const MotionGraphVariableSet* variables_;
  DataStreamHub* hub_;
  MotionGraphDecisionObject* current_ = nullptr;
  uint32_t engineIndex_ = kMotionGraphNoEngine;
  MotionGraphDecisionEngine* engines_[kMotionGraphEngineCount] = {};
};

// Engine 3: a definition that names one state, directly or behind a chain
// of pass-through nodes, is answered by a decision that looks the state up
// once.
class ConstResultDecisionEngine : public MotionGraphDecisionEngine {
 public:
  explicit ConstResultDecisionEngine(MotionGraphNodeRegistry* registry) : registry_(registry) {}
  // True when the chain of "MotionGraph.ConstResult" nodes from root ends in
  // a "MotionGraph.StateOutput" node.
  bool Accepts(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
               MotionGraphEngineModules* modules) override;
  MotionGraphDecisionObject* Create(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                    MotionGraphEngineModules* modules, const MotionGraphVariableSet* variables,
                                    DataStreamHub* hub) override;
  MotionGraphDecisionCondition* CreateCondition(MotionGraphDefinition*, const MotionGraphDecisionNode*,
                                                MotionGraphEngineModules*, const MotionGraphVariableSet*,
                                                DataStreamHub*) override {
    return nullptr;
  }

 private:
  MotionGraphNodeRegistry* registry_;
};

// Engine 2: its own engines 0, 1 and 3; objects
// hold one member object per accepting member.
class CompositeDecisionEngine : public MotionGraphDecisionEngine {
 public:
  static constexpr uint32_t kMembers = 3;  // engines 0, 1 and 3
  explicit CompositeDecisionEngine(MotionGraphNodeRegistry* registry);
  ~CompositeDecisionEngine() override;
  // True when more than one member accepts.
  bool Accepts(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
               MotionGraphEngineModules* modules) override;
  MotionGraphDecisionObject* Create(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                    MotionGraphEngineModules* modules, const MotionGraphVariableSet* variables,
                                    DataStreamHub* hub) override;
  MotionGraphDecisionCondition* CreateCondition(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                                MotionGraphEngineModules* modules,
                                                const MotionGraphVariableSet* variables, DataStreamHub* hub) override;

 private:
  MotionGraphDecisionEngine* members_[kMembers] = {};
};

// The node a chain of "MotionGraph.ConstResult" nodes from root ends on
// (root itself when it is none); null when a node of the chain has no first
// input or the chain is longer than any tree can be.
const MotionGraphDecisionNode* FollowConstResultChain(const MotionGraphDecisionNode* root);
