// The readiness texts of items waiting for their data, and the dependency
// lines that follow them:
//
//   Waiting for ItemData <name> (<state>)
//       Dependency: <dependency> (<state>)
//           Dependency: <its dependency> (<state>)
//
// Each level of dependencies adds four blanks. An item already on the
// chain being described (a dependency cycle) gets no further lines.
//
// Game thread (the texts take references on data units, which record them
// for the manager's next visit).
#pragma once

#include <vector>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class ReadinessReporter;
class ResourceOverlay;

// "Waiting for ItemData %s (%s)" + the dependency lines.
oStringA DescribeItemDataWait(const ItemHandle& item, const ItemDataRef& data);
// "Waiting for ItemData (%s)".
oStringA DescribeItemDataStateWait(const ItemDataRef& data);
// "Waiting for ItemData %s" + the dependency lines.
oStringA DescribeItemWait(const ItemHandle& item);
// The dependency lines of item, each "\n" + indent + "%s (%s)", indent
// being four blanks + prefix, deeper levels with the indent as prefix.
oStringA DescribeItemDependencies(const ItemHandle& item, const char* prefix);

// Reporter forms: nothing when the reporter is not collecting; all answer
// not ready (false) except AppendOverlayWait when every overlay is loaded.
bool AppendItemDataWait(ReadinessReporter* reporter, const ItemHandle& item, const ItemDataRef& data);
bool AppendItemDatabaseLoggingDisabled(ReadinessReporter* reporter);
// "Waiting for overlay <path>" for the first overlay not loaded.
bool AppendOverlayWait(ReadinessReporter* reporter, const std::vector<ResourceOverlay*>& overlays);
