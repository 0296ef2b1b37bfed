/*
 * Turns combat sources written as XML into one overlay, and looks records up again once an overlay
 * node holds them. On the writing side WriteCombatOverlay reads each file, Translate parses it and
 * lets a Translator append text fragments into one object pack per source, and the packs are then
 * compiled and written together. On the reading side CombatTables finds a record by name and type
 * tag and checks its bytes before handing it out. The two sides share the lowercase form of
 * loadout and hit layout names, the name of the defaults table and the field order of the records,
 * so a change to one needs the other.
 */
#include "tools/standin_combat/standin_combat.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/startup_resources/startup_tables.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/xml/xml_document.h"
#include "tools/objects/object_pack_compiler.h"

namespace standin_combat {
namespace {

// Ship adds a component under each of these two keys to every prototype, after the components
// copied from the source.
constexpr const char* kRackKey = "0x1CAC2676";
constexpr const char* kHitLayoutKey = "0x96217CAB";
// Kept in lowercase because Run writes it unchanged while Find lowers the name it searches for.
constexpr const char* kDefaultsName = "standincombatdefaults";

// A missing attribute and an empty one both come back as an empty string, so callers test empty()
// to detect either.
std::string Attribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}

// Changes ASCII letters only; every other byte, including those of UTF-8 sequences, passes through
// whatever the locale.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Makes parsed text fit for element content and for attributes in double quotes. Apostrophes stay
// as they are, so an attribute built with this must not use single quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A text slot, or a null slot for an empty text.
std::string TextField(const std::string& text) {
  return text.empty() ? std::string("<Null/>") : "<Text>" + Escaped(text) + "</Text>";
}

std::string U32(uint32_t value) { return "<U32>" + std::to_string(value) + "</U32>"; }

// Base 0 lets the prefix choose the radix: "0x10" gives 16 and "010" gives 8. Empty text, trailing
// characters as in "12x" and values beyond 64 bits return false and leave *out untouched.
bool ParseNumber(const std::string& text, uint64_t* out) {
  if (text.empty()) return false;
  // strtoull sets errno on overflow but does not reset it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *out = value;
  return true;
}

// Numbers separated by spaces (floats), exactly `count` of them.
bool ParseFloats(const std::string& text, size_t count, std::vector<std::string>* out) {
  std::istringstream in(text);
  std::string word;
  out->clear();
  while (in >> word) {
    char* end = nullptr;
    std::strtof(word.c_str(), &end);
    if (end == nullptr || *end != '\0') return false;
    // The word itself is kept, not the parsed float, so the pack carries the number just as the
    // source spells it.
    out->push_back(word);
  }
  return out->size() == count;
}

// One hit sphere of a slot, held back until the whole ship is read because the layouts are written
// after its prototype.
struct Sphere {
  std::string slot;
  std::vector<std::string> values;  // x y z r
};

// Builds the pack by appending to strings the caller passes in. A failing step stores its message
// through Fail and returns false straight up to Run, whose partly built text is then dropped.
class Translator {
 public:
  bool Run(const XmlElementRef& root, std::string* out);
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }
  bool Ship(const XmlElementRef& ship, std::string& out);
  bool Slot(const XmlElementRef& slot, const std::string& where, std::string& rack, std::vector<Sphere>& external,
            std::vector<Sphere>& internal);
  bool Loadout(const XmlElementRef& loadout, const std::string& where, std::string& out);
  static std::string HitLayout(const std::string& name, const std::vector<Sphere>& spheres);

  std::string error_;
};

// Children may come in any order. *out is assigned only at the end, so a failed run leaves it as
// it was.
bool Translator::Run(const XmlElementRef& root, std::string* out) {
  if (!root.IsValid() || std::string(root.GetName().Text()) != "StandInCombat") {
    return Fail("the source's root is not <StandInCombat>");
  }
  std::string pack = "<ObjectPack>";
  std::string defaults;
  uint32_t defaultCount = 0;
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef child = root.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Prototype" || kind == "StateMachine") {
      oStringA text;
      // Prototypes and state machines are already in pack form and are copied through without
      // checks here.
      child.Element()->WriteToText(text, XmlWriteCompact);
      pack += text.Text();
    } else if (kind == "DefaultPrototype") {
      uint64_t mask = 0;
      const std::string prototype = Attribute(child, "prototype");
      if (!ParseNumber(Attribute(child, "mask"), &mask) || mask == 0 || prototype.empty()) {
        return Fail("<DefaultPrototype> needs a mask and a prototype");
      }
      // Four fields per record: low mask word, high mask word, prototype name, zero. A mask of
      // 0x100000002 is written as 2, then 1.
      defaults +=
          U32(static_cast<uint32_t>(mask)) + U32(static_cast<uint32_t>(mask >> 32)) + TextField(prototype) + U32(0);
      ++defaultCount;
    } else if (kind == "Ship") {
      if (!Ship(child, pack)) return false;
    } else {
      return Fail("unknown element <" + kind + ">");
    }
  }
  // The defaults gathered from the whole source become a single table; a source without any writes
  // none.
  if (defaultCount > 0) {
    pack += std::string("<ModuleDefaultPrototypes name=\"") + kDefaultsName + "\">" + U32(defaultCount) + "<Block>" +
            defaults + "</Block></ModuleDefaultPrototypes>";
  }
  pack += "</ObjectPack>";
  *out = pack;
  return true;
}

bool Translator::Ship(const XmlElementRef& ship, std::string& out) {
  const std::string name = Attribute(ship, "name");
  if (name.empty()) return Fail("a <Ship> has no name");
  const std::string where = "Ship '" + name + "'";
  // Separate buffers fix the output order however the source mixes its children: components, rack,
  // hit layouts, then loadouts.
  std::string components, rack, loadouts;
  std::vector<Sphere> external, internal;
  uint32_t slots = 0;
  for (uint32_t i = 0; i < ship.CountChildren(nullptr); ++i) {
    const XmlElementRef child = ship.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (kind == "Component") {
      oStringA text;
      child.Element()->WriteToText(text, XmlWriteCompact);
      components += text.Text();
    } else if (kind == "Slot") {
      if (!Slot(child, where, rack, external, internal)) return false;
      ++slots;
    } else if (kind == "Loadout") {
      if (!Loadout(child, where, loadouts)) return false;
    } else {
      return Fail(where + ": unknown element <" + kind + ">");
    }
  }
  if (slots == 0) return Fail(where + " has no <Slot>");
  // The rack: {two words, default loadout, slots, slot count}; the hit
  // layouts are found by the ship's item name.
  out += "<Prototype name=\"" + Escaped(name) + "\">" + components + "<Component key=\"" + kRackKey + "\">" + U32(0) +
         U32(0) + TextField(Lowered(Attribute(ship, "loadout"))) + "<Block>" + rack + "</Block>" + U32(slots) +
         "</Component><Component key=\"" + kHitLayoutKey + "\">" + TextField(Lowered(name)) +
         "</Component></Prototype>";
  // Both layouts are written even when they hold no spheres. A ship "Alpha" gets "alpha_external"
  // and "alpha_internal", while its prototype keeps the name "Alpha".
  out += HitLayout(Lowered(name) + "_external", external) + HitLayout(Lowered(name) + "_internal", internal) + loadouts;
  return true;
}

bool Translator::Slot(const XmlElementRef& slot, const std::string& where, std::string& rack,
                      std::vector<Sphere>& external, std::vector<Sphere>& internal) {
  const std::string name = Attribute(slot, "name");
  const std::string at = where + ", slot '" + name + "'";
  uint64_t mask = 0, flags = 0, drive = 0, least = 0, most = 0;
  if (name.empty()) return Fail(where + ": a <Slot> has no name");
  if (!ParseNumber(Attribute(slot, "mask"), &mask)) return Fail(at + ": no category mask");
  std::istringstream classes(Attribute(slot, "classes"));
  std::string first, second;
  classes >> first >> second;
  // With most within 32 bits and least no greater than most, both casts below keep their full
  // value. "1 3" and "2 2" pass, "3 1" fails.
  if (!ParseNumber(first, &least) || !ParseNumber(second, &most) || least > most || most > 0xFFFFFFFFu) {
    return Fail(at + ": \"classes\" must be two numbers, the least first");
  }
  const std::string flagText = Attribute(slot, "flags"), driveText = Attribute(slot, "drive");
  // Both attributes are optional and count as 0 when absent; text that is present must parse.
  if ((!flagText.empty() && !ParseNumber(flagText, &flags)) ||
      (!driveText.empty() && !ParseNumber(driveText, &drive))) {
    return Fail(at + ": \"flags\" and \"drive\" are numbers");
  }
  // One rack entry is these fourteen fields in this order. Empty texts still take their place as
  // null slots, and any non-zero drive is stored as 1.
  rack += TextField(name) + TextField(Attribute(slot, "mountName")) + TextField(Attribute(slot, "part")) + U32(0) +
          U32(static_cast<uint32_t>(mask)) + U32(static_cast<uint32_t>(mask >> 32)) +
          U32(static_cast<uint32_t>(least)) + U32(static_cast<uint32_t>(most)) + U32(static_cast<uint32_t>(flags)) +
          TextField(Attribute(slot, "default")) + TextField(Attribute(slot, "ammunition")) +
          TextField(Attribute(slot, "mount")) + TextField(Attribute(slot, "postfix")) + U32(drive != 0 ? 1 : 0);
  // A slot may give either sphere, both or none. external="0 1.5 -2 3" puts a sphere of radius 3
  // at (0, 1.5, -2).
  for (const auto& [attribute, list] : {std::pair<const char*, std::vector<Sphere>*>{"external", &external},
                                        std::pair<const char*, std::vector<Sphere>*>{"internal", &internal}}) {
    const std::string text = Attribute(slot, attribute);
    if (text.empty()) continue;
    Sphere sphere{name, {}};
    if (!ParseFloats(text, 4, &sphere.values)) return Fail(at + ": \"" + attribute + "\" must be x y z r");
    list->push_back(sphere);
  }
  return true;
}

bool Translator::Loadout(const XmlElementRef& loadout, const std::string& where, std::string& out) {
  // Lowered like the rack's default loadout in Ship, so the two match whatever case the source
  // uses.
  const std::string name = Lowered(Attribute(loadout, "name"));
  if (name.empty()) return Fail(where + ": a <Loadout> has no name");
  uint64_t value = 0;
  const std::string valueText = Attribute(loadout, "value");
  if (!valueText.empty() && (!ParseNumber(valueText, &value) || value > 0xFFFFFFFFu)) {
    return Fail(where + ", loadout '" + name + "': \"value\" is a number");
  }
  std::string entries;
  uint32_t count = 0;
  for (uint32_t i = 0; i < loadout.CountChildren(nullptr); ++i) {
    const XmlElementRef fit = loadout.GetChild(i);
    if (std::string(fit.GetName().Text()) != "Fit" || Attribute(fit, "slot").empty() ||
        Attribute(fit, "item").empty()) {
      return Fail(where + ", loadout '" + name + "': each child is a <Fit> with a slot and an item");
    }
    // Five fields per fit; without ammunition the third is a null slot.
    entries += TextField(Attribute(fit, "slot")) + TextField(Attribute(fit, "item")) +
               TextField(Attribute(fit, "ammunition")) + U32(0) + U32(0);
    ++count;
  }
  // {entries, count, six unread words, the listener's value}.
  out += "<ModuleLoadout name=\"" + Escaped(name) + "\">" + (count > 0 ? "<Block>" + entries + "</Block>" : "<Null/>") +
         U32(count);
  for (int i = 0; i < 6; ++i) out += U32(0);
  out += U32(static_cast<uint32_t>(value)) + "</ModuleLoadout>";
  return true;
}

// Each sphere already holds exactly four values, since Slot rejects any other number. An empty
// list gives a null slot and a count of 0.
std::string Translator::HitLayout(const std::string& name, const std::vector<Sphere>& spheres) {
  // {entries, count}; each entry {slot name, 12 unread bytes, centre, radius,
  // 8 unread bytes}.
  std::string entries;
  for (const Sphere& sphere : spheres) {
    entries += TextField(sphere.slot) + U32(0) + U32(0) + U32(0);
    for (const std::string& value : sphere.values) entries += "<F32>" + value + "</F32>";
    entries += U32(0) + U32(0);
  }
  return "<ModuleHitLayout name=\"" + name + "\">" +
         (spheres.empty() ? std::string("<Null/>") : "<Block>" + entries + "</Block>") +
         U32(static_cast<uint32_t>(spheres.size())) + "</ModuleHitLayout>";
}

}  // namespace

// error may be null, and objectPack is written only on success.
bool Translate(const std::string& sourceText, std::string* objectPack, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(sourceText.c_str(), sourceText.size(), &parseError)) {
    if (error != nullptr) *error = std::string("the source does not parse: ") + parseError.Text();
    return false;
  }
  Translator translator;
  if (!translator.Run(document.GetRootRef(), objectPack)) {
    if (error != nullptr) *error = translator.Error();
    return false;
  }
  return true;
}

// All sources are translated before anything is compiled, so one bad source stops the run with its
// path in the message and no output written.
bool WriteCombatOverlay(const std::vector<std::string>& sourcePaths, const std::string& outputBase,
                        std::string* error) {
  std::vector<std::string> packs;
  for (const std::string& path : sourcePaths) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A path that did not open left the stream failed, and copying its buffer does not clear that.
    if (!file) {
      if (error != nullptr) *error = path + ": cannot be read";
      return false;
    }
    std::string pack, why;
    if (!Translate(text.str(), &pack, &why)) {
      if (error != nullptr) *error = path + ": " + why;
      return false;
    }
    packs.push_back(pack);
  }
  PackWriterOutput out;
  if (!CompileObjectPackSources(packs, out, error)) return false;
  if (!out.WriteFiles(outputBase)) {
    if (error != nullptr) *error = "cannot write " + outputBase + ".ovl";
    return false;
  }
  return true;
}

// With a null node every lookup returns null.
CombatTables::CombatTables(ResourceOverlayNode* node) : node_(node) {}

CombatTables::~CombatTables() = default;

const ModuleLoadoutRecord* CombatTables::FindLoadout(const char* name) const {
  return static_cast<const ModuleLoadoutRecord*>(Find(name, "ModuleLoadout", &StartupTables::ValidateModuleLoadout));
}

// Compares whole masks, not shared bits: a record for 2 does not answer a query for 6. The first
// equal key wins, and a missing table or mask gives null.
const char* CombatTables::DefaultPrototype(uint64_t categoryMask) const {
  const auto* table = static_cast<const StartupTable<ModuleDefaultPrototypeRecord>*>(
      Find(kDefaultsName, "moduleDefaultPrototypes", &StartupTables::ValidateModuleDefaultPrototypes));
  for (uint32_t i = 0; table != nullptr && i < table->count; ++i) {
    if (table->records.Get()[i].key == categoryMask) return table->records.Get()[i].name.Get();
  }
  return nullptr;
}

// The name must include the suffix Ship adds, as in "alpha_external".
const void* CombatTables::FindHitLayout(const char* name) const {
  return Find(name, "ModuleHitLayout", &StartupTables::ValidateModuleHitLayout);
}

// Returns null for a missing name, node or record and for one that fails its check. The check runs
// on every call, not just the first.
const void* CombatTables::Find(const char* name, const char* tag, Check check) const {
  // The name is tested before Lowered, which would build a std::string from a null pointer.
  if (name == nullptr || node_ == nullptr) return nullptr;
  const std::string qualified = Lowered(name) + ":" + tag;
  // The reference is kept under its full name, such as "alpha:ModuleLoadout", and reused by later
  // lookups, even after one that found nothing.
  std::unique_ptr<ResourceRef>& ref = refs_[qualified];
  if (ref == nullptr) ref = std::make_unique<ResourceRef>(oStringA(qualified.c_str()), node_);
  const ResourceEntry* entry = ref->Entry();
  const void* data = reinterpret_cast<const void*>(ref->DataAddress());
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || entry == nullptr || entry->loadInfo == nullptr || arena == nullptr) return nullptr;
  // The check works with arena offsets, so the pointer is converted and the block around it found
  // first; a span of size 0 is treated as no block.
  const uint32_t offset = arena->OffsetOf(data);
  const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
  oStringA error;
  if (span.size == 0 ||
      !check(reinterpret_cast<const uint8_t*>(arena->Base()), span.start, span.size, offset, &error)) {
    return nullptr;
  }
  return data;
}

}  // namespace standin_combat
