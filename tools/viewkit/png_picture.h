// PNG pictures of what a tool drew: rows of RGBA8 bytes (width x 4 bytes a
// row, top row first) written through libpng. False when the file cannot be
// written; the text says why.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

bool WriteRgbaPng(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgba);
bool WriteRgbaPngFile(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba,
                      std::string* error = nullptr);
