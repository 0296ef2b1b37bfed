/*
 * Sorts categories heaviest first; ties may change order from 16 elements up.
 */
#include "galaxy/generator/sorts.h"

void SortCategoryWeights(CategoryWeight* first, CategoryWeight* last) {
  GeneratorSort(first, last, [](const CategoryWeight& a, const CategoryWeight& b) {
    return WideFloat::Greater(a.weight, b.weight);
  });
}
