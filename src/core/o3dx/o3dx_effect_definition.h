// o3dxEffectDefinition: the shared part of a loaded effect. The definition
// block stays in the resource arena and is used in place (its program pool
// and handle fields are rewritten once for the global placement); what a
// 32-bit loader would store in the block as native pointers (the owning
// system, the shaders, the shared-bank record, the bank-1 storage and the
// parameter table) lives in this record beside it, together with the
// techniques decoded into native form once every pointer, count, handle and
// program of the block has been checked.
//
// Made and checked by o3dxEffectSystem::LoadEffects; counted by its
// instances (o3dxEffect), the last of which destroys it. Used on the device
// thread. Bad data: Check refuses the block (see its comment), and nothing
// of a refused block is used.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_records.h"

class o3dShader;
class o3dxEffectSystem;
class o3dDeviceObject;

class o3dxEffectDefinition {
 public:
  struct SlotBinding {
    uint16_t handle;
    uint16_t slot;
  };
  struct StagePart {
    o3dShader* shader = nullptr;  // null when the slot is -1
    bool used = false;            // slot not -1
    const o3dxInstruction* program = nullptr;
    uint16_t firstConstantByte = 0;
    uint16_t constantBytes = 0;
    std::vector<SlotBinding> slots;
  };
  struct Variant {
    StagePart stage[2];
  };
  struct Selector {
    uint16_t handle;
    int8_t minimum;
    int8_t maximum;
  };
  struct Technique {
    const char* name = nullptr;
    uint32_t stageFlags = 0;
    uint16_t enable = kO3dxNoHandle;
    uint16_t auxiliary = kO3dxNoHandle;
    uint16_t stencilReference = kO3dxNoHandle;
    uint16_t blendFactor = kO3dxNoHandle;
    uint16_t blendState = kO3dxNoHandle;
    uint16_t depthStencilState = kO3dxNoHandle;
    uint16_t rasterizerState = kO3dxNoHandle;
    std::vector<Selector> selectors;
    std::vector<const Variant*> variants;  // null entries are empty variants
  };
  struct StateBinding {
    const o3dxInstruction* program;
    uint16_t target;
    uint16_t kind;
  };
  // The shared-bank record: versions last rebuilt against and bank 1.
  struct SharedBank {
    uint32_t globalVersionSeen = 0;
    uint32_t bindingVersionSeen = 0;
    uint8_t* bank1 = nullptr;
  };

  // Takes the relocated definition block (freed with the definition).
  o3dxEffectDefinition(o3dxEffectSystem* system, uint8_t* block, uint32_t blockBytes);
  ~o3dxEffectDefinition();
  o3dxEffectDefinition(const o3dxEffectDefinition&) = delete;
  o3dxEffectDefinition& operator=(const o3dxEffectDefinition&) = delete;

  // First check, before anything global changes: every array and string
  // inside its block and aligned, counts that fit, parameter descriptors
  // whose storage lies in their bank (object parameters of pointer-sized
  // elements), a shader key per shader slot. False with a message.
  bool CheckLayout(const o3dxLoadInfoRecord& info, uint32_t infoBytes, std::string* message) const;
  // Rewrites every bank-2 handle of the program pool and of the fix-up
  // list through the placement map (a handle it lacks becomes none).
  void RemapGlobalHandles(const std::map<uint32_t, uint16_t>& remap);
  // Second check, after the global placement, and decoding: the variant
  // count is the product of the selector ranges, every handle lies inside
  // its bank with room for its value, programs end inside the pool and
  // write inside their destination, shader slots are below the count and
  // of the stage's kind, texture slots below 16. `shaders` holds the
  // shader of each key in slot order (a null entry refuses the effect);
  // the definition takes a reference to each.
  // Object handles must name a resource slot (or a global object
  // parameter) of the kind their use expects, each slot listed once, and no
  // value parameter may overlap an object slot.
  bool CheckAndDecode(const o3dxLoadInfoRecord& info, const std::vector<o3dShader*>& shaders, uint32_t globalBytes,
                      std::string* message);
  // Builds the local parameter table from the load info's descriptors of
  // banks 0 and 1 (names interned). False when memory ran out.
  bool BuildParameterTable(const o3dxLoadInfoRecord& info);
  // Bank-1 storage of the definition's size, with the load info's contents.
  bool CreateBank1(const o3dxLoadInfoRecord& info);

  const o3dxDefinitionRecord& Record() const { return *reinterpret_cast<const o3dxDefinitionRecord*>(block_); }
  const char* Name() const { return name_; }
  o3dxEffectSystem* System() const { return system_; }
  uint32_t Bank0Bytes() const { return Record().bank0Bytes; }
  uint32_t Bank1Bytes() const { return Record().bank1Bytes; }
  const std::vector<Technique>& Techniques() const { return techniques_; }
  const std::vector<StateBinding>& StateBindings() const { return stateBindings_; }
  const std::vector<o3dxBindingRuleRecord>& BindingRules() const { return bindingRules_; }
  const std::vector<o3dxResourceSlotRecord>& ResourceSlots() const { return resourceSlots_; }
  const std::vector<o3dShader*>& Shaders() const { return shaders_; }
  SharedBank& Shared() { return shared_; }
  oHashMap<uint32_t, o3dxEffectParam*>& Parameters() { return parameters_; }

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the definition: shaders the current context
  // still has pending are cleared first, bank-1 objects released.
  void Release();
  int32_t RefCount() const { return references_.load(std::memory_order_acquire); }

 private:
  o3dxEffectSystem* system_;
  uint8_t* block_;
  uint32_t blockBytes_;
  uint32_t blockOffset_;  // arena offset of the block
  const char* name_ = "";
  std::atomic<int32_t> references_{0};
  SharedBank shared_;
  std::vector<Technique> techniques_;
  std::vector<Variant> variants_;  // every non-null variant, in order of first use
  std::vector<StateBinding> stateBindings_;
  std::vector<o3dxBindingRuleRecord> bindingRules_;
  std::vector<o3dxResourceSlotRecord> resourceSlots_;
  std::vector<o3dShader*> shaders_;
  oHashMap<uint32_t, o3dxEffectParam*> parameters_;
};

class o3dDevice;
// Releases the object held in a bank slot by its resource kind and clears
// the slot: a state object only this slot holds first gives way to the
// device default in the current context's pending state, a texture binding
// is first unbound from the current context.
void o3dxReleaseHeldObject(o3dDevice* device, uint8_t* slot, uint16_t kind);
