/*
 * Writes each line to the application's log first, then calls the observer, if set, on the same
 * thread.
 */
#include "engine/graphics/graphics_log.h"

#include <atomic>

#include "src/core/app/framework_application.h"

namespace {
std::atomic<GraphicsLogObserver> gObserver{nullptr};
std::atomic<void*> gUser{nullptr};
}  // namespace

void GraphicsLogLine(const oStringA& text) {
  FrameworkApplication::LogLine(text);
  if (GraphicsLogObserver observer = gObserver.load(std::memory_order_acquire)) {
    observer(text, gUser.load(std::memory_order_acquire));
  }
}

void SetGraphicsLogObserver(GraphicsLogObserver observer, void* user) {
  // Stored before the observer, so a thread that loads the new observer also sees its user.
  gUser.store(user, std::memory_order_release);
  gObserver.store(observer, std::memory_order_release);
}
