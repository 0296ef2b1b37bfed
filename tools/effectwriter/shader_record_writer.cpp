/*
 * Lays out one shader record as flat bytes: a 100-byte fixed part, the input signature, then the
 * byte code. MatchingByteCode derives byte code from the same inputs, but neither function calls
 * the other, so a caller who wants it stores the result in the description before writing the
 * record. Both keep no state and signal refusal with an empty vector.
 */
#include "tools/effectwriter/shader_record_writer.h"

#include <cstring>

#include "platform/d3d11/sd3d_shader_code.h"

namespace effectwriter {
namespace {

// Copies in the machine's own byte order and checks no bounds: the buffer must already reach past
// the field.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Indexed by semanticKind; the 0 to 14 check in MatchingByteCode must follow the length of this
// table.
const char* const kSemanticNames[] = {"NONE",  "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                      "PSIZE", "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR",
                                      "COLOR", "FOG",      "DEPTH",       "SAMPLE",       "INDEX"};

}  // namespace

std::vector<uint8_t> MatchingByteCode(const ShaderRecordDesc& desc) {
  sd3d::ShaderCode code;
  code.stage = desc.kind == 0 ? sd3d::kStageVertex : sd3d::kStagePixel;
  for (const ShaderInputEntry& input : desc.inputs) {
    if (input.semanticKind < 0 || input.semanticKind > 14) return {};
    code.inputs.push_back(
        sd3d::ShaderParameter{kSemanticNames[input.semanticKind], input.semanticIndex, input.componentType, 4});
  }
  code.outputs.push_back(sd3d::ShaderParameter{desc.kind == 0 ? "SV_Position" : "SV_Target", 0, 3, 4});
  return sd3d::WriteShaderCode(code);
}

std::vector<uint8_t> WriteShaderRecord(const ShaderRecordDesc& desc) {
  // The count is stored in the 16-bit field at 36.
  if (desc.inputs.size() > 0xFFFF) return {};
  std::vector<uint8_t> signature;
  for (const ShaderInputEntry& input : desc.inputs) {
    signature.insert(signature.end(), input.name.begin(), input.name.end());
    // The zero ends the name, so "TEXCOORD1" takes 9 + 4 = 13 bytes.
    signature.push_back(0);
    signature.push_back(static_cast<uint8_t>(input.semanticKind));
    signature.push_back(input.semanticIndex);
    signature.push_back(input.componentType);
  }
  const size_t fixed = 100;
  // Zero filling also settles the bytes no field covers, such as 32-33 and 52-55.
  std::vector<uint8_t> record(fixed + signature.size() + desc.byteCode.size(), 0);
  std::memcpy(record.data(), &kShaderChunkTag, 8);
  Put32(record, 8, static_cast<uint32_t>(record.size()));
  for (int i = 0; i < 5; ++i) Put32(record, 12 + 4 * i, desc.key[i]);
  Put16(record, 34, desc.kind);
  Put16(record, 36, static_cast<uint16_t>(desc.inputs.size()));
  Put16(record, 38, desc.effectValue);
  Put16(record, 40, desc.samplerMask);
  // Offsets count from their own field: 44 holds 56, and 44 + 56 = 100. With a 13-byte signature,
  // 48 holds 65, which leads to the byte code at 113.
  Put32(record, 44, static_cast<uint32_t>(fixed - 44));
  Put32(record, 48, static_cast<uint32_t>(fixed + signature.size() - 48));
  Put32(record, 56, static_cast<uint32_t>(desc.byteCode.size()));
  Put16(record, 62, desc.ownRegisterCount);
  Put16(record, 64, desc.ownStart);
  Put16(record, 66, desc.sharedStart);
  // Fills 68 to 99, ending exactly where the signature starts.
  std::memcpy(record.data() + 68, desc.samplerRegisters, 32);
  if (!signature.empty()) std::memcpy(record.data() + fixed, signature.data(), signature.size());
  if (!desc.byteCode.empty()) {
    std::memcpy(record.data() + fixed + signature.size(), desc.byteCode.data(), desc.byteCode.size());
  }
  return record;
}

}  // namespace effectwriter
