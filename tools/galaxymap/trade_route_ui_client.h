// Trade data bought from the galaxy map's popup in the client, and its
// ribbons: the client is walked into the game (client_session.h) and the
// root's launcher opens the map as the game does. Once the map is live
// and the player character's trade route cache has listed its files
// ("cache listed after N frames: <k> systems held"), the pointer is put on
// the named star where the map draws it (its screen point, moved with the
// star each frame) until the popup highlights that system
// ("pointed at <name> after N frames"). The popup's trade button then
// shows the data's price and the wallet ("price <p> credits, wallet <w>
// credits"); pressing it (popup button 2) asks the cache for the system's
// routes. Once the cache holds them: the wallet ("bought: wallet <w>
// credits, <d> paid"), the cache file ("cache file <commander>/<address>.trd
// written", or "not written") and the routes the system's data brought
// (origin, destination, commodity, amount). The panels' trade switch then
// shows the routes; once the trade view has uploaded its ribbons the
// flows and particles are printed ("flow <origin> -> <destination> <category>
// <sum>", "ribbon ... width <w> alpha <a> cells <c>") and, after a second
// of drawing, what the last whole frame drew of them from the recording
// device's log: the ribbons by their records and band ("ribbons: <n>
// records of <i> indices, <k> draws (...)") and the markers likewise, then
// the back buffer written as a PNG when asked. The stand-in trade effect
// records its draws without rasterising them, so the log shows them. The
// map is then closed as the game closes it.
//
// The run owns the process while it lasts (see client_shots.h).
#pragma once

#include <cstdio>
#include <string>

namespace galaxy_map_tool {

struct TradeRun {
  std::string system;  // whose trade data is bought
  std::string png;     // empty: no picture
};

// 0 once the data were bought and the ribbons drawn; 1 with a message on
// `err` (an unknown system, a server or client that did not start, a map
// that did not open, a star that was never pointed at, a purchase the
// cache did not complete, no ribbons, a picture that could not be
// written).
int RunTradeRoutesInClient(const TradeRun& run, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
