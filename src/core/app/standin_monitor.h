// The stand-in monitor: "Display"/"StandInMonitor" = "WIDTHxHEIGHT" in the
// application's configuration gives the headless display one monitor of
// that mode before the window system starts, when the caller gave no
// display (empty, the default: headless).
//
// The start-up's thread; the answers stay until the next start-up.
#pragma once

#include <cstdint>

struct DisplayConfiguration;

constexpr uint32_t kMaxStandInMonitorSide = 16384;

// Reads a "WIDTHxHEIGHT" monitor mode: two decimal numbers, each 1 to
// kMaxStandInMonitorSide, joined by one 'x' (or 'X'), nothing else. False
// (both outputs 0) for anything else.
bool ParseMonitorMode(const char* text, uint32_t* width, uint32_t* height);

// The display the application's last start-up enumerated: the caller's,
// or the stand-in monitor (null: none).
const DisplayConfiguration* ActiveDisplayConfiguration();
