// Virtual memory of the platform: address space is reserved first and pages
// are committed (made readable and writable) and decommitted on demand.
#pragma once

#include <cstddef>

// The system page size, read once.
size_t SystemPageSize();
// Reserves address space with no access; null on failure.
void* VirtualReserve(size_t bytes);
// Makes whole pages of a reservation readable and writable (zero-filled the
// first time). Address and size must be page multiples.
bool VirtualCommit(void* address, size_t bytes);
// Gives the pages' memory back to the system and removes access; the address
// range stays reserved.
bool VirtualDecommit(void* address, size_t bytes);
// Releases a whole reservation made by VirtualReserve.
bool VirtualRelease(void* address, size_t bytes);
