// The engine's resource types of group "OMNIX" that the device layer's
// start-up registers: "Texture" (version 5, tag "tex") and "TextureStream"
// (version 5, tag "TextureStream"), whose handlers run a TextureLoader per
// load step (the step's argument is the level set); "Text" (version 1, tag
// "txt", the default handler); and "Particle" (version 30, tag
// "ParticleEffect"), whose small handler keeps the resource's data until
// the particle system brings its own (the hooks its start-up sets).
//
// Threads: register and unregister at start-up and shutdown while no load
// runs (the resource type map's rule). The memory and property reports may
// be called from any thread while the resource's data is loaded.
// Bad input: a texture header that fails CheckTextureHeader fails the step
// that meets it; the reports answer zeros / false for null or unchecked data.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

class o3dDevice;

// Memory a resource holds.
struct ResourceMemoryUse {
  uint64_t gpuBytes;
  uint64_t cpuBytes;
};

class TextureResourceType : public ResourceTypeInfo {
 public:
  TextureResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  // GPU bytes of the live texture when it has a resource, CPU 80 + 6 x n.
  static bool MemoryUse(const void* itemData, ResourceMemoryUse* out);
  // "Width", "Height", "Format", "Levels".
  static const char* const kPropertyNames[4];
  // Width, height and levels of the last descriptor, the format's name.
  static bool PropertyValues(const void* itemData, oStringA out[4]);

  void WritePropertyNames(oArray<oStringA>& names) override;
  bool WritePropertyValues(void* itemData, oArray<oStringA>& values) override;
  // {GPU bytes, CPU bytes} of MemoryUse.
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

class TextureStreamResourceType : public ResourceTypeInfo {
 public:
  explicit TextureStreamResourceType(TextureResourceType* textureType);
  using ResourceTypeInfo::Create;
  // The "Texture" type's handler over the header the data names.
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  // GPU bytes of the live texture when it has a resource, CPU 4.
  static bool MemoryUse(const void* itemData, ResourceMemoryUse* out);
  // Width and height ("%u") of the live texture, the format and levels of the
  // last descriptor.
  static bool PropertyValues(const void* itemData, oStringA out[4]);

  // The names of "Texture".
  void WritePropertyNames(oArray<oStringA>& names) override;
  bool WritePropertyValues(void* itemData, oArray<oStringA>& values) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;

 private:
  TextureResourceType* textureType_;
};

class TextResourceType : public GenericResourceType {
 public:
  TextResourceType();
  // GPU 0; CPU (length & 0x7FFF) x 2 for a wide text (bit 15 of the 16-bit
  // length set) or x 1, plus 2.
  static bool MemoryUse(const void* itemData, ResourceMemoryUse* out);
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

// What the particle system brings to its resource type: the handler of a
// "Particle" item and the bytes of the data block it holds for one.
struct ParticleResourceHooks {
  ResourceHandler* (*create)(const char* itemName, void* itemData);
  uint64_t (*attachedBytes)(const void* itemData);
};
// Set by the particle system's start-up, cleared (null) by its shutdown;
// without hooks the small handler keeps the data and nothing is attached.
void SetParticleResourceHooks(const ParticleResourceHooks* hooks);

class ParticleResourceType : public ResourceTypeInfo {
 public:
  ParticleResourceType();
  using ResourceTypeInfo::Create;
  // The hooks' handler when they are set (and make one), else the small one.
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  // GPU 0, CPU 124 plus the effect's attached data block.
  static bool MemoryUse(const void* itemData, ResourceMemoryUse* out);
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

// Stores the texture device (a reference; the previous one is released) and
// registers "Texture", then "TextureStream".
void RegisterTextureResourceTypes(o3dDevice* device);
// Destroys "TextureStream" and "Texture" and releases the texture device.
void UnregisterTextureResourceTypes();
void RegisterParticleResourceType();
void UnregisterParticleResourceType();
// Creates "Text" only when no such type exists yet.
void RegisterTextResourceType();
void UnregisterTextResourceType();
