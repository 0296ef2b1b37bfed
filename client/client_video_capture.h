// ClientVideoCapture: the client's IVideoCapture. A started capture writes
// each frame the device finishes (its back buffer, before the present) as
// "Screenshot_%06d" under the pictures folder's "_VideoCapture/<name>/",
// counting in the frame counter. Kinds the screenshot writer cannot write
// (jpg, png, dds, rgb) are written as BMP. A name that cannot be a folder
// (a separator, "..", a control character) starts no capture (logged);
// without a display nothing is written (logged once).
//
// StartCapture on the game thread; CaptureFrame on the device thread
// between frames (the RunLoop runs both here).
#pragma once

#include <cstdint>

#include "src/core/app/video_capture.h"

class o3dDevice;
class o3dSurface;

class ClientVideoCapture final : public IVideoCapture {
 public:
  ClientVideoCapture() = default;
  ~ClientVideoCapture();
  ClientVideoCapture(const ClientVideoCapture&) = delete;
  ClientVideoCapture& operator=(const ClientVideoCapture&) = delete;

  // Where the "_VideoCapture" folder goes (empty: the pictures folder).
  void SetRoot(const oStringA& root) { root_ = root; }
  // Whether frames are presented on a display.
  void SetDisplay(bool display) { display_ = display; }

  bool StartCapture() override;
  // Writes the device's back buffer while a capture is active.
  void CaptureFrame(o3dDevice* device);
  // Gives back the device surface it reads frames through (before the
  // device goes).
  void ReleaseDeviceObjects() { ReleaseCopy(); }

  const oStringA& Folder() const { return folder_; }
  // The kind written: bmp, tga or hdr.
  uint32_t WrittenKind() const { return kind == 2 || kind == 6 ? kind : 0; }

 private:
  void ReleaseCopy();

  oStringA root_;
  o3dSurface* copy_ = nullptr;
  oStringA folder_;
  bool display_ = false;
  bool headlessLogged_ = false;
};
