// IVideoCapture: the application's video capture. Its caller writes the
// capture state directly (active, name, kind, frame counter, mode) and then
// calls StartCapture; while active, each presented frame is written as
// "Screenshot_%06d.<kind>" under the pictures folder's
// "_VideoCapture/<name>/".
//
// The folder helpers of a capture:
//   IsCaptureName      a name that may become a folder: not empty, no path
//                      separator, no "..", no control character;
//   CaptureExtension   the kind's file extension (0 bmp, 1 jpg, 2 tga,
//                      3 png, 4 dds, 5 rgb, 6 hdr; other kinds bmp);
//   PrepareCaptureFolder  makes "_VideoCapture" and its named folder under
//                      a root when missing and deletes the frames of
//                      earlier captures of that name ("Screenshot_",
//                      "Depthshot_" and "Specularshot_%06d" with the
//                      kind's extension, from 0 upward while they exist);
//   CaptureFramePath   one frame's file in that folder.
//
// The game thread; frames are written on the device thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IVideoCapture {
 public:
  static constexpr const char* kInterfaceName = "IVideoCapture";

  // Starts a capture with the state as written; false (not active) when
  // the name cannot be a folder or the folder cannot be made.
  virtual bool StartCapture() = 0;

  uint8_t active = 0;
  oStringA name;
  uint32_t kind = 0;
  uint32_t frameCounter = 0;
  uint32_t mode = 0;

 protected:
  ~IVideoCapture() = default;
};

namespace video_capture {

inline constexpr const char* kFolderName = "_VideoCapture";

bool IsCaptureName(const oStringA& name);
const char* CaptureExtension(uint32_t kind);
// The capture's folder into *folder; false when it cannot be made.
bool PrepareCaptureFolder(const oStringA& root, const oStringA& name, uint32_t kind, oStringA* folder);
oStringA CaptureFramePath(const oStringA& folder, uint32_t number, uint32_t kind);

}  // namespace video_capture
