// Writes "o3dsha" shader records: the chunk header (tag "o3dsha" version
// 0x0202, size of the whole chunk), the 20-byte key, the fields the device's
// shader creation reads, the input signature and the byte code (the
// recording device's SBC1 descriptions). Used to build effect images and
// test data. Any thread; a description whose counts or names do not fit
// their fields gives an empty record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace effectwriter {

struct ShaderInputEntry {
  std::string name;         // e.g. "TEXCOORD1"
  int8_t semanticKind = 1;  // o3dVertexSemantic
  uint8_t semanticIndex = 0;
  uint8_t componentType = 3;  // 1 unsigned, 2 signed, 3 float
};

struct ShaderRecordDesc {
  uint32_t key[5] = {};
  uint16_t kind = 0;  // 0 vertex, else pixel
  uint16_t effectValue = 0;
  uint16_t samplerMask = 0;
  uint16_t ownRegisterCount = 0;
  uint16_t ownStart = 0;
  uint16_t sharedStart = 0;
  uint8_t samplerRegisters[32] = {};
  std::vector<ShaderInputEntry> inputs;
  std::vector<uint8_t> byteCode;
};

constexpr uint64_t kShaderChunkTag = 0x6F33647368610202ull;  // "o3dsha", version 0x0202

std::vector<uint8_t> WriteShaderRecord(const ShaderRecordDesc& desc);

// SBC1 byte code whose signature matches the record's inputs (vertex
// shaders) or a pixel shader's.
std::vector<uint8_t> MatchingByteCode(const ShaderRecordDesc& desc);

}  // namespace effectwriter
