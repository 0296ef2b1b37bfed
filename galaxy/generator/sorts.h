// The generator's sorts: one quicksort scheme, instantiated for bodies,
// resonance records, table entries, compounds, sites and category weights.
//
// The scheme is not stable, and the generated system depends on the exact
// partition and order of comparisons, so it is followed step by step:
//   1. Fewer than 16 elements: insertion sort (stable within the range).
//   2. Pivot: the median-of-three choice among first, the middle
//      (first + n / 2) and the last element, described at GeneratorSort.
//   3. Hoare partition around a copy of the pivot element.
//   4. Sort the left part, then loop on the right part.
// Works in place with a temporary of one element; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "galaxy/generator/wide_float.h"

namespace generator_sort_detail {

template <class T, class Precedes>
void InsertionSort(T* a, ptrdiff_t n, Precedes& precedes) {
  for (ptrdiff_t k = 1; k < n; ++k) {
    if (!precedes(a[k], a[k - 1])) continue;
    T moving = a[k];
    ptrdiff_t gap = k;
    while (gap > 0 && precedes(moving, a[gap - 1])) {
      a[gap] = a[gap - 1];
      --gap;
    }
    a[gap] = moving;
  }
}

}  // namespace generator_sort_detail

// Sorts [first, last) so that x comes before y when precedes(x, y). Element
// x "precedes" y when key(x) < key(y) for an ascending sort, key(x) >
// key(y) for a descending one.
//
// Pivot: with m = first + n / 2 and l = first + n - 1, c1 = m when l
// precedes m, else l, and c2 the other; the pivot is c1 when c1 precedes
// first, else first when c2 precedes first, else c2.
template <class T, class Precedes>
void GeneratorSort(T* first, T* last, Precedes precedes) {
  while (last - first >= 16) {
    const ptrdiff_t n = last - first;
    T* m = first + n / 2;
    T* l = first + n - 1;
    T* c1 = precedes(*l, *m) ? m : l;
    T* c2 = c1 == m ? l : m;
    T* pivotAt = precedes(*c1, *first) ? c1 : (precedes(*c2, *first) ? first : c2);
    const T pivot = *pivotAt;

    // Indices rather than pointers: j may step one below first. The bounds
    // tests never fire for a consistent order (the pivot stops both scans);
    // they keep an inconsistent one inside the range.
    ptrdiff_t i = 0;
    ptrdiff_t j = n - 1;
    for (;;) {
      while (i < n && precedes(first[i], pivot)) ++i;
      while (j >= 0 && precedes(pivot, first[j])) --j;
      if (j < i) break;
      std::swap(first[i], first[j]);
      ++i;
      --j;
      if (j < i) break;
    }
    GeneratorSort(first, first + j + 1, precedes);
    first += i;
  }
  generator_sort_detail::InsertionSort(first, last - first, precedes);
}

// Bodies (pointers to generator nodes), ascending by the WideFloat of their
// ordering query (BodyOrderLess).
template <class Node>
void SortBodies(Node** first, Node** last) {
  GeneratorSort(first, last, [](const Node* a, const Node* b) { return BodyOrderLess()(a, b); });
}

// Resonance records moved whole, descending by their first WideFloat (the
// inner ratio).
template <class Record, WideFloat Record::*Key = &Record::innerRatio>
void SortResonanceFactors(Record* first, Record* last) {
  GeneratorSort(first, last, [](const Record& a, const Record& b) { return WideFloat::Greater(a.*Key, b.*Key); });
}

// Pointers to table entries, descending by their float value converted with
// WideFloat::FromFloat (exponent 0) and compared as WideFloats.
template <class Entry, float Entry::*Key>
void SortEntriesByValue(Entry** first, Entry** last) {
  GeneratorSort(first, last, [](const Entry* a, const Entry* b) { return FloatKeyGreater<Entry, Key>()(*a, *b); });
}

// Pointers to compound entries, descending by their float key (ordinary
// float comparison).
template <class Compound, float Compound::*Key>
void SortCompounds(Compound** first, Compound** last) {
  GeneratorSort(first, last, [](const Compound* a, const Compound* b) { return a->*Key > b->*Key; });
}

// Site records moved by copying, descending by their WideFloat weight key.
template <class Site, WideFloat Site::*Key>
void SortSites(Site* first, Site* last) {
  GeneratorSort(first, last, WideFloatKeyGreater<Site, Key>());
}

// A category and its weight.
struct CategoryWeight {
  int32_t category;
  WideFloat weight;
};

// Category pairs moved whole, descending by weight.
void SortCategoryWeights(CategoryWeight* first, CategoryWeight* last);
