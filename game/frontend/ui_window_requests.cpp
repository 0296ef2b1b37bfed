/*
 * Passes a pointer request for a non-null window to the given sink or, without one, to the window
 * system if it exists.
 */
#include "game/frontend/ui_window_requests.h"

#include "src/core/window/window_system.h"

void SendWindowRequest(IUiWindowRequests* requests, oWindow* window, int32_t kind, uintptr_t setting) {
  if (window == nullptr) return;
  if (requests != nullptr) {
    requests->Request(window, kind, 0, setting);
    return;
  }
  if (WindowSystem* system = WindowSystem::Get()) {
    system->SetCursorMode(window, kind, 0, reinterpret_cast<CursorHandle>(setting));
  }
}
