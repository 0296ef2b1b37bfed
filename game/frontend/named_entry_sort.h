// The front end's sort of named entries: by the order key ascending, and
// entries of equal keys by name without regard to case. Ranges of at most
// kInsertionLimit entries are sorted by insertion, longer ones by quicksort
// around the median of the first, middle and last entries, recursing into
// both parts. Entry types have `order` (uint32_t) and `name` (oStringA).
//
// Any thread (the entries are the caller's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/objects/game_object.h"
#include "src/core/text/string.h"

// One entry of the front end's lists: an object, its name, its payload and
// its order key.
struct NamedEntry {
  GameObjectHandle object;
  oStringA name;
  uint32_t words[2] = {0, 0};
  uint32_t order = 0;
};

namespace NamedEntrySort {

constexpr size_t kInsertionLimit = 15;

template <class T>
bool Before(const T& a, const T& b) {
  if (a.order != b.order) return a.order < b.order;
  return oStringA::CompareNoCase(a.name, b.name) < 0;
}

template <class T>
void Insertion(T* first, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && Before(first[j], first[j - 1]); --j) std::swap(first[j], first[j - 1]);
  }
}

template <class T>
void Sort(T* first, size_t count) {
  while (count > kInsertionLimit) {
    // The median of the first, middle and last entries, moved to the end.
    T* mid = first + count / 2;
    T* last = first + count - 1;
    if (Before(*mid, *first)) std::swap(*mid, *first);
    if (Before(*last, *first)) std::swap(*last, *first);
    if (Before(*mid, *last)) std::swap(*mid, *last);
    // *last is now the median: partition the rest around it.
    size_t store = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
      if (Before(first[i], *last)) std::swap(first[i], first[store++]);
    }
    std::swap(first[store], *last);
    // The smaller part first by recursion, the larger by the loop.
    const size_t left = store, right = count - store - 1;
    if (left < right) {
      Sort(first, left);
      first += store + 1;
      count = right;
    } else {
      Sort(first + store + 1, right);
      count = left;
    }
  }
  Insertion(first, count);
}

}  // namespace NamedEntrySort

// Sorts `count` entries in place.
template <class T>
void SortNamedEntries(T* first, size_t count) {
  if (first != nullptr && count > 1) NamedEntrySort::Sort(first, count);
}
