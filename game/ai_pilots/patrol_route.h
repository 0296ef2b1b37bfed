// ParsePatrolRoute: a patrol route written as text, as the parameter
// "Patrol Route" holds it, turned into patrol points:
//
//   route := "[" { entry [ "," ] } "]"
//   entry := "(" x "," y "," z [ "," radius [ "," dwell ] ] ")"
//          | a name in double quotes (read and dropped)
//
// Blanks (spaces) may stand before every entry, around commas and before
// ")" and "]"; a number may also be preceded by tabs. Numbers are read as
// the C library reads decimals in the "C" locale, whatever locale the
// process runs in ("1e3", "-0.5", ".5", hexadecimal); one that cannot be
// read counts as 0 and leaves the position. Each point is appended as
// (x, y, z) with its radius (25 when left out) and dwell (0) as f32 in the
// point's two values.
//
// The parse never fails: a fault stops it and the points read before it
// stay. A text that does not start with "[" gives none, nor does a name
// whose closing quote is missing. A number that is not finite (out of range,
// infinity, not a number) stops the parse; at most kMaxPoints points are
// read, the rest of the text is ignored.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/tactic_sets.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

constexpr uint32_t kMaxPatrolRoutePoints = 256;

void ParsePatrolRoute(const oStringA& text, oArray<PatrolPoint>* points);
void ParsePatrolRoute(const char* text, int32_t length, oArray<PatrolPoint>* points);
