// The system map's body tree of a generated star system as text: the tree
// made and laid out as the map does it (every body surveyed to every
// level, each body's size on the map its display scale), then one line per
// node (depth, kind, name, layout point, radius, scale), then, with the
// camera's focus moved onto each body in tree order, what the map's hover
// shows in the information panel (the popup's title and subtitle, the
// rows as token lines), and with the focus off every body the system
// overview. The stations' faction rows and the overview come from
// the server's "starsystem" document, read against the stand-in faction
// package; the document is asked of the stand-in web API, which the tool
// starts in process (no player: no relationship details).
//
// Single-threaded (the web API stand-in serves on its own thread).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class FactionRegistry;
class StarSystem;
class StarSystemData;
namespace system_map {
class ISystemMapNodeHost;
class SystemMapNode;
}  // namespace system_map

namespace galaxy_map_tool {

// The text of the system's tree and panels; false with a message when the
// system has no primary body or no tree can be made of it. `document` and
// `factions` may be null (no server data: stations without faction rows,
// the overview only its title).
bool DumpSystemMap(StarSystem& system, uint64_t address, const StarSystemData* document,
                   const FactionRegistry* factions, std::string* out, std::string* error);

// The laid-out tree's text as DumpSystemMap gives it (the extent's columns
// and rows, the connectors, a line per node, then the panel with the focus
// on each body and off them), the panel filled over `host`.
void AppendSystemMap(system_map::SystemMapNode& root, system_map::ISystemMapNodeHost& host, const char* name,
                     size_t connectors, const float min[2], const float max[2], std::string* out);

// Fills the registry from the stand-in faction package (factions and
// relationships; ready); false with a message when it cannot be read.
bool LoadStandInFactions(FactionRegistry* registry, std::string* error);

// GET "starsystem" for the address from the web API at 127.0.0.1:port
// (plain HTTP, no session fields); false with a message for a failed
// request or a status other than 200. Waits for the reply (30 s at most).
bool FetchStarSystemDocument(uint16_t port, uint64_t address, std::string* text, std::string* error);

// Gives the server's "starsystem" document of an address; false with a
// message when there is none.
using StarSystemDocumentSource = std::function<bool(uint64_t address, std::string* text, std::string* error)>;

// The named system of the stand-in galaxy generated to level 2 (Sol from
// its authored records) and DumpSystemMap's text of it, with the document
// `source` gives (it must parse) when there is a source. The resource
// arena, the symbol table and the value pool are up.
bool SystemMapText(const std::string& name, const StarSystemDocumentSource& source, std::string* out,
                   std::string* error);

// Where the orrery is seen from (units, relative to the orrery).
inline constexpr float kOrreryEye[3] = {0.0f, 6.0f, -12.0f};

// One frame of the orrery around the system's primary body seen from
// `eye`: the blend, the spheres of stars, planets and highlights, and the
// orbits (each by its first point).
void DumpOrrery(const StarSystem& system, const float eye[3], std::string* out);

// Starts the stand-in web API, asks it for the named system's document and
// prints SystemMapText's text to `out`; 0 on success, 1 with a message on
// `err`. The resource arena, the symbol table and the value pool are up.
// With `orrery` the system's orrery (DumpOrrery from kOrreryEye) instead,
// without the server.
int RunSystemMap(const std::string& name, bool orrery, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
