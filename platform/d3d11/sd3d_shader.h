// Shaders, input layouts and queries of the recording graphics device. A
// shader keeps its parsed SBC1 description and a copy of its byte code; an
// input layout keeps its elements (names copied). Made only by a Device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class Shader final : public Object {
 public:
  const ShaderCode& Code() const { return code_; }
  const std::vector<uint8_t>& ByteCode() const { return byteCode_; }

 private:
  friend class Device;
  Shader(Recorder& recorder, ObjectKind kind, Device* owner, ShaderCode code, std::vector<uint8_t> byteCode)
      : Object(recorder, kind, owner), code_(std::move(code)), byteCode_(std::move(byteCode)) {}
  ShaderCode code_;
  std::vector<uint8_t> byteCode_;
};
using VertexShader = Shader;
using PixelShader = Shader;

struct InputElement {
  std::string semanticName;
  uint32_t semanticIndex;
  uint32_t format;
  uint32_t inputSlot;
  uint32_t alignedByteOffset;
  uint32_t inputSlotClass;
  uint32_t instanceDataStepRate;
};

class InputLayout final : public Object {
 public:
  const std::vector<InputElement>& Elements() const { return elements_; }

 private:
  friend class Device;
  InputLayout(Recorder& recorder, Device* owner, std::vector<InputElement> elements)
      : Object(recorder, ObjectKind::InputLayout, owner), elements_(std::move(elements)) {}
  std::vector<InputElement> elements_;
};

class Query final : public Object {
 public:
  const QueryDesc& Desc() const { return desc_; }

 private:
  friend class Device;
  Query(Recorder& recorder, Device* owner, const QueryDesc& desc)
      : Object(recorder, ObjectKind::Query, owner), desc_(desc) {}
  QueryDesc desc_;
};

}  // namespace sd3d
