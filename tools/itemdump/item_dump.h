// ItemDump: builds the item database over a resource root's item overlays
// and writes, as text, every item (name, key, the three localisation keys,
// the definition words), then loads every item's data and writes its state
// text with its dependency lines, then lets the data go and writes the
// units the cache parked.
//
// Needs the resource system up (with its file system); single-threaded.
// False with an error text when the database does not build.
#pragma once

#include <string>

#include "src/core/text/string.h"

bool DumpItems(const oStringA& root, std::string* out, std::string* error);
