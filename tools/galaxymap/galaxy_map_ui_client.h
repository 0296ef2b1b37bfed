// The galaxy map as the game opens it, in the client (client_session.h):
// once in the game the root's launcher (IRootGalaxyMap) spawns the map
// object and lets it go live. The client keeps no job queue provider, so
// the run lends the map's octrees one over the application's workers
// (taken back once the closed map object has gone). While the map waits
// its readiness reasons are printed each time they change ("waiting:
// <reasons>"), and a wait that has not changed for 1200 frames ends the run
// ("not opened: <reasons>").
// Either way the map is closed as the game closes it.
// Once live ("live after N frames") the map's controls ("GalaxyMap") run
// and the map is given the steps of a script, one after another, each
// played again every frame (at most 1200) until the map has taken it:
//   find <name>           the find box's text, exact
//   point <name>          the pointer follows the system's place on the
//                         screen until the map hovers it
//   away                  the pointer off the map's screen, beyond the reach
//                         of every star's pick, once the camera is at rest
//                         and the map picks nothing there
//   click                 the left mouse button pressed and let go there
//   reached <name>        waits until the map's route search has reached the
//                         system
//   button <id>           a popup button (4 selects, 5 plots a route),
//                         pressed once the popup offers it
//   option <button> <on>  a panel switch
//   cargo <tonnes>        the panel's cargo slider (the jump range is the
//                         drive's with that cargo aboard), taken once the
//                         panels' jump range has changed
//   exit                  the panels' exit
//   wait <frames>         nothing for that many frames
//   survey paths <range> <max> <pairs> <out>
//                         the developer path survey over the pairs of the
//                         list ("<from> -> <to>" a line) at jumps up to
//                         <range> LY on routes up to <max> LY
//   survey economy <systems> <out>
//                         the economy survey of the listed systems (a name
//                         a line)
//   survey inkblot <radius> <limit> <sphere> <systems> <out>
//                         the ink blot over the stars within <sphere> LY of
//                         the list's first system: islands of stars closer
//                         than <radius> LY, at most <limit> stars each
//                         (each waits until the survey has written its file,
//                         then moves it to <out>)
// ("#" starts a comment; lists are read next to the script, results
// written below the working folder). The panel messages (find, button,
// option, cargo, exit) are sent by the panel movie itself, as a player's use of
// the panels sends them; the pointer moves in the main window and the button is the
// mouse's, so the map's input, picking and popup take them as a player's.
// With a route name and no script the steps are "away", "find <name>",
// "reached <name>", "button 4", "button 5": the found system is hovered as
// the camera's target while the pointer picks nothing; its popup is built
// again as button 4 selects it, now offering button 5 (the route search
// has reached it). A route run's commander holds the stand-in region
// permit, which the stars around Sol need. After the last step the run
// goes on for 60 frames (with a route, for 60 frames once the plotted route
// ends at the route's system), at most 6000 frames.
//
// Once live the player's ship is printed as the map reads it:
// {"frame":N,"ship":{"object":..,"drive":bool,"fuelManager":bool,
// "range":LY,"maxRange":LY,"fuel":F}} (the drive's current and largest jump
// range and its fuel level; both ranges are 0 while the ship has no fuel
// tank), and the panels' jump range, which the route search takes, each
// time it changes: {"frame":N,"jumpRange":LY}.
// Each frame prints, as JSON lines: the step begun {"frame":N,"step":".."},
// a survey's file once written {"survey":"<kind>","file":".."}, where the
// camera comes to rest {"frame":N,"camera":{"focus":[x,y,z],"distance":d}},
// the panel movie's traced calls {"frame":N,"call":"<trace>"}, the route's
// ends as the panel shows them after each "SetRouteData"
// {"frame":N,"routeData":{"current":..,"destination":..}}, the popup when
// it shows or changes {"frame":N,"popup":{"name":..,"info":..,"buttons":
// [{"id":..,"icon":..,"label":..,"selectable":..},..]}} and when it goes
// ("popup":null), the pointed and selected systems when they change
// {"frame":N,"pointed"|"selected":"<name>"}, the route search's settled
// count while it grows {"frame":N,"reached":R,"settled":S}, and the
// plotted route when it changes {"frame":N,"route":[{"name":..,
// "leg":LY},..]} (origin first).
//
// With a picture the map runs on the full-size monitor; once the steps are
// done (and the route, when asked for, ends at its system) frames
// (60) are drawn with their pixels and the back buffer is written as the PNG,
// then "picture <file>: WxH, N pixels lit, the selected system lit|dark at
// (x, y)" (x, y: its pixel from the top left; "none" when nothing is
// selected or its place is off the screen), where the route plotter's
// lines project in it, whether their style's colour shows there
// (tools/galaxymap/picture_lines.h): each plotted leg
// {"routePixels":[{"kind":K,"from":[x,y],"to":[x,y],"samples":S,
// "matched":M},..]} (7 places along the leg, 12 pixels clear of its ends),
// and the search tree's links, each looked at its middle,
// {"searchPixels":{"links":L,"matched":M}}, and how dark it is beside what
// the map draws, "stars on dark: P% of the N pixels off the grid lit (the
// grid's L lines G), S% of the M stars on the picture lit" (the pixels
// within half a line's width and 1 pixel of the view's grid lines counted
// apart; a star lit when a pixel within 1 of its place is).
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace galaxy_map_tool {

// One step of a script: its verb, the find text, the numbers.
struct UiStep {
  std::string verb;
  std::string text;
  int32_t a = 0, b = 0;
  // A survey's numbers, its list (found next to the script) and the file
  // its results are copied to.
  float x = 0.0f, y = 0.0f;
  std::string list, out;
};

// The steps of a script; false with a message naming the line (from 1) that
// cannot be read (an unknown verb, a missing or extra number, a negative
// button, wait or cargo (or one that is not a number), a wait above 6000 frames, a find, point or reached without a
// name, a survey of another kind, without its two files or with a range or
// length that is not a positive number).
bool ParseUiScript(std::istream& in, std::vector<UiStep>* steps, std::string* error);

struct UiRun {
  std::string script;  // a script file; empty: the route's steps
  std::string route;   // a system to find, select and plot to
  std::string png;     // the picture of the map once the steps are done; empty: none
};

// 0 once the run has done its steps (and the route, when asked for, ends at
// its system); 1 with a message on `err` (an unknown system, an unreadable
// script or an unknown step, a server or client that did not start, a map
// that did not open, a step the map did not take, a route that did not end
// at its system).
int RunGalaxyMapInClient(const UiRun& run, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
