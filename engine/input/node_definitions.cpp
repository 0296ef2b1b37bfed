/*
 * Keeps one constant table that ties a node type's name to the shape of its definition record, so
 * that code without the struct at hand can still find the names and arrays inside it. A row gives
 * the record size, whether word 1 is an order number, the byte offsets of the name slots and the
 * counted arrays. One function finds a row by name, the other hands out the whole table. Sizes
 * follow the structs through sizeof, but offsets are plain numbers, so moving a field means
 * editing its row too.
 */
#include "engine/input/node_definitions.h"

#include <strings.h>
#include <cstring>

namespace {

// Braces an offset list: N(8, 12) becomes { 8, 12 }. An array entry holds the pointer's offset,
// the count's offset, the element size, the names per element and their offsets. InputChord's {16,
// 20, 4, 1, {0, 0}} is a pointer at 16, a count at 20 and 4-byte elements with one name at 0.
#define N(...) \
  { __VA_ARGS__ }
// {type, size, has order, name count, name offsets, array count, arrays}
constexpr NodeLayout kLayouts[] = {
    {"AbsolutePointerValue", sizeof(AbsolutePointerValueDef), true, 2, N(12, 16), 0, {}},
    {"AccumulateDeltas", sizeof(AccumulateDeltasDef), true, 3, N(8, 12, 16), 0, {}},
    {"AccumulateValueAndHoldAtZero", sizeof(AccumulateValueAndHoldAtZeroDef), true, 3, N(8, 12, 16), 0, {}},
    {"ButtonFromValue", sizeof(ButtonFromValueDef), true, 3, N(8, 12, 16), 0, {}},
    {"ChangeValueConditional", sizeof(ChangeValueConditionalDef), true, 2, N(8, 12), 1, {{16, 20, 16, 1, {0, 0}}}},
    {"ConfigurablePhysicalButton", sizeof(ConfigurableBindingDef), true, 1, N(8), 0, {}},
    {"ConfigurablePhysicalValue", sizeof(ConfigurableBindingDef), true, 1, N(8), 0, {}},
    {"ConfigurableToggle", sizeof(ConfigurableToggleDef), true, 4, N(8, 12, 16, 20), 0, {}},
    {"ConstantValue", sizeof(ConstantValueDef), true, 1, N(8), 0, {}},
    {"ControlInputScheme", sizeof(ControlInputSchemeDef), false, 0, {}, 1, {{4, 8, 12, 1, {0, 0}}}},
    {"ControlInputSchemeConditional",
     sizeof(ControlInputSchemeConditionalDef),
     false,
     0,
     {},
     1,
     {{8, 12, 12, 1, {0, 0}}}},
    {"ControlInputSchemeFromOptions", sizeof(ControlInputSchemeFromOptionsDef), false, 1, N(4), 0, {}},
    {"CopyValue", sizeof(CopyValueDef), true, 2, N(8, 12), 0, {}},
    {"CurveValue", sizeof(CurveValueDef), true, 2, N(8, 12), 0, {}},
    {"DeadZone", sizeof(DeadZoneDef), true, 3, N(8, 12, 16), 0, {}},
    {"DeviceMask", sizeof(DeviceMaskDef), true, 0, {}, 0, {}},
    {"DummyValue", sizeof(DummyValueDef), true, 0, {}, 0, {}},
    {"InputChord", sizeof(InputChordDef), true, 2, N(8, 12), 2, {{16, 20, 4, 1, {0, 0}}, {24, 28, 4, 1, {0, 0}}}},
    {"InputKeyRepeat", sizeof(InputKeyRepeatDef), true, 2, N(8, 12), 0, {}},
    {"InputLogicalOr", sizeof(InputLogicalOrDef), true, 3, N(8, 12, 16), 0, {}},
    {"InvertValue", sizeof(InvertValueDef), true, 2, N(8, 12), 0, {}},
    {"MultiplyValues", sizeof(MultiplyValuesDef), true, 3, N(8, 12, 16), 0, {}},
    {"PhysicalButton", sizeof(PhysicalButtonDef), true, 1, N(12), 0, {}},
    {"PhysicalValue", sizeof(PhysicalValueDef), true, 1, N(12), 0, {}},
    {"PressFromChange", sizeof(PressFromChangeDef), true, 2, N(8, 12), 0, {}},
    {"PreviousValue", sizeof(PreviousValueDef), true, 1, N(8), 0, {}},
    {"ReadStringFromOptions", sizeof(ReadStringFromOptionsDef), true, 3, N(8, 12, 16), 0, {}},
    {"ReadValueFromOptions", sizeof(ReadValueFromOptionsDef), true, 2, N(8, 12), 0, {}},
    {"ScaleValue", sizeof(ScaleValueDef), true, 2, N(8, 12), 0, {}},
    {"SelectValue", sizeof(SelectValueDef), true, 4, N(8, 12, 16, 20), 0, {}},
    {"Switch", sizeof(SwitchDef), true, 3, N(8, 12, 16), 0, {}},
    {"TwoInputAxis", sizeof(TwoInputAxisDef), true, 3, N(8, 12, 16), 0, {}},
    {"ValueFromButton", sizeof(ValueFromButtonDef), true, 2, N(8, 12), 0, {}},
    {"ValueFromPressCount", sizeof(ValueFromPressCountDef), true, 2, N(8, 12), 0, {}},
    {"ValueSmoother", sizeof(ValueSmootherDef), true, 2, N(8, 12), 0, {}},
};
#undef N

}  // namespace

// Linear search that ignores case, so "physicalbutton" finds "PhysicalButton". The result points
// into the constant table: it stays valid for the whole run and must not be freed.
const NodeLayout* FindNodeLayout(const char* typeName) {
  if (typeName == nullptr) return nullptr;
  for (const NodeLayout& layout : kLayouts) {
    if (strcasecmp(layout.typeName, typeName) == 0) return &layout;
  }
  return nullptr;
}

// The count is written unconditionally, so it must not be null.
const NodeLayout* NodeLayouts(uint32_t* count) {
  *count = static_cast<uint32_t>(sizeof(kLayouts) / sizeof(kLayouts[0]));
  return kLayouts;
}
