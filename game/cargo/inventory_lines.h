// The web API's inventory as commodity lines, and the comparison of two
// line lists: the reader of an "inventory" element's children, the sort of
// lines by CommodityLine::Less and the match test of the cargo hold.
//
// Bad input: a child without one of "commodity", "qty", "owner" and
// "value" ends the reading with failure; at most `limit` lines are made
// however large the quantities (a hold never takes more than its capacity,
// so capacity + 1 lines keep every outcome).
#pragma once

#include <cstdint>

#include "game/interfaces/cargo_container.h"

class XmlElement;

// Appends the lines of the element's children to out (at most limit in
// all); false at the first child that lacks an attribute.
bool ReadInventoryLines(const XmlElement& inventory, uint32_t limit, oArray<CommodityLine>& out);

// Quicksort with the median of first, middle and last as pivot; ranges of
// fewer than 16 lines go to an insertion sort.
void SortLines(oArray<CommodityLine>& lines);

// Equal lengths and, both sorted, no line less than its partner either way
// (value, factor and unitId take no part). Sorts both arrays.
bool InventoriesMatch(oArray<CommodityLine>& held, oArray<CommodityLine>& given);
