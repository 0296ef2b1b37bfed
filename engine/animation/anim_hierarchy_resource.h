// The BlendHierarchy resource ("hier"): the shape of a blend graph (its
// nodes' kinds and names, which node reads from which, additive bases and
// switch outsides, switch masks and the root), read in place from a 40-byte
// header. Two stream parts fill it: part 0 the node names (in node order)
// and then the names of the switches that have one, each NUL-terminated;
// part 1 the node table, the switch table, the switches' mask words, the
// links and the extra links. When part 1 is loaded the header's pointers
// are set and the names interned; a hierarchy whose parts do not agree
// (tables or mask words past the part, names past the strings, a root,
// link or switch index past its table) is refused with a log line and
// keeps no node table, so nothing can be built from it. Only a header whose
// structure a load fixed up is read (AnimHierIsLoaded), whatever its words.
//
// Threads: the holder runs on the resource system's thread; interning takes
// the symbol table's lock. The build runs on the instance owner's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/animation/anim_resource_parts.h"

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_type_info.h"

struct omAnimHierNode {
  uint32_t kind;  // 1 to 12
  uint16_t name;  // a symbol once loaded
  uint16_t pad6;
  uint32_t switchIndex;  // SwitchNode: its switch record
};

struct omAnimHierSwitch {
  uint32_t word0;
  uint32_t maskWordCount;
  Ptr32<uint32_t> maskWords;
  float blend;
  uint16_t hasName;
  uint16_t switchName;  // a symbol once loaded, when hasName is set
};

// The parent reads from the child.
struct omAnimHierLink {
  uint32_t parent;
  uint32_t child;
};

// An additive blend's base, or a switch's outside child; ignored for the
// other kinds.
struct omAnimHierExtraLink {
  uint32_t node;
  uint32_t other;
};

struct omAnimHierData {
  enum : uint32_t { kStringsLoaded = 0x1 };  // part 0 read and not yet consumed
  uint32_t hierFlags;
  uint32_t rootIndex;
  uint32_t nodeCount;
  Ptr32<omAnimHierNode> nodes;  // the start of the structure part once loaded
  uint32_t switchCount;
  Ptr32<omAnimHierSwitch> switches;
  uint32_t linkCount;
  Ptr32<omAnimHierLink> links;
  uint32_t extraLinkCount;
  Ptr32<omAnimHierExtraLink> extraLinks;
};

static_assert(sizeof(omAnimHierNode) == 12 && offsetof(omAnimHierNode, switchIndex) == 8);
static_assert(sizeof(omAnimHierSwitch) == 20 && offsetof(omAnimHierSwitch, maskWords) == 8 &&
              offsetof(omAnimHierSwitch, hasName) == 16 && offsetof(omAnimHierSwitch, switchName) == 18);
static_assert(sizeof(omAnimHierLink) == 8 && sizeof(omAnimHierExtraLink) == 8);
static_assert(sizeof(omAnimHierData) == 40 && offsetof(omAnimHierData, nodes) == 12 &&
              offsetof(omAnimHierData, extraLinks) == 36);

// Fixes up a structure part of bytes bytes (in the resource arena) against
// the strings part: points the tables into it and interns every name. The
// structure becomes the header's (its node table); the strings stay the
// caller's. False with reason, and nothing changed, when the parts do not
// agree.
bool AnimHierFixUp(omAnimHierData* data, uint8_t* structure, uint32_t bytes, const char* strings, uint32_t stringBytes,
                   std::string* reason);
// True once the structure part of this very header was fixed up, until its
// unload: only then do its pointers lead into its parts.
bool AnimHierIsLoaded(const omAnimHierData* data);
// Releases every name of a fixed-up hierarchy and frees its structure part;
// a hierarchy without one is left as it is.
void AnimHierUnload(omAnimHierData* data);

// The BlendHierarchy's loader: one per load or unload of an item. Part 0
// (strings) and part 1 (structure) come from the resource arena; any other
// part is refused.
class omAnimHierHolder final : public ResourceHandler {
 public:
  omAnimHierHolder(omAnimHierData* data, const char* name);
  ~omAnimHierHolder() override;

  bool AllocateStep(uint32_t byteCount, uint32_t part) override;
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) override;
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t part, SymbolRecord*, uint32_t) override { FinaliseStep(part); }
  void FinaliseStep(uint32_t part) override;
  void UnloadStep(uint32_t part) override;
  uint32_t SymbolPass() override { return 0; }

  // The heap block bytes of an item's unconsumed strings part (0 when none).
  static uint64_t StringsBytes(const void* data);

 private:
  // Clears the item's strings flag and forgets its held strings first.
  void FreeStrings();
  // Clears the pointer words the file stored, unless this load's own
  // structure is in place.
  void ForgetStoredPointers();

  omAnimHierData* data_;
  std::string name_;
  anim_parts::HeldParts parts_;
};

// The registration: group "OMNIX", "BlendHierarchy", version 14, tag
// "hier". Its memory report is 40 plus the strings part while it is held.
class omAnimHierResourceType final : public ResourceTypeInfo {
 public:
  omAnimHierResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};
