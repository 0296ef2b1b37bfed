#include "platform/d3d11/sd3d_shader_code.h"

#include <cstring>

namespace sd3d {
namespace {

constexpr size_t kKernelBytes = 24;
constexpr size_t kSemanticBytes = 20;

bool ReadName(const uint8_t* p, size_t capacity, std::string* out) {
  const void* end = std::memchr(p, 0, capacity);
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
  return true;
}

}  // namespace

bool ParseShaderCode(const void* bytes, size_t size, ShaderCode* out, std::string* error) {
  auto fail = [&](const char* message) {
    if (error != nullptr) *error = message;
    return false;
  };
  if (bytes == nullptr || size < kShaderCodeHeaderBytes) return fail("shader code shorter than its header");
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t magic = 0;
  std::memcpy(&magic, p, 4);
  if (magic != kShaderCodeMagic) return fail("shader code without the SBC1 mark");
  const uint8_t stage = p[4];
  if (stage < kStageVertex || stage > kStageCompute) return fail("shader code of an unknown stage");
  const size_t inputs = p[5], outputs = p[6], bindings = p[7];
  const size_t expected =
      kShaderCodeHeaderBytes + (inputs + outputs) * kShaderParameterBytes + bindings * kShaderBindingBytes;
  if (size != expected) return fail("shader code size disagrees with its counts");
  ShaderCode code;
  code.stage = stage;
  if (!ReadName(p + 8, kKernelBytes, &code.kernel)) return fail("shader kernel name not terminated");
  const uint8_t* q = p + kShaderCodeHeaderBytes;
  for (size_t i = 0; i < inputs + outputs; ++i, q += kShaderParameterBytes) {
    ShaderParameter param;
    if (!ReadName(q, kSemanticBytes, &param.semantic)) return fail("shader parameter name not terminated");
    param.index = q[kSemanticBytes];
    param.componentType = q[kSemanticBytes + 1];
    param.componentCount = q[kSemanticBytes + 2];
    if (param.componentType < 1 || param.componentType > 3) return fail("shader parameter of an unknown type");
    if (param.componentCount < 1 || param.componentCount > 4) return fail("shader parameter of a bad width");
    (i < inputs ? code.inputs : code.outputs).push_back(std::move(param));
  }
  for (size_t i = 0; i < bindings; ++i, q += kShaderBindingBytes) {
    if (q[0] > 3) return fail("shader binding of an unknown kind");
    code.bindings.push_back(ShaderBinding{q[0], q[1]});
  }
  if (out != nullptr) *out = std::move(code);
  return true;
}

std::vector<uint8_t> WriteShaderCode(const ShaderCode& code) {
  const size_t params = code.inputs.size() + code.outputs.size();
  if (code.kernel.size() >= kKernelBytes || code.inputs.size() > 255 || code.outputs.size() > 255 ||
      code.bindings.size() > 255) {
    return {};
  }
  std::vector<uint8_t> bytes(kShaderCodeHeaderBytes + params * kShaderParameterBytes +
                             code.bindings.size() * kShaderBindingBytes);
  std::memcpy(bytes.data(), &kShaderCodeMagic, 4);
  bytes[4] = code.stage;
  bytes[5] = static_cast<uint8_t>(code.inputs.size());
  bytes[6] = static_cast<uint8_t>(code.outputs.size());
  bytes[7] = static_cast<uint8_t>(code.bindings.size());
  std::memcpy(bytes.data() + 8, code.kernel.data(), code.kernel.size());
  uint8_t* q = bytes.data() + kShaderCodeHeaderBytes;
  for (size_t i = 0; i < params; ++i, q += kShaderParameterBytes) {
    const ShaderParameter& param = i < code.inputs.size() ? code.inputs[i] : code.outputs[i - code.inputs.size()];
    if (param.semantic.size() >= kSemanticBytes) return {};
    std::memcpy(q, param.semantic.data(), param.semantic.size());
    q[kSemanticBytes] = param.index;
    q[kSemanticBytes + 1] = param.componentType;
    q[kSemanticBytes + 2] = param.componentCount;
  }
  for (const ShaderBinding& b : code.bindings) {
    q[0] = b.kind;
    q[1] = b.slot;
    q += kShaderBindingBytes;
  }
  return bytes;
}

}  // namespace sd3d
