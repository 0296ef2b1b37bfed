// A reference decoder of the published BC1-BC7 layouts for the codec tests:
// the system's software OpenGL renderer (through EGL without a surface)
// takes a block image with glCompressedTexImage2D and gives it back
// decoded with glGetTexImage. Made once per test program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace blockcodec_test {

class GlReferenceDecoder {
 public:
  // The shared decoder, or null (with the reason) when no renderer starts.
  static GlReferenceDecoder* Get(std::string* whyNot);
  // RGBA bytes of a block image of a DXGI block format (71-84, 98, 99);
  // empty when the renderer refused it.
  std::vector<uint8_t> DecodeBytes(uint32_t format, const void* blocks, size_t size, uint32_t width, uint32_t height);
  // RGBA floats (signed and HDR formats: 81, 84, 95, 96).
  std::vector<float> DecodeFloats(uint32_t format, const void* blocks, size_t size, uint32_t width, uint32_t height);
  const std::string& Renderer() const { return renderer_; }

 private:
  GlReferenceDecoder() = default;
  bool Start(std::string* whyNot);
  bool Upload(uint32_t format, const void* blocks, size_t size, uint32_t width, uint32_t height);
  std::string renderer_;
  unsigned texture_ = 0;
};

}  // namespace blockcodec_test
