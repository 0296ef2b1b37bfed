// The "Containers" section of the configuration: one <Key> element per key
// file of the enciphered containers, in key-index order (0 first), each path
// relative to the configuration folder:
//   <Containers><Key>keys/first.der</Key><Key>keys/second.der</Key></Containers>
// Called once at start-up, before "The:/" is mounted, on the thread that
// starts the file system. An unreadable key file is noted and ends the table.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class XmlElementRef;

// Fills the container key table from the section's <Key> children; answers
// the number of keys added (0 for an empty reference).
uint32_t LoadContainerKeysFromConfig(const XmlElementRef& containers, const oStringA& configFolder);
