#include "engine/particles/particle_resource.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_job_block.h"
#include "engine/particles/particle_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_types.h"

namespace {

std::mutex gLock;
// Fixed-up headers: the bytes of their blocks and their items' names.
struct LoadedParticleEffect {
  uint64_t bytes;
  std::string name;
};
std::unordered_map<const ParticleEffectHeader*, LoadedParticleEffect> gLoaded;
// References kept by the look-up, per context and name.
std::map<std::pair<ResourceObject*, std::string>, ResourceRef*> gRefs;

// The resource system makes a loader for each load and another for the
// unload, so a fixed-up block belongs to its header (slot 0x20) and the
// registry, not to the loader that read it.
class ParticleEffectLoader final : public ResourceHandler {
 public:
  ParticleEffectLoader(const char* name, ParticleEffectHeader* header)
      : name_(name != nullptr ? name : ""), header_(header) {}
  // A block read but never fixed up goes back with the loader.
  ~ParticleEffectLoader() override { FreeUnbound(); }

  bool AllocateStep(uint32_t bytes, uint32_t) override {
    if (allocated_++ != 0 || header_ == nullptr) return false;
    ResourceArena* arena = ResourceArena::Get();
    // One byte more than asked so that an empty block still has an address.
    block_ = arena != nullptr ? static_cast<uint8_t*>(arena->Allocate(uint64_t{bytes} + 1, 64)) : nullptr;
    size_ = bytes;
    return block_ != nullptr;
  }

  bool ReadStep(ResourceBlockReader& reader, uint32_t bytes, uint32_t) override {
    if (read_++ != 0 || block_ == nullptr || bytes != size_) return false;
    return reader.Read(block_, bytes);
  }

  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord*, uint32_t) override { FinaliseStep(argument); }

  void FinaliseStep(uint32_t) override {
    if (block_ == nullptr || read_ == 0) return;
    oStringA message;
    if (!FixUpParticleEffect(header_, block_, size_, name_.c_str(), &message)) {
      std::fprintf(stderr, "%s\n", message.Text());
      FreeUnbound();
      return;
    }
    std::lock_guard<std::mutex> hold(gLock);
    gLoaded[header_] = {size_, name_};
    block_ = nullptr;  // the header's now
  }

  // Frees the block the header's fix-up bound and clears the slot.
  void UnloadStep(uint32_t) override {
    if (header_ == nullptr) return;
    {
      std::lock_guard<std::mutex> hold(gLock);
      if (gLoaded.erase(header_) == 0) return;
    }
    uint8_t* block = header_->block.Get();
    header_->block = nullptr;
    if (ResourceArena* arena = ResourceArena::Get(); arena != nullptr && block != nullptr) arena->Free(block);
  }

  uint32_t SymbolPass() override { return 0; }

 private:
  void FreeUnbound() {
    if (block_ != nullptr) {
      if (ResourceArena* arena = ResourceArena::Get()) arena->Free(block_);
    }
    block_ = nullptr;
  }

  std::string name_;
  ParticleEffectHeader* header_;
  uint8_t* block_ = nullptr;
  uint64_t size_ = 0;
  uint32_t allocated_ = 0;
  uint32_t read_ = 0;
};

constexpr ParticleResourceHooks kHooks = {ParticleResources::CreateLoader, ParticleResources::AttachedBytes};

}  // namespace

namespace ParticleResources {

ResourceHandler* CreateLoader(const char* itemName, void* itemData) {
  return new (std::nothrow) ParticleEffectLoader(itemName, static_cast<ParticleEffectHeader*>(itemData));
}

uint64_t AttachedBytes(const void* itemData) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto found = gLoaded.find(static_cast<const ParticleEffectHeader*>(itemData));
  return found != gLoaded.end() ? found->second.bytes : 0;
}

std::string NameOf(const ParticleEffectHeader* header) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto found = gLoaded.find(header);
  return found != gLoaded.end() ? found->second.name : std::string();
}

bool IsFixedUp(const ParticleEffectHeader* header) {
  std::lock_guard<std::mutex> hold(gLock);
  return header != nullptr && gLoaded.count(header) != 0;
}

const ParticleEffectHeader* Find(ResourceObject* context, const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  std::string plain(name);
  const size_t colon = plain.rfind(':');
  if (colon != std::string::npos) plain.resize(colon);
  ResourceRef* ref = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto& kept = gRefs[{context, plain}];
    if (kept == nullptr) {
      kept = static_cast<ResourceRef*>(::operator new(sizeof(ResourceRef), std::nothrow));
      if (kept != nullptr) ParticleEffectRef(kept, plain.c_str(), context, true);
    }
    ref = kept;
  }
  if (ref == nullptr) return nullptr;
  if (!ref->HasData()) ref->Resolve();
  const auto* header = reinterpret_cast<const ParticleEffectHeader*>(ref->DataAddress());
  return IsFixedUp(header) ? header : nullptr;
}

void Install() {
  SetParticleResourceHooks(&kHooks);
  Particles::SetEffectFinder(Find);
}

void Uninstall() {
  Particles::SetEffectFinder(nullptr);
  SetParticleResourceHooks(nullptr);
  std::map<std::pair<ResourceObject*, std::string>, ResourceRef*> refs;
  {
    // Nothing stays allocated in the registries: they outlive the heap.
    std::lock_guard<std::mutex> hold(gLock);
    refs.swap(gRefs);
    std::unordered_map<const ParticleEffectHeader*, LoadedParticleEffect>().swap(gLoaded);
  }
  for (auto& kept : refs) {
    if (kept.second == nullptr) continue;
    kept.second->~ResourceRef();
    ::operator delete(kept.second);
  }
}

}  // namespace ParticleResources
