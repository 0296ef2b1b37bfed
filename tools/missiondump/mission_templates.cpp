/*
 * Reads mission templates from XML, packs their element parameters into bit fields and back, and
 * prints a template while checking that round trip. The read functions share one Reader that
 * remembers the first fault, and a template reaches the caller only when it was read without one.
 * The element's type name ties the steps together: ReadElement uses it to choose the parameter
 * struct, EncodeElement stores it in the spec and DecodeElement chooses by it again. A new element
 * type therefore needs a branch in ReadElement and DecodeElement, and one in ParameterFields if it
 * has fields.
 */
#include "tools/missiondump/mission_templates.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace missiondump {
namespace {

using Kind = TemplateAnswer::Kind;

// Reads attributes of the elements it is given and keeps the first fault.
class Reader {
 public:
  // A reference without an element counts as having no attributes, so the number readers below
  // return 0 for an optional element that is absent.
  bool Has(const XmlElementRef& e, const char* name) const {
    XmlAttribute* found = nullptr;
    return e.Element() != nullptr && e.Element()->Attributes().Find(name, &found, true);
  }
  // A missing attribute gives an empty string and records no fault; callers that need a value test
  // for empty themselves.
  std::string Text(const XmlElementRef& e, const char* name) const {
    return e.GetAttributeString(name, oStringA()).Text();
  }
  oStringA Str(const XmlElementRef& e, const char* name) const { return e.GetAttributeString(name, oStringA()); }
  // An absent attribute is 0 and no fault, so a required number needs its own Has check. On a
  // fault the parsed value is still returned, "12x" giving 12 for instance, so the result counts
  // only while the fault text is empty.
  uint64_t U64(const XmlElementRef& e, const char* name, uint64_t max = ~0ull) {
    if (!Has(e, name)) return 0;
    const std::string text = Text(e, name);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull would take "-1" and wrap it to a huge number, hence the test for a minus. It
    // reports overflow only through errno, which is why errno is cleared before the call. With a
    // maximum of 65535, "65535" passes and "65536" is a fault.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value > max) Fail(e, name);
    return value;
  }
  // Works like U64, but a minus sign is allowed and the only range limit is that of the 64-bit
  // type.
  int64_t I64(const XmlElementRef& e, const char* name) {
    if (!Has(e, name)) return 0;
    const std::string text = Text(e, name);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) Fail(e, name);
    return value;
  }
  float Float(const XmlElementRef& e, const char* name) {
    if (!Has(e, name)) return 0.0f;
    const std::string text = Text(e, name);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0') Fail(e, name);
    return value;
  }
  // Only the four listed spellings are valid; anything else, such as "yes" or an empty value, is a
  // fault and reads as false.
  bool Bool(const XmlElementRef& e, const char* name) {
    if (!Has(e, name)) return false;
    const std::string text = Text(e, name);
    if (text != "true" && text != "false" && text != "1" && text != "0") Fail(e, name);
    return text == "true" || text == "1";
  }
  // A deadline or expiry: a server time, or "+N" seconds after the clock.
  uint64_t Time(const XmlElementRef& e, const char* name, bool* relative) {
    // "+600" returns 600 with the relative flag set, and "5000" returns 5000 with it clear. The
    // clock is not added here: EncodeElement does that, so one template can serve accepts at
    // different times. A missing attribute gives 0 and not relative.
    std::string text = Text(e, name);
    *relative = !text.empty() && text[0] == '+';
    if (!*relative) return U64(e, name);
    text.erase(0, 1);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') Fail(e, name);
    return value;
  }
  void Fail(const XmlElementRef& e, const char* name) {
    // Only the first fault is kept, so the message names the earliest problem and not one that
    // follows from it.
    if (fault.empty()) fault = std::string("<") + e.GetName().Text() + "> " + name + ": not a valid value";
  }
  void Fail(const std::string& text) {
    if (fault.empty()) fault = text;
  }
  // Empty as long as everything read so far was valid. It is never reset, so one fault makes the
  // whole template fail.
  std::string fault;
};

// Looks at direct children only and keeps document order. That order matters later: objects are
// bound, and an element's answers are used, in the order they were written.
std::vector<XmlElementRef> ChildrenNamed(const XmlElementRef& e, const char* name) {
  std::vector<XmlElementRef> children;
  const uint32_t count = e.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef child = e.GetChild(i);
    if (child.GetName() == oStringA(name)) children.push_back(child);
  }
  return children;
}

std::vector<MissionTextParameter> TextParams(Reader& r, const XmlElementRef& e) {
  std::vector<MissionTextParameter> params;
  for (const XmlElementRef& p : ChildrenNamed(e, "Param")) {
    MissionTextParameter parameter;
    parameter.name = r.Str(p, "name");
    parameter.value = r.Str(p, "value");
    parameter.kind = static_cast<uint8_t>(r.U64(p, "kind", 12));
    // U64 returns 0 without a fault when the attribute is absent, so this separate check is what
    // makes the kind required. A missing name or value is accepted as empty text.
    if (!r.Has(p, "kind")) r.Fail(p, "kind");
    params.push_back(parameter);
  }
  return params;
}

// The two override element types have the same fields, so one template fills either. The returned
// variant holds the struct it was called with, and that type later selects the matching writer.
template <class Parameters>
ElementParameters OverrideParameters(Reader& r, const XmlElementRef& e) {
  Parameters p;
  p.tag = r.U64(e, "tag");
  for (const XmlElementRef& x : ChildrenNamed(e, "Entry")) {
    MissionOverrideEntry entry;
    entry.name = r.Str(x, "name");
    entry.value = static_cast<uint32_t>(r.U64(x, "value", 0xFFFFFFFFu));
    for (const XmlElementRef& i : ChildrenNamed(x, "Item")) {
      MissionOverrideItem item;
      item.text = r.Str(i, "text");
      item.first = r.U64(i, "first");
      item.second = r.U64(i, "second");
      item.extra = r.Str(i, "extra");
      entry.items.push_back(item);
    }
    p.entries.push_back(entry);
  }
  return p;
}

// Returns false for an unknown type, and also when the shared reader already holds a fault from
// something read earlier.
bool ReadElement(Reader& r, const XmlElementRef& e, TemplateElement& out) {
  // The narrowing casts of U64 results pass the target's limit as the maximum, so a large value is
  // a fault and is not cut off: id 65536 is refused and does not become 0.
  out.id = static_cast<uint16_t>(r.U64(e, "id", 0xFFFF));
  out.type = r.Text(e, "type");
  const std::string& type = out.type;
  if (type == InstantWinElement::kTypeName) {
    out.parameters = InstantWinElement::Parameters{r.Str(e, "text")};
  } else if (type == PlayerHandsInMissionAtStationElement::kTypeName) {
    PlayerHandsInMissionAtStationElement::Parameters p;
    p.text1 = r.Str(e, "text1");
    p.text2 = r.Str(e, "text2");
    p.text3 = r.Str(e, "text3");
    p.text4 = r.Str(e, "text4");
    p.textParams = TextParams(r, e);
    p.kindByte = static_cast<uint8_t>(r.U64(e, "kindByte", 0xFF));
    p.text5 = r.Str(e, "text5");
    p.value1 = r.U64(e, "value1");
    p.value2 = r.U64(e, "value2");
    p.flag = r.Bool(e, "flag");
    p.value3 = r.U64(e, "value3");
    out.parameters = p;
  } else if (type == TimeoutElement::kTypeName) {
    // Time also sets relativeTime. The deadline then holds only an offset until the element is
    // encoded; the expiry of the external panel entry works the same way.
    out.parameters = TimeoutElement::Parameters{r.Time(e, "deadline", &out.relativeTime)};
  } else if (type == PlayerDiesElement::kTypeName) {
    out.parameters = PlayerDiesElement::Parameters{};
  } else if (type == MissionInfoPanelMessageElement::kTypeName) {
    out.parameters = MissionInfoPanelMessageElement::Parameters{r.Str(e, "message")};
  } else if (type == PlayerKillsShipElement::kTypeName) {
    out.parameters =
        PlayerKillsShipElement::Parameters{r.Str(e, "tag"), static_cast<uint32_t>(r.U64(e, "minBounty", 0xFFFFFFFFu))};
  } else if (type == PlayerEventOverrideElement::kTypeName) {
    out.parameters = OverrideParameters<PlayerEventOverrideElement::Parameters>(r, e);
  } else if (type == PlayerEventOverride2Element::kTypeName) {
    out.parameters = OverrideParameters<PlayerEventOverride2Element::Parameters>(r, e);
  } else if (type == MissionExternalPanelEntryElement::kTypeName) {
    MissionExternalPanelEntryElement::Parameters p;
    p.text1 = r.Str(e, "text1");
    p.text2 = r.Str(e, "text2");
    p.text3 = r.Str(e, "text3");
    p.text4 = r.Str(e, "text4");
    p.expiry = r.Time(e, "expiry", &out.relativeTime);
    p.value2 = r.U64(e, "value2");
    p.textParams = TextParams(r, e);
    for (const XmlElementRef& x : ChildrenNamed(e, "Extra")) p.extraTexts.push_back(r.Str(x, "text"));
    out.parameters = p;
  } else if (type == MissionFailedExternalPanelEntryElement::kTypeName) {
    MissionFailedExternalPanelEntryElement::Parameters p;
    p.text1 = r.Str(e, "text1");
    p.text2 = r.Str(e, "text2");
    p.text3 = r.Str(e, "text3");
    p.value1 = r.U64(e, "value1");
    p.textParams = TextParams(r, e);
    out.parameters = p;
  } else if (type == NpcMessengerElement::kTypeName) {
    NpcMessengerElement::Parameters p;
    for (const XmlElementRef& m : ChildrenNamed(e, "Message"))
      p.messages.push_back({r.Float(m, "delay"), r.Str(m, "text")});
    p.endDelay = r.Float(e, "endDelay");
    p.suffix = r.Str(e, "suffix");
    p.holdWhenHostile = r.Bool(e, "holdWhenHostile");
    out.parameters = p;
  } else if (type == CapitalShipObjectiveDestroyedElement::kTypeName) {
    out.parameters = CapitalShipObjectiveDestroyedElement::Parameters{};
  } else {
    r.Fail("unknown element type '" + type + "'");
    return false;
  }
  return r.fault.empty();
}

// An object needs a pattern but may have no elements; it then binds a name to an empty list of
// specs. After a false return the output can be partly filled, which does no harm to the caller
// because ReadTemplateText drops the whole template.
bool ReadObjects(Reader& r, const XmlElementRef& parent, std::vector<TemplateObject>& out) {
  for (const XmlElementRef& o : ChildrenNamed(parent, "Object")) {
    TemplateObject object;
    object.pattern = r.Text(o, "pattern");
    if (object.pattern.empty()) r.Fail(o, "pattern");
    for (const XmlElementRef& e : ChildrenNamed(o, "Element")) {
      TemplateElement element;
      if (!ReadElement(r, e, element)) return false;
      object.elements.push_back(std::move(element));
    }
    out.push_back(std::move(object));
  }
  return r.fault.empty();
}

// Attributes left out read as 0 or empty text. "credits" in the XML is the change, not the
// balance; the balance field is not set here.
MissionProgressEffects ReadEffects(Reader& r, const XmlElementRef& e) {
  MissionProgressEffects effects;
  effects.cargoChange = static_cast<int32_t>(r.I64(e, "cargoChange"));
  effects.commodity = r.Str(e, "commodity");
  effects.cargoMissionId = r.U64(e, "cargoMission");
  effects.creditChange = r.I64(e, "credits");
  effects.debt = r.I64(e, "debt");
  effects.systemPermit = static_cast<uint16_t>(r.U64(e, "systemPermit", 0xFFFF));
  effects.regionPermit = static_cast<uint16_t>(r.U64(e, "regionPermit", 0xFFFF));
  if (r.Bool(e, "release")) effects.flags |= MissionProgressEffects::kReleaseCargo;
  return effects;
}

bool ReadReport(Reader& r, const XmlElementRef& e, TemplateReport& out) {
  out.element = static_cast<uint16_t>(r.U64(e, "element", 0xFFFF));
  const XmlElementRef update = e.FindChild("Update");
  const XmlElementRef final = e.FindChild("Final");
  const XmlElementRef refuse = e.FindChild("Refuse");
  // Adding the three tests counts the children present: none gives 0 and an update beside a final
  // gives 2, both refused. Past this point exactly one is valid, so the code after the update and
  // refuse branches can take the final one for granted.
  if (update.IsValid() + final.IsValid() + refuse.IsValid() != 1) {
    r.Fail("<Report> needs one of <Update>, <Final>, <Refuse>");
    return false;
  }
  TemplateAnswer& answer = out.answer;
  if (update.IsValid()) {
    answer.kind = Kind::kUpdate;
    answer.effects = ReadEffects(r, update);
    return ReadObjects(r, update, answer.objects);
  }
  if (refuse.IsValid()) {
    answer.kind = Kind::kRefuse;
    answer.reason = r.Text(refuse, "reason");
    return r.fault.empty();
  }
  answer.kind = Kind::kFinal;
  answer.effects = ReadEffects(r, final);
  for (const XmlElementRef& x : ChildrenNamed(final, "Reply")) {
    MissionReplyEntry reply;
    // An absent id becomes the largest 64-bit value and not the usual 0, so it can be told apart
    // from an explicit id of 0.
    reply.id = r.Has(x, "id") ? r.U64(x, "id") : ~0ull;
    reply.firstFlag = static_cast<uint8_t>(r.U64(x, "first", 0xFF));
    reply.secondFlag = static_cast<uint8_t>(r.U64(x, "second", 0xFF));
    for (const XmlElementRef& n : ChildrenNamed(x, "Name"))
      reply.names.push_back({r.Str(n, "name"), static_cast<uint8_t>(r.U64(n, "flag", 0xFF))});
    answer.replies.push_back(reply);
  }
  return r.fault.empty();
}

template <class T>
std::string Number(T value) {
  return std::to_string(value);
}

// Nine significant digits are enough to give two different float values different texts, which
// matters because the round trip is compared as text. 0.1 prints as 0.100000001.
std::string FloatText(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

// The count comes first, so an empty list still shows in the dump and a lost entry changes the
// field list.
void AddTextParams(std::vector<std::string>& fields, const std::vector<MissionTextParameter>& params) {
  fields.push_back("textParams=" + Number(params.size()));
  for (size_t i = 0; i < params.size(); ++i) {
    fields.push_back("textParam[" + Number(i) + "]=" + params[i].name.Text() + "," + params[i].value.Text() + "," +
                     Number(unsigned(params[i].kind)));
  }
}

template <class Parameters>
void AddOverrideFields(std::vector<std::string>& fields, const Parameters& p) {
  fields.push_back("entries=" + Number(p.entries.size()));
  for (size_t i = 0; i < p.entries.size(); ++i) {
    const MissionOverrideEntry& entry = p.entries[i];
    fields.push_back("entry[" + Number(i) + "]=" + entry.name.Text() + "," + Number(entry.value) + "," +
                     Number(entry.items.size()));
    for (size_t k = 0; k < entry.items.size(); ++k) {
      const MissionOverrideItem& item = entry.items[k];
      fields.push_back("entry[" + Number(i) + "].item[" + Number(k) + "]=" + item.text.Text() + "," +
                       Number(item.first) + "," + Number(item.second) + "," + item.extra.Text());
    }
  }
  fields.push_back("tag=" + Number(p.tag));
}

// The field is resized to the stream's end position after writing, so its bit count is the length
// of the written parameters. The position is known only once Write has run, so the order matters.
template <class Parameters>
void WriteInto(const Parameters& parameters, oBitField& bits) {
  oBitStream out(bits, 0);
  Parameters::Write(out, parameters);
  bits.Resize(out.Position());
}

void Line(std::string& out, const std::string& text) { out += text + "\n"; }

// Here "credits" is the change, under the same name as in the XML.
std::string EffectsText(const MissionProgressEffects& e) {
  return "cargoChange=" + Number(e.cargoChange) + " commodity=" + e.commodity.Text() +
         " cargoMission=" + Number(e.cargoMissionId) + " credits=" + Number(e.creditChange) +
         " debt=" + Number(e.debt) + " systemPermit=" + Number(e.systemPermit) +
         " regionPermit=" + Number(e.regionPermit) + " flags=" + Number(unsigned(e.flags));
}

// Encodes each element, decodes it again and compares the two field lists. A mismatch is marked in
// the output and the loop goes on, so one bad element does not hide the rest.
bool DumpObjects(const MissionTemplate& mission, const std::vector<TemplateObject>& objects, const std::string& where,
                 std::string& out) {
  bool whole = true;
  for (const TemplateObject& object : objects) {
    for (const TemplateElement& element : object.elements) {
      // The clock is 0 so that relative times stay as written: "+600" is encoded as 600 and equals
      // the template's own field. Any other clock would make such elements look different after
      // reading back.
      const ListedItemRecord spec = EncodeElement(mission, element, 0);
      ElementParameters back;
      const bool read = DecodeElement(spec, back);
      const bool same = read && ParameterFields(back) == ParameterFields(element.parameters);
      Line(out, where + " " + object.pattern + " element " + Number(element.id) + " " + element.type + " " +
                    Number(spec.bits.Count()) + " bits" +
                    (same   ? ""
                     : read ? " (read back differs)"
                            : " (unreadable)"));
      whole = whole && same;
      // After a failed decode there are no values to print, so only the headline with its mark
      // appears.
      if (!read) continue;
      for (const std::string& field : ParameterFields(back)) Line(out, "  " + field);
    }
  }
  return whole;
}

}  // namespace

// The template is built in a local and moved to the output at the very end, so a failed read
// leaves the caller's object as it was. The error pointer may be null.
bool ReadTemplateText(const std::string& text, MissionTemplate& out, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(text.data(), text.size(), &parseError, XmlWhitespace::Collapse) || document.Root() == nullptr)
    return fail(std::string("not XML: ") + parseError.Text());
  const XmlElementRef root = document.GetRootRef();
  if (root.GetName() != oStringA("MissionTemplate")) return fail("not a mission template (root \"MissionTemplate\")");
  Reader r;
  MissionTemplate t;
  t.name = r.Text(root, "name");
  t.id = r.U64(root, "id");
  // The name is required because MissionDesk finds a template by it, both on an accept and on a
  // restore.
  if (t.name.empty()) r.Fail(root, "name");
  // A template without an offer is a mission a commander can only hold
  // (restored from the commander store), never one the board offers.
  const XmlElementRef offer = root.FindChild("Offer");
  t.offered = offer.IsValid();
  // These lines run with or without an offer; without one the numbers come out as 0, and the
  // offered flag tells users to ignore them.
  t.offer.missionKey = r.Str(offer, "key");
  t.offer.keySuffix = r.Str(offer, "suffix");
  t.offer.firstWord = static_cast<uint32_t>(r.U64(offer, "firstWord", 0xFFFFFFFFu));
  t.offer.shortValue = static_cast<uint16_t>(r.U64(offer, "shortValue", 0xFFFF));
  t.offer.firstId = t.id;
  t.offer.secondId = r.U64(offer, "secondId");
  t.offer.textParams = TextParams(r, offer);
  // MissionDesk::Accept compares exactly these two values, so both places must build them alike.
  // Only the low 32 bits of the id fit: 4294967301 becomes 5.
  t.offer.offerSpec.name = oStringA(t.name.c_str());
  t.offer.offerSpec.value = static_cast<uint32_t>(t.id);
  const XmlElementRef accept = root.FindChild("Accept");
  // Required for templates without an offer too, since a restored mission makes its specs from the
  // objects listed here.
  if (!accept.IsValid()) return fail("no <Accept>");
  t.cargo = r.Text(accept, "cargo");
  t.cargoCount = static_cast<uint32_t>(r.U64(accept, "count", 0xFFFFFFFFu));
  // Any text here makes MissionDesk::Accept turn the offer down with it as the reason.
  t.refuse = r.Text(accept, "refuse");
  // A false return always comes with a fault recorded, so the message is not empty. Bad attributes
  // read earlier, such as the id, are also reported here.
  if (!ReadObjects(r, accept, t.acceptObjects)) return fail(r.fault);
  for (const XmlElementRef& e : ChildrenNamed(root, "Report")) {
    TemplateReport report;
    if (!ReadReport(r, e, report)) return fail(r.fault);
    // Several reports may name the same element; MissionDesk::Report uses them one after another
    // in this order.
    t.reports.push_back(std::move(report));
  }
  if (!r.fault.empty()) return fail(r.fault);
  out = std::move(t);
  return true;
}

bool ReadTemplateFile(const std::string& path, MissionTemplate& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (ReadTemplateText(text.str(), out, error)) return true;
  // ReadTemplateText has set a reason on each of its failing paths, so the path can simply be put
  // in front of it.
  if (error != nullptr) *error = path + ": " + *error;
  return false;
}

// All or nothing: one template that cannot be read fails the call, and the output keeps its old
// content. Subfolders are not entered, and the extension must be exactly ".xml".
bool ReadTemplateFolder(const std::string& folder, std::vector<MissionTemplate>& out, std::string* error) {
  std::error_code ec;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".xml") paths.push_back(entry.path().string());
  }
  // A folder that cannot be opened gives an iterator already at its end, so the loop does nothing
  // and the error code is tested afterwards.
  if (ec) {
    if (error != nullptr) *error = folder + ": not a folder";
    return false;
  }
  // Directory order is unspecified. Sorting by path makes the template order, and with it the
  // order of the offers, the same from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<MissionTemplate> read;
  for (const std::string& path : paths) {
    MissionTemplate t;
    if (!ReadTemplateFile(path, t, error)) return false;
    read.push_back(std::move(t));
  }
  out = std::move(read);
  return true;
}

MissionItemRecord CommonPartFor(const MissionTemplate& mission, uint16_t element) {
  MissionItemRecord common;
  // The id is stored as eight bytes, lowest first: 0x0102 becomes 02 01 and six zero bytes.
  // MissionOfCommonPart reads the same layout back, so the two must change together.
  for (int i = 0; i < 8; ++i) common.first.push_back(static_cast<uint8_t>(mission.id >> (8 * i)));
  common.name = oStringA(mission.name.c_str());
  common.value = element;
  return common;
}

// The inverse of CommonPartFor. A record with another byte count, or a value that does not fit an
// element id, is refused before either output is written. The name is not compared.
bool MissionOfCommonPart(const MissionItemRecord& common, uint64_t* missionId, uint16_t* element) {
  if (common.first.size() != 8 || common.value > 0xFFFF) return false;
  uint64_t id = 0;
  // Each byte is widened before the shift, because shifting a plain int by 32 or more is
  // undefined.
  for (int i = 0; i < 8; ++i) id |= uint64_t(common.first[i]) << (8 * i);
  *missionId = id;
  *element = static_cast<uint16_t>(common.value);
  return true;
}

// The element id goes into the spec twice, as the value of the common part and as the kind. The
// clock matters only for elements with a relative time.
ListedItemRecord EncodeElement(const MissionTemplate& mission, const TemplateElement& element, uint64_t now) {
  const MissionItemRecord common = CommonPartFor(mission, element.id);
  ListedItemRecord spec;
  spec.first = common.first;
  spec.second = common.second;
  spec.name = common.name;
  spec.value = common.value;
  spec.kind = element.id;
  spec.text = oStringA(element.type.c_str());
  // The lambda takes the parameters by value, so adding the clock changes a copy and the template
  // keeps its offset. An offset of 600 encoded at 1000 gives 1600, and encoded again at 5000 gives
  // 5600.
  std::visit(
      [&](auto parameters) {
        using P = decltype(parameters);
        // The type tests are made at compile time because only these two structs have the fields
        // named; an ordinary if would not compile for the others.
        if (element.relativeTime) {
          if constexpr (std::is_same_v<P, TimeoutElement::Parameters>) parameters.deadline += now;
          if constexpr (std::is_same_v<P, MissionExternalPanelEntryElement::Parameters>) parameters.expiry += now;
        }
        WriteInto(parameters, spec.bits);
      },
      element.parameters);
  return spec;
}

// Returns false for an unknown type name as well as for bits that cannot be read. The output is
// assigned only after a successful read.
bool DecodeElement(const ListedItemRecord& spec, ElementParameters& out) {
  const std::string type = spec.text.Text();
  bool read = false;
  // The argument serves only to pass the parameter type to the lambda; its value is not used.
  const auto decode = [&](auto tag) {
    using P = decltype(tag);
    ParameterReader reader(spec.bits);
    P parameters;
    if (!P::Read(reader, parameters)) return;
    out = std::move(parameters);
    read = true;
  };
  if (type == InstantWinElement::kTypeName) decode(InstantWinElement::Parameters{});
  if (type == PlayerHandsInMissionAtStationElement::kTypeName)
    decode(PlayerHandsInMissionAtStationElement::Parameters{});
  if (type == TimeoutElement::kTypeName) decode(TimeoutElement::Parameters{});
  if (type == PlayerDiesElement::kTypeName) decode(PlayerDiesElement::Parameters{});
  if (type == MissionInfoPanelMessageElement::kTypeName) decode(MissionInfoPanelMessageElement::Parameters{});
  if (type == PlayerKillsShipElement::kTypeName) decode(PlayerKillsShipElement::Parameters{});
  if (type == PlayerEventOverrideElement::kTypeName) decode(PlayerEventOverrideElement::Parameters{});
  if (type == PlayerEventOverride2Element::kTypeName) decode(PlayerEventOverride2Element::Parameters{});
  if (type == MissionExternalPanelEntryElement::kTypeName) decode(MissionExternalPanelEntryElement::Parameters{});
  if (type == MissionFailedExternalPanelEntryElement::kTypeName)
    decode(MissionFailedExternalPanelEntryElement::Parameters{});
  if (type == NpcMessengerElement::kTypeName) decode(NpcMessengerElement::Parameters{});
  if (type == CapitalShipObjectiveDestroyedElement::kTypeName)
    decode(CapitalShipObjectiveDestroyedElement::Parameters{});
  return read;
}

// Gives one "name=value" text per field in a fixed order. DumpObjects uses this for its comparison
// as well as for printing, so a field missing here would neither be shown nor have its changes
// noticed. A struct without a branch yields an empty list.
std::vector<std::string> ParameterFields(const ElementParameters& parameters) {
  std::vector<std::string> f;
  std::visit(
      [&f](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, InstantWinElement::Parameters>) {
          f.push_back(std::string("text=") + p.text.Text());
        } else if constexpr (std::is_same_v<P, PlayerHandsInMissionAtStationElement::Parameters>) {
          f.push_back(std::string("text1=") + p.text1.Text());
          f.push_back(std::string("text2=") + p.text2.Text());
          f.push_back(std::string("text3=") + p.text3.Text());
          f.push_back(std::string("text4=") + p.text4.Text());
          AddTextParams(f, p.textParams);
          f.push_back("kindByte=" + Number(unsigned(p.kindByte)));
          f.push_back(std::string("text5=") + p.text5.Text());
          f.push_back("value1=" + Number(p.value1));
          f.push_back("value2=" + Number(p.value2));
          f.push_back(std::string("flag=") + (p.flag ? "true" : "false"));
          f.push_back("value3=" + Number(p.value3));
        } else if constexpr (std::is_same_v<P, TimeoutElement::Parameters>) {
          f.push_back("deadline=" + Number(p.deadline));
        } else if constexpr (std::is_same_v<P, MissionInfoPanelMessageElement::Parameters>) {
          f.push_back(std::string("message=") + p.message.Text());
        } else if constexpr (std::is_same_v<P, PlayerKillsShipElement::Parameters>) {
          f.push_back(std::string("tag=") + p.tag.Text());
          f.push_back("minBounty=" + Number(p.minBounty));
        } else if constexpr (std::is_same_v<P, PlayerEventOverrideElement::Parameters> ||
                             std::is_same_v<P, PlayerEventOverride2Element::Parameters>) {
          AddOverrideFields(f, p);
        } else if constexpr (std::is_same_v<P, MissionExternalPanelEntryElement::Parameters>) {
          f.push_back(std::string("text1=") + p.text1.Text());
          f.push_back(std::string("text2=") + p.text2.Text());
          f.push_back(std::string("text3=") + p.text3.Text());
          f.push_back(std::string("text4=") + p.text4.Text());
          f.push_back("expiry=" + Number(p.expiry));
          f.push_back("value2=" + Number(p.value2));
          AddTextParams(f, p.textParams);
          f.push_back("extraTexts=" + Number(p.extraTexts.size()));
          for (size_t i = 0; i < p.extraTexts.size(); ++i)
            f.push_back("extraText[" + Number(i) + "]=" + p.extraTexts[i].Text());
        } else if constexpr (std::is_same_v<P, MissionFailedExternalPanelEntryElement::Parameters>) {
          f.push_back(std::string("text1=") + p.text1.Text());
          f.push_back(std::string("text2=") + p.text2.Text());
          f.push_back(std::string("text3=") + p.text3.Text());
          f.push_back("value1=" + Number(p.value1));
          AddTextParams(f, p.textParams);
        } else if constexpr (std::is_same_v<P, NpcMessengerElement::Parameters>) {
          f.push_back("messages=" + Number(p.messages.size()));
          for (size_t i = 0; i < p.messages.size(); ++i)
            f.push_back("message[" + Number(i) + "]=" + FloatText(p.messages[i].delay) + "," +
                        p.messages[i].text.Text());
          f.push_back("endDelay=" + FloatText(p.endDelay));
          f.push_back(std::string("suffix=") + p.suffix.Text());
          f.push_back(std::string("holdWhenHostile=") + (p.holdWhenHostile ? "true" : "false"));
        }
        // PlayerDies and CapitalShipObjectiveDestroyed carry no parameters.
      },
      parameters);
  return f;
}

// The result is true only if every element set came back unchanged. Printing goes on after a
// mismatch, so the text covers the whole template either way.
bool DumpTemplate(const MissionTemplate& mission, std::string& out) {
  Line(out, "template " + mission.name + " id " + Number(mission.id));
  const MissionOffer& offer = mission.offer;
  if (!mission.offered) Line(out, "held only, never offered");
  if (mission.offered)
    Line(out, std::string("offer key=") + offer.missionKey.Text() + " suffix=" + offer.keySuffix.Text() +
                  " firstWord=" + Number(offer.firstWord) + " shortValue=" + Number(offer.shortValue) +
                  " firstId=" + Number(offer.firstId) + " secondId=" + Number(offer.secondId));
  std::vector<std::string> params;
  if (mission.offered) AddTextParams(params, offer.textParams);
  for (const std::string& field : params) Line(out, "  " + field);
  Line(out, "accept cargo=" + mission.cargo + " count=" + Number(mission.cargoCount) +
                (mission.refuse.empty() ? "" : " refuse=" + mission.refuse));
  bool whole = DumpObjects(mission, mission.acceptObjects, "accept", out);
  for (const TemplateReport& report : mission.reports) {
    const TemplateAnswer& answer = report.answer;
    const std::string where = "report " + Number(report.element);
    switch (answer.kind) {
      case Kind::kRefuse:
        Line(out, where + " refuse reason=" + answer.reason);
        break;
      case Kind::kUpdate:
        Line(out, where + " update " + EffectsText(answer.effects));
        // DumpObjects must stand on the left: with the operands swapped, an earlier mismatch would
        // skip the call and these objects would be missing from the output.
        whole = DumpObjects(mission, answer.objects, where + " update", out) && whole;
        break;
      case Kind::kFinal:
        Line(out, where + " final " + EffectsText(answer.effects) + " replies=" + Number(answer.replies.size()));
        for (const MissionReplyEntry& reply : answer.replies) {
          // A reply without an id in the XML shows here as 18446744073709551615.
          std::string line = "  reply id=" + Number(reply.id) + " first=" + Number(unsigned(reply.firstFlag)) +
                             " second=" + Number(unsigned(reply.secondFlag));
          for (const MissionNamedFlag& name : reply.names)
            line += std::string(" ") + name.name.Text() + ":" + Number(unsigned(name.flag));
          Line(out, line);
        }
        break;
    }
  }
  return whole;
}

}  // namespace missiondump
