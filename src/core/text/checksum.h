// Table-driven CRC-32 (reflected polynomial 0xEDB88320) with the running
// value under the caller's control.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds the 256-entry table. Run during start-up by the first users; it may
// run again and rewrites the same values.
void Crc32InitTable();

// The table (built on first use when no one built it yet).
const uint32_t* Crc32Table();

// For each byte b: value = (value >> 8) XOR table[(value XOR b) AND 0xFF].
// No inversion is applied: for the usual CRC-32 pass 0xFFFFFFFF and invert
// the result.
uint32_t Crc32Update(const void* data, size_t length, uint32_t value);
