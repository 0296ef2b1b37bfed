// Arrays of counted strings and the splitting helpers that produce them.
//
// The arrays are oArrays of strings: destroying, clearing or copy-assigning
// them releases or adds references element by element (copy-assignment
// allocates exactly the source count), and InsertGap moves elements without
// touching their reference counts.
#pragma once

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

using oArrayStringA = oArray<oStringA>;
using oArrayStringW = oArray<oStringW>;

// The pieces between separators, in order; empty pieces (two separators in a
// row, a leading or trailing separator) are left out. An empty string gives
// an empty array.
oArrayStringA SplitString(const oStringA& string, char separator);
oArrayStringW SplitStringW(const oStringW& string, char16_t separator);
