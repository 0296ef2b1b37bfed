/*
 * Keeps the current values of a variable set in one array per type and remembers how recently each
 * one changed. The constructor sizes the arrays and fills in the defaults. Callers turn a name
 * into a handle with Find and pass it to the getters and setters, which reach the value through
 * Element. A setter that changes a value puts its age back to 0, Age raises the ages, and
 * ForEachChanged uses them to skip settled values.
 */
#include "engine/motiongraph/motion_graph_variable_store.h"

namespace {

// Fills each type's array from the set's definitions.
class Filler : public MotionGraphVariableVisitor {
 public:
  explicit Filler(oArray<MotionGraphValueElement>* values) : values_(values) {}
  int Visit(const MotionGraphVariableDef& def) override {
    oArray<MotionGraphValueElement>& array = values_[def.type];
    // An index past the array's size is skipped, so the arrays must be sized before the visit; on
    // empty arrays no default would be stored.
    if (def.index >= array.Count()) return 0;
    MotionGraphValueElement& element = array[def.index];
    element.type = static_cast<uint32_t>(def.type);
    element.index = def.index;
    element.globalIndex = def.globalIndex;
    element.age = 0;
    element.state = nullptr;
    switch (def.type) {
      case kMotionGraphBool:
        element.value.i = def.defaultValue.i != 0 ? 1 : 0;
        break;
      case kMotionGraphFloat:
        element.value.f = def.defaultValue.f;
        break;
      case kMotionGraphInteger:
        element.value.i = def.defaultValue.i;
        break;
      default:
        element.value.i = 0;  // events not fired, states null
        break;
    }
    return 0;
  }

 private:
  oArray<MotionGraphValueElement>* values_;
};

MotionGraphVariableHandle HandleOf(const MotionGraphVariableDef& def) {
  MotionGraphVariableHandle handle;
  handle.type = def.type;
  handle.index = def.index;
  handle.globalIndex = def.globalIndex;
  return handle;
}

}  // namespace

MotionGraphVariableStore::MotionGraphVariableStore(const MotionGraphVariableSet* set) : set_(set) {
  // Without a set the arrays stay empty, so Element finds nothing and the getters return false, 0
  // or null.
  if (set_ == nullptr) return;
  for (int32_t type = 0; type < kMotionGraphVariableTypes; ++type) {
    values_[type].Resize(set_->TypeCount(type), MotionGraphValueElement{});
  }
  Filler filler(values_);
  set_->ForEach(filler);
}

const MotionGraphValueElement* MotionGraphVariableStore::Element(const MotionGraphVariableHandle& handle) const {
  // The type is tested first because it picks the array, and -1 would index before values_. With 3
  // floats, index 2 is the last one found and index 3 gives null.
  if (!handle.IsValid() || handle.index >= values_[handle.type].Count()) return nullptr;
  return &values_[handle.type][handle.index];
}

MotionGraphValueElement* MotionGraphVariableStore::Mutable(const MotionGraphVariableHandle& handle) {
  return const_cast<MotionGraphValueElement*>(Element(handle));
}

bool MotionGraphVariableStore::GetBool(const MotionGraphVariableHandle& handle) const {
  // index counts within one type, so a bool and a float can both have index 2; without the type
  // test the wrong variable would be read.
  const MotionGraphValueElement* e = handle.type == kMotionGraphBool ? Element(handle) : nullptr;
  return e != nullptr && e->value.i != 0;
}

float MotionGraphVariableStore::GetFloat(const MotionGraphVariableHandle& handle) const {
  const MotionGraphValueElement* e = handle.type == kMotionGraphFloat ? Element(handle) : nullptr;
  return e != nullptr ? e->value.f : 0.0f;
}

const MotionGraphStateData* MotionGraphVariableStore::GetState(const MotionGraphVariableHandle& handle) const {
  const MotionGraphValueElement* e = handle.type == kMotionGraphState ? Element(handle) : nullptr;
  return e != nullptr ? e->state : nullptr;
}

bool MotionGraphVariableStore::IsFired(const MotionGraphVariableHandle& handle) const {
  const MotionGraphValueElement* e = handle.type == kMotionGraphEvent ? Element(handle) : nullptr;
  return e != nullptr && e->value.i != 0;
}

int32_t MotionGraphVariableStore::GetInt(const MotionGraphVariableHandle& handle) const {
  const MotionGraphValueElement* e = handle.type == kMotionGraphInteger ? Element(handle) : nullptr;
  return e != nullptr ? e->value.i : 0;
}

void MotionGraphVariableStore::ForEach(int32_t type, MotionGraphValueVisitor& visitor) const {
  if (type < 0 || type >= kMotionGraphVariableTypes) return;
  for (const MotionGraphValueElement& element : values_[type]) {
    if (visitor.Visit(element) == 1) return;
  }
}

void MotionGraphVariableStore::ForEachChanged(int32_t type, MotionGraphValueVisitor& visitor) const {
  if (type < 0 || type >= kMotionGraphVariableTypes) return;
  for (const MotionGraphValueElement& element : values_[type]) {
    // Ages 0 and 1 count as changed. A value set after one walk has age 1 following the next Age,
    // so the next walk still finds it; a second Age makes it 2 and it is skipped.
    if (element.age < 2 && visitor.Visit(element) == 1) return;
  }
}

MotionGraphVariableHandle MotionGraphVariableStore::Find(const char* name) const {
  return set_ != nullptr ? HandleOf(set_->Find(name)) : MotionGraphVariableHandle{};
}

MotionGraphVariableHandle MotionGraphVariableStore::Find(const oStringA& name) const {
  return set_ != nullptr ? HandleOf(set_->Find(name)) : MotionGraphVariableHandle{};
}

void MotionGraphVariableStore::SetBool(const MotionGraphVariableHandle& handle, bool value) {
  MotionGraphValueElement* e = handle.type == kMotionGraphBool ? Mutable(handle) : nullptr;
  // Writing the value already held leaves the age alone, so setting it every frame doesn't make it
  // look changed.
  if (e == nullptr || (e->value.i != 0) == value) return;
  e->value.i = value ? 1 : 0;
  e->age = 0;
}

void MotionGraphVariableStore::SetFloat(const MotionGraphVariableHandle& handle, float value) {
  MotionGraphValueElement* e = handle.type == kMotionGraphFloat ? Mutable(handle) : nullptr;
  // NaN never equals itself, so storing NaN resets the age on every call, while -0.0 over 0.0
  // counts as no change.
  if (e == nullptr || e->value.f == value) return;
  e->value.f = value;
  e->age = 0;
}

void MotionGraphVariableStore::FireEvent(const MotionGraphVariableHandle& handle) {
  MotionGraphValueElement* e = handle.type == kMotionGraphEvent ? Mutable(handle) : nullptr;
  if (e == nullptr || e->value.i != 0) return;
  e->value.i = 1;
  e->age = 0;
}

void MotionGraphVariableStore::SetInt(const MotionGraphVariableHandle& handle, int32_t value) {
  MotionGraphValueElement* e = handle.type == kMotionGraphInteger ? Mutable(handle) : nullptr;
  if (e == nullptr || e->value.i == value) return;
  e->value.i = value;
  e->age = 0;
}

void MotionGraphVariableStore::SetState(const MotionGraphVariableHandle& handle, const MotionGraphStateData* state) {
  MotionGraphValueElement* e = handle.type == kMotionGraphState ? Mutable(handle) : nullptr;
  // Only the pointers are compared, so edits inside the same state object don't count as a change.
  if (e == nullptr || e->state == state) return;
  e->state = state;
  e->age = 0;
}

void MotionGraphVariableStore::Age() {
  for (int32_t type = 0; type < kMotionGraphVariableTypes; ++type) {
    for (MotionGraphValueElement& element : values_[type]) {
      // Clearing an event is itself a change, so its age restarts. A fired event goes from value
      // 1, age 0 to value 0, age 0, then to ages 1 and 2, where ForEachChanged stops reporting it.
      if (type == kMotionGraphEvent && element.value.i != 0) {
        element.value.i = 0;
        element.age = 0;
      } else if (element.age != UINT32_MAX) {
        // Stopping at the maximum keeps an old value from wrapping to 0 and being reported as
        // changed.
        ++element.age;
      }
    }
  }
}
