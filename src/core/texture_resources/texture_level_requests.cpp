#include "src/core/texture_resources/texture_level_requests.h"

#include <algorithm>

#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/string.h"

uint32_t TextureLevelRequests::Request(ResourceObject* scope, const oStringA& name) {
  if (scope == nullptr || name.IsEmpty()) return 0;
  // The overlays behind the scope, then their dependencies, each once.
  struct Overlays final : ResourceVisitor {
    void VisitOverlay(const oStringA&, ResourceOverlay* overlay) override { Add(overlay); }
    void VisitDependency(ResourceOverlay* overlay) override { Add(overlay); }
    void Add(ResourceOverlay* overlay) {
      if (overlay != nullptr && std::find(list.begin(), list.end(), overlay) == list.end()) list.push_back(overlay);
    }
    std::vector<ResourceOverlay*> list;
  } overlays;
  scope->VisitOverlays(&overlays);
  for (size_t i = 0; i < overlays.list.size(); ++i) overlays.list[i]->EnumerateDependencies(&overlays);
  uint32_t asked = 0;
  for (ResourceOverlay* overlay : overlays.list) {
    for (uint32_t set = 0; set < kMaxLevelSets; ++set) {
      const std::string part = std::string(name.Text()) + "." + std::to_string(set);
      if (!overlay->HasPart(part.c_str())) break;
      if (overlay->RequestPart(part.c_str(), 0, -1.0f) == 0) continue;
      parts_.emplace_back(overlay, part);
      ++asked;
    }
  }
  return asked;
}

void TextureLevelRequests::Release() {
  // Once the resource system is down its overlays have gone with it.
  if (ResourceManager::Get() != nullptr) {
    for (const auto& [overlay, part] : parts_) overlay->ReleasePart(part.c_str());
  }
  parts_.clear();
}
