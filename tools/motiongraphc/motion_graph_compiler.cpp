/*
 * Turns a motion graph's XML into relocatable binary blocks and lays those blocks out as one pack.
 * CompileMotionGraphXml parses the text and runs a GraphCompiler, which first reserves a record
 * for each element that others refer to by name and then fills the records, so references may
 * point forward. Within a block a pointer is an offset plus an entry in the slot list, and
 * WriteMotionGraphPack hands those entries to the pack writer. Failure is a false return with the
 * reason in the caller's string; a graph's items reach the caller's list after the whole document
 * has compiled.
 */
#include "tools/motiongraphc/motion_graph_compiler.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/random_select_activities.h"
#include "engine/motiongraph/sync_blend_activities.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/xml/xml_document.h"

namespace motiongraphc {

// Reserves n zeroed bytes on a four-byte boundary and returns their offset. Offsets are used
// instead of pointers because a later Alloc or Text may move the vector's storage. The zeros
// matter: the writers skip absent optional fields and count on them reading as null or 0. With 13
// bytes in use, Alloc(8) pads to 16, returns 16 and leaves the size at 24.
uint32_t Block::Alloc(uint32_t n) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  // Taken after the padding and before the growth, so it names the first new byte. For n = 0 it is
  // just the aligned end of the block, which is why callers write 0 instead of this offset when
  // their list is empty.
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.resize(bytes.size() + n, 0);
  return at;
}

// Appends the characters and a terminating zero without aligning first, as characters need no
// alignment; the next Alloc restores the boundary. Equal strings are stored again on each call,
// not shared.
uint32_t Block::Text(const std::string& text) {
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return at;
}

// Word, Float and Half copy the value's bytes as the host holds them, so a block has the host's
// byte order. They do not grow the block: the range at `at` must have been reserved before.
void Block::Word(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
void Block::Float(uint32_t at, float value) { std::memcpy(&bytes[at], &value, 4); }
void Block::Half(uint32_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }

// Writes a pointer field whose target lies in the same block. Calls such as Slot(field, Text(...))
// work because the argument is complete before the body runs, and both offsets stay valid even if
// appending the text moved the storage.
void Block::Slot(uint32_t at, uint32_t target) {
  if (target == 0) {
    // Every item's head sits at 0 and nothing refers to a head: 0 is null.
    Word(at, 0);
    return;
  }
  // The word in the block is a placeholder; where the field points is recorded in slots alone.
  // Code that needs a pointer back, such as the curve copying in Param, therefore has to search
  // slots and not the bytes.
  Word(at, kPackWriterSlotFill);
  slots.push_back({at, target});
}

// Lays out an array of pointers in the order of targets; a target of 0 becomes a null element.
// Three targets take 12 bytes, with their fields at table, table + 4 and table + 8. The targets
// must be known beforehand, so callers write the texts or records first and the table after them.
uint32_t Block::Table(const std::vector<uint32_t>& targets) {
  const uint32_t table = Alloc(static_cast<uint32_t>(targets.size()) * 4);
  for (size_t i = 0; i < targets.size(); ++i) Slot(table + 4 * static_cast<uint32_t>(i), targets[i]);
  return table;
}

namespace {

// Splits text at spaces, tabs and line ends; "  run idle " gives "run" and "idle", and a blank
// text gives an empty list. Attributes that hold several names are read through this, so a name
// containing a space cannot be referred to in such a list.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) != nullptr) ++i;
    size_t j = i;
    while (j < text.size() && std::strchr(" \t\r\n", text[j]) == nullptr) ++j;
    // Trailing separators leave i and j both at the end of the text; the test keeps that from
    // adding an empty word.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Reads one <MotionGraph> element into the graph block and its side items.
class GraphCompiler {
 public:
  // Both pointers are borrowed and must outlive the compiler. One compiler serves one graph:
  // Compile moves g_ out at its end, while the name maps still hold offsets into that block.
  GraphCompiler(std::vector<Item>* items, std::string* error) : items_(items), error_(error) {}

  bool Compile(const XmlElement* root);

 private:
  using Names = std::map<std::string, uint32_t>;

  // Returns false so that a caller can report and leave in one statement. Callers pass the false
  // straight up, so the message that stays in *error is that of the first problem met.
  bool Fail(const XmlElement* at, const std::string& text) {
    *error_ = "<" + std::string(at->GetNameField().Text()) + " name=\"" + Attr(at, "name") + "\">: " + text;
    return false;
  }
  // Gives an empty string both for an absent attribute and for an empty one; where the difference
  // matters, Has is asked first. The text is copied, so the result does not depend on the
  // temporary string it is read from.
  static std::string Attr(const XmlElement* at, const char* name) {
    return at->GetAttributeString(name, oStringA()).Text();
  }
  // Tells a present but empty attribute from an absent one, which Attr cannot do. FloatAttr and
  // IntAttr need this to choose between the fallback and an error, and TextSlot to choose between
  // null and an empty string.
  static bool Has(const XmlElement* at, const char* name) {
    const XmlAttributeList& list = at->Attributes();
    for (uint32_t a = 0; a < list.Count(); ++a) {
      if (std::strcmp(list.At(a)->Name().Text(), name) == 0) return true;
    }
    return false;
  }
  static const char* Tag(const XmlElement* at) { return at->GetNameField().Text(); }

  // Every attribute of at must be one of the names.
  bool Known(const XmlElement* at, std::initializer_list<const char*> names) {
    // Without this check a misspelt attribute would read as absent and silently take its default.
    // An attribute added to a writer must therefore be added to the list it passes here too, or
    // documents that use it are refused.
    const XmlAttributeList& list = at->Attributes();
    for (uint32_t a = 0; a < list.Count(); ++a) {
      bool known = false;
      for (const char* name : names) known = known || std::strcmp(list.At(a)->Name().Text(), name) == 0;
      if (!known) return Fail(at, std::string("no field \"") + list.At(a)->Name().Text() + "\"");
    }
    return true;
  }
  // The fallback is for an absent attribute; a present one must be a complete finite number. "1.5"
  // passes, while "", "1.5s" and "nan" fail. *out is set on success and left alone on failure.
  bool FloatAttr(const XmlElement* at, const char* name, float fallback, float* out) {
    if (!Has(at, name)) {
      *out = fallback;
      return true;
    }
    const std::string text = Attr(at, name);
    char* end = nullptr;
    // strtof reports a range error through errno but does not clear it on success, so an old
    // ERANGE left here would reject a good number.
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // The empty text needs its own test: strtof then leaves end at the terminating zero, which
    // would look like a number read to its end.
    if (text.empty() || *end != 0 || errno == ERANGE || !std::isfinite(value))
      return Fail(at, "\"" + std::string(name) + "\": \"" + text + "\" is not a number");
    *out = value;
    return true;
  }
  // Both limits are inclusive and held in 64 bits, so one reader covers switches (0 to 1), bytes,
  // and signed as well as unsigned 32-bit fields. The fallback is not compared with the limits.
  bool IntAttr(const XmlElement* at, const char* name, int64_t low, int64_t high, int64_t fallback, int64_t* out) {
    if (!Has(at, name)) {
      *out = fallback;
      return true;
    }
    const std::string text = Attr(at, name);
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: "16", "0x10" and "020" all give 16. A leading zero
    // thus means octal, so "010" is 8, and "08" fails because the reading stops before the 8.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || errno == ERANGE || value < low || value > high)
      return Fail(at, "\"" + std::string(name) + "\": \"" + text + "\" is not a whole number in range");
    *out = value;
    return true;
  }
  // The record named by the attribute in names; an absent or empty
  // attribute gives 0 unless required.
  bool Ref(const XmlElement* at, const char* attribute, const Names& names, const char* what, bool required,
           uint32_t* out) {
    // What comes out is the offset reserved by Declare, valid even while the record's own fields
    // are still zero. Since the graph's head occupies offset 0, no named record can have it, and 0
    // is free to mean no reference.
    const std::string name = Attr(at, attribute);
    *out = 0;
    if (name.empty()) return required ? Fail(at, std::string("\"") + attribute + "\" is missing") : true;
    auto found = names.find(name);
    if (found == names.end()) return Fail(at, std::string("no ") + what + " \"" + name + "\"");
    *out = found->second;
    return true;
  }
  // Offsets come out in the order of the words, and a name given twice appears twice. With idle at
  // 200 and run at 240, "run idle run" gives 240, 200, 240. An absent or blank attribute gives an
  // empty list and is no error, but one unknown name fails the whole list.
  bool RefList(const XmlElement* at, const char* attribute, const Names& names, const char* what,
               std::vector<uint32_t>* out) {
    out->clear();
    for (const std::string& name : Words(Attr(at, attribute))) {
      auto found = names.find(name);
      if (found == names.end()) return Fail(at, std::string("no ") + what + " \"" + name + "\"");
      out->push_back(found->second);
    }
    return true;
  }
  // An optional text field: absent leaves the null pointer.
  void TextSlot(const XmlElement* at, const char* attribute, uint32_t field) {
    // A present but empty attribute gets a pointer to an empty string, not null, so the two cases
    // stay distinct in the pack.
    if (Has(at, attribute)) g_.Slot(field, g_.Text(Attr(at, attribute)));
  }

  bool Declare(const XmlElement* at, Names& names, uint32_t bytes);
  bool Variables(const XmlElement* at);
  bool ActionEnum(const XmlElement* at);
  bool Curve(const XmlElement* at);
  bool Request(const XmlElement* at);
  bool Transition(const XmlElement* at);
  bool State(const XmlElement* at);
  bool Activity(const XmlElement* at);
  bool Node(const XmlElement* at);
  bool GraphRecord(const XmlElement* at);

  // The parts of activity records.
  bool Param(const XmlElement* at, const char* name, float fallback, uint32_t field);
  bool Streams(const XmlElement* at, const char* list, uint32_t field);
  bool Animation(const XmlElement* at, uint32_t record);
  bool Synchronised(const XmlElement* at, uint32_t record);
  bool JoystickButton(const XmlElement* at, uint32_t record);
  bool JoystickHat(const XmlElement* at, uint32_t record);
  bool Grouped(const XmlElement* at, uint32_t record);
  bool Triggered(const XmlElement* at, uint32_t record);
  bool Select(const XmlElement* at, uint32_t record);
  bool SetVisValues(const XmlElement* at, uint32_t record);
  bool Producer(const XmlElement* at, uint32_t record);
  bool VariableBlended(const XmlElement* at, uint32_t record);
  bool SelectAnimation(const XmlElement* at, uint32_t record);
  bool RandomAnimation(const XmlElement* at, uint32_t record);
  // Every child of at is one of the tags.
  bool ChildrenOnly(const XmlElement* at, std::initializer_list<const char*> tags);
  // A stream list {count, records} for each element, from its <Stream>
  // children: the offset of the lists.
  bool StreamLists(const std::vector<const XmlElement*>& owners, uint32_t* lists);
  // The children of at with that tag.
  static std::vector<const XmlElement*> Tagged(const XmlElement* at, const char* tag) {
    std::vector<const XmlElement*> out;
    for (uint32_t i = 0; i < at->Children().Count(); ++i) {
      if (std::strcmp(Tag(at->Children().At(i)), tag) == 0) out.push_back(at->Children().At(i));
    }
    return out;
  }
  // A value record {payload, kind} at field from a <Param>/<Table>, or the
  // parameter table of at's <Param> and <Table> children.
  bool Value(const XmlElement* at, uint32_t field);
  bool ParameterTable(const XmlElement* at, uint32_t field);

  // Receives the finished graph item and, before it during compilation, the items made by
  // Variables and ActionEnum.
  std::vector<Item>* items_;
  std::string* error_;
  // The graph item's one block: MotionGraphData at offset 0, then the graph's records, tables and
  // texts in the order they were reserved. Side items have blocks of their own, so an offset from
  // one of those must not be passed to a Slot call on g_.
  Block g_;
  // Name to offset in g_, with one map for each kind, so a state and an activity may share a name.
  // Where an attribute accepts a state or a transition, the transition map is asked first.
  Names curves_, requests_, transitions_, states_, activities_, nodes_;
  // The maps iterate in name order, so the states' offsets are also kept here in document order
  // for the table that GraphRecord writes.
  std::vector<uint32_t> stateOrder_;
};

// Reserves a zeroed record and files its offset under the element's name. Compile does this for
// the whole document before filling a field, which is why the fill methods can use at() on the
// maps without a test for a missing name.
bool GraphCompiler::Declare(const XmlElement* at, Names& names, uint32_t bytes) {
  const std::string name = Attr(at, "name");
  if (name.empty()) return Fail(at, "it has no name");
  // The record is reserved before emplace can refuse a duplicate. That leaves an unused record
  // behind, but the compile stops there and the block is dropped with the compiler.
  if (!names.emplace(name, g_.Alloc(bytes)).second) return Fail(at, "the name is used twice");
  return true;
}

// Builds an item of its own, so the offsets here count from the start of v and not of g_. The
// layout is the head, then the array of fixed-size records, then the names. Without variables the
// head holds a count of 0 and a null pointer.
bool GraphCompiler::Variables(const XmlElement* at) {
  if (!Known(at, {"name"})) return false;
  Item item;
  item.name = Attr(at, "name");
  item.kind = ItemKind::kVariableDefs;
  if (item.name.empty()) return Fail(at, "it has no name");
  Block& v = item.block;
  const uint32_t head = v.Alloc(sizeof(MotionGraphVariableDefsData));
  const uint32_t count = at->Children().Count();
  // The records are addressed by index, so the array is reserved in one piece before the first
  // name is appended; a text in between would break the stride.
  const uint32_t records = v.Alloc(count * static_cast<uint32_t>(sizeof(MotionGraphVariableRecord)));
  v.Word(head, count);
  v.Slot(head + 4, count != 0 ? records : 0);
  static const char* const kTypes[] = {"bool", "float", "event", "integer", "state"};
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElement* e = at->Children().At(i);
    if (std::strcmp(Tag(e), "Variable") != 0) return Fail(e, "only <Variable> belongs in <Variables>");
    if (!Known(e, {"name", "type", "min", "max", "default"})) return false;
    const std::string name = Attr(e, "name");
    if (name.empty()) return Fail(e, "it has no name");
    // A type is stored as its position in kTypes, so "integer" becomes 3 and the order of that
    // array is part of the format. kMotionGraphVariableTypes, one past the last position, serves
    // as the mark for no match.
    uint32_t type = kMotionGraphVariableTypes;
    for (uint32_t t = 0; t < kMotionGraphVariableTypes; ++t) {
      if (Attr(e, "type") == kTypes[t]) type = t;
    }
    if (type == kMotionGraphVariableTypes) return Fail(e, "\"type\" is none of bool, float, event, integer, state");
    float low = 0, high = 0, value = 0;
    if (!FloatAttr(e, "min", 0.0f, &low) || !FloatAttr(e, "max", 0.0f, &high) || !FloatAttr(e, "default", 0.0f, &value))
      return false;
    const uint32_t r = records + i * static_cast<uint32_t>(sizeof(MotionGraphVariableRecord));
    v.Slot(r + offsetof(MotionGraphVariableRecord, name), v.Text(name));
    v.Word(r + offsetof(MotionGraphVariableRecord, type), type);
    v.Float(r + offsetof(MotionGraphVariableRecord, minFloat), low);
    // Each number is stored as a float and again as an integer cut toward zero: max="2.9" gives
    // 2.9 and 2, min="-2.9" gives -2.9 and -2. The step through int32_t is needed for negative
    // numbers, since converting a negative float directly to an unsigned type is undefined.
    v.Word(r + offsetof(MotionGraphVariableRecord, minInt), static_cast<uint32_t>(static_cast<int32_t>(low)));
    v.Float(r + offsetof(MotionGraphVariableRecord, maxFloat), high);
    v.Word(r + offsetof(MotionGraphVariableRecord, maxInt), static_cast<uint32_t>(static_cast<int32_t>(high)));
    v.Float(r + offsetof(MotionGraphVariableRecord, defaultFloat), value);
    v.Word(r + offsetof(MotionGraphVariableRecord, defaultInt), static_cast<uint32_t>(static_cast<int32_t>(value)));
  }
  items_->push_back(std::move(item));
  return true;
}

// Makes a side item with an eight-byte head: the count, then the pointer to a table of names. The
// names keep document order, and the table follows them because it needs their offsets.
bool GraphCompiler::ActionEnum(const XmlElement* at) {
  if (!Known(at, {"name"})) return false;
  Item item;
  item.name = Attr(at, "name");
  item.kind = ItemKind::kActionEnum;
  if (item.name.empty()) return Fail(at, "it has no name");
  Block& e = item.block;
  const uint32_t head = e.Alloc(8);
  std::vector<uint32_t> texts;
  for (uint32_t i = 0; i < at->Children().Count(); ++i) {
    const XmlElement* action = at->Children().At(i);
    if (std::strcmp(Tag(action), "Action") != 0) return Fail(action, "only <Action> belongs in <ActionEnum>");
    if (!Known(action, {"name"})) return false;
    if (Attr(action, "name").empty()) return Fail(action, "it has no name");
    texts.push_back(e.Text(Attr(action, "name")));
  }
  e.Word(head, static_cast<uint32_t>(texts.size()));
  // Table aligns itself after the unaligned texts. With no actions it is not built at all and the
  // pointer is null.
  e.Slot(head + 4, texts.empty() ? 0 : e.Table(texts));
  items_->push_back(std::move(item));
  return true;
}

// y as its packed code c (y = c / 64 - 256); false outside the code's range.
bool PackedCodeOf(float y, uint16_t* code) {
  // For y = 0 the code is 256 * 64 = 16384, and for y = 1.5 it is 257.5 * 64 = 16480. One step is
  // 1/64, so other values are rounded: 0.01 gives 16384.64, stored as 16385, which reads back as
  // 0.015625.
  const double c = std::round((static_cast<double>(y) + 256.0) * 64.0);
  // Written as a negated range test so that a NaN would be refused as well; the conversion to 16
  // bits then sees numbers it can hold.
  if (!(c >= 0.0 && c <= 65535.0)) return false;
  *code = static_cast<uint16_t>(c);
  return true;
}

// Fills the head that Declare reserved: the count at +0 and the pointer to the points at +4.
// Param, Streams and Producer copy this head by reading the count from the bytes and searching for
// the slot at +4, so a change of layout here must be carried into those three.
bool GraphCompiler::Curve(const XmlElement* at) {
  if (!Known(at, {"name"})) return false;
  const uint32_t record = curves_.at(Attr(at, "name"));
  const uint32_t count = at->Children().Count();
  // The points are reserved as one array in document order; the code does not sort them by x.
  const uint32_t points = g_.Alloc(count * static_cast<uint32_t>(sizeof(MotionGraphPackedPoint)));
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElement* p = at->Children().At(i);
    if (std::strcmp(Tag(p), "Point") != 0) return Fail(p, "only <Point> belongs in <Curve>");
    if (!Known(p, {"x", "y", "kind", "p", "pb"})) return false;
    float x = 0, y = 0, shape = 0, shapeB = 0;
    int64_t kind = 0;
    if (!FloatAttr(p, "x", 0.0f, &x) || !FloatAttr(p, "y", 0.0f, &y) || !FloatAttr(p, "p", 0.0f, &shape) ||
        !FloatAttr(p, "pb", 0.0f, &shapeB) || !IntAttr(p, "kind", 0, 65535, 0, &kind))
      return false;
    uint16_t yCode = 0, pCode = 0, pbCode = 0;
    if (!PackedCodeOf(y, &yCode) || !PackedCodeOf(shape, &pCode) || !PackedCodeOf(shapeB, &pbCode))
      return Fail(p, "y, p and pb must lie in [-256, 768)");
    const uint32_t q = points + i * static_cast<uint32_t>(sizeof(MotionGraphPackedPoint));
    // x keeps its full float, while y, p and pb are stored as 16-bit codes. kind goes in as the
    // plain number given.
    g_.Float(q + offsetof(MotionGraphPackedPoint, x), x);
    g_.Half(q + offsetof(MotionGraphPackedPoint, yCode), yCode);
    g_.Half(q + offsetof(MotionGraphPackedPoint, kind), static_cast<uint16_t>(kind));
    g_.Half(q + offsetof(MotionGraphPackedPoint, pCode), pCode);
    g_.Half(q + offsetof(MotionGraphPackedPoint, pbCode), pbCode);
  }
  g_.Word(record, count);
  g_.Slot(record + 4, count != 0 ? points : 0);
  return true;
}

// Sources and products are pointers to activity definitions. Those may still be blank when this
// runs, because the offsets were fixed in the declaring pass and are all that a slot needs.
bool GraphCompiler::Request(const XmlElement* at) {
  if (!Known(at, {"name", "type", "sources", "products"})) return false;
  const uint32_t r = requests_.at(Attr(at, "name"));
  std::vector<uint32_t> sources, products;
  if (Attr(at, "type").empty()) return Fail(at, "\"type\" is missing");
  if (!RefList(at, "sources", activities_, "activity", &sources) ||
      !RefList(at, "products", activities_, "activity", &products))
    return false;
  g_.Word(r + offsetof(MotionGraphTransitionRequestData, sourceCount), static_cast<uint32_t>(sources.size()));
  g_.Word(r + offsetof(MotionGraphTransitionRequestData, productCount), static_cast<uint32_t>(products.size()));
  g_.Slot(r + offsetof(MotionGraphTransitionRequestData, sources), sources.empty() ? 0 : g_.Table(sources));
  g_.Slot(r + offsetof(MotionGraphTransitionRequestData, products), products.empty() ? 0 : g_.Table(products));
  g_.Slot(r + offsetof(MotionGraphTransitionRequestData, typeName), g_.Text(Attr(at, "type")));
  return true;
}

// All attributes are read into locals before the first field is written. An absent fixed, curve or
// dynamic reference becomes null, an absent duration is stored as -1 and an absent routeCost as 1.
// loopOnly, readyToLeave and routes are switches that accept 0 or 1.
bool GraphCompiler::Transition(const XmlElement* at) {
  if (!Known(at, {"name", "fixed", "curve", "condition", "requests", "duration", "loopThreshold", "loopOnly",
                  "readyToLeave", "dynamic", "routes", "routeCost"}))
    return false;
  const uint32_t t = transitions_.at(Attr(at, "name"));
  uint32_t fixed = 0, curve = 0, dynamic = 0;
  std::vector<uint32_t> requests;
  float duration = 0, loopThreshold = 0;
  int64_t loopOnly = 0, ready = 0, routes = 0, cost = 0;
  if (!Ref(at, "fixed", states_, "state", false, &fixed) || !Ref(at, "curve", curves_, "curve", false, &curve) ||
      !Ref(at, "dynamic", nodes_, "decision node", false, &dynamic) ||
      !RefList(at, "requests", requests_, "request", &requests) || !FloatAttr(at, "duration", -1.0f, &duration) ||
      !FloatAttr(at, "loopThreshold", 0.0f, &loopThreshold) || !IntAttr(at, "loopOnly", 0, 1, 0, &loopOnly) ||
      !IntAttr(at, "readyToLeave", 0, 1, 0, &ready) || !IntAttr(at, "routes", 0, 1, 0, &routes) ||
      !IntAttr(at, "routeCost", 0, kMotionGraphNoRoute, 1, &cost))
    return false;
  // The count is stored in 16 bits. Without this limit 65536 requests would be written as a count
  // of 0 beside a full table.
  if (requests.size() > 65535) return Fail(at, "more than 65535 requests");
  g_.Slot(t + offsetof(MotionGraphTransitionDef, fixedDestination), fixed);
  g_.Slot(t + offsetof(MotionGraphTransitionDef, curve), curve);
  TextSlot(at, "condition", t + offsetof(MotionGraphTransitionDef, conditionName));
  g_.Slot(t + offsetof(MotionGraphTransitionDef, requests), requests.empty() ? 0 : g_.Table(requests));
  g_.Float(t + offsetof(MotionGraphTransitionDef, duration), duration);
  g_.Float(t + offsetof(MotionGraphTransitionDef, loopThreshold), loopThreshold);
  g_.Half(t + offsetof(MotionGraphTransitionDef, requestCount), static_cast<uint16_t>(requests.size()));
  g_.Half(t + offsetof(MotionGraphTransitionDef, loopOnly), static_cast<uint16_t>(loopOnly));
  g_.Word(t + offsetof(MotionGraphTransitionDef, readyToLeave), static_cast<uint32_t>(ready));
  // The dynamic decision is a plain word holding the node's address.
  g_.Slot(t + offsetof(MotionGraphTransitionDef, dynamicDecision), dynamic);
  g_.Half(t + offsetof(MotionGraphTransitionDef, routes), static_cast<uint16_t>(routes));
  g_.Half(t + offsetof(MotionGraphTransitionDef, routeCost), static_cast<uint16_t>(cost));
  return true;
}

// Writes the state's activity list and its transition entries. The two are independent: activities
// come from an attribute and entries from child elements, and either may be empty, which gives a
// count of 0 and a null pointer.
bool GraphCompiler::State(const XmlElement* at) {
  if (!Known(at, {"name", "activities"})) return false;
  const uint32_t s = states_.at(Attr(at, "name"));
  std::vector<uint32_t> activities;
  if (!RefList(at, "activities", activities_, "activity", &activities)) return false;
  const uint32_t count = at->Children().Count();
  // Reserved whole before the loop, since each entry's table of destinations is appended behind
  // the array while the loop runs.
  const uint32_t entries = g_.Alloc(count * static_cast<uint32_t>(sizeof(MotionGraphTransitionEntry)));
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElement* e = at->Children().At(i);
    if (std::strcmp(Tag(e), "Entry") != 0) return Fail(e, "only <Entry> belongs in <State>");
    if (!Known(e, {"transition", "to"})) return false;
    uint32_t definition = 0;
    std::vector<uint32_t> to;
    // An entry must name its transition, but its list of destination states may be empty; it then
    // has a count of 0 and a null table.
    if (!Ref(e, "transition", transitions_, "transition", true, &definition) ||
        !RefList(e, "to", states_, "state", &to))
      return false;
    const uint32_t entry = entries + i * static_cast<uint32_t>(sizeof(MotionGraphTransitionEntry));
    g_.Slot(entry + offsetof(MotionGraphTransitionEntry, definition), definition);
    g_.Word(entry + offsetof(MotionGraphTransitionEntry, destinationCount), static_cast<uint32_t>(to.size()));
    g_.Slot(entry + offsetof(MotionGraphTransitionEntry, destinations), to.empty() ? 0 : g_.Table(to));
  }
  g_.Word(s + offsetof(MotionGraphStateData, activityCount), static_cast<uint32_t>(activities.size()));
  g_.Slot(s + offsetof(MotionGraphStateData, activities), activities.empty() ? 0 : g_.Table(activities));
  g_.Word(s + offsetof(MotionGraphStateData, entryCount), count);
  g_.Slot(s + offsetof(MotionGraphStateData, entries), count != 0 ? entries : 0);
  return true;
}

// Writes one activity parameter from up to three attributes whose names are built from name: for
// "weight" these are weight, weightSource and weightCurve. The constant is written in either case,
// beside a source too. Without a source the method ends there, leaving hasSource and the source
// pointer zero and the curve attribute unread.
bool GraphCompiler::Param(const XmlElement* at, const char* name, float fallback, uint32_t field) {
  float constant = fallback;
  if (!FloatAttr(at, name, fallback, &constant)) return false;
  g_.Float(field + offsetof(ActivityParamData, constant), constant);
  const std::string source = Attr(at, (std::string(name) + "Source").c_str());
  if (source.empty()) return true;
  uint32_t curve = 0;
  if (!Ref(at, (std::string(name) + "Curve").c_str(), curves_, "curve", false, &curve)) return false;
  const uint32_t s = g_.Alloc(sizeof(ActivityParamSourceData));
  g_.Slot(s + offsetof(ActivityParamSourceData, name), g_.Text(source));
  if (curve != 0) {
    // The source holds its own copy of the curve's head.
    uint32_t count = 0;
    // Reads back the count that Curve stored, so the curve must have been filled by now; before
    // that the word would still be 0.
    std::memcpy(&count, &g_.bytes[curve], 4);
    g_.Word(s + offsetof(ActivityParamSourceData, curve), count);
    // Finds where the curve's points pointer leads by its field offset. The loop runs over a copy
    // of the slot list because Slot appends to g_.slots, which may move the storage being
    // iterated. A curve without points recorded no slot, so nothing matches and the copy keeps a
    // count of 0 and a null pointer.
    for (const auto& [slot, target] : std::vector<std::pair<uint32_t, uint32_t>>(g_.slots)) {
      if (slot == curve + 4) g_.Slot(s + offsetof(ActivityParamSourceData, curve) + 4, target);
    }
  }
  g_.Word(field + offsetof(ActivityParamData, hasSource), 1);
  g_.Slot(field + offsetof(ActivityParamData, source), s);
  return true;
}

// Writes a {count, records} list at field from the element's <Stream> children. With a null list
// it takes the streams that have no list attribute, otherwise those whose list equals the
// argument; this lets Synchronised divide one element's streams into "waiting" and "synced".
// Children with other tags are passed over, as the callers check tags with ChildrenOnly.
bool GraphCompiler::Streams(const XmlElement* at, const char* list, uint32_t field) {
  std::vector<const XmlElement*> streams;
  for (uint32_t i = 0; i < at->Children().Count(); ++i) {
    const XmlElement* s = at->Children().At(i);
    if (std::strcmp(Tag(s), "Stream") != 0) continue;
    // Streams meant for another list are checked for unknown attributes as well, before the
    // selection below.
    if (!Known(s, {"name", "type", "bone", "curve", "list"})) return false;
    if (list != nullptr ? Attr(s, "list") == list : !Has(s, "list")) streams.push_back(s);
  }
  // The matching streams are gathered first because the array's size must be known before names
  // and other texts are appended behind it.
  const uint32_t records = g_.Alloc(static_cast<uint32_t>(streams.size() * sizeof(DataStreamDefData)));
  for (size_t i = 0; i < streams.size(); ++i) {
    const XmlElement* s = streams[i];
    const uint32_t r = records + static_cast<uint32_t>(i * sizeof(DataStreamDefData));
    uint32_t curve = 0;
    if (Attr(s, "name").empty()) return Fail(s, "it has no name");
    if (!Ref(s, "curve", curves_, "curve", false, &curve)) return false;
    g_.Slot(r + offsetof(DataStreamDefData, name), g_.Text(Attr(s, "name")));
    TextSlot(s, "type", r + offsetof(DataStreamDefData, type));
    TextSlot(s, "bone", r + offsetof(DataStreamDefData, boneId));
    // The count and the points pointer are copied as in Param, so streams that name the same curve
    // share its points instead of each getting a duplicate.
    if (curve != 0) {
      uint32_t count = 0;
      std::memcpy(&count, &g_.bytes[curve], 4);
      g_.Word(r + offsetof(DataStreamDefData, pointCount), count);
      for (const auto& [slot, target] : std::vector<std::pair<uint32_t, uint32_t>>(g_.slots)) {
        if (slot == curve + 4) g_.Slot(r + offsetof(DataStreamDefData, points), target);
      }
    }
  }
  g_.Word(field + offsetof(DataStreamDefList, count), static_cast<uint32_t>(streams.size()));
  g_.Slot(field + offsetof(DataStreamDefList, records), streams.empty() ? 0 : records);
  return true;
}

// Fills an AnimationActivityData. Like the other activity writers it lists name, type, display and
// requests as known although Activity reads them, because Known looks at the whole element.
bool GraphCompiler::Animation(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "animation", "flags", "priority", "weight", "weightSource",
                  "weightCurve", "speed", "speedSource", "speedCurve", "completionLead", "phaseInput", "phaseOffset",
                  "phaseOutput"}) ||
      !ChildrenOnly(at, {"Stream"}))
    return false;
  if (Attr(at, "animation").empty()) return Fail(at, "\"animation\" is missing");
  uint32_t flags = 0;
  for (char c : Attr(at, "flags")) {
    static const char kLetters[] = "L+M>FRN";
    const char* found = std::strchr(kLetters, c);
    // A letter's position in kLetters is its bit: "L>" sets bits 0 and 3, which is 9, and
    // repeating a letter changes nothing. The test for 0 is needed because strchr also finds the
    // terminator of the set, which would give bit 7.
    if (c == 0 || found == nullptr) return Fail(at, std::string("\"flags\": no flag '") + c + "'");
    flags |= 1u << (found - kLetters);
  }
  int64_t priority = 0;
  float lead = 0, offset = 0;
  if (!IntAttr(at, "priority", 0, 255, 0, &priority) || !FloatAttr(at, "completionLead", 0.0f, &lead) ||
      !FloatAttr(at, "phaseOffset", 0.0f, &offset))
    return false;
  g_.Slot(record + offsetof(AnimationActivityData, animationName), g_.Text(Attr(at, "animation")));
  g_.Word(record + offsetof(AnimationActivityData, flags), flags);
  g_.Word(record + offsetof(AnimationActivityData, priority), static_cast<uint32_t>(priority));
  // Param may append a source record and its text to the block. That is harmless to the fields
  // still to be written, since record is an offset and not a pointer.
  if (!Param(at, "weight", 1.0f, record + offsetof(AnimationActivityData, weight)) ||
      !Param(at, "speed", 1.0f, record + offsetof(AnimationActivityData, speed)))
    return false;
  g_.Float(record + offsetof(AnimationActivityData, completionLead), lead);
  TextSlot(at, "phaseInput", record + offsetof(AnimationActivityData, phaseInput));
  g_.Float(record + offsetof(AnimationActivityData, phaseOffset), offset);
  TextSlot(at, "phaseOutput", record + offsetof(AnimationActivityData, phaseOutput));
  return Streams(at, nullptr, record + offsetof(AnimationActivityData, streams));
}

// Fills a record that names two animations, waiting and synced, each with its own stream list. The
// group and both names are required; the other fields default to 0.
bool GraphCompiler::Synchronised(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "group", "waiting", "synced", "priority", "syncedLoops",
                  "blendTime"}) ||
      !ChildrenOnly(at, {"Stream"}))
    return false;
  if (Attr(at, "group").empty() || Attr(at, "waiting").empty() || Attr(at, "synced").empty())
    return Fail(at, "\"group\", \"waiting\" and \"synced\" are needed");
  int64_t priority = 0, loops = 0;
  float blend = 0;
  if (!IntAttr(at, "priority", 0, 255, 0, &priority) || !IntAttr(at, "syncedLoops", 0, 1, 0, &loops) ||
      !FloatAttr(at, "blendTime", 0.0f, &blend))
    return false;
  g_.Slot(record + offsetof(SynchronisedAnimationActivityData, group), g_.Text(Attr(at, "group")));
  g_.Slot(record + offsetof(SynchronisedAnimationActivityData, waitingName), g_.Text(Attr(at, "waiting")));
  g_.Slot(record + offsetof(SynchronisedAnimationActivityData, syncedName), g_.Text(Attr(at, "synced")));
  // Priority and the loop switch are single bytes in this record, whereas AnimationActivityData
  // holds its priority in a whole word. The accepted range of 0 to 255 fits both.
  g_.Byte(record + offsetof(SynchronisedAnimationActivityData, priority), static_cast<uint8_t>(priority));
  g_.Byte(record + offsetof(SynchronisedAnimationActivityData, syncedLoops), static_cast<uint8_t>(loops));
  g_.Float(record + offsetof(SynchronisedAnimationActivityData, blendTime), blend);
  // Both calls walk the same children with a different list name. The second runs after the first
  // succeeded, so its message cannot replace an earlier one.
  return Streams(at, "waiting", record + offsetof(SynchronisedAnimationActivityData, waitingStreams)) &&
         Streams(at, "synced", record + offsetof(SynchronisedAnimationActivityData, syncedStreams));
}

// press, hold and release point to the definitions of other activities in the same graph; one that
// is absent becomes null. The input name is required.
bool GraphCompiler::JoystickButton(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "press", "hold", "release", "input"}) || !ChildrenOnly(at, {}))
    return false;
  uint32_t press = 0, hold = 0, release = 0;
  if (!Ref(at, "press", activities_, "activity", false, &press) ||
      !Ref(at, "hold", activities_, "activity", false, &hold) ||
      !Ref(at, "release", activities_, "activity", false, &release))
    return false;
  if (Attr(at, "input").empty()) return Fail(at, "\"input\" is missing");
  g_.Slot(record + offsetof(JoystickButtonActivityData, press), press);
  g_.Slot(record + offsetof(JoystickButtonActivityData, hold), hold);
  g_.Slot(record + offsetof(JoystickButtonActivityData, release), release);
  g_.Slot(record + offsetof(JoystickButtonActivityData, input), g_.Text(Attr(at, "input")));
  return true;
}

// Works as JoystickButton does, with four optional activities and a fade time. The references are
// resolved before a field is written, and an unknown name fails the activity even though the
// attribute itself may be left out.
bool GraphCompiler::JoystickHat(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "enter", "overlay", "hold", "exit", "input", "fadeTime"}) ||
      !ChildrenOnly(at, {}))
    return false;
  uint32_t enter = 0, overlay = 0, hold = 0, exit = 0;
  float fade = 0;
  if (!Ref(at, "enter", activities_, "activity", false, &enter) ||
      !Ref(at, "overlay", activities_, "activity", false, &overlay) ||
      !Ref(at, "hold", activities_, "activity", false, &hold) ||
      !Ref(at, "exit", activities_, "activity", false, &exit) || !FloatAttr(at, "fadeTime", 0.0f, &fade))
    return false;
  if (Attr(at, "input").empty()) return Fail(at, "\"input\" is missing");
  g_.Slot(record + offsetof(JoystickHatActivityData, enter), enter);
  g_.Slot(record + offsetof(JoystickHatActivityData, overlay), overlay);
  g_.Slot(record + offsetof(JoystickHatActivityData, hold), hold);
  g_.Slot(record + offsetof(JoystickHatActivityData, exit), exit);
  g_.Slot(record + offsetof(JoystickHatActivityData, input), g_.Text(Attr(at, "input")));
  g_.Float(record + offsetof(JoystickHatActivityData, fadeTime), fade);
  return true;
}

// An empty tag list means that no child elements are allowed. Tagged and Streams skip tags they do
// not look for, so without this check a misplaced element would vanish without a message.
bool GraphCompiler::ChildrenOnly(const XmlElement* at, std::initializer_list<const char*> tags) {
  for (uint32_t i = 0; i < at->Children().Count(); ++i) {
    const XmlElement* c = at->Children().At(i);
    bool known = false;
    for (const char* tag : tags) known = known || std::strcmp(Tag(c), tag) == 0;
    if (!known) return Fail(c, std::string("<") + Tag(c) + "> does not belong in <" + Tag(at) + ">");
  }
  return true;
}

bool GraphCompiler::StreamLists(const std::vector<const XmlElement*>& owners, uint32_t* lists) {
  *lists = owners.empty() ? 0 : g_.Alloc(static_cast<uint32_t>(owners.size() * sizeof(DataStreamDefList)));
  // List i belongs to owner i. The lists are reserved together before this loop because Streams
  // appends its records behind them. An owner without streams still keeps its place: of three
  // animations where the second has none, the middle list is {0, null} and the third stays at
  // index 2.
  for (size_t i = 0; i < owners.size(); ++i) {
    if (!Streams(owners[i], nullptr, *lists + static_cast<uint32_t>(i * sizeof(DataStreamDefList)))) return false;
  }
  return true;
}

// The children keep the order of the attribute. They may be declared before or after the group,
// since their offsets were reserved in the first pass; an empty list gives a count of 0 and a null
// table.
bool GraphCompiler::Grouped(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "children"}) || !ChildrenOnly(at, {})) return false;
  std::vector<uint32_t> children;
  if (!RefList(at, "children", activities_, "activity", &children)) return false;
  g_.Slot(record + offsetof(GroupedActivityData, children), children.empty() ? 0 : g_.Table(children));
  g_.Word(record + offsetof(GroupedActivityData, count), static_cast<uint32_t>(children.size()));
  return true;
}

// Both the trigger and the child may be left out, which leaves their pointers null; the two fades
// default to 0.
bool GraphCompiler::Triggered(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "trigger", "child", "fadeIn", "fadeOut"}) ||
      !ChildrenOnly(at, {}))
    return false;
  uint32_t child = 0;
  float fadeIn = 0, fadeOut = 0;
  if (!Ref(at, "child", activities_, "activity", false, &child) || !FloatAttr(at, "fadeIn", 0.0f, &fadeIn) ||
      !FloatAttr(at, "fadeOut", 0.0f, &fadeOut))
    return false;
  TextSlot(at, "trigger", record + offsetof(TriggeredActivityData, trigger));
  g_.Slot(record + offsetof(TriggeredActivityData, child), child);
  g_.Float(record + offsetof(TriggeredActivityData, fadeIn), fadeIn);
  g_.Float(record + offsetof(TriggeredActivityData, fadeOut), fadeOut);
  return true;
}

bool GraphCompiler::Select(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "selection", "children", "blendTime", "mode"}) ||
      !ChildrenOnly(at, {}))
    return false;
  std::vector<uint32_t> children;
  float blend = 0;
  // Covers an absent mode as well as the spelled-out "createAll". Other unknown text is refused
  // below, so a misspelt mode does not quietly turn into this one.
  uint32_t mode = SelectActivityData::kCreateAll;
  const std::string modeText = Attr(at, "mode");
  if (modeText == "createWhenSelected") {
    mode = SelectActivityData::kCreateWhenSelected;
  } else if (modeText == "onlyFirst") {
    mode = SelectActivityData::kOnlyFirst;
  } else if (!modeText.empty() && modeText != "createAll") {
    return Fail(at, "\"mode\" is none of createAll, createWhenSelected, onlyFirst");
  }
  if (!RefList(at, "children", activities_, "activity", &children) || !FloatAttr(at, "blendTime", 0.0f, &blend))
    return false;
  TextSlot(at, "selection", record + offsetof(SelectActivityData, selection));
  g_.Slot(record + offsetof(SelectActivityData, children), children.empty() ? 0 : g_.Table(children));
  g_.Word(record + offsetof(SelectActivityData, count), static_cast<uint32_t>(children.size()));
  g_.Float(record + offsetof(SelectActivityData, blendTime), blend);
  g_.Word(record + offsetof(SelectActivityData, mode), mode);
  return true;
}

// Writes one entry for each <Value> child, reserved as an array before the names are appended.
// Without children the record has a null pointer and a count of 0.
bool GraphCompiler::SetVisValues(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests"}) || !ChildrenOnly(at, {"Value"})) return false;
  const auto values = Tagged(at, "Value");
  const uint32_t entries = g_.Alloc(static_cast<uint32_t>(values.size() * sizeof(SetVisValuesEntryData)));
  for (size_t i = 0; i < values.size(); ++i) {
    const XmlElement* v = values[i];
    int64_t visible = 0, word = 0;
    // The range for word runs from INT32_MIN to UINT32_MAX so that the same 32 bits can be given
    // as signed or unsigned: "-1" and "4294967295" both end up as 0xFFFFFFFF.
    if (!Known(v, {"name", "visible", "word"}) || !IntAttr(v, "visible", 0, 1, 0, &visible) ||
        !IntAttr(v, "word", INT32_MIN, UINT32_MAX, 0, &word))
      return false;
    if (Attr(v, "name").empty()) return Fail(v, "it has no name");
    const uint32_t e = entries + static_cast<uint32_t>(i * sizeof(SetVisValuesEntryData));
    g_.Slot(e + offsetof(SetVisValuesEntryData, name), g_.Text(Attr(v, "name")));
    g_.Word(e + offsetof(SetVisValuesEntryData, visible), static_cast<uint32_t>(visible));
    g_.Word(e + offsetof(SetVisValuesEntryData, word), static_cast<uint32_t>(word));
  }
  g_.Slot(record + offsetof(SetVisValuesData, entries), values.empty() ? 0 : entries);
  g_.Word(record + offsetof(SetVisValuesData, count), static_cast<uint32_t>(values.size()));
  return true;
}

// The activity's record is itself a DataStreamDefData, the same structure that Streams writes for
// a child element. The attributes "name" and "type" already belong to the activity, so the
// stream's own are called "stream" and "streamType".
bool GraphCompiler::Producer(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "stream", "streamType", "bone", "curve"}) ||
      !ChildrenOnly(at, {}))
    return false;
  uint32_t curve = 0;
  if (Attr(at, "stream").empty()) return Fail(at, "\"stream\" is missing");
  if (!Ref(at, "curve", curves_, "curve", false, &curve)) return false;
  g_.Slot(record + offsetof(DataStreamDefData, name), g_.Text(Attr(at, "stream")));
  TextSlot(at, "streamType", record + offsetof(DataStreamDefData, type));
  TextSlot(at, "bone", record + offsetof(DataStreamDefData, boneId));
  // Copies the curve's count and points pointer as Streams does. With no curve both fields keep
  // the zeros from the allocation in Activity.
  if (curve != 0) {
    uint32_t count = 0;
    std::memcpy(&count, &g_.bytes[curve], 4);
    g_.Word(record + offsetof(DataStreamDefData, pointCount), count);
    for (const auto& [slot, target] : std::vector<std::pair<uint32_t, uint32_t>>(g_.slots)) {
      if (slot == curve + 4) g_.Slot(record + offsetof(DataStreamDefData, points), target);
    }
  }
  return true;
}

// Fills a record with a weight parameter, the name of a variable and an array of animations, each
// with a position. The variable is required; the entries keep document order and their positions
// are stored as given.
bool GraphCompiler::VariableBlended(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "priority", "weight", "weightSource", "weightCurve",
                  "variable", "flags"}) ||
      !ChildrenOnly(at, {"Entry"}))
    return false;
  int64_t priority = 0;
  uint32_t flags = 0;
  for (char c : Attr(at, "flags")) {
    // The letters are matched to named constants here, not to positions in a letter string as in
    // Animation, so the bit values come from the record's own type.
    if (c == 'L') {
      flags |= VariableBlendedAnimationActivityData::kLooping;
    } else if (c == '>') {
      flags |= VariableBlendedAnimationActivityData::kRootMotion;
    } else {
      return Fail(at, std::string("\"flags\": no flag '") + c + "'");
    }
  }
  if (!IntAttr(at, "priority", 0, 255, 0, &priority)) return false;
  if (Attr(at, "variable").empty()) return Fail(at, "\"variable\" is missing");
  const auto list = Tagged(at, "Entry");
  // Reserved in one piece, as each entry then appends its animation name and its stream records
  // behind the array.
  const uint32_t entries = g_.Alloc(static_cast<uint32_t>(list.size() * sizeof(VariableBlendedEntryData)));
  for (size_t i = 0; i < list.size(); ++i) {
    const XmlElement* e = list[i];
    float position = 0;
    if (!Known(e, {"animation", "position"}) || !ChildrenOnly(e, {"Stream"}) ||
        !FloatAttr(e, "position", 0.0f, &position))
      return false;
    if (Attr(e, "animation").empty()) return Fail(e, "\"animation\" is missing");
    const uint32_t r = entries + static_cast<uint32_t>(i * sizeof(VariableBlendedEntryData));
    g_.Slot(r + offsetof(VariableBlendedEntryData, animation), g_.Text(Attr(e, "animation")));
    g_.Float(r + offsetof(VariableBlendedEntryData, position), position);
    // Each entry carries its stream list inside its own record, unlike SelectAnimation, which
    // keeps the lists in a separate array beside the names.
    if (!Streams(e, nullptr, r + offsetof(VariableBlendedEntryData, streams))) return false;
  }
  g_.Word(record + offsetof(VariableBlendedAnimationActivityData, priority), static_cast<uint32_t>(priority));
  if (!Param(at, "weight", 1.0f, record + offsetof(VariableBlendedAnimationActivityData, weight))) return false;
  g_.Slot(record + offsetof(VariableBlendedAnimationActivityData, entries), list.empty() ? 0 : entries);
  g_.Word(record + offsetof(VariableBlendedAnimationActivityData, count), static_cast<uint32_t>(list.size()));
  g_.Slot(record + offsetof(VariableBlendedAnimationActivityData, variable), g_.Text(Attr(at, "variable")));
  g_.Word(record + offsetof(VariableBlendedAnimationActivityData, flags), flags);
  return true;
}

// Writes two parallel arrays, one of animation names and one of stream lists, where index i in
// both belongs to the i-th <Animation> child. Streams are nested in that child and not in the
// activity.
bool GraphCompiler::SelectAnimation(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "blendTime", "priority", "selection"}) ||
      !ChildrenOnly(at, {"Animation"}))
    return false;
  float blend = 0;
  int64_t priority = 0;
  if (!FloatAttr(at, "blendTime", 0.0f, &blend) || !IntAttr(at, "priority", 0, 255, 0, &priority)) return false;
  const auto animations = Tagged(at, "Animation");
  std::vector<uint32_t> names;
  for (const XmlElement* a : animations) {
    if (!Known(a, {"name"}) || !ChildrenOnly(a, {"Stream"})) return false;
    names.push_back(g_.Text(Attr(a, "name")));
  }
  uint32_t lists = 0;
  if (!StreamLists(animations, &lists)) return false;
  const uint32_t count = static_cast<uint32_t>(animations.size());
  g_.Word(record + offsetof(SelectAnimationActivityData, count), count);
  g_.Slot(record + offsetof(SelectAnimationActivityData, names), names.empty() ? 0 : g_.Table(names));
  // The record has a count for each array. Both get the same number because StreamLists makes a
  // list for each animation, even for one without streams.
  g_.Word(record + offsetof(SelectAnimationActivityData, streamListCount), count);
  // StreamLists gives 0 when there are no animations, and Slot turns that into null, so no test
  // for empty is needed here.
  g_.Slot(record + offsetof(SelectAnimationActivityData, streamLists), lists);
  g_.Float(record + offsetof(SelectAnimationActivityData, blendTime), blend);
  g_.Word(record + offsetof(SelectAnimationActivityData, priority), static_cast<uint32_t>(priority));
  TextSlot(at, "selection", record + offsetof(SelectAnimationActivityData, selection));
  return true;
}

// Fills a record with two sets of animations. One-shots get entry records because they carry a
// trigger value, loops are plain name pointers, and each set has a parallel array of stream lists.
bool GraphCompiler::RandomAnimation(const XmlElement* at, uint32_t record) {
  if (!Known(at, {"name", "type", "display", "requests", "playLength", "fadeTime", "minWeight", "maxWeight", "minWait",
                  "maxWait", "priority", "flags", "trigger"}) ||
      !ChildrenOnly(at, {"OneShot", "Loop"}))
    return false;
  uint8_t flags = 0;
  for (char c : Attr(at, "flags")) {
    static const char kLetters[] = "MAO";  // mirrored variants, play all, overlapping fades
    const char* found = std::strchr(kLetters, c);
    if (c == 0 || found == nullptr) return Fail(at, std::string("\"flags\": no flag '") + c + "'");
    // The letter's position gives the bit, so "MO" is 1 | 4 = 5. The cast is there because the
    // operands of | are widened to int while the field is one byte.
    flags = static_cast<uint8_t>(flags | (1u << (found - kLetters)));
  }
  float length = 0, fade = 0, minWeight = 0, maxWeight = 0, minWait = 0, maxWait = 0;
  int64_t priority = 0;
  // The weight range defaults to 1 at both ends, so a document that gives neither limit gets a
  // fixed weight; the lengths, fades and waits default to 0.
  if (!FloatAttr(at, "playLength", 0.0f, &length) || !FloatAttr(at, "fadeTime", 0.0f, &fade) ||
      !FloatAttr(at, "minWeight", 1.0f, &minWeight) || !FloatAttr(at, "maxWeight", 1.0f, &maxWeight) ||
      !FloatAttr(at, "minWait", 0.0f, &minWait) || !FloatAttr(at, "maxWait", 0.0f, &maxWait) ||
      !IntAttr(at, "priority", 0, 255, 0, &priority))
    return false;
  const auto oneShots = Tagged(at, "OneShot");
  const auto loops = Tagged(at, "Loop");
  const uint32_t entries = g_.Alloc(static_cast<uint32_t>(oneShots.size() * sizeof(RandomAnimationEntryData)));
  for (size_t i = 0; i < oneShots.size(); ++i) {
    const XmlElement* e = oneShots[i];
    float trigger = 0;
    if (!Known(e, {"animation", "trigger"}) || !ChildrenOnly(e, {"Stream"}) || !FloatAttr(e, "trigger", 0.0f, &trigger))
      return false;
    const uint32_t r = entries + static_cast<uint32_t>(i * sizeof(RandomAnimationEntryData));
    g_.Slot(r + offsetof(RandomAnimationEntryData, animation), g_.Text(Attr(e, "animation")));
    g_.Float(r + offsetof(RandomAnimationEntryData, trigger), trigger);
  }
  std::vector<uint32_t> loopNames;
  for (const XmlElement* e : loops) {
    if (!Known(e, {"animation"}) || !ChildrenOnly(e, {"Stream"})) return false;
    loopNames.push_back(g_.Text(Attr(e, "animation")));
  }
  // The names and entries are complete before the lists are written, so the two StreamLists calls
  // put their arrays and records behind them in the block.
  uint32_t oneShotLists = 0, loopLists = 0;
  if (!StreamLists(oneShots, &oneShotLists) || !StreamLists(loops, &loopLists)) return false;
  const auto oneShotCount = static_cast<uint32_t>(oneShots.size());
  const auto loopCount = static_cast<uint32_t>(loops.size());
  g_.Word(record + offsetof(RandomAnimationActivityData, oneShotCount), oneShotCount);
  g_.Slot(record + offsetof(RandomAnimationActivityData, oneShots), oneShots.empty() ? 0 : entries);
  g_.Word(record + offsetof(RandomAnimationActivityData, oneShotListCount), oneShotCount);
  g_.Slot(record + offsetof(RandomAnimationActivityData, oneShotLists), oneShotLists);
  g_.Word(record + offsetof(RandomAnimationActivityData, loopingCount), loopCount);
  g_.Slot(record + offsetof(RandomAnimationActivityData, looping), loopNames.empty() ? 0 : g_.Table(loopNames));
  g_.Word(record + offsetof(RandomAnimationActivityData, loopingListCount), loopCount);
  g_.Slot(record + offsetof(RandomAnimationActivityData, loopingLists), loopLists);
  g_.Float(record + offsetof(RandomAnimationActivityData, playLength), length);
  g_.Float(record + offsetof(RandomAnimationActivityData, fadeTime), fade);
  g_.Float(record + offsetof(RandomAnimationActivityData, minWeight), minWeight);
  g_.Float(record + offsetof(RandomAnimationActivityData, maxWeight), maxWeight);
  g_.Float(record + offsetof(RandomAnimationActivityData, minWait), minWait);
  g_.Float(record + offsetof(RandomAnimationActivityData, maxWait), maxWait);
  g_.Word(record + offsetof(RandomAnimationActivityData, priority), static_cast<uint32_t>(priority));
  g_.Byte(record + offsetof(RandomAnimationActivityData, flags), flags);
  TextSlot(at, "trigger", record + offsetof(RandomAnimationActivityData, trigger));
  return true;
}

// Fills the definition common to all activities, then passes the type's own record to the matching
// writer. The two are separate because the definition has a fixed size, reserved by Declare, while
// the record's size depends on the type. A new type needs a writer method and a row in kWriters.
bool GraphCompiler::Activity(const XmlElement* at) {
  const uint32_t d = activities_.at(Attr(at, "name"));
  const std::string type = Attr(at, "type");
  if (type.empty()) return Fail(at, "\"type\" is missing");
  // The activity types the compiler writes records for.
  struct Writer {
    const char* type;
    uint32_t bytes;
    bool (GraphCompiler::*write)(const XmlElement* at, uint32_t record);
  };
  // The size in a row must be that of the structure its writer addresses with offsetof. The block
  // reserves exactly that much, and a field beyond it would land on data appended later.
  static const Writer kWriters[] = {
      {"AnimationActivity", sizeof(AnimationActivityData), &GraphCompiler::Animation},
      {"SynchronisedAnimationActivity", sizeof(SynchronisedAnimationActivityData), &GraphCompiler::Synchronised},
      {"JoystickButtonActivity", sizeof(JoystickButtonActivityData), &GraphCompiler::JoystickButton},
      {"JoystickHatActivity", sizeof(JoystickHatActivityData), &GraphCompiler::JoystickHat},
      {"GroupedActivityActivity", sizeof(GroupedActivityData), &GraphCompiler::Grouped},
      {"TriggeredActivityActivity", sizeof(TriggeredActivityData), &GraphCompiler::Triggered},
      {"SelectActivityActivity", sizeof(SelectActivityData), &GraphCompiler::Select},
      {"SetVisValuesActivity", sizeof(SetVisValuesData), &GraphCompiler::SetVisValues},
      {"DataStreamProducerActivity", sizeof(DataStreamDefData), &GraphCompiler::Producer},
      {"VariableBlendedAnimationActivity", sizeof(VariableBlendedAnimationActivityData),
       &GraphCompiler::VariableBlended},
      {"SelectAnimationActivity", sizeof(SelectAnimationActivityData), &GraphCompiler::SelectAnimation},
      {"RandomAnimationActivity", sizeof(RandomAnimationActivityData), &GraphCompiler::RandomAnimation},
  };
  const Writer* writer = nullptr;
  for (const Writer& w : kWriters) {
    if (type == w.type) writer = &w;
  }
  if (writer == nullptr) return Fail(at, "the compiler writes no record of type \"" + type + "\"");
  std::vector<uint32_t> requests;
  if (!RefList(at, "requests", requests_, "request", &requests)) return false;
  g_.Slot(d + offsetof(ActivityDefinition, typeName), g_.Text(type));
  // The record comes zeroed, so the optional fields its writer leaves out read as null or 0.
  const uint32_t record = g_.Alloc(writer->bytes);
  g_.Slot(d + offsetof(ActivityDefinition, typeRecord), record);
  g_.Word(d + offsetof(ActivityDefinition, requestCount), static_cast<uint32_t>(requests.size()));
  g_.Slot(d + offsetof(ActivityDefinition, requests), requests.empty() ? 0 : g_.Table(requests));
  // An absent display falls back to the activity's name, while display="" is kept as an empty
  // text.
  g_.Slot(d + offsetof(ActivityDefinition, displayName),
          g_.Text(Has(at, "display") ? Attr(at, "display") : Attr(at, "name")));
  return (this->*writer->write)(at, record);
}

// Writes a tagged value, where the kind word tells how the one-word payload is to be read. A
// <Table> goes to ParameterTable, which calls back here for its members, so tables can nest.
bool GraphCompiler::Value(const XmlElement* at, uint32_t field) {
  if (std::strcmp(Tag(at), "Table") == 0) {
    if (!Known(at, {"name"})) return false;
    return ParameterTable(at, field);
  }
  if (!Known(at, {"name", "bool", "int", "float", "string", "state"})) return false;
  const uint32_t kindField = field + offsetof(MotionGraphValueRecord, kind);
  const uint32_t payloadField = field + offsetof(MotionGraphValueRecord, payload);
  const uint32_t given = (Has(at, "bool") ? 1 : 0) + (Has(at, "int") ? 1 : 0) + (Has(at, "float") ? 1 : 0) +
                         (Has(at, "string") ? 1 : 0) + (Has(at, "state") ? 1 : 0);
  // Counting the attributes catches both none and several. Without it the chain below would take
  // the first match and drop the others, or treat a missing value as a state.
  if (given != 1) return Fail(at, "give exactly one of bool, int, float, string, state");
  if (Has(at, "bool")) {
    int64_t value = 0;
    if (!IntAttr(at, "bool", 0, 1, 0, &value)) return false;
    g_.Word(payloadField, static_cast<uint32_t>(value));
    g_.Word(kindField, kMgvBool);
  } else if (Has(at, "int")) {
    int64_t value = 0;
    if (!IntAttr(at, "int", INT32_MIN, INT32_MAX, 0, &value)) return false;
    g_.Word(payloadField, static_cast<uint32_t>(static_cast<int32_t>(value)));
    g_.Word(kindField, kMgvInt);
  } else if (Has(at, "float")) {
    float value = 0;
    if (!FloatAttr(at, "float", 0.0f, &value)) return false;
    g_.Float(payloadField, value);
    g_.Word(kindField, kMgvFloat);
  } else if (Has(at, "string")) {
    g_.Slot(payloadField, g_.Text(Attr(at, "string")));
    g_.Word(kindField, kMgvStaticString);
  } else {
    uint32_t state = 0;
    // The attribute may name a transition as well as a state. Transitions are looked up first, so
    // a name used by both gives the transition's record; the stored kind is kMgvStateId either
    // way. A name known to neither is reported by Ref as an unknown state.
    if (transitions_.count(Attr(at, "state")) != 0) {
      state = transitions_.at(Attr(at, "state"));
    } else if (!Ref(at, "state", states_, "state", true, &state)) {
      return false;
    }
    g_.Slot(payloadField, state);
    g_.Word(kindField, kMgvStateId);
  }
  return true;
}

// Writes a block with the entries pointer and the count, then makes field a table value that
// points to it. Children other than <Param> and <Table> are passed over because a <Node> holds its
// parameters side by side with its <Input> elements.
bool GraphCompiler::ParameterTable(const XmlElement* at, uint32_t field) {
  std::vector<const XmlElement*> params;
  for (uint32_t i = 0; i < at->Children().Count(); ++i) {
    const XmlElement* p = at->Children().At(i);
    if (std::strcmp(Tag(p), "Param") == 0 || std::strcmp(Tag(p), "Table") == 0) params.push_back(p);
  }
  const uint32_t block = g_.Alloc(sizeof(MotionGraphParameterBlock));
  // Reserved before Value runs, since a nested <Table> appends a block and entries of its own. The
  // outer array stays contiguous and the inner one follows it.
  const uint32_t entries = g_.Alloc(static_cast<uint32_t>(params.size() * sizeof(MotionGraphParameterEntry)));
  for (size_t i = 0; i < params.size(); ++i) {
    const uint32_t e = entries + static_cast<uint32_t>(i * sizeof(MotionGraphParameterEntry));
    if (Attr(params[i], "name").empty()) return Fail(params[i], "it has no name");
    g_.Slot(e + offsetof(MotionGraphParameterEntry, name), g_.Text(Attr(params[i], "name")));
    if (!Value(params[i], e + offsetof(MotionGraphParameterEntry, value))) return false;
  }
  // A table without members still has its block, with a null entries pointer and a count of 0, so
  // the value's payload is not null.
  g_.Slot(block + offsetof(MotionGraphParameterBlock, entries), params.empty() ? 0 : entries);
  g_.Word(block + offsetof(MotionGraphParameterBlock, count), static_cast<uint32_t>(params.size()));
  g_.Slot(field + offsetof(MotionGraphValueRecord, payload), block);
  g_.Word(field + offsetof(MotionGraphValueRecord, kind), kMgvStaticTable);
  return true;
}

// Fills a decision node: its type name, one script parameter, its native value and its inputs.
// References to other nodes may point forward, as every node was declared before the first one is
// filled.
bool GraphCompiler::Node(const XmlElement* at) {
  if (!Known(at, {"name", "type", "state", "expression", "shared"})) return false;
  const uint32_t n = nodes_.at(Attr(at, "name"));
  if (Attr(at, "type").empty()) return Fail(at, "\"type\" is missing");
  g_.Slot(n + offsetof(MotionGraphDecisionNode, typeName), g_.Text(Attr(at, "type")));
  // Both attributes use the same kind and payload fields. Kind 0 goes with an expression's text, 1
  // with a state's record and 2 with a shared index; a node with none of them keeps kind 0 and a
  // null payload.
  if (Has(at, "expression") && Has(at, "shared")) return Fail(at, "give \"expression\" or \"shared\", not both");
  if (Has(at, "expression")) {
    g_.Word(n + offsetof(MotionGraphDecisionNode, parameterKind), 0);
    g_.Slot(n + offsetof(MotionGraphDecisionNode, parameterPayload), g_.Text(Attr(at, "expression")));
  } else if (Has(at, "shared")) {
    int64_t index = 0;
    if (!IntAttr(at, "shared", 0, UINT32_MAX, 0, &index)) return false;
    g_.Word(n + offsetof(MotionGraphDecisionNode, parameterKind), 2);
    // Written with Word and not Slot, because the index is a number; a slot would make the pack
    // writer treat it as a pointer.
    g_.Word(n + offsetof(MotionGraphDecisionNode, parameterPayload), static_cast<uint32_t>(index));
  }
  std::vector<const XmlElement*> inputs;
  bool params = false;
  for (uint32_t i = 0; i < at->Children().Count(); ++i) {
    const XmlElement* c = at->Children().At(i);
    if (std::strcmp(Tag(c), "Input") == 0) {
      inputs.push_back(c);
    } else if (std::strcmp(Tag(c), "Param") == 0 || std::strcmp(Tag(c), "Table") == 0) {
      params = true;
    } else {
      return Fail(c, std::string("<") + Tag(c) + "> does not belong in <Node>");
    }
  }
  const uint32_t native = n + offsetof(MotionGraphDecisionNode, nativeValue);
  // Both a state and a parameter table would be stored in nativeValue, so the second would
  // overwrite the first.
  if (Has(at, "state") && params) return Fail(at, "give \"state\" or parameters, not both");
  if (Has(at, "state")) {
    // A state, or the transition a dynamic decision answers.
    uint32_t state = 0;
    if (transitions_.count(Attr(at, "state")) != 0) {
      state = transitions_.at(Attr(at, "state"));
    } else if (!Ref(at, "state", states_, "state", true, &state)) {
      return false;
    }
    g_.Slot(native, state);
    // Addresses the value record by hand, with the payload at +0 and the kind at +4. Value and
    // ParameterTable go through offsetof for the same structure, so a change to its layout has to
    // be repeated here.
    g_.Word(native + 4, kMgvStateId);
    // Script engines take the state as the node's record parameter.
    if (!Has(at, "expression") && !Has(at, "shared")) {
      // Applies when neither "expression" nor "shared" has claimed the parameter. The state's
      // offset is then stored in two places, the native value and this payload, each with a slot
      // of its own.
      g_.Word(n + offsetof(MotionGraphDecisionNode, parameterKind), 1);
      g_.Slot(n + offsetof(MotionGraphDecisionNode, parameterPayload), state);
    }
  } else if (params && !ParameterTable(at, native)) {
    return false;
  }
  const uint32_t children = g_.Alloc(static_cast<uint32_t>(inputs.size() * sizeof(MotionGraphDecisionChild)));
  for (size_t i = 0; i < inputs.size(); ++i) {
    const XmlElement* in = inputs[i];
    if (!Known(in, {"number", "node"})) return false;
    int64_t number = 0;
    uint32_t child = 0;
    // Without a number an input takes its position counted from 1: the second input gets 2,
    // whatever number the first one gave. An input may also name no node, which leaves a null
    // child.
    if (!IntAttr(in, "number", 0, UINT32_MAX, static_cast<int64_t>(i + 1), &number) ||
        !Ref(in, "node", nodes_, "decision node", false, &child))
      return false;
    const uint32_t c = children + static_cast<uint32_t>(i * sizeof(MotionGraphDecisionChild));
    g_.Word(c + offsetof(MotionGraphDecisionChild, input), static_cast<uint32_t>(number));
    g_.Slot(c + offsetof(MotionGraphDecisionChild, node), child);
    // Parameters inside an <Input> become a table on the edge to the child. An input without child
    // elements keeps a zeroed edge value.
    if (in->Children().Count() != 0 && !ParameterTable(in, c + offsetof(MotionGraphDecisionChild, edge))) return false;
  }
  g_.Word(n + offsetof(MotionGraphDecisionNode, childCount), static_cast<uint32_t>(inputs.size()));
  g_.Slot(n + offsetof(MotionGraphDecisionNode, children), inputs.empty() ? 0 : children);
  return true;
}

// Fills the head that Compile reserved as the first thing in the block, so the offsetof values are
// used without a base. It runs after all other records and appends its lists behind them.
bool GraphCompiler::GraphRecord(const XmlElement* at) {
  if (!Known(at, {"name", "variables", "decision", "flags", "modules", "parameterScript", "defaultTransition"}))
    return false;
  uint32_t decision = 0, fallback = 0;
  int64_t flags = 0;
  if (!Ref(at, "decision", nodes_, "decision node", false, &decision) ||
      !Ref(at, "defaultTransition", transitions_, "transition", false, &fallback) ||
      !IntAttr(at, "flags", 0, UINT32_MAX, 0, &flags))
    return false;
  std::vector<uint32_t> names;
  for (const std::string& name : Words(Attr(at, "variables"))) {
    // Each name gets a small record of its own with the text pointer as its first field, and the
    // table below points to these records, not to the texts. The names are not looked up among
    // this document's <Variables> elements.
    const uint32_t entry = g_.Alloc(sizeof(MotionGraphVariableDefsRef));
    g_.Slot(entry, g_.Text(name));
    names.push_back(entry);
  }
  if (!names.empty()) {
    // An eight-byte list head, the count and then the table pointer. Without variable names it is
    // not made and the graph's pointer stays null.
    const uint32_t list = g_.Alloc(8);
    g_.Word(list, static_cast<uint32_t>(names.size()));
    g_.Slot(list + 4, g_.Table(names));
    g_.Slot(offsetof(MotionGraphData, variableDefs), list);
  }
  g_.Slot(offsetof(MotionGraphData, decisionRoot), decision);
  g_.Word(offsetof(MotionGraphData, flags), static_cast<uint32_t>(flags));
  std::vector<uint32_t> modules;
  for (const std::string& name : Words(Attr(at, "modules"))) modules.push_back(g_.Text(name));
  g_.Word(offsetof(MotionGraphData, scriptModuleCount), static_cast<uint32_t>(modules.size()));
  if (!modules.empty()) g_.Slot(offsetof(MotionGraphData, scriptModules), g_.Table(modules));
  TextSlot(at, "parameterScript", offsetof(MotionGraphData, parameterScript));
  g_.Slot(offsetof(MotionGraphData, defaultTransition), fallback);
  g_.Word(offsetof(MotionGraphData, stateCount), static_cast<uint32_t>(stateOrder_.size()));
  // The table follows the states' order in the document, as collected in stateOrder_; the states_
  // map would give them sorted by name.
  if (!stateOrder_.empty()) g_.Slot(offsetof(MotionGraphData, states), g_.Table(stateOrder_));
  return true;
}

// Compiles one <MotionGraph> in two passes over its children, the first reserving records and the
// second filling them. Doing both in one pass would make a reference to a later element fail as
// unknown.
bool GraphCompiler::Compile(const XmlElement* root) {
  Item graph;
  graph.name = Attr(root, "name");
  if (graph.name.empty()) return Fail(root, "the graph has no name");
  // Must be the first allocation in g_, which puts the graph's head at offset 0. GraphRecord
  // writes there without a base, and the use of 0 as null depends on no other record lying there.
  g_.Alloc(sizeof(MotionGraphData));
  // First every record that others refer to by name, then their fields.
  struct Kind {
    const char* tag;
    Names* names;
    uint32_t bytes;
  };
  // Ties each tag to the map for its names and to the size of the record reserved for it. Adding a
  // kind needs a row here and a branch in the second pass.
  const Kind kinds[] = {
      {"Curve", &curves_, sizeof(MotionGraphCurveData)},
      {"Request", &requests_, sizeof(MotionGraphTransitionRequestData)},
      {"Transition", &transitions_, sizeof(MotionGraphTransitionDef)},
      {"State", &states_, sizeof(MotionGraphStateData)},
      {"Activity", &activities_, sizeof(ActivityDefinition)},
      {"Node", &nodes_, sizeof(MotionGraphDecisionNode)},
  };
  const XmlNodeArray& children = root->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElement* c = children.At(i);
    // These two are accepted without a declaration because they become separate items and no
    // record in the graph holds an offset to them.
    bool known = std::strcmp(Tag(c), "Variables") == 0 || std::strcmp(Tag(c), "ActionEnum") == 0;
    for (const Kind& kind : kinds) {
      if (std::strcmp(Tag(c), kind.tag) != 0) continue;
      known = true;
      if (!Declare(c, *kind.names, kind.bytes)) return false;
      if (kind.names == &states_) stateOrder_.push_back(states_.at(Attr(c, "name")));
    }
    if (!known) return Fail(c, std::string("<") + Tag(c) + "> does not belong in <MotionGraph>");
  }
  // Remembers where this graph's side items will start, since the graph is finished last but is to
  // stand ahead of them.
  const size_t sideItems = items_->size();
  // Curves first: parameters and streams copy a curve's head.
  for (uint32_t i = 0; i < children.Count(); ++i) {
    if (std::strcmp(Tag(children.At(i)), "Curve") == 0 && !Curve(children.At(i))) return false;
  }
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElement* c = children.At(i);
    const std::string tag = Tag(c);
    if (tag == "Curve") continue;
    // The first pass refused unknown tags and curves were skipped just above, so the last branch
    // is reached by <Node> elements alone.
    const bool ok = tag == "Variables"    ? Variables(c)
                    : tag == "ActionEnum" ? ActionEnum(c)
                    : tag == "Request"    ? Request(c)
                    : tag == "Transition" ? Transition(c)
                    : tag == "State"      ? State(c)
                    : tag == "Activity"   ? Activity(c)
                                          : Node(c);
    if (!ok) return false;
  }
  if (!GraphRecord(root)) return false;
  // Moves the bytes and slots out together; they belong to each other, as the slots are offsets
  // into those bytes.
  graph.block = std::move(g_);
  // Puts the graph at the remembered place. With one <Variables> and one <ActionEnum> added since,
  // the order becomes graph, variables, enum.
  items_->insert(items_->begin() + static_cast<std::ptrdiff_t>(sideItems), std::move(graph));
  return true;
}

}  // namespace

// Compiles into a list of its own and appends to *items at the end, so a failing document leaves
// the items of earlier ones as they were. The blocks hold copies of the names and texts, so they
// do not need the parsed document after the return.
bool CompileMotionGraphXml(const std::string& xml, std::vector<Item>* items, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("MotionGraph")) {
    *error = "the root element is not <MotionGraph>";
    return false;
  }
  std::vector<Item> made;
  GraphCompiler compiler(&made, error);
  if (!compiler.Compile(root)) return false;
  for (Item& item : made) items->push_back(std::move(item));
  return true;
}

// Wraps a module's bytes in an item with an eight-byte head: the pointer first and the byte count
// second, the reverse of the order in a curve's head. The bytes follow unchanged at offset 8
// without a terminator, so the count is what marks their end. An empty module has a null pointer
// and a count of 0.
Item ScriptModuleItem(const std::string& moduleName, const std::vector<uint8_t>& bytes) {
  Item item;
  item.kind = ItemKind::kScriptModule;
  // The name is stored in lower case. The step through unsigned char is required because tolower
  // is undefined for negative values, which a plain char can hold beyond ASCII.
  for (char c : moduleName) item.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const uint32_t record = item.block.Alloc(8);
  item.block.bytes.insert(item.block.bytes.end(), bytes.begin(), bytes.end());
  item.block.Slot(record, bytes.empty() ? 0 : record + 8);
  item.block.Word(record + 4, static_cast<uint32_t>(bytes.size()));
  return item;
}

bool WriteMotionGraphPack(const std::vector<Item>& items, PackWriterOutput* out, std::string* error) {
  struct TypeName {
    const char* group;
    const char* type;
    uint32_t version;
    const char* tag;
  };
  // Gives the pack's type names, version and tag for each kind of item. The action enum leaves the
  // switch by break and takes the return after it, so the function ends in a return on each path.
  auto typeOf = [](ItemKind kind) -> TypeName {
    switch (kind) {
      case ItemKind::kGraph:
        return {"OMNIX4", "MotionGraph", 5, kMotionGraphTag};
      case ItemKind::kVariableDefs:
        return {"Project", "MotionGraphVariableDefs", 1, kMotionGraphVarsTag};
      case ItemKind::kScriptModule:
        return {"OMNIX", "LuaModule", 1, "lua"};
      case ItemKind::kActionEnum:
        break;
    }
    return {"Project", "MotionGraphActionEnum", 1, kActionEnumTag};
  };
  std::map<std::string, int> seen;
  for (const Item& item : items) {
    // The tag is part of the key, so a graph and a variable set may share a name while two graphs
    // may not. The check covers the whole list, including items that came from different source
    // documents.
    const std::string key = item.name + ":" + typeOf(item.kind).tag;
    if (++seen[key] > 1) {
      *error = "\"" + item.name + "\" is written twice";
      return false;
    }
  }
  // Block n holds item n; the writer sorts items, so a first layout gives
  // the written order and the second one is laid out in it.
  auto build = [&](const std::vector<const Item*>& order, PackWriterOutput& built,
                   std::vector<const Item*>* written) -> bool {
    PackWriter w;
    std::map<ItemKind, uint32_t> types;
    for (const Item* item : order) {
      // A type is registered once, when its first item turns up, so kinds that do not occur leave
      // no entry. The number AddType returns is kept for the AddItem calls below.
      if (types.count(item->kind) != 0) continue;
      const TypeName t = typeOf(item->kind);
      const std::string qualified = std::string(t.group) + ":" + t.type + ":" + t.tag;
      types[item->kind] = w.AddType(qualified, ResourceTypeInfo::TypeKey(t.group, t.type, t.tag, t.version),
                                    static_cast<uint16_t>(t.version));
    }
    PackWriterStream main;
    main.name = "STATIC";
    uint32_t n = 0;
    for (const Item* item : order) {
      w.AddItem(item->name, types[item->kind]);
      PackWriterBlock block;
      block.bytes = item->block.bytes;
      // An item without bytes gets four zero bytes, so its block in the pack is not empty.
      if (block.bytes.empty()) block.bytes.resize(4, 0);
      for (const auto& [at, target] : item->block.slots) {
        block.pointerSlots.push_back(at);
        // Source and target block are both n, because a slot points within its own item. The
        // field's offset goes into pointerSlots as well, so the two lists describe the same
        // fields.
        main.locals.push_back({n, at, n, target});
      }
      main.blocks.push_back(block);
      main.blockDefs.push_back({n, n, 0});
      ++n;
    }
    w.AddStream(main);
    if (!w.Build(built, error)) return false;
    if (written != nullptr) {
      written->assign(order.size(), nullptr);
      // ItemIndex(i) is the place the writer gave to the i-th item added. If b and a were added in
      // that order and a sorts first, the indices are 1 and 0, and written becomes a, b.
      for (uint32_t i = 0; i < n; ++i) (*written)[w.ItemIndex(i)] = order[i];
    }
    return true;
  };
  // The pointers lead into the caller's vector, which is not changed here, so they stay valid
  // through both layouts.
  std::vector<const Item*> order;
  for (const Item& item : items) order.push_back(&item);
  PackWriterOutput probe;
  std::vector<const Item*> written;
  // This layout is made to learn the written order; its output in probe is not used any further.
  if (!build(order, probe, &written)) return false;
  // Now the items go in already in the writer's order, so the sort has nothing to move and the
  // numbers given to the blocks match the items' final places.
  return build(written, *out, nullptr);
}

}  // namespace motiongraphc
