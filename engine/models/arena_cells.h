// Outside-object cells the model loaders own: an 8-byte arena block holding
// the address of an object that lives outside the arena (a buffer, a vertex
// format record), so that a 32-bit slot can name it. Unlike the arena's own
// cells these are freed with the object, so sets that load and unload again
// and again do not grow the arena.
//
// Any thread while the arena is up; a cell is freed by the one owner that
// made it.
#pragma once

#include "src/core/memory/resource_arena.h"

template <class T>
Ptr32<OutsideCell<T>> NewArenaCell(T* object) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return nullptr;
  auto* cell = static_cast<OutsideCell<T>*>(arena->Allocate(sizeof(OutsideCell<T>), 8));
  if (cell == nullptr) return nullptr;
  cell->object = object;
  return Ptr32<OutsideCell<T>>(cell);
}

// Frees the cell the slot names and clears the slot.
template <class T>
void FreeArenaCell(Ptr32<OutsideCell<T>>* slot) {
  OutsideCell<T>* cell = slot->Get();
  *slot = nullptr;
  ResourceArena* arena = ResourceArena::Get();
  if (cell == nullptr || arena == nullptr) return;
  cell->object = nullptr;
  arena->Free(cell);
}
