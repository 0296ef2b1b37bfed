// The stand-in's shader byte code, "SBC1": a small description of a shader
// instead of machine code. Layout (little-endian):
//   0  "SBC1"
//   4  u8 stage (1 vertex, 2 pixel, 3 compute)
//   5  u8 input count, 6 u8 output count, 7 u8 binding count
//   8  kernel name, 24 bytes, NUL-terminated ("" for none; screen passes name
//      a CPU kernel such as "clear" or "copy")
//   32 parameters, 24 bytes each, inputs then outputs: semantic name (20
//      bytes, NUL-terminated), u8 semantic index, u8 component type (1
//      unsigned, 2 signed, 3 float), u8 component count (1-4), u8 0
//   then bindings, 4 bytes each: u8 kind (0 constant buffer, 1 shader
//      resource, 2 sampler, 3 unordered access), u8 slot, u16 0
// The size must be exactly 32 + 16 x parameters + 4 x bindings.
// Parsing checks every field and never reads outside the given bytes; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sd3d {

enum ShaderStage : uint8_t { kStageVertex = 1, kStagePixel = 2, kStageCompute = 3 };

struct ShaderParameter {
  std::string semantic;
  uint8_t index = 0;
  uint8_t componentType = 3;
  uint8_t componentCount = 4;
};

struct ShaderBinding {
  uint8_t kind = 0;
  uint8_t slot = 0;
};

struct ShaderCode {
  uint8_t stage = kStageVertex;
  std::string kernel;
  std::vector<ShaderParameter> inputs;
  std::vector<ShaderParameter> outputs;
  std::vector<ShaderBinding> bindings;
};

constexpr uint32_t kShaderCodeMagic = 0x31434253;  // "SBC1"
constexpr size_t kShaderCodeHeaderBytes = 32;
constexpr size_t kShaderParameterBytes = 24;
constexpr size_t kShaderBindingBytes = 4;

// False with a message when the bytes are not a well-formed description.
bool ParseShaderCode(const void* bytes, size_t size, ShaderCode* out, std::string* error);
// The bytes of a description; empty when a field does not fit its slot
// (names too long, more than 255 entries).
std::vector<uint8_t> WriteShaderCode(const ShaderCode& code);

}  // namespace sd3d
