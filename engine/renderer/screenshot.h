// Screenshot: writes a captured image (a surface the caller has filled,
// typically a copy of the back buffer or of an HDR target) as an
// uncompressed BMP, TGA or Radiance HDR file in one piece, and logs a line.
//
// Threads: the device thread (the surface is locked for reading). Bad input:
// a null surface or an unknown kind writes nothing; a format a writer cannot
// read pixel by pixel (BMP: 4 bytes per pixel; TGA: any format of whole
// pixels; HDR: four half floats or four floats) writes no file and logs
// "SCREENSHOT: unsupported format %s"; an image that cannot be allocated or
// a surface that cannot be locked writes no file.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class o3dSurface;

class Screenshot {
 public:
  enum : uint32_t {
    kBmp = 0,
    kTga = 2,
    kHdr = 6,
  };

  // With append extension set, ".bmp", ".tga" or ".hdr" is added to the
  // path. A missing directory of the path is created (one level).
  static void WriteImage(o3dSurface* surface, const oStringA& path, uint32_t kind, bool appendExtension);
};
