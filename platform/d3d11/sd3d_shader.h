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
using ComputeShader = Shader;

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

// A query: event, occlusion (samples = vertices drawn between begin and end
// on the context), timestamp (the recorder's clock at the end) or
// disjoint (frequency 1 GHz, never disjoint). An ended query answers "not
// ready" the recorder's configured number of times first.
class Query final : public Object {
 public:
  const QueryDesc& Desc() const { return desc_; }

 private:
  friend class Device;
  friend class DeviceContext;
  bool begun_ = false, ended_ = false;
  uint32_t notReadyLeft_ = 0;
  uint64_t samples_ = 0, timestamp_ = 0;
  Query(Recorder& recorder, Device* owner, const QueryDesc& desc)
      : Object(recorder, ObjectKind::Query, owner), desc_(desc) {}
  QueryDesc desc_;
};

}  // namespace sd3d
