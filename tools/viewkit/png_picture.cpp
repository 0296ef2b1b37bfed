/*
 * Moves RGBA8 pictures between memory, PNG files and recorded surfaces. WriteRgbaPngFile opens the
 * file and leaves the encoding to WriteRgbaPng, which uses libpng's row interface, while
 * ReadRgbaPngFile uses its simplified interface. SurfaceRgba reads a resource's bytes directly and
 * yields rows that the writers accept.
 */
#include "tools/viewkit/png_picture.h"

#include <png.h>

#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_surface.h"

// libpng reports errors by long jump; nothing with a destructor lives in
// the frame between setjmp and the calls that may jump.
bool WriteRgbaPng(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgba) {
  // With no error handlers given, libpng's default one prints the message and jumps to the setjmp
  // below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // The direct call returns 0 and goes on; an error in a later png call returns here with another
  // value, and both structures are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Widening y first keeps the offset from wrapping at 32 bits: at width 32768, row 32768 starts
  // at byte 4294967296.
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t{y} * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteRgbaPngFile(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba,
                      std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot open " + path;
    return false;
  }
  const bool written = WriteRgbaPng(file, width, height, rgba);
  // The file is closed even after a failed write, and a failed close counts as failure because
  // buffered bytes may be lost.
  const bool closed = std::fclose(file) == 0;
  if ((!written || !closed) && error != nullptr) *error = "cannot write " + path;
  return written && closed;
}

std::vector<uint8_t> ReadRgbaPngFile(const std::string& path, uint32_t* width, uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
  // Asking for RGBA makes libpng convert grey or palette files; it must be set before
  // PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  // A failure here gives no bytes, yet the size from the header is still passed out.
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) pixels.clear();
  *width = image.width;
  *height = image.height;
  return pixels;
}

std::vector<uint8_t> SurfaceRgba(o3dSurface* surface, uint32_t* width, uint32_t* height) {
  std::vector<uint8_t> rgba;
  if (surface == nullptr || surface->Gpu() == nullptr || surface->Gpu()->resource == nullptr) return rgba;
  sd3d::Resource* resource = surface->Gpu()->resource;
  const sd3d::SubresourceLayout& layout = resource->Layout(0);
  // A row too short for four bytes a pixel is refused, so the loop below stays inside it: 100
  // pixels need a pitch of 400 or more.
  if (layout.rowPitch < uint64_t{layout.width} * 4) return rgba;
  *width = layout.width;
  *height = layout.height;
  rgba.resize(size_t{layout.width} * layout.height * 4);
  for (uint32_t y = 0; y < layout.height; ++y) {
    const uint8_t* row = resource->SubresourceBytes(0) + uint64_t{y} * layout.rowPitch;
    for (uint32_t x = 0; x < layout.width; ++x) {
      uint8_t* out = &rgba[(size_t{y} * layout.width + x) * 4];
      out[0] = row[4 * x + 2];
      out[1] = row[4 * x + 1];
      out[2] = row[4 * x + 0];
      out[3] = row[4 * x + 3];
    }
  }
  return rgba;
}
