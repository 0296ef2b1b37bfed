/*
 * Holds one instance of an effect: its parameter values and object pointers sit in numbered banks,
 * where bank 0 belongs to the instance, bank 1 is shared through the definition, bank 2 is the
 * system's global storage and bank 3 stands for "no handle". Setters write into a bank and, where
 * the parameter feeds a state or a texture binding, make the version last seen stale. Apply
 * compares those versions, rebuilds states and then bindings, picks the shader variant from the
 * selector values and sets shaders, constants, textures and states on the current device context.
 * The technique must be chosen before Apply.
 */
#include "src/core/o3dx/o3dx_effect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_program.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/text/symbol.h"

namespace {

// The starting values for a sampler. RebuildStates runs the effect's program over this
// description, so a field the program does not write keeps the value given here.
o3dSamplerDesc DefaultSamplerDesc() {
  o3dSamplerDesc desc{};
  desc.filterKind = 6;
  desc.maxAnisotropy = 1;
  desc.maxLod = 12;
  desc.borderColour = 0xFFFFFFFFu;
  return desc;
}

// Rounds the size up to 16 (20 bytes become 32) and clears it all, so object slots start as null.
// Null means either a size of 0 or a failed allocation; a caller tells them apart by the size it
// asked for. The memory must go back through the aligned delete[], as the destructor does.
uint8_t* NewBank(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  auto* bank = static_cast<uint8_t*>(::operator new[]((bytes + 15) & ~15u, std::align_val_t{16}, std::nothrow));
  if (bank != nullptr) std::memset(bank, 0, (bytes + 15) & ~15u);
  return bank;
}

}  // namespace

// The bytes of initialBank0 are copied as they are, object pointers included, and no reference is
// taken on them. Whoever passes a bank with live pointers must then either add the references, as
// Clone does, or drop the pointers with ClearObjectSlots; otherwise the destructor releases
// references this instance never held.
o3dxEffect::o3dxEffect(o3dxEffectDefinition* definition, const uint8_t* initialBank0, uint32_t bytes)
    : definition_(definition) {
  definition_->AddRef();
  o3dxEffectSystem* system = definition_->System();
  system->LinkInstance(this);
  // One behind the system's counters, so the first Apply finds a difference and builds the states
  // and bindings.
  globalVersionSeen_ = system->GlobalVersion() - 1;
  bindingVersionSeen_ = system->BindingVersion() - 1;
  banks_[0] = NewBank(definition_->Bank0Bytes());
  if (banks_[0] != nullptr && initialBank0 != nullptr) {
    std::memcpy(banks_[0], initialBank0, std::min(bytes, definition_->Bank0Bytes()));
  }
  // Banks 1 and 2 are borrowed: the pointers are taken once here and the destructor does not free
  // them. Bank 3 stays null, and a handle in it reads as 0 or null.
  banks_[1] = definition_->Shared().bank1;
  banks_[2] = system->GlobalStorage();
  banks_[3] = nullptr;
}

// Zeroes the pointers without releasing them, so it fits only a bank whose pointers were copied
// and not yet counted. On slots that hold references it would leak them.
void o3dxEffect::ClearObjectSlots() {
  if (banks_[0] == nullptr) return;
  for (const o3dxResourceSlotRecord& r : definition_->ResourceSlots()) {
    if (HandleBank(r.handle) == 0) std::memset(Slot(r.handle), 0, kO3dxObjectBytes);
  }
}

// Copies bank 0 whole, then takes a reference for each object in it, since both instances will
// release their own slots. Objects in banks 1 and 2 are not counted here because the clone does
// not own them.
o3dxEffect* o3dxEffect::Clone(const o3dxEffect* source) {
  o3dxEffectDefinition* definition = source->definition_;
  auto* clone = new (std::nothrow) o3dxEffect(definition, source->banks_[0], definition->Bank0Bytes());
  if (clone == nullptr) return nullptr;
  // A null bank is normal for a definition without bank 0 bytes; only with a size above 0 is it a
  // failed allocation. Release is fine at this point, before any reference was added, because the
  // destructor skips the slots when bank 0 is null.
  if (definition->Bank0Bytes() > 0 && clone->banks_[0] == nullptr) {
    clone->Release();
    return nullptr;
  }
  for (const o3dxResourceSlotRecord& r : definition->ResourceSlots()) {
    if (HandleBank(r.handle) != 0) continue;
    if (o3dDeviceObject* object = clone->ReadObject(r.handle); object != nullptr) object->AddRef();
  }
  return clone;
}

o3dxEffect::~o3dxEffect() {
  o3dxEffectSystem* system = definition_->System();
  // Out of the intern table while bank 0 still gives the hash.
  system->Unintern(this);
  if (banks_[0] != nullptr) {
    for (const o3dxResourceSlotRecord& r : definition_->ResourceSlots()) {
      if (HandleBank(r.handle) == 0) o3dxReleaseHeldObject(system->Device(), Slot(r.handle), r.kind);
    }
    ::operator delete[](banks_[0], std::align_val_t{16});
    banks_[0] = nullptr;
  }
  // The definition goes last: it gave the slot list and the system used above, and this may be its
  // final reference.
  system->UnlinkInstance(this);
  definition_->Release();
}

void o3dxEffect::Release() {
  // fetch_sub gives the count before the decrement, so 1 means this was the last holder. The
  // acquire-release order makes writes by other holders visible before the delete.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// A handle in bank 3, or in a bank that does not exist, reads as 0, so callers need no check of
// their own where 0 is an acceptable answer.
int32_t o3dxEffect::ReadInt(uint16_t handle) const {
  if (HandleBank(handle) == 3 || banks_[HandleBank(handle)] == nullptr) return 0;
  int32_t value;
  std::memcpy(&value, Slot(handle), 4);
  return value;
}

o3dDeviceObject* o3dxEffect::ReadObject(uint16_t handle) const {
  if (HandleBank(handle) == 3 || banks_[HandleBank(handle)] == nullptr) return nullptr;
  o3dDeviceObject* object;
  std::memcpy(&object, Slot(handle), sizeof(object));
  return object;
}

// The name is turned into a symbol first; symbol 0 means the table does not know it, so no
// parameter can match. The definition's own parameters are searched before the system's, so a
// local one hides a global one of the same name.
const o3dxEffectParam* o3dxEffect::FindParameter(const char* name, bool alsoGlobal) const {
  oSymbolTable* symbols = oSymbolTable::Global();
  if (symbols == nullptr || name == nullptr) return nullptr;
  const uint16_t symbol = symbols->Find(name, symbols->Hash(name));
  if (symbol == 0) return nullptr;
  if (const auto* node = definition_->Parameters().Find(symbol); node != nullptr) return node->value;
  return alsoGlobal ? definition_->System()->FindGlobal(symbol) : nullptr;
}

// Gives the first exact match, or -1. Passing -1 on to SetTechnique is harmless in itself: Apply
// then returns false. The name must not be null.
int32_t o3dxEffect::FindTechnique(const char* name) const {
  const auto& techniques = definition_->Techniques();
  for (size_t i = 0; i < techniques.size(); ++i) {
    if (std::strcmp(techniques[i].name, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The index is kept in the system, not in this effect, so it holds for whichever effect is applied
// next. It is not checked here; Apply rejects one out of range.
void o3dxEffect::SetTechnique(int32_t index) { definition_->System()->SetCurrentTechnique(index); }

// Lowering the instance's seen version forces a rebuild at its next Apply: with system and
// instance both at 7, a write leaves 6, and 7 != 6. A global parameter also raises the system's
// version, so that other instances notice the change. A parameter without the flag needs neither,
// because ApplyStage recomputes the constants at each Apply.
void o3dxEffect::BeforeWrite(const o3dxEffectParam* param, bool binding) {
  const uint16_t feeds = binding ? kO3dxFeedsBinding : kO3dxFeedsState;
  if ((param->flags & feeds) == 0) return;
  if (binding) {
    --bindingVersionSeen_;
    if ((param->flags & kO3dxGlobal) != 0) definition_->System()->RaiseBindingVersion();
  } else {
    --globalVersionSeen_;
    if ((param->flags & kO3dxGlobal) != 0) definition_->System()->RaiseGlobalVersion();
  }
}

// Object parameters are ignored, since raw bytes over a counted pointer would break its reference.
// The count is cut to the parameter's size, so 64 bytes written to a 48-byte parameter store the
// first 48; a shorter write leaves the rest as it was.
void o3dxEffect::WriteValue(const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  ENGINE_ASSERT(param != nullptr);
  if (param->IsObject()) return;
  BeforeWrite(param, false);
  std::memcpy(Slot(param->handle), bytes, std::min(count, param->TotalBytes()));
}

// The bits are stored without conversion, here and in SetFloat, so the call must match the
// parameter's type.
void o3dxEffect::SetInt(const o3dxEffectParam* param, int32_t value) { WriteValue(param, &value, 4); }

void o3dxEffect::SetFloat(const o3dxEffectParam* param, float value) { WriteValue(param, &value, 4); }

void o3dxEffect::SetMatrix3x4(const o3dxEffectParam* param, const float* rows) { WriteValue(param, rows, 48); }

void o3dxEffect::SetMatrix4x4(const o3dxEffectParam* param, const float* rows) { WriteValue(param, rows, 64); }

// The source rows are always four floats apart, while the stored rows are 16 bytes apart for three
// columns and tightly packed otherwise. With 2 rows of 3 columns, bytes 0-11 and 16-27 are written
// and the padding at 12-15 is left alone.
void o3dxEffect::SetRawVectors(const o3dxEffectParam* param, const float* rows) {
  ENGINE_ASSERT(param != nullptr);
  if (param->IsObject()) return;
  const uint32_t columns = param->Columns();
  const uint32_t advance = columns == 3 ? 16 : 4 * columns;
  BeforeWrite(param, false);
  uint8_t* out = Slot(param->handle);
  // The loader made sure the rows fit the element.
  for (uint32_t r = 0; r < param->Rows(); ++r) std::memcpy(out + r * advance, rows + 4 * r, 4 * columns);
}

// Stored row i takes column i of a source with four floats per row. For 3 rows of 4 columns, row 0
// gets matrix[0], [4], [8] and [12]. Returns the number of source rows read (4 here), or 0 for an
// object parameter, which is left untouched.
uint32_t o3dxEffect::SetMatrixTransposed(const o3dxEffectParam* param, const float* matrix) {
  ENGINE_ASSERT(param != nullptr);
  if (param->IsObject()) return 0;
  const uint32_t columns = param->Columns();
  const uint32_t advance = columns == 3 ? 16 : 4 * columns;
  BeforeWrite(param, false);
  uint8_t* out = Slot(param->handle);
  for (uint32_t i = 0; i < param->Rows(); ++i) {
    for (uint32_t j = 0; j < columns; ++j) std::memcpy(out + i * advance + 4 * j, matrix + 4 * j + i, 4);
  }
  return columns;
}

// Moves the slot's reference from the held object to the new one; null just empties the slot. The
// slot is rewritten before the old object is released, so it never points at an object that is
// already gone.
void o3dxEffect::ReplaceObject(uint8_t* slot, o3dDeviceObject* object) {
  o3dDeviceObject* held;
  std::memcpy(&held, slot, sizeof(held));
  if (held == object) return;
  if (object != nullptr) object->AddRef();
  std::memcpy(slot, &object, sizeof(object));
  if (held != nullptr) held->Release();
}

void o3dxEffect::SetTexture(const o3dxEffectParam* param, o3dTexture* texture) {
  ENGINE_ASSERT(param != nullptr);
  if (param->Kind() != kO3dxKindTexture) return;
  BeforeWrite(param, true);
  ReplaceObject(Slot(param->handle), texture);
}

// A sampler parameter's slot holds a texture and sampler already paired, not a bare texture; a
// parameter of another kind is ignored.
void o3dxEffect::SetTexture(const o3dxEffectParam* param, o3dTextureBindingObject* binding) {
  ENGINE_ASSERT(param != nullptr);
  if (param->Kind() != kO3dxKindSampler) return;
  BeforeWrite(param, true);
  ReplaceObject(Slot(param->handle), binding);
}

// Writes every element: with 4 elements and a count of 2, the last two are emptied, and objects
// beyond elementCount are ignored. The objects' types are not checked against the parameter, yet
// readers cast the slots by kind, so the caller must pass matching ones.
void o3dxEffect::SetResources(const o3dxEffectParam* param, o3dDeviceObject* const* objects, uint32_t count) {
  ENGINE_ASSERT(param != nullptr);
  if (!param->IsObject() || definition_->System()->GlobalStorage() == nullptr) return;
  BeforeWrite(param, true);
  uint8_t* base = Slot(param->handle);
  for (uint32_t i = 0; i < param->elementCount; ++i) {
    ReplaceObject(base + i * kO3dxObjectBytes, i < count ? objects[i] : nullptr);
  }
}

// Each description starts from defaults, is overwritten by the effect's program reading the banks,
// and is then exchanged for a state object from the device. With `all` false, targets in the
// global bank are skipped; Apply passes that when only this instance was behind.
void o3dxEffect::RebuildStates(bool all) {
  o3dxEffectSystem* system = definition_->System();
  o3dDevice* device = system->Device();
  if (device == nullptr) return;
  for (const o3dxEffectDefinition::StateBinding& binding : definition_->StateBindings()) {
    if (!all && HandleBank(binding.target) == 2) continue;
    o3dDeviceObject* made = nullptr;
    switch (binding.kind) {
      case kO3dxResourceBlend: {
        o3dBlendDesc desc = o3dDefaultBlendDesc();
        RunEffectProgram(binding.program, banks_, reinterpret_cast<uint8_t*>(&desc));
        made = device->GetBlendState(desc);
        break;
      }
      case kO3dxResourceDepthStencil: {
        o3dDepthStencilDesc desc = o3dDefaultDepthStencilDesc();
        RunEffectProgram(binding.program, banks_, reinterpret_cast<uint8_t*>(&desc));
        made = device->GetDepthStencilState(desc);
        break;
      }
      case kO3dxResourceRasterizer: {
        o3dRasterizerDesc desc = o3dDefaultRasterizerDesc();
        RunEffectProgram(binding.program, banks_, reinterpret_cast<uint8_t*>(&desc));
        made = device->GetRasterizerState(desc);
        break;
      }
      default: {
        o3dSamplerDesc desc = DefaultSamplerDesc();
        RunEffectProgram(binding.program, banks_, reinterpret_cast<uint8_t*>(&desc));
        made = device->GetSamplerState(desc);
        break;
      }
    }
    if (system->GlobalStorage() != nullptr) {
      uint8_t* slot = Slot(binding.target);
      // A changed sampler makes the bindings built from it stale. The comparison must come before
      // ReplaceObject, after which both would be equal. For a target in bank 1 the shared version
      // is lowered too, which makes Apply ask for a full binding rebuild.
      if (binding.kind == kO3dxResourceSampler && ReadObject(binding.target) != made) {
        --bindingVersionSeen_;
        if (HandleBank(binding.target) == 1) --definition_->Shared().bindingVersionSeen;
      }
      ReplaceObject(slot, made);
    }
    // The slot took its own reference in ReplaceObject, so the one that came from the device is
    // given back.
    if (made != nullptr) made->Release();
  }
}

// Pairs each rule's texture and sampler into one binding object, keeping the current one when both
// halves are unchanged. If either half is missing the slot stays empty, and ApplyStage then
// reports failure.
void o3dxEffect::RebuildBindings(bool all) {
  o3dDevice* device = definition_->System()->Device();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  for (const o3dxBindingRuleRecord& rule : definition_->BindingRules()) {
    if (!all && HandleBank(rule.binding) == 2) continue;
    auto* texture = static_cast<o3dTexture*>(ReadObject(rule.texture));
    auto* sampler = static_cast<o3dSamplerState*>(ReadObject(rule.sampler));
    auto* current = static_cast<o3dTextureBindingObject*>(ReadObject(rule.binding));
    if (current != nullptr && current->Texture() == texture && current->GetSampler() == sampler) continue;
    uint8_t* slot = Slot(rule.binding);
    if (current != nullptr) {
      // The context lets go of the binding while it is still alive; only then is the slot cleared
      // and the reference dropped.
      if (context != nullptr) context->UnbindTextureBinding(current);
      std::memset(slot, 0, sizeof(void*));
      current->Release();
    }
    if (texture != nullptr && sampler != nullptr && device != nullptr) {
      // The slot keeps the reference that came with the binding, so there is no AddRef here and no
      // Release after it.
      o3dTextureBindingObject* binding = device->GetTextureBinding(texture, sampler);
      std::memcpy(slot, &binding, sizeof(binding));
    }
  }
}

// Stage 0 is the vertex shader, the other the pixel shader. An unused stage gets its shader
// cleared, so one from an earlier draw does not stay active. Returns false if a texture slot had
// no binding, but only after all slots were handled.
bool o3dxEffect::ApplyStage(int stage, const void* partPointer) {
  const auto& part = *static_cast<const o3dxEffectDefinition::StagePart*>(partPointer);
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (!part.used) {
    if (context->GetShader(stage) != nullptr) {
      if (stage == 0)
        context->SetVertexShader(nullptr);
      else
        context->SetPixelShader(nullptr);
    }
    return true;
  }
  if (stage == 0)
    context->SetVertexShader(part.shader);
  else
    context->SetPixelShader(part.shader);
  if (part.constantBytes > 0) {
    uint8_t* out = context->ConstantsForWrite(stage, part.firstConstantByte, part.constantBytes);
    // The program writes straight into the context's constant memory, and does so on every call,
    // whatever the versions say.
    RunEffectProgram(part.program, banks_, out);
  }
  // A slot without its binding (no texture yet) is emptied: the stage's
  // shader is already set, and a caller that draws after a failed apply
  // must not sample what an earlier draw left in the slot.
  bool bound = true;
  for (const o3dxEffectDefinition::SlotBinding& slot : part.slots) {
    auto* binding = static_cast<o3dTextureBindingObject*>(ReadObject(slot.handle));
    if (binding == nullptr) bound = false;
    if (context->GetTextureBinding(stage, slot.slot) != binding) context->SetTexture(stage, slot.slot, binding);
  }
  return bound;
}

// Returns false when nothing should be drawn. Failures up to the context check leave shaders and
// render states unset by this call; a failure in a stage leaves that stage's shader set but none
// of the render states below.
bool o3dxEffect::Apply() {
  o3dxEffectSystem* system = definition_->System();
  o3dxEffectDefinition::SharedBank& shared = definition_->Shared();
  const uint32_t globalVersion = system->GlobalVersion();
  if (globalVersion != shared.globalVersionSeen || globalVersion != globalVersionSeen_) {
    RebuildStates(globalVersion != shared.globalVersionSeen);
    shared.globalVersionSeen = globalVersionSeen_ = globalVersion;
  }
  // Must follow the state rebuild, which can lower the seen binding versions when a sampler
  // changed.
  const uint32_t bindingVersion = system->BindingVersion();
  if (bindingVersion != shared.bindingVersionSeen || bindingVersion != bindingVersionSeen_) {
    RebuildBindings(bindingVersion != shared.bindingVersionSeen);
    shared.bindingVersionSeen = bindingVersionSeen_ = bindingVersion;
  }
  const auto& techniques = definition_->Techniques();
  const int32_t index = system->CurrentTechnique();
  if (index < 0 || static_cast<size_t>(index) >= techniques.size()) return false;
  const o3dxEffectDefinition::Technique& technique = techniques[index];
  // The selectors form a number with mixed bases, the last one varying fastest. With ranges 0..1
  // and 1..3 and values 1 and 3, v becomes 1, then 1 * 3 + 2 = 5, the last of six variants.
  // Without selectors v stays 0.
  uint32_t v = 0;
  for (const o3dxEffectDefinition::Selector& selector : technique.selectors) {
    const int32_t value = ReadInt(selector.handle);
    if (value < selector.minimum || value > selector.maximum) return false;
    v = v * static_cast<uint32_t>(selector.maximum - selector.minimum + 1) +
        static_cast<uint32_t>(value - selector.minimum);
  }
  const o3dxEffectDefinition::Variant* variant = technique.variants[v];
  if (variant == nullptr) return false;
  // A technique without an enable handle (bank 3) counts as enabled.
  if (HandleBank(technique.enable) != 3 && ReadInt(technique.enable) == 0) return false;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr) return false;
  for (int stage = 0; stage < 2; ++stage) {
    o3dxEffectDefinition::StagePart unused;
    const bool used = (technique.stageFlags & (1u << stage)) != 0;
    if (!ApplyStage(stage, used ? &variant->stage[stage] : &unused)) return false;
  }
  // From here on, a handle in bank 3 means the technique does not set that state, and the context
  // keeps what an earlier draw left.
  if (HandleBank(technique.blendState) != 3) {
    context->SetBlendState(static_cast<o3dBlendState*>(ReadObject(technique.blendState)));
  }
  if (HandleBank(technique.depthStencilState) != 3) {
    context->SetDepthStencilState(static_cast<o3dDepthStencilState*>(ReadObject(technique.depthStencilState)));
  }
  if (HandleBank(technique.rasterizerState) != 3) {
    context->SetRasterizerState(static_cast<o3dRasterizerState*>(ReadObject(technique.rasterizerState)));
  }
  if (HandleBank(technique.auxiliary) != 3) {
    // Only the low byte is passed on, so 256 becomes 0; the stencil reference below is cut the
    // same way.
    context->SetSpareStateA(static_cast<uint8_t>(ReadInt(technique.auxiliary)));
  }
  if (HandleBank(technique.stencilReference) != 3) {
    context->SetDepthStencilVariant(static_cast<uint8_t>(ReadInt(technique.stencilReference)));
  }
  if (HandleBank(technique.blendFactor) != 3) {
    context->SetBlendFactor(static_cast<uint32_t>(ReadInt(technique.blendFactor)));
  }
  return true;
}

// Stops at the first empty element of an object parameter, so at most one problem is reported per
// call. Without a reporter only the result tells. An element in a bank that does not exist counts
// as empty.
bool o3dxEffect::Validate(o3dxReporter* reporter, uintptr_t userValue) {
  auto& parameters = definition_->Parameters();
  for (auto* node = parameters.First(); node != nullptr; node = parameters.Next(node)) {
    const o3dxEffectParam* param = node->value;
    if (!param->IsObject()) continue;
    for (uint32_t i = 0; i < param->elementCount; ++i) {
      o3dDeviceObject* object = nullptr;
      if (banks_[HandleBank(param->handle)] != nullptr) {
        std::memcpy(&object, Slot(param->handle) + i * kO3dxObjectBytes, sizeof(object));
      }
      if (object != nullptr) continue;
      if (reporter != nullptr) {
        const o3dxReportContext context{"o3dxEffect", "o3dxEffectParam", DescribeEffectParam(*param), userValue};
        reporter->Report(context, param->Kind() == kO3dxKindTexture ? "Texture is not bound" : "Sampler is not bound");
      }
      return false;
    }
  }
  return true;
}
