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

// Where the orrery is seen from (units, relative to the orrery).
inline constexpr float kOrreryEye[3] = {0.0f, 6.0f, -12.0f};

// One frame of the orrery around the system's primary body seen from
// `eye`: the blend, the spheres of stars, planets and highlights, and the
// orbits (each by its first point).
void DumpOrrery(const StarSystem& system, const float eye[3], std::string* out);

// Generates the named system of the stand-in galaxy to level 2 (Sol from
// its authored records) and prints DumpSystemMap's text to `out`; 0 on
// success, 1 with a message on `err`. The resource arena, the symbol table
// and the value pool are up.
// With `orrery` the system's orrery (DumpOrrery from kOrreryEye) instead.
int RunSystemMap(const std::string& name, bool orrery, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
