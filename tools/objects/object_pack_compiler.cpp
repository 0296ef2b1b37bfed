/*
 * Compiles XML object sources into one pack. Run walks the roots' children, and a method for each
 * kind lays the record out in an ItemBlock: raw bytes plus lists of the slots that need an
 * address, a factory or an import. Texts and nested blocks mostly wait in a Deferred list until
 * the fixed fields are down, and Drain then appends them. Lay hands the finished blocks to a
 * PackWriter; Run calls it twice, because the symbol set needs the item order that only a built
 * pack reveals. The first refusal leaves its text in error_ and ends the compile.
 */
#include "tools/objects/object_pack_compiler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/activities/state_machine_definition.h"
#include "engine/input/control_code.h"
#include "engine/input/keyboard_device.h"
#include "engine/input/node_definitions.h"
#include "engine/objects/prototype_item.h"
#include "engine/postfx/effect_state.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/paint_job_record.h"
#include "platform/input/sinput_platform.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/xml/xml_document.h"
#include "tools/objects/field_maps.h"
#include "tools/objects/texture_source.h"
#include "tools/packwriter/material_writer.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

// A missing attribute gives an empty string, so callers that test for empty treat missing and
// empty alike. CompileConversationFragment reads its attributes in its own way where the two
// differ.
std::string Attribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}
std::string NameOf(const XmlElementRef& element) { return element.GetName().Text(); }
std::string TextOf(const XmlElementRef& element) { return element.GetText(oStringA()).Text(); }

// Reads a whole number in C notation: base 0 takes "16", "0x10" and "020" as the same value.
// Negative numbers down to -2147483648 are accepted and stored as two's complement, so "-1"
// becomes 0xFFFFFFFF. An empty text, trailing characters or a value above 4294967295 fail and
// leave `out` untouched.
bool ParseU32(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno, and a success does not reset it, so an old value would
  // look like a failure here.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || value < -2147483648LL || value > 4294967295LL) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// One item's block: bytes, the slots written in it (as local relocations
// inside the block) and the factory references of activity blocks.
struct ItemBlock {
  // Whatever points into the block is kept as an offset from its start, because the vector moves
  // its storage as it grows.
  std::vector<uint8_t> bytes;
  // The four bytes of a slot stay zero in `bytes`; Lay makes a relocation from each entry here. A
  // slot that is never listed therefore reads as null, which is how absent texts and empty tables
  // are expressed.
  std::vector<std::pair<uint32_t, uint32_t>> locals;          // slot offset -> target offset
  std::vector<std::pair<uint32_t, std::string>> factoryRefs;  // slot offset -> activity class
  std::vector<std::pair<uint32_t, std::string>> imports;      // slot offset -> imported name

  uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
  void Align(uint32_t alignment) {
    while (bytes.size() % alignment != 0) bytes.push_back(0);
  }
  // Pads first and returns where the data really starts: at size 5 with alignment 4, three zero
  // bytes are added and 8 is returned. Alignment counts from the start of the block.
  uint32_t Append(const void* data, uint32_t count, uint32_t alignment) {
    Align(alignment);
    const uint32_t at = Size();
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return at;
  }
  // Zeroed space on a 4-byte boundary. A count of 0 is allowed and adds at most padding, but the
  // offset returned then names no bytes of its own, so callers test their count before they make a
  // slot to it.
  uint32_t Reserve(uint32_t count) {
    Align(4);
    const uint32_t at = Size();
    bytes.resize(bytes.size() + count, 0);
    return at;
  }
  // Overwrites four bytes that must exist already, from an Append or a Reserve; it does not grow
  // the block.
  void Put32(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
  // The terminating zero is stored too. Texts are not aligned, so whatever follows has to align
  // itself, as Append and Reserve do.
  uint32_t AppendText(const std::string& text) {
    return Append(text.c_str(), static_cast<uint32_t>(text.size() + 1), 1);
  }
  // Notes that the word at `at` points to `target`, both counted from the block's start. Nothing
  // is written into the bytes, so the target's offset has to be final by now.
  void Slot(uint32_t at, uint32_t target) { locals.emplace_back(at, target); }
};

// Work left for after the fields of one level: a text or a nested block
// that a slot names; a block may be written through a field map, and a
// mapped member that repeats leaves all its records in one array.
struct Deferred {
  // Offset of the word that is to name this work. Work collected in WriteMapped starts with 0 here
  // and gets its real offset once the record has a place in the block.
  uint32_t slot;
  bool isText;
  std::string text;
  // The element to write when this is neither a text nor a list of entries; for those two it stays
  // an empty reference.
  XmlElementRef block;
  // The field map to write with. When it is empty the element's own map attribute decides, and
  // without that one too the block is written by WriteFields.
  std::string map = std::string();
  std::vector<XmlElementRef> entries = std::vector<XmlElementRef>();
};

// Serves one Run: the materials, textures, factory classes and prototypes gathered on the way are
// not cleared, so a second Run on the same object would carry them over. `dependencies` has to be
// set before Run. The methods that compile an item share a contract: they are given an empty
// block, so the item's root record starts at offset 0, and on false error_ holds the reason.
class Compiler {
 public:
  // The items of every root, in order, go into one pack. The prototypes
  // of the like roots are not written; a prototype's "like" may name them.
  bool Run(const std::vector<XmlElementRef>& roots, PackWriterOutput& out, std::string* error,
           const std::vector<XmlElementRef>& likeRoots = {});

  // The files the pack names as its dependencies (paths beside it, without
  // ".ovl").
  std::vector<std::string> dependencies;

 private:
  using StateTable = std::map<std::string, uint32_t>;  // state name -> record offset

  // Returns false so that a refusal is a single return statement. Run copies the message out to
  // its caller, which is why messages carry `where`, the kind and name of the item.
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }
  // Writes the fields of element (top level) into block; texts and nested
  // blocks go to later.
  bool WriteFields(const XmlElementRef& element, ItemBlock& block, std::vector<Deferred>& later,
                   const StateTable* states, const std::string& where);
  bool Drain(ItemBlock& block, std::vector<Deferred>& later, const StateTable* states, const std::string& where);
  // A record of the field map's size, its members written by name; their
  // texts and blocks go to later. States name the records of `states`
  // (an activity's record in a machine; none elsewhere).
  // Its own texts and blocks (kOwn*) go to own when given (a record inside
  // another's bytes); else they follow it and its offsets count from it.
  bool WriteMapped(const XmlElementRef& element, const std::string& mapName, ItemBlock& block,
                   std::vector<Deferred>& later, const std::string& where, const StateTable* states = nullptr,
                   std::vector<Deferred>* own = nullptr);
  bool CompilePrototype(const XmlElementRef& element, ItemBlock& block);
  bool CompileMachine(const XmlElementRef& element, ItemBlock& block);
  bool CompileControlGroup(const XmlElementRef& element, ItemBlock& block);
  bool CompileBindings(const XmlElementRef& element, ItemBlock& block);
  bool CompileMaterialParameter(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileGreebleDef(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileCinematic(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileCinematicKey(const XmlElementRef& key, ItemBlock& block, uint32_t at, const std::string& where);
  bool CompileCinematicLighting(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileLensFlareEffect(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileEffectState(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileTactic(const XmlElementRef& element, ItemBlock& block, bool set, const std::string& where);
  bool CompileParticleRuleSet(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileActivityContainer(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileConversationFragment(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompilePaintJob(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  bool CompileDecal(const XmlElementRef& element, ItemBlock& block, const std::string& where);
  // A "FragmentMaterial" into materials_ (the material writer lays it out).
  bool CompileFragmentMaterial(const XmlElementRef& element, const std::string& where);
  // A record of typed words: the fields, padded with zeros to minWords
  // words, then the texts and blocks they name.
  bool CompileRecord(const XmlElementRef& element, ItemBlock& block, uint32_t minWords, const std::string& where);
  // A control code by its display name (keys named from the US layout) or
  // as a number.
  bool CodeOf(const std::string& text, uint32_t* code);

  std::string error_;
  // The prototypes a "like" may name, by name: the like roots' and each
  // source's as it is compiled.
  std::map<std::string, XmlElementRef> likeable_;
  // Materials do not become items of their own in Run; they wait here until Lay adds them behind
  // the items.
  std::vector<MaterialWriterDesc> materials_;
  // Textures made up at build time, with the source each came from.
  std::vector<TextureWriterDesc> textures_;
  // Parallel to textures_: the two are pushed and erased together, so that one index fits both.
  std::vector<size_t> textureSources_;
  // Each factory class once, in the order of first use. Run appends an item without bytes for
  // each, and Lay resolves the blocks' factory references against those items by class name.
  std::vector<std::string> factoryClasses_;
  std::unique_ptr<sinput::Platform> layouts_;  // the US layout that names keys
};

// Writes an element's children in document order, each aligned to its width, so the source itself
// decides the layout: a <U8> followed by a <U32> has three bytes of padding between. A <Text> or
// <Block> leaves a zero word and an entry in `later`, since its bytes would otherwise land in the
// middle of the record; the caller has to see that `later` reaches Drain. With null `states` a
// <State> is refused as an unknown field.
bool Compiler::WriteFields(const XmlElementRef& element, ItemBlock& block, std::vector<Deferred>& later,
                           const StateTable* states, const std::string& where) {
  const uint32_t count = element.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef field = element.GetChild(i);
    const std::string kind = NameOf(field);
    const std::string text = TextOf(field);
    uint32_t value = 0;
    if (kind == "U8" || kind == "U16" || kind == "U32" || kind == "I32") {
      if (!ParseU32(text, &value)) return Fail(where + ": <" + kind + "> '" + text + "' is not a number");
      const uint32_t width = kind == "U8" ? 1 : kind == "U16" ? 2 : 4;
      // Tested on the unsigned value, so both 256 and -1 are refused for a <U8>: -1 arrives as
      // 0xFFFFFFFF, and shifted right by 8 it is still 0xFFFFFF. A negative number thus fits only
      // the 32-bit kinds.
      if (width < 4 && value >> (8 * width) != 0) return Fail(where + ": <" + kind + "> '" + text + "' is too large");
      // Takes the first `width` bytes of the word, which are its low bytes on a little-endian
      // machine.
      block.Append(&value, width, width);
    } else if (kind == "F32") {
      char* end = nullptr;
      const float number = std::strtof(text.c_str(), &end);
      if (text.empty() || end == nullptr || *end != '\0') return Fail(where + ": <F32> '" + text + "' is not a number");
      block.Append(&number, 4, 4);
    } else if (kind == "F64") {
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      if (text.empty() || end == nullptr || *end != '\0') return Fail(where + ": <F64> '" + text + "' is not a number");
      // Eight bytes, but aligned to 4 only: an <F64> after a single <U32> starts at offset 4, not
      // 8.
      block.Append(&number, 8, 4);
    } else if (kind == "Chars") {
      // The characters go straight into the record, with their end, where <Text> would store a
      // slot to them. The next field pads itself: after "abc" and its zero a <U32> needs no
      // padding, after "abcd" it needs three bytes.
      block.AppendText(text);
    } else if (kind == "Code") {
      if (!CodeOf(text, &value)) return Fail(where + ": <Code> '" + text + "' names no control");
      block.Append(&value, 4, 4);
    } else if (kind == "ItemKey") {
      if (text.empty()) return Fail(where + ": <ItemKey> names no item");
      // Only the key computed from the name is stored; whether an item of that name exists is not
      // looked up here.
      value = ItemKeyOfName(text.c_str());
      block.Append(&value, 4, 4);
    } else if (kind == "Null") {
      block.Append(&value, 4, 4);
    } else if (kind == "Text") {
      const uint32_t slot = block.Append(&value, 4, 4);
      later.push_back({slot, true, text, XmlElementRef()});
    } else if (kind == "Block") {
      const uint32_t slot = block.Append(&value, 4, 4);
      later.push_back({slot, false, std::string(), field});
    } else if (kind == "State" && states != nullptr) {
      // No deferring is needed for states: their records were reserved before any fields were
      // written, so the offsets in the table are final and the slot can be linked at once.
      auto it = states->find(text);
      if (it == states->end()) return Fail(where + ": no state '" + text + "'");
      const uint32_t slot = block.Append(&value, 4, 4);
      block.Slot(slot, it->second);
    } else {
      return Fail(where + ": unknown field <" + kind + ">");
    }
  }
  return true;
}

// Builds the record in a buffer first, since members may come in any order and are placed by the
// map's offsets. Then it is appended, its inline records follow, and the offsets noted in
// `pending` and `owned` become slots by adding `at`. Ordinary texts and blocks go to `later` and
// end as relocated slots; own ones are written right here and end as plain distances from the
// outermost record. The method calls itself for inline members and own blocks and passes its queue
// along.
bool Compiler::WriteMapped(const XmlElementRef& element, const std::string& mapName, ItemBlock& block,
                           std::vector<Deferred>& later, const std::string& where, const StateTable* states,
                           std::vector<Deferred>* own) {
  const FieldMap* map = FindFieldMap(mapName);
  if (map == nullptr) return Fail(where + ": no field map '" + mapName + "'");
  // A member the source leaves out keeps its preset word, or zero where the map has no preset; a
  // member that is given overwrites it.
  std::vector<uint8_t> record(map->bytes, 0);
  for (const auto& [offset, bits] : map->presets) std::memcpy(record.data() + offset, &bits, 4);
  struct Pending {
    uint32_t offset;
    Deferred work;
  };
  // Offsets in here count from the record, because its place in the block is not known until it is
  // appended.
  std::vector<Pending> pending;                           // slots inside the record
  std::vector<std::pair<uint32_t, uint32_t>> stateSlots;  // {offset, state record}
  // For a repeated member, the index in `pending` of the work that gathers its entries, by member
  // name.
  std::map<std::string, size_t> repeated;
  std::vector<Pending> owned;  // written inside the outermost record
  std::map<std::string, size_t> ownRepeated;
  // The inline members by field, in the order they come.
  std::map<const MappedField*, std::vector<XmlElementRef>> inline_;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef member = element.GetChild(i);
    const std::string name = NameOf(member);
    const std::string text = TextOf(member);
    const MappedField* field = map->Find(name);
    if (field == nullptr) return Fail(where + ": " + mapName + " has no member <" + name + ">");
    uint32_t bits = 0;
    switch (field->kind) {
      case MappedKind::kF32: {
        char* end = nullptr;
        const float number = std::strtof(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0') {
          return Fail(where + ": <" + name + "> '" + text + "' is not a number");
        }
        std::memcpy(&bits, &number, 4);
        break;
      }
      case MappedKind::kItemKey:
        if (text.empty()) return Fail(where + ": <" + name + "> names no item");
        bits = ItemKeyOfName(text.c_str());
        break;
      case MappedKind::kU32:
      case MappedKind::kU16:
      case MappedKind::kU8:
        if (!ParseU32(text, &bits)) return Fail(where + ": <" + name + "> '" + text + "' is not a number");
        if ((field->kind == MappedKind::kU16 && bits > 0xFFFFu) || (field->kind == MappedKind::kU8 && bits > 0xFFu)) {
          return Fail(where + ": <" + name + "> '" + text + "' is too large");
        }
        break;
      case MappedKind::kText:
        pending.push_back({field->offset, {0, true, text, XmlElementRef()}});
        continue;
      case MappedKind::kBlock:
        pending.push_back({field->offset, {0, false, std::string(), member, field->subMap}});
        continue;
      case MappedKind::kEntries: {
        // The first occurrence opens one deferred array, the others join it, and the count word is
        // rewritten each time. Three members of one name give a single slot and a count of 3. With
        // none, slot and count keep what the zeroed record and its presets hold.
        auto [it, first] = repeated.emplace(name, pending.size());
        if (first) pending.push_back({field->offset, {0, false, std::string(), XmlElementRef(), field->subMap}});
        pending[it->second].work.entries.push_back(member);
        const auto count = static_cast<uint32_t>(pending[it->second].work.entries.size());
        std::memcpy(record.data() + field->countOffset, &count, 4);
        continue;
      }
      case MappedKind::kState: {
        // A state can be named only while CompileMachine passes its table along. The link itself
        // waits until the record has its offset in the block.
        if (states == nullptr) return Fail(where + ": <" + name + "> names a state outside a state machine");
        const auto found = states->find(text);
        if (found == states->end()) return Fail(where + ": <" + name + "> names no state '" + text + "'");
        stateSlots.emplace_back(field->offset, found->second);
        continue;
      }
      case MappedKind::kOwnText:
        owned.push_back({field->offset, {0, true, text, XmlElementRef()}});
        continue;
      case MappedKind::kOwnBlock:
        owned.push_back({field->offset, {0, false, std::string(), member, field->subMap}});
        continue;
      case MappedKind::kOwnEntries: {
        // Works as for kEntries, except that the array goes among the bytes of the outermost
        // record and the word naming it becomes a distance instead of a relocated slot.
        auto [it, first] = ownRepeated.emplace(name, owned.size());
        if (first) owned.push_back({field->offset, {0, false, std::string(), XmlElementRef(), field->subMap}});
        owned[it->second].work.entries.push_back(member);
        const auto count = static_cast<uint32_t>(owned[it->second].work.entries.size());
        std::memcpy(record.data() + field->countOffset, &count, 4);
        continue;
      }
      case MappedKind::kInline: {
        // Inline records get no slot at all: only their number is stored, and they are appended
        // behind this record.
        std::vector<XmlElementRef>& members = inline_[field];
        members.push_back(member);
        const auto count = static_cast<uint32_t>(members.size());
        std::memcpy(record.data() + field->countOffset, &count, 4);
        continue;
      }
    }
    // Four bytes for all kinds that reach this line except the two narrow ones, whose range was
    // checked above. As in WriteFields, the copy takes the word's first bytes.
    const uint32_t width = field->kind == MappedKind::kU8 ? 1 : field->kind == MappedKind::kU16 ? 2 : 4;
    std::memcpy(record.data() + field->offset, &bits, width);
  }
  // From here on the record has its place: a member at offset 12 of a record placed at 100 is the
  // block's word 112.
  const uint32_t at = block.Append(record.data(), static_cast<uint32_t>(record.size()), 4);
  for (const auto& [offset, state] : stateSlots) block.Slot(at + offset, state);
  std::vector<Deferred> rootOwn;
  // An inner record adds its own texts and blocks to the outermost record's queue. Only the
  // outermost one has a queue of its own and empties it below.
  std::vector<Deferred>& queue = own != nullptr ? *own : rootOwn;
  // Goes through the map's fields and not the document, so groups of inline records come in the
  // map's order, and only records of one field keep document order. The lookup compares addresses,
  // so Find has to return elements of map->fields itself.
  for (const MappedField& field : map->fields) {
    auto found = inline_.find(&field);
    if (found == inline_.end()) continue;
    for (const XmlElementRef& member : found->second) {
      if (!WriteMapped(member, field.subMap, block, later, where, states, &queue)) return false;
    }
  }
  for (Pending& p : pending) {
    p.work.slot = at + p.offset;
    later.push_back(std::move(p.work));
  }
  for (Pending& p : owned) {
    p.work.slot = at + p.offset;
    queue.push_back(std::move(p.work));
  }
  // An inner record stops here; its queued work is written by the outermost call, after all
  // records of the same table are down.
  if (own != nullptr) return true;
  // The outermost record: its own texts and blocks, and theirs in turn,
  // follow it; a table's records stay together, theirs after them.
  for (size_t i = 0; i < queue.size(); ++i) {
    // A copy, because the calls below may add to the queue and move its storage. Work they add is
    // reached by this same loop, as the size is read anew on each turn.
    const Deferred work = queue[i];
    uint32_t target;
    if (work.isText) {
      target = block.AppendText(work.text);
    } else {
      block.Align(4);
      target = block.Size();
      if (!work.entries.empty()) {
        for (const XmlElementRef& entry : work.entries) {
          if (!WriteMapped(entry, work.map, block, later, where, states, &queue)) return false;
        }
      } else if (const std::string sub = work.map.empty() ? Attribute(work.block, "map") : work.map; !sub.empty()) {
        if (!WriteMapped(work.block, sub, block, later, where, states, &queue)) return false;
      } else if (!WriteFields(work.block, block, later, states, where)) {
        return false;
      }
    }
    // A number is stored and no relocation made: with the outermost record at 100 and a text at
    // 180, the word becomes 80. The slot itself may lie in an inner record; the distance still
    // counts from the outermost one.
    block.Put32(work.slot, target - at);
  }
  // Reached for the outermost record only, so the size covers the record, its inline records and
  // the own texts and blocks behind them. Work put into `later` is written afterwards and does not
  // count.
  if (map->bytesWord != FieldMap::kNoBytesWord) block.Put32(at + map->bytesWord, block.Size() - at);
  return true;
}

// Writes the waiting texts and blocks one after another and links each to its slot. What a block
// defers in turn joins the end of the list, so nesting is worked off breadth first by this one
// loop and the fields of a block are not split by its texts. It must run after the last fixed
// field, since it appends at the current end of the block. On success `later` is empty.
bool Compiler::Drain(ItemBlock& block, std::vector<Deferred>& later, const StateTable* states,
                     const std::string& where) {
  for (size_t i = 0; i < later.size(); ++i) {
    // A copy, because the inserts below may move the list's storage while this work is still in
    // use.
    Deferred work = later[i];
    uint32_t target;
    if (work.isText) {
      target = block.AppendText(work.text);
    } else if (!work.entries.empty()) {
      // The slot names the first record and the others follow in document order. Their count is
      // already in the record that holds the slot, put there by WriteMapped.
      block.Align(4);
      target = block.Size();
      std::vector<Deferred> nested;
      for (const XmlElementRef& entry : work.entries) {
        if (!WriteMapped(entry, work.map, block, nested, where, states)) return false;
      }
      later.insert(later.end(), nested.begin(), nested.end());
    } else if (const std::string map = work.map.empty() ? Attribute(work.block, "map") : work.map; !map.empty()) {
      // Aligned before the offset is taken; otherwise the slot would name the padding in front of
      // the record.
      block.Align(4);
      target = block.Size();
      std::vector<Deferred> nested;
      if (!WriteMapped(work.block, map, block, nested, where, states)) return false;
      later.insert(later.end(), nested.begin(), nested.end());
    } else {
      block.Align(4);
      target = block.Size();
      std::vector<Deferred> nested;
      if (!WriteFields(work.block, block, nested, states, where)) return false;
      if (block.Size() == target) block.Reserve(4);  // an empty block still names bytes of its own
      later.insert(later.end(), nested.begin(), nested.end());
    }
    // Made after the work is written but with the offset taken before it, so the slot points to
    // the start and not the end.
    block.Slot(work.slot, target);
  }
  later.clear();
  return true;
}

// Pads before draining, so that texts and blocks start behind the full record: with minWords 9 and
// 20 bytes of fields, 16 zero bytes are added and the first text begins at 36. Fields longer than
// the minimum are kept as they are. No state table is passed, so fields and members that name
// states are refused.
bool Compiler::CompileRecord(const XmlElementRef& element, ItemBlock& block, uint32_t minWords,
                             const std::string& where) {
  std::vector<Deferred> later;
  if (const std::string map = Attribute(element, "map"); !map.empty()) {
    if (!WriteMapped(element, map, block, later, where)) return false;
  } else if (!WriteFields(element, block, later, nullptr, where)) {
    return false;
  }
  block.Align(4);
  if (block.Size() < minWords * 4) block.Reserve(minWords * 4 - block.Size());
  return Drain(block, later, nullptr, where);
}

// Layout: the PrototypeItemData header at offset 0; the component table, 16 bytes each {key, class
// name slot, data slot, data size}; the set-up table, 12 bytes each {key, data slot, data size};
// the data of both; and last the work still deferred. Both tables are reserved whole before any
// data, because data may have any length. Inherited components are taken as XML elements and
// compiled afresh, so the item does not depend on the prototype it is like.
bool Compiler::CompilePrototype(const XmlElementRef& element, ItemBlock& block) {
  const std::string name = Attribute(element, "name");
  const std::string where = "Prototype '" + name + "'";
  std::vector<XmlElementRef> components, setups;
  // A prototype like another starts from the other's components and
  // set-ups (its own like followed first); a component of its own takes
  // the place of the one of the same class or key, else follows them.
  std::vector<XmlElementRef> chain = {element};
  // Walks from this prototype to its ancestors. Run registers a prototype only after compiling it,
  // so among the sources a like finds earlier ones only. Eight steps are allowed and a ninth is
  // refused, which also ends a cycle among the like roots.
  for (std::string like = Attribute(element, "like"); !like.empty(); like = Attribute(chain.back(), "like")) {
    const auto found = likeable_.find(like);
    if (found == likeable_.end()) return Fail(where + ": like '" + like + "', which is no prototype before it");
    if (chain.size() > 8) return Fail(where + ": like '" + like + "' goes round or deeper than 8");
    chain.push_back(found->second);
  }
  // `a` is the inherited component. If it has a class, only classes are compared; without one the
  // key texts are compared as written, so "16" and "0x10" count as different keys.
  const auto sameComponent = [](const XmlElementRef& a, const XmlElementRef& b) {
    const std::string classA = Attribute(a, "class"), keyA = Attribute(a, "key");
    return classA.empty() ? !keyA.empty() && keyA == Attribute(b, "key") : classA == Attribute(b, "class");
  };
  // The oldest ancestor comes first, so that each nearer level can replace what the farther ones
  // gave.
  for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
    // Only what the levels before this one gave is replaced, each once: a
    // level's own components of one class all stay.
    const size_t inherited = components.size();
    // Example: with A, B, A inherited, a level that holds A, A, A puts its first two in the places
    // of the inherited A's and adds the third at the end, giving A, B, A, A.
    std::vector<bool> replaced(inherited, false);
    for (uint32_t i = 0; i < level->CountChildren(nullptr); ++i) {
      const XmlElementRef child = level->GetChild(i);
      const std::string kind = NameOf(child);
      if (kind == "Component") {
        size_t same = 0;
        while (same < inherited && (replaced[same] || !sameComponent(components[same], child))) ++same;
        if (same < inherited) {
          components[same] = child;
          replaced[same] = true;
        } else {
          components.push_back(child);
        }
      } else if (kind == "Setup") {
        // Set-ups are added and never replaced, so the inherited ones stay and come before the
        // prototype's own.
        setups.push_back(child);
      } else {
        return Fail(where + ": unknown element <" + kind + ">");
      }
    }
  }
  // The role values come from this prototype's own attributes and are not taken over from the one
  // it is like. Left out, each is 1.
  uint32_t roleThird = 1, roleOther = 1;
  const std::string third = Attribute(element, "roleThird"), other = Attribute(element, "roleOther");
  if ((!third.empty() && !ParseU32(third, &roleThird)) || (!other.empty() && !ParseU32(other, &roleOther))) {
    return Fail(where + ": a role value is not a number");
  }
  block.Reserve(sizeof(PrototypeItemData));
  // 0 can stand for "no table" because the header occupies the start of the block, so no table can
  // begin there.
  const uint32_t componentTable = components.empty() ? 0 : block.Reserve(16 * components.size());
  const uint32_t setupTable = setups.empty() ? 0 : block.Reserve(12 * setups.size());
  std::vector<Deferred> later;
  const uint32_t nameSlot = 0;
  // The header's first word names the prototype. Being first in the list, its text is also the
  // first thing the final Drain appends.
  later.push_back({nameSlot, true, name, XmlElementRef()});
  block.Put32(4, roleThird);
  block.Put32(8, roleOther);
  block.Put32(12, static_cast<uint32_t>(components.size()));
  if (componentTable != 0) block.Slot(16, componentTable);
  block.Put32(20, static_cast<uint32_t>(setups.size()));
  if (setupTable != 0) block.Slot(24, setupTable);
  for (size_t i = 0; i < components.size(); ++i) {
    const XmlElementRef& component = components[i];
    const uint32_t record = componentTable + 16 * static_cast<uint32_t>(i);
    const std::string className = Attribute(component, "class");
    const std::string keyText = Attribute(component, "key");
    uint32_t key = 0;
    // A key may be left out when there is a class. A key given as 0 counts as none, so it needs a
    // class beside it.
    if (!keyText.empty() && !ParseU32(keyText, &key)) return Fail(where + ": component key '" + keyText + "'");
    if (className.empty() && key == 0) return Fail(where + ": a component has neither class nor key");
    block.Put32(record, key);
    if (!className.empty()) later.push_back({record + 4, true, className, XmlElementRef()});
    block.Align(4);
    const uint32_t data = block.Size();
    // A component whose data a field map names is written by member name.
    // With inside="1" its texts and blocks follow its fields within its own
    // bytes, so that the component can check every slot against its data.
    const bool inside = Attribute(component, "inside") == "1";
    // With `inside`, deferred work is drained before the size is taken. A component of one <U32>
    // and one <Text> "abc" then has 8 + 4 = 12 bytes; without it the size is 8, and the text goes
    // to the end of the item.
    std::vector<Deferred> own;
    std::vector<Deferred>& deferred = inside ? own : later;
    if (const std::string map = Attribute(component, "map"); !map.empty()) {
      if (!WriteMapped(component, map, block, deferred, where + " component " + className)) return false;
    } else if (!WriteFields(component, block, deferred, nullptr, where + " component " + className)) {
      return false;
    }
    // Has nothing to do for a component without inside="1", whose work went to `later`.
    if (!Drain(block, own, nullptr, where + " component " + className)) return false;
    const uint32_t bytes = block.Size() - data;
    // A component that writes no bytes keeps a null data slot and a size of 0, so a reader can
    // tell it from one with data.
    if (bytes != 0) block.Slot(record + 8, data);
    block.Put32(record + 12, bytes);
  }
  for (size_t i = 0; i < setups.size(); ++i) {
    const XmlElementRef& setup = setups[i];
    const uint32_t record = setupTable + 12 * static_cast<uint32_t>(i);
    uint32_t key = 0;
    const std::string keyText = Attribute(setup, "key");
    const std::string typeName = Attribute(setup, "type");
    // The type name wins over a key. With neither, the empty key text does not parse and the
    // prototype is refused.
    if (!typeName.empty())
      key = ClassKeyOf(typeName.c_str());
    else if (!ParseU32(keyText, &key))
      return Fail(where + ": set-up key '" + keyText + "'");
    block.Put32(record, key);
    block.Align(4);
    const uint32_t data = block.Size();
    // A set-up record's texts and blocks follow it within its own bytes, so
    // that its applier can check every slot against the record.
    std::vector<Deferred> own;
    if (!WriteFields(setup, block, own, nullptr, where + " set-up")) return false;
    // Drained at once, before the next set-up starts, so that the size taken below includes the
    // texts and blocks.
    if (!Drain(block, own, nullptr, where + " set-up")) return false;
    const uint32_t bytes = block.Size() - data;
    if (bytes != 0) block.Slot(record + 4, data);
    block.Put32(record + 8, bytes);
  }
  return Drain(block, later, nullptr, where);
}

// Layout: the definition header, the state table, the transition table, then each state's activity
// list with its definitions, the data of the transitions, and last the deferred texts and blocks.
// The state table is reserved and its names are entered before any activity is written, so that
// activities, next links and transitions can name states that come later in the source.
bool Compiler::CompileMachine(const XmlElementRef& element, ItemBlock& block) {
  const std::string name = Attribute(element, "name");
  const std::string where = "StateMachine '" + name + "'";
  std::vector<XmlElementRef> states, transitions;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    const std::string kind = NameOf(child);
    if (kind == "State")
      states.push_back(child);
    else if (kind == "Transition")
      transitions.push_back(child);
    else
      return Fail(where + ": unknown element <" + kind + ">");
  }
  block.Reserve(sizeof(StateMachineDefinition));
  // Reserved by sizeof but addressed below as 20 bytes a record, so StateRecord has to stay at 20
  // bytes; the same holds for TransitionRecord.
  const uint32_t stateTable = states.empty() ? 0 : block.Reserve(sizeof(StateRecord) * states.size());
  const uint32_t transitionTable =
      transitions.empty() ? 0 : block.Reserve(sizeof(TransitionRecord) * transitions.size());
  block.Put32(0, StateMachineDefinition::kLoaded);
  block.Put32(4, static_cast<uint32_t>(states.size()));
  if (stateTable != 0) block.Slot(8, stateTable);
  block.Put32(12, static_cast<uint32_t>(transitions.size()));
  if (transitionTable != 0) block.Slot(16, transitionTable);
  StateTable table;
  for (size_t i = 0; i < states.size(); ++i) {
    const std::string stateName = Attribute(states[i], "name");
    // emplace refuses a name that is already there, so one test covers missing and repeated names.
    // The value stored is the offset of the state's record: 20 bytes after the table's start for
    // the second state.
    if (stateName.empty() || !table.emplace(stateName, stateTable + 20 * static_cast<uint32_t>(i)).second) {
      return Fail(where + ": a state without a name or named twice ('" + stateName + "')");
    }
  }
  std::vector<Deferred> later;
  for (size_t i = 0; i < states.size(); ++i) {
    const XmlElementRef& state = states[i];
    const uint32_t record = stateTable + 20 * static_cast<uint32_t>(i);
    const std::string stateName = Attribute(state, "name");
    const std::string next = Attribute(state, "next");
    // State record: a key made from the name at 0, the name slot at 4, the activity list slot at
    // 8, the activity count at 12 and the next state's slot at 16. Without a next attribute that
    // last slot stays null.
    block.Put32(record, ClassKeyOf(stateName.c_str()));
    later.push_back({record + 4, true, stateName, XmlElementRef()});
    if (!next.empty()) {
      auto it = table.find(next);
      if (it == table.end()) return Fail(where + ": state '" + stateName + "' names no state '" + next + "'");
      block.Slot(record + 16, it->second);
    }
    std::vector<XmlElementRef> activities;
    for (uint32_t a = 0; a < state.CountChildren(nullptr); ++a) {
      const XmlElementRef child = state.GetChild(a);
      if (NameOf(child) != "Activity") return Fail(where + ": unknown element <" + NameOf(child) + "> in a state");
      activities.push_back(child);
    }
    block.Put32(record + 12, static_cast<uint32_t>(activities.size()));
    // The count of 0 is already written and the list slot stays null, so there is nothing more to
    // do for this state.
    if (activities.empty()) continue;
    // Two words for each activity: the slot to its definition and the definition's length in
    // words. The list is reserved before the definitions, as their lengths are not known yet.
    const uint32_t entries = block.Reserve(8 * activities.size());
    block.Slot(record + 8, entries);
    for (size_t a = 0; a < activities.size(); ++a) {
      const std::string className = Attribute(activities[a], "class");
      if (className.empty()) return Fail(where + ": an activity of state '" + stateName + "' has no class");
      // The first word of a definition is kept for the class's factory. It stays zero here; Lay
      // turns the noted reference into a symbol relocation. The fields follow at offset 4 of the
      // definition.
      const uint32_t first = block.Reserve(4);
      block.factoryRefs.emplace_back(first, className);
      // Parameters a field map names are written by member name.
      if (const std::string map = Attribute(activities[a], "map"); !map.empty()) {
        if (!WriteMapped(activities[a], map, block, later, where + " state " + stateName, &table)) return false;
      } else if (!WriteFields(activities[a], block, later, &table, where + " state " + stateName)) {
        return false;
      }
      block.Align(4);
      block.Slot(entries + 8 * static_cast<uint32_t>(a), first);
      // The length counts the factory word and the final padding, but not texts and blocks, which
      // are still deferred: two <U32> fields give 3.
      block.Put32(entries + 8 * static_cast<uint32_t>(a) + 4, (block.Size() - first) / 4);
      bool known = false;
      for (const std::string& c : factoryClasses_) known = known || c == className;
      // Kept free of repeats, because each entry becomes one factory item, and activities of the
      // same class share it.
      if (!known) factoryClasses_.push_back(className);
    }
  }
  for (size_t i = 0; i < transitions.size(); ++i) {
    const XmlElementRef& transition = transitions[i];
    const uint32_t record = transitionTable + 20 * static_cast<uint32_t>(i);
    // Transition record: the slots of both ends at 0 and 4, the key at 8, the data slot at 12 and
    // the data length in words at 16. An end that is left out keeps a null slot, while one that
    // names an unknown state is refused.
    const std::string ends[2] = {Attribute(transition, "from"), Attribute(transition, "to")};
    for (int e = 0; e < 2; ++e) {
      if (ends[e].empty()) continue;
      auto it = table.find(ends[e]);
      if (it == table.end()) return Fail(where + ": a transition names no state '" + ends[e] + "'");
      block.Slot(record + 4 * e, it->second);
    }
    uint32_t key = 0;
    const std::string className = Attribute(transition, "class");
    // As with set-ups, a class name takes precedence; without it a key is needed, since an empty
    // text does not parse.
    if (!className.empty())
      key = ClassKeyOf(className.c_str());
    else if (!ParseU32(Attribute(transition, "key"), &key))
      return Fail(where + ": a transition has no class or key");
    block.Put32(record + 8, key);
    block.Align(4);
    const uint32_t first = block.Size();
    if (!WriteFields(transition, block, later, &table, where + " transition")) return false;
    if (block.Size() != first) block.Slot(record + 12, first);
    // Rounded up because the padding is added only afterwards: 5 bytes of fields count as 2 words.
    // Without fields the length is 0 and the slot stays null.
    block.Put32(record + 16, (block.Size() - first + 3) / 4);
    block.Align(4);
  }
  // The state table goes along, because deferred blocks may name states just as the records do.
  return Drain(block, later, &table, where);
}

// A number is tried first, so the text "1" is taken as the code 1 and not as the name of a key.
// Only a text that is no number is looked up as a display name. The platform behind the key names
// is created on the first such lookup and kept for the later ones.
bool Compiler::CodeOf(const std::string& text, uint32_t* code) {
  if (ParseU32(text, code)) return true;
  if (layouts_ == nullptr) layouts_ = sinput::CreatePlatform("none", "", "", nullptr);
  LayoutKeyText keys(*layouts_);
  const oStringW name = oStringW::FromUtf8(oStringA(text.c_str()));
  return ControlCode::FindCode(name, code, &keys);
}

// Layout: {node table slot, node count, priority}, a table with one slot for each node, the node
// records, and then the texts and blocks. Each record gets exactly the size that its NodeLayout
// states: longer fields are refused, and a shorter record is filled up with zeros.
bool Compiler::CompileControlGroup(const XmlElementRef& element, ItemBlock& block) {
  const std::string name = Attribute(element, "name");
  const std::string where = "ControlGroup '" + name + "'";
  uint32_t priority = 0;
  const std::string priorityText = Attribute(element, "priority");
  if (!priorityText.empty() && !ParseU32(priorityText, &priority))
    return Fail(where + ": priority '" + priorityText + "'");
  std::vector<XmlElementRef> nodes;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Node") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    nodes.push_back(child);
  }
  block.Reserve(12);
  const uint32_t table = nodes.empty() ? 0 : block.Reserve(4 * static_cast<uint32_t>(nodes.size()));
  if (table != 0) block.Slot(0, table);
  block.Put32(4, static_cast<uint32_t>(nodes.size()));
  block.Put32(8, priority);
  std::vector<Deferred> later;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const XmlElementRef& node = nodes[i];
    const std::string type = Attribute(node, "type");
    const NodeLayout* layout = FindNodeLayout(type.c_str());
    const std::string at = where + " node " + std::to_string(i) + " (" + type + ")";
    if (layout == nullptr) return Fail(at + ": no input node type");
    block.Align(4);
    const uint32_t record = block.Reserve(4);
    // The node's first word is found by name at run time. Unlike an activity in a state machine it
    // adds no factory item to this pack.
    block.imports.emplace_back(record, std::string(layout->typeName) + ":activity");
    block.Slot(table + 4 * static_cast<uint32_t>(i), record);
    const std::string orderText = Attribute(node, "order");
    // Types with an order number hold it as their second word, 0 when the attribute is missing.
    // Other types have no word for it, so giving one is refused instead of being ignored.
    if (layout->hasOrder) {
      uint32_t order = 0;
      if (!orderText.empty() && !ParseU32(orderText, &order)) return Fail(at + ": order '" + orderText + "'");
      block.Append(&order, 4, 4);
    } else if (!orderText.empty()) {
      return Fail(at + ": this type has no order number");
    }
    if (!WriteFields(node, block, later, nullptr, at)) return false;
    // Counts the import word and the order number too, so a record of 16 bytes with an order
    // number has room for 8 bytes of fields. Texts and blocks are still deferred and do not count.
    const uint32_t written = block.Size() - record;
    if (written > layout->recordSize) {
      return Fail(at + ": " + std::to_string(written) + " bytes of fields, more than its " +
                  std::to_string(layout->recordSize));
    }
    // Uses resize and not Reserve, so that the record ends exactly at the layout's size even if
    // the fields stop at an odd offset. The test above makes sure that this can only lengthen the
    // block and never cut fields off.
    block.bytes.resize(record + layout->recordSize, 0);
  }
  return Drain(block, later, nullptr, where);
}

// Layout: {group table slot, group count}; groups of 20 bytes {first, second, exempt, semantic
// table slot, semantic count}; then a table for each group with semantics, 16 bytes an entry {name
// slot, kind, word, toggle}. The names are deferred, so they follow all the tables.
bool Compiler::CompileBindings(const XmlElementRef& element, ItemBlock& block) {
  const std::string where = "AvaliableBindings '" + Attribute(element, "name") + "'";
  std::vector<XmlElementRef> groups;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Group") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    groups.push_back(child);
  }
  block.Reserve(8);
  const uint32_t groupTable = groups.empty() ? 0 : block.Reserve(20 * static_cast<uint32_t>(groups.size()));
  if (groupTable != 0) block.Slot(0, groupTable);
  block.Put32(4, static_cast<uint32_t>(groups.size()));
  std::vector<Deferred> later;
  // A missing attribute counts as 0; only a text that is no number fails. The comma expression
  // sets the 0 and yields true.
  auto number = [&](const XmlElementRef& e, const char* attribute, uint32_t* out) {
    const std::string text = Attribute(e, attribute);
    return text.empty() ? (*out = 0, true) : ParseU32(text, out);
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint32_t record = groupTable + 20 * static_cast<uint32_t>(g);
    uint32_t words[3] = {};
    if (!number(groups[g], "first", &words[0]) || !number(groups[g], "second", &words[1]) ||
        !number(groups[g], "exempt", &words[2])) {
      return Fail(where + ": a group word is not a number");
    }
    for (uint32_t w = 0; w < 3; ++w) block.Put32(record + 4 * w, words[w]);
    std::vector<XmlElementRef> semantics;
    for (uint32_t i = 0; i < groups[g].CountChildren(nullptr); ++i) {
      const XmlElementRef child = groups[g].GetChild(i);
      if (NameOf(child) != "Semantic") return Fail(where + ": unknown element <" + NameOf(child) + ">");
      semantics.push_back(child);
    }
    block.Put32(record + 16, static_cast<uint32_t>(semantics.size()));
    // A group without semantics keeps a null table slot beside its count of 0.
    if (semantics.empty()) continue;
    const uint32_t table = block.Reserve(16 * static_cast<uint32_t>(semantics.size()));
    block.Slot(record + 12, table);
    for (size_t s = 0; s < semantics.size(); ++s) {
      const uint32_t entry = table + 16 * static_cast<uint32_t>(s);
      const std::string semanticName = Attribute(semantics[s], "name");
      uint32_t kind = 0, word = 0, toggle = 0;
      // All three numbers are read before `kind` is tested, so the range test sees the parsed
      // value. Kinds run from 0 to 23, and 24 is refused.
      if (semanticName.empty() || !number(semantics[s], "kind", &kind) || !number(semantics[s], "word", &word) ||
          !number(semantics[s], "toggle", &toggle) || kind > 23) {
        return Fail(where + ": semantic '" + semanticName + "' needs a name and a kind of 0 to 23");
      }
      later.push_back({entry, true, semanticName, XmlElementRef()});
      block.Put32(entry + 4, kind);
      block.Put32(entry + 8, word);
      block.Put32(entry + 12, toggle);
    }
  }
  return Drain(block, later, nullptr, where);
}

// {count, slot to the fields}; fields {slot to the name, type, slot to the
// value}; then the names and the values.
bool Compiler::CompileMaterialParameter(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  // The position in this list is the type number that goes into the record: "vector3" is 2 and
  // "int" is 5. kValues is in the same order and gives the number of words in a value, so both
  // lists have to be changed together. The last two types take no words.
  static const char* const kTypes[] = {"matrix", "vector4", "vector3", "vector2",  "float",
                                       "int",    "bool",    "text",    "reference"};
  static const uint32_t kValues[] = {16, 4, 3, 2, 1, 1, 1, 0, 0};
  struct Field {
    std::string name;
    uint32_t type;
    std::vector<uint32_t> words;
  };
  std::vector<Field> fields;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef param = element.GetChild(i);
    if (NameOf(param) != "Param") return Fail(where + ": unknown element <" + NameOf(param) + ">");
    Field f{Attribute(param, "name"), 0, {}};
    const std::string type = Attribute(param, "type");
    while (f.type < 9 && type != kTypes[f.type]) ++f.type;
    if (f.type == 9) return Fail(where + ": parameter '" + f.name + "' has unknown type '" + type + "'");
    std::istringstream numbers(Attribute(param, "value"));
    std::string number;
    while (numbers >> number) {
      uint32_t word = 0;
      // Types 5 and 6, int and bool, are stored as whole numbers, so a bool has to be given as a
      // number and "true" is refused. The other types store the bits of floats.
      if (f.type == 5 || f.type == 6) {
        char* end = nullptr;
        word = static_cast<uint32_t>(std::strtol(number.c_str(), &end, 0));
        if (end == nullptr || *end != '\0') return Fail(where + ": '" + number + "' is not a whole number");
      } else {
        char* end = nullptr;
        const float value = std::strtof(number.c_str(), &end);
        if (end == nullptr || *end != '\0') return Fail(where + ": '" + number + "' is not a number");
        std::memcpy(&word, &value, 4);
      }
      f.words.push_back(word);
    }
    // Has to match exactly: a vector3 with "1 2" is refused, and so is a text or reference with
    // any number in its value.
    if (f.words.size() != kValues[f.type]) {
      return Fail(where + ": parameter '" + f.name + "' needs " + std::to_string(kValues[f.type]) + " values");
    }
    fields.push_back(std::move(f));
  }
  const uint32_t count = static_cast<uint32_t>(fields.size());
  // An element without parameters still gets its count and slot, as 0 and null.
  block.Append(&count, 4, 4);
  const uint32_t fieldsSlot = block.Reserve(4);
  // The records are reserved together and filled by offset. Names follow in the first pass; the
  // values come in a second one, where Append restores the alignment that the texts have upset.
  const uint32_t first = block.Reserve(12 * count);
  if (count != 0) block.Slot(fieldsSlot, first);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + 12 * i;
    block.Put32(at + 4, fields[i].type);
    block.Slot(at, block.AppendText(fields[i].name));
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Types without words keep a null value slot.
    if (fields[i].words.empty()) continue;
    const uint32_t value = block.Append(fields[i].words.data(), static_cast<uint32_t>(4 * fields[i].words.size()), 4);
    block.Slot(first + 12 * i + 8, value);
  }
  return true;
}

namespace {

// Up to `count` numbers of an attribute; false when one is not a number or
// there are more.
bool Floats(const std::string& text, std::vector<float>* out, size_t most) {
  // Adds to `out` without clearing it, and the limit counts what it already holds. An empty text
  // succeeds with no numbers, so callers decide whether fewer than `most` will do: with a limit of
  // 3, "1 2" passes and "1 2 3 4" fails. strtof also reads "inf" and "nan"; callers that need
  // finite numbers test for that themselves.
  std::istringstream numbers(text);
  std::string number;
  while (numbers >> number) {
    char* end = nullptr;
    const float value = std::strtof(number.c_str(), &end);
    if (end == nullptr || *end != '\0' || out->size() == most) return false;
    out->push_back(value);
  }
  return true;
}

}  // namespace

// {group text slot, merged model import, slot to the placements, count, slot
// to the distance list}; placements of 44 bytes {model import, position,
// rotation vector, spin axis, rpm}; the list {slot, count}, its floats and
// the group text. Models are "<name>:mdl2" imports.
bool Compiler::CompileGreebleDef(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  std::vector<XmlElementRef> places;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Placement") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    places.push_back(child);
  }
  std::vector<float> distances;
  // Fewer than six distances are fine, as their number is stored beside them. With none at all the
  // slot to the list stays null.
  if (!Floats(Attribute(element, "distances"), &distances, 6)) {
    return Fail(where + ": distances must be at most six numbers");
  }
  // Header words: the group text's slot at 0, the merged model at 4, the placements' slot at 8,
  // their count at 12 and the distance list's slot at 16.
  const uint32_t def = block.Reserve(20);
  const uint32_t count = static_cast<uint32_t>(places.size());
  block.Put32(def + 12, count);
  const std::string merged = Attribute(element, "merged");
  // Models are imports by name and not links within the block; without the attribute the word
  // stays zero.
  if (!merged.empty()) block.imports.emplace_back(def + 4, merged + ":mdl2");
  const uint32_t first = block.Reserve(44 * count);
  if (count != 0) block.Slot(def + 8, first);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + 44 * i;
    const std::string model = Attribute(places[i], "model");
    if (!model.empty()) block.imports.emplace_back(at, model + ":mdl2");
    // The three vectors lie at 4, 16 and 28 of a placement, behind the model word and 12 bytes
    // apart; the rpm follows at 40 and completes the 44 bytes.
    const char* fields[] = {"position", "rotation", "spinAxis"};
    for (int f = 0; f < 3; ++f) {
      std::vector<float> v;
      if (!Floats(Attribute(places[i], fields[f]), &v, 3)) {
        return Fail(where + ": placement " + std::to_string(i) + " has a bad " + fields[f]);
      }
      // Missing trailing numbers become 0, so "1 2" is taken as 1, 2, 0 and a missing attribute as
      // three zeros. Only too many numbers, or something that is no number, are refused.
      v.resize(3, 0.0f);
      std::memcpy(&block.bytes[at + 4 + 12 * f], v.data(), 12);
    }
    std::vector<float> rpm;
    if (!Floats(Attribute(places[i], "rpm"), &rpm, 1)) return Fail(where + ": placement rpm is not a number");
    rpm.resize(1, 0.0f);
    std::memcpy(&block.bytes[at + 40], rpm.data(), 4);
  }
  if (!distances.empty()) {
    // A small record {slot to the floats, count} of its own, which the header's last slot names;
    // the floats come right behind it.
    const uint32_t list = block.Reserve(8);
    block.Put32(list + 4, static_cast<uint32_t>(distances.size()));
    const uint32_t values = block.Append(distances.data(), static_cast<uint32_t>(4 * distances.size()), 4);
    block.Slot(list, values);
    block.Slot(def + 16, list);
  }
  const std::string group = Attribute(element, "group");
  if (!group.empty()) block.Slot(def, block.AppendText(group));
  return true;
}

namespace {

// The numbers of an attribute, exactly count of them (absent: zeros).
bool FloatsOf(const XmlElementRef& element, const char* name, size_t count, std::vector<float>* out) {
  // Cleared first, since Floats only adds. For a count of 3, a missing or empty attribute gives 0
  // 0 0, while "1 2" fails because its size is not 3.
  out->clear();
  if (!Floats(Attribute(element, name), out, count)) return false;
  if (out->empty()) out->resize(count, 0.0f);
  return out->size() == count;
}

// One number, 0 when the attribute is missing; on failure `out` keeps its value.
bool FloatOf(const XmlElementRef& element, const char* name, float* out) {
  std::vector<float> v;
  if (!FloatsOf(element, name, 1, &v)) return false;
  *out = v[0];
  return true;
}

// The float's bit pattern, so that Put32 can store it: 1.0f becomes 0x3F800000, where a cast would
// give 1.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The children of element named name, in order.
std::vector<XmlElementRef> ChildrenNamed(const XmlElementRef& element, const char* name) {
  // Children with other names are passed over without an error, so a caller that wants to refuse
  // them has to compare the number found with the element's child count.
  std::vector<XmlElementRef> found;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    if (NameOf(element.GetChild(i)) == name) found.push_back(element.GetChild(i));
  }
  return found;
}

}  // namespace

// A key at `at` {start, kind name slot, data record slot, duration}; the
// three known kinds get their data records, any other element name is a
// kind without data.
bool Compiler::CompileCinematicKey(const XmlElementRef& key, ItemBlock& block, uint32_t at, const std::string& where) {
  const std::string kind = NameOf(key);
  float start = 0.0f, duration = 0.0f;
  if (!FloatOf(key, "start", &start) || !FloatOf(key, "duration", &duration)) {
    return Fail(where + ": <" + kind + "> needs a start and a duration");
  }
  // `at` was reserved by the caller and is an offset, so it remains valid although the records and
  // texts below make the block grow.
  block.Put32(at, Bits(start));
  block.Put32(at + 12, Bits(duration));
  // An empty text leaves its slot null. Texts are appended at once here, without a Deferred list;
  // the next Reserve brings the block back to a 4-byte boundary.
  const auto text = [&](uint32_t slot, const std::string& value) {
    if (!value.empty()) block.Slot(slot, block.AppendText(value));
  };
  if (kind == "Animation") {
    float fadeIn = 0.0f, fadeOut = 0.0f;
    if (!FloatOf(key, "fadeIn", &fadeIn) || !FloatOf(key, "fadeOut", &fadeOut)) {
      return Fail(where + ": <Animation> has a bad fade");
    }
    // Data record {clip name slot, fade in, fade out}; fades that are left out are 0.
    const uint32_t record = block.Reserve(12);
    block.Put32(record + 4, Bits(fadeIn));
    block.Put32(record + 8, Bits(fadeOut));
    block.Slot(at + 8, record);
    text(record, Attribute(key, "clip"));
  } else if (kind == "CinematicRigMessager") {
    // Four text slots in a row: target, message, start value and end value. The two values are
    // stored as texts, not as numbers.
    const uint32_t record = block.Reserve(16);
    block.Slot(at + 8, record);
    text(record, Attribute(key, "target"));
    text(record + 4, Attribute(key, "message"));
    text(record + 8, Attribute(key, "startValue"));
    text(record + 12, Attribute(key, "endValue"));
  } else if (kind == "CinematicThrustController") {
    float level = 0.0f;
    if (!FloatOf(key, "level", &level)) return Fail(where + ": <CinematicThrustController> has a bad level");
    const std::vector<XmlElementRef> thrusters = ChildrenNamed(key, "Thruster");
    const uint32_t count = static_cast<uint32_t>(thrusters.size());
    // Data record {attachment slot, level, slot to the name slots, count}. The name slots are an
    // array of their own, one for each <Thruster>, and a thruster without a name keeps a null slot
    // there.
    const uint32_t record = block.Reserve(16);
    block.Put32(record + 4, Bits(level));
    block.Put32(record + 12, count);
    block.Slot(at + 8, record);
    text(record, Attribute(key, "attachment"));
    const uint32_t names = block.Reserve(4 * count);
    if (count != 0) block.Slot(record + 8, names);
    for (uint32_t i = 0; i < count; ++i) text(names + 4 * i, Attribute(thrusters[i], "name"));
  } else if (kind != "Key") {
    return Fail(where + ": unknown key kind <" + kind + ">");
  }
  // For the three elements with data, the element's name is the kind name. A plain <Key> takes it
  // from its action attribute and leaves the data slot null, so a new kind without data needs no
  // change here.
  const std::string action = kind == "Key" ? Attribute(key, "action") : kind;
  if (action.empty()) return Fail(where + ": <Key> without an action");
  block.Slot(at + 4, block.AppendText(action));
  return true;
}

// {dependencies slot, count, variants slot, count}; variants of 12 bytes
// {name, items slot, count}; items of 24 {actor name, actor id, spawned
// prototype's name slot, flags, key lists slot, count}; key lists of 8
// {keys slot, count}; keys of 16.
bool Compiler::CompileCinematic(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  const std::vector<XmlElementRef> variants = ChildrenNamed(element, "Variant");
  if (variants.size() != element.CountChildren(nullptr)) return Fail(where + ": only <Variant> elements belong here");
  // The first two words, for the dependencies, are left at zero. The variants' slot and count
  // follow at 8 and 12.
  const uint32_t desc = block.Reserve(16);
  const uint32_t variantCount = static_cast<uint32_t>(variants.size());
  block.Put32(desc + 12, variantCount);
  // Each level's array is reserved whole before the things it names are written. Its records
  // therefore lie side by side, while the items, key lists and texts of each one follow behind.
  const uint32_t variantRecords = block.Reserve(12 * variantCount);
  if (variantCount != 0) block.Slot(desc + 8, variantRecords);
  for (uint32_t v = 0; v < variantCount; ++v) {
    const uint32_t vr = variantRecords + 12 * v;
    const std::vector<XmlElementRef> items = ChildrenNamed(variants[v], "Item");
    const uint32_t itemCount = static_cast<uint32_t>(items.size());
    block.Put32(vr + 8, itemCount);
    const uint32_t itemRecords = block.Reserve(24 * itemCount);
    if (itemCount != 0) block.Slot(vr + 4, itemRecords);
    for (uint32_t i = 0; i < itemCount; ++i) {
      const uint32_t ir = itemRecords + 24 * i;
      uint32_t id = 0, flags = 0;
      // ParseU32 refuses an empty text, so a missing id or flags attribute is replaced by "0"
      // first.
      if (!ParseU32(Attribute(items[i], "id").empty() ? "0" : Attribute(items[i], "id"), &id) ||
          !ParseU32(Attribute(items[i], "flags").empty() ? "0" : Attribute(items[i], "flags"), &flags)) {
        return Fail(where + ": item " + std::to_string(i) + " has a bad id or flags");
      }
      block.Put32(ir + 4, id);
      block.Put32(ir + 12, flags);
      const std::vector<XmlElementRef> lists = ChildrenNamed(items[i], "Keys");
      const uint32_t listCount = static_cast<uint32_t>(lists.size());
      block.Put32(ir + 20, listCount);
      const uint32_t listRecords = block.Reserve(8 * listCount);
      if (listCount != 0) block.Slot(ir + 16, listRecords);
      for (uint32_t l = 0; l < listCount; ++l) {
        // Each child of a <Keys> element is a key. They are stored in document order; nothing
        // sorts them by their start.
        const uint32_t keyCount = lists[l].CountChildren(nullptr);
        block.Put32(listRecords + 8 * l + 4, keyCount);
        const uint32_t keys = block.Reserve(16 * keyCount);
        if (keyCount != 0) block.Slot(listRecords + 8 * l, keys);
        for (uint32_t k = 0; k < keyCount; ++k) {
          // The key's 16 bytes are already reserved; the call fills them and appends its data
          // record and texts behind the array.
          if (!CompileCinematicKey(lists[l].GetChild(k), block, keys + 16 * k, where)) return false;
        }
      }
      const std::string actor = Attribute(items[i], "actor");
      if (!actor.empty()) block.Slot(ir, block.AppendText(actor));
      const std::string prototype = Attribute(items[i], "prototype");
      if (!prototype.empty()) block.Slot(ir + 8, block.AppendText(prototype));
    }
    const std::string name = Attribute(variants[v], "name");
    if (!name.empty()) block.Slot(vr, block.AppendText(name));
  }
  return true;
}

// {described slot, count, point slot, count, spot slot, count}; described
// lights of 84 bytes {point, 20 words of description}, point lights of 24
// {point, r, g, b, intensity, flag}, spot lights of 40 {point, r, g, b,
// intensity, parameter, cone angle, range, second parameter, 0}.
bool Compiler::CompileCinematicLighting(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  // The index k ties everything together: the element's name, the size of its record, and the pair
  // {slot, count} at 8 * k in the header. The spot lights, k = 2, have theirs at 16 and 20.
  const char* const kinds[3] = {"Described", "Point", "Spot"};
  const uint32_t sizes[3] = {84, 24, 40};
  std::vector<XmlElementRef> lists[3];
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    uint32_t k = 0;
    while (k < 3 && NameOf(child) != kinds[k]) ++k;
    if (k == 3) return Fail(where + ": unknown element <" + NameOf(child) + ">");
    lists[k].push_back(child);
  }
  const uint32_t header = block.Reserve(24);
  uint32_t records[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t count = static_cast<uint32_t>(lists[k].size());
    // All three arrays are placed before the first point name is written, as the names have any
    // length and would push the arrays apart.
    records[k] = block.Reserve(sizes[k] * count);
    block.Put32(header + 8 * k + 4, count);
    if (count != 0) block.Slot(header + 8 * k, records[k]);
  }
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t i = 0; i < lists[k].size(); ++i) {
      const XmlElementRef& light = lists[k][i];
      const uint32_t at = records[k] + sizes[k] * i;
      std::vector<float> words;
      if (k == 0) {
        if (!FloatsOf(light, "description", 20, &words)) {
          return Fail(where + ": <Described> needs 20 description numbers");
        }
      } else {
        std::vector<float> colour;
        float intensity = 0.0f;
        if (!FloatsOf(light, "colour", 3, &colour) || !FloatOf(light, "intensity", &intensity)) {
          return Fail(where + ": <" + kinds[k] + "> has a bad colour or intensity");
        }
        // The order of these words is the order in the record: red, green, blue, intensity, and
        // for a spot light the four fields read below.
        words = colour;
        words.push_back(intensity);
        if (k == 2) {
          const char* const fields[4] = {"parameter", "cone", "range", "secondParameter"};
          for (const char* field : fields) {
            float value = 0.0f;
            if (!FloatOf(light, field, &value)) return Fail(where + ": <Spot> has a bad " + field);
            words.push_back(value);
          }
        }
      }
      // The words start at 4, behind the point name's slot. A spot light has 8 of them, at 4 to
      // 32, so its last word at 36 stays 0. A point light has 4, at 4 to 16, and its flag comes
      // after them at 20. The 20 words of a described light fill its record to the end.
      for (size_t w = 0; w < words.size(); ++w) block.Put32(at + 4 + 4 * static_cast<uint32_t>(w), Bits(words[w]));
      if (k == 1) block.Put32(at + 20, Attribute(light, "flag") == "1" ? 1u : 0u);
      const std::string point = Attribute(light, "point");
      if (!point.empty()) block.Slot(at, block.AppendText(point));
    }
  }
  return true;
}

// {slot to the elements, u16 element count}, then the 88-byte elements:
// kind, width and height ("size"), the shader values ("params", the fields
// at 12, 16, 20, 24, 32, 36, 40, 44, 48, 52 and 60), brightness, the shader
// bytes ("shaderBytes", at 56 and 64 to 67), the own colour ("colour", which
// also sets its use byte), enabled (1 unless "0") and level.
bool Compiler::CompileLensFlareEffect(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  constexpr uint32_t kElementBytes = 88;
  std::vector<XmlElementRef> elements;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Element") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    elements.push_back(child);
  }
  const uint32_t root = block.Reserve(8);
  const auto count = static_cast<uint32_t>(elements.size());
  block.Put32(root + 4, count);
  // An effect without elements is just these 8 bytes, with a null slot and a count of 0.
  if (count == 0) return true;
  const uint32_t first = block.Reserve(kElementBytes * count);
  block.Slot(root, first);
  // Where the eleven params go, in the order of the attribute. The offsets skip 28, which holds
  // the brightness, and 56, which holds the first shader byte.
  static const uint32_t kParamOffsets[11] = {12, 16, 20, 24, 32, 36, 40, 44, 48, 52, 60};
  static const uint32_t kByteOffsets[5] = {56, 64, 65, 66, 67};
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef& e = elements[i];
    const uint32_t at = first + kElementBytes * i;
    const std::string what = where + ": element " + std::to_string(i);
    float kind = 0.0f, brightness = 0.0f, level = 0.0f;
    std::vector<float> size, params, bytes, colour;
    // The whole element is read before any of its bytes are set. Lists may be left out, which
    // gives zeros, but one that is there needs its full number of values.
    if (!FloatOf(e, "kind", &kind) || !FloatsOf(e, "size", 2, &size) || !FloatOf(e, "brightness", &brightness) ||
        !FloatsOf(e, "params", 11, &params) || !FloatsOf(e, "shaderBytes", 5, &bytes) ||
        !FloatsOf(e, "colour", 3, &colour) || !FloatOf(e, "level", &level)) {
      return Fail(what + " has a bad number");
    }
    // Read as a float like the other attributes, then cut to a whole number: "2.9" is stored as 2.
    block.Put32(at, static_cast<uint32_t>(static_cast<int32_t>(kind)));
    block.Put32(at + 4, Bits(size[0]));
    block.Put32(at + 8, Bits(size[1]));
    block.Put32(at + 28, Bits(brightness));
    for (int k = 0; k < 11; ++k) block.Put32(at + kParamOffsets[k], Bits(params[k]));
    for (int k = 0; k < 5; ++k) block.bytes[at + kByteOffsets[k]] = static_cast<uint8_t>(bytes[k]);
    for (int k = 0; k < 3; ++k) block.Put32(at + 68 + 4 * k, Bits(colour[k]));
    // Depends on whether the attribute is there and not on its value: colour="0 0 0" sets the
    // byte, while a missing colour leaves it 0.
    block.bytes[at + 80] = Attribute(e, "colour").empty() ? 0 : 1;
    block.bytes[at + 81] = Attribute(e, "enabled") == "0" ? 0 : 1;
    block.bytes[at + 82] = static_cast<uint8_t>(level);
  }
  return true;
}

// The 132-byte effect state record, then the item's name as the record's
// own name (the name word is the text's offset from the record's start).
// Attributes, each left out for the record's default: "operator" (7),
// "exposure" (1), "gamma" (2.2), "filmic" (seven numbers), "grading" (index
// and amount), "blockA" and "blockB" (eight numbers each), "groups" (the
// five group flags), "weight" (1) and "blend" ("interpolate" or "add").
bool Compiler::CompileEffectState(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  // Default construction supplies the values for attributes that are left out, so most of them are
  // read straight into this object.
  HighDynamicRange::EffectState state;
  std::vector<float> values;
  // Takes either no numbers at all, which leaves the target as it is, or exactly `count` finite
  // ones. FloatsOf would not do here: it gives zeros for a missing attribute, and those would
  // overwrite the defaults.
  auto read = [&](const char* name, size_t count, float* out) {
    values.clear();
    if (!Floats(Attribute(element, name), &values, count)) return false;
    if (values.empty()) return true;
    if (values.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
      if (!std::isfinite(values[i])) return false;
      out[i] = values[i];
    }
    return true;
  };
  // Whole-number fields pass through floats so that `read` can serve them too. They start from the
  // state's own defaults, and the casts further down drop a fraction.
  float operatorCode = static_cast<float>(state.toneMapOperator);
  float grading[2] = {static_cast<float>(state.gradingIndex), state.gradingAmount};
  float groups[5] = {0, 0, 0, 0, 0};
  if (!read("operator", 1, &operatorCode) || !read("exposure", 1, &state.exposure) || !read("gamma", 1, &state.gamma) ||
      !read("filmic", 7, state.filmic) || !read("grading", 2, grading) || !read("blockA", 8, state.blockA) ||
      !read("blockB", 8, state.blockB) || !read("groups", 5, groups) || !read("weight", 1, &state.weight)) {
    return Fail(where + " has a bad number");
  }
  const std::string blend = Attribute(element, "blend");
  if (!blend.empty() && blend != "interpolate" && blend != "add") {
    return Fail(where + ": blend is \"interpolate\" or \"add\", not \"" + blend + "\"");
  }
  state.toneMapOperator = static_cast<int32_t>(operatorCode);
  state.gradingIndex = static_cast<int32_t>(grading[0]);
  state.gradingAmount = grading[1];
  for (uint32_t i = 0; i < 5; ++i) state.SetGroupFlag(i, static_cast<uint8_t>(groups[i]));
  // Interpolation is 0, and it is also what a missing blend attribute gives; other words were
  // refused above.
  state.blendMode = blend == "add" ? 1 : 0;
  // The block was empty, so the record starts at 0, and a text needs no alignment: the name begins
  // right at the record's size. This is a plain number and not a slot, so the text has to stay
  // directly behind the record.
  state.name = static_cast<uint32_t>(HighDynamicRange::kEffectStateBytes);
  block.Append(&state, static_cast<uint32_t>(HighDynamicRange::kEffectStateBytes), 4);
  block.AppendText(Attribute(element, "name"));
  return true;
}

// A material: its effect (needed) and technique names, then its value
// parameters in order: <Int> a 32-bit integer (type 5), <Float> one to four
// finite numbers (types 0-3).
bool Compiler::CompileFragmentMaterial(const XmlElementRef& element, const std::string& where) {
  // Fills a description for the material writer and puts it into materials_ instead of an item's
  // block. Run then goes straight on to the next element.
  MaterialWriterDesc material;
  material.name = Attribute(element, "name");
  material.effect = Attribute(element, "effect");
  material.technique = Attribute(element, "technique");
  if (material.effect.empty()) return Fail(where + " names no effect");
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    const std::string kind = NameOf(child);
    MaterialWriterValue value;
    value.name = Attribute(child, "name");
    if (value.name.empty()) return Fail(where + ": <" + kind + "> without a name");
    if (kind == "Texture") {
      // A texture parameter bound to the material's own texture slot.
      const std::string texture = Attribute(child, "texture");
      // A texture is given by its bare name; a colon would mean that it carries a tag, and that is
      // refused.
      if (texture.empty() || texture.find(':') != std::string::npos) {
        return Fail(where + ": texture parameter " + value.name + " names no texture");
      }
      // The parameter refers to its texture by position, so it has to be added before the texture
      // is pushed: the first one gets 0, the second 1.
      material.textureParams.push_back({value.name, 8, static_cast<uint32_t>(material.textures.size())});
      material.textures.push_back(texture);
      continue;
    }
    const std::string text = Attribute(child, "value");
    if (kind == "Int") {
      errno = 0;
      char* end = nullptr;
      const long long number = std::strtoll(text.c_str(), &end, 0);
      // Takes the signed 32-bit range only, so 4294967295 is refused here although ParseU32 would
      // accept it, and -1 is kept as -1.
      if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
        return Fail(where + ": " + value.name + " is not a 32-bit integer");
      }
      const auto word = static_cast<int32_t>(number);
      value.type = 5;
      value.bytes.resize(4);
      std::memcpy(value.bytes.data(), &word, 4);
    } else if (kind == "Float") {
      std::vector<float> numbers;
      // Floats accepts an empty text as well as "inf" and "nan", so both cases are tested
      // separately.
      if (!Floats(text, &numbers, 4) || numbers.empty() ||
          !std::all_of(numbers.begin(), numbers.end(), [](float f) { return std::isfinite(f); })) {
        return Fail(where + ": " + value.name + " is not one to four numbers");
      }
      // One number gives type 0 and four give type 3. The numbering differs from the one in
      // CompileMaterialParameter, where a single float is 4 and a vector4 is 1.
      value.type = static_cast<uint32_t>(numbers.size() - 1);
      value.bytes.resize(4 * numbers.size());
      std::memcpy(value.bytes.data(), numbers.data(), value.bytes.size());
    } else {
      return Fail(where + ": unknown element <" + kind + ">");
    }
    // Value parameters keep the order of the document. Texture parameters went to their own list
    // above and leave no gap here.
    material.valueParams.push_back(std::move(value));
  }
  materials_.push_back(std::move(material));
  return true;
}

// A Tactic (64 bytes) or a TacticSet (36 bytes): "weight" (two numbers:
// at skill 0 and 1); a tactic's "smoothing" (two), "uses", "window",
// "flags" and "message"; a set's "extra" tactic name. Children, in any
// order: <Condition value="index" bounds="lo fullLo fullHi hi"/> (20-byte
// records), <Interrupt name=""/> (a tactic's interrupting names), <Abort>
// or, in a set, <Veto> holding conditions (8-byte groups), <Manoeuvre
// name="" weight="" duration="min max"/> (16 bytes; no name leaves the
// entry unused) and, in a set, <Tactic name=""/>. The records follow the
// root; their texts come last.
bool Compiler::CompileTactic(const XmlElementRef& element, ItemBlock& block, bool set, const std::string& where) {
  using Conditions = std::vector<std::vector<float>>;  // index, then four bounds
  // Collects the <Condition> children of the root or of one group and passes over other elements.
  // For the root, those are taken up by the loop further down.
  auto conditionsOf = [this, &where](const XmlElementRef& parent, Conditions* out) {
    for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
      const XmlElementRef c = parent.GetChild(i);
      if (NameOf(c) != "Condition") continue;
      uint32_t index = 0;
      std::vector<float> bounds;
      if (!ParseU32(Attribute(c, "value"), &index) || !FloatsOf(c, "bounds", 4, &bounds)) {
        return Fail(where + ": a <Condition> needs a value index and four bounds");
      }
      // The index is an integer kept by its bits in a float's place, so that a condition is five
      // words of one type. It has to be copied with memcpy and not used in arithmetic, where its
      // bits would mean another number.
      bounds.insert(bounds.begin(), 0.0f);
      std::memcpy(&bounds[0], &index, 4);
      out->push_back(bounds);
    }
    return true;
  };
  std::vector<float> weight, smoothing;
  float uses = 0.0f, window = 0.0f, flags = 0.0f, message = 0.0f;
  // Of these numbers a set has only the weight. `smoothing` stays empty for a set, so it may be
  // indexed for a tactic only.
  if (!FloatsOf(element, "weight", 2, &weight) || (!set && !FloatsOf(element, "smoothing", 2, &smoothing)) ||
      (!set && (!FloatOf(element, "uses", &uses) || !FloatOf(element, "window", &window) ||
                !FloatOf(element, "flags", &flags) || !FloatOf(element, "message", &message)))) {
    return Fail(where + " has a bad number");
  }
  Conditions conditions;
  std::vector<Conditions> groups;
  std::vector<std::string> names;
  struct Manoeuvre {
    std::string name;
    float weight;
    std::vector<float> duration;
  };
  std::vector<Manoeuvre> manoeuvres;
  // The root's conditions are gathered in one go, which is why the loop below skips them.
  if (!conditionsOf(element, &conditions)) return false;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef c = element.GetChild(i);
    const std::string kind = NameOf(c);
    if (kind == "Condition") continue;
    // One list serves both forms: <Veto> groups of a set and <Abort> groups of a tactic. The name
    // that belongs to the other form falls through and is refused as unknown.
    if (kind == (set ? "Veto" : "Abort")) {
      groups.emplace_back();
      if (!conditionsOf(c, &groups.back())) return false;
    } else if (kind == (set ? "Tactic" : "Interrupt")) {
      // `names` likewise holds the member tactics of a set or the interrupting names of a tactic,
      // and neither may be empty.
      if (Attribute(c, "name").empty()) return Fail(where + ": <" + kind + "> without a name");
      names.push_back(Attribute(c, "name"));
    } else if (!set && kind == "Manoeuvre") {
      Manoeuvre m{Attribute(c, "name"), 0.0f, {}};
      if (!FloatOf(c, "weight", &m.weight) || !FloatsOf(c, "duration", 2, &m.duration)) {
        return Fail(where + ": a <Manoeuvre> has a bad number");
      }
      manoeuvres.push_back(m);
    } else {
      return Fail(where + ": unknown element <" + kind + ">");
    }
  }
  const uint32_t root = block.Reserve(set ? 36 : 64);
  block.Put32(root, Bits(weight[0]));
  block.Put32(root + 4, Bits(weight[1]));
  // Appends the conditions at 20 bytes each and returns the offset of the first, ready for a slot.
  // It is called for lists that are not empty, so the offset names real bytes.
  auto putConditions = [&block](const Conditions& list) {
    const uint32_t at = block.Reserve(20 * static_cast<uint32_t>(list.size()));
    for (size_t k = 0; k < list.size(); ++k) {
      for (int w = 0; w < 5; ++w) std::memcpy(&block.bytes[at + 20 * k + 4 * w], &list[k][w], 4);
    }
    return at;
  };
  // Both forms have these slots, but in different places: conditions, groups and names at 8, 12
  // and 16 in a set, and at 28, 36 and 32 in a tactic.
  const uint32_t conditionSlot = root + (set ? 8 : 28), groupSlot = root + (set ? 12 : 36);
  const uint32_t nameSlot = root + (set ? 16 : 32);
  const auto count = [](size_t n) { return static_cast<uint32_t>(n); };
  if (!conditions.empty()) block.Slot(conditionSlot, putConditions(conditions));
  if (!groups.empty()) {
    const uint32_t at = block.Reserve(8 * count(groups.size()));
    block.Slot(groupSlot, at);
    for (size_t g = 0; g < groups.size(); ++g) {
      block.Put32(at + 8 * count(g) + 4, count(groups[g].size()));
      // A group is {slot to its conditions, count}. An empty group is kept, with a null slot, so
      // the groups' number stays as in the source.
      if (!groups[g].empty()) block.Slot(at + 8 * count(g), putConditions(groups[g]));
    }
  }
  uint32_t nameArray = 0;
  if (!names.empty()) {
    // The name slots are reserved now and linked at the very end, since the texts come behind all
    // the records.
    nameArray = block.Reserve(4 * count(names.size()));
    block.Slot(nameSlot, nameArray);
  }
  uint32_t manoeuvreArray = 0;
  if (!manoeuvres.empty()) {
    manoeuvreArray = block.Reserve(16 * count(manoeuvres.size()));
    block.Slot(root + 40, manoeuvreArray);
  }
  if (set) {
    // The counts do not have the same order in both forms: a set stores conditions, groups, names
    // at 24 to 32, a tactic conditions, names, groups, manoeuvres at 44 to 56.
    block.Put32(root + 24, count(conditions.size()));
    block.Put32(root + 28, count(groups.size()));
    block.Put32(root + 32, count(names.size()));
    if (!Attribute(element, "extra").empty()) block.Slot(root + 20, block.AppendText(Attribute(element, "extra")));
  } else {
    block.Put32(root + 8, Bits(smoothing[0]));
    block.Put32(root + 12, Bits(smoothing[1]));
    block.Put32(root + 16, static_cast<uint32_t>(static_cast<int32_t>(uses)));
    block.Put32(root + 20, Bits(window));
    // A single byte; 25 to 27 stay zero, and the condition slot follows on the next word at 28.
    block.bytes[root + 24] = static_cast<uint8_t>(flags);
    block.Put32(root + 44, count(conditions.size()));
    block.Put32(root + 48, count(names.size()));
    block.Put32(root + 52, count(groups.size()));
    block.Put32(root + 56, count(manoeuvres.size()));
    block.Put32(root + 60, static_cast<uint32_t>(message));
    for (size_t m = 0; m < manoeuvres.size(); ++m) {
      // Manoeuvre record: name slot, weight, shortest and longest duration, in the order of the
      // duration attribute. An entry without a name still takes its 16 bytes and counts.
      const uint32_t at = manoeuvreArray + 16 * count(m);
      block.Put32(at + 4, Bits(manoeuvres[m].weight));
      block.Put32(at + 8, Bits(manoeuvres[m].duration[0]));
      block.Put32(at + 12, Bits(manoeuvres[m].duration[1]));
      if (!manoeuvres[m].name.empty()) block.Slot(at, block.AppendText(manoeuvres[m].name));
    }
  }
  for (size_t n = 0; n < names.size(); ++n) block.Slot(nameArray + 4 * count(n), block.AppendText(names[n]));
  return true;
}

// A "PaintJob" record (game/interfaces/paint_job_record.h): the texture
// name's slot (null without a texture), then exactly three <Key>s (red,
// green, blue: colour "r g b", specular "s0 s1", flags "specular
// distance-field sharpen"), one <Background> (colour, specular, flag) and
// four <DecalKey>s (colour "r g b a", specular, flag); numbers left out are
// 0. Flags are bytes (0-255).
bool Compiler::CompilePaintJob(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  const std::vector<XmlElementRef> keys = ChildrenNamed(element, "Key");
  const std::vector<XmlElementRef> backgrounds = ChildrenNamed(element, "Background");
  const std::vector<XmlElementRef> decalKeys = ChildrenNamed(element, "DecalKey");
  // ChildrenNamed skips other elements silently; comparing the sum with the child count is what
  // refuses them.
  if (keys.size() + backgrounds.size() + decalKeys.size() != element.CountChildren(nullptr)) {
    return Fail(where + ": only <Key>, <Background> and <DecalKey> may appear");
  }
  if (keys.size() != 3 || backgrounds.size() != 1 || decalKeys.size() != 4) {
    return Fail(where + ": needs 3 <Key>, 1 <Background> and 4 <DecalKey> (has " + std::to_string(keys.size()) + ", " +
                std::to_string(backgrounds.size()) + ", " + std::to_string(decalKeys.size()) + ")");
  }
  // A byte flag from a number 0-255.
  auto byteOf = [](float value, uint8_t* out) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The second test refuses fractions: 2.5 cast to int and back is 2.
    if (!(value >= 0.0f && value <= 255.0f) || value != static_cast<float>(static_cast<int>(value))) return false;
    *out = static_cast<uint8_t>(value);
    return true;
  };
  // Space for the record is taken first, so that it starts the block and the texture's text lands
  // behind it.
  const uint32_t at = block.Reserve(sizeof(PaintJobRecord));
  // Filled as a local object and copied into the block in one piece at the end. Its textureName
  // stays zero, as the slot is what gives that word its value.
  PaintJobRecord record{};
  for (size_t k = 0; k < 3; ++k) {
    std::vector<float> colour, specular, flags;
    PaintKeyRecord& key = record.keys[k];
    // The three flags have a fixed order: flags="1 0 1" sets specularFlag and sharpen and leaves
    // distanceField at 0. A missing attribute clears all three.
    if (!FloatsOf(keys[k], "colour", 3, &colour) || !FloatsOf(keys[k], "specular", 2, &specular) ||
        !FloatsOf(keys[k], "flags", 3, &flags) || !byteOf(flags[0], &key.specularFlag) ||
        !byteOf(flags[1], &key.distanceField) || !byteOf(flags[2], &key.sharpen)) {
      return Fail(where + ": key " + std::to_string(k) + " has a bad number");
    }
    std::copy(colour.begin(), colour.end(), key.baseColour);
    std::copy(specular.begin(), specular.end(), key.specularScales);
  }
  {
    std::vector<float> colour, specular;
    float flag = 0.0f;
    PaintBackgroundKeyRecord& key = record.background;
    if (!FloatsOf(backgrounds[0], "colour", 3, &colour) || !FloatsOf(backgrounds[0], "specular", 2, &specular) ||
        (!Attribute(backgrounds[0], "flag").empty() && !FloatOf(backgrounds[0], "flag", &flag)) ||
        !byteOf(flag, &key.flag)) {
      return Fail(where + ": the background key has a bad number");
    }
    std::copy(colour.begin(), colour.end(), key.baseColour);
    std::copy(specular.begin(), specular.end(), key.specularScales);
  }
  for (size_t k = 0; k < 4; ++k) {
    std::vector<float> colour, specular;
    float flag = 0.0f;
    PaintDecalKeyRecord& key = record.decalKeys[k];
    // A decal key's colour has four numbers where the other keys have three, and giving only three
    // is refused.
    if (!FloatsOf(decalKeys[k], "colour", 4, &colour) || !FloatsOf(decalKeys[k], "specular", 2, &specular) ||
        (!Attribute(decalKeys[k], "flag").empty() && !FloatOf(decalKeys[k], "flag", &flag)) ||
        !byteOf(flag, &key.flag)) {
      return Fail(where + ": decal key " + std::to_string(k) + " has a bad number");
    }
    std::copy(colour.begin(), colour.end(), key.baseColour);
    std::copy(specular.begin(), specular.end(), key.specularScales);
  }
  std::memcpy(&block.bytes[at], &record, sizeof record);
  const std::string texture = Attribute(element, "texture");
  // offsetof ties the slot to the struct, so the link follows the field if the record's layout
  // changes.
  if (!texture.empty()) block.Slot(at + offsetof(PaintJobRecord, textureName), block.AppendText(texture));
  return true;
}

// A "CustomisationDecal" record (game/interfaces/paint_job_record.h): the
// texture name's slot (null without a texture), distanceField "d0 d1 d2",
// further (a word), sharpen "s0 s1 s2" and alpha; numbers left out are 0.
bool Compiler::CompileDecal(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  if (element.CountChildren(nullptr) != 0) return Fail(where + ": a decal has no child elements");
  std::vector<float> distanceField, sharpen;
  float alpha = 0.0f;
  uint32_t further = 0;
  const std::string furtherText = Attribute(element, "further");
  // Each list needs three numbers or none. `further` goes through ParseU32, so it may be written
  // in hexadecimal; the rest are floats.
  if (!FloatsOf(element, "distanceField", 3, &distanceField) || !FloatsOf(element, "sharpen", 3, &sharpen) ||
      (!Attribute(element, "alpha").empty() && !FloatOf(element, "alpha", &alpha)) ||
      (!furtherText.empty() && !ParseU32(furtherText, &further))) {
    return Fail(where + ": a bad number");
  }
  interfaces::DecalRecord record{};
  std::copy(distanceField.begin(), distanceField.end(), record.distanceField);
  record.further = further;
  std::copy(sharpen.begin(), sharpen.end(), record.sharpen);
  record.alpha = alpha;
  const uint32_t at = block.Reserve(sizeof(interfaces::DecalRecord));
  std::memcpy(&block.bytes[at], &record, sizeof record);
  const std::string texture = Attribute(element, "texture");
  // Without a texture no slot is made and the word stays null.
  if (!texture.empty()) block.Slot(at + offsetof(interfaces::DecalRecord, textureName), block.AppendText(texture));
  return true;
}

// {slot to the rules, rule count}; rules of 16 bytes {slot to the name
// slots, name count, slot to the points, point count}; points of 16 bytes
// {distance, three values}; then each rule's name slots and texts. A rule
// without points or without effects is refused (the reader would drop it).
bool Compiler::CompileParticleRuleSet(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  // One <Rule> as it was read, before anything is laid out. `points` grows by four numbers at a
  // time, which the division further down relies on.
  struct Rule {
    std::vector<std::string> effects;
    std::vector<float> points;  // four numbers a point
  };
  std::vector<Rule> rules;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Rule") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    // The number of rules read so far is the index of this one, counted from 0.
    const std::string rule = where + ": rule " + std::to_string(rules.size());
    Rule compiled;
    for (uint32_t j = 0; j < child.CountChildren(nullptr); ++j) {
      const XmlElementRef entry = child.GetChild(j);
      const std::string kind = NameOf(entry);
      if (kind == "Effect") {
        const std::string name = Attribute(entry, "name");
        if (name.empty()) return Fail(rule + ": an <Effect> without a name");
        compiled.effects.push_back(name);
      } else if (kind == "Point") {
        float distance = 0.0f;
        std::vector<float> values;
        // FloatOf reads a missing distance as 0, so its presence is tested separately. Missing
        // values, on the other hand, are accepted and count as three zeros.
        if (!FloatOf(entry, "distance", &distance) || Attribute(entry, "distance").empty() ||
            !FloatsOf(entry, "values", 3, &values)) {
          return Fail(rule + ": a <Point> needs a distance and three values");
        }
        compiled.points.push_back(distance);
        compiled.points.insert(compiled.points.end(), values.begin(), values.end());
      } else {
        return Fail(rule + ": unknown element <" + kind + ">");
      }
    }
    if (compiled.points.empty()) return Fail(rule + " has no points");
    if (compiled.effects.empty()) return Fail(rule + " names no effect");
    rules.push_back(std::move(compiled));
  }
  // All rules have been checked by now, so from here on the method only lays them out and cannot
  // fail.
  const uint32_t header = block.Reserve(8);
  const uint32_t count = static_cast<uint32_t>(rules.size());
  block.Put32(header + 4, count);
  const uint32_t first = block.Reserve(16 * count);
  if (count != 0) block.Slot(header, first);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + 16 * i;
    const Rule& rule = rules[i];
    const auto names = static_cast<uint32_t>(rule.effects.size());
    const auto points = static_cast<uint32_t>(rule.points.size() / 4);
    block.Put32(at + 4, names);
    block.Put32(at + 12, points);
    // For each rule the points come first, then the name slots, then the texts. Two points are 8
    // numbers and so 32 bytes. Append aligns the points again after the texts of the rule before.
    block.Slot(at + 8, block.Append(rule.points.data(), 16 * points, 4));
    const uint32_t slots = block.Reserve(4 * names);
    block.Slot(at, slots);
    for (uint32_t n = 0; n < names; ++n) block.Slot(slots + 4 * n, block.AppendText(rule.effects[n]));
  }
  return true;
}

// {slot to the definition slots, count}; the definition slots; each
// definition: a symbol relocation to its class's factory, then its fields
// (or its members by a field map); then the texts and blocks they name.
// Only <Activity> elements, each with a class.
bool Compiler::CompileActivityContainer(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  std::vector<XmlElementRef> activities;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) != "Activity") return Fail(where + ": unknown element <" + NameOf(child) + ">");
    if (Attribute(child, "class").empty()) {
      return Fail(where + ": activity " + std::to_string(activities.size()) + " has no class");
    }
    activities.push_back(child);
  }
  const uint32_t header = block.Reserve(8);
  const auto count = static_cast<uint32_t>(activities.size());
  block.Put32(header + 4, count);
  // A container without activities ends here, with a null slot beside the count of 0.
  if (count == 0) return true;
  const uint32_t slots = block.Reserve(4 * count);
  block.Slot(header, slots);
  std::vector<Deferred> later;
  for (uint32_t a = 0; a < count; ++a) {
    const std::string className = Attribute(activities[a], "class");
    const std::string what = where + " activity " + std::to_string(a) + " (" + className + ")";
    // Unlike the activities of a state machine, these carry no length: the table has one slot for
    // each definition and nothing more. The definitions stand one behind another, padded to 4
    // bytes, and their texts and blocks follow the last one.
    const uint32_t first = block.Reserve(4);
    block.factoryRefs.emplace_back(first, className);
    if (const std::string map = Attribute(activities[a], "map"); !map.empty()) {
      if (!WriteMapped(activities[a], map, block, later, what)) return false;
    } else if (!WriteFields(activities[a], block, later, nullptr, what)) {
      // No state table is passed here or above, so a definition in a container that names a state
      // is refused.
      return false;
    }
    block.Align(4);
    block.Slot(slots + 4 * a, first);
    bool known = false;
    for (const std::string& c : factoryClasses_) known = known || c == className;
    // Entered once for each class, together with the reference noted above; Lay needs both to
    // resolve the factory word.
    if (!known) factoryClasses_.push_back(className);
  }
  return Drain(block, later, nullptr, where);
}

// {parameter pairs slot, responses slot, pair count, response count};
// responses of 20 bytes {pairs slot, text slot, options slot, pair count,
// option count}; options of 8 {text slot, select slot (16-bit text)}; pairs
// of 8 {name slot, value slot}. An absent value or select attribute leaves
// its slot null; a present one, even empty, names a text.
bool Compiler::CompileConversationFragment(const XmlElementRef& element, ItemBlock& block, const std::string& where) {
  // A control character no document attribute can hold stands for "absent".
  auto attribute = [](const XmlElementRef& e, const char* name, std::string* out) {
    // The default comes back for a missing attribute only. So text="" still yields a text, a
    // single zero byte, while no text attribute at all leaves the slot null and `out` unchanged.
    const std::string value = e.GetAttributeString(name, oStringA("\x01")).Text();
    if (value == "\x01") return false;
    *out = value;
    return true;
  };
  // The pairs of one element's <Parameter> children, written at once.
  auto pairs = [&](const XmlElementRef& owner, uint32_t slotAt, uint32_t countAt, const std::string& what) {
    // Serves the fragment itself and each response. The places of slot and count are passed
    // separately, because the distance between them differs: 0 and 8 in the fragment, 0 and 12 in
    // a response.
    std::vector<XmlElementRef> list;
    for (uint32_t i = 0; i < owner.CountChildren(nullptr); ++i) {
      if (NameOf(owner.GetChild(i)) == "Parameter") list.push_back(owner.GetChild(i));
    }
    const auto count = static_cast<uint32_t>(list.size());
    block.Put32(countAt, count);
    if (count == 0) return true;
    const uint32_t first = block.Reserve(8 * count);
    block.Slot(slotAt, first);
    for (uint32_t i = 0; i < count; ++i) {
      std::string name, value;
      if (!attribute(list[i], "name", &name)) return Fail(what + ": a <Parameter> without a name");
      // A pair is {name slot, value slot}. The name is required, though it may be empty; the value
      // may be missing.
      block.Slot(first + 8 * i, block.AppendText(name));
      if (attribute(list[i], "value", &value)) block.Slot(first + 8 * i + 4, block.AppendText(value));
    }
    return true;
  };
  std::vector<XmlElementRef> responses;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) == "Response") {
      responses.push_back(child);
    } else if (NameOf(child) != "Parameter") {
      return Fail(where + ": unknown element <" + NameOf(child) + ">");
    }
  }
  const uint32_t root = block.Reserve(16);
  // The fragment's own pairs and their texts are written before the responses are reserved.
  if (!pairs(element, root, root + 8, where)) return false;
  const auto count = static_cast<uint32_t>(responses.size());
  block.Put32(root + 12, count);
  if (count == 0) return true;
  const uint32_t first = block.Reserve(20 * count);
  block.Slot(root + 4, first);
  for (uint32_t r = 0; r < count; ++r) {
    const XmlElementRef& response = responses[r];
    const uint32_t at = first + 20 * r;
    const std::string what = where + " response " + std::to_string(r);
    std::vector<XmlElementRef> options;
    for (uint32_t i = 0; i < response.CountChildren(nullptr); ++i) {
      const XmlElementRef child = response.GetChild(i);
      if (NameOf(child) == "Option") {
        options.push_back(child);
      } else if (NameOf(child) != "Parameter") {
        return Fail(what + ": unknown element <" + NameOf(child) + ">");
      }
    }
    std::string text;
    // Each response's text, pairs and options are written before the next response is taken up;
    // only the 20-byte records of the responses lie side by side.
    if (attribute(response, "text", &text)) block.Slot(at + 4, block.AppendText(text));
    if (!pairs(response, at, at + 12, what)) return false;
    const auto optionCount = static_cast<uint32_t>(options.size());
    block.Put32(at + 16, optionCount);
    if (optionCount == 0) continue;
    // Two slots for each option, reserved together, so that the texts of any length come behind
    // them.
    const uint32_t optionRecords = block.Reserve(8 * optionCount);
    block.Slot(at + 8, optionRecords);
    for (uint32_t o = 0; o < optionCount; ++o) {
      std::string optionText, select;
      if (attribute(options[o], "text", &optionText)) block.Slot(optionRecords + 8 * o, block.AppendText(optionText));
      if (attribute(options[o], "select", &select)) {
        // The select text is converted from UTF-8 to 16-bit units and stored with a zero unit at
        // its end, aligned to 2. The option's display text above remains 8-bit.
        const oStringW wide = oStringW::FromUtf8(oStringA(select.c_str()));
        std::vector<char16_t> units(wide.Text(), wide.Text() + wide.Length());
        units.push_back(0);
        block.Slot(optionRecords + 8 * o + 4,
                   block.Append(units.data(), static_cast<uint32_t>(units.size() * sizeof(char16_t)), 2));
      }
    }
  }
  return true;
}

// One resource on its way from Run to Lay. `type` is an index into the table of types in Lay, so a
// new kind needs the same number in Run and at that position of the table; 30 is the system map's
// ignore list. A factory, type 2, has an empty block.
struct CompiledItem {
  std::string name;
  // 0 prototype, 1 machine, 2 factory, 3 LOD group description, 4 control
  // group, 5 bindings, 6 item, 7 fitting record, 8 material parameters,
  // 9 greeble definition, 10 cinematic, 11 cinematic lighting, 12 faction,
  // 13 faction relationships, 14 permit, 15 particle effect rule set,
  // 16 toggleable activity container, 17 conversation fragment, 18-20 the
  // module tables, 21 lens flare effect, 22-23 tactics, 24 paint job, 25
  // customisation decal, 26 effect state, 27 group members, 28 formation,
  // 29 population file
  uint32_t type;
  ItemBlock block;
};

// Lays the items out in a writer. The writer maps the item indices of
// placements, item loads and symbol relocations itself; the symbol set's
// words are written as given, so they take itemIndex (added -> written).
bool Lay(const std::vector<CompiledItem>& items, const std::vector<uint32_t>& itemIndex,
         const std::vector<MaterialWriterDesc>& materials, const std::vector<TextureWriterDesc>& textures,
         PackWriter& w, PackWriterOutput& out, std::string* error) {
  // Keys as the types compute them (the registrations do not enter the
  // map of a process without a resource system).
  const uint32_t types[31] = {
      w.AddType("Project:Prototype:prototype",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Prototype"), oStringA("prototype"), 1), 1),
      w.AddType("Project:CodeStateMachine:csm",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("CodeStateMachine"), oStringA("csm"), 1), 1),
      w.AddType("Project:ActivityFactory:activity",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ActivityFactory"), oStringA("activity"), 1),
                1),
      w.AddType("Project:LODGroupDesc:lodGrp",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("LODGroupDesc"), oStringA("lodgrp"), 1), 1),
      w.AddType("Project:ControlGroup:controls",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ControlGroup"), oStringA("controls"), 1), 1),
      w.AddType("Project:AvaliableBindings:bindings",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("AvaliableBindings"), oStringA("bindings"), 1),
                1),
      w.AddType("Project:ItemDatabaseItem:item",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ItemDatabaseItem"), oStringA("item"), 2), 2),
      w.AddType("Project:Fittable:fittable",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Fittable"), oStringA("fittable"), 1), 1),
      w.AddType("Project:MaterialParameter:mparam",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("MaterialParameter"), oStringA("mparam"), 1),
                1),
      w.AddType("Project:GreebleDef:greeble",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("GreebleDef"), oStringA("greeble"), 1), 1),
      w.AddType("OMNIX4:CinematicDesc:cinematic",
                ResourceTypeInfo::TypeKey(oStringA("OMNIX4"), oStringA("CinematicDesc"), oStringA("cinematic"), 3), 3),
      w.AddType("Project:CinematicLightingData:cinematiclightingdata",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("CinematicLightingData"),
                                          oStringA("cinematiclightingdata"), 1),
                1),
      w.AddType("Project:Faction:faction",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Faction"), oStringA("faction"), 1), 1),
      w.AddType("Project:FactionRelationships:factionRelationships",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("FactionRelationships"),
                                          oStringA("factionRelationships"), 1),
                1),
      w.AddType("Project:Permit:permit",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Permit"), oStringA("permit"), 1), 1),
      w.AddType("Project:ParticleEffectRuleSet:particleEffectRules",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ParticleEffectRuleSet"),
                                          oStringA("particleEffectRules"), 1),
                1),
      w.AddType(
          "Project:ToggleableActivityContainer:tac",
          ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ToggleableActivityContainer"), oStringA("tac"), 1),
          1),
      w.AddType("Project:ConversationFragment:cfrag",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ConversationFragment"), oStringA("cfrag"), 1),
                1),
      w.AddType("Project:ModuleDefaultPrototypes:moduleDefaultPrototypes",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ModuleDefaultPrototypes"),
                                          oStringA("moduleDefaultPrototypes"), 1),
                1),
      w.AddType("Project:ModuleLoadout:ModuleLoadout",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ModuleLoadout"), oStringA("ModuleLoadout"), 1),
                1),
      w.AddType(
          "Project:ModuleHitLayout:ModuleHitLayout",
          ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("ModuleHitLayout"), oStringA("ModuleHitLayout"), 1),
          1),
      w.AddType("Project:LensFlareEffect:lensflare",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("LensFlareEffect"), oStringA("lensflare"), 1),
                1),
      w.AddType("Project:Tactic:tctc",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("Tactic"), oStringA("tctc"), 1), 1),
      w.AddType("Project:TacticSet:tacset",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("TacticSet"), oStringA("tacset"), 1), 1),
      w.AddType("Project:PaintJob:paintjob",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("PaintJob"), oStringA("paintjob"), 1), 1),
      w.AddType("Project:CustomisationDecal:decal",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("CustomisationDecal"), oStringA("decal"), 1),
                1),
      w.AddType("Project:Effectstate:effectstate",
                ResourceTypeInfo::TypeKey(oStringA(HighDynamicRange::kEffectStateGroup),
                                          oStringA(HighDynamicRange::kEffectStateType),
                                          oStringA(HighDynamicRange::kEffectStateTag), 1),
                1),
      w.AddType("Project:GroupMembers:grpmem",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("GroupMembers"), oStringA("grpmem"), 1), 1),
      w.AddType("Project:FormationData:formation",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("FormationData"), oStringA("formation"), 1), 1),
      w.AddType(
          "Project:MaintainShipPopulationFile:maint",
          ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("MaintainShipPopulationFile"), oStringA("maint"), 1),
          1),
      w.AddType(
          "Project:SystemMapIgnoreList:SystemMapData",
          ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("SystemMapIgnoreList"), oStringA("SystemMapData"), 1),
          1)};
  // Items are added in the order of the vector, so the index an item has before sorting is its
  // position here. The calls below pass that position wherever the writer does the mapping.
  for (const CompiledItem& item : items) w.AddItem(item.name, types[item.type]);
  PackWriterStream main;
  main.name = "STATIC";
  // Position of each class's factory item. It is filled ahead of the main loop, because the
  // factories stand behind the items whose blocks refer to them.
  std::map<std::string, uint32_t> factoryItem;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].type == 2) factoryItem[items[i].name] = static_cast<uint32_t>(i);
  }
  uint32_t rangeCount = 0;
  std::vector<uint32_t> ranges, symbols;
  for (size_t i = 0; i < items.size(); ++i) {
    const CompiledItem& item = items[i];
    if (item.type == 2) {
      const uint32_t placement = static_cast<uint32_t>(main.blockDefs.size());
      // A factory has no bytes, so 0xFFFFFFFF stands where other placements have the index of
      // their block.
      main.blockDefs.push_back({static_cast<uint32_t>(i), 0xFFFFFFFFu, 0});
      // Each factory gets one range {0, index of its first symbol} and one symbol {written item
      // index, placement}. The item load gives the range counting from 1: the first factory has
      // the range {0, 0} and the number 1, the second {0, 1} and 2.
      ranges.push_back(0);
      ranges.push_back(static_cast<uint32_t>(symbols.size() / 2));
      symbols.push_back(itemIndex[i]);
      symbols.push_back(placement);
      ++rangeCount;
      main.itemLoads.push_back({static_cast<uint32_t>(i), static_cast<uint16_t>(rangeCount), 0, 0, {{0, {}}}});
      continue;
    }
    const uint32_t blockIndex = static_cast<uint32_t>(main.blocks.size());
    PackWriterBlock block;
    block.bytes = item.block.bytes;
    // Each slot is entered twice: in pointerSlots of its block, and in the list that says how it
    // is filled. Local links have the same block on both sides, since an item's offsets count
    // within its own bytes.
    for (const auto& local : item.block.locals) {
      block.pointerSlots.push_back(local.first);
      main.locals.push_back({blockIndex, local.first, blockIndex, local.second});
    }
    for (const auto& ref : item.block.factoryRefs) {
      block.pointerSlots.push_back(ref.first);
      // `at` would throw for an unknown class. That does not arise, because the two methods that
      // note a factory reference also enter the class in factoryClasses_, and Run makes an item
      // from each entry.
      main.symbolRelocations.push_back({blockIndex, ref.first, factoryItem.at(ref.second)});
    }
    // Names found at run time through the overlay's scope.
    for (const auto& import : item.block.imports) {
      block.pointerSlots.push_back(import.first);
      w.AddImport(import.second, 0, blockIndex, import.first);
    }
    main.blocks.push_back(block);
    // Every turn of the loop adds exactly one placement, with or without a block, so an item's
    // placement has the same index as the item.
    main.blockDefs.push_back({static_cast<uint32_t>(i), blockIndex, 0});
  }
  // Materials and textures after the items, so the items keep their added
  // indices; each texture's level sets are streams of their own.
  if (!materials.empty() && !AddMaterials(w, main, materials, error)) return false;
  std::vector<PackWriterStream> parts;
  std::vector<PackWriterCrossStream> cross;
  if (!AddTextures(w, main, textures, &parts, &cross, error)) return false;
  // The set is {range count, symbol count, 0, 0}, then two words for each range and two for each
  // symbol; two factories make 4 + 4 + 4 = 12 words. A pack without factories gets no set.
  if (rangeCount != 0) {
    main.symbolSet = {rangeCount, static_cast<uint32_t>(symbols.size() / 2), 0, 0};
    main.symbolSet.insert(main.symbolSet.end(), ranges.begin(), ranges.end());
    main.symbolSet.insert(main.symbolSet.end(), symbols.begin(), symbols.end());
  }
  // Added only now, as the materials, textures and symbol set above still go into `main`.
  w.AddStream(main);
  for (const PackWriterStream& part : parts) w.AddStream(part);
  for (const PackWriterCrossStream& c : cross) w.AddCrossStream(c);
  return w.Build(out, error);
}

// Compiles the children of all roots into items, adds an item for each factory class and lays out
// the pack. A refused element ends the run with the text from error_; a failed layout reports
// through `error` directly. Materials and textures leave the loop early and take part again only
// in Lay.
bool Compiler::Run(const std::vector<XmlElementRef>& roots, PackWriterOutput& out, std::string* error,
                   const std::vector<XmlElementRef>& likeRoots) {
  for (const XmlElementRef& root : likeRoots) {
    for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
      const XmlElementRef child = root.GetChild(i);
      // When like roots hold two prototypes of one name, the later one counts.
      if (NameOf(child) == "Prototype") likeable_[Attribute(child, "name")] = child;
    }
  }
  // Each element with the source it came from.
  std::vector<std::pair<XmlElementRef, size_t>> children;
  for (size_t r = 0; r < roots.size(); ++r) {
    // The sources keep their order, and r tells later code which of two elements comes from the
    // later source.
    for (uint32_t i = 0; i < roots[r].CountChildren(nullptr); ++i) children.emplace_back(roots[r].GetChild(i), r);
  }
  std::vector<CompiledItem> items;
  // The source of each item (parallel to items).
  std::vector<size_t> itemSources;
  for (const auto& [child, source] : children) {
    const std::string kind = NameOf(child);
    CompiledItem item;
    item.name = Attribute(child, "name");
    bool ok;
    if (kind == "Prototype") {
      item.type = 0;
      ok = CompilePrototype(child, item.block);
      // Entered only after compiling, so that a prototype of a later source can be like the
      // earlier one of the same name. From then on the name stands for the new one.
      likeable_[item.name] = child;
    } else if (kind == "StateMachine") {
      item.type = 1;
      ok = CompileMachine(child, item.block);
    } else if (kind == "LODGroupDesc") {
      // The description document's text in a raw block, with its end.
      item.type = 3;
      const XmlElementRef document = child.GetChild(0);
      // The element may have no child at all, so the reference is tested before its name is read.
      ok = document.IsValid() && NameOf(document) == "XMLResDocument";
      if (ok) {
        oStringA text;
        document.Element()->WriteToText(text, XmlWriteCompact);
        item.block.AppendText(text.Text());
      } else {
        ok = Fail("<LODGroupDesc> '" + item.name + "' holds no <XMLResDocument>");
      }
    } else if (kind == "ControlGroup") {
      item.type = 4;
      ok = CompileControlGroup(child, item.block);
    } else if (kind == "AvaliableBindings") {
      item.type = 5;
      ok = CompileBindings(child, item.block);
    } else if (kind == "Item") {
      // An item's definition: at least its 23 words.
      item.type = 6;
      ok = CompileRecord(child, item.block, 23, "Item '" + item.name + "'");
    } else if (kind == "Fittable") {
      // A fitting record "Fittable_<item>": at least its 9 words.
      item.type = 7;
      ok = CompileRecord(child, item.block, 9, "Fittable '" + item.name + "'");
    } else if (kind == "GreebleDef") {
      item.type = 9;
      ok = CompileGreebleDef(child, item.block, "GreebleDef '" + item.name + "'");
    } else if (kind == "Cinematic") {
      item.type = 10;
      ok = CompileCinematic(child, item.block, "Cinematic '" + item.name + "'");
    } else if (kind == "CinematicLighting") {
      item.type = 11;
      ok = CompileCinematicLighting(child, item.block, "CinematicLighting '" + item.name + "'");
    } else if (kind == "Faction" || kind == "FactionRelationships" || kind == "Permit") {
      // Faction records (4 words), relationship pairs (4 words) and
      // permits (3 words), written by their fields.
      item.type = kind == "Faction" ? 12 : kind == "Permit" ? 14 : 13;
      // The number passed is the smallest record size in words: a permit is padded to 12 bytes and
      // the other two to 16.
      ok = CompileRecord(child, item.block, kind == "Permit" ? 3 : 4, kind + " '" + item.name + "'");
    } else if (kind == "ModuleDefaultPrototypes" || kind == "ModuleLoadout" || kind == "ModuleHitLayout") {
      // The module resource tables, written by their fields: the default
      // prototypes' table header (2 words), a loadout record (9 words), a
      // hit layout record (2 words).
      item.type = kind == "ModuleDefaultPrototypes" ? 18 : kind == "ModuleLoadout" ? 19 : 20;
      ok = CompileRecord(child, item.block, kind == "ModuleLoadout" ? 9 : 2, kind + " '" + item.name + "'");
    } else if (kind == "GroupMembers" || kind == "FormationData") {
      // The AI groups' records, written by their fields: the members
      // record (2 words: entries, count) and the formation record (3
      // words: layout mode, entries, count).
      item.type = kind == "GroupMembers" ? 27 : 28;
      ok = CompileRecord(child, item.block, kind == "GroupMembers" ? 2 : 3, kind + " '" + item.name + "'");
    } else if (kind == "MaintainShipPopulationFile") {
      // The traffic's population file, written by its fields: the entries
      // and their count (2 words).
      item.type = 29;
      ok = CompileRecord(child, item.block, 2, kind + " '" + item.name + "'");
    } else if (kind == "SystemMapIgnoreList") {
      // The system map's ignore list, written by its fields: the entry
      // count and the entry table (2 words).
      item.type = 30;
      ok = CompileRecord(child, item.block, 2, kind + " '" + item.name + "'");
    } else if (kind == "LensFlareEffect") {
      item.type = 21;
      ok = CompileLensFlareEffect(child, item.block, "LensFlareEffect '" + item.name + "'");
    } else if (kind == "EffectState") {
      item.type = 26;
      ok = CompileEffectState(child, item.block, "EffectState '" + item.name + "'");
    } else if (kind == "Tactic" || kind == "TacticSet") {
      item.type = kind == "Tactic" ? 22 : 23;
      ok = CompileTactic(child, item.block, kind == "TacticSet", kind + " '" + item.name + "'");
    } else if (kind == "ParticleEffectRuleSet") {
      item.type = 15;
      ok = CompileParticleRuleSet(child, item.block, "ParticleEffectRuleSet '" + item.name + "'");
    } else if (kind == "ToggleableActivityContainer") {
      item.type = 16;
      ok = CompileActivityContainer(child, item.block, "ToggleableActivityContainer '" + item.name + "'");
    } else if (kind == "ConversationFragment") {
      item.type = 17;
      ok = CompileConversationFragment(child, item.block, "ConversationFragment '" + item.name + "'");
    } else if (kind == "PaintJob") {
      item.type = 24;
      ok = CompilePaintJob(child, item.block, "PaintJob '" + item.name + "'");
    } else if (kind == "CustomisationDecal") {
      item.type = 25;
      ok = CompileDecal(child, item.block, "CustomisationDecal '" + item.name + "'");
    } else if (kind == "FragmentMaterial") {
      // Laid out by the material writer after the other items.
      ok = item.name.empty() ? Fail("<FragmentMaterial> without a name")
                             : CompileFragmentMaterial(child, "FragmentMaterial '" + item.name + "'");
      if (!ok) {
        if (error != nullptr) *error = error_;
        return false;
      }
      continue;
    } else if (kind == "Texture") {
      // Made up at build time; a later source's texture of the same name
      // takes the earlier one's place.
      TextureWriterDesc texture;
      std::string why;
      // Fail stores `why` in error_ and returns false, so the failed reading and its message are
      // handled in one expression.
      ok = ReadTextureElement(child, &texture, &why) || Fail(why);
      for (size_t t = 0; ok && t < textures_.size(); ++t) {
        if (textures_[t].name != texture.name) continue;
        // Within one source a repeated name is an error; across sources it is an override.
        if (textureSources_[t] == source) {
          ok = Fail("two textures named \"" + texture.name + "\"");
        } else {
          // Both vectors are cut at the same index to stay parallel. Only one match can exist,
          // since a repeated name never gets in, and the break keeps the loop from going on with
          // shifted positions.
          textures_.erase(textures_.begin() + static_cast<std::ptrdiff_t>(t));
          textureSources_.erase(textureSources_.begin() + static_cast<std::ptrdiff_t>(t));
        }
        break;
      }
      if (!ok) {
        if (error != nullptr) *error = error_;
        return false;
      }
      textures_.push_back(std::move(texture));
      textureSources_.push_back(source);
      continue;
    } else if (kind == "MaterialParameter") {
      item.type = 8;
      ok = CompileMaterialParameter(child, item.block, "MaterialParameter '" + item.name + "'");
    } else {
      ok = Fail("unknown element <" + kind + ">");
    }
    // Tested after compiling, so an error within the element is reported before its missing name.
    if (ok && item.name.empty()) ok = Fail("<" + kind + "> without a name");
    if (!ok) {
      if (error != nullptr) *error = error_;
      return false;
    }
    // An item of a later source replaces the one of its kind and name that
    // an earlier source gave (an overlay built over another's sources).
    size_t replaced = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
      // Type and name both have to match, so an Item and a Fittable of one name stand side by
      // side. Only earlier sources are considered; an item is never replaced by one of its own
      // source.
      if (itemSources[i] < source && items[i].type == item.type && items[i].name == item.name) replaced = i;
    }
    if (replaced != items.size()) {
      // The new item takes the old one's position, and its source number is updated with it, so
      // that a third source can replace it in turn.
      items[replaced] = std::move(item);
      itemSources[replaced] = source;
      continue;
    }
    items.push_back(std::move(item));
    itemSources.push_back(source);
  }
  // Added behind all compiled items, so the positions given out so far do not move.
  for (const std::string& className : factoryClasses_) items.push_back({className, 2, ItemBlock()});
  // The writer sorts items; a first layout tells where each one goes.
  std::vector<uint32_t> identity(items.size());
  // In the first layout the symbol set gets these unsorted positions, and nothing but the item
  // order is taken from the result. If the writer swaps two items, `written` becomes {1, 0}, and
  // the second layout puts those numbers into the set.
  for (size_t i = 0; i < items.size(); ++i) identity[i] = static_cast<uint32_t>(i);
  PackWriter probe;
  // Given to both writers, as the two layouts have to be alike in everything except the symbol
  // set.
  probe.dependencies = dependencies;
  PackWriterOutput probeOut;
  if (!Lay(items, identity, materials_, textures_, probe, probeOut, error)) return false;
  std::vector<uint32_t> written(items.size());
  for (size_t i = 0; i < items.size(); ++i) written[i] = probe.ItemIndex(static_cast<uint32_t>(i));
  PackWriter w;
  w.dependencies = dependencies;
  // Uses the same items, materials and textures in the same order as the probe, because the
  // indices taken from it hold only for an identical layout. This is the output the caller
  // receives.
  return Lay(items, written, materials_, textures_, w, out, error);
}

}  // namespace

bool CompileObjectPack(const std::string& sourceText, PackWriterOutput& out, std::string* error,
                       const std::vector<std::string>& dependencies) {
  return CompileObjectPackSources({sourceText}, out, error, dependencies);
}

// The order of the sources matters: a later one replaces items and textures of the same name from
// an earlier one, and its prototypes can be like those before it. A text that does not parse ends
// the call before anything is compiled. The result stays in memory; writing files is left to the
// caller.
bool CompileObjectPackSources(const std::vector<std::string>& sourceTexts, PackWriterOutput& out, std::string* error,
                              const std::vector<std::string>& dependencies, const std::vector<std::string>& likeTexts) {
  // Keeps the parsed documents alive until Run is done, since the element references lead into
  // them. They are held by pointer so that the growing vector does not move a document that is
  // already in use.
  std::vector<std::unique_ptr<XmlDocument>> documents;
  std::vector<XmlElementRef> roots, likeRoots;
  for (size_t i = 0; i < likeTexts.size() + sourceTexts.size(); ++i) {
    // One index runs over both lists: with two like texts, i = 2 is the first source.
    const std::string& text = i < likeTexts.size() ? likeTexts[i] : sourceTexts[i - likeTexts.size()];
    documents.push_back(std::make_unique<XmlDocument>());
    oStringA parseError;
    if (!documents.back()->Parse(oStringA(text.c_str()), &parseError)) {
      if (error != nullptr) *error = parseError.Text();
      return false;
    }
    (i < likeTexts.size() ? likeRoots : roots).push_back(documents.back()->GetRootRef());
  }
  Compiler compiler;
  compiler.dependencies = dependencies;
  return compiler.Run(roots, out, error, likeRoots);
}

namespace {

// Adds the content of each file in the order of the paths, which later decides what overrides
// what. Stops at the first file that cannot be opened; the texts read before it stay in `texts`.
bool ReadSources(const std::vector<std::string>& paths, std::vector<std::string>* texts, std::string* error) {
  for (const std::string& path : paths) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      if (error != nullptr) *error = "cannot read " + path;
      return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    texts->push_back(text.str());
  }
  return true;
}

}  // namespace

// Reads everything, compiles, and only then writes, so a missing or refused source leaves existing
// output files untouched. The pack names no dependencies. `outputBase` is a path without ".ovl".
bool CompileObjectPackFiles(const std::vector<std::string>& sourcePaths, const std::string& outputBase,
                            std::string* error, const std::vector<std::string>& likePaths) {
  std::vector<std::string> texts, likeTexts;
  if (!ReadSources(sourcePaths, &texts, error) || !ReadSources(likePaths, &likeTexts, error)) return false;
  PackWriterOutput out;
  if (!CompileObjectPackSources(texts, out, error, {}, likeTexts)) return false;
  if (!out.WriteFiles(outputBase)) {
    if (error != nullptr) *error = "cannot write " + outputBase + ".ovl";
    return false;
  }
  return true;
}

// The form for a single source; a "like" in it can then name only prototypes that come earlier in
// the same file.
bool CompileObjectPackFile(const std::string& sourcePath, const std::string& outputBase, std::string* error) {
  return CompileObjectPackFiles({sourcePath}, outputBase, error);
}
