// The text of a resource overlay for readiness reasons: its name, " (", its
// state ("Unloaded", "Loading", "Loaded", "Unloading", "Dead", or "unknown
// state " and the number) and ")"; and the reason while waiting for one:
// "Waiting for overlay " and that text. Any thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ResourceOverlay;

oStringA OverlayStateText(const char* name, int32_t state);
// The text of an overlay as it is now (null: "(null)" in the name's place).
oStringA OverlayStateText(const ResourceOverlay* overlay);
oStringA OverlayWaitReason(const ResourceOverlay* overlay);
