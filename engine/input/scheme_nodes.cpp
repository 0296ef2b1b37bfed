// The scheme and option nodes: control-group requests while a node runs
// ("ControlInputScheme"), while conditions about the application and the
// controlled object hold ("ControlInputSchemeConditional") or for the group
// an option names ("ControlInputSchemeFromOptions"); options as controls
// ("ReadStringFromOptions", "ReadValueFromOptions"). The scheme types run
// at order number 0.
#include <vector>

#include "engine/input/input_node.h"
#include "engine/objects/generic_param_table.h"

namespace {

// The requests of a list of scheme entries.
std::vector<ControlGroupRequestRef> RequestEntries(IInputManager* manager, const SchemeEntry* entries, uint32_t count) {
  std::vector<ControlGroupRequestRef> tokens;
  // A null entry list or manager yields an empty list rather than a failure, so callers need no
  // check of their own.
  for (uint32_t i = 0; i < count && entries != nullptr && manager != nullptr; ++i) {
    const char* group = entries[i].group.Get();
    const uint32_t priority = static_cast<uint32_t>(entries[i].priority);
    // A zero stop asks for the group to be enabled, any other value for it to be disabled. Both
    // kinds of token go into one list, so clearing it drops them together.
    tokens.push_back(entries[i].stop == 0 ? manager->RequestGroupEnabled(group, priority)
                                          : manager->RequestGroupDisabled(group, priority));
  }
  return tokens;
}

// Has no pass function: the requests are made once in OnStart, and the node keeps their tokens
// until OnStop.
class ControlInputScheme final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ControlInputScheme";
  ControlInputScheme(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, nullptr, 0) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    const auto& d = Definition<ControlInputSchemeDef>();
    tokens_ = RequestEntries(Manager(), d.entries.Get(), d.entryCount);
    return true;
  }
  void OnStop() override { tokens_.clear(); }

 private:
  std::vector<ControlGroupRequestRef> tokens_;
};

// Checks its conditions on every pass but touches the requests only when the outcome changes. The
// flag requesting_ remembers the last outcome acted on.
class ControlInputSchemeConditional final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ControlInputSchemeConditional";
  ControlInputSchemeConditional(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ControlInputSchemeConditional>(), 0) {}
  const char* TypeName() const override { return kTypeName; }
  // Evaluates the conditions at once, so a scheme whose conditions already hold does not wait for
  // a later pass. The time step is unused.
  void OnJoined() override { Pass(0.0f); }
  void OnStop() override {
    tokens_.clear();
    // Must be reset along with the tokens: if it stayed true, a restarted node would take its
    // requests as already made and never renew them while the conditions hold.
    requesting_ = false;
  }
  bool Pass(float) {
    const auto& d = Definition<ControlInputSchemeConditionalDef>();
    IInputHost* host = Host();
    // Starts true and each enabled check can only lower it, so a node with no checks enabled
    // requests its groups unconditionally, even without a host. With a check enabled, a null host
    // counts as a failed condition.
    bool ok = true;
    if (d.checkApplication != 0) ok = ok && host != nullptr && host->ApplicationQuery();
    if (d.checkFirstState != 0)
      ok = ok && host != nullptr && host->HasControlledObject() && host->ControlledObjectState(0);
    if (d.checkSecondState != 0)
      ok = ok && host != nullptr && host->HasControlledObject() && host->ControlledObjectState(1);
    // Acts on changes only: for outcomes false, true, true, false the requests are made on the
    // second pass, kept on the third and dropped on the fourth.
    if (ok && !requesting_) {
      tokens_ = RequestEntries(Manager(), d.entries.Get(), d.entryCount);
      // Set even when the list came back empty, so the request is not retried until the conditions
      // have failed and held again.
      requesting_ = true;
    } else if (!ok && requesting_) {
      tokens_.clear();
      requesting_ = false;
    }
    return false;
  }

 private:
  std::vector<ControlGroupRequestRef> tokens_;
  bool requesting_ = false;
};

// Follows an option whose text names the group to enable. token_ belongs to the group named in
// text_, and the two change together; an empty text_ goes with no request.
class ControlInputSchemeFromOptions final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ControlInputSchemeFromOptions";
  ControlInputSchemeFromOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ControlInputSchemeFromOptions>(), 0) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    text_ = Option();
    if (!text_.IsEmpty()) token_ = Request(text_);
    return true;
  }
  void OnStop() override {
    token_.Reset();
    text_ = oStringA();
  }
  bool Pass(float) {
    const oStringA text = Option();
    // Unchanged text keeps the existing request instead of renewing it on every pass.
    if (text == text_) return false;
    // The old request goes before the new one is made, so this node never holds two groups. If the
    // option becomes empty, the node is left holding none.
    token_.Reset();
    if (!text.IsEmpty()) token_ = Request(text);
    text_ = text;
    return false;
  }

 private:
  oStringA Option() const {
    // Missing bindings read as an empty option, which makes Pass release a group requested
    // earlier.
    if (Bindings() == nullptr) return oStringA();
    return Bindings()->GetText(Text(Definition<ControlInputSchemeFromOptionsDef>().option));
  }
  ControlGroupRequestRef Request(const oStringA& group) {
    return Manager()->RequestGroupEnabled(
        group.Text(), static_cast<uint32_t>(Definition<ControlInputSchemeFromOptionsDef>().priority));
  }
  ControlGroupRequestRef token_;
  oStringA text_;
};

// Presses a control while an option's text matches. Unlike the schemes, the two option readers
// take their order from the block.
class ReadStringFromOptions final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ReadStringFromOptions";
  ReadStringFromOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ReadStringFromOptions>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    out_ = Acquire(Definition<ReadStringFromOptionsDef>().output);
    return true;
  }
  void OnStop() override { out_ = nullptr; }
  bool Pass(float) {
    const auto& d = Definition<ReadStringFromOptionsDef>();
    const oStringA s = Bindings() != nullptr ? Bindings()->GetText(Text(d.option)) : oStringA();
    // A null compare text asks whether the option is empty, which is also true when there are no
    // bindings.
    const bool match = d.compare.IsNull() ? s.IsEmpty() : s.EqualsCString(Text(d.compare));
    // Only ever sets the flag: a mismatch leaves down as it was, so a press written by another
    // node survives.
    if (match) out_->down = 1;
    return false;
  }

 private:
  InputControl* out_ = nullptr;
};

class ReadValueFromOptions final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ReadValueFromOptions";
  ReadValueFromOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ReadValueFromOptions>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }
  bool OnStart() override {
    out_ = Acquire(Definition<ReadValueFromOptionsDef>().output);
    return true;
  }
  void OnStop() override { out_ = nullptr; }
  bool Pass(float) {
    const auto& d = Definition<ReadValueFromOptionsDef>();
    const char* name = Text(d.option);
    float value = 0.0f;
    bool down = false;
    // Source 0 reads the bindings, any other value the owner's parameter table. If the chosen one
    // is absent, value stays 0 and down false, and the fallback is not used.
    if (d.source == 0) {
      if (Bindings() != nullptr) {
        if (d.isBool != 0) {
          down = Bindings()->GetBool(name);
          value = down ? 1.0f : 0.0f;
        } else {
          value = Bindings()->GetFloat(name);
          // A float counts as down only above zero: 0.25 is down, while -0.5 is passed on as the
          // value but is not down.
          down = value > 0.0f;
        }
      }
    } else {
      auto* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
      if (table != nullptr && d.isBool != 0) {
        // The float fallback serves as a bool here: 0 is false, anything else true.
        const bool* stored = table->GetOrInsertBool(name, d.fallback != 0.0f);
        down = stored != nullptr && *stored;
        value = down ? 1.0f : 0.0f;
      } else if (table != nullptr) {
        const float* stored = table->GetOrInsertFloat(name, d.fallback);
        value = stored != nullptr ? *stored : d.fallback;
        down = value > 0.0f;
      }
    }
    // Both fields are overwritten on each pass, so this node can also release the control, which
    // ReadStringFromOptions does not do.
    out_->value = value;
    out_->down = down ? 1 : 0;
    return false;
  }

 private:
  InputControl* out_ = nullptr;
};

}  // namespace

// Appends to the list, leaving types already in it untouched. A node class defined above can be
// created by name only once it has an entry here.
void AddSchemeNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types) {
  types.push_back(std::make_unique<InputNodeType<ControlInputScheme>>(20));
  types.push_back(std::make_unique<InputNodeType<ControlInputSchemeConditional>>(20));
  types.push_back(std::make_unique<InputNodeType<ControlInputSchemeFromOptions>>(1));
  types.push_back(std::make_unique<InputNodeType<ReadStringFromOptions>>(20));
  types.push_back(std::make_unique<InputNodeType<ReadValueFromOptions>>(20));
}
