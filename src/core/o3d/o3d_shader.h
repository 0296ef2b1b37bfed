// Shaders (o3dShader) from the shader records of effect files, one per
// 20-byte key in the device's shader map, and the input layouts each vertex
// shader builds for the lists of vertex declarations it is drawn with.
//
// Record layout (offsets from the chunk start, little-endian): 0 chunk
// header {u64 tag, u32 size of the whole chunk}; 12 key (five u32); 34 u16
// kind (0 vertex, else pixel); 36 u16 input count; 38 u16 value kept for the
// effect layer; 40 u16 sampler mask; 44 u32 signature offset from 44; 48 u32
// byte-code offset from 48; 56 u32 byte-code size; 62 u16 own register
// count n; 64 u16 own range start e; 66 u16 shared range start g; 68 the 32
// bytes of the sampler-to-register table. Signature entries: NUL-terminated
// name, then i8 semantic kind, u8 semantic index, u8 component type.
//
// Records come from files: a record whose signature, byte code or table lies
// outside the chunk, whose input count disagrees with its signature, whose
// constant ranges pass 2048 bytes or whose samplers map to registers of 16
// and above is refused.
//
// Threads: CreateShader and GetInputLayout on any thread under the device
// lock; the device shader object is made by the contexts with a
// compare-and-swap; destruction on the device thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class InputLayout;
class Shader;
}  // namespace sd3d
class o3dDevice;
class o3dVertexDeclaration;

// The fixed part of a shader record as it lies in the chunk.
struct o3dShaderRecord {
  uint32_t tag[2];
  uint32_t size;  // the whole chunk
  uint32_t key[5];
  uint16_t reserved0;
  uint16_t kind;
  uint16_t inputCount;
  uint16_t effectValue;
  uint16_t samplerMask;
  uint16_t reserved1;
  uint32_t signatureOffset;  // from offset 44
  uint32_t byteCodeOffset;   // from offset 48
  uint32_t reserved2;
  uint32_t byteCodeSize;
  uint16_t reserved3;
  uint16_t ownRegisterCount;
  uint16_t ownStart;
  uint16_t sharedStart;
  uint8_t samplerRegisters[32];
};
static_assert(sizeof(o3dShaderRecord) == 100);
static_assert(offsetof(o3dShaderRecord, key) == 12 && offsetof(o3dShaderRecord, kind) == 34 &&
              offsetof(o3dShaderRecord, inputCount) == 36 && offsetof(o3dShaderRecord, effectValue) == 38 &&
              offsetof(o3dShaderRecord, samplerMask) == 40 && offsetof(o3dShaderRecord, signatureOffset) == 44 &&
              offsetof(o3dShaderRecord, byteCodeOffset) == 48 && offsetof(o3dShaderRecord, byteCodeSize) == 56 &&
              offsetof(o3dShaderRecord, ownRegisterCount) == 62 && offsetof(o3dShaderRecord, ownStart) == 64 &&
              offsetof(o3dShaderRecord, sharedStart) == 66 && offsetof(o3dShaderRecord, samplerRegisters) == 68);

constexpr size_t kO3dShaderRecordFixedBytes = sizeof(o3dShaderRecord);
constexpr uint32_t kO3dMaxInputSlots = 16;
constexpr uint32_t kO3dMaxLayoutElements = 32;
constexpr uint8_t kO3dConstantSlot = 16;

struct o3dShaderInput {
  uint32_t semanticKind;
  uint8_t semanticIndex;
  uint8_t componentType;
  uint16_t symbol;
};

// A layout built for one list of declarations.
struct o3dInputLayout {
  sd3d::InputLayout* layout = nullptr;
  std::vector<o3dVertexDeclaration*> declarations;  // the list, without its null end
  uint8_t slotMap[kO3dMaxInputSlots + 1] = {};      // declaration index per slot, 16 = constant slot
  uint16_t slotCount = 0;
  uint16_t slotsBeforeConstant = 0;
};

class o3dShader : public o3dDeviceObject {
 public:
  // Checks a record of `available` bytes; false with a reason when it lies.
  static bool CheckRecord(const void* record, size_t available, std::string* reason);

  bool IsVertexShader() const { return kind_ == 0; }
  uint16_t Kind() const { return kind_; }
  uint16_t EffectValue() const { return effectValue_; }
  uint16_t SamplerMask() const { return samplerMask_; }
  uint16_t OwnRegisterCount() const { return ownRegisterCount_; }
  uint16_t OwnStart() const { return ownStart_; }
  uint16_t SharedStart() const { return sharedStart_; }
  const uint8_t* SamplerRegisters() const { return samplerRegisters_; }
  const uint32_t* Key() const { return key_; }
  uint32_t InputCount() const { return inputCount_; }
  const o3dShaderInput& Input(uint32_t i) const { return inputs_[i]; }
  const std::vector<uint8_t>& ByteCode() const { return byteCode_; }

  // The device shader, made on first use.
  sd3d::Shader* GetD3DShader();
  // The layout for a null-terminated list of at most 16 declarations; null
  // when none can be built (a failed build is not kept).
  const o3dInputLayout* GetInputLayout(o3dVertexDeclaration* const* declarations);
  size_t LayoutCount() const { return layouts_.size(); }
  // Drops the layouts built with a declaration (declaration destruction).
  void ForgetDeclaration(const o3dVertexDeclaration* declaration);

 private:
  friend class o3dDevice;
  o3dShader(o3dDevice* device, const uint8_t* record);
  ~o3dShader() override;
  // Under the device lock: still unused, so it leaves the shader map.
  bool BeginDestroy() override;
  o3dInputLayout* BuildLayout(const std::vector<o3dVertexDeclaration*>& list);

  o3dDevice* device_;
  uint16_t kind_ = 0;
  uint16_t effectValue_ = 0;
  uint16_t samplerMask_ = 0;
  uint16_t ownRegisterCount_ = 0;
  uint16_t ownStart_ = 0;
  uint16_t sharedStart_ = 0;
  uint8_t samplerRegisters_[32] = {};
  uint32_t key_[5] = {};
  uint32_t inputCount_ = 0;
  o3dShaderInput* inputs_ = nullptr;  // from the system's shader element pool
  std::atomic<sd3d::Shader*> d3dShader_{nullptr};
  std::vector<uint8_t> byteCode_;
  std::vector<o3dInputLayout*> layouts_;  // sorted by declaration list
  bool unlinked_ = false;
};
