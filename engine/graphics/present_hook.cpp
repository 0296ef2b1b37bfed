#include "engine/graphics/present_hook.h"

#include <new>

#include "src/core/o3d/o3d_display_desc.h"

void PresentHook::Present(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) {
  if (control_->presenter != nullptr) {
    control_->presenter->PresentFrame(parameters, record);
    return;
  }
  o3dPresentSwapChain(record, o3dSyncInterval(parameters));
}

o3dPresenter* PresentHookFactory::Create(o3dDevice*, o3dSurface*) { return new (std::nothrow) PresentHook(control_); }
