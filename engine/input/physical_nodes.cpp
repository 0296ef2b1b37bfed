// The physical input nodes: fixed codes ("PhysicalButton", "PhysicalValue"),
// bindings the player can change ("ConfigurablePhysicalButton",
// "ConfigurablePhysicalValue", "ConfigurableToggle"), the pointer
// ("AbsolutePointerValue") and the device-class capture ("DeviceMask").
// Every combination a node watches is registered with its group's arbiter;
// a blocked node disables its watcher, so its output rests while a group of
// higher priority uses the same keys.
#include <algorithm>
#include <cmath>

#include "engine/input/control_watchers.h"
#include "engine/input/input_node.h"

namespace {

// A dead zone of d on x (inverted first when asked); a zone of 1 or more
// leaves nothing (0) instead of dividing by zero or less.
float ApplyDeadZone(float x, float zone) {
  if (zone >= 1.0f) return 0.0f;
  // The travel left outside the zone is stretched back to the full range, so the output starts at
  // 0 at the zone's edge and still reaches 1. With zone 0.2, x 0.6 gives (0.6 - 0.2) / 0.8 = 0.5,
  // and x -0.6 gives -0.5.
  if (x < -zone) return (x + zone) / (1.0f - zone);
  // Values below -zone have already returned, so this test covers both sides of the centre.
  if (x < zone) return 0.0f;
  return (x - zone) / (1.0f - zone);
}

// --- PhysicalButton ----------------------------------------------------------------------

class PhysicalButton final : public InputNode, public BindingListener {
 public:
  // Equals the name of this type's row in kLayouts, which is how FindNodeLayout ties the two
  // together.
  static constexpr const char* kTypeName = "PhysicalButton";
  PhysicalButton(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<PhysicalButton>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  bool OnStart() override {
    const auto& d = Definition<PhysicalButtonDef>();
    // Kept as a member because OnStop has to unregister the same combination that was registered
    // here.
    combo_ = KeyCombo::Build(d.code);
    set_.AddControl(combo_);
    // With notArbitrated set the node is not registered, so the arbiter has no listener here to
    // block and the button keeps working beside groups of higher priority.
    if (d.notArbitrated == 0 && Arbiter() != nullptr) Arbiter()->RegisterBinding(combo_, this);
    out_ = Acquire(d.output);
    return true;
  }
  void OnStop() override {
    out_ = nullptr;
    set_.Clear();
    // Has to test the same condition as OnStart, so that a registration is undone exactly when one
    // was made.
    if (Definition<PhysicalButtonDef>().notArbitrated == 0 && Arbiter() != nullptr) {
      Arbiter()->UnregisterBinding(combo_, this);
    }
  }
  // Merges into what the control already holds, so several nodes can drive one output: held time
  // takes the larger value, down is only ever set, and presses add up.
  bool Pass(float) {
    out_->heldTime = std::max(out_->heldTime, set_.FrameTime());
    if (set_.Held()) out_->down = 1;
    // Derived from the merged down flag and not from this node's own keys, so an idle node does
    // not write 0 over a button that another node holds down.
    out_->WriteValue(out_->down != 0 ? 1.0f : 0.0f);
    out_->presses += static_cast<int32_t>(set_.PressesThisFrame());
    return false;
  }
  void SetBlocked(bool blocked) override { set_.SetEnabled(!blocked); }

 private:
  KeyCombo combo_;
  ControlSet set_;
  InputControl* out_ = nullptr;
};

// --- PhysicalValue -----------------------------------------------------------------------

class PhysicalValue final : public InputNode, public BindingListener {
 public:
  static constexpr const char* kTypeName = "PhysicalValue";
  PhysicalValue(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<PhysicalValue>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  bool OnStart() override {
    const auto& d = Definition<PhysicalValueDef>();
    // The combination serves the arbiter alone; the value itself is read through control_, which
    // watches the same code.
    combo_ = KeyCombo::Build(d.code);
    control_.AddCode(d.code);
    if (Arbiter() != nullptr) Arbiter()->RegisterBinding(combo_, this);
    out_ = Acquire(d.output);
    return true;
  }
  void OnStop() override {
    control_.Clear();
    if (Arbiter() != nullptr) Arbiter()->UnregisterBinding(combo_, this);
    out_ = nullptr;
  }
  // Writes the watched value as it is. There is no merging with earlier content here, unlike in
  // the button's pass.
  bool Pass(float) {
    out_->WriteValue(control_.Value());
    return false;
  }
  void SetBlocked(bool blocked) override { control_.SetEnabled(!blocked); }

 private:
  KeyCombo combo_;
  PhysicalControl control_;
  InputControl* out_ = nullptr;
};

// --- ConfigurablePhysicalButton ----------------------------------------------------------

class ConfigurablePhysicalButton final : public InputNode, public BindingsListener {
 public:
  static constexpr const char* kTypeName = "ConfigurablePhysicalButton";
  ConfigurablePhysicalButton(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ConfigurablePhysicalButton>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  // The binding's name is also the name of the output control. An unknown name or absent bindings
  // fail the start before anything is registered, so that path leaves nothing to undo.
  bool OnStart() override {
    ButtonBinding binding;
    const char* name = Text(Definition<ConfigurableBindingDef>().binding);
    if (Bindings() == nullptr || !Bindings()->FindButton(name, &binding)) return false;
    slots_[0].Bind(binding.primary, Arbiter());
    slots_[1].Bind(binding.secondary, Arbiter());
    out_ = Acquire(Definition<ConfigurableBindingDef>().binding);
    Bindings()->AddListener(this);
    // Lets OnStop remove the listener only after it was really added.
    listening_ = true;
    return true;
  }
  void OnStop() override {
    if (listening_ && Bindings() != nullptr) Bindings()->RemoveListener(this);
    listening_ = false;
    // Binding an empty combination is how a slot is released: it drops the registration and the
    // watcher and takes on nothing new.
    slots_[0].Bind(KeyCombo(), Arbiter());
    slots_[1].Bind(KeyCombo(), Arbiter());
    out_ = nullptr;
  }
  bool Pass(float dt) {
    out_->heldTime = std::max(out_->heldTime, dt);
    if (slots_[0].set.Held() || slots_[1].set.Held()) out_->down = 1;
    out_->WriteValue(out_->down != 0 ? 1.0f : 0.0f);
    // The larger count is used, not the sum, so pressing the primary and secondary keys in the
    // same frame counts as one press. Counts of 2 and 1 give 2.
    out_->presses += static_cast<int32_t>(std::max(slots_[0].set.PressesThisFrame(), slots_[1].set.PressesThisFrame()));
    return false;
  }
  // Moves both slots to the new keys while the node runs. The output stays acquired, because its
  // name comes from the definition and does not change with the keys.
  void OnBindingsChanged() override {
    ButtonBinding binding;
    if (Bindings() == nullptr) return;
    Bindings()->FindButton(Text(Definition<ConfigurableBindingDef>().binding), &binding);
    slots_[0].Bind(binding.primary, Arbiter());
    slots_[1].Bind(binding.secondary, Arbiter());
  }

 private:
  // One binding slot: its combination and watcher; it is the listener of
  // its registration.
  struct Slot final : BindingListener {
    // The old combination must be taken out before it is overwritten, since both removals need it.
    // An empty combination on either side skips its half: from empty to a key only adds, from a
    // key to empty only removes. Without an arbiter the keys are still watched, just never
    // registered.
    void Bind(const KeyCombo& next, IControlGroupArbiter* arbiter) {
      if (!combo.IsEmpty()) {
        if (arbiter != nullptr) arbiter->UnregisterBinding(combo, this);
        set.RemoveControl(combo);
      }
      combo = next;
      if (!combo.IsEmpty()) {
        if (arbiter != nullptr) arbiter->RegisterBinding(combo, this);
        set.AddControl(combo);
      }
    }
    // Blocks this slot alone. If the primary key is claimed by another group, the secondary can
    // still press the output.
    void SetBlocked(bool blocked) override { set.SetEnabled(!blocked); }
    KeyCombo combo;
    ControlSet set;
  };
  // The arbiter is given the address of a slot as listener, so the slots have to stay in place
  // while they are bound.
  Slot slots_[2];
  InputControl* out_ = nullptr;
  bool listening_ = false;
};

// --- ConfigurablePhysicalValue -----------------------------------------------------------

class ConfigurablePhysicalValue final : public InputNode, public BindingsListener, public BindingListener {
 public:
  static constexpr const char* kTypeName = "ConfigurablePhysicalValue";
  ConfigurablePhysicalValue(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ConfigurablePhysicalValue>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  bool OnStart() override {
    AxisBinding binding;
    if (Bindings() == nullptr || !Bindings()->FindAxis(Text(Definition<ConfigurableBindingDef>().binding), &binding)) {
      return false;
    }
    Watch(binding);
    out_ = Acquire(Definition<ConfigurableBindingDef>().binding);
    Bindings()->AddListener(this);
    listening_ = true;
    return true;
  }
  void OnStop() override {
    if (listening_ && Bindings() != nullptr) Bindings()->RemoveListener(this);
    listening_ = false;
    // Goes through the same path as a rebind, so the old code is unregistered and its watcher
    // cleared in one place.
    Watch(AxisBinding());
    out_ = nullptr;
  }
  bool Pass(float) {
    float x = control_.Value();
    // The dead zone treats both signs alike, so inverting first only flips the sign of the result:
    // x 0.6 with zone 0.2 gives -0.5 when inverted.
    if (inverted_) x = -x;
    out_->WriteValue(ApplyDeadZone(x, zone_));
    return false;
  }
  // Dead zone and inversion are replaced together with the code, so a change to any of them takes
  // effect from the next pass.
  void OnBindingsChanged() override {
    AxisBinding binding;
    if (Bindings() == nullptr) return;
    Bindings()->FindAxis(Text(Definition<ConfigurableBindingDef>().binding), &binding);
    Watch(binding);
  }
  void SetBlocked(bool blocked) override { control_.SetEnabled(!blocked); }

 private:
  // Swaps the watched axis. A code of 0 means that nothing is watched, so such a binding only
  // undoes the previous one.
  void Watch(const AxisBinding& binding) {
    // Rebuilds the combination from the old code_, so this has to run before code_ is overwritten;
    // otherwise the new code would be unregistered and the old one left behind.
    if (code_ != 0 && Arbiter() != nullptr) Arbiter()->UnregisterBinding(KeyCombo::Build(code_), this);
    control_.Clear();
    code_ = binding.code;
    zone_ = binding.deadzone;
    inverted_ = binding.inverted;
    if (code_ != 0) {
      control_.AddCode(code_);
      if (Arbiter() != nullptr) Arbiter()->RegisterBinding(KeyCombo::Build(code_), this);
    }
  }
  PhysicalControl control_;
  uint32_t code_ = 0;
  float zone_ = 0.0f;
  bool inverted_ = false;
  InputControl* out_ = nullptr;
  bool listening_ = false;
};

// --- ConfigurableToggle -----------------------------------------------------------------

class ConfigurableToggle final : public InputNode, public BindingsListener {
 public:
  static constexpr const char* kTypeName = "ConfigurableToggle";
  ConfigurableToggle(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ConfigurableToggle>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  // This node watches no keys itself. It takes presses from the input control, so whatever writes
  // that control must run earlier in the frame for a press to count in the same frame.
  bool OnStart() override {
    const auto& d = Definition<ConfigurableToggleDef>();
    ButtonBinding binding;
    if (Bindings() == nullptr || !Bindings()->FindButton(Text(d.binding), &binding)) return false;
    toggleMode_ = binding.toggleOn;
    // Forces the stored state on every start. Without the flag the state found in the bindings is
    // kept, and since OnStop does not reset it, a toggle can survive a stop and restart of the
    // node.
    if (d.setInitialState != 0) Bindings()->SetToggleState(Text(d.binding), d.initialState != 0);
    out_ = Acquire(d.output);
    in_ = Acquire(d.input);
    // May stay null, which is why Pass tests it before use.
    disable_ = AcquireOptional(d.disable);
    Bindings()->AddListener(this);
    listening_ = true;
    return true;
  }
  void OnStop() override {
    if (listening_ && Bindings() != nullptr) Bindings()->RemoveListener(this);
    listening_ = false;
    out_ = in_ = disable_ = nullptr;
  }
  bool Pass(float dt) {
    const char* binding = Text(Definition<ConfigurableToggleDef>().binding);
    // Outside toggle mode the input is passed on, merged into the output the way the physical
    // buttons do it.
    if (!toggleMode_) {
      out_->heldTime = std::max(out_->heldTime, in_->heldTime);
      if (in_->down != 0) out_->down = 1;
      out_->presses += in_->presses;
      out_->WriteValue(in_->value);
      return false;
    }
    const int32_t n = in_->presses;
    // The state lives in the bindings under the binding's name, not in the node, so nodes that use
    // the same binding share it.
    const bool s = Bindings()->GetToggleState(binding);
    const bool blocked = disable_ != nullptr && disable_->down != 0;
    // Each press flips the state, so only an odd count changes it: off with 3 presses ends on, off
    // with 2 ends off. The disabling control forces off, and because the result is stored below,
    // the toggle does not come back by itself when that control is released.
    const bool e = blocked ? false : ((n & 1) != 0 ? !s : s);
    // Counts how often the toggle went on, using integer division. Off with 1 press gives (1 + 1)
    // / 2 = 1, on with 1 press gives (0 + 1) / 2 = 0, and off with 3 presses gives (1 + 3) / 2 =
    // 2.
    out_->presses += ((e ? 1 : 0) + n) / 2;
    // Half the frame is credited for being on before and half for being on after. With dt 0.02,
    // staying on gives 0.02, one flip gives 0.01 and staying off gives 0.
    out_->heldTime = std::max(out_->heldTime, ((s ? 0.5f : 0.0f) + (e ? 0.5f : 0.0f)) * dt);
    if (e) out_->down = 1;
    out_->WriteValue(e ? 1.0f : 0.0f);
    Bindings()->SetToggleState(binding, e);
    return false;
  }
  void OnBindingsChanged() override {
    ButtonBinding binding;
    const char* name = Text(Definition<ConfigurableToggleDef>().binding);
    const bool known = Bindings() != nullptr && Bindings()->FindButton(name, &binding);
    toggleMode_ = known && binding.toggleOn;
    // When the binding leaves toggle mode or loses both keys, the stored state is cleared;
    // otherwise it could stay on with no key left to switch it off.
    if (!toggleMode_ || (binding.primary.IsEmpty() && binding.secondary.IsEmpty())) {
      if (Bindings() != nullptr) Bindings()->SetToggleState(name, false);
    }
  }

 private:
  bool toggleMode_ = false;
  InputControl* out_ = nullptr;
  InputControl* in_ = nullptr;
  InputControl* disable_ = nullptr;
  bool listening_ = false;
};

// --- DeviceMask --------------------------------------------------------------------------

class DeviceMask final : public InputNode, public CaptureKey {
 public:
  static constexpr const char* kTypeName = "DeviceMask";
  // Passes no pass function: the node has no work per frame and takes effect through being started
  // and stopped.
  DeviceMask(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, nullptr, OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    // The node itself is the key of the capture, so the release in OnStop must pass the same
    // pointer.
    if (Arbiter() != nullptr) Arbiter()->CaptureDeviceClass(this);
    return true;
  }
  void OnStop() override {
    if (Arbiter() != nullptr) Arbiter()->ReleaseDeviceClass(this);
  }
  // Keeps the class byte and drops the rest: 0x02000010 becomes 0x02000000, the class code the
  // keyboard device reports.
  uint32_t DeviceClass() const override { return Definition<DeviceMaskDef>().deviceClass & 0xFF000000u; }
};

// --- AbsolutePointerValue ----------------------------------------------------------------

class AbsolutePointerValue final : public InputNode {
 public:
  static constexpr const char* kTypeName = "AbsolutePointerValue";
  AbsolutePointerValue(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<AbsolutePointerValue>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    x_ = Acquire(Definition<AbsolutePointerValueDef>().outputX);
    y_ = Acquire(Definition<AbsolutePointerValueDef>().outputY);
    return true;
  }
  void OnStop() override { x_ = y_ = nullptr; }
  bool Pass(float) {
    int32_t px = 0, py = 0;
    // Resets both values, so a failed query cannot leave half a position behind.
    if (!Manager()->GetCursorPosition(&px, &py, true)) px = py = 0;
    const int32_t mode = Definition<AbsolutePointerValueDef>().mode;
    // A mode other than 0 or 1 writes neither output.
    if (mode == 0) {
      x_->WriteValue(static_cast<float>(px));
      y_->WriteValue(static_cast<float>(py));
    } else if (mode == 1) {
      float width = 0.0f, height = 0.0f;
      // Without a view to measure by there is nothing to normalise to.
      if (Host() == nullptr || !Host()->GetViewSize(&width, &height) || width <= 0.0f || height <= 0.0f) return false;
      // Writes 0, the centre of the normalised range, in place of the pointer position while this
      // query holds.
      if (Host()->ApplicationQuery()) {
        x_->WriteValue(0.0f);
        y_->WriteValue(0.0f);
        return false;
      }
      // A cursor outside the view is pinned to its edge, which keeps the outputs within -1 to 1.
      const float u = std::clamp(static_cast<float>(px) / width, 0.0f, 1.0f);
      const float v = std::clamp(static_cast<float>(py) / height, 0.0f, 1.0f);
      // Maps 0..1 to -1..1 with 0 at the centre of the view. With width 1920, px 480 gives u 0.25
      // and writes -0.5.
      x_->WriteValue((u - 0.5f) * 2.0f);
      y_->WriteValue((v - 0.5f) * 2.0f);
    }
    return false;
  }

 private:
  InputControl* x_ = nullptr;
  InputControl* y_ = nullptr;
};

}  // namespace

// Appends one type object for each node class above, and the vector owns them. A new class needs
// its line here, and a row in kLayouts for the tools to find its layout.
void AddPhysicalNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types) {
  types.push_back(std::make_unique<InputNodeType<PhysicalButton>>(64));
  types.push_back(std::make_unique<InputNodeType<PhysicalValue>>(20));
  types.push_back(std::make_unique<InputNodeType<ConfigurablePhysicalButton>>(32));
  types.push_back(std::make_unique<InputNodeType<ConfigurablePhysicalValue>>(20));
  types.push_back(std::make_unique<InputNodeType<ConfigurableToggle>>(20));
  types.push_back(std::make_unique<InputNodeType<DeviceMask>>(20));
  types.push_back(std::make_unique<InputNodeType<AbsolutePointerValue>>(20));
}
