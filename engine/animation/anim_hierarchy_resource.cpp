/*
 * Turns the two stream parts of a blend graph into tables that are read in place. The holder takes
 * the strings as part 0 and then the structure as part 1; finalising part 1 hands both to
 * AnimHierFixUp, which checks sizes, indices and names before it writes a pointer or a symbol. On
 * success the header owns the structure until AnimHierUnload gives it back; on refusal the holder
 * frees it. The strings are freed in both cases. The fixed-up mark decides whether a header's
 * pointers may be followed.
 */
#include "engine/animation/anim_hierarchy_resource.h"

#include <cstring>
#include <new>

#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_resource_parts.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/text/symbol.h"

namespace {

using anim_parts::Align4;
using anim_parts::ReleaseSymbolField;
using anim_parts::Take;

// The places of a structure part's tables, found by walking it from its
// start.
struct HierLayout {
  // Byte offsets from the start of the structure part. The node table needs none, as it sits at 0,
  // and the mask words lie between the switch table and the links.
  uint64_t switches = 0, links = 0, extraLinks = 0;
};

// Reads a record by offset because the walk and the checks run before the header's switches
// pointer is set.
const omAnimHierSwitch* SwitchAt(const uint8_t* s, const HierLayout& l, uint32_t i) {
  return reinterpret_cast<const omAnimHierSwitch*>(s + l.switches + uint64_t{i} * sizeof(omAnimHierSwitch));
}

// Moves one cursor over the tables in their stored order and fails at the first that runs past the
// part. With 3 nodes, 1 switch holding 2 mask words and 2 links, the switches start at 36, the
// mask words at 56, the links at 64 and the extra links at 80.
bool WalkHierarchy(const omAnimHierData& d, const uint8_t* s, uint32_t bytes, HierLayout* out, std::string* reason) {
  uint64_t c = 0;
  if (!Take(&c, d.nodeCount, sizeof(omAnimHierNode), bytes)) return *reason = "node records", false;
  c = Align4(c);
  out->switches = c;
  if (!Take(&c, d.switchCount, sizeof(omAnimHierSwitch), bytes)) return *reason = "switch records", false;
  for (uint32_t i = 0; i < d.switchCount; ++i) {
    // The records may be read here only because the whole switch table was found to fit just
    // above. Each count is added in turn, since the mask words of all switches follow one another.
    if (!Take(&c, SwitchAt(s, *out, i)->maskWordCount, 4, bytes)) return *reason = "switch mask words", false;
  }
  out->links = c;
  if (!Take(&c, d.linkCount, sizeof(omAnimHierLink), bytes)) return *reason = "links", false;
  out->extraLinks = c;
  if (!Take(&c, d.extraLinkCount, sizeof(omAnimHierExtraLink), bytes)) return *reason = "extra links", false;
  return true;
}

// Every index the build follows must name an entry of its table.
bool IndicesFit(const omAnimHierData& d, const uint8_t* s, const HierLayout& l, std::string* reason) {
  const uint32_t n = d.nodeCount;
  // This also refuses a hierarchy without nodes, because no index is below 0; the build can
  // therefore take its root from the node list without a test.
  if (d.rootIndex >= n) {
    *reason = "the root index " + std::to_string(d.rootIndex) + " is not below the node count " + std::to_string(n);
    return false;
  }
  const auto* nodes = reinterpret_cast<const omAnimHierNode*>(s);
  for (uint32_t i = 0; i < n; ++i) {
    // The switch index is checked for switch nodes alone. Other kinds may hold any value there, as
    // the build does not read it for them.
    if (nodes[i].kind == kAnimSwitchNode && nodes[i].switchIndex >= d.switchCount) {
      *reason = "node " + std::to_string(i) + " names switch " + std::to_string(nodes[i].switchIndex) + " of " +
                std::to_string(d.switchCount);
      return false;
    }
  }
  const auto* links = reinterpret_cast<const omAnimHierLink*>(s + l.links);
  for (uint32_t i = 0; i < d.linkCount; ++i) {
    if (links[i].parent >= n || links[i].child >= n) {
      *reason = "link " + std::to_string(i) + " names a node past the " + std::to_string(n) + " nodes";
      return false;
    }
  }
  const auto* extras = reinterpret_cast<const omAnimHierExtraLink*>(s + l.extraLinks);
  for (uint32_t i = 0; i < d.extraLinkCount; ++i) {
    // Both ends are checked whatever the node's kind, because the build looks both up before it
    // asks for the kind.
    if (extras[i].node >= n || extras[i].other >= n) {
      *reason = "extra link " + std::to_string(i) + " names a node past the " + std::to_string(n) + " nodes";
      return false;
    }
  }
  return true;
}

}  // namespace

// Works in two stages: first every check, against the header's counts and the raw part, then the
// writes. Keep new checks above the writes, or a refusal would leave a half-changed header behind.
bool AnimHierFixUp(omAnimHierData* d, uint8_t* structure, uint32_t bytes, const char* strings, uint32_t stringBytes,
                   std::string* reason) {
  if (d == nullptr || structure == nullptr) {
    *reason = "no structure part";
    return false;
  }
  if (strings == nullptr) {
    *reason = "the strings part was not loaded";
    return false;
  }
  HierLayout l;
  std::string why;
  if (!WalkHierarchy(*d, structure, bytes, &l, &why)) {
    *reason = "the " + why + " do not fit the structure part of " + std::to_string(bytes) + " bytes";
    return false;
  }
  if (!IndicesFit(*d, structure, l, reason)) return false;
  // The names follow one another: one per node, then one per named switch.
  uint64_t nameCount = d->nodeCount;
  // A switch adds a name only when hasName is set. This count and the interning below must follow
  // the same rule, or later names would land on the wrong records.
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    if (SwitchAt(structure, l, i)->hasName != 0) ++nameCount;
  }
  uint64_t at = 0;
  for (uint64_t i = 0; i < nameCount; ++i) {
    // The search is bounded by the bytes left, and a start at or past the end counts as no
    // terminator. With the 5 bytes of "ab" and "c", each with its NUL, names start at 0 and 3, and
    // a third would start at 5 and be refused. Bytes after the last name are ignored.
    const void* end = at < stringBytes ? std::memchr(strings + at, 0, stringBytes - at) : nullptr;
    if (end == nullptr) {
      *reason = "name " + std::to_string(i) + " does not end inside the strings part of " +
                std::to_string(stringBytes) + " bytes";
      return false;
    }
    at = static_cast<uint64_t>(static_cast<const char*>(end) - strings) + 1;
  }

  // Checked: point the tables at their records.
  auto place = [structure](uint32_t count, uint64_t offset) { return count != 0 ? structure + offset : nullptr; };
  // An empty table gets a null pointer, not the offset where the next table starts.
  d->switches = reinterpret_cast<omAnimHierSwitch*>(place(d->switchCount, l.switches));
  d->links = reinterpret_cast<omAnimHierLink*>(place(d->linkCount, l.links));
  d->extraLinks = reinterpret_cast<omAnimHierExtraLink*>(place(d->extraLinkCount, l.extraLinks));
  // The mask words begin right after the last switch record and are dealt out in switch order, the
  // same order in which the walk counted them.
  uint8_t* words = structure + l.switches + uint64_t{d->switchCount} * sizeof(omAnimHierSwitch);
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    omAnimHierSwitch& record = d->switches.Get()[i];
    record.maskWords = record.maskWordCount != 0 ? reinterpret_cast<uint32_t*>(words) : nullptr;
    words += uint64_t{record.maskWordCount} * 4;
    // A switch without a name reads as the empty symbol, whatever was stored.
    if (record.hasName == 0) record.switchName = 0;
  }

  // The symbol fields of a freshly read part hold whatever the file stored
  // there, never a reference of ours: they are overwritten, not released.
  oSymbolTable* table = oSymbolTable::Global();
  // The text cursor runs on through all names, so the calls to intern must keep the stored order:
  // nodes first, then the named switches. The plain strlen stays inside the part because each of
  // these names was found to end there.
  const char* text = strings;
  auto intern = [&](uint16_t* field) {
    *field = table != nullptr ? table->Intern(text, table->Hash(text), false) : oSymbolTable::kInvalidSymbol;
    text += std::strlen(text) + 1;
  };
  auto* nodes = reinterpret_cast<omAnimHierNode*>(structure);
  // One lock covers the whole batch of names; without a symbol table every name becomes the
  // invalid symbol.
  if (table != nullptr) table->Lock();
  for (uint32_t i = 0; i < d->nodeCount; ++i) intern(&nodes[i].name);
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    if (d->switches.Get()[i].hasName != 0) intern(&d->switches.Get()[i].switchName);
  }
  if (table != nullptr) table->Unlock();
  d->nodes = nodes;
  // Comes last, so the header starts to count as loaded only when its tables and names are
  // complete.
  anim_parts::MarkFixedUp(d, nodes);
  return true;
}

// True between the mark set at the end of AnimHierFixUp and its removal in AnimHierUnload. The
// header's own node pointer takes part in the test, so it must not be changed in between.
bool AnimHierIsLoaded(const omAnimHierData* d) { return d != nullptr && anim_parts::IsFixedUp(d, d->nodes.Get()); }

void AnimHierUnload(omAnimHierData* d) {
  // Makes a second unload harmless: the first one removed the mark.
  if (d == nullptr || !AnimHierIsLoaded(d)) return;
  anim_parts::MarkFixedUp(d, nullptr);
  // The node table is at the start of the structure part, so its pointer is also the block to
  // free. It is kept here because the header's copy is cleared before the block goes.
  uint8_t* structure = reinterpret_cast<uint8_t*>(d->nodes.Get());
  oSymbolTable* table = oSymbolTable::Global();
  if (table != nullptr) table->Lock();
  for (uint32_t i = 0; i < d->nodeCount; ++i) ReleaseSymbolField(table, &d->nodes.Get()[i].name);
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    omAnimHierSwitch& record = d->switches.Get()[i];
    // Nameless switches were given 0 at fix-up without interning, so they hold no reference to
    // release.
    if (record.hasName != 0) ReleaseSymbolField(table, &record.switchName);
  }
  if (table != nullptr) table->Unlock();
  d->nodes = nullptr;
  d->switches = nullptr;
  d->links = nullptr;
  d->extraLinks = nullptr;
  if (ResourceArena* arena = ResourceArena::Get()) arena->Free(structure);
}

omAnimHierHolder::omAnimHierHolder(omAnimHierData* data, const char* name)
    : data_(data), name_(name != nullptr ? name : "") {}

omAnimHierHolder::~omAnimHierHolder() {
  // Parts read but never consumed by a finished load go back with the holder
  // (the structure with its parts).
  FreeStrings();
}

// Part 0 has to come before part 1: it resets the flag and drops strings left from an earlier
// load. False means that there is no header or arena, the part number is above 1, or the
// allocation failed.
bool omAnimHierHolder::AllocateStep(uint32_t byteCount, uint32_t part) {
  ResourceArena* arena = ResourceArena::Get();
  if (data_ == nullptr || arena == nullptr || part > 1) return false;
  if (part == 0) {
    // A load starts from the header as the file stored it: its flag bit and
    // table pointers are ours to set, not the file's.
    data_->hierFlags &= ~omAnimHierData::kStringsLoaded;
    ForgetStoredPointers();
    FreeStrings();
    const uint8_t* strings = parts_.AllocateStrings(byteCount);
    if (strings == nullptr) return false;
    // Records the strings under the header's address, which is how StringsBytes finds them for the
    // memory report.
    anim_parts::HoldStrings(data_, strings);
    return true;
  }
  ForgetStoredPointers();
  return parts_.AllocateStructure(byteCount) != nullptr;
}

bool omAnimHierHolder::ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) {
  return parts_.Read(reader, byteCount, part);
}

// Finalising part 0 only notes that the strings arrived. The real work waits for part 1, as the
// checks need both parts.
void omAnimHierHolder::FinaliseStep(uint32_t part) {
  if (data_ == nullptr) return;
  if (part == 0) {
    if (parts_.Strings() != nullptr) data_->hierFlags |= omAnimHierData::kStringsLoaded;
    return;
  }
  if (part != 1 || parts_.Structure() == nullptr) return;
  std::string reason;
  // The flag is tested first, so the fix-up is not run without strings. In that case it wrote no
  // reason, and one is supplied below for the log.
  const bool fixed = (data_->hierFlags & omAnimHierData::kStringsLoaded) != 0 &&
                     AnimHierFixUp(data_, parts_.Structure(), parts_.StructureSize(),
                                   reinterpret_cast<const char*>(parts_.Strings()), parts_.StringsSize(), &reason);
  if (!fixed) {
    if (reason.empty()) reason = "the strings part was not loaded";
    AnimLog("BlendHierarchy '%s': %s", name_.c_str(), reason.c_str());
    parts_.FreeStructure();
  } else {
    // The holder must let go here, or it would still own a block that the header's tables point
    // into.
    parts_.GiveStructureAway();  // the header's now
  }
  FreeStrings();
}

void omAnimHierHolder::UnloadStep(uint32_t part) {
  if (data_ == nullptr) return;
  if (part == 0) {
    FreeStrings();
  } else if (part == 1) {
    // The two calls cover different owners: this one frees a structure that the header took over,
    // the next one a structure still held by the loader.
    AnimHierUnload(data_);
    parts_.FreeStructure();
  }
}

uint64_t omAnimHierHolder::StringsBytes(const void* data) { return anim_parts::HeldStringsBytes(data); }

// The flag is cleared even when no strings are held, so a flag value that came with the file does
// not survive. The record is dropped before the block is freed, as it is looked up by the block's
// address.
void omAnimHierHolder::FreeStrings() {
  if (data_ != nullptr) data_->hierFlags &= ~omAnimHierData::kStringsLoaded;
  if (parts_.Strings() == nullptr) return;
  anim_parts::DropStrings(data_, parts_.Strings());
  parts_.FreeStrings();
}

// A header that is already fixed up keeps its pointers, since AnimHierUnload still needs them to
// release the names and free the structure.
void omAnimHierHolder::ForgetStoredPointers() {
  if (AnimHierIsLoaded(data_)) return;
  data_->nodes = nullptr;
  data_->switches = nullptr;
  data_->links = nullptr;
  data_->extraLinks = nullptr;
}

omAnimHierResourceType::omAnimHierResourceType() : ResourceTypeInfo("OMNIX", "BlendHierarchy", 14, "hier") {}

ResourceHandler* omAnimHierResourceType::Create(const char* itemName, void* itemData) {
  // A failed allocation gives a null handler instead of an exception.
  return new (std::nothrow) omAnimHierHolder(static_cast<omAnimHierData*>(itemData), itemName);
}

bool omAnimHierResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  // The 40 is the header's size. The sum is made in 64 bits and capped below, so a huge total
  // reads as the largest 32-bit value and does not wrap to a small one.
  const uint64_t bytes = 40 + omAnimHierHolder::StringsBytes(itemData);
  out[0] = 0;
  out[1] = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return true;
}
