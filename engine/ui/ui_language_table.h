// LanguageTable: the localised strings of the current language. Every
// string is a resource of the "LocalisedString" type (group "Project", tag
// "locstr") named by its key; the localised overlay of the chosen language
// supplies them, so a lookup through the UI's resource scope always answers
// the current language.
//
// An item's data is a record {32-bit arena slot of the entry bytes, entry
// byte count}; the entry is a u16 header (low 15 bits: character count; top
// bit set: the characters are stored as bytes, widened on reading; clear:
// 16-bit characters follow, little-endian) and then the characters.
//
// Bad input: an entry whose characters do not fit in its bytes, a record
// outside the resource arena and a key without a resource all read as "not
// found".
//
// Threads: any, while the resource system is up (each lookup takes the
// resource lock). Register and unregister the type on the start-up thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

class ResourceObject;

// The item data of a localised string (8 bytes; the slot is an arena offset).
struct UILocalisedStringRecord {
  Ptr32<const uint8_t> bytes;
  uint32_t byteCount;
};
static_assert(sizeof(UILocalisedStringRecord) == 8, "localised string records are two 32-bit words");

class LanguageTable {
 public:
  static constexpr const char* kGroup = "Project";
  static constexpr const char* kTypeName = "LocalisedString";
  static constexpr const char* kTag = "locstr";
  static constexpr uint32_t kVersion = 1;
  static constexpr uint16_t kNarrowFlag = 0x8000;
  static constexpr uint16_t kCountMask = 0x7FFF;

  // The resource type, once (a second call keeps the first); the client
  // registers it before anything loads and unregisters it after the
  // overlays that hold its items are gone.
  static void RegisterResourceType();
  static void UnregisterResourceType();
  static bool IsTypeRegistered();

  // The key's text in the current language: looked up in the UI kit
  // system's resource scope. False ("not found") when the system is down,
  // the key has no string or its entry does not check.
  static bool Lookup(const char* key, oStringW* out);
  // The same in a given scope.
  static bool Lookup(ResourceObject* scope, const char* key, oStringW* out);

  // Reads one entry from its bytes; false when the header's characters do
  // not fit in size bytes. Bytes after the characters are ignored.
  static bool ReadEntry(const uint8_t* bytes, size_t size, oStringW* out);
  // Appends the entry of a text: the byte form when every character is
  // below 0x100, else 16-bit characters. False (nothing appended) for texts
  // of more than 32,767 characters.
  static bool AppendEntry(const char16_t* text, size_t length, std::vector<uint8_t>* out);
};
