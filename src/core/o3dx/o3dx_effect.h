// o3dxEffect: one instance of a loaded effect. It shares its definition
// (techniques, shaders, programs, parameter table) and owns its bank-0
// storage; parameters are found once by name and written through the
// setters; Apply turns the current values into pending state of the current
// device context right before a draw and touches only what changed.
//
// Made by o3dxEffectSystem (LoadEffects, GetEffect) and Clone; counted
// (AddRef / Release, atomic), the last release destroys the instance. Used
// on the thread of the device context it applies to, which must not
// interleave technique selection and Apply with other threads.
// Bad input: a null parameter is a contract fault (callers test
// FindParameter's result); value setters write no more than the
// parameter's storage and leave object parameters alone, object setters
// leave parameters of another kind alone; Apply with a technique index
// beyond the count returns false.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/o3dx/o3dx_effect_param.h"

class o3dDeviceObject;
class o3dTexture;
class o3dTextureBindingObject;
class o3dxEffectDefinition;
class o3dxEffectSystem;

// Receiver of Validate's report.
struct o3dxReportContext {
  const char* objectType;  // "o3dxEffect"
  const char* paramType;   // "o3dxEffectParam"
  o3dxParamDesc param;
  uintptr_t userValue;
};
class o3dxReporter {
 public:
  virtual ~o3dxReporter() = default;
  virtual void Report(const o3dxReportContext& context, const char* message) = 0;
};

class o3dxEffect {
 public:
  // The loader's construction: a reference to the definition, appended to
  // the system's instance list, bank 0 a copy of the initial bytes.
  o3dxEffect(o3dxEffectDefinition* definition, const uint8_t* initialBank0, uint32_t bytes);
  // A new instance of the source's definition with a copy of its bank 0
  // (every object held there gets a reference); null when memory ran out.
  static o3dxEffect* Clone(const o3dxEffect* source);

  virtual bool Validate(o3dxReporter* reporter, uintptr_t userValue);
  virtual ~o3dxEffect();
  o3dxEffect(const o3dxEffect&) = delete;
  o3dxEffect& operator=(const o3dxEffect&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  int32_t RefCount() const { return references_.load(std::memory_order_acquire); }

  const o3dxEffectParam* FindParameter(const char* name, bool alsoGlobal = true) const;
  int32_t FindTechnique(const char* name) const;
  // The effect system's current technique (one value for every effect).
  void SetTechnique(int32_t index);

  void SetInt(const o3dxEffectParam* param, int32_t value);
  void SetFloat(const o3dxEffectParam* param, float value);
  void SetMatrix3x4(const o3dxEffectParam* param, const float* rows);
  void SetMatrix4x4(const o3dxEffectParam* param, const float* rows);
  void SetRawVectors(const o3dxEffectParam* param, const float* rows);
  // Up to `count` bytes of a value parameter, as stored.
  void SetBytes(const o3dxEffectParam* param, const void* bytes, uint32_t count) { WriteValue(param, bytes, count); }
  uint32_t SetMatrixTransposed(const o3dxEffectParam* param, const float* matrix);
  // Texture parameters (kind 10) hold textures, sampler parameters (kind
  // 11) ready texture bindings.
  void SetTexture(const o3dxEffectParam* param, o3dTexture* texture);
  void SetTexture(const o3dxEffectParam* param, o3dTextureBindingObject* binding);
  void SetResources(const o3dxEffectParam* param, o3dDeviceObject* const* objects, uint32_t count);

  bool Apply();
  o3dxParamDesc DescribeParameter(const o3dxEffectParam* param) const { return DescribeEffectParam(*param); }

  o3dxEffectDefinition* Definition() const { return definition_; }
  bool IsInterned() const { return interned_; }
  const uint8_t* Bank(uint32_t bank) const { return banks_[bank]; }
  // The int (or object pointer) stored at a handle, for tests and tools.
  int32_t ReadInt(uint16_t handle) const;
  o3dDeviceObject* ReadObject(uint16_t handle) const;

 private:
  friend class o3dxEffectSystem;
  void RebuildStates(bool all);
  void RebuildBindings(bool all);
  bool ApplyStage(int stage, const void* part);
  void BeforeWrite(const o3dxEffectParam* param, bool binding);
  void WriteValue(const o3dxEffectParam* param, const void* bytes, uint32_t count);
  // Object slots of bank 0 start empty whatever the file's initial bytes.
  void ClearObjectSlots();
  uint8_t* Slot(uint16_t handle) const { return banks_[HandleBank(handle)] + HandleOffset(handle); }
  void ReplaceObject(uint8_t* slot, o3dDeviceObject* object);

  // The system's instance list and the intern chain.
  o3dxEffect* next_ = nullptr;
  o3dxEffect* previous_ = nullptr;
  o3dxEffect* internNext_ = nullptr;
  o3dxEffectDefinition* definition_;
  uint8_t* banks_[4] = {};
  std::atomic<int32_t> references_{1};
  bool interned_ = false;
  uint32_t globalVersionSeen_ = 0;
  uint32_t bindingVersionSeen_ = 0;
};
