/*
 * Turns shader records into shader objects and builds the input layouts that join vertex
 * declarations to a vertex shader's inputs. CheckRecord has to pass a record first, because the
 * constructor copies its inputs and byte code without bounds checks. Names meet as interned
 * symbols: the constructor interns those of the signature, BuildLayout those made from declaration
 * elements, and equal non-zero symbols are a match. The device shader is made on first use, and
 * layouts are cached per declaration list until the shader dies or one of their declarations is
 * forgotten.
 */
#include "src/core/o3d/o3d_shader.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d11/sd3d_device.h"
#include "src/core/memory/size_class_pool.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3d/o3d_vertex_semantic.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/symbol.h"

namespace {

constexpr const char* kShaderSource = "src/core/o3d/o3d_shader";

// Returns 0 both without a symbol table and for a name the table rejects, so 0 means "no symbol"
// and BuildLayout never feeds an input through it.
uint16_t Intern(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr) return 0;
  const uint16_t symbol = table->Intern(text, table->Hash(text), false);
  return symbol == oSymbolTable::kInvalidSymbol ? 0 : symbol;
}

void ReleaseSymbol(uint16_t symbol) {
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

}  // namespace

bool o3dShader::CheckRecord(const void* record, size_t available, std::string* reason) {
  auto fail = [&](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (record == nullptr || available < kO3dShaderRecordFixedBytes) return fail("shader record shorter than its fields");
  const uint8_t* p = static_cast<const uint8_t*>(record);
  o3dShaderRecord r;
  std::memcpy(&r, p, sizeof(r));
  const uint64_t size = r.size;
  if (size < kO3dShaderRecordFixedBytes || size > available) return fail("shader chunk size outside the data");
  const uint16_t kind = r.kind;
  const uint32_t inputs = r.inputCount;
  // Offsets count from their own field, not from the chunk start. The sums are 64-bit, so an
  // offset near the 32-bit limit stays large and fails the range tests instead of wrapping to a
  // small value.
  const uint64_t signature = 44 + uint64_t{r.signatureOffset};
  const uint64_t code = 48 + uint64_t{r.byteCodeOffset};
  const uint64_t codeSize = r.byteCodeSize;
  if (codeSize == 0 || code + codeSize > size) return fail("shader byte code outside the chunk");
  // A register is 16 bytes: a count of 128 gives exactly 2048 and passes, 129 gives 2064 and is
  // refused.
  if (16u * r.ownRegisterCount > 2048 || r.ownStart > 2048 || r.sharedStart > 2048) {
    return fail("shader constant ranges beyond 2048 bytes");
  }
  for (uint32_t i = 0; i < 16; ++i) {
    // Only samplers whose mask bit is set are tested; table entries of unused samplers may hold
    // any value.
    if (((r.samplerMask >> i) & 1u) != 0 && r.samplerRegisters[i] >= 16) {
      return fail("shader sampler mapped to a register of 16 or above");
    }
  }
  if (kind == 0) {
    if (inputs > 0 && signature >= size) return fail("shader signature outside the chunk");
    uint64_t at = signature;
    for (uint32_t i = 0; i < inputs; ++i) {
      // The search for the terminator stops at the chunk end, which is what lets the constructor
      // use strlen on the same names.
      const void* nul = at < size ? std::memchr(p + at, 0, size - at) : nullptr;
      if (nul == nullptr) return fail("shader signature outside the chunk");
      at = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - p) + 1;
      // Three bytes must follow the terminator. A name of 8 characters thus takes 8 + 1 + 3 = 12
      // bytes, and the next entry starts right behind them.
      if (at + 3 > size) return fail("shader signature outside the chunk");
      // Read as signed, so bytes of 0x80 and above turn negative and are refused.
      const int8_t semantic = static_cast<int8_t>(p[at]);
      if (semantic < 0 || semantic >= kO3dVertexSemanticCount) return fail("shader input of an unknown semantic");
      if (p[at + 2] < 1 || p[at + 2] > 3) return fail("shader input of an unknown component type");
      at += 3;
    }
    if (inputs > kO3dMaxLayoutElements) return fail("shader with more inputs than a layout holds");
  }
  return true;
}

o3dShader::o3dShader(o3dDevice* device, const uint8_t* p) : device_(device) {
  o3dShaderRecord r;
  // Copied out instead of cast, so the record may start at any address.
  std::memcpy(&r, p, sizeof(r));
  std::memcpy(key_, r.key, sizeof(key_));
  kind_ = r.kind;
  effectValue_ = r.effectValue;
  samplerMask_ = r.samplerMask;
  ownRegisterCount_ = r.ownRegisterCount;
  ownStart_ = r.ownStart;
  sharedStart_ = r.sharedStart;
  std::memcpy(samplerRegisters_, r.samplerRegisters, 32);
  if (kind_ == 0) {
    inputCount_ = r.inputCount;
    // The destructor repeats this choice between pool and heap, so the system and its pool must
    // give the same answer then as now.
    SizeClassPool* pool = device->GetSystem() != nullptr ? device->GetSystem()->GetShaderElementPool() : nullptr;
    static_assert(sizeof(o3dShaderInput) == 8 && offsetof(o3dShaderInput, symbol) == 6);
    inputs_ = inputCount_ == 0  ? nullptr
              : pool != nullptr ? static_cast<o3dShaderInput*>(pool->Alloc(inputCount_))
                                : new o3dShaderInput[inputCount_]();
    // A failed allocation leaves a shader with no inputs, which keeps all loops over inputs_ off
    // the null pointer.
    if (inputs_ == nullptr) inputCount_ = 0;
    const uint8_t* at = p + 44 + r.signatureOffset;
    for (uint32_t i = 0; i < inputCount_; ++i) {
      const char* name = reinterpret_cast<const char*>(at);
      at += std::strlen(name) + 1;
      inputs_[i].semanticKind = static_cast<uint32_t>(static_cast<int8_t>(at[0]));
      inputs_[i].semanticIndex = at[1];
      inputs_[i].componentType = at[2];
      inputs_[i].symbol = Intern(name);
      at += 3;
    }
  }
  const uint8_t* code = p + 48 + r.byteCodeOffset;
  byteCode_.assign(code, code + r.byteCodeSize);
}

o3dShader::~o3dShader() {
  for (o3dInputLayout* layout : layouts_) {
    if (layout->layout != nullptr) layout->layout->Release();
    delete layout;
  }
  if (inputs_ != nullptr) {
    SizeClassPool* pool = device_->GetSystem() != nullptr ? device_->GetSystem()->GetShaderElementPool() : nullptr;
    if (pool != nullptr) {
      pool->Free(inputs_, inputCount_);
    } else {
      for (uint32_t i = 0; i < inputCount_; ++i) ReleaseSymbol(inputs_[i].symbol);
      delete[] inputs_;
    }
  }
  if (sd3d::Shader* s = d3dShader_.exchange(nullptr)) s->Release();
  // BeginDestroy may already have unlinked the shader; the flag keeps that from happening twice.
  if (!unlinked_) device_->Unlink(this);
}

bool o3dShader::BeginDestroy() {
  oScopedLock<oLockable> guard(device_->Lock());
  // The count is read again under the lock: if someone took a new reference in the meantime, the
  // shader stays linked and is not destroyed.
  if (RefCount() != 0) return false;
  device_->Unlink(this);
  unlinked_ = true;
  return true;
}

sd3d::Shader* o3dShader::GetD3DShader() {
  sd3d::Shader* existing = d3dShader_.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  sd3d::Shader* made = nullptr;
  sd3d::Device* d3d = device_->GetD3DDevice();
  const sd3d::Result r = kind_ == 0 ? d3d->CreateVertexShader(byteCode_.data(), byteCode_.size(), nullptr, &made)
                                    : d3d->CreatePixelShader(byteCode_.data(), byteCode_.size(), nullptr, &made);
  if (!o3dCheckResult(r, d3d, kShaderSource, __LINE__) || made == nullptr) return nullptr;
  // Racing contexts keep one object; the loser releases its own.
  if (!d3dShader_.compare_exchange_strong(existing, made)) {
    made->Release();
    return existing;
  }
  return made;
}

const o3dInputLayout* o3dShader::GetInputLayout(o3dVertexDeclaration* const* declarations) {
  uint32_t count = 0;
  while (declarations != nullptr && declarations[count] != nullptr) {
    // Sixteen declarations pass; a seventeenth ends the search with null, which also bounds the
    // walk over a list lacking its null end.
    if (++count > kO3dMaxInputSlots) return nullptr;
  }
  o3dVertexDeclaration* const* first = declarations;
  o3dVertexDeclaration* const* last = declarations + count;
  // Lists are ordered by pointer value, element by element. The order of declarations counts: {A,
  // B} and {B, A} are two layouts.
  auto less = [](o3dVertexDeclaration* const* a0, o3dVertexDeclaration* const* a1, o3dVertexDeclaration* const* b0,
                 o3dVertexDeclaration* const* b1) {
    return std::lexicographical_compare(a0, a1, b0, b1, [](const void* x, const void* y) { return x < y; });
  };
  // Held from the search through the build to the insertion, so the insert position stays valid
  // and two threads can't both add a layout for one list.
  oScopedLock<oLockable> guard(device_->Lock());
  auto it = std::lower_bound(layouts_.begin(), layouts_.end(), 0, [&](const o3dInputLayout* l, int) {
    return less(l->declarations.data(), l->declarations.data() + l->declarations.size(), first, last);
  });
  if (it != layouts_.end() && std::equal((*it)->declarations.begin(), (*it)->declarations.end(), first, last)) {
    return *it;
  }
  o3dInputLayout* built = BuildLayout(std::vector<o3dVertexDeclaration*>(first, last));
  if (built == nullptr) return nullptr;
  layouts_.insert(it, built);
  return built;
}

// Works in three steps: gather a unique symbol per element, assign slots and match symbols to
// inputs, then create the device layout. Failures inside the loops only clear ok and fall through,
// so the gathered symbols are released on every path.
o3dInputLayout* o3dShader::BuildLayout(const std::vector<o3dVertexDeclaration*>& list) {
  struct Gathered {
    uint32_t declaration;
    uint32_t element;
    uint16_t symbol;
  };
  std::vector<Gathered> gathered;
  bool ok = true;
  for (uint32_t d = 0; d < list.size() && ok; ++d) {
    for (uint32_t e = 0; e < list[d]->ElementCount(); ++e) {
      const o3dVertexDeclaration::Element& element = list[d]->GetElement(e);
      uint32_t index = element.semanticIndex;
      uint16_t symbol = 0;
      // "TEXCOORD" and 1 give TEXCOORD1; a name already used takes the next index.
      for (;;) {
        char name[96];
        std::snprintf(name, sizeof(name), "%s%u", element.semantic, index);
        symbol = Intern(name);
        const bool used =
            std::any_of(gathered.begin(), gathered.end(), [&](const Gathered& g) { return g.symbol == symbol; });
        // The bound on the index ends the search even if every name tried is taken.
        if (!used || index > 1000) break;
        // A rejected name gives its symbol back at once, so just the symbols stored in gathered
        // remain to be released.
        ReleaseSymbol(symbol);
        ++index;
      }
      gathered.push_back(Gathered{d, e, symbol});
    }
  }
  auto releaseAll = [&] {
    for (const Gathered& g : gathered) ReleaseSymbol(g.symbol);
  };
  o3dInputLayout* result = new o3dInputLayout();
  result->declarations = list;
  std::vector<sd3d::InputElementDesc> descs;
  std::vector<bool> fed(inputCount_, false);
  uint32_t slot = 0;
  bool slotUsed = false;
  // Slots are numbered by stream, not by list position: streams 0 and 1 first, then the constant
  // slot if needed, then the per-instance stream 2. For a list {A of stream 2, B of stream 1}, B
  // gets slot 0 and A slot 1, so slotMap starts 1, 0. With a constant slot in between, A moves to
  // slot 2 and slotMap starts 1, 16, 0.
  for (uint32_t pass = 0; pass < 3 && ok; ++pass) {
    uint32_t currentDeclaration = UINT32_MAX;
    uint32_t offset = 0;
    for (const Gathered& g : gathered) {
      o3dVertexDeclaration* declaration = list[g.declaration];
      if (declaration->Stream() != pass) continue;
      // Elements were gathered declaration by declaration, so a change of index marks a new
      // buffer: it takes the next slot and its offsets restart at 0.
      if (g.declaration != currentDeclaration) {
        if (slotUsed) ++slot;
        if (slot >= kO3dMaxInputSlots) {
          ok = false;
          break;
        }
        slotUsed = true;
        currentDeclaration = g.declaration;
        result->slotMap[slot] = static_cast<uint8_t>(g.declaration);
        offset = 0;
      }
      const o3dVertexDeclaration::Element& element = declaration->GetElement(g.element);
      const uint32_t size = o3dFormatBytesPerBlock(element.format);
      for (uint32_t i = 0; i < inputCount_; ++i) {
        if (inputs_[i].symbol != g.symbol || g.symbol == 0) continue;
        uint32_t format = 0;
        o3dComponentType type = o3dComponent_Unknown;
        // A matching name is not enough: the element's component type must equal the input's and
        // its stream must be 1 or 2, or the whole layout fails.
        if (!o3dVertexElementFormat(element.format, &format, &type) || type != inputs_[i].componentType ||
            (declaration->Stream() != 1 && declaration->Stream() != 2) || descs.size() >= kO3dMaxLayoutElements) {
          ok = false;
          break;
        }
        fed[i] = true;
        const bool instanced = declaration->Stream() == 2;
        descs.push_back(sd3d::InputElementDesc{
            o3dVertexSemanticName(static_cast<int>(inputs_[i].semanticKind)), inputs_[i].semanticIndex, format, slot,
            offset, instanced ? sd3d::kInputPerInstance : sd3d::kInputPerVertex, instanced ? 1u : 0u});
      }
      // Elements that no input reads still advance the offset, since their bytes lie in the vertex
      // all the same.
      offset += size;
    }
    if (pass == 1 && ok) {
      // Inputs no element names read a constant from an extra slot.
      uint32_t constantSlot = slotUsed ? slot + 1 : 0;
      bool anyConstant = false;
      for (uint32_t i = 0; i < inputCount_ && ok; ++i) {
        const bool named = std::any_of(gathered.begin(), gathered.end(),
                                       [&](const Gathered& g) { return g.symbol == inputs_[i].symbol; });
        // An input named by a stream 2 element is not fed yet at this point; skipping it leaves it
        // to the next pass instead of giving it a constant as well.
        if (fed[i] || named) continue;
        if (constantSlot >= kO3dMaxInputSlots || descs.size() >= kO3dMaxLayoutElements) {
          ok = false;
          break;
        }
        // The format follows the input's component type, as integer inputs need integer formats;
        // the Unorm one reaches the shader as float.
        const uint32_t format = inputs_[i].componentType == o3dComponent_Unsigned ? sd3d::kFormatR8G8B8A8Uint
                                : inputs_[i].componentType == o3dComponent_Signed ? sd3d::kFormatR8G8B8A8Sint
                                                                                  : sd3d::kFormatR8G8B8A8Unorm;
        // All constant inputs share one slot at offset 0, so they read the same four bytes.
        descs.push_back(sd3d::InputElementDesc{o3dVertexSemanticName(static_cast<int>(inputs_[i].semanticKind)),
                                               inputs_[i].semanticIndex, format, constantSlot, 0, sd3d::kInputPerVertex,
                                               0});
        fed[i] = true;
        anyConstant = true;
      }
      result->slotsBeforeConstant = static_cast<uint16_t>(slotUsed ? slot + 1 : 0);
      if (anyConstant) {
        // The marker 16 can't be mistaken for a declaration index, because a list holds at most 16
        // declarations, numbered 0 to 15.
        result->slotMap[constantSlot] = kO3dConstantSlot;
        slot = constantSlot;
        slotUsed = true;
      }
    }
  }
  releaseAll();
  if (ok) {
    result->slotCount = static_cast<uint16_t>(slotUsed ? slot + 1 : 0);
    sd3d::Device* d3d = device_->GetD3DDevice();
    // The byte code is passed along because the device checks the elements against the shader's
    // input signature.
    ok = o3dCheckResult(d3d->CreateInputLayout(descs.data(), static_cast<uint32_t>(descs.size()), byteCode_.data(),
                                               byteCode_.size(), &result->layout),
                        d3d, kShaderSource, __LINE__);
  }
  if (!ok) {
    delete result;
    return nullptr;
  }
  return result;
}

// Cached layouts are found by declaration address alone. If one outlived its declaration, a new
// declaration at the same address would be given the old layout.
void o3dShader::ForgetDeclaration(const o3dVertexDeclaration* declaration) {
  std::vector<o3dInputLayout*> kept;
  for (o3dInputLayout* layout : layouts_) {
    if (std::find(layout->declarations.begin(), layout->declarations.end(), declaration) !=
        layout->declarations.end()) {
      if (layout->layout != nullptr) layout->layout->Release();
      delete layout;
    } else {
      // Survivors keep their relative order, so layouts_ stays sorted for the binary search in
      // GetInputLayout.
      kept.push_back(layout);
    }
  }
  layouts_.swap(kept);
}
