/*
 * Builds the texts that say what an item is still waiting for and hands them to a readiness
 * reporter. The Describe functions make the text, with dependency lines coming from one recursive
 * walk; the Append functions call them only while a reporter is collecting, so an ordinary poll
 * formats nothing. Their return value is the readiness answer and does not depend on the reporter.
 */
#include "game/items/item_load_waits.h"

#include <algorithm>

#include "engine/objects/readiness_reporter.h"
#include "game/items/item_data.h"
#include "src/core/resource/resource_overlay.h"

namespace {

// The chain holds the path from the root to this item, not all items seen: a dependency shared by
// two branches is expanded under both. With A needing B and B needing A, the lines are B, then A,
// and the walk stops there.
void AppendDependencies(oStringA& text, const ItemHandle& item, const oStringA& prefix,
                        std::vector<const ItemEntry*>& chain) {
  if (item.IsEmpty()) return;
  if (std::find(chain.begin(), chain.end(), item.Entry()) != chain.end()) return;
  chain.push_back(item.Entry());
  oStringA indent("    ");
  // The indent becomes the next level's prefix, so blanks add up: "Dependency: " gets four at the
  // first level and eight at the second.
  indent.Append(prefix);
  for (uint32_t i = 0; i < item.GetDependencyCount(); ++i) {
    const ItemHandle dependency = item.GetDependency(i);
    oStringA state;
    {
      const ItemDataRef ref = dependency.GetDataRef();  // released at once
      state = ItemData::DescribeState(ref);
    }
    text.AppendChar('\n');
    text.Append(indent);
    text.Append(oStringA::FromFormat("%s (%s)", dependency.GetName().Text(), state.Text()));
    // A dependency already on the chain closes a cycle: no lines below it.
    AppendDependencies(text, dependency, indent, chain);
  }
  // Balances the push above; without it a sibling branch would mistake this item for a cycle.
  chain.pop_back();
}

}  // namespace

oStringA DescribeItemDependencies(const ItemHandle& item, const char* prefix) {
  oStringA text;
  std::vector<const ItemEntry*> chain;
  AppendDependencies(text, item, oStringA(prefix), chain);
  return text;
}

oStringA DescribeItemDataWait(const ItemHandle& item, const ItemDataRef& data) {
  oStringA text =
      oStringA::FromFormat("Waiting for ItemData %s (%s)", item.GetName().Text(), ItemData::DescribeState(data).Text());
  text.Append(DescribeItemDependencies(item, "Dependency: "));
  return text;
}

oStringA DescribeItemDataStateWait(const ItemDataRef& data) {
  return oStringA::FromFormat("Waiting for ItemData (%s)", ItemData::DescribeState(data).Text());
}

oStringA DescribeItemWait(const ItemHandle& item) {
  oStringA text = oStringA::FromFormat("Waiting for ItemData %s", item.GetName().Text());
  text.Append(DescribeItemDependencies(item, "Dependency: "));
  return text;
}

bool AppendItemDataWait(ReadinessReporter* reporter, const ItemHandle& item, const ItemDataRef& data) {
  if (reporter != nullptr && reporter->IsCollecting()) reporter->AddReason(DescribeItemDataWait(item, data));
  return false;
}

bool AppendItemDatabaseLoggingDisabled(ReadinessReporter* reporter) {
  if (reporter != nullptr && reporter->IsCollecting()) reporter->AddReasonText("Item Database logging is disabled");
  return false;
}

bool AppendOverlayWait(ReadinessReporter* reporter, const std::vector<ResourceOverlay*>& overlays) {
  for (ResourceOverlay* overlay : overlays) {
    // Load state 2 counts as loaded. The first overlay in any other state ends the loop, so later
    // ones go unreported until it is done.
    if (overlay->GetLoadState() == 2) continue;
    if (reporter != nullptr && reporter->IsCollecting()) {
      reporter->AddReason(oStringA::FromFormat("Waiting for overlay %s", overlay->Path().Text()));
    }
    return false;
  }
  return true;
}
