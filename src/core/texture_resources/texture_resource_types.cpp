#include "src/core/texture_resources/texture_resource_types.h"

#include <atomic>
#include <cstring>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/default_block_handler.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/texture_resources/texture_loader.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

class StepSource : public TextureByteSource {
 public:
  explicit StepSource(ResourceBlockReader& reader) : reader_(reader) {}
  bool Read(void* buffer, uint64_t bytes) override { return reader_.Read(buffer, bytes); }
  bool Skip(uint64_t bytes) override { return reader_.Skip(static_cast<int64_t>(bytes)); }

 private:
  ResourceBlockReader& reader_;
};

// One load step of a texture resource: the step's argument is the level set.
class TextureHandler : public DefaultBlockHandler {
 public:
  explicit TextureHandler(TextureResourceHeader* header) : loader_(header) {}
  bool AllocateStep(uint32_t, uint32_t levelSet) override { return loader_.Begin(levelSet); }
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t) override {
    StepSource source(reader);
    return loader_.Read(source, byteCount);
  }
  void FinaliseStep(uint32_t levelSet) override { loader_.Commit(levelSet); }
  void UnloadStep(uint32_t levelSet) override { loader_.Unload(levelSet); }

 private:
  TextureLoader loader_;
};

// Keeps the particle effect's data for the particle system.
class ParticleHandler : public DefaultBlockHandler {
 public:
  explicit ParticleHandler(void* data) : data_(data) {}
  void* Data() const { return data_; }

 private:
  void* data_;
};

const TextureResourceHeader* CheckedHeader(const void* itemData) {
  const auto* header = static_cast<const TextureResourceHeader*>(itemData);
  return CheckTextureHeader(header, nullptr) ? header : nullptr;
}

const TextureResourceHeader* StreamHeader(const void* itemData) {
  ResourceArena* arena = ResourceArena::Get();
  if (itemData == nullptr || arena == nullptr || !arena->Contains(itemData, sizeof(TextureStreamData))) return nullptr;
  return CheckedHeader(static_cast<const TextureStreamData*>(itemData)->header.Get());
}

uint64_t LiveGpuBytes(const TextureResourceHeader* header) {
  o3dTexture* t = header->Texture();
  return t != nullptr && t->HasResource() ? t->GetGpuSize() : 0;
}

void LastDescriptorValues(const TextureResourceHeader* header, oStringA out[4]) {
  const TextureLevelSet& d = *header->LevelSet(header->levelSetCount - 1u);
  out[0] = oStringA::FromFormat("%i", d.width);
  out[1] = oStringA::FromFormat("%i", d.height);
  out[2] = oStringA(o3dFormatName(header->format));
  out[3] = oStringA::FromFormat("%i", d.levels);
}

TextureResourceType* gTexture = nullptr;
TextureStreamResourceType* gTextureStream = nullptr;
TextResourceType* gText = nullptr;
ParticleResourceType* gParticle = nullptr;
std::atomic<const ParticleResourceHooks*> gParticleHooks{nullptr};

// Appends the four values when the report fills them.
bool AppendPropertyValues(bool (*report)(const void*, oStringA*), const void* itemData, oArray<oStringA>& values) {
  oStringA four[4];
  if (!report(itemData, four)) return false;
  for (const oStringA& value : four) values.Append(value);
  return true;
}

uint32_t HeldAtU32(uint64_t bytes) { return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes); }

// {GPU bytes, CPU bytes} of a memory report.
bool ReportItemSize(bool (*report)(const void*, ResourceMemoryUse*), const void* itemData, uint32_t out[2]) {
  ResourceMemoryUse use{};
  if (!report(itemData, &use)) return false;
  out[0] = HeldAtU32(use.gpuBytes);
  out[1] = HeldAtU32(use.cpuBytes);
  return true;
}

}  // namespace

const char* const TextureResourceType::kPropertyNames[4] = {"Width", "Height", "Format", "Levels"};

TextureResourceType::TextureResourceType() : ResourceTypeInfo("OMNIX", "Texture", 5, "tex") {}

ResourceHandler* TextureResourceType::Create(const char*, void* itemData) {
  return new TextureHandler(static_cast<TextureResourceHeader*>(itemData));
}

bool TextureResourceType::MemoryUse(const void* itemData, ResourceMemoryUse* out) {
  const TextureResourceHeader* header = CheckedHeader(itemData);
  *out = {0, 0};
  if (header == nullptr) return false;
  *out = {LiveGpuBytes(header), 80u + 6u * header->levelSetCount};
  return true;
}

bool TextureResourceType::PropertyValues(const void* itemData, oStringA out[4]) {
  const TextureResourceHeader* header = CheckedHeader(itemData);
  if (header == nullptr) return false;
  LastDescriptorValues(header, out);
  return true;
}

void TextureResourceType::WritePropertyNames(oArray<oStringA>& names) {
  for (const char* name : kPropertyNames) names.Append(oStringA(name));
}

bool TextureResourceType::WritePropertyValues(void* itemData, oArray<oStringA>& values) {
  return AppendPropertyValues(TextureResourceType::PropertyValues, itemData, values);
}

bool TextureResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  return ReportItemSize(MemoryUse, itemData, out);
}

TextureStreamResourceType::TextureStreamResourceType(TextureResourceType* textureType)
    : ResourceTypeInfo("OMNIX", "TextureStream", 5, "TextureStream"), textureType_(textureType) {}

ResourceHandler* TextureStreamResourceType::Create(const char* itemName, void* itemData) {
  ResourceArena* arena = ResourceArena::Get();
  if (itemData == nullptr || arena == nullptr || !arena->Contains(itemData, sizeof(TextureStreamData))) {
    return textureType_->Create(itemName, nullptr);
  }
  return textureType_->Create(itemName, static_cast<TextureStreamData*>(itemData)->header.Get());
}

bool TextureStreamResourceType::MemoryUse(const void* itemData, ResourceMemoryUse* out) {
  const TextureResourceHeader* header = StreamHeader(itemData);
  *out = {0, 0};
  if (header == nullptr) return false;
  *out = {LiveGpuBytes(header), 4};
  return true;
}

bool TextureStreamResourceType::PropertyValues(const void* itemData, oStringA out[4]) {
  const TextureResourceHeader* header = StreamHeader(itemData);
  if (header == nullptr) return false;
  LastDescriptorValues(header, out);
  o3dTexture* t = header->Texture();
  out[0] = oStringA::FromFormat("%u", t != nullptr ? t->Width() : 0u);
  out[1] = oStringA::FromFormat("%u", t != nullptr ? t->Height() : 0u);
  return true;
}

void TextureStreamResourceType::WritePropertyNames(oArray<oStringA>& names) { textureType_->WritePropertyNames(names); }

bool TextureStreamResourceType::WritePropertyValues(void* itemData, oArray<oStringA>& values) {
  return AppendPropertyValues(TextureStreamResourceType::PropertyValues, itemData, values);
}

bool TextureStreamResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  return ReportItemSize(MemoryUse, itemData, out);
}

TextResourceType::TextResourceType() : GenericResourceType("OMNIX", "Text", 1, "txt") {}

bool TextResourceType::MemoryUse(const void* itemData, ResourceMemoryUse* out) {
  *out = {0, 0};
  ResourceArena* arena = ResourceArena::Get();
  if (itemData == nullptr || arena == nullptr || !arena->Contains(itemData, sizeof(uint16_t))) return false;
  uint16_t length;
  std::memcpy(&length, itemData, sizeof(length));
  out->cpuBytes = uint64_t{length & 0x7FFFu} * ((length & 0x8000u) != 0 ? 2u : 1u) + 2u;
  return true;
}

bool TextResourceType::GetItemSize(uint32_t out[2], void* itemData) { return ReportItemSize(MemoryUse, itemData, out); }

ParticleResourceType::ParticleResourceType() : ResourceTypeInfo("OMNIX", "Particle", 30, "ParticleEffect") {}

void SetParticleResourceHooks(const ParticleResourceHooks* hooks) {
  gParticleHooks.store(hooks, std::memory_order_release);
}

ResourceHandler* ParticleResourceType::Create(const char* itemName, void* itemData) {
  const ParticleResourceHooks* hooks = gParticleHooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->create != nullptr) {
    if (ResourceHandler* handler = hooks->create(itemName, itemData)) return handler;
  }
  return new ParticleHandler(itemData);
}

bool ParticleResourceType::MemoryUse(const void* itemData, ResourceMemoryUse* out) {
  const ParticleResourceHooks* hooks = gParticleHooks.load(std::memory_order_acquire);
  const uint64_t attached =
      hooks != nullptr && hooks->attachedBytes != nullptr && itemData != nullptr ? hooks->attachedBytes(itemData) : 0;
  *out = {0, 124 + attached};
  return true;
}

bool ParticleResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  return ReportItemSize(MemoryUse, itemData, out);
}

void RegisterTextureResourceTypes(o3dDevice* device) {
  SetTextureDevice(device);
  if (gTexture == nullptr) gTexture = new TextureResourceType();
  if (gTextureStream == nullptr) gTextureStream = new TextureStreamResourceType(gTexture);
}

void UnregisterTextureResourceTypes() {
  delete gTextureStream;
  gTextureStream = nullptr;
  delete gTexture;
  gTexture = nullptr;
  SetTextureDevice(nullptr);
}

void RegisterParticleResourceType() {
  if (gParticle == nullptr) gParticle = new ParticleResourceType();
}

void UnregisterParticleResourceType() {
  delete gParticle;
  gParticle = nullptr;
}

void RegisterTextResourceType() {
  if (gText != nullptr) return;
  if (ResourceTypeInfo::FindByKey(ResourceTypeInfo::TypeKey("OMNIX", "Text", "txt", 1)) != nullptr) return;
  gText = new TextResourceType();
}

void UnregisterTextResourceType() {
  delete gText;
  gText = nullptr;
}
