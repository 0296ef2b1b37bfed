// ScriptArith: the built-in rules of the arithmetic opcodes ADD to UNM on
// values whose strings have already been converted to numbers: float
// arithmetic on numbers (modulo and power in double, rounded to float) and
// the vector rules (sums, differences, scaling, dot and cross products,
// division by a number, negation). Pure functions on values, callable from
// any thread. A combination without a rule returns false; the interpreter
// then looks for the event's metamethod.
#pragma once

#include "engine/script/script_value.h"

// Converts a number or a string holding a number (whole text) into a number
// value; false for anything else (vectors included).
bool ScriptToNumber(const ScriptValue& v, ScriptValue* out);

// op is kOpAdd .. kOpUnm; for kOpUnm c is ignored. Returns false when no
// built-in rule applies.
bool ScriptArith(int op, const ScriptValue& b, const ScriptValue& c, ScriptValue* out);
