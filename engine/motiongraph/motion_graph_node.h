// The native decision nodes: the tagged values they exchange, the result of
// one evaluation, the node base classes with their reference counts, the
// per-owner registry of node types by module name, and the helpers every
// node family uses to read parameters and variables.
//
// A decision and every node of its graph are used by one thread at a time
// (the thread running the decision), so reference counts are plain. The
// registry is read-only after construction and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class MotionGraphNode;
class MotionGraphNodeEvaluator;
struct NodeDecisionContext;

enum MotionGraphValueKind : uint32_t {
  kMgvNone = 0,
  kMgvBool = 1,
  kMgvInt = 2,
  kMgvFloat = 3,
  kMgvString = 4,
  kMgvStaticString = 5,
  kMgvTable = 6,
  kMgvStaticTable = 7,
  kMgvStateId = 8,
  kMgvState = 9,
  kMgvNodeRef = 10,
};

class MotionGraphValue;

// A parameter block inside resource data: {entries, entry count}, each
// entry {name, 8-byte value record}.
struct MotionGraphValueRecord {
  uint32_t payload;
  uint32_t kind;
};
static_assert(sizeof(MotionGraphValueRecord) == 8);

struct MotionGraphParameterEntry {
  Ptr32<const char> name;
  MotionGraphValueRecord value;
};
static_assert(sizeof(MotionGraphParameterEntry) == 12);

struct MotionGraphParameterBlock {
  Ptr32<const MotionGraphParameterEntry> entries;
  uint32_t count;
};
static_assert(sizeof(MotionGraphParameterBlock) == 8);

// A value as nodes hold it at run time: the kind and a payload wide enough
// for the holders' addresses. String and Table values share counted holders.
class MotionGraphValue {
 public:
  struct StringHolder {
    int32_t references;
    oStringA text;
  };
  struct TableHolder {
    int32_t references;
    std::map<oStringA, MotionGraphValue> entries;
  };

  MotionGraphValue() { payload_.wide = 0; }
  MotionGraphValue(const MotionGraphValue& other) { CopyFrom(other); }
  MotionGraphValue& operator=(const MotionGraphValue& other);
  ~MotionGraphValue() { Drop(); }

  static MotionGraphValue Bool(bool value);
  static MotionGraphValue Int(int32_t value);
  static MotionGraphValue Float(float value);
  static MotionGraphValue State(uint32_t payload);
  static MotionGraphValue StateId(uint32_t payload);
  static MotionGraphValue NodeRef(MotionGraphNodeEvaluator* node);
  // A new holder with one reference.
  static MotionGraphValue String(const oStringA& text);
  static MotionGraphValue Table(const std::map<oStringA, MotionGraphValue>& entries);
  // The run-time form of a value record of resource data: its Ptr32 payload
  // resolved for StaticString and StaticTable; run-time kinds (String,
  // Table, State, NodeRef) and unknown kinds read as None.
  static MotionGraphValue FromRecord(const MotionGraphValueRecord& record);

  uint32_t Kind() const { return kind_; }
  bool IsTrue() const;
  // An Int as float, a Float unchanged; false for every other kind.
  bool Numeric(float* out) const;
  bool AsBool() const { return payload_.b != 0; }
  int32_t AsInt() const { return payload_.i; }
  float AsFloat() const { return payload_.f; }
  uint32_t Word() const { return payload_.word; }
  const char* AsStaticString() const { return kind_ == kMgvStaticString ? payload_.text : nullptr; }
  const oStringA* AsString() const { return kind_ == kMgvString ? &payload_.string->text : nullptr; }
  const MotionGraphParameterBlock* AsStaticTable() const { return kind_ == kMgvStaticTable ? payload_.block : nullptr; }
  const TableHolder* AsTable() const { return kind_ == kMgvTable ? payload_.table : nullptr; }
  MotionGraphNodeEvaluator* AsNodeRef() const { return kind_ == kMgvNodeRef ? payload_.node : nullptr; }
  // The references of a String or Table holder (0 for other kinds).
  int32_t HolderReferences() const;

  // Slot 0 of two results compared: kinds equal and None, or equal Bool
  // bytes, or equal floats, or equal payload words.
  bool SameAs(const MotionGraphValue& other) const;

 private:
  // Inline: values are copied on every read of a variable or result.
  void CopyFrom(const MotionGraphValue& other) {
    kind_ = other.kind_;
    if (kind_ == kMgvBool) {
      payload_.wide = other.payload_.b;
    } else if (kind_ >= kMgvInt && kind_ <= kMgvNodeRef) {
      payload_.wide = other.payload_.wide;
      if (kind_ == kMgvString || kind_ == kMgvTable) AddHolderReference();
    } else {
      payload_.wide = 0;
    }
  }
  void Drop() {
    if (kind_ == kMgvString || kind_ == kMgvTable) DropHolderReference();
    kind_ = kMgvNone;
    payload_.wide = 0;
  }
  void AddHolderReference();
  void DropHolderReference();

  uint32_t kind_ = kMgvNone;
  union {
    uint8_t b;
    int32_t i;
    float f;
    uint32_t word;  // StateId, State
    const char* text;
    const MotionGraphParameterBlock* block;
    StringHolder* string;
    TableHolder* table;
    MotionGraphNodeEvaluator* node;
    uint64_t wide;
  } payload_;
};

// One evaluation: slot 0 the state (or a node reference), slot 1 the cut
// flag, slot 2 the restart flag; only slots below count are read.
struct MotionGraphNodeResult {
  MotionGraphValue slots[3];
  uint32_t count = 0;
};

// Variable name → global index, built from the graph's variable set.
using MotionGraphVariableMap = std::map<oStringA, int32_t>;

class MotionGraphNodeEvaluator {
 public:
  virtual MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) = 0;

 protected:
  ~MotionGraphNodeEvaluator() = default;
};

// The base of every native node. References: one per parent holding it as
// an input and one for the decision holding it as the root; the last
// release destroys the node, which releases its own inputs.
class MotionGraphNode : public MotionGraphNodeEvaluator {
 public:
  MotionGraphNode();
  virtual ~MotionGraphNode();
  MotionGraphNode(const MotionGraphNode&) = delete;
  MotionGraphNode& operator=(const MotionGraphNode&) = delete;

  // Node objects come from the node pool (motion_graph_node_pool.h).
  static void* operator new(size_t bytes);
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* node) noexcept;
  static void operator delete(void* node, const std::nothrow_t&) noexcept;

  virtual void Attach(NodeDecisionContext* /*context*/) {}
  virtual void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) = 0;
  virtual void SetInput(uint32_t ordinal, uint32_t inputNumber, MotionGraphNode* node,
                        const MotionGraphValue* edgeParameters, const MotionGraphVariableMap& variableMap) = 0;
  virtual void InputsComplete() {}
  virtual void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) = 0;

  void AddReference() { ++references_; }
  void Release();
  uint32_t References() const { return references_; }
  static MotionGraphNode* FromEvaluator(MotionGraphNodeEvaluator* evaluator) {
    return static_cast<MotionGraphNode*>(evaluator);
  }
  // The number of node objects alive (tests watch graphs being freed).
  static int64_t LiveCount();

 private:
  uint32_t references_ = 0;
};

// A node with an input array sized by its highest input number; inputs are
// numbered from 1 and may have gaps. Input numbers come from data: one
// above kMaxInputNumber leaves the node without inputs (reported once).
class MotionGraphNodeWithInputs : public MotionGraphNode {
 public:
  static constexpr uint32_t kMaxInputNumber = 2024;
  ~MotionGraphNodeWithInputs() override;
  void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) override;
  // Links input inputNumber (ignored when 0 or above the allocated count)
  // and adds a reference to node; OnInput then reads the edge.
  void SetInput(uint32_t ordinal, uint32_t inputNumber, MotionGraphNode* node, const MotionGraphValue* edgeParameters,
                const MotionGraphVariableMap& variableMap) override;

  int32_t InputCount() const { return inputCount_; }
  MotionGraphNode* Input(uint32_t index) const {
    return inputs_ != nullptr && index < static_cast<uint32_t>(inputCount_) ? inputs_[index] : nullptr;
  }

 protected:
  virtual void OnInput(uint32_t /*index*/, const MotionGraphValue* /*edgeParameters*/,
                       const MotionGraphVariableMap& /*variableMap*/) {}

  MotionGraphNode** inputs_ = nullptr;
  int32_t inputCount_ = -1;
};

class MotionGraphNodeFactory {
 public:
  virtual ~MotionGraphNodeFactory() = default;
  virtual MotionGraphNode* Create() = 0;
};

// One per motion-graph owner: module name → factory, exact and
// case-sensitive. Construction registers the native node types.
class MotionGraphNodeRegistry {
 public:
  MotionGraphNodeRegistry();
  virtual ~MotionGraphNodeRegistry();
  MotionGraphNodeRegistry(const MotionGraphNodeRegistry&) = delete;
  MotionGraphNodeRegistry& operator=(const MotionGraphNodeRegistry&) = delete;

  virtual bool Has(const char* moduleName) const;
  // A new node of the named type; null for an unknown name.
  virtual MotionGraphNode* Create(const char* moduleName) const;
  // Stores factory under name (owned), replacing an earlier entry.
  void Register(const char* moduleName, MotionGraphNodeFactory* factory);
  uint32_t Count() const { return static_cast<uint32_t>(factories_.size()); }

 private:
  std::map<oStringA, MotionGraphNodeFactory*> factories_;
};

// Registers the native node types of this library.
void RegisterMotionGraphNodeTypes(MotionGraphNodeRegistry& registry);

// The decision context nodes read variables from and raise events into.
struct NodeDecisionContext {
  bool variablesSeen = false;
  std::vector<MotionGraphValue> values;  // by global variable index
  std::vector<oSymbol> events;
  uint32_t random = 1;  // never 0

  // Stores value at index, growing the array with None slots.
  void Write(uint32_t index, const MotionGraphValue& value);
};

// One xorshift step of the context's random state; low + u (high - low)
// with u in [0, 0.99999994].
float NextRandom(NodeDecisionContext& context, float low, float high);
uint32_t MotionGraphXorshift(uint32_t x);

// The four standard-variable indices several nodes embed (-1 unresolved).
struct StandardVariableIndices {
  int32_t currentState = -1;
  int32_t currentStateIsMortal = -1;
  int32_t currentStateIsComplete = -1;
  int32_t loopEvent = -1;
  void Resolve(const MotionGraphVariableMap& variableMap);
};

// A copy of the named parameter of a Table or StaticTable, or None.
MotionGraphValue ReadParameter(const MotionGraphValue& parameters, const char* name);
// A string parameter of the kind its container gives (String from a
// Table, StaticString from a StaticTable); false otherwise.
bool ReadStringParameter(const MotionGraphValue& parameters, const char* name, oStringA* out);
int32_t LookupVariable(const MotionGraphVariableMap& variableMap, const oStringA& name);
MotionGraphValue ReadVariable(const NodeDecisionContext& context, int32_t index);
MotionGraphNodeEvaluator* ResolveNodeReference(const MotionGraphNodeWithInputs& node, uint32_t inputIndex,
                                               NodeDecisionContext& context);
MotionGraphNodeResult& EvaluateInput(const MotionGraphNodeWithInputs& node, uint32_t inputIndex,
                                     NodeDecisionContext& context, MotionGraphNodeResult& result);
MotionGraphNodeResult MakeRestartResult(const MotionGraphNodeResult& result);
bool SameChoice(const MotionGraphNodeResult& a, const MotionGraphNodeResult& b);
bool IsResultStateCurrent(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                          const MotionGraphNodeResult& result);
bool HasResultStateFinished(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                            const MotionGraphNodeResult& result);
bool HasResultStateFinishedWithoutRestart(const StandardVariableIndices& indices, const NodeDecisionContext& context,
                                          const MotionGraphNodeResult& result);
// The on-entry test of the scope nodes over the CurrentUpdateID variable at
// index: *continuing becomes whether the node was also evaluated in the
// preceding update; a non-numeric id changes neither.
void ReadUpdateId(const NodeDecisionContext& context, int32_t index, int32_t* lastUpdateId, bool* continuing);
