/*
 * Carries an input node through its life: interfaces are looked up at construction, and a start
 * runs the type's own start before the node joins its update list. The controls a type acquires
 * are kept as counted handles until the stop or a failed start, so the raw pointers it works with
 * stay valid for that long.
 */
#include "engine/input/input_node.h"

InputNode::InputNode(IActivityOwner* owner, const uint32_t* block, uint32_t words, const UpdatePassInvoker* pass,
                     int32_t order)
    : Activity(owner, block, words), pass_(pass), order_(order) {
  if (owner != nullptr) {
    manager_ = owner->LookupInterface<IInputManager>();
    arbiter_ = owner->LookupInterface<IControlGroupArbiter>();
    bindings_ = owner->LookupInterface<IControlBindings>();
    host_ = owner->LookupInterface<IInputHost>();
  }
  if (pass_ != nullptr) SubscriberSlot::MoveToList(slot_, gInputNodeHub, *pass_, order_);
}

InputNode::~InputNode() {
  if (listed_ && pass_ != nullptr) SubscriberSlot::Unsubscribe(slot_, gInputNodeHub, *pass_);
}

void InputNode::Start() {
  if (started_ || manager_ == nullptr) return;
  acquireFailed_ = false;
  started_ = OnStart();
  // A type's start can answer true although one of its acquires got no record; the flag turns that
  // into a failed start, and OnStop undoes the registrations already made.
  if (started_ && acquireFailed_) {
    OnStop();
    started_ = false;
  }
  if (!started_) {
    held_.clear();
    return;
  }
  if (pass_ != nullptr) listed_ = SubscriberSlot::Subscribe(slot_, gInputNodeHub, *pass_) != nullptr;
  OnJoined();
}

void InputNode::Stop() {
  if (!started_) return;
  if (listed_ && pass_ != nullptr) SubscriberSlot::Unsubscribe(slot_, gInputNodeHub, *pass_);
  listed_ = false;
  OnStop();
  held_.clear();
  started_ = false;
}

InputControl* InputNode::Acquire(const Ptr32<char>& name) {
  if (manager_ == nullptr) return nullptr;
  InputControlRef control = manager_->GetControl(name.Get());
  InputControl* raw = control.Record();
  if (raw == nullptr) {
    acquireFailed_ = true;
    return nullptr;
  }
  held_.push_back(std::move(control));
  return raw;
}

InputControl* InputNode::AcquireOptional(const Ptr32<char>& name) { return name.IsNull() ? nullptr : Acquire(name); }
