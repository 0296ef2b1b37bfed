// Input nodes: the activities a control group's definitions create. A node
// reads devices through watchers or reads named controls, and writes named
// controls of the input manager. Node types are found by the
// case-insensitive DJB2 hash of their type name in the "inputnode"
// registry; each type has a pool (its reserve preallocated; pools grow by
// whole blocks, the types of capacity 1 keep one live instance).
//
// Start acquires the definition's controls, makes the type's
// registrations, then joins the type's update list of the node's order
// number in the input node hub (lists run in ascending order number, a
// list's nodes in the order they joined; every pass answers false). Stop
// leaves the list, releases the controls and undoes the registrations. A
// node can be started again after a stop.
//
// Construction resolves IInputManager (and the control group's arbiter,
// the bindings and the input host where the type needs them) through the
// owner. Update thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/input/binding_arbiter.h"
#include "engine/input/control_bindings.h"
#include "engine/input/input_host.h"
#include "engine/input/input_manager_interface.h"
#include "engine/input/input_node_registry.h"
#include "engine/input/node_definitions.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/activity_factory_type.h"

class InputNode : public Activity {
 public:
  InputNode(IActivityOwner* owner, const uint32_t* block, uint32_t words, const UpdatePassInvoker* pass, int32_t order);
  ~InputNode() override;

  void Start() final;
  void Stop() final;
  bool IsStarted() const { return started_; }
  int32_t OrderNumber() const { return order_; }

  SubscriberSlot slot_;

 protected:
  // The type's start: acquire, register; false when the start fails
  // (nothing is acquired then, and the node does not run).
  virtual bool OnStart() { return true; }
  virtual void OnStop() {}
  // The type's start once it joined its list (the conditional scheme runs
  // its pass once here).
  virtual void OnJoined() {}

  template <class Def>
  const Def& Definition() const {
    return *reinterpret_cast<const Def*>(Block());
  }
  // A control named by a slot of the definition, held until the stop (a
  // null slot names the control with the empty name); null only without an
  // input manager.
  InputControl* Acquire(const Ptr32<char>& name);
  // An optional control: null when the slot is null.
  InputControl* AcquireOptional(const Ptr32<char>& name);
  static const char* Text(const Ptr32<char>& slot) {
    const char* text = slot.Get();
    return text != nullptr ? text : "";
  }

  IInputManager* Manager() const { return manager_; }
  IControlGroupArbiter* Arbiter() const { return arbiter_; }
  IControlBindings* Bindings() const { return bindings_; }
  IInputHost* Host() const { return host_; }

 private:
  const UpdatePassInvoker* pass_;
  int32_t order_;
  std::vector<InputControlRef> held_;
  IInputManager* manager_ = nullptr;
  IControlGroupArbiter* arbiter_ = nullptr;
  IControlBindings* bindings_ = nullptr;
  IInputHost* host_ = nullptr;
  bool started_ = false;
  bool listed_ = false;
  bool acquireFailed_ = false;
};

// The list key of a node type: the pass over its list runs T::Pass(dt).
template <class T>
const UpdatePassInvoker& NodePassOf() {
  static const UpdatePass<T, &InputNode::slot_, float, &T::Pass> pass;
  return pass;
}

// One registered node type: its pool and factory (registered under the
// type's key in "inputnode") and its layout.
class InputNodeTypeBase {
 public:
  virtual ~InputNodeTypeBase() = default;
  virtual ActivityFactory* Factory() = 0;
  virtual FixedPool* Pool() = 0;
  virtual const NodeLayout* Layout() const = 0;
};

template <class T>
class InputNodeType final : public InputNodeTypeBase {
 public:
  // reserve: preallocated elements, one block's worth; a reserve of 1 is
  // also the type's capacity.
  explicit InputNodeType(uint32_t reserve)
      : type_(T::kTypeName, reserve, reserve == 1 ? 1u : FixedPool::kUnlimitedBlocks, 0, gInputNodeFactoryRegistry),
        layout_(FindNodeLayout(T::kTypeName)) {
    InputNodeRegistry::SetLayout(&type_, layout_);
  }
  ~InputNodeType() override {
    ActivityFactoryType::ForgetFactory(&type_);
    InputNodeRegistry::ForgetLayout(&type_);
  }
  ActivityFactory* Factory() override { return &type_; }
  FixedPool* Pool() override { return type_.Pool(); }
  const NodeLayout* Layout() const override { return layout_; }

 private:
  ActivityType<T> type_;
  const NodeLayout* layout_;
};

// The node types of each Part, appended to the list with their reserves.
void AddPhysicalNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types);
void AddValueNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types);
void AddButtonNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types);
void AddSchemeNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types);

// The order number in a definition of a type that has one.
inline int32_t OrderOf(const uint32_t* block) { return block != nullptr ? static_cast<int32_t>(block[1]) : 0; }
