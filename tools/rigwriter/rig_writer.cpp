/*
 * Compiles rig sources in XML into blocks of bytes and either writes them as a pack or places one
 * straight into the resource arena. CompileRigBlocks runs a Writer on each rig, which lays the
 * structures out one behind another. Pointers cannot be known yet, so their slots stay zero and
 * are listed beside the bytes: locals lead to an offset in the same block, imports to a named
 * resource. CompileRigPack hands these lists to the pack writer, while PlaceRigBlock fills the
 * slots in itself.
 */
#include "tools/rigwriter/rig_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "game/kinematics/krig_resource.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/xml/xml_document.h"

namespace {

// A missing attribute reads as empty text, so the callers treat "not given" and "given but empty"
// alike.
std::string Attribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}
std::string NameOf(const XmlElementRef& element) { return element.GetName().Text(); }

// Base 0 takes decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. Negative numbers
// down to -2147483648 are let in and wrap: "-1" becomes 0xFFFFFFFF. Anything left over after the
// number fails, and out is then untouched.
bool ParseU32(const std::string& text, uint32_t* out) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || errno != 0 || *end != '\0' || value < -2147483648LL || value > 4294967295LL) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The whole text must be one number, so "1.5x" and "1.5 " both fail. Unlike ParseU32 it writes to
// out even then.
bool ParseFloat(const std::string& text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// Numbers are separated by any white space and appended to out. Empty text is a success with no
// numbers; "1 2 x" fails with 1 and 2 already appended.
bool ParseFloats(const std::string& text, std::vector<float>* out) {
  std::istringstream numbers(text);
  std::string number;
  while (numbers >> number) {
    float v;
    if (!ParseFloat(number, &v)) return false;
    out->push_back(v);
  }
  return true;
}

struct DriverType {
  const char* name;
  uint32_t key;
};
// The names a source may use for a driver. A new entry gets the common layout in Writer::Driver,
// with an input name, unless a branch is added there.
constexpr DriverType kDrivers[] = {{"LookAt", krig_driver::kLookAt},
                                   {"Spin", krig_driver::kSpin},
                                   {"InputRotate", krig_driver::kInputRotate},
                                   {"RangeRotate", krig_driver::kRangeRotate},
                                   {"Oscillate", krig_driver::kOscillate},
                                   {"InputTranslate", krig_driver::kInputTranslate},
                                   {"RangeTranslate", krig_driver::kRangeTranslate}};

// Works with offsets into the block, not addresses: each append may move the vector, so an offset
// survives a Reserve or Text call while a pointer into the bytes does not. One Writer serves one
// rig and starts from an empty block.
class Writer {
 public:
  explicit Writer(RigBlock* block) : b_(block) {}

  bool Run(const XmlElementRef& rig);
  const std::string& Error() const { return error_; }

 private:
  // Returns false so that a caller can report and leave in one statement. The rig's name is in the
  // message because Run sets it before anything else.
  bool Fail(const std::string& message) {
    error_ = "KRig '" + b_->name + "': " + message;
    return false;
  }
  // Gives back the offset of a new zeroed area aligned to 4: with 13 bytes written, three are
  // padded and the area starts at 16. Zero already means a null slot or a count of 0, so optional
  // fields need no write.
  uint32_t Reserve(uint32_t bytes) {
    while (b_->bytes.size() % 4 != 0) b_->bytes.push_back(0);
    const uint32_t at = static_cast<uint32_t>(b_->bytes.size());
    b_->bytes.resize(b_->bytes.size() + bytes, 0);
    return at;
  }
  void Put32(uint32_t at, uint32_t value) { std::memcpy(&b_->bytes[at], &value, 4); }
  void PutFloat(uint32_t at, float value) { std::memcpy(&b_->bytes[at], &value, 4); }
  // Notes that the 4 bytes at one offset are to point to another offset of this block. The bytes
  // themselves stay zero until the block is loaded or placed.
  void Slot(uint32_t at, uint32_t target) { b_->locals.emplace_back(at, target); }
  // A text slot (nothing for an empty text).
  void Text(uint32_t at, const std::string& text) {
    if (text.empty()) return;
    // Text goes to the current end with its closing zero and without alignment: "Hull" takes 5
    // bytes. The next Reserve restores the alignment.
    const uint32_t where = static_cast<uint32_t>(b_->bytes.size());
    b_->bytes.insert(b_->bytes.end(), text.begin(), text.end());
    b_->bytes.push_back(0);
    Slot(at, where);
  }
  // The suffix names the resource type: "wing" with ":mdl2" is imported as "wing:mdl2". Without a
  // name there is no import and the slot stays null.
  void Import(uint32_t at, const std::string& name, const char* suffix) {
    if (!name.empty()) b_->imports.emplace_back(at, name + suffix);
  }
  bool Node(const XmlElementRef& element, uint32_t at, std::deque<std::pair<XmlElementRef, uint32_t>>* queue);
  bool Driver(const XmlElementRef& element, uint32_t at, const std::string& where);
  bool Floats(uint32_t slot, uint32_t countAt, const std::string& text, const std::string& where);

  // Borrowed from the caller and filled in place, so after a failure it holds a half-written rig
  // that must be thrown away.
  RigBlock* b_;
  std::string error_;
};

bool Writer::Floats(uint32_t slot, uint32_t countAt, const std::string& text, const std::string& where) {
  std::vector<float> values;
  if (!ParseFloats(text, &values)) return Fail(where + ": '" + text + "' are not numbers");
  // The count is written even for an empty list, whose slot then stays null; a reader has to go by
  // the count.
  Put32(countAt, static_cast<uint32_t>(values.size()));
  if (values.empty()) return true;
  const uint32_t first = Reserve(static_cast<uint32_t>(4 * values.size()));
  std::memcpy(&b_->bytes[first], values.data(), 4 * values.size());
  Slot(slot, first);
  return true;
}

bool Writer::Driver(const XmlElementRef& element, uint32_t at, const std::string& where) {
  const std::string type = Attribute(element, "type");
  uint32_t key = 0;
  bool found = false;
  for (const DriverType& d : kDrivers) {
    if (type == d.name) key = d.key, found = true;
  }
  // A type missing from the table can still be compiled by giving its number in the key attribute.
  // For a known type that attribute is not read.
  if (!found && !ParseU32(Attribute(element, "key"), &key)) return Fail(where + ": unknown driver type '" + type + "'");
  Put32(at, key);
  const std::string axisText = Attribute(element, "axis");
  // With no axis given this is Forward. A plain number is taken too, for values without a name
  // here.
  uint32_t axis = 0;
  if (axisText == "Forward" || axisText.empty()) {
    axis = 0;
  } else if (axisText == "Up") {
    axis = 1;
  } else if (axisText == "Right") {
    axis = 2;
  } else if (!ParseU32(axisText, &axis)) {
    return Fail(where + ": bad axis '" + axisText + "'");
  }
  float a = 0.0f, b = 0.0f, speed = 0.0f;
  const std::string aText = Attribute(element, "a"), bText = Attribute(element, "b"),
                    sText = Attribute(element, "speed");
  if ((!aText.empty() && !ParseFloat(aText, &a)) || (!bText.empty() && !ParseFloat(bText, &b)) ||
      (!sText.empty() && !ParseFloat(sText, &speed))) {
    return Fail(where + ": a, b and speed must be numbers");
  }
  // This type has no pointer, so its axis sits at 4 and its numbers follow from 8. The others keep
  // a pointer slot at 4 and move the axis to 8. Speed is stored for this type only, though its
  // text is checked for each one.
  if (key == krig_driver::kOscillate) {
    Put32(at + 4, axis);
    PutFloat(at + 8, a);
    PutFloat(at + 12, b);
    PutFloat(at + 16, speed);
    return true;
  }
  Put32(at + 8, axis);
  PutFloat(at + 12, a);
  PutFloat(at + 16, b);
  if (key == krig_driver::kLookAt) {
    const std::string output = Attribute(element, "targetOutput");
    // A target is optional; without one the slot stays null, and a targetPart given alone has no
    // effect.
    if (output.empty()) return true;
    const uint32_t ref = Reserve(sizeof(KRigAttachRef));
    Slot(at + 4, ref);
    Text(ref, output);
    Text(ref + 8, Attribute(element, "targetPart"));
    return true;
  }
  Text(at + 4, Attribute(element, "input"));
  return true;
}

// Fills in a node whose space the caller has already reserved. Child nodes are only given their
// space and put in the queue; Run fills them later, so depth in the source costs no recursion.
bool Writer::Node(const XmlElementRef& element, uint32_t at, std::deque<std::pair<XmlElementRef, uint32_t>>* queue) {
  const std::string name = Attribute(element, "name");
  const std::string where = "node '" + name + "'";
  Text(at, name);
  Import(at + 4, Attribute(element, "model"), ":mdl2");
  Import(at + 8, Attribute(element, "collision"), ":mdl2");
  Import(at + 12, Attribute(element, "greebles"), ":greeble");
  uint32_t flags = 0, body = 0, axis = krig_driver::kNoAxis, lodIndex = 0, deepest = 0xFFFF;
  const std::string flagsText = Attribute(element, "flags"), bodyText = Attribute(element, "body");
  const std::string axisText = Attribute(element, "axis"), indexText = Attribute(element, "lodIndex");
  const std::string deepestText = Attribute(element, "deepest");
  // Each attribute may be left out and then keeps its default, but a value that does not fit its
  // field is an error, not cut. "-1" for flags fails too, as it wraps to 4294967295, above 0xFFFF.
  if ((!flagsText.empty() && (!ParseU32(flagsText, &flags) || flags > 0xFFFF)) ||
      (!bodyText.empty() && (!ParseU32(bodyText, &body) || body > 0xFF)) ||
      (!axisText.empty() && axisText != "none" && !ParseU32(axisText, &axis)) ||
      (!indexText.empty() && !ParseU32(indexText, &lodIndex)) ||
      (!deepestText.empty() && (!ParseU32(deepestText, &deepest) || deepest > 0xFFFF))) {
    return Fail(where + ": flags, body, axis, lodIndex and deepest must be numbers in range");
  }
  // Stored by hand with the low byte first: flags of 0x1234 put 0x34 at 16 and 0x12 at 17.
  b_->bytes[at + 16] = static_cast<uint8_t>(flags);
  b_->bytes[at + 17] = static_cast<uint8_t>(flags >> 8);
  b_->bytes[at + 18] = static_cast<uint8_t>(body);
  Put32(at + 24, axis);
  float angle = 0.0f;
  const std::string angleText = Attribute(element, "angle");
  if (!angleText.empty() && !ParseFloat(angleText, &angle)) return Fail(where + ": angle must be a number");
  PutFloat(at + 28, angle);
  Text(at + 32, Attribute(element, "lod"));
  Put32(at + 36, lodIndex);
  if (!Floats(at + 40, at + 44, Attribute(element, "distances"), where)) return false;
  b_->bytes[at + 48] = static_cast<uint8_t>(deepest);
  b_->bytes[at + 49] = static_cast<uint8_t>(deepest >> 8);
  Text(at + 52, Attribute(element, "bodyName"));
  const std::string attachOutput = Attribute(element, "attachOutput");
  if (!attachOutput.empty()) {
    const uint32_t ref = Reserve(sizeof(KRigAttachRef));
    Slot(at + 20, ref);
    Text(ref, attachOutput);
    Text(ref + 8, Attribute(element, "attachPart"));
  }
  // Sorted by kind first, because each kind needs one unbroken array while the source may mix
  // them. The order within a kind is kept.
  std::vector<XmlElementRef> outputs, tags, drivers, children;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    const std::string kind = NameOf(child);
    if (kind == "Output") {
      outputs.push_back(child);
    } else if (kind == "Tag") {
      tags.push_back(child);
    } else if (kind == "Driver") {
      drivers.push_back(child);
    } else if (kind == "Node") {
      children.push_back(child);
    } else {
      return Fail(where + ": unknown element <" + kind + ">");
    }
  }
  Put32(at + 60, static_cast<uint32_t>(outputs.size()));
  if (!outputs.empty()) {
    // Entries of 12 bytes with the name slot at 0 and the alias slot at 4. The array is reserved
    // whole before the first text, which would otherwise land between two entries.
    const uint32_t first = Reserve(static_cast<uint32_t>(12 * outputs.size()));
    Slot(at + 56, first);
    for (size_t i = 0; i < outputs.size(); ++i) {
      const std::string output = Attribute(outputs[i], "name");
      if (output.empty()) return Fail(where + ": an <Output> without a name");
      Text(first + 12 * static_cast<uint32_t>(i), output);
      Text(first + 12 * static_cast<uint32_t>(i) + 4, Attribute(outputs[i], "alias"));
    }
  }
  Put32(at + 68, static_cast<uint32_t>(children.size()));
  if (!children.empty()) {
    const uint32_t first = Reserve(static_cast<uint32_t>(sizeof(KRigNode) * children.size()));
    Slot(at + 64, first);
    for (size_t i = 0; i < children.size(); ++i) {
      // The child's place is fixed now, while its siblings are side by side; its content follows
      // when its turn comes.
      queue->emplace_back(children[i], first + static_cast<uint32_t>(sizeof(KRigNode) * i));
    }
  }
  Put32(at + 76, static_cast<uint32_t>(drivers.size()));
  if (!drivers.empty()) {
    // Here the node points to a table of slots, each leading to its own definition. That lets
    // definitions lie apart, with the texts and references that Driver appends in between.
    const uint32_t slots = Reserve(static_cast<uint32_t>(4 * drivers.size()));
    Slot(at + 72, slots);
    for (size_t i = 0; i < drivers.size(); ++i) {
      const uint32_t def = Reserve(sizeof(KRigDriverDef));
      Slot(slots + 4 * static_cast<uint32_t>(i), def);
      if (!Driver(drivers[i], def, where + " driver " + std::to_string(i))) return false;
    }
  }
  Put32(at + 84, static_cast<uint32_t>(tags.size()));
  if (!tags.empty()) {
    // The same kind of table as for drivers, but each slot leads straight to the tag's text.
    const uint32_t slots = Reserve(static_cast<uint32_t>(4 * tags.size()));
    Slot(at + 80, slots);
    for (size_t i = 0; i < tags.size(); ++i) {
      const std::string tag = Attribute(tags[i], "name");
      if (tag.empty()) return Fail(where + ": a <Tag> without a name");
      Text(slots + 4 * static_cast<uint32_t>(i), tag);
    }
  }
  return true;
}

bool Writer::Run(const XmlElementRef& rig) {
  b_->name = Attribute(rig, "name");
  if (b_->name.empty()) return Fail("<KRig> without a name");
  // The first thing in an empty block, so the root lies at offset 0 and the address of the block
  // is also that of the rig.
  const uint32_t root = Reserve(sizeof(KRigRoot));
  Text(root, b_->name);
  Text(root + 4, Attribute(rig, "lod"));
  std::vector<XmlElementRef> lods;
  XmlElementRef top;
  for (uint32_t i = 0; i < rig.CountChildren(nullptr); ++i) {
    const XmlElementRef child = rig.GetChild(i);
    if (NameOf(child) == "Lod") {
      // Lods may stand before or after the root node. Only one node is allowed at this level; a
      // second one falls through to the error below.
      lods.push_back(child);
    } else if (NameOf(child) == "Node" && !top.IsValid()) {
      top = child;
    } else {
      return Fail("unknown or second element <" + NameOf(child) + ">");
    }
  }
  if (!top.IsValid()) return Fail("no root <Node>");
  Put32(root + 16, static_cast<uint32_t>(lods.size()));
  if (!lods.empty()) {
    // Entries of 8 bytes, the slot at 0 and the count at 4. An entry without values keeps a null
    // slot and a count of 0.
    const uint32_t table = Reserve(static_cast<uint32_t>(8 * lods.size()));
    Slot(root + 12, table);
    for (size_t i = 0; i < lods.size(); ++i) {
      std::vector<float> values;
      if (!ParseFloats(Attribute(lods[i], "values"), &values)) return Fail("<Lod> values must be numbers");
      const uint32_t entry = table + 8 * static_cast<uint32_t>(i);
      Put32(entry + 4, static_cast<uint32_t>(values.size()));
      if (values.empty()) continue;
      const uint32_t first = Reserve(static_cast<uint32_t>(4 * values.size()));
      // These values are read as floats but stored as whole numbers with the fraction dropped, so
      // 2.9 is stored as 2. The distances of a node, by contrast, stay floats.
      for (size_t v = 0; v < values.size(); ++v)
        Put32(first + 4 * static_cast<uint32_t>(v), static_cast<uint32_t>(values[v]));
      Slot(entry, first);
    }
  }
  // Breadth first, so that each node's children lie in one array.
  const uint32_t first = Reserve(sizeof(KRigNode));
  Slot(root + 8, first);
  std::deque<std::pair<XmlElementRef, uint32_t>> queue{{top, first}};
  while (!queue.empty()) {
    // Copied, since pop_front destroys the entry before Node uses it. For a root with children A
    // and B, where A has a child C, the order is root, A, B, C.
    const auto next = queue.front();
    queue.pop_front();
    if (!Node(next.first, next.second, &queue)) return false;
  }
  while (b_->bytes.size() % 4 != 0) b_->bytes.push_back(0);
  return true;
}

}  // namespace

// Rigs are appended to blocks in source order, and the first bad one ends the work. The rigs
// before it are then still in the list, so a caller should not use it after false. error may be
// null.
bool CompileRigBlocks(const std::string& sourceText, std::vector<RigBlock>* blocks, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(oStringA(sourceText.c_str()), &parseError)) {
    if (error != nullptr) *error = parseError.Text();
    return false;
  }
  const XmlElementRef root = document.GetRootRef();
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef child = root.GetChild(i);
    if (NameOf(child) != "KRig") {
      if (error != nullptr) *error = "unknown element <" + NameOf(child) + ">";
      return false;
    }
    RigBlock block;
    Writer writer(&block);
    if (!writer.Run(child)) {
      if (error != nullptr) *error = writer.Error();
      return false;
    }
    blocks->push_back(std::move(block));
  }
  return true;
}

bool CompileRigPack(const std::string& sourceText, PackWriterOutput& out, std::string* error) {
  std::vector<RigBlock> blocks;
  // Every rig is compiled before the pack is begun, so one bad rig means no pack.
  if (!CompileRigBlocks(sourceText, &blocks, error)) return false;
  PackWriter w;
  const uint32_t type =
      w.AddType("Project:KRig:kinematic",
                ResourceTypeInfo::TypeKey(oStringA("Project"), oStringA("KRig"), oStringA("kinematic"), 4), 4);
  PackWriterStream main;
  main.name = "STATIC";
  for (const RigBlock& rig : blocks) {
    const uint32_t item = w.AddItem(rig.name, type);
    // Taken before the push, so it is the index this rig's block is about to get: 2 for the third
    // rig.
    const uint32_t blockIndex = static_cast<uint32_t>(main.blocks.size());
    PackWriterBlock block;
    block.bytes = rig.bytes;
    for (const auto& local : rig.locals) {
      // Both kinds of pointer are listed as slots of the block. A local pointer also names its
      // target, in the same block since a rig refers only to itself; an import names the resource.
      block.pointerSlots.push_back(local.first);
      main.locals.push_back({blockIndex, local.first, blockIndex, local.second});
    }
    for (const auto& import : rig.imports) {
      block.pointerSlots.push_back(import.first);
      w.AddImport(import.second, 0, blockIndex, import.first);
    }
    main.blocks.push_back(block);
    main.blockDefs.push_back({item, blockIndex, 0});
  }
  w.AddStream(main);
  return w.Build(out, error);
}

bool CompileRigPackFile(const std::string& sourcePath, const std::string& outputBase, std::string* error) {
  // Binary mode hands the bytes to the parser as they are, with no line-end conversion.
  std::ifstream file(sourcePath, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = "cannot read " + sourcePath;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  PackWriterOutput out;
  // Comes before the output is touched, so a source with errors leaves an earlier pack as it was.
  if (!CompileRigPack(text.str(), out, error)) return false;
  if (!out.WriteFiles(outputBase)) {
    if (error != nullptr) *error = "cannot write " + outputBase + ".ovl";
    return false;
  }
  return true;
}

// Does in memory what loading a pack does for pointers: copies the block into the arena and fills
// its slots with arena offsets. The imports map goes from full names such as "wing:mdl2" to
// offsets. Returns the block's own offset, or 0 without an arena, bytes or room.
uint32_t PlaceRigBlock(const RigBlock& block, const std::map<std::string, uint32_t>& imports) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || block.bytes.empty()) return 0;
  auto* bytes = static_cast<uint8_t*>(arena->Allocate(block.bytes.size(), 16));
  if (bytes == nullptr) return 0;
  std::memcpy(bytes, block.bytes.data(), block.bytes.size());
  const uint32_t base = arena->OffsetOf(bytes);
  for (const auto& local : block.locals) {
    // Offsets within the block become arena offsets by adding the base: a target at 96 in a block
    // placed at 4096 is stored as 4192.
    const uint32_t target = base + local.second;
    std::memcpy(bytes + local.first, &target, 4);
  }
  for (const auto& import : block.imports) {
    const auto found = imports.find(import.second);
    // A name that is not in the map gives a null pointer, not a failure.
    const uint32_t target = found != imports.end() ? found->second : 0;
    std::memcpy(bytes + import.first, &target, 4);
  }
  return base;
}

// Takes the value returned by PlaceRigBlock; 0, its result on failure, is ignored. Imported
// resources are not freed with the block.
void FreeRigBlock(uint32_t offset) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena != nullptr && offset != 0) arena->Free(arena->PointerAt(offset));
}
