// The effect writer's description of one effect and its builder: banks
// and handles assigned (bank 0 per-instance values, bank 1 per-definition
// literals, state objects and texture bindings, bank 2 the global
// parameters shared with "GlobalInclude"), the constant and state programs,
// the resource slot, state binding, binding rule and fix-up lists, one
// "o3dsha" shader record per distinct stage (SBC1 byte code, keyed by the
// first 20 bytes of its SHA-1) and the "o3dxfx" chunk with the definition
// and load-info blocks.
//
// Constant registers: the global constants of every effect sit at fixed
// places of the shared register range [0, e) (GlobalRegisters, registers
// 0-11 kept for the renderer's per-draw block); an effect's own constants
// follow from e in the order its stages list them.
//
// Any thread; one builder per thread. Bad descriptions (unknown names,
// sizes that do not fit their fields) fail with a message, never a partial
// image.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/effectwriter/effect_chunks.h"
#include "tools/effectwriter/shader_record_writer.h"

namespace effectwriter {

struct ParamDescription {
  std::string name;
  uint32_t kind = 7;  // 1-11 (o3dx parameter kinds)
  uint32_t rows = 1;
  uint32_t columns = 1;
  uint32_t elements = 1;
  bool global = false;
  bool material = false;       // settable by materials (flag 0x400)
  std::vector<uint8_t> value;  // default bytes, laid out as stored (zero-filled to size)
};

// One field a state program writes into a state description.
struct FieldDescription {
  uint32_t offset = 0;  // byte offset in the description
  uint8_t opcode = 2;
  uint8_t operand = 4;
  std::string param;             // a parameter, or
  std::vector<uint8_t> literal;  // literal bytes kept in bank 1
};
struct StateObjectDescription {
  std::string name;
  uint16_t kind = 5;  // 5 blend, 6 depth-stencil, 7 rasterizer, 8 sampler
  std::vector<FieldDescription> fields;
};
// A texture binding made from a texture parameter and a sampler state.
struct BindingDescription {
  std::string name;
  std::string texture;  // texture parameter (kind 10)
  std::string sampler;  // sampler state (kind 8)
};
struct ConstantDescription {
  std::string param;
  uint8_t opcode = 0;   // 0: copy (op 2, or op 3 for 16 bytes)
  uint8_t operand = 0;  // op 4/5 threshold, op 6/7/8 source bytes
};
struct SlotDescription {
  std::string binding;  // a binding's name or a sampler parameter (kind 11)
  uint16_t slot = 0;
};
struct StageDescription {
  bool present = false;
  std::string kernel;
  std::vector<ShaderInputEntry> inputs;  // vertex stage signature
  std::vector<ConstantDescription> constants;
  std::vector<SlotDescription> slots;
};
struct VariantDescription {
  bool empty = false;  // no variant for this selector combination
  StageDescription stage[2];
};
struct SelectorDescription {
  std::string param;
  int8_t minimum = 0;
  int8_t maximum = 1;
};
struct TechniqueDescription {
  std::string name;
  uint32_t stageFlags = 3;
  std::string enable, auxiliary, stencilReference, blendFactor;
  std::string blendState, depthStencilState, rasterizerState;
  std::vector<SelectorDescription> selectors;
  std::vector<VariantDescription> variants;  // product of the selector ranges, first selector most significant
};
struct EffectDescription {
  std::string name;
  std::string source;
  std::vector<ParamDescription> params;
  std::vector<StateObjectDescription> states;
  std::vector<BindingDescription> bindings;
  std::vector<TechniqueDescription> techniques;
};

// Element size of a value parameter: rows x (16 for 3 columns, else 4 x
// columns); pointer-sized for textures and samplers.
uint32_t ElementBytes(const ParamDescription& param);
uint16_t ParamFlags(const ParamDescription& param);

// The places of the global constants in the shared register range.
class GlobalRegisters {
 public:
  static constexpr uint32_t kFirstByte = 192;  // after registers 0-11
  // Places the global values an effect's stages use as constants, in order
  // of first use (globals no stage reads take no registers).
  void Add(const EffectDescription& effect);
  // Byte offset of a global constant, or -1.
  int32_t Find(const std::string& name) const;
  // End of the shared range (16-aligned), where own constants begin.
  uint32_t End() const { return (end_ + 15) & ~15u; }

 private:
  std::map<std::string, uint32_t> offsets_;
  uint32_t end_ = kFirstByte;
};

// The built effect: its shader chunks and the two blocks before they are
// serialised (tests patch fields through `labels`, offsets in the named
// block: "def.technique.N", "def.variant.T.V", "def.resourceSlots",
// "def.stateBindings", "def.bindingRules", "def.fixups", "def.pool",
// "info.param.NAME").
struct BuiltEffect {
  std::vector<std::vector<uint8_t>> shaderChunks;
  RelocatableBlockWriter definition;
  RelocatableBlockWriter loadInfo;
  std::map<std::string, uint32_t> labels;
  std::map<std::string, uint16_t> handles;  // file handles of parameters, states and bindings
  // Shader chunks followed by the "o3dxfx" chunk.
  std::vector<uint8_t> Chunks() const;
  // One "deflat" chunk over Chunks(): an effect image.
  std::vector<uint8_t> Image() const { return WriteDeflateChunk(Chunks()); }
};

bool BuildEffect(const EffectDescription& effect, const GlobalRegisters& registers, BuiltEffect* out,
                 std::string* error);

// Shader key: the first 20 bytes of the SHA-1 of the record with its key
// field zeroed.
bool ShaderKey(const std::vector<uint8_t>& record, uint32_t key[5]);

}  // namespace effectwriter
