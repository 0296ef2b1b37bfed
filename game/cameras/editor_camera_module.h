// The editor camera module: EditorDefaultCameraActivity (room for 20) and
// EditorCameraComponent (room for 1). Start-ups are counted; the last
// shut-down removes both. Start-up and shut-down thread.
#pragma once

namespace EditorCameraModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace EditorCameraModule
