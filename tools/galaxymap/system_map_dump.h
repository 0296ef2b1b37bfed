// The system map's body tree of a generated star system as text: the tree
// made and laid out as the map does it (every body surveyed to every
// level, each body's size on the map its display scale), then one line per
// node (depth, kind, name, layout point, radius, scale), then each body's
// panel (title and rows as token lines) in tree order and the system
// overview's rows.
//
// Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class StarSystem;

namespace galaxy_map_tool {

// The text of the system's tree and panels; false with a message when the
// system has no primary body or no tree can be made of it.
bool DumpSystemMap(StarSystem& system, uint64_t address, std::string* out, std::string* error);

// Generates the named system of the stand-in galaxy to level 2 (Sol from
// its authored records) and prints DumpSystemMap's text to `out`; 0 on
// success, 1 with a message on `err`. The resource arena, the symbol table
// and the value pool are up.
int RunSystemMap(const std::string& name, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
