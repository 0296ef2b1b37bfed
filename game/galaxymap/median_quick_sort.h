// The map's in-place sort of fixed records: a quicksort over a median of
// three with a Hoare partition, the smaller side by recursion and the larger
// by the loop, and an insertion sort for runs of fifteen or fewer. Records
// with equal keys end in the order this partition leaves them, which the
// sky's lists rely on from frame to frame.
#pragma once

#include <utility>

namespace map_sort {

// before(a, b) on the keys key(record) gives; records whose key comes first
// come first.
template <typename T, typename Key, typename Before>
void InsertionSort(T* first, T* last, Key key, Before before) {
  for (T* i = first + 1; i < last; ++i) {
    T held = *i;
    T* j = i;
    for (; j > first && before(key(held), key(*(j - 1))); --j) *j = *(j - 1);
    *j = held;
  }
}

template <typename T, typename Key, typename Before>
void QuickSort(T* first, T* last, Key key, Before before) {
  while (last - first > 15) {
    T* middle = first + (last - first) / 2;
    T* back = last - 1;
    if (before(key(*middle), key(*first))) std::swap(*middle, *first);
    if (before(key(*back), key(*first))) std::swap(*back, *first);
    if (before(key(*back), key(*middle))) std::swap(*back, *middle);
    const auto pivot = key(*middle);
    T* i = first;
    T* j = back;
    while (i <= j) {
      while (before(key(*i), pivot)) ++i;
      while (before(pivot, key(*j))) --j;
      if (i <= j) {
        std::swap(*i, *j);
        ++i;
        --j;
      }
    }
    if (j + 1 - first < last - i) {
      QuickSort(first, j + 1, key, before);
      first = i;
    } else {
      QuickSort(i, last, key, before);
      last = j + 1;
    }
  }
  if (last - first > 1) InsertionSort(first, last, key, before);
}

}  // namespace map_sort
