// Trade data bought on the galaxy map in the client, and their ribbons:
// the client is walked into the game (client_session.h) and the root's
// launcher opens the map as the game does. The renderer's star octree is
// bound to the job queue the run lends (the renderer does not bind it
// itself). Once the map is live and the player character's trade route
// cache has listed its files ("cache listed after N frames: <k> systems
// held, renewed after <s> s, expired after <s> s"), the run asks the cache for the named system's routes as the
// popup's trade button does (nothing can be pointed at in the client yet),
// after the popup's price and the wallet ("price <p> credits, wallet <w>
// credits"). Once the cache holds them: the wallet ("bought after N
// frames: wallet <w> credits, <d> paid"), the cache file ("cache file
// <commander id>\<address>.trd written", or "not written") and every route
// held ("route <origin> -> <destination> <commodity> <amount>", sorted).
// The panels' view switch then turns the realistic view off and their
// trade switch shows the routes; once the trade view has uploaded its
// ribbons, its flows ("flow <origin> -> <destination> <category> <sum>"),
// particles ("ribbon ... width <w> cell <c>") and record counts, and after
// a second of drawing what the last whole frame drew of them, from the
// recording device's log ("ribbons: <n> records of <i> indices, <k> draws
// (<kernel> <k>)", the markers likewise), then the back buffer as a PNG
// when asked. The stand-in trade effect records its draws without
// rasterising them, so the log shows them. The map is then closed as the
// game closes it. Only the stars the map's octree holds get ribbons.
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
// that did not open, a cache that did not list its files, a purchase the
// cache did not complete, no ribbons uploaded or drawn, a picture that
// could not be written).
int RunTradeRoutesInClient(const TradeRun& run, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
