/*
 * Writes the back buffer to numbered image files while a capture is active. StartCapture settles
 * the folder, and CaptureFrame needs both active and a non-empty folder_. Pixels go from the back
 * buffer to copy_, which is kept between frames, and from there to the screenshot writer.
 */
#include "client/client_video_capture.h"

#include "engine/renderer/screenshot.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"

bool ClientVideoCapture::StartCapture() {
  // Cleared first, so a start that fails or has no display leaves no earlier folder for
  // CaptureFrame to write into.
  folder_ = oStringA();
  if (!video_capture::IsCaptureName(name)) {
    // The name itself is not logged: it may hold control characters.
    FrameworkApplication::LogLine(oStringA(
        "VideoCapture: a capture name with a path separator, \"..\" or a control character starts no capture"));
    active = 0;
    return false;
  }
  if (!display_) {
    if (!headlessLogged_) {
      headlessLogged_ = true;
      FrameworkApplication::LogLine(oStringA("VideoCapture: no display; captures write no frames"));
    }
    // The capture counts as started and active stays as it is; the empty folder_ alone keeps
    // frames from being written.
    return true;
  }
  oStringA root = root_;
  if (root.IsEmpty() && !GetPicturesFolder(root)) {
    FrameworkApplication::LogLine(oStringA("VideoCapture: no pictures folder; no capture"));
    active = 0;
    return false;
  }
  if (!video_capture::PrepareCaptureFolder(root, name, WrittenKind(), &folder_)) {
    FrameworkApplication::LogLine(
        oStringA::FromFormat("VideoCapture: the folder for capture \"%s\" cannot be made", name.Text()));
    folder_ = oStringA();
    active = 0;
    return false;
  }
  return true;
}

ClientVideoCapture::~ClientVideoCapture() { ReleaseCopy(); }

void ClientVideoCapture::ReleaseCopy() {
  if (copy_ != nullptr) copy_->Release();
  // The null lets the destructor run after ReleaseDeviceObjects without a second Release.
  copy_ = nullptr;
}

void ClientVideoCapture::CaptureFrame(o3dDevice* device) {
  if (active == 0 || folder_.IsEmpty() || device == nullptr) return;
  o3dSurface* back = device->GetBackBufferSurface();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (back == nullptr || context == nullptr) return;
  // The back buffer is read through a copy the writer can lock, made again
  // when the back buffer changes size or format.
  if (copy_ != nullptr &&
      (copy_->Width() != back->Width() || copy_->Height() != back->Height() || copy_->Format() != back->Format())) {
    ReleaseCopy();
  }
  if (copy_ == nullptr) {
    copy_ = device->CreateSurface(back->Format(), 0, back->Width(), back->Height(), kO3dUsageRenderTarget);
    if (copy_ == nullptr) return;
  }
  context->CopySurface(back, nullptr, copy_, nullptr);
  const uint32_t written = WrittenKind();
  // The writer and the path both follow from WrittenKind, so they agree: a kind of 3 becomes 0 and
  // is written as BMP.
  const uint32_t writer = written == 2 ? Screenshot::kTga : written == 6 ? Screenshot::kHdr : Screenshot::kBmp;
  // The file layer's form of the native path.
  oStringA path;
  NormalisePath(path, video_capture::CaptureFramePath(folder_, frameCounter, written));
  Screenshot::WriteImage(copy_, path, writer, false);
  // The number advances whatever WriteImage returned, while a frame that left earlier uses none.
  ++frameCounter;
}
