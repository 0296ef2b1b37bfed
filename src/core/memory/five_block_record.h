// FiveBlockRecord: a record whose first five words point at engine heap
// blocks that it owns; Free gives all five back in order and clears each
// pointer (a null record does nothing).
//
// The owner's thread.
#pragma once

struct FiveBlockRecord {
  void* blocks[5];

  static void Free(FiveBlockRecord* record);
};
