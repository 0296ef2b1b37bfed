/*
 * Runs the hub with a pointer to a size that lives only for this call.
 */
#include "src/core/app/display_change_hub.h"

SubscriberHub gDisplayChangeHub;

bool RunDisplayChangeHub(uint32_t width, uint32_t height) {
  if (gDisplayChangeHub.IsIdle()) return false;
  const DisplayChange change{width, height};
  return gDisplayChangeHub.Run(&change);
}
