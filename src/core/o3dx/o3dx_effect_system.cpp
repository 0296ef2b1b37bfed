/*
 * Turns chunked effect streams into effect instances and keeps what those instances share: the
 * bank-2 storage, the instance list and the intern table. The public loads end in LoadStream,
 * which walks the chunks, calls itself for compressed ones, collects shaders by key and hands
 * effect chunks to LoadEffectChunk. There a definition is built in a fixed order, and
 * RegisterGlobalParameters places its bank-2 parameters before its handles are rewritten and
 * checked. A shader chunk must come before the effect that names it, in the same stream.
 */
#include "src/core/o3dx/o3dx_effect_system.h"

#include <cstring>
#include <new>

#include "src/core/file/buffered_file.h"
#include "src/core/file/deflate_stream.h"
#include "src/core/file/file_stream.h"
#include "src/core/file/file_system.h"
#include "src/core/file/memory_stream.h"
#include "src/core/file/pointer_read_stream.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/resource/relocatable_block.h"
#include "src/core/text/symbol.h"

namespace {

// The low 16 bits of a tag are masked off before comparing, so they do not affect which chunk type
// is recognized.
constexpr uint64_t kTagLetterMask = ~uint64_t{0xFFFF};
// Packs six letters into bits 16-63, the first one highest: the 'd' of "deflat" (0x64) ends up in
// bits 56-63.
constexpr uint64_t Letters(const char (&l)[7]) {
  uint64_t tag = 0;
  for (int i = 0; i < 6; ++i) tag = (tag << 8) | static_cast<uint8_t>(l[i]);
  return tag << 16;
}
constexpr uint64_t kDeflateLetters = Letters("deflat");
constexpr uint64_t kShaderLetters = Letters("o3dsha");
constexpr uint64_t kEffectLetters = Letters("o3dxfx");
constexpr uint32_t kChunkHeaderBytes = 12;
// Shader records are at least their fixed part; no chunk of effect data
// comes near these sizes.
constexpr uint32_t kMinShaderChunkBytes = 32;
// Caps the size a chunk header may claim before its payload is read.
constexpr uint32_t kMaxChunkBytes = 256u << 20;

// Reads exactly `bytes` bytes (growing the buffer only as data arrives);
// false when the stream ends first.
bool ReadExactly(oStream& stream, uint64_t bytes, std::vector<uint8_t>* out) {
  out->clear();
  // A header's claimed size is not allocated up front: 2500 bytes arrive as pieces of 1024, 1024
  // and 452, so a short stream costs only what it really holds.
  uint8_t piece[1024];
  while (out->size() < bytes) {
    const uint64_t want = std::min<uint64_t>(sizeof(piece), bytes - out->size());
    const uint64_t got = stream.Read(piece, want);
    if (got == 0) return false;
    out->insert(out->end(), piece, piece + got);
  }
  return true;
}

template <class T>
bool ReadValue(oStream& stream, T* value) {
  return stream.Read(value, sizeof(T)) == sizeof(T);
}

// Smallest prime not below n, by trial division. The product d * d is taken in 64 bits so that it
// cannot wrap for large n.
uint32_t NextPrime(uint32_t n) {
  if (n < 2) return 2;
  for (;; ++n) {
    bool prime = true;
    for (uint32_t d = 2; uint64_t{d} * d <= n; ++d) {
      if (n % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) return n;
  }
}

}  // namespace

o3dxEffectSystem* o3dxEffectSystem::Create(o3dDevice* device, uint32_t globalStorageBytes) {
  auto* system = new (std::nothrow) o3dxEffectSystem(device, globalStorageBytes);
  if (system == nullptr) return nullptr;
  const bool storage = globalStorageBytes == 0 || system->globalStorage_ != nullptr;
  // The constructor cannot report failure, so its results are tested here. A half-built system
  // goes through Release, and the destructor undoes only the parts that were obtained.
  if (!system->arenaStarted_ || !storage || system->internBuckets_.empty()) {
    system->Release();
    return nullptr;
  }
  return system;
}

o3dxEffectSystem::o3dxEffectSystem(o3dDevice* device, uint32_t globalStorageBytes)
    : device_(device), globalStorageBytes_(globalStorageBytes) {
  arenaStarted_ = ResourceArena::Start() == ResourceArena::StartResult::kStarted;
  if (globalStorageBytes_ > 0) {
    // The allocation is rounded up to whole 16-byte units (100 becomes 112) and aligned to 16, so
    // the offsets RegisterGlobalParameters aligns are aligned addresses too.
    globalStorage_ =
        static_cast<uint8_t*>(::operator new[]((globalStorageBytes_ + 15) & ~15u, std::align_val_t{16}, std::nothrow));
    if (globalStorage_ != nullptr) std::memset(globalStorage_, 0, globalStorageBytes_);
  }
  globals_.InitBuckets();
  internBuckets_.assign(kInitialInternBuckets, nullptr);
  if (device_ != nullptr) device_->AddRef();
  oSymbolTable::Acquire();
}

o3dxEffectSystem::~o3dxEffectSystem() {
  // Remaining instances are destroyed whatever their reference count, while the globals and the
  // intern table still exist. The loop relies on each deleted instance unlinking itself, which
  // moves listHead_ on.
  while (listHead_ != nullptr) {
    o3dxEffect* first = listHead_;
    first->references_.store(0, std::memory_order_relaxed);
    delete first;
  }
  oSymbolTable* symbols = oSymbolTable::Global();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  for (auto* node = globals_.First(); node != nullptr; node = globals_.Next(node)) {
    o3dxEffectParam* param = node->value;
    if (param->IsObject() && globalStorage_ != nullptr) {
      for (uint32_t i = 0; i < param->elementCount; ++i) {
        // Each non-null object slot of bank 2 owns one reference, given back here. A sampler
        // parameter's slot holds a texture binding, which is first unbound from the current
        // context so that the context does not go on using it.
        uint8_t* slot = globalStorage_ + HandleOffset(param->handle) + i * kO3dxObjectBytes;
        o3dDeviceObject* object = nullptr;
        std::memcpy(&object, slot, sizeof(object));
        if (object == nullptr) continue;
        if (param->Kind() == kO3dxKindSampler && context != nullptr) {
          context->UnbindTextureBinding(static_cast<o3dTextureBindingObject*>(object));
        }
        object->Release();
      }
    }
    // Gives back the symbol reference that RegisterGlobalParameters kept for this parameter; the
    // symbol table itself is let go last.
    if (symbols != nullptr) symbols->Release(param->symbol);
    delete param;
  }
  globals_.ClearReleasingKeys();
  ::operator delete[](globalStorage_, std::align_val_t{16});
  if (device_ != nullptr) device_->Release();
  if (arenaStarted_) ResourceArena::Stop();
  oSymbolTable::ReleaseGlobal();
}

void o3dxEffectSystem::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void o3dxEffectSystem::Note(const std::string& text) {
  lastNote_ = text;
  ++noteCount_;
  o3dLog("o3dxEffectSystem: %s\n", text.c_str());
}

const o3dxEffectParam* o3dxEffectSystem::FindGlobal(uint16_t symbol) const {
  const auto* node = globals_.Find(symbol);
  return node != nullptr ? node->value : nullptr;
}

// Walks all globals, since a handle may point at a later element of an array. With 8-byte
// pointers, four textures at offset 32 cover 32 bytes: handle 50 (offset 48, bank 2) gives delta
// 16, the third element, while an offset between two elements matches nothing.
uint16_t o3dxEffectSystem::GlobalObjectKind(uint16_t handle) const {
  if (HandleBank(handle) != 2) return 0;
  for (const auto* node = globals_.First(); node != nullptr; node = globals_.Next(node)) {
    const o3dxEffectParam* p = node->value;
    if (!p->IsObject() || HandleOffset(handle) < HandleOffset(p->handle)) continue;
    const uint32_t delta = HandleOffset(handle) - HandleOffset(p->handle);
    if (delta < p->TotalBytes() && delta % kO3dxObjectBytes == 0) {
      return p->Kind() == kO3dxKindTexture ? kO3dxResourceTexture : kO3dxResourceBinding;
    }
  }
  return 0;
}

uint32_t o3dxEffectSystem::InstanceCount() const {
  uint32_t n = 0;
  if (listHead_ == nullptr) return 0;
  const o3dxEffect* e = listHead_;
  do {
    ++n;
    e = e->next_;
  } while (e != listHead_);
  return n;
}

// Appends at the tail, which is the head's previous_. A lone instance points to itself both ways,
// so a linked instance never has a null next_.
void o3dxEffectSystem::LinkInstance(o3dxEffect* effect) {
  if (listHead_ == nullptr) {
    listHead_ = effect->next_ = effect->previous_ = effect;
    return;
  }
  o3dxEffect* tail = listHead_->previous_;
  effect->previous_ = tail;
  effect->next_ = listHead_;
  tail->next_ = effect;
  listHead_->previous_ = effect;
}

void o3dxEffectSystem::UnlinkInstance(o3dxEffect* effect) {
  // Null next_ marks an instance that is not in the list, which makes a second unlink harmless.
  if (effect->next_ == nullptr) return;
  if (effect->next_ == effect) {
    listHead_ = nullptr;
  } else {
    effect->previous_->next_ = effect->next_;
    effect->next_->previous_ = effect->previous_;
    if (listHead_ == effect) listHead_ = effect->next_;
  }
  effect->next_ = effect->previous_ = nullptr;
}

o3dxEffect* o3dxEffectSystem::GetEffect(const void* image) {
  oPointerReadStream stream(image);
  std::vector<o3dxEffect*> effects;
  // Stopping after the first chunk that is not a shader matters here: this stream has no known
  // length, so reading on would run past the image.
  LoadEffects(stream, &effects, true);
  return effects.empty() ? nullptr : effects.front();
}

o3dxEffect* o3dxEffectSystem::GetEffect(const void* image, uint64_t bytes) {
  oPointerReadStream stream(image, bytes);
  std::vector<o3dxEffect*> effects;
  LoadEffects(stream, &effects, true);
  return effects.empty() ? nullptr : effects.front();
}

bool o3dxEffectSystem::LoadEffectFile(const char* path, std::vector<o3dxEffect*>* out) {
  oFile file(path, kFileRead, nullptr, 0x10000);
  if (!file.IsGood() || !file.IsOpen()) {
    file.Close();
    return false;
  }
  oFileStream stream(&file);
  LoadEffects(stream, out, false);
  file.Close();
  // True means the file was opened and read; refused effects show only as null entries and notes.
  return true;
}

void o3dxEffectSystem::LoadEffects(oStream& stream, std::vector<o3dxEffect*>* out, bool onlyFirst) {
  LoadStream(stream, out, onlyFirst, 0);
}

// Reads chunks until the stream ends or cannot be followed further. The shader table belongs to
// this call alone, so an effect inside a "deflat" chunk finds only shaders from that same inflated
// stream.
void o3dxEffectSystem::LoadStream(oStream& stream, std::vector<o3dxEffect*>* out, bool onlyFirst, uint32_t depth) {
  std::map<std::vector<uint32_t>, o3dShader*> shaders;
  std::vector<uint8_t> bytes;
  while (!stream.AtEnd()) {
    uint64_t tag = 0;
    uint32_t size = 0;
    if (!ReadValue(stream, &tag)) break;  // an unbounded stream with nothing more
    if (!ReadValue(stream, &size)) {
      Note("chunk header cut short");
      break;
    }
    const uint64_t letters = tag & kTagLetterMask;
    if (letters == kDeflateLetters) {
      uint32_t inflatedSize = 0;
      // For this chunk type the size counts the compressed bytes alone; for shader and effect
      // chunks it includes the 12-byte header. The inflated size is read only to step over it.
      if (size > kMaxChunkBytes || !ReadValue(stream, &inflatedSize) || !ReadExactly(stream, size, &bytes)) {
        Note("\"deflat\" chunk longer than its stream");
        out->push_back(nullptr);
        break;
      }
      // The outermost stream has depth 0, so a chunk met at depth 3 is still opened and one met at
      // depth 4 is refused. Its bytes are already consumed, so the chunk after it can still be
      // read.
      if (depth + 1 > kMaxDeflateNesting) {
        Note("\"deflat\" chunks nested beyond 4 levels");
        out->push_back(nullptr);
      } else {
        oMemoryStream compressed(bytes.data(), bytes.size(), bytes.size());
        DeflateStream inflating(false, false, &compressed, size);
        LoadStream(inflating, out, false, depth + 1);
      }
    } else if (letters == kShaderLetters) {
      if (size < kMinShaderChunkBytes || size > kMaxChunkBytes) {
        Note("\"o3dsha\" chunk of a bad size");
        break;
      }
      // The device gets the whole record, so the 12 header bytes already taken from the stream are
      // put back in front of the rest.
      bytes.assign(kChunkHeaderBytes, 0);
      std::memcpy(bytes.data(), &tag, 8);
      std::memcpy(bytes.data() + 8, &size, 4);
      std::vector<uint8_t> rest;
      if (!ReadExactly(stream, size - kChunkHeaderBytes, &rest)) {
        Note("\"o3dsha\" chunk longer than its stream");
        break;
      }
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      // The key is the five words at bytes 12-31, which the 32-byte minimum size guarantees to be
      // present.
      std::vector<uint32_t> key(5);
      std::memcpy(key.data(), bytes.data() + 12, 20);
      o3dShader* shader = device_ != nullptr ? device_->CreateShader(bytes.data(), bytes.size()) : nullptr;
      if (shader == nullptr) Note("the device refused a shader");
      auto [it, inserted] = shaders.emplace(key, shader);
      // With a repeated key the later shader wins, even when it is null, and the earlier one's
      // reference is dropped.
      if (!inserted) {
        if (it->second != nullptr) it->second->Release();
        it->second = shader;
      }
      // Skips the onlyFirst test below, so that shaders standing ahead of the first effect do not
      // end the load.
      continue;
    } else if (letters == kEffectLetters) {
      if (size < kChunkHeaderBytes + 4 || size > kMaxChunkBytes ||
          !ReadExactly(stream, size - kChunkHeaderBytes, &bytes)) {
        Note("\"o3dxfx\" chunk longer than its stream");
        out->push_back(nullptr);
        break;
      }
      oMemoryStream chunk(bytes.data(), bytes.size(), bytes.size());
      // One word precedes the relocatable blocks, which therefore start at byte 16 of the chunk.
      uint32_t ignored = 0;
      ReadValue(chunk, &ignored);
      LoadEffectChunk(chunk, size, shaders, out);
    } else {
      Note("unknown chunk tag; the rest of the stream is not read");
      break;
    }
    if (onlyFirst) break;
  }
  // Drops the table's own references once no further effect chunk of this stream can look a shader
  // up.
  for (auto& entry : shaders) {
    if (entry.second != nullptr) entry.second->Release();
  }
}

// Appends exactly one entry to the output, null on failure. The definition block is handed to the
// definition as soon as it is read, so the failure paths delete the definition and free only the
// info block themselves.
bool o3dxEffectSystem::LoadEffectChunk(oStream& stream, uint32_t,
                                       const std::map<std::vector<uint32_t>, o3dShader*>& shaders,
                                       std::vector<o3dxEffect*>* out) {
  ResourceArena* arena = ResourceArena::Get();
  oStringA blockMessage;
  uint32_t blockBytes = 0;
  uint32_t infoBytes = 0;
  auto* block = static_cast<uint8_t*>(ReadRelocatableBlock(stream, &blockBytes, &blockMessage));
  if (block == nullptr) {
    Note(std::string("effect definition block refused: ") + blockMessage.Text());
    out->push_back(nullptr);
    return false;
  }
  auto* info = static_cast<uint8_t*>(ReadRelocatableBlock(stream, &infoBytes, &blockMessage));
  auto* definition = new o3dxEffectDefinition(this, block, blockBytes);
  if (info == nullptr) {
    Note(std::string("effect load-info block refused: ") + blockMessage.Text());
    delete definition;
    out->push_back(nullptr);
    return false;
  }
  const auto& loadInfo = *reinterpret_cast<const o3dxLoadInfoRecord*>(info);
  std::string message;
  // Must pass before anything below follows the pointers and counts in the load info.
  bool ok = definition->CheckLayout(loadInfo, infoBytes, &message);
  std::vector<o3dShader*> slots;
  if (ok) {
    for (uint32_t i = 0; i < loadInfo.shaderKeyCount; ++i) {
      // Key i is words 5i to 5i+4 of the key array. A key without a shader leaves a null slot, so
      // slot numbers still match key numbers.
      std::vector<uint32_t> key(loadInfo.shaderKeys.Get() + 5 * i, loadInfo.shaderKeys.Get() + 5 * i + 5);
      auto it = shaders.find(key);
      slots.push_back(it == shaders.end() ? nullptr : it->second);
    }
    std::map<uint32_t, uint16_t> remap;
    // The order matters: globals are placed first, then the definition's handles are moved to the
    // shared offsets, and only then are they checked against globalStorageUsed_, which by now
    // includes the new globals. Globals placed here stay registered if a later step refuses the
    // effect.
    ok = RegisterGlobalParameters(loadInfo, &remap, &message);
    if (ok) {
      definition->RemapGlobalHandles(remap);
      ok = definition->CheckAndDecode(loadInfo, slots, globalStorageUsed_, &message);
    }
  }
  if (ok && (!definition->BuildParameterTable(loadInfo) || !definition->CreateBank1(loadInfo))) {
    ok = false;
    message = "out of memory";
  }
  if (!ok) {
    Note(std::string("effect refused: ") + message);
    delete definition;
    arena->Free(info);
    out->push_back(nullptr);
    return false;
  }
  // Starting one behind makes both versions differ from the current ones, so the first comparison
  // sees a change. At version 0 the subtraction wraps to the largest value, which differs as well.
  definition->Shared().globalVersionSeen = globalVersion_ - 1;
  definition->Shared().bindingVersionSeen = bindingVersion_ - 1;
  // The initial bank 0 lies inside the info block, so that block is freed only after the instance
  // has been built from it.
  auto* effect = new (std::nothrow) o3dxEffect(definition, loadInfo.bank0.Get(), loadInfo.bank0Bytes);
  if (effect != nullptr) effect->ClearObjectSlots();
  arena->Free(info);
  out->push_back(effect);
  return effect != nullptr;
}

// Works in two passes, one that only measures and one that places. The resulting map leads from
// the handles in the effect's own data to those in the shared storage.
bool o3dxEffectSystem::RegisterGlobalParameters(const o3dxLoadInfoRecord& info, std::map<uint32_t, uint16_t>* remap,
                                                std::string* message) {
  oSymbolTable* symbols = oSymbolTable::Global();
  if (symbols == nullptr) {
    *message = "no symbol table";
    return false;
  }
  // Room first: every new global of this definition must fit before any is
  // placed.
  uint32_t used = globalStorageUsed_;
  std::vector<uint16_t> fresh;
  for (uint32_t i = 0; i < info.paramCount; ++i) {
    const o3dxParamRecord& p = info.params.Get()[i];
    if (HandleBank(p.handle) != 2) continue;
    const char* text = p.name.Get();
    // Find rather than Intern, so that measuring adds no symbols for an effect that may yet be
    // refused.
    const uint16_t found = symbols->Find(text, symbols->Hash(text));
    if (found != 0 && globals_.Find(found) != nullptr) continue;
    bool repeated = false;
    // A name listed twice in this definition is placed once, so its room is counted once.
    for (uint32_t j = 0; j < i && !repeated; ++j) {
      const o3dxParamRecord& q = info.params.Get()[j];
      repeated = HandleBank(q.handle) == 2 && std::strcmp(q.name.Get(), text) == 0;
    }
    if (repeated) continue;
    const uint32_t t = uint32_t{p.elementCount} * p.elementSize;
    // Alignment follows total size: with 20 bytes used, a 12-byte parameter starts at 32 and
    // leaves 44 used, while an 8-byte one starts at 24. The second pass repeats this rounding and
    // must stay in step with it.
    const uint32_t align = t <= 4 ? 4 : t <= 8 ? 8 : 16;
    used = (used + align - 1) & ~(align - 1);
    used += t;
    // The 65536 limit holds whatever the storage size, because a 16-bit handle cannot address a
    // larger offset.
    if (used > globalStorageBytes_ || used > 65536) {
      *message = std::string("global parameters do not fit the global storage: ") + text;
      return false;
    }
  }
  for (uint32_t i = 0; i < info.paramCount; ++i) {
    const o3dxParamRecord& p = info.params.Get()[i];
    if (HandleBank(p.handle) != 2) continue;
    const char* text = p.name.Get();
    const uint16_t symbol = symbols->Intern(text, symbols->Hash(text), false);
    if (symbol == 0 || symbol == oSymbolTable::kInvalidSymbol) {
      *message = "a global parameter name cannot be interned";
      return false;
    }
    const uint32_t t = uint32_t{p.elementCount} * p.elementSize;
    o3dxEffectParam* global = nullptr;
    if (auto* node = globals_.Find(symbol); node != nullptr) {
      global = node->value;
      // A known global keeps the place, size, kind and value of its first registration and only
      // gains usage flags. The symbol reference just taken is surplus and is returned.
      global->flags |= p.flags & (kO3dxReferenced | kO3dxFeedsState | kO3dxFeedsBinding);
      symbols->Release(symbol);
    } else {
      const uint32_t align = t <= 4 ? 4 : t <= 8 ? 8 : 16;
      const uint32_t at = (globalStorageUsed_ + align - 1) & ~(align - 1);
      // The new global keeps the symbol reference from Intern. Its offset is a multiple of 4,
      // which leaves the low two bits free for the bank: offset 32 becomes handle 34.
      global = new o3dxEffectParam{symbols->GetText(symbol), symbol,        static_cast<uint16_t>(at | 2),
                                   p.elementCount,           p.elementSize, p.flags};
      globals_.Insert(symbol, global);
      // Objects start empty; values take their defaults.
      if ((p.flags & kO3dxKindMask) >= kO3dxKindTexture) {
        std::memset(globalStorage_ + at, 0, t);
      } else {
        std::memcpy(globalStorage_ + at, info.globalDefaults.Get() + HandleOffset(p.handle), t);
      }
      globalStorageUsed_ = at + t;
    }
    if ((p.flags & kO3dxReferenced) != 0) {
      // Large elements get an entry every 16 bytes, so handles to single matrix rows are moved
      // too. A 64-byte matrix with handle 2 in the file and 34 here maps 2 to 34, 18 to 50, 34 to
      // 66 and 50 to 82.
      const uint32_t step = std::max<uint32_t>(1, std::min<uint32_t>(p.elementSize, 16));
      // The sizes may differ when another effect registered the name first; the smaller one keeps
      // the entries inside both.
      const uint32_t room = std::min(t, global->TotalBytes());
      for (uint32_t g = 0; g < room; g += step) {
        (*remap)[static_cast<uint16_t>(p.handle + g)] = static_cast<uint16_t>(global->handle + g);
      }
    }
  }
  return true;
}

// Hashes the whole words of bank 0 and mixes in the definition's address. The result changes
// whenever bank 0 does, so it is no lasting key for an instance.
uint32_t o3dxEffectSystem::InternHash(const o3dxEffect* effect) {
  uint32_t h = 0;
  const uint32_t words = effect->definition_->Bank0Bytes() / 4;
  const uint8_t* bank0 = effect->banks_[0];
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, bank0 + 4 * i, 4);
    h = h * 33 + w;
  }
  const uint64_t address = reinterpret_cast<uintptr_t>(effect->definition_);
  return h ^ HashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
}

bool o3dxEffectSystem::GrowIntern() {
  uint32_t n = internCount_ * 3 / 2;
  if (n < 16) n = 16;
  // With 4099 instances, 4099 * 3 / 2 is 6148, and the first prime from 6149 on is 6151.
  n = NextPrime(n + 1);
  std::vector<o3dxEffect*> buckets(n, nullptr);
  for (o3dxEffect* head : internBuckets_) {
    while (head != nullptr) {
      o3dxEffect* next = head->internNext_;
      // Hashes are computed afresh, so an instance whose bank 0 has changed moves to the bucket of
      // its present contents.
      const uint32_t b = InternHash(head) % n;
      head->internNext_ = buckets[b];
      buckets[b] = head;
      head = next;
    }
  }
  internBuckets_.swap(buckets);
  return true;
}

// Takes over the caller's reference and returns one in its place. The argument may be destroyed
// when an equal instance exists, so only the returned pointer may be used afterwards.
o3dxEffect* o3dxEffectSystem::Intern(o3dxEffect* effect) {
  if (effect == nullptr || effect->interned_) return effect;
  const uint32_t hash = InternHash(effect);
  // Compares the same whole words that the hash covers. Without any, sharing the definition is
  // enough to be equal.
  const uint32_t bytes = effect->definition_->Bank0Bytes() & ~3u;
  for (o3dxEffect* e = internBuckets_[hash % internBuckets_.size()]; e != nullptr; e = e->internNext_) {
    if (e->definition_ == effect->definition_ &&
        (bytes == 0 || std::memcmp(e->banks_[0], effect->banks_[0], bytes) == 0)) {
      e->AddRef();
      effect->Release();
      return e;
    }
  }
  o3dxEffect*& head = internBuckets_[hash % internBuckets_.size()];
  // The table takes no reference of its own, so an instance has to leave it through Unintern
  // before it is destroyed.
  effect->internNext_ = head;
  head = effect;
  effect->interned_ = true;
  // Growing when the count reaches the bucket number keeps the average chain shorter than one
  // entry.
  if (++internCount_ >= internBuckets_.size()) GrowIntern();
  return effect;
}

void o3dxEffectSystem::Unintern(o3dxEffect* effect) {
  if (!effect->interned_) return;
  // Bank 0 may have changed since the instance was interned: its own
  // bucket first, then every bucket.
  auto unlinkFrom = [this, effect](o3dxEffect** link) {
    while (*link != nullptr && *link != effect) link = &(*link)->internNext_;
    if (*link != effect) return false;
    *link = effect->internNext_;
    --internCount_;
    return true;
  };
  if (!unlinkFrom(&internBuckets_[InternHash(effect) % internBuckets_.size()])) {
    for (o3dxEffect*& head : internBuckets_) {
      if (unlinkFrom(&head)) break;
    }
  }
  effect->internNext_ = nullptr;
  effect->interned_ = false;
}
