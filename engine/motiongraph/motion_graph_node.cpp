/*
 * Supplies the building blocks of decision graphs: tagged values, pooled and reference-counted
 * nodes, the factory registry, and helpers that read parameters and variables. A registry creates
 * nodes by module name, SetInputCount and then SetInput wire them together, and evaluation passes
 * a result and a context from node to node. Variables are looked up by name once to get an index
 * and are then read from the context by that index. Absent data mostly comes back as an empty
 * value, a null pointer or -1, not as an error.
 */
#include "engine/motiongraph/motion_graph_node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/motion_graph_node_pool.h"

namespace {
std::atomic<int64_t> gLiveMotionGraphNodes{0};
}  // namespace

MotionGraphValue& MotionGraphValue::operator=(const MotionGraphValue& other) {
  if (this == &other) return *this;
  // The copy comes first because other may live inside the table this value holds. When a value is
  // assigned an entry of its own table, Drop can delete the table and that entry with it; the copy
  // survives.
  MotionGraphValue copy(other);
  Drop();
  CopyFrom(copy);
  return *this;
}

void MotionGraphValue::AddHolderReference() {
  if (kind_ == kMgvString) ++payload_.string->references;
  if (kind_ == kMgvTable) ++payload_.table->references;
}

// Leaves kind_ and the pointer as they were, possibly pointing at a deleted holder, so the caller
// must overwrite them afterwards.
void MotionGraphValue::DropHolderReference() {
  if (kind_ == kMgvString && --payload_.string->references == 0) delete payload_.string;
  if (kind_ == kMgvTable && --payload_.table->references == 0) delete payload_.table;
}

MotionGraphValue MotionGraphValue::Bool(bool value) {
  MotionGraphValue v;
  v.kind_ = kMgvBool;
  v.payload_.b = value ? 1 : 0;
  return v;
}

MotionGraphValue MotionGraphValue::Int(int32_t value) {
  MotionGraphValue v;
  v.kind_ = kMgvInt;
  v.payload_.i = value;
  return v;
}

MotionGraphValue MotionGraphValue::Float(float value) {
  MotionGraphValue v;
  v.kind_ = kMgvFloat;
  v.payload_.f = value;
  return v;
}

MotionGraphValue MotionGraphValue::State(uint32_t payload) {
  MotionGraphValue v;
  v.kind_ = kMgvState;
  v.payload_.word = payload;
  return v;
}

MotionGraphValue MotionGraphValue::StateId(uint32_t payload) {
  MotionGraphValue v;
  v.kind_ = kMgvStateId;
  v.payload_.word = payload;
  return v;
}

// Takes no reference on the node, and the holder counting covers only strings and tables. The node
// must outlive the value.
MotionGraphValue MotionGraphValue::NodeRef(MotionGraphNodeEvaluator* node) {
  MotionGraphValue v;
  v.kind_ = kMgvNodeRef;
  v.payload_.node = node;
  return v;
}

MotionGraphValue MotionGraphValue::String(const oStringA& text) {
  MotionGraphValue v;
  // The count starts at 1 for the value being returned. If the allocation fails, the caller gets
  // an empty value, not a string.
  auto* holder = new (std::nothrow) StringHolder{1, text};
  if (holder == nullptr) return v;
  v.kind_ = kMgvString;
  v.payload_.string = holder;
  return v;
}

MotionGraphValue MotionGraphValue::Table(const std::map<oStringA, MotionGraphValue>& entries) {
  MotionGraphValue v;
  auto* holder = new (std::nothrow) TableHolder{1, entries};
  if (holder == nullptr) return v;
  v.kind_ = kMgvTable;
  v.payload_.table = holder;
  return v;
}

// Turns a stored record into a value. Static strings and tables are not copied: the value points
// at the stored data, which must outlive it. A null pointer gives an empty value, as do kinds
// without a case here, such as kMgvState.
MotionGraphValue MotionGraphValue::FromRecord(const MotionGraphValueRecord& record) {
  MotionGraphValue v;
  switch (record.kind) {
    case kMgvBool:
      // Only the low byte counts: a payload of 0x100 is false, 0x101 is true.
      return Bool((record.payload & 0xFFu) != 0);
    case kMgvInt:
      return Int(static_cast<int32_t>(record.payload));
    case kMgvFloat: {
      float f;
      // Copies the bits without converting the number, so payload 0x3F800000 becomes 1.0.
      std::memcpy(&f, &record.payload, 4);
      return Float(f);
    }
    case kMgvStaticString: {
      const char* text = Ptr32<const char>::FromOffset(record.payload).Get();
      if (text == nullptr) return v;
      v.kind_ = kMgvStaticString;
      v.payload_.text = text;
      return v;
    }
    case kMgvStaticTable: {
      const MotionGraphParameterBlock* block = Ptr32<const MotionGraphParameterBlock>::FromOffset(record.payload).Get();
      if (block == nullptr) return v;
      v.kind_ = kMgvStaticTable;
      v.payload_.block = block;
      return v;
    }
    case kMgvStateId:
      return StateId(record.payload);
    default:
      return v;
  }
}

// Only bools and ints can be true. A float of 1.0 is not.
bool MotionGraphValue::IsTrue() const {
  if (kind_ == kMgvBool) return payload_.b != 0;
  if (kind_ == kMgvInt) return payload_.i != 0;
  return false;
}

// Bools do not count as numbers. On false, the output is left untouched, so callers can preset a
// default.
bool MotionGraphValue::Numeric(float* out) const {
  if (kind_ == kMgvInt) {
    *out = static_cast<float>(payload_.i);
    return true;
  }
  if (kind_ == kMgvFloat) {
    *out = payload_.f;
    return true;
  }
  return false;
}

int32_t MotionGraphValue::HolderReferences() const {
  if (kind_ == kMgvString) return payload_.string->references;
  if (kind_ == kMgvTable) return payload_.table->references;
  return 0;
}

bool MotionGraphValue::SameAs(const MotionGraphValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case kMgvNone:
      return true;
    case kMgvBool:
      return payload_.b == other.payload_.b;
    case kMgvFloat:
      return payload_.f == other.payload_.f;
    // Compares the raw payload. For strings and tables that is the pointer, so two separately made
    // strings with equal text are not the same, while values sharing one holder are.
    default:
      return payload_.wide == other.payload_.wide;
  }
}

MotionGraphNode::MotionGraphNode() { gLiveMotionGraphNodes.fetch_add(1, std::memory_order_relaxed); }
MotionGraphNode::~MotionGraphNode() { gLiveMotionGraphNodes.fetch_sub(1, std::memory_order_relaxed); }
int64_t MotionGraphNode::LiveCount() { return gLiveMotionGraphNodes.load(std::memory_order_relaxed); }

void* MotionGraphNode::operator new(size_t bytes) {
  void* node = MotionGraphNodePool::Allocate(bytes);
  if (node == nullptr) throw std::bad_alloc();
  return node;
}

void* MotionGraphNode::operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return MotionGraphNodePool::Allocate(bytes);
}

void MotionGraphNode::operator delete(void* node) noexcept { MotionGraphNodePool::Release(node); }

// The language calls this form when a constructor throws during a nothrow new, so the memory goes
// back to the pool it came from.
void MotionGraphNode::operator delete(void* node, const std::nothrow_t&) noexcept {
  MotionGraphNodePool::Release(node);
}

// Deletes at a count of 1 or below, so the caller must not touch the node after giving up its
// reference.
void MotionGraphNode::Release() {
  if (references_ <= 1) {
    delete this;
    return;
  }
  --references_;
}

MotionGraphNodeWithInputs::~MotionGraphNodeWithInputs() {
  if (inputs_ == nullptr) return;
  for (int32_t i = 0; i < inputCount_; ++i) {
    if (inputs_[i] != nullptr) inputs_[i]->Release();
  }
  // Free is given the count that was used for the allocation, so inputCount_ must not change while
  // the array exists.
  MotionGraphInputArrays().Free(inputs_, static_cast<uint32_t>(inputCount_));
}

// Sizes the array by the highest input number, not by how many inputs are connected: inputs 1 and
// 4 give four slots, with the middle two null. After a refusal or a failed allocation there is no
// array and SetInput ignores its calls.
void MotionGraphNodeWithInputs::SetInputCount(uint32_t /*inputCount*/, uint32_t highestInputNumber) {
  if (inputs_ != nullptr) return;  // allocated once, by the builder
  inputCount_ = 0;
  if (highestInputNumber == 0) return;
  if (highestInputNumber > kMaxInputNumber) {
    // Shared by all nodes, so the message appears once per process however many nodes exceed the
    // limit.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      AnimLog("MotionGraph: a decision node's input number %u is above %u; the node takes no inputs",
              highestInputNumber, kMaxInputNumber);
    return;
  }
  inputs_ = static_cast<MotionGraphNode**>(MotionGraphInputArrays().Alloc(highestInputNumber));
  if (inputs_ == nullptr) return;
  // SetInput and the destructor release any slot that is not null, so the slots must start out
  // null.
  std::fill(inputs_, inputs_ + highestInputNumber, nullptr);
  inputCount_ = static_cast<int32_t>(highestInputNumber);
}

void MotionGraphNodeWithInputs::SetInput(uint32_t /*ordinal*/, uint32_t inputNumber, MotionGraphNode* node,
                                         const MotionGraphValue* edgeParameters,
                                         const MotionGraphVariableMap& variableMap) {
  if (inputs_ == nullptr || inputNumber == 0 || inputNumber > static_cast<uint32_t>(inputCount_)) return;
  // Input numbers start at 1 and slots at 0; number 0 was refused above.
  MotionGraphNode*& slot = inputs_[inputNumber - 1];
  // Referenced before the old node is released. If the same node is connected again and the slot
  // holds its last reference, the other order would delete it.
  if (node != nullptr) node->AddReference();
  // A second connection to one input number replaces the first.
  if (slot != nullptr) slot->Release();
  slot = node;
  OnInput(inputNumber - 1, edgeParameters, variableMap);
}

MotionGraphNodeRegistry::MotionGraphNodeRegistry() { RegisterMotionGraphNodeTypes(*this); }

// The registry owns its factories, so each must have been allocated with new and must not be
// deleted by whoever registered it.
MotionGraphNodeRegistry::~MotionGraphNodeRegistry() {
  for (auto& entry : factories_) delete entry.second;
  factories_.clear();
}

bool MotionGraphNodeRegistry::Has(const char* moduleName) const {
  return moduleName != nullptr && factories_.count(oStringA(moduleName)) != 0;
}

MotionGraphNode* MotionGraphNodeRegistry::Create(const char* moduleName) const {
  if (moduleName == nullptr) return nullptr;
  auto found = factories_.find(oStringA(moduleName));
  return found != factories_.end() ? found->second->Create() : nullptr;
}

void MotionGraphNodeRegistry::Register(const char* moduleName, MotionGraphNodeFactory* factory) {
  if (factory == nullptr) return;
  // emplace leaves an existing entry alone, so a later registration under the same name has to
  // swap the factory in by hand.
  auto [it, added] = factories_.emplace(oStringA(moduleName), factory);
  if (!added) {
    delete it->second;
    it->second = factory;
  }
}

// Grows the list as needed. Writing index 5 into a list of two makes it six long, with slots 2 to
// 4 holding default values.
void NodeDecisionContext::Write(uint32_t index, const MotionGraphValue& value) {
  if (index >= values.size()) values.resize(static_cast<size_t>(index) + 1);
  values[index] = value;
}

// One step of a 32-bit xorshift generator. Input 1 gives 270369. Zero maps to zero, and a nonzero
// input never does.
uint32_t MotionGraphXorshift(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

float NextRandom(NodeDecisionContext& context, float low, float high) {
  // The state must be seeded nonzero. Zero would stay zero, and the subtraction below would wrap,
  // putting every draw next to high.
  context.random = MotionGraphXorshift(context.random);
  // Maps 1..2^32-1 to a fraction from 0 up to just below 1. State 1 steps to 270369, giving about
  // 0.000063, or 0.00063 for the range 0 to 10.
  float u = static_cast<float>(static_cast<double>(context.random - 1u) * 0x1p-32);
  // Narrowing to float can round the largest fractions up to 1.0; this brings them back to the
  // largest float below 1.
  if (u > 0.99999994f) u = 0.99999994f;
  return low + u * (high - low);
}

// The indices are valid only for contexts laid out by this same map. A name it lacks resolves to
// -1, which ReadVariable answers with an empty value.
void StandardVariableIndices::Resolve(const MotionGraphVariableMap& variableMap) {
  currentState = LookupVariable(variableMap, "CurrentState");
  currentStateIsMortal = LookupVariable(variableMap, "CurrentStateIsMortal");
  currentStateIsComplete = LookupVariable(variableMap, "CurrentStateIsComplete");
  loopEvent = LookupVariable(variableMap, "LoopEvent");
}

// Accepts both forms of parameter table: the built one is searched by key, the static one
// linearly, where the first matching name wins. A missing name and a value that is no table both
// give an empty value.
MotionGraphValue ReadParameter(const MotionGraphValue& parameters, const char* name) {
  if (const MotionGraphValue::TableHolder* table = parameters.AsTable()) {
    auto found = table->entries.find(oStringA(name));
    return found != table->entries.end() ? found->second : MotionGraphValue();
  }
  if (const MotionGraphParameterBlock* block = parameters.AsStaticTable()) {
    const MotionGraphParameterEntry* entries = block->entries.Get();
    for (uint32_t i = 0; entries != nullptr && i < block->count; ++i) {
      const char* entryName = entries[i].name.Get();
      if (entryName != nullptr && std::strcmp(entryName, name) == 0)
        return MotionGraphValue::FromRecord(entries[i].value);
    }
  }
  return MotionGraphValue();
}

// The string must have the form that matches its table: a held string in a built table, a static
// one in a static table. Otherwise the output stays as it was.
bool ReadStringParameter(const MotionGraphValue& parameters, const char* name, oStringA* out) {
  const MotionGraphValue value = ReadParameter(parameters, name);
  if (parameters.Kind() == kMgvTable && value.AsString() != nullptr) {
    *out = *value.AsString();
    return true;
  }
  if (parameters.Kind() == kMgvStaticTable && value.AsStaticString() != nullptr) {
    *out = oStringA(value.AsStaticString());
    return true;
  }
  return false;
}

int32_t LookupVariable(const MotionGraphVariableMap& variableMap, const oStringA& name) {
  auto found = variableMap.find(name);
  return found != variableMap.end() ? found->second : -1;
}

MotionGraphValue ReadVariable(const NodeDecisionContext& context, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= context.values.size()) return MotionGraphValue();
  return context.values[static_cast<size_t>(index)];
}

MotionGraphNodeEvaluator* ResolveNodeReference(const MotionGraphNodeWithInputs& node, uint32_t inputIndex,
                                               NodeDecisionContext& context) {
  MotionGraphNode* input = node.Input(inputIndex);
  if (input == nullptr) return nullptr;
  MotionGraphNodeResult result;
  input->Evaluate(result, context);
  // The returned pointer is borrowed. The local result held no reference to the node, so nothing
  // is released when it goes away.
  return result.count >= 1 ? result.slots[0].AsNodeRef() : nullptr;
}

MotionGraphNodeResult& EvaluateInput(const MotionGraphNodeWithInputs& node, uint32_t inputIndex,
                                     NodeDecisionContext& context, MotionGraphNodeResult& result) {
  MotionGraphNode* input = node.Input(inputIndex);
  if (input == nullptr) {
    // Clears whatever a reused result still held, so that a missing input does not pass on an
    // earlier choice.
    result = MotionGraphNodeResult();
    return result;
  }
  return input->Evaluate(result, context);
}

// Keeps the choice and sets slot 2, the restart flag that HasResultStateFinishedWithoutRestart
// reads. A result with only a state becomes state, false, true, since slot 1 needs a value once
// the count is 3.
MotionGraphNodeResult MakeRestartResult(const MotionGraphNodeResult& result) {
  MotionGraphNodeResult out;
  out.count = 3;
  out.slots[0] = result.slots[0];
  out.slots[1] = result.count >= 2 ? result.slots[1] : MotionGraphValue::Bool(false);
  out.slots[2] = MotionGraphValue::Bool(true);
  return out;
}

// Compares only slot 0, so results that differ just in their restart flag are the same choice.
bool SameChoice(const MotionGraphNodeResult& a, const MotionGraphNodeResult& b) {
  return a.slots[0].SameAs(b.slots[0]);
}

bool IsResultStateCurrent(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                          const MotionGraphNodeResult& result) {
  if (result.slots[0].Kind() != kMgvState) return false;
  const MotionGraphValue current = ReadVariable(context, indices.currentState);
  return current.Kind() == kMgvState && current.Word() == result.slots[0].Word();
}

bool HasResultStateFinished(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                            const MotionGraphNodeResult& result) {
  const MotionGraphValue mortal = ReadVariable(context, indices.currentStateIsMortal);
  const MotionGraphValue complete = ReadVariable(context, indices.currentStateIsComplete);
  const MotionGraphValue loop = ReadVariable(context, indices.loopEvent);
  for (const MotionGraphValue* v : {&mortal, &complete, &loop}) {
    // All three variables must be present as bool or int. If even the loop event is missing, the
    // state does not count as finished.
    if (v->Kind() != kMgvBool && v->Kind() != kMgvInt) return false;
  }
  if (!IsResultStateCurrent(indices, context, result)) return false;
  // A loop event is enough by itself: mortal true, complete false and loop true still means
  // finished.
  return (mortal.IsTrue() && complete.IsTrue()) || loop.IsTrue();
}

bool HasResultStateFinishedWithoutRestart(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                                          const MotionGraphNodeResult& result) {
  // Slot 2 is consulted only when the count covers it, so a shorter result counts as having no
  // restart flag.
  return HasResultStateFinished(indices, context, result) && !(result.count > 2 && result.slots[2].IsTrue());
}

void ReadUpdateId(const NodeDecisionContext& context, int32_t index, int32_t* lastUpdateId, bool* continuing) {
  float id = 0;
  // Without a finite number, both outputs keep their previous values.
  if (!ReadVariable(context, index).Numeric(&id) || !std::isfinite(id)) return;
  // The clamp keeps the conversion within int32 range. The test that follows widens to 64 bits so
  // that adding 2 cannot overflow. With a last id of 10, an id of 11 is continuing and 12 is not;
  // a lower or equal id also counts as continuing.
  const auto u = static_cast<int32_t>(std::fmax(std::fmin(id, 2.0e9f), -2.0e9f));
  *continuing = static_cast<int64_t>(u) < static_cast<int64_t>(*lastUpdateId) + 2;
  *lastUpdateId = u;
}
