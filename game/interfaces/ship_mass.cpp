#include "game/interfaces/ship_mass.h"

#include <new>

#include "src/core/app/static_registration.h"

namespace {

// Built with the program's other statics, before the heap registry exists,
// so that it joins the static allocators the application clears before its
// heaps go; a pool first built during the run would hold a block of a gone
// heap when the process exits.
StaticFixedPool gTicketPool(sizeof(MassTicket));

StaticFixedPool& TicketPool() { return gTicketPool; }

}  // namespace

MassTicket* MassTicket::Make(MassEntry* entry) {
  void* memory = TicketPool().Alloc();
  if (memory == nullptr) return nullptr;
  return new (memory) MassTicket(entry);
}

MassTicket* MassTicket::Empty() {
  static MassTicket empty(nullptr);
  return &empty;
}

void MassTicket::ReleaseStrong() {
  if (this == Empty() || strong_ <= 0) return;
  if (--strong_ != 0) return;
  DestroyEntry();
  ReleaseWeak();
}

void MassTicket::ReleaseWeak() {
  if (this == Empty() || weak_ <= 0) return;
  if (--weak_ != 0) return;
  this->~MassTicket();
  TicketPool().FreeAtomic(this);
}

void MassTicket::DestroyEntry() {
  MassEntry* entry = entry_;
  entry_ = nullptr;
  if (entry == nullptr) return;
  if (entry->owner != nullptr) entry->owner->RemoveMassEntry(entry->id);
  delete entry;
}
