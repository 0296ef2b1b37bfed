/*
 * Keeps one mutex-guarded list of drawers for the whole program and calls them in the order they
 * were added.
 */
#include "engine/graphics/screen_draw.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex& DrawersLock() {
  static std::mutex lock;
  return lock;
}

std::vector<IScreenDrawer*>& Drawers() {
  // Created on first use, so another file's static initialiser can already add a drawer.
  static std::vector<IScreenDrawer*> drawers;
  return drawers;
}

}  // namespace

namespace screen_draw {

void Add(IScreenDrawer* drawer) {
  if (drawer == nullptr) return;
  std::lock_guard<std::mutex> hold(DrawersLock());
  std::vector<IScreenDrawer*>& drawers = Drawers();
  // A drawer added twice keeps its first place and is called once per run.
  if (std::find(drawers.begin(), drawers.end(), drawer) == drawers.end()) drawers.push_back(drawer);
}

void Remove(IScreenDrawer* drawer) {
  // Waits for a Run in progress, so the drawer is not in use by it once this returns.
  std::lock_guard<std::mutex> hold(DrawersLock());
  std::vector<IScreenDrawer*>& drawers = Drawers();
  drawers.erase(std::remove(drawers.begin(), drawers.end(), drawer), drawers.end());
}

bool Contains(const IScreenDrawer* drawer) {
  std::lock_guard<std::mutex> hold(DrawersLock());
  const std::vector<IScreenDrawer*>& drawers = Drawers();
  return std::find(drawers.begin(), drawers.end(), drawer) != drawers.end();
}

uint32_t Run(const ScreenDrawTarget& target) {
  if (target.quads == nullptr || target.width == 0 || target.height == 0) return 0;
  // Held through the callbacks: std::mutex is not recursive, so DrawOnScreen must not call Add,
  // Remove, Contains or Run.
  std::lock_guard<std::mutex> hold(DrawersLock());
  uint32_t run = 0;
  for (IScreenDrawer* drawer : Drawers()) {
    drawer->DrawOnScreen(target);
    ++run;
  }
  return run;
}

}  // namespace screen_draw
