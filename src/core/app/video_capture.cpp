/*
 * Turns a capture's name into a folder on disk and its frame numbers into file paths.
 * PrepareCaptureFolder checks the name before it touches the disk, and the folder it hands back is
 * what CaptureFramePath builds on.
 */
#include "src/core/app/video_capture.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace video_capture {

bool IsCaptureName(const oStringA& name) {
  const char* text = name.Text();
  if (name.IsEmpty() || std::strstr(text, "..") != nullptr) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    // Unsigned, so that bytes from 0x80 up don't compare as negative and get refused below 0x20.
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F || *c == '/' || *c == '\\' || *c == ':') return false;
  }
  return true;
}

const char* CaptureExtension(uint32_t kind) {
  static const char* const kExtensions[] = {"bmp", "jpg", "tga", "png", "dds", "rgb", "hdr"};
  return kind < sizeof kExtensions / sizeof kExtensions[0] ? kExtensions[kind] : "bmp";
}

oStringA CaptureFramePath(const oStringA& folder, uint32_t number, uint32_t kind) {
  return oStringA::FromFormat("%s/Screenshot_%06u.%s", folder.Text(), number, CaptureExtension(kind));
}

// Writes *folder only on success.
bool PrepareCaptureFolder(const oStringA& root, const oStringA& name, uint32_t kind, oStringA* folder) {
  if (!IsCaptureName(name)) return false;
  namespace fs = std::filesystem;
  const fs::path path = fs::path(root.Text()) / kFolderName / name.Text();
  std::error_code error;
  fs::create_directories(path, error);
  if (error || !fs::is_directory(path, error)) return false;
  for (const char* prefix : {"Screenshot", "Depthshot", "Specularshot"}) {
    for (uint32_t number = 0;; ++number) {
      // Must match the pattern in CaptureFramePath, or old screenshots stay behind.
      const fs::path frame = path / oStringA::FromFormat("%s_%06u.%s", prefix, number, CaptureExtension(kind)).Text();
      // A missing file or an error ends this prefix: with frames 0, 1 and 3, frame 3 stays.
      if (!fs::remove(frame, error)) break;
    }
  }
  *folder = oStringA(path.string().c_str());
  return true;
}

}  // namespace video_capture
