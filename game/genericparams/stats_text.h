// The statistics text of a parameter table: the commander's statistics
// counters travel to and from the commander record as comma-separated
// triples "name,value,typeid," (the value as ParamValue::ToText writes it,
// the kind's type id in decimal), one per entry in the table's bucket order.
// Merging a text keeps, for every counter, the larger of the stored and the
// loaded value, so counters never go down.
//
// Kinds merged: "int32", "uint32", "int64", "uint64" (C's base rules) and
// "float"; triples of other type ids, incomplete triples and, when a name
// holds a value of another kind, the triple (reported once per process)
// are skipped. Texts are outside data: nothing here can overrun.
//
// Any thread that may use the table (each table operation takes its lock).
#pragma once

#include "engine/objects/generic_param_table.h"
#include "src/core/text/string.h"

// The table's statistics text (empty for an empty table), read under the
// table's lock.
oStringA WriteStatsText(const GenericParamTable& table);
// Merges a statistics text into the table; answers how many triples were
// taken.
uint32_t MergeStatsText(GenericParamTable& table, const oStringA& text);
// Parses XML text and merges the text of the root's first "stats" child
// (case-sensitive); false (nothing changed) when it does not parse or has
// no such child.
bool MergeStatsXml(GenericParamTable& table, const oStringA& xml);
