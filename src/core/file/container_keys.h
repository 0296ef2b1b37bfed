// ContainerKeyTable: the public keys (DER-encoded RSA) that enciphered
// containers name by index. Filled once at start-up, before "The:/" is
// mounted, from the key files the configuration lists; read by the
// container reader afterwards (any thread, no changes while mounted).
//
// No key is built in. A key file that cannot be read is noted and ends the
// table: the keys after it would otherwise change their indices.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct ContainerKeyEntry {
  uint32_t derLength;
  const uint8_t* der;
};

struct ContainerKeyTable {
  uint16_t count = 0;
  ContainerKeyEntry* entries = nullptr;
};

// The process's table.
ContainerKeyTable& GetContainerKeyTable();
// Appends a copy of the key; false when the table is full or out of memory.
bool AddContainerKey(const uint8_t* der, uint32_t length);
// Frees every key.
void ClearContainerKeys();
// Reads the key files in order (names relative to folder unless absolute,
// through the file system); stops at the first unreadable one, with a note.
// Answers the number of keys added.
uint32_t LoadContainerKeys(const oStringA* paths, uint32_t count, const oStringA& folder);
// Mounts the enciphered device as "The:/" when the table holds a key;
// false when there is none or the mount fails.
bool MountEncipheredContainers();
