// The system map of a named system as the game opens it: the whole client
// run in this process on a stand-in monitor (tools/clientshots), online
// against the stand-in web API (served in this process) and the stand-in
// island server (a process of its own: it is never linked with a client),
// walked into the game with the stand-in commander. There the root's
// system map (IRootSystemMap) is pointed at the system and prepared. While
// the map object waits to go live its readiness phases' reasons are
// printed each time they change ("waiting: <reasons>"); once it is live
// ("live after N frames") its laid-out tree and the panel with the focus
// on each body and off them (AppendSystemMap over the map's own host: the
// commander's survey records, ships, missions and the server's document
// the map asked for), then the nodes the scene still waits for. A scene
// that becomes ready is started and shown ("ready after", "shown after",
// its connectors) and, with a PNG path, pictured from the back buffer (the
// recording device's rasteriser) once the map has drawn for a second,
// followed by what the last whole frame drew of the map, from the device's
// log: each of the scene's models by its geometry ("model "<name>": <n>
// indices, <k> draws (<kernel> <k>)", or "not loaded") and the connectors
// by their segments ("connectors: <n> segments, <k> draws (...)"); the
// stand-in effects of the map record their draws without rasterising
// them, so the log, not the picture, shows them. A scene whose wait has
// not changed for 1200 frames is not shown ("not shown: <reasons>").
// Either way the map is then closed as the game closes it. Until the map
// is shown the device's draws run no kernel.
//
// The run owns the process while it lasts (see client_shots.h): its
// working folder, the client's named folders and the engine's globals.
#pragma once

#include <cstdio>
#include <string>

namespace galaxy_map_tool {

// 0 once the map has been closed, 1 with a message on `err` (an unknown
// system, a server or client that did not start, a run that ended before
// the map was given up or closed, a picture asked for of a map that was not
// shown or that could not be written).
int RunSystemMapInClient(const std::string& name, const std::string& png, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
