// LOD group descriptions: for objects of a given size, the distances at
// which they change level of detail and beyond which they are not drawn.
// A description holds one table per object radius; an object takes the
// table whose radius fits it.
//
// Document (XML):
//   <XMLResDocument version="1"><LODGroupDesc symbol="name"><Tables>
//     <item><Radius>r</Radius><MaxDistance>d</MaxDistance>
//       <Distances><item>d0</item>...(at most 6)</Distances></item>...
//   </Tables></LODGroupDesc></XMLResDocument>
// Tables are written in ascending radius; when read, entries keep their
// file order and the first table of a radius wins in the radius map.
//
// The resource type ("Project", "LODGroupDesc", tag "lodGrp") holds each
// item as the document's text in a raw block; the type parses and checks it
// when its stream goes live ("LODGroupDesc '<name>': <reason>" in the log,
// the item left unbound on failure) and publishes the description to the
// resource notification set 1.
//
// The document is outside data: names, counts and numbers are checked
// before use. Descriptions are read-only once parsed (any thread); the type
// is driven by the resource loader under the resource lock.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

class ResourceRef;
class XmlElement;

struct LODTable {
  static constexpr uint32_t kMaxDistances = 6;
  float maxDistance = FLT_MAX;
  float distances[kMaxDistances] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  uint32_t count = 0;

  // The level of a distance: false beyond the maximum distance (level =
  // thresholds - 1, or 0 without thresholds); else the number of
  // thresholds passed, a distance equal to a threshold counting as past it.
  bool Lookup(float distance, uint32_t* level) const;
};

class LODGroupDesc {
 public:
  struct Entry {
    float radius;
    LODTable table;
  };

  // Parses a document; false with the reason (nothing kept) when it is not
  // one.
  static bool Parse(const char* text, size_t length, LODGroupDesc& out, oStringA* error);

  // The tables by ascending radius, the first of a radius kept.
  std::map<float, LODTable> Tables() const;
  // Adds a table (a radius already present is kept as it was).
  void AddTable(float radius, const LODTable& table);
  // Appends "Tables" with one "item" per table in ascending radius.
  void WriteTables(XmlElement* element) const;
  // The whole document as text.
  bool WriteDocument(oStringA& out) const;
  // Writes the document to the file it came from; false (nothing written)
  // when it has no loose file or the file cannot be written.
  bool Save() const;

  const std::vector<Entry>& Entries() const { return entries_; }
  oStringA symbol;
  oStringA filePath;  // the loose file behind it, when there is one

 private:
  std::vector<Entry> entries_;
};

class LODGroupDescResourceType final : public GenericResourceType {
 public:
  static constexpr uint32_t kNotificationSet = 1;

  LODGroupDescResourceType() : GenericResourceType("Project", "LODGroupDesc", 1, "lodGrp") {}
  ~LODGroupDescResourceType() override;

  using GenericResourceType::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  // Parses the raw block of an item (the text up to its first NUL within
  // `bytes`) into a description named after the item; logs and answers null
  // when it does not check.
  static std::unique_ptr<LODGroupDesc> ParseItem(const char* itemName, const void* block, size_t bytes);
  // The description a reference is bound to; null when unbound or refused.
  const LODGroupDesc* Find(const ResourceRef& ref) const;

 private:
  std::unordered_map<uintptr_t, std::unique_ptr<LODGroupDesc>> parsed_;
};

// The registered type while a module holds it (null otherwise).
LODGroupDescResourceType* GetLODGroupDescType();
void SetLODGroupDescType(LODGroupDescResourceType* type);
