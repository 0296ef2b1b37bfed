// The records of a packed motion graph ("motiongraph" resources) and of its
// variable definitions ("motiongraphvars"), as the loader leaves them in the
// resource arena: little-endian, every pointer a Ptr32 slot. A graph refers
// to its states, transitions and definitions by their record addresses, so
// the identifier of a record is its address.
//
// Nothing here checks anything: a graph is read only after
// ValidateMotionGraph (motion_graph_validate.h) has accepted it.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"

struct MotionGraphStateData;
struct MotionGraphTransitionDef;
struct MotionGraphTransitionRequestData;
struct ActivityDefinition;

// {u32 count; pointer to count pointers}: the stored form of every list of
// records.
template <class T>
struct MotionGraphPtrList {
  uint32_t count;
  Ptr32<Ptr32<T>> items;
};

// A blend or parameter curve: {u32 point count; 12-byte packed points}.
// Codes c decode as c / 64 - 256.
struct MotionGraphPackedPoint {
  float x;
  uint16_t yCode;
  uint16_t kind;
  uint16_t pCode;
  uint16_t pbCode;
};
static_assert(sizeof(MotionGraphPackedPoint) == 12);

struct MotionGraphCurveData {
  uint32_t pointCount;
  Ptr32<const MotionGraphPackedPoint> points;
};
static_assert(sizeof(MotionGraphCurveData) == 8);

struct MotionGraphDecisionNode;

// One input of a decision node: {u32 input number; the child; 8-byte edge
// value}.
struct MotionGraphDecisionChild {
  uint32_t input;
  Ptr32<MotionGraphDecisionNode> node;
  uint32_t edge[2];
};
static_assert(sizeof(MotionGraphDecisionChild) == 16);

// A node of a decision definition tree. The type name is "module.function";
// the parameter is {kind, payload} as parameter values everywhere (kind 0
// an expression text, 1 a record address, 2 a shared parameter index).
struct MotionGraphDecisionNode {
  Ptr32<const char> typeName;                      // 0
  uint32_t parameterKind;                          // 4
  uint32_t parameterPayload;                       // 8
  uint32_t nativeValue[2];                         // 12
  uint32_t childCount;                             // 20
  Ptr32<const MotionGraphDecisionChild> children;  // 24
};
static_assert(sizeof(MotionGraphDecisionNode) == 28);

// One entry of a variable-definition list: its first word names a
// "motiongraphvars" resource.
struct MotionGraphVariableDefsRef {
  Ptr32<const char> resourceName;
};

struct MotionGraphData {
  uint32_t formatWord;                                                 // 0: not read
  Ptr32<MotionGraphPtrList<MotionGraphVariableDefsRef>> variableDefs;  // 4
  Ptr32<const uint8_t> decisionRoot;                                   // 8
  uint32_t flags;                                                      // 12: bit 0 to the native settings
  uint32_t scriptModuleCount;                                          // 16
  Ptr32<Ptr32<const char>> scriptModules;                              // 20
  Ptr32<const char> parameterScript;                                   // 24
  Ptr32<MotionGraphTransitionDef> defaultTransition;                   // 28
  // The graph's own state table (the compiler's part of the record): every
  // state of the graph, so identifiers can be checked against it.
  uint32_t stateCount;                        // 32
  Ptr32<Ptr32<MotionGraphStateData>> states;  // 36
};
static_assert(sizeof(MotionGraphData) == 40);

struct MotionGraphTransitionEntry {
  Ptr32<MotionGraphTransitionDef> definition;
  uint32_t destinationCount;
  Ptr32<Ptr32<MotionGraphStateData>> destinations;
};
static_assert(sizeof(MotionGraphTransitionEntry) == 12);

struct MotionGraphStateData {
  uint32_t activityCount;
  Ptr32<Ptr32<ActivityDefinition>> activities;
  uint32_t entryCount;
  Ptr32<MotionGraphTransitionEntry> entries;
};
static_assert(sizeof(MotionGraphStateData) == 16);

// Route cost that keeps a transition out of route searches.
constexpr uint16_t kMotionGraphNoRoute = 65535;

struct MotionGraphTransitionDef {
  Ptr32<MotionGraphStateData> fixedDestination;             // 0
  Ptr32<MotionGraphCurveData> curve;                        // 4
  Ptr32<const char> conditionName;                          // 8
  Ptr32<Ptr32<MotionGraphTransitionRequestData>> requests;  // 12
  float duration;                                           // 16: negative: the default
  float loopThreshold;                                      // 20
  uint16_t requestCount;                                    // 24
  uint16_t loopOnly;                                        // 26
  uint32_t readyToLeave;                                    // 28
  uint32_t dynamicDecision;                                 // 32
  uint16_t routes;                                          // 36
  uint16_t routeCost;                                       // 38
};
static_assert(sizeof(MotionGraphTransitionDef) == 40);

struct MotionGraphTransitionRequestData {
  uint32_t reserved[2];                       // 0: not read
  uint32_t sourceCount;                       // 8
  uint32_t productCount;                      // 12
  Ptr32<Ptr32<ActivityDefinition>> sources;   // 16
  Ptr32<Ptr32<ActivityDefinition>> products;  // 20
  Ptr32<const char> typeName;                 // 24
};
static_assert(sizeof(MotionGraphTransitionRequestData) == 28);

// One activity of a state. Shared between states and compared by identity.
struct ActivityDefinition {
  Ptr32<const char> typeName;                               // 0
  Ptr32<const uint8_t> typeRecord;                          // 4
  uint32_t requestCount;                                    // 8
  Ptr32<Ptr32<MotionGraphTransitionRequestData>> requests;  // 12
  Ptr32<const char> displayName;                            // 16
};
static_assert(sizeof(ActivityDefinition) == 20);

// The type record of an activity definition as its type's layout; null
// without a definition.
template <class T>
const T* ActivityRecordOf(const ActivityDefinition* definition) {
  return definition != nullptr ? reinterpret_cast<const T*>(definition->typeRecord.Get()) : nullptr;
}

// Variable types.
enum MotionGraphVariableType : int32_t {
  kMotionGraphBool = 0,
  kMotionGraphFloat = 1,
  kMotionGraphEvent = 2,
  kMotionGraphInteger = 3,
  kMotionGraphState = 4,
  kMotionGraphVariableTypes = 5,
  kMotionGraphUnknownType = -1,
};

// One 36-byte record of a "motiongraphvars" resource.
struct MotionGraphVariableRecord {
  Ptr32<const char> name;  // 0
  uint32_t type;           // 4
  float minFloat;          // 8
  int32_t minInt;          // 12
  float maxFloat;          // 16
  int32_t maxInt;          // 20
  float defaultFloat;      // 24
  int32_t defaultInt;      // 28
  uint32_t unused;         // 32
};
static_assert(sizeof(MotionGraphVariableRecord) == 36);

struct MotionGraphVariableDefsData {
  uint32_t count;
  Ptr32<MotionGraphVariableRecord> records;
};
static_assert(sizeof(MotionGraphVariableDefsData) == 8);
