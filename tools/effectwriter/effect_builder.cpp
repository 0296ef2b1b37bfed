/*
 * Compiles an effect description into two relocatable blocks, a definition and its load
 * information, plus one record per distinct shader. Parameters, states and bindings are first
 * placed in byte banks and named by 16-bit handles; states and stage constants become small copy
 * programs in one shared instruction pool. Techniques are resolved completely before the
 * definition is written, since resolving collects the programs, shader slots and usage flags that
 * the blocks store. The shared registers of global constants come from a separate table, which has
 * to be filled from the effects before a build reads it.
 */
#include "tools/effectwriter/effect_builder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d11/sd3d_shader_code.h"

namespace effectwriter {
namespace {

// A handle is a byte offset whose two low bits name the bank, so offset 32 in bank 2 is handle 34.
// With 3 in those bits it names no bank and stands for no value.
constexpr uint16_t kNone = 3;

// Takes four bytes in the finished block, so instruction n of the pool lies 4 * n bytes from its
// start. Opcode 0 ends a program and opcode 1 skips operand bytes of output; both carry kNone as
// their source.
struct Instr {
  uint8_t opcode, operand;
  uint16_t source;
};

// One write of a program: at `at`, `bytes` output bytes by one instruction.
struct Write {
  uint32_t at;
  uint8_t opcode, operand;
  uint16_t source;
  uint32_t bytes;
};

// Counts what one instruction writes. Copy sizes are rounded down to whole 4-byte units, so
// operand 18 gives 16; opcode 6 writes one byte for each four it reads, so operand 16 gives 4. Any
// other opcode counts as writing nothing.
uint32_t OutputBytes(uint8_t opcode, uint8_t operand) {
  switch (opcode) {
    case 2:
    case 7:
    case 8:
      return operand & ~3u;
    case 3:
      return 16;
    case 4:
    case 5:
      return 4;
    case 6:
      return operand / 4u;
    default:
      return 0;
  }
}

// Differs from OutputBytes only for opcode 6, which reads its whole operand: 16 bytes in for 4
// out. It serves to size literals and to keep a constant from reading beyond its parameter.
uint32_t SourceBytes(uint8_t opcode, uint8_t operand) {
  switch (opcode) {
    case 2:
    case 6:
    case 7:
    case 8:
      return operand & ~3u;
    case 3:
      return 16;
    case 4:
    case 5:
      return 4;
    default:
      return 0;
  }
}

// Emits a program for writes sorted by place; answers its first
// instruction's index.
uint32_t EmitProgram(std::vector<Write> writes, std::vector<Instr>* pool) {
  // The program can only move forward, so writes have to be in rising order; the stable sort keeps
  // the caller's order for equal places.
  std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.at < b.at; });
  const uint32_t start = static_cast<uint32_t>(pool->size());
  // The program writes from the start of the description.
  uint32_t position = 0;
  for (const Write& w : writes) {
    uint32_t gap = w.at > position ? w.at - position : 0;
    // One skip covers at most 252 bytes, the largest multiple of 4 that fits the operand byte. A
    // gap of 300 becomes a skip of 252 and one of 48.
    while (gap > 0) {
      const uint8_t step = static_cast<uint8_t>(std::min<uint32_t>(gap, 252));
      pool->push_back(Instr{1, step, kNone});
      gap -= step;
    }
    pool->push_back(Instr{w.opcode, w.operand, w.source});
    position = std::max(position, w.at) + w.bytes;
  }
  pool->push_back(Instr{0, 0, kNone});
  return start;
}

uint32_t Align(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint32_t ValueAlignment(uint32_t elementBytes) { return elementBytes >= 16 ? 16 : elementBytes >= 8 ? 8 : 4; }

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Indexed by an input's semanticKind, so the order must not change; BuildEffect refuses kinds
// outside 0 to 14 before it looks here.
const char* const kInputSemantics[] = {"NONE",  "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                       "PSIZE", "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR",
                                       "COLOR", "FOG",      "DEPTH",       "SAMPLE",       "INDEX"};

}  // namespace

// Objects, kinds 10 and 11, take one pointer. Three-column rows are padded to 16 bytes, so a 3x3
// value takes 48 bytes, while 3 rows of 2 columns take 24.
uint32_t ElementBytes(const ParamDescription& param) {
  if (param.kind == 10 || param.kind == 11) return sizeof(void*);
  return param.rows * (param.columns == 3 ? 16 : 4 * param.columns);
}

// Packs the kind into bits 0 to 3, rows less one into bits 4 and 5 and columns less one into bits
// 6 and 7. A global 4x4 value of kind 3 with one element gives 0x22F3. BuildEffect later adds bits
// for how the parameter is used.
uint16_t ParamFlags(const ParamDescription& param) {
  uint32_t flags = (param.kind & 15u) | ((param.rows - 1) & 3u) << 4 | ((param.columns - 1) & 3u) << 6 | 0x2000u;
  if (param.elements > 1) flags |= 0x100;
  if (param.global) flags |= 0x200;
  if (param.material) flags |= 0x400;
  return static_cast<uint16_t>(flags);
}

// Gives each global value that a stage names one offset, starting on a 16-byte register, in order
// of first use. A 4-byte value followed by a 64-byte one lands at 0 and 16 and leaves the end at
// 80. Calling it again with further effects keeps the places already given, so effects can share
// one table.
void GlobalRegisters::Add(const EffectDescription& effect) {
  for (const TechniqueDescription& t : effect.techniques) {
    for (const VariantDescription& v : t.variants) {
      for (const StageDescription& stage : v.stage) {
        for (const ConstantDescription& c : stage.constants) {
          if (offsets_.count(c.param) != 0) continue;
          for (const ParamDescription& p : effect.params) {
            if (p.name != c.param || !p.global || p.kind >= 10) continue;
            end_ = Align(end_, 16);
            offsets_[p.name] = end_;
            end_ += ElementBytes(p) * p.elements;
          }
        }
      }
    }
  }
}

// The -1 tells a missing name from offset 0, which is a valid place. BuildEffect turns it into a
// failure, so an effect with global constants has to go through Add before it is built.
int32_t GlobalRegisters::Find(const std::string& name) const {
  auto it = offsets_.find(name);
  return it == offsets_.end() ? -1 : static_cast<int32_t>(it->second);
}

// SHA-1 over a copy whose bytes 12 to 31 are zeroed, so a key already stored there does not change
// the result. Records shorter than 32 bytes are refused, as they lack that field.
bool ShaderKey(const std::vector<uint8_t>& record, uint32_t key[5]) {
  std::vector<uint8_t> copy = record;
  if (copy.size() < 32) return false;
  std::memset(copy.data() + 12, 0, 20);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(copy.data(), copy.size(), digest, &length, EVP_sha1(), nullptr) != 1 || length < 20) return false;
  std::memcpy(key, digest, 20);
  return true;
}

// Shader records come first, in slot order, and the effect chunk that lists their keys follows
// them.
std::vector<uint8_t> BuiltEffect::Chunks() const {
  std::vector<uint8_t> out;
  for (const auto& chunk : shaderChunks) out.insert(out.end(), chunk.begin(), chunk.end());
  const std::vector<uint8_t> effect = WriteEffectChunk(definition, loadInfo);
  out.insert(out.end(), effect.begin(), effect.end());
  return out;
}

// Starts from an empty result and returns false at the first fault found in the description, with
// *built then only partly filled. The order of the passes matters: parameters, states and bindings
// get handles first, techniques are resolved against them, and only then are the two blocks
// written.
bool BuildEffect(const EffectDescription& effect, const GlobalRegisters& registers, BuiltEffect* built,
                 std::string* error) {
  *built = BuiltEffect{};
  BuiltEffect* out = built;
  // Parameters by name, with their usage.
  std::map<std::string, size_t> paramIndex;
  for (size_t i = 0; i < effect.params.size(); ++i) {
    const ParamDescription& p = effect.params[i];
    // Rows and columns have two flag bits each and the element count one byte, hence the limits of
    // 4 and 255.
    if (p.kind < 1 || p.kind > 11 || p.rows < 1 || p.rows > 4 || p.columns < 1 || p.columns > 4 || p.elements < 1 ||
        p.elements > 255) {
      return Fail(error, "parameter of a bad shape: " + p.name);
    }
    if (!paramIndex.emplace(p.name, i).second) return Fail(error, "parameter declared twice: " + p.name);
  }
  std::vector<uint16_t> flags(effect.params.size());
  for (size_t i = 0; i < effect.params.size(); ++i) flags[i] = ParamFlags(effect.params[i]);
  // A lookup has a side effect: it marks the parameter as used with 0x400. The flags are therefore
  // stored at the very end, after every lookup has been made.
  auto param = [&](const std::string& name, size_t* index) {
    auto it = paramIndex.find(name);
    if (it == paramIndex.end()) return false;
    *index = it->second;
    flags[it->second] |= 0x400;
    return true;
  };

  // Bank 0: local parameters; bank 2: global ones (offsets in the defaults).
  std::vector<uint16_t> handles(effect.params.size(), kNone);
  std::vector<uint8_t> bank0, bank1, globals;
  // Appends a zero-filled area and copies the default into it, cut to the area's size. It returns
  // an offset because the bank may move as it grows. In a bank of 20 bytes, 16 bytes aligned to 16
  // go to 32 and the bank becomes 48 long.
  auto place = [](std::vector<uint8_t>& bank, uint32_t bytes, uint32_t alignment, const std::vector<uint8_t>& value) {
    const uint32_t at = Align(static_cast<uint32_t>(bank.size()), alignment);
    bank.resize(at + bytes, 0);
    if (!value.empty()) std::memcpy(bank.data() + at, value.data(), std::min<size_t>(value.size(), bytes));
    return at;
  };
  for (size_t i = 0; i < effect.params.size(); ++i) {
    const ParamDescription& p = effect.params[i];
    const uint32_t element = ElementBytes(p);
    if (element > 255) return Fail(error, "element too large: " + p.name);
    const uint32_t bytes = element * p.elements;
    const bool object = p.kind >= 10;
    const std::vector<uint8_t> noValue;
    std::vector<uint8_t>& bank = p.global ? globals : bank0;
    const uint32_t at = place(bank, bytes, object ? 8 : ValueAlignment(element), object ? noValue : p.value);
    // The cast may cut an offset that is too large, but the bank size check further down fails the
    // build before such a handle is written out.
    handles[i] = static_cast<uint16_t>(at | (p.global ? 2 : 0));
  }

  // State objects and texture bindings: bank 0 when they read bank 0,
  // else bank 1; literals in bank 1.
  struct StatePlan {
    std::vector<Write> writes;
    uint16_t target = kNone;
  };
  std::map<std::string, size_t> stateIndex;
  std::vector<StatePlan> statePlans(effect.states.size());
  // Description sizes indexed by kind less 5: blend, depth-stencil, rasterizer and sampler state.
  static const uint32_t kDescBytes[4] = {48, 52, 20, 44};
  for (size_t s = 0; s < effect.states.size(); ++s) {
    const StateObjectDescription& state = effect.states[s];
    if (state.kind < 5 || state.kind > 8) return Fail(error, "state of a bad kind: " + state.name);
    if (!stateIndex.emplace(state.name, s).second) return Fail(error, "state declared twice: " + state.name);
    bool readsBank0 = false;
    for (const FieldDescription& f : state.fields) {
      uint16_t source = kNone;
      if (!f.param.empty()) {
        size_t i = 0;
        if (!param(f.param, &i)) return Fail(error, "state field names no parameter: " + f.param);
        flags[i] |= 0x800;
        source = handles[i];
        // One field read from bank 0 is enough to move the state there; literals and globals leave
        // it in bank 1.
        readsBank0 |= (source & 3) == 0;
      } else if (SourceBytes(f.opcode, f.operand) > 0) {
        const uint32_t at = place(bank1, std::max<uint32_t>(SourceBytes(f.opcode, f.operand), 4), 4, f.literal);
        source = static_cast<uint16_t>(at | 1);
      }
      if (f.offset + OutputBytes(f.opcode, f.operand) > kDescBytes[state.kind - 5]) {
        return Fail(error, "state field outside its description: " + state.name);
      }
      statePlans[s].writes.push_back(Write{f.offset, f.opcode, f.operand, source, OutputBytes(f.opcode, f.operand)});
    }
    std::vector<uint8_t>& bank = readsBank0 ? bank0 : bank1;
    statePlans[s].target = static_cast<uint16_t>(place(bank, 8, 8, {}) | (readsBank0 ? 0 : 1));
  }
  std::map<std::string, size_t> bindingIndex;
  std::vector<uint16_t> bindingHandles(effect.bindings.size());
  std::vector<std::pair<uint16_t, uint16_t>> bindingSources(effect.bindings.size());
  for (size_t b = 0; b < effect.bindings.size(); ++b) {
    const BindingDescription& binding = effect.bindings[b];
    size_t t = 0;
    // Bindings come after the states because they need the sampler state's target. Only a kind 10
    // parameter and a kind 8 state can be paired.
    if (!param(binding.texture, &t) || effect.params[t].kind != 10) {
      return Fail(error, "binding without a texture parameter: " + binding.name);
    }
    auto s = stateIndex.find(binding.sampler);
    if (s == stateIndex.end() || effect.states[s->second].kind != 8) {
      return Fail(error, "binding without a sampler state: " + binding.name);
    }
    flags[t] |= 0x1000;
    if (!bindingIndex.emplace(binding.name, b).second) return Fail(error, "binding declared twice: " + binding.name);
    const uint16_t texture = handles[t], sampler = statePlans[s->second].target;
    // A local texture pulls the binding into bank 0 even when its sampler is in bank 1; a global
    // texture with a bank 1 sampler gives bank 1.
    const bool bank0Binding = (texture & 3) == 0 || (sampler & 3) == 0;
    bindingHandles[b] = static_cast<uint16_t>(place(bank0Binding ? bank0 : bank1, 8, 8, {}) | (bank0Binding ? 0 : 1));
    bindingSources[b] = {texture, sampler};
  }
  // 65532 is the largest multiple of 4 in 16 bits, so each offset still leaves room for the bank
  // bits.
  if (bank0.size() > 65532 || bank1.size() > 65532 || globals.size() > 65532) return Fail(error, "banks too large");

  // Programs of the states.
  std::vector<Instr> pool;
  std::vector<uint32_t> stateProgram(effect.states.size());
  for (size_t s = 0; s < effect.states.size(); ++s) stateProgram[s] = EmitProgram(statePlans[s].writes, &pool);

  // Resolving names used by techniques and slots.
  auto intHandle = [&](const std::string& name, uint16_t* handle) {
    if (name.empty()) {
      *handle = kNone;
      return true;
    }
    size_t i = 0;
    if (!param(name, &i) || effect.params[i].kind >= 10) return false;
    *handle = handles[i];
    return true;
  };
  auto stateHandle = [&](const std::string& name, uint16_t kind, uint16_t* handle) {
    if (name.empty()) {
      *handle = kNone;
      return true;
    }
    auto it = stateIndex.find(name);
    if (it == stateIndex.end() || effect.states[it->second].kind != kind) return false;
    *handle = statePlans[it->second].target;
    return true;
  };
  // Bindings are searched first, so a binding hides a parameter of the same name. A parameter used
  // directly has to be of kind 11; a texture of kind 10 reaches a slot only through a binding.
  auto slotHandle = [&](const std::string& name, uint16_t* handle) {
    if (auto it = bindingIndex.find(name); it != bindingIndex.end()) {
      *handle = bindingHandles[it->second];
      return true;
    }
    size_t i = 0;
    if (!param(name, &i) || effect.params[i].kind != 11) return false;
    *handle = handles[i];
    return true;
  };

  // Shaders and the decoded techniques.
  struct StagePlan {
    int32_t shaderSlot = -1;
    int64_t program = -1;
    uint16_t first = 0, count = 0;
    std::vector<std::pair<uint16_t, uint16_t>> slots;  // handle, slot
    std::vector<std::string> slotNames;
  };
  struct TechniquePlan {
    uint16_t enable, auxiliary, stencil, blendFactor, blend, depth, raster;
    std::vector<uint16_t> selectorHandles;
    std::vector<std::vector<StagePlan>> variants;  // [variant][stage]; empty = no variant
  };
  // Shaders with equal keys share one slot across variants and techniques; shaderKeys lists the
  // keys in slot order.
  std::map<std::vector<uint32_t>, int32_t> shaderSlots;
  std::vector<std::vector<uint32_t>> shaderKeys;
  std::vector<TechniquePlan> techniques;
  // Own constants of every stage begin behind the shared registers, wherever the table ends at
  // this moment.
  const uint32_t ownStart = registers.End();
  for (const TechniqueDescription& t : effect.techniques) {
    TechniquePlan plan{};
    if (!intHandle(t.enable, &plan.enable) || !intHandle(t.auxiliary, &plan.auxiliary) ||
        !intHandle(t.stencilReference, &plan.stencil) || !intHandle(t.blendFactor, &plan.blendFactor) ||
        !stateHandle(t.blendState, 5, &plan.blend) || !stateHandle(t.depthStencilState, 6, &plan.depth) ||
        !stateHandle(t.rasterizerState, 7, &plan.raster)) {
      return Fail(error, "technique field names nothing suitable: " + t.name);
    }
    uint64_t product = 1;
    for (const SelectorDescription& s : t.selectors) {
      uint16_t h = 0;
      if (!intHandle(s.param, &h) || s.minimum > s.maximum) return Fail(error, "bad selector: " + s.param);
      plan.selectorHandles.push_back(h);
      product *= static_cast<uint64_t>(s.maximum - s.minimum + 1);
    }
    // Variants cover each combination of selector values: ranges 0 to 1 and 0 to 2 need 2 * 3 = 6.
    // Without selectors the product stays 1, so exactly one variant is expected.
    if (product != t.variants.size()) return Fail(error, "variant count differs from the selector ranges: " + t.name);
    for (const VariantDescription& v : t.variants) {
      std::vector<StagePlan> stages;
      if (v.empty) {
        plan.variants.push_back(stages);
        continue;
      }
      stages.resize(2);
      for (int stage = 0; stage < 2; ++stage) {
        const StageDescription& stageDescription = v.stage[stage];
        StagePlan& sp = stages[stage];
        if (!stageDescription.present) continue;
        // Constants: globals at their shared places, own ones from e.
        std::vector<Write> writes;
        uint32_t own = ownStart;
        for (const ConstantDescription& c : stageDescription.constants) {
          size_t i = 0;
          if (!param(c.param, &i) || effect.params[i].kind >= 10)
            return Fail(error, "constant names no value: " + c.param);
          const ParamDescription& p = effect.params[i];
          const uint32_t bytes = ElementBytes(p) * p.elements;
          uint8_t opcode = c.opcode, operand = c.operand;
          // Opcode 0 in the description leaves the choice to the builder: opcode 3 for exactly 16
          // bytes, otherwise a copy of the whole parameter.
          if (opcode == 0) {
            opcode = bytes == 16 ? 3 : 2;
            operand = static_cast<uint8_t>(bytes == 16 ? 0 : std::min<uint32_t>(bytes, 252));
            if (bytes > 252 && bytes != 16) {
              // Long values: one copy per 240 bytes.
              uint32_t at = 0;
              int32_t placeAt = p.global ? registers.Find(p.name) : static_cast<int32_t>(Align(own, 16));
              if (placeAt < 0) return Fail(error, "global constant not in the shared range: " + p.name);
              while (at < bytes) {
                // 240 is a multiple of 16, so each piece starts on a register. 600 bytes become
                // copies of 240, 240 and 120, and adding a multiple of 4 to the handle leaves its
                // bank bits alone.
                const uint32_t piece = std::min<uint32_t>(240, bytes - at);
                writes.push_back(Write{static_cast<uint32_t>(placeAt) + at, 2, static_cast<uint8_t>(piece),
                                       static_cast<uint16_t>(handles[i] + at), piece});
                at += piece;
              }
              if (!p.global) own = Align(own, 16) + Align(bytes, 16);
              continue;
            }
          }
          if (SourceBytes(opcode, operand) > bytes) return Fail(error, "constant reads past its parameter: " + c.param);
          const uint32_t outBytes = OutputBytes(opcode, operand);
          int32_t at = 0;
          // A global keeps the same place in every shader that reads it. An own constant starts on
          // the next register: with own at 80, two 4-byte ones go to 80 and 96.
          if (p.global) {
            at = registers.Find(p.name);
            if (at < 0) return Fail(error, "global constant not in the shared range: " + p.name);
          } else {
            at = static_cast<int32_t>(Align(own, 16));
            own = at + Align(outBytes, 16);
          }
          writes.push_back(Write{static_cast<uint32_t>(at), opcode, operand, handles[i], outBytes});
        }
        if (!writes.empty()) {
          uint32_t first = 0xFFFFFFFFu, end = 0;
          for (const Write& w : writes) {
            first = std::min(first, w.at);
            end = std::max(end, w.at + w.bytes);
          }
          if (end > 2048) return Fail(error, "constants past the register file: " + t.name);
          // The program starts at the first byte it writes, so places are made relative to it.
          // Writes of 16 bytes at 80 and 4 at 112 give first 80 and count 36, with a 16-byte skip
          // between them.
          for (Write& w : writes) w.at -= first;
          sp.program = EmitProgram(writes, &pool);
          sp.first = static_cast<uint16_t>(first);
          sp.count = static_cast<uint16_t>(end - first);
        }
        ShaderRecordDesc desc;
        desc.kind = static_cast<uint16_t>(stage);
        desc.inputs = stage == 0 ? stageDescription.inputs : std::vector<ShaderInputEntry>{};
        desc.ownStart = static_cast<uint16_t>(ownStart);
        desc.sharedStart = 0;
        // Counts registers from 0, shared ones included: an own start of 80 and one 64-byte
        // constant give 144 / 16 = 9.
        desc.ownRegisterCount = static_cast<uint16_t>(std::max<uint32_t>(ownStart, Align(own, 16)) / 16);
        for (const SlotDescription& slot : stageDescription.slots) {
          uint16_t h = 0;
          if (slot.slot >= 16) return Fail(error, "bad slot binding: " + slot.binding);
          // A slot without a binding is one the program binds itself: the
          // shader reads it, the effect never sets it.
          if (!slot.binding.empty()) {
            if (!slotHandle(slot.binding, &h)) return Fail(error, "bad slot binding: " + slot.binding);
            sp.slots.push_back({h, slot.slot});
            sp.slotNames.push_back(slot.binding);
          }
          desc.samplerMask |= static_cast<uint16_t>(1u << slot.slot);
          desc.samplerRegisters[slot.slot] = static_cast<uint8_t>(slot.slot);
        }
        sd3d::ShaderCode code;
        code.stage = stage == 0 ? sd3d::kStageVertex : sd3d::kStagePixel;
        code.kernel = stageDescription.kernel;
        for (const ShaderInputEntry& input : desc.inputs) {
          if (input.semanticKind < 0 || input.semanticKind > 14) return Fail(error, "bad input semantic");
          code.inputs.push_back(
              sd3d::ShaderParameter{kInputSemantics[input.semanticKind], input.semanticIndex, input.componentType, 4});
        }
        code.outputs.push_back(sd3d::ShaderParameter{stage == 0 ? "SV_Position" : "SV_Target", 0, 3, 4});
        code.bindings.push_back(sd3d::ShaderBinding{0, 0});
        code.bindings.push_back(sd3d::ShaderBinding{0, 1});
        for (const SlotDescription& slot : stageDescription.slots) {
          code.bindings.push_back(sd3d::ShaderBinding{1, static_cast<uint8_t>(slot.slot)});
          code.bindings.push_back(sd3d::ShaderBinding{2, static_cast<uint8_t>(slot.slot)});
        }
        desc.byteCode = sd3d::WriteShaderCode(code);
        if (desc.byteCode.empty()) return Fail(error, "shader description does not fit: " + stageDescription.kernel);
        // The key is a hash of the record that will hold it, so the record is written once to be
        // hashed and again with the key in place.
        std::vector<uint8_t> record = WriteShaderRecord(desc);
        if (record.empty() || !ShaderKey(record, desc.key))
          return Fail(error, "shader record failed: " + stageDescription.kernel);
        record = WriteShaderRecord(desc);
        const std::vector<uint32_t> key(desc.key, desc.key + 5);
        auto found = shaderSlots.find(key);
        // Key and record are added together, which keeps shaderChunks and shaderKeys in step:
        // index n in both is shader slot n.
        if (found == shaderSlots.end()) {
          found = shaderSlots.emplace(key, static_cast<int32_t>(shaderKeys.size())).first;
          shaderKeys.push_back(key);
          out->shaderChunks.push_back(record);
        }
        sp.shaderSlot = found->second;
      }
      plan.variants.push_back(std::move(stages));
    }
    techniques.push_back(std::move(plan));
  }

  // The definition block.
  RelocatableBlockWriter& d = out->definition;
  std::vector<std::pair<uint32_t, uint16_t>> handleFields;  // block offset, handle
  // Notes where each handle was written, since the fix-up list needs the places of those in bank
  // 2. A bank 2 handle written past this helper would be left out of it.
  auto putHandle = [&](uint32_t at, uint16_t handle) {
    d.PutU16(at, handle);
    handleFields.push_back({at, handle});
  };
  const uint32_t header = d.Reserve(104, 16);
  d.PutPointer(header + 0, d.AppendString(effect.name.c_str()));
  d.PutPointer(header + 4, d.AppendString(effect.source.c_str()));
  const uint32_t techniqueArray = d.Reserve(static_cast<uint32_t>(40 * effect.techniques.size()), 4);
  d.PutPointer(header + 8, techniqueArray);
  d.PutU32(header + 12, static_cast<uint32_t>(effect.techniques.size()));
  // The pool has no place in the block yet, so pointers into it are noted here and filled in once
  // it has one.
  std::vector<std::pair<uint32_t, uint32_t>> programSlots;  // block slot, pool index
  for (size_t t = 0; t < techniques.size(); ++t) {
    const TechniqueDescription& technique = effect.techniques[t];
    const TechniquePlan& plan = techniques[t];
    const uint32_t at = techniqueArray + static_cast<uint32_t>(40 * t);
    out->labels["def.technique." + std::to_string(t)] = at;
    d.PutPointer(at, d.AppendString(technique.name.c_str()));
    d.PutU32(at + 4, technique.stageFlags);
    putHandle(at + 8, plan.enable);
    putHandle(at + 10, plan.auxiliary);
    putHandle(at + 12, plan.stencil);
    d.PutU16(at + 14, kNone);
    putHandle(at + 16, plan.blendFactor);
    putHandle(at + 18, plan.blend);
    putHandle(at + 20, plan.depth);
    putHandle(at + 22, plan.raster);
    if (!technique.selectors.empty()) {
      const uint32_t selectors = d.Reserve(static_cast<uint32_t>(8 * technique.selectors.size()), 4);
      for (size_t s = 0; s < technique.selectors.size(); ++s) {
        const uint32_t sa = selectors + static_cast<uint32_t>(8 * s);
        d.PutPointer(sa, d.AppendString(technique.selectors[s].param.c_str()));
        putHandle(sa + 4, plan.selectorHandles[s]);
        d.Data()[sa + 6] = static_cast<uint8_t>(technique.selectors[s].minimum);
        d.Data()[sa + 7] = static_cast<uint8_t>(technique.selectors[s].maximum);
      }
      d.PutPointer(at + 24, selectors);
    }
    d.PutU32(at + 28, static_cast<uint32_t>(technique.selectors.size()));
    const uint32_t variantArray = d.Reserve(static_cast<uint32_t>(4 * plan.variants.size()), 4);
    d.PutPointer(at + 32, variantArray);
    d.PutU32(at + 36, static_cast<uint32_t>(plan.variants.size()));
    for (size_t v = 0; v < plan.variants.size(); ++v) {
      // The entry in the variant array gets no pointer, but the index of the variants after it
      // stays right.
      if (plan.variants[v].empty()) continue;
      const uint32_t va = d.Reserve(72, 4);
      out->labels["def.variant." + std::to_string(t) + "." + std::to_string(v)] = va;
      d.PutPointer(variantArray + static_cast<uint32_t>(4 * v), va);
      for (int stage = 0; stage < 2; ++stage) {
        const StagePlan& sp = plan.variants[v][stage];
        const uint32_t pa = va + 36 * stage;
        d.PutU32(pa, static_cast<uint32_t>(sp.shaderSlot));
        if (sp.program >= 0) programSlots.push_back({pa + 4, static_cast<uint32_t>(sp.program)});
        d.PutU16(pa + 8, sp.first);
        d.PutU16(pa + 10, sp.count);
        if (!sp.slots.empty()) {
          const uint32_t slots = d.Reserve(static_cast<uint32_t>(8 * sp.slots.size()), 4);
          for (size_t k = 0; k < sp.slots.size(); ++k) {
            const uint32_t sa = slots + static_cast<uint32_t>(8 * k);
            d.PutPointer(sa, d.AppendString(sp.slotNames[k].c_str()));
            putHandle(sa + 4, sp.slots[k].first);
            d.PutU16(sa + 6, sp.slots[k].second);
          }
          d.PutPointer(pa + 28, slots);
        }
        d.PutU32(pa + 32, static_cast<uint32_t>(sp.slots.size()));
      }
    }
  }
  // Resource slots: every object of banks 0 and 1.
  std::vector<std::pair<uint16_t, uint16_t>> resources;
  for (size_t i = 0; i < effect.params.size(); ++i) {
    const ParamDescription& p = effect.params[i];
    if (p.global || p.kind < 10) continue;
    // Each array element is a slot of its own, 8 bytes after the last: a local texture array with
    // 3 elements at handle 16 yields 16, 24 and 32.
    for (uint32_t e = 0; e < p.elements; ++e) {
      resources.push_back({static_cast<uint16_t>(handles[i] + 8 * e), static_cast<uint16_t>(p.kind == 10 ? 10 : 9)});
    }
  }
  for (size_t s = 0; s < effect.states.size(); ++s) resources.push_back({statePlans[s].target, effect.states[s].kind});
  for (size_t b = 0; b < effect.bindings.size(); ++b) resources.push_back({bindingHandles[b], 9});
  const uint32_t resourceArray = d.Reserve(static_cast<uint32_t>(4 * resources.size()), 4);
  out->labels["def.resourceSlots"] = resourceArray;
  for (size_t r = 0; r < resources.size(); ++r) {
    putHandle(resourceArray + static_cast<uint32_t>(4 * r), resources[r].first);
    d.PutU16(resourceArray + static_cast<uint32_t>(4 * r) + 2, resources[r].second);
  }
  if (!resources.empty()) d.PutPointer(header + 24, resourceArray);
  d.PutU32(header + 28, static_cast<uint32_t>(resources.size()));
  const uint32_t stateArray = d.Reserve(static_cast<uint32_t>(8 * effect.states.size()), 4);
  out->labels["def.stateBindings"] = stateArray;
  for (size_t s = 0; s < effect.states.size(); ++s) {
    const uint32_t sa = stateArray + static_cast<uint32_t>(8 * s);
    programSlots.push_back({sa, stateProgram[s]});
    putHandle(sa + 4, statePlans[s].target);
    d.PutU16(sa + 6, effect.states[s].kind);
  }
  if (!effect.states.empty()) d.PutPointer(header + 32, stateArray);
  d.PutU32(header + 36, static_cast<uint32_t>(effect.states.size()));
  const uint32_t ruleArray = d.Reserve(static_cast<uint32_t>(6 * effect.bindings.size()), 2);
  out->labels["def.bindingRules"] = ruleArray;
  for (size_t b = 0; b < effect.bindings.size(); ++b) {
    const uint32_t ra = ruleArray + static_cast<uint32_t>(6 * b);
    putHandle(ra, bindingHandles[b]);
    putHandle(ra + 2, bindingSources[b].first);
    putHandle(ra + 4, bindingSources[b].second);
  }
  if (!effect.bindings.empty()) d.PutPointer(header + 40, ruleArray);
  d.PutU32(header + 44, static_cast<uint32_t>(effect.bindings.size()));
  // Only the room is reserved, 4 bytes a shader; nothing is written into it here.
  const uint32_t shaderArray = d.Reserve(static_cast<uint32_t>(4 * shaderKeys.size()), 4);
  if (!shaderKeys.empty()) d.PutPointer(header + 48, shaderArray);
  d.PutU32(header + 52, static_cast<uint32_t>(shaderKeys.size()));
  const uint32_t poolAt = d.Reserve(static_cast<uint32_t>(4 * pool.size()), 4);
  out->labels["def.pool"] = poolAt;
  for (size_t i = 0; i < pool.size(); ++i) {
    d.Data()[poolAt + 4 * i] = pool[i].opcode;
    d.Data()[poolAt + 4 * i + 1] = pool[i].operand;
    d.PutU16(poolAt + static_cast<uint32_t>(4 * i) + 2, pool[i].source);
  }
  if (!pool.empty()) d.PutPointer(header + 56, poolAt);
  d.PutU32(header + 60, static_cast<uint32_t>(pool.size()));
  for (const auto& [slot, index] : programSlots) d.PutPointer(slot, poolAt + 4 * index);
  // The sizes are rounded up to whole 16-byte units here, while the load info keeps the exact
  // length of the defaults.
  d.PutU32(header + 64, Align(static_cast<uint32_t>(bank0.size()), 16));
  d.PutU32(header + 68, Align(static_cast<uint32_t>(bank1.size()), 16));
  d.PutU32(header + 72, 0);
  d.PutU16(header + 76, 8);
  d.PutU16(header + 78, 1);
  // Fix-ups: every bank-2 handle outside the program pool.
  std::vector<uint32_t> fixups;
  // Handle 34 is listed and 33 is not. This runs after the last putHandle call, as a later one
  // would be missed.
  for (const auto& [at, handle] : handleFields) {
    if ((handle & 3) == 2) fixups.push_back(at);
  }
  const uint32_t fixupArray = d.Reserve(static_cast<uint32_t>(4 * fixups.size()), 4);
  out->labels["def.fixups"] = fixupArray;
  for (size_t f = 0; f < fixups.size(); ++f) d.PutPointer(fixupArray + static_cast<uint32_t>(4 * f), fixups[f]);
  if (!fixups.empty()) d.PutPointer(header + 16, fixupArray);
  d.PutU32(header + 20, static_cast<uint32_t>(fixups.size()));

  // The load-info block.
  RelocatableBlockWriter& l = out->loadInfo;
  const uint32_t info = l.Reserve(40, 16);
  const uint32_t params = l.Reserve(static_cast<uint32_t>(12 * effect.params.size()), 4);
  for (size_t i = 0; i < effect.params.size(); ++i) {
    const ParamDescription& p = effect.params[i];
    const uint32_t pa = params + static_cast<uint32_t>(12 * i);
    out->labels["info.param." + p.name] = pa;
    out->handles[p.name] = handles[i];
    l.PutPointer(pa, l.AppendString(p.name.c_str()));
    l.PutU16(pa + 4, 0);
    l.PutU16(pa + 6, handles[i]);
    l.Data()[pa + 8] = static_cast<uint8_t>(p.elements);
    l.Data()[pa + 9] = static_cast<uint8_t>(ElementBytes(p));
    l.PutU16(pa + 10, flags[i]);
  }
  // One map serves parameters, states and bindings; for a name used by more than one, the last
  // written wins, so a binding replaces a state and a state a parameter.
  for (size_t s = 0; s < effect.states.size(); ++s) out->handles[effect.states[s].name] = statePlans[s].target;
  for (size_t b = 0; b < effect.bindings.size(); ++b) out->handles[effect.bindings[b].name] = bindingHandles[b];
  if (!effect.params.empty()) l.PutPointer(info + 0, params);
  l.PutU32(info + 4, static_cast<uint32_t>(effect.params.size()));
  // Writes a pointer and a size for one bank; an empty bank leaves both fields as reserved. The
  // alignment of 16 matches the largest used inside the banks, so the offsets in them stay
  // aligned.
  auto appendBytes = [&l](uint32_t slot, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    l.PutPointer(slot, l.Append(bytes.data(), static_cast<uint32_t>(bytes.size()), 16));
    l.PutU32(slot + 4, static_cast<uint32_t>(bytes.size()));
  };
  appendBytes(info + 8, bank0);
  appendBytes(info + 16, bank1);
  appendBytes(info + 24, globals);
  if (!shaderKeys.empty()) {
    std::vector<uint8_t> keys;
    for (const auto& key : shaderKeys) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
      keys.insert(keys.end(), bytes, bytes + 20);
    }
    l.PutPointer(info + 32, l.Append(keys.data(), static_cast<uint32_t>(keys.size()), 4));
  }
  l.PutU32(info + 36, static_cast<uint32_t>(shaderKeys.size()));
  return true;
}

}  // namespace effectwriter
