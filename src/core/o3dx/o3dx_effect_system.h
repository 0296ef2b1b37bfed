// o3dxEffectSystem: the effect layer of one device. It loads effects from
// the effects archive ("Win32\EffectsBinary\Effects.arc") and from the
// compressed images compiled into the program, places the global
// parameters of every effect in one shared storage (bank 2, "GlobalInclude"
// and its kin), keeps every live instance in a list and lets identical
// instances be shared (Intern). The current technique stored here is the
// one every o3dxEffect::Apply uses.
//
// Threads: created, loaded and destroyed on the device thread (the RunLoop
// thread); BeginUse/EndUse and Intern there too. AddRef/Release are atomic.
// Bad input: effect data is outside data. An unknown chunk tag ends the load
// of that stream with a note (effects read before it stay); "deflat"
// nesting beyond 4 levels, bad chunk sizes, a refused block (see
// o3dxEffectDefinition), a shader key that names no shader of the load (or
// one the device refused) and global parameters beyond the global storage
// each make that effect a null entry with a note.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/o3dx/o3dx_effect_param.h"

class o3dDevice;
class oStream;
class o3dxEffect;
struct o3dxLoadInfoRecord;

class o3dxEffectSystem {
 public:
  static constexpr uint32_t kDefaultGlobalStorageBytes = 65536;
  static constexpr uint32_t kInitialInternBuckets = 4099;
  static constexpr uint32_t kMaxDeflateNesting = 4;
  static constexpr const char* kArchivePath = "Win32\\EffectsBinary\\Effects.arc";

  // Null when memory or the resource arena cannot be had.
  static o3dxEffectSystem* Create(o3dDevice* device, uint32_t globalStorageBytes);

  // One effect from an image compiled into the program (a "deflat" chunk);
  // a new definition and instance per call, owned by the caller; null when
  // the image yields none. The bounded form never reads past `bytes`.
  o3dxEffect* GetEffect(const void* image);
  o3dxEffect* GetEffect(const void* image, uint64_t bytes);
  // Appends every effect of the file to `out` (null entries for refused
  // ones); false when the file cannot be opened.
  bool LoadEffectFile(const char* path, std::vector<o3dxEffect*>* out);
  void LoadEffects(oStream& stream, std::vector<o3dxEffect*>* out, bool onlyFirst);
  o3dxEffect* Intern(o3dxEffect* effect);

  void BeginUse() { ++uses_; }
  void EndUse() { --uses_; }
  int32_t Uses() const { return uses_; }
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  void SetCurrentTechnique(int32_t index) { currentTechnique_ = index; }
  int32_t CurrentTechnique() const { return currentTechnique_; }
  uint32_t GlobalVersion() const { return globalVersion_; }
  uint32_t BindingVersion() const { return bindingVersion_; }
  void RaiseGlobalVersion() { ++globalVersion_; }
  void RaiseBindingVersion() { ++bindingVersion_; }

  o3dDevice* Device() const { return device_; }
  uint8_t* GlobalStorage() const { return globalStorage_; }
  uint32_t GlobalStorageBytes() const { return globalStorageBytes_; }
  uint32_t GlobalStorageUsed() const { return globalStorageUsed_; }
  const o3dxEffectParam* FindGlobal(uint16_t symbol) const;
  // The resource kind of the global object element at a bank-2 handle (10
  // texture, 9 texture binding), or 0 when none lies there.
  uint16_t GlobalObjectKind(uint16_t handle) const;
  uint32_t InternCount() const { return internCount_; }
  uint32_t InstanceCount() const;
  // The last load note (also written to the graphics log) and their count.
  const std::string& LastNote() const { return lastNote_; }
  uint32_t NoteCount() const { return noteCount_; }

  // Instance list and intern table upkeep (instances call these).
  void LinkInstance(o3dxEffect* effect);
  void UnlinkInstance(o3dxEffect* effect);
  void Unintern(o3dxEffect* effect);

 private:
  o3dxEffectSystem(o3dDevice* device, uint32_t globalStorageBytes);
  ~o3dxEffectSystem();
  void LoadStream(oStream& stream, std::vector<o3dxEffect*>* out, bool onlyFirst, uint32_t depth);
  bool LoadEffectChunk(oStream& stream, uint32_t size, const std::map<std::vector<uint32_t>, class o3dShader*>& shaders,
                       std::vector<o3dxEffect*>* out);
  bool RegisterGlobalParameters(const o3dxLoadInfoRecord& info, std::map<uint32_t, uint16_t>* remap,
                                std::string* message);
  void Note(const std::string& text);
  static uint32_t InternHash(const o3dxEffect* effect);
  bool GrowIntern();

  o3dDevice* device_;
  o3dxEffect* listHead_ = nullptr;  // circular; null when empty
  oHashMap<uint32_t, o3dxEffectParam*> globals_;
  uint32_t globalStorageUsed_ = 0;
  uint32_t globalStorageBytes_;
  std::vector<o3dxEffect*> internBuckets_;
  uint32_t internCount_ = 0;
  std::atomic<int32_t> references_{1};
  int32_t uses_ = 0;
  int32_t currentTechnique_ = 0;
  uint32_t globalVersion_ = 0;
  uint32_t bindingVersion_ = 0;
  uint8_t* globalStorage_ = nullptr;
  bool arenaStarted_ = false;
  std::string lastNote_;
  uint32_t noteCount_ = 0;
};
