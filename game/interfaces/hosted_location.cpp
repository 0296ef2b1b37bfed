/*
 * Maps a location's stage number to a string literal, so the caller gets static text and frees
 * nothing.
 */
#include "game/interfaces/hosted_location.h"

const char* LocationStageName(int32_t stage) {
  switch (stage) {
    case kLocationWaitForAdmin:
      return "Wait for admin";
    case kLocationWaitForIsland:
      return "Wait for island";
    case kLocationWaitToActivate:
      return "Wait to activate";
    case kLocationActive:
      return "Active";
    default:
      return "Unknown";
  }
}
