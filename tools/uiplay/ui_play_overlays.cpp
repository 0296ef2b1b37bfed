/*
 * Finds the deepest folder shared by the overlay files and opens an overlay by its path relative
 * to that folder, working the resource queue until it has loaded or failed.
 */
#include "tools/uiplay/ui_play_overlays.h"

#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace fs = std::filesystem;

namespace UIPlay {

fs::path ResourceRoot(const std::vector<std::string>& files) {
  fs::path root;
  bool first = true;
  for (const std::string& file : files) {
    if (file.empty()) continue;
    const fs::path folder = fs::absolute(file).lexically_normal().parent_path();
    if (first) {
      root = folder;
      first = false;
      continue;
    }
    fs::path common;
    // Keeps the leading parts that both paths share: /data/ui/movies and /data/ui/text leave
    // /data/ui.
    for (auto a = root.begin(), b = folder.begin(); a != root.end() && b != folder.end() && *a == *b; ++a, ++b) {
      common /= *a;
    }
    root = common;
  }
  return root;
}

ResourceOverlay* LoadOverlay(const fs::path& root, const fs::path& file, std::string* error) {
  fs::path relative = fs::relative(file, root);
  relative.replace_extension();
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(relative.generic_string().c_str()), nullptr);
  if (overlay == nullptr || !overlay->RequestLoad(-1.0f)) {
    *error = "cannot open " + file.string();
    if (overlay != nullptr) overlay->Release();
    return nullptr;
  }
  // Works the queue at most 10000 times, so a load that stays in state 1 ends in an error and not
  // in an endless loop. On success the caller owns the reference.
  for (int i = 0; i < 10000 && overlay->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
  if (overlay->GetLoadState() != 2) {
    *error = "cannot load " + file.string();
    overlay->Release();
    return nullptr;
  }
  return overlay;
}

}  // namespace UIPlay
