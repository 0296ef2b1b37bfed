#include "engine/graphics/high_res_capture_hook.h"

void HighResCaptureHook::BeforeRender(RenderCamera* mainCamera, uint32_t width, uint32_t height) {
  if (mainCamera != nullptr) BeginFrame(*mainCamera, width, height);
}

void HighResCaptureHook::AfterRender(o3dSurface* surface) {
  if (Capturing()) EndFrame(surface);
}

int32_t HighResCaptureHook::AdvanceState(int32_t state, uint32_t scale, uint32_t level) {
  switch (state) {
    case 1:
      // Arming turns the switch on only when it was off; only then is it
      // this machine's to turn off again.
      armed_ = !Recording();
      Arm();
      state = 2;
      break;
    case 2:
      Configure(scale, scale, level, true);
      state = 3;
      break;
    case 3:
      if (!IsBusy()) {
        // Configure found the switch on (armed) and so left it on at the
        // capture's end; without this the capture would stay reported
        // active after its image was written.
        if (armed_ && Recording()) ToggleRecording();
        armed_ = false;
        state = 0;
      }
      break;
    default:
      break;
  }
  if (IsBusy()) state = 3;
  return state;
}
