// PNG pictures of what a tool drew: rows of RGBA8 bytes (width x 4 bytes a
// row, top row first) written and read through libpng. Writing answers false
// when the file cannot be written, the text saying why; reading answers no
// bytes when the file cannot be read. A recording device's surface of
// four-byte blue-first pixels gives its level 0 as such rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class o3dSurface;

bool WriteRgbaPng(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgba);
bool WriteRgbaPngFile(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba,
                      std::string* error = nullptr);

// The file's pixels as RGBA8 rows, its size in *width and *height.
std::vector<uint8_t> ReadRgbaPngFile(const std::string& path, uint32_t* width, uint32_t* height);

// The surface's level 0 as RGBA rows, its size in *width and *height; no
// bytes when it holds no four-byte blue-first pixels.
std::vector<uint8_t> SurfaceRgba(o3dSurface* surface, uint32_t* width, uint32_t* height);
