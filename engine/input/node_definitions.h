// The definition records of the input node types as the controls overlay
// holds them (32-bit slots; byte offsets as commented). Word 0 names the
// type's factory; word 1 is the order number of the node's update list
// (the three scheme types use it for their own fields and run at order 0).
// Names are control names (null: absent; a null output names the control
// with the empty name). Shared by the nodes and the tools that write them.
#pragma once

#include <cstdint>

#include "engine/input/control_group_item.h"

using NameSlot = Ptr32<char>;

struct NodeHead {
  Ptr32<OutsideCell<ActivityFactory>> factory;  // 0
  int32_t order;                                // 4
};

// --- Physical nodes -----------------------------------------------------------------
struct PhysicalButtonDef {
  NodeHead head;
  uint32_t code;          // 8
  NameSlot output;        // 12
  uint8_t notArbitrated;  // 16
  uint8_t pad[3];
};
struct PhysicalValueDef {
  NodeHead head;
  uint32_t code;    // 8
  NameSlot output;  // 12
};
struct ConfigurableBindingDef {  // ConfigurablePhysicalButton, ConfigurablePhysicalValue
  NodeHead head;
  NameSlot binding;  // 8, also the output
};
struct ConfigurableToggleDef {
  NodeHead head;
  NameSlot output;          // 8
  NameSlot binding;         // 12
  NameSlot input;           // 16
  NameSlot disable;         // 20 (optional)
  uint8_t setInitialState;  // 24
  uint8_t pad0;
  uint8_t initialState;  // 26
  uint8_t pad1;
};
struct DeviceMaskDef {
  NodeHead head;
  uint32_t deviceClass;  // 8 (bits 24-31)
};
struct AbsolutePointerValueDef {
  NodeHead head;
  int32_t mode;      // 8: 0 pixels, 1 normalised
  NameSlot outputX;  // 12
  NameSlot outputY;  // 16
};

// --- Value nodes ----------------------------------------------------------------------
struct ConstantValueDef {
  NodeHead head;
  NameSlot output;  // 8
  float value;      // 12
  uint32_t down;    // 16
};
struct DummyValueDef {
  NodeHead head;
};
struct CopyValueDef {
  NodeHead head;
  NameSlot output;     // 8
  NameSlot input;      // 12
  uint32_t overwrite;  // 16
};
struct InvertValueDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot input;   // 12
};
struct ScaleValueDef {
  NodeHead head;
  NameSlot output;   // 8
  NameSlot input;    // 12
  float offset;      // 16
  float scale;       // 20
  uint32_t timesDt;  // 24
  uint32_t clamp;    // 28
};
struct MultiplyValuesDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot a;       // 12
  NameSlot b;       // 16
};
struct TwoInputAxisDef {
  NodeHead head;
  NameSlot output;          // 8
  NameSlot positive;        // 12
  NameSlot negative;        // 16
  uint32_t invertPositive;  // 20
  uint32_t invertNegative;  // 24
};
struct CurveValueDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot input;   // 12
  uint32_t kind;    // 16: 0 power
  float exponent;   // 20
};
struct DeadZoneDef {
  NodeHead head;
  NameSlot output;       // 8
  NameSlot input;        // 12
  NameSlot zoneControl;  // 16 (used when 28 is set)
  float zone;            // 20
  uint32_t rescale;      // 24
  uint32_t fromControl;  // 28
};
struct SelectValueDef {
  NodeHead head;
  NameSlot output;       // 8
  NameSlot selector;     // 12
  NameSlot notSelected;  // 16
  NameSlot selected;     // 20
};
struct PreviousValueDef {
  NodeHead head;
  NameSlot output;  // 8
};
struct ValueSmootherDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot input;   // 12
  uint32_t mode;    // 16: 0 window average, 1 rate limit
  float time;       // 20
};
struct AccumulateDeltasDef {
  NodeHead head;
  NameSlot input;      // 8
  NameSlot output;     // 12
  NameSlot reset;      // 16 (optional)
  float gain;          // 20
  float decay;         // 24 per second
  uint32_t unbounded;  // 28
};
struct AccumulateValueAndHoldAtZeroDef {
  NodeHead head;
  NameSlot output;      // 8
  NameSlot input;       // 12
  NameSlot base;        // 16 (optional)
  float ratePerSecond;  // 20
  float ratePerFrame;   // 24
  float holdTime;       // 28
  uint32_t mode;        // 32: 1 hold until the input is released
};
struct ConditionEntry {
  NameSlot control;   // 0
  uint32_t kind;      // 4: 0 pressed this frame
  uint32_t reserved;  // 8
  float value;        // 12
};
struct ChangeValueConditionalDef {
  NodeHead head;
  NameSlot defaultInput;          // 8 (optional)
  NameSlot output;                // 12
  Ptr32<ConditionEntry> entries;  // 16
  uint32_t entryCount;            // 20
};

// --- Button and press nodes -----------------------------------------------------------
struct ButtonFromValueDef {
  NodeHead head;
  NameSlot outputA;         // 8
  NameSlot outputB;         // 12 (optional)
  NameSlot input;           // 16
  float threshold;          // 20
  uint32_t bothDirections;  // 24
};
struct ValueFromButtonDef {
  NodeHead head;
  NameSlot output;    // 8
  NameSlot input;     // 12
  float rampTime;     // 16
  uint32_t rampDown;  // 20
};
struct PressFromChangeDef {
  NodeHead head;
  NameSlot output;     // 8
  NameSlot input;      // 12
  float threshold;     // 16
  uint32_t onPress;    // 20
  uint32_t onRelease;  // 24
  uint32_t onRise;     // 28
  uint32_t onFall;     // 32
};
struct ValueFromPressCountDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot input;   // 12
};
struct InputChordDef {
  NodeHead head;
  NameSlot output;           // 8
  NameSlot input;            // 12
  Ptr32<NameSlot> mustDown;  // 16
  uint32_t mustDownCount;    // 20
  Ptr32<NameSlot> mustUp;    // 24
  uint32_t mustUpCount;      // 28
};
struct InputKeyRepeatDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot input;   // 12
};
struct InputLogicalOrDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot a;       // 12
  NameSlot b;       // 16
};
struct SwitchDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot on;      // 12
  NameSlot off;     // 16
};

// --- Scheme and option nodes ----------------------------------------------------------
struct SchemeEntry {
  NameSlot group;    // 0
  uint32_t stop;     // 4: 0 run, otherwise do not run
  int32_t priority;  // 8
};
struct ControlInputSchemeDef {
  Ptr32<OutsideCell<ActivityFactory>> factory;  // 0
  Ptr32<SchemeEntry> entries;                   // 4
  uint32_t entryCount;                          // 8
};
struct ControlInputSchemeConditionalDef {
  Ptr32<OutsideCell<ActivityFactory>> factory;  // 0
  uint8_t checkApplication;                     // 4
  uint8_t checkFirstState;                      // 5
  uint8_t checkSecondState;                     // 6
  uint8_t pad;
  Ptr32<SchemeEntry> entries;  // 8
  uint32_t entryCount;         // 12
};
struct ControlInputSchemeFromOptionsDef {
  Ptr32<OutsideCell<ActivityFactory>> factory;  // 0
  NameSlot option;                              // 4
  int32_t priority;                             // 8
};
struct ReadStringFromOptionsDef {
  NodeHead head;
  NameSlot output;   // 8
  NameSlot option;   // 12
  NameSlot compare;  // 16 (null: the empty text)
};
struct ReadValueFromOptionsDef {
  NodeHead head;
  NameSlot output;  // 8
  NameSlot option;  // 12
  float fallback;   // 16
  uint8_t source;   // 20: 0 the bindings' options, otherwise the owner's named values
  uint8_t pad0;
  uint8_t isBool;  // 22
  uint8_t pad1;
};

static_assert(sizeof(PhysicalButtonDef) == 20 && sizeof(PhysicalValueDef) == 16 &&
              sizeof(ConfigurableBindingDef) == 12);
static_assert(sizeof(ConfigurableToggleDef) == 28 && sizeof(DeviceMaskDef) == 12 &&
              sizeof(AbsolutePointerValueDef) == 20);
static_assert(sizeof(ConstantValueDef) == 20 && sizeof(DummyValueDef) == 8 && sizeof(CopyValueDef) == 20);
static_assert(sizeof(InvertValueDef) == 16 && sizeof(ScaleValueDef) == 32 && sizeof(MultiplyValuesDef) == 20);
static_assert(sizeof(TwoInputAxisDef) == 28 && sizeof(CurveValueDef) == 24 && sizeof(DeadZoneDef) == 32);
static_assert(sizeof(SelectValueDef) == 24 && sizeof(PreviousValueDef) == 12 && sizeof(ValueSmootherDef) == 24);
static_assert(sizeof(AccumulateDeltasDef) == 32 && sizeof(AccumulateValueAndHoldAtZeroDef) == 36);
static_assert(sizeof(ConditionEntry) == 16 && sizeof(ChangeValueConditionalDef) == 24);
static_assert(sizeof(ButtonFromValueDef) == 28 && sizeof(ValueFromButtonDef) == 24 && sizeof(PressFromChangeDef) == 36);
static_assert(sizeof(ValueFromPressCountDef) == 16 && sizeof(InputChordDef) == 32 && sizeof(InputKeyRepeatDef) == 16);
static_assert(sizeof(InputLogicalOrDef) == 20 && sizeof(SwitchDef) == 20);
static_assert(sizeof(SchemeEntry) == 12 && sizeof(ControlInputSchemeDef) == 12);
static_assert(sizeof(ControlInputSchemeConditionalDef) == 16 && sizeof(ControlInputSchemeFromOptionsDef) == 12);
static_assert(sizeof(ReadStringFromOptionsDef) == 20 && sizeof(ReadValueFromOptionsDef) == 24);

// The layout of every node type by name (null for an unknown name); the
// tools write definitions from it.
const NodeLayout* FindNodeLayout(const char* typeName);
// Every node type's layout, in one table.
const NodeLayout* NodeLayouts(uint32_t* count);
