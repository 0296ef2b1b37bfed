/*
 * Turns XML audio descriptions into binary resource blocks and packs them. CompileAudioData
 * matches an element under the root to a Writer method by its name, and gives that one resource
 * its own Writer and block. The Writer checks the XML while it lays records into the block by byte
 * offset, header first and then the tables it points at. The first failure ends the compile and
 * its text goes back through the error string. The pack functions gather the resources of their
 * sources in one list before Pack builds the output, so a bad source stops the run before files
 * are written.
 */
#include "tools/audiodata/audio_data_compiler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/audio/audio_emitter_set.h"
#include "game/audio/mix_scheme.h"
#include "game/audio/music_track.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/track_pool_manager.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/xml/xml_document.h"

namespace {

// These go into the pack as the resource types, through the kKinds table in CompileAudioData. An
// element kind added there needs its type here.
constexpr const char* kEmittersType = "Project:AudioEmitters:emit";
constexpr const char* kMixSchemeType = "Project:AudioMixScheme:mix";
constexpr const char* kTrackType = "Project:Track:trk";
constexpr const char* kTrackPoolType = "Project:TrackPool:trkpl";
constexpr const char* kShipVoiceType = "Project:ShipVoice:shipv";

// The records' field offsets (the layouts of the audio code's headers).
namespace emitters {
// Byte offsets into the header. A list takes two words, the offset slot and then its count, as at
// 44 and 48. kOptionDefaults starts four words, at 20, 24, 28 and 32.
constexpr uint32_t kBaseName = 0, kRootNode = 4, kUseRigTransform = 8, kAudibleRadius = 12, kDistanceCulling = 16,
                   kOptionDefaults = 20, kSoundbanks = 44, kSoundbankCount = 48, kConditional = 52,
                   kConditionalCount = 56, kEmitters = 60, kEmitterCount = 64, kGroups = 68, kGroupCount = 72;
// Offsets within one emitter's 64 bytes. kOptions covers four words (16 to 31), so kRadius follows
// at 32, and kOffset covers three floats (36 to 47), so kYaw follows at 48.
constexpr uint32_t kEntryName = 0, kAttachPoint = 4, kAttachPrefix = 8, kFollow = 12, kOptions = 16, kRadius = 32,
                   kOffset = 36, kYaw = 48, kOriented = 52, kEntrySoundbanks = 56, kEntrySoundbankCount = 60;
// Bank rows and group rows: a text, a name list and its count.
constexpr uint32_t kRowText = 0, kRowList = 4, kRowCount = 8;
}  // namespace emitters
// The offsets above are written by hand, so a change in a record's size stops the build here.
// Sizes are all this checks: when fields trade places within a record, the constants have to be
// changed along with them.
static_assert(sizeof(AudioEmittersRecord) == 76 && sizeof(AudioEmitterEntryRecord) == 64 &&
              sizeof(AudioEmitterBankRow) == 12 && sizeof(AudioEmitterGroupRow) == 12);

namespace mix {
constexpr uint32_t kSources = 0, kSourceCount = 4, kParameters = 8, kParameterCount = 12, kTargets = 16,
                   kTargetCount = 20;
constexpr uint32_t kSourceName = 0, kSourceKind = 4, kSourceAlias = 8;
constexpr uint32_t kParameterSource = 0, kParameterModifiers = 4, kParameterModifierCount = 8, kParameterTarget = 12;
constexpr uint32_t kTargetName = 0, kTargetRtpc = 4, kTargetState = 8;
// The two "present" words let a limit or rate of 0 be told from one that was not given. Target
// sets them to 1 only when it writes the numbers they go with.
constexpr uint32_t kRtpcName = 0, kRtpcEmitter = 4, kRtpcKind = 8, kRtpcFirst = 12, kRtpcSecond = 16,
                   kRtpcLimitsPresent = 20, kRtpcThird = 24, kRtpcRatePresent = 28;
constexpr uint32_t kStateGroup = 0, kStateDefault = 4, kStateThresholds = 12, kStateThresholdCount = 16;
constexpr uint32_t kThresholdState = 0, kThresholdValue = 4;
}  // namespace mix
static_assert(sizeof(AudioMixSchemeRecord) == 24 && sizeof(MixSourceEntry) == 12 && sizeof(MixParameterEntry) == 16 &&
              sizeof(MixTargetEntry) == 12 && sizeof(MixRtpcRecord) == 32 && sizeof(MixStateRecord) == 20 &&
              sizeof(MixThresholdEntry) == 8);

namespace track {
constexpr uint32_t kName = 0, kSwitchGroup = 4, kEvents = 8, kActions = 12, kStartRules = 16, kSections = 20,
                   kSectionCount = 24, kExits = 28;
constexpr uint32_t kSectionName = 4, kSectionSwitch = 8, kSectionRules = 12;
// A rule list is two offset and count pairs, rules first and then actions. RuleList fills both
// counts even when they are 0, and leaves the offset slot of an empty table unwritten.
constexpr uint32_t kListRules = 0, kListRuleCount = 4, kListActions = 8, kListActionCount = 12;
constexpr uint32_t kRuleConditions = 4, kRuleThen = 8, kRuleElse = 12;
constexpr uint32_t kConditionTexts = 0, kConditionCount = 4, kConditionMode = 8;
// Three slots of 4 bytes from offset 8 end at 20, the size of TrackExitRecord that the assertion
// below checks.
constexpr uint32_t kExitMode = 4, kExitSlots = 8;
// Every action entry: an unread word, then its name.
constexpr uint32_t kEntryName = 4, kEntryFirst = 8, kEntrySecond = 12, kEntryThird = 16;
constexpr uint32_t kPoolName = 0, kPoolTracks = 4, kPoolTrackCount = 8, kPoolLevels = 12, kPoolLevelCount = 16;
// The action elements in kind order (MusicActionKind).
constexpr const char* kActionElements[8] = {"PlaySection", "StopTrack", "SetSection", "RandomSection",
                                            "FadeRtpc",    "SetRtpc",   "SetState",   "NoOp"};
}  // namespace track
static_assert(sizeof(TrackRecord) == 32 && sizeof(TrackSectionRecord) == 16 && sizeof(TrackRuleListRecord) == 16 &&
              sizeof(TrackRuleRecord) == 16 && sizeof(TrackConditionRecord) == 12 && sizeof(TrackExitRecord) == 20 &&
              sizeof(TrackActionRecord) == 64 && sizeof(TrackPoolRecord) == 20);

// The values are the words stored in an emitter's option slots. UseDefault is 0, which is also
// what a slot holds when the source gives fewer than four options.
constexpr NamedValueTable::Entry kOptionEntries[] = {
    {"UseDefault", 0, "UseDefault"}, {"DoNotUseFlag", 1, "DoNotUseFlag"}, {"UseFlag", 2, "UseFlag"}};
// ParseWord takes the table's default value to mean "no such name", so the default must stay a
// number that no entry uses.
constexpr NamedValueTable kOptionWords(kOptionEntries, 3, 3);

// A missing attribute and an empty one both come back as an empty string, so the checks for
// required attributes below test for empty text and cover both cases.
std::string Attribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}
std::string NameOf(const XmlElementRef& element) { return element.GetName().Text(); }

bool ParseFloat(const std::string& text, float* out) {
  char* end = nullptr;
  // strtof reports an out-of-range number only through errno, which it never clears, so an older
  // error would otherwise be taken for this number's.
  errno = 0;
  *out = std::strtof(text.c_str(), &end);
  // The whole text must be used up: "1.5" passes, while "1.5m", "1.5 " and an empty text fail.
  // strtof also reads "nan" and "inf", so callers that need a finite value test for it themselves.
  return !text.empty() && *end == '\0' && errno == 0;
}

// Appends to *out, so callers pass an empty vector. An empty text succeeds with nothing added, and
// the caller checks how many numbers came. After a failure the numbers before the bad word are
// still in *out.
bool ParseFloats(const std::string& text, std::vector<float>* out) {
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    float value;
    if (!ParseFloat(word, &value)) return false;
    out->push_back(value);
  }
  return true;
}

// A table word by name (any case) or by number; false for neither.
bool ParseWord(const NamedValueTable& table, const std::string& text, uint32_t* out) {
  // Names are tried first and numbers second. With kOptionWords both "UseFlag" and "2" give 2,
  // while "3" is refused because it is not below the table's count.
  const int32_t named = table.ValueOf(text.c_str());
  if (named != table.DefaultValue()) {
    *out = static_cast<uint32_t>(named);
    return true;
  }
  char* end = nullptr;
  errno = 0;
  // strtoul turns "-1" into its largest value rather than failing, and the comparison with the
  // table's count then refuses it.
  const unsigned long number = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || number >= static_cast<unsigned long>(table.Count())) return false;
  *out = static_cast<uint32_t>(number);
  return true;
}

// Lays out one resource. Positions are kept as offsets into the block, not pointers, so they stay
// good while later reservations make the block longer. An instance serves a single resource: the
// action names and the first error it holds are not cleared between uses.
class Writer {
 public:
  Writer(const std::string& kind, const std::string& name, BlockBuilder* block)
      : where_(kind + " '" + name + "': "), b_(block) {}

  bool Emitters(const XmlElementRef& set);
  bool Scheme(const XmlElementRef& scheme);
  bool Track(const XmlElementRef& element);
  bool Pool(const XmlElementRef& element);
  bool Voice(const XmlElementRef& element);
  const std::string& Error() const { return error_; }

 private:
  // Keeps the first message, which is the one nearest the cause, and returns false so that a check
  // can report and leave in one statement. The prefix names the element kind and the resource, as
  // in "Track 'battle': ".
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = where_ + message;
    return false;
  }
  // Aligning first matters because texts of any length may have been written before, and the
  // records hold 4-byte words. The space is not filled here: fields nobody writes later, such as
  // empty texts and absent lists, rely on reserved bytes reading as zero.
  uint32_t Table(uint32_t count, uint32_t recordBytes) {
    b_->Align(4);
    return b_->Reserve(count * recordBytes);
  }
  // A text slot; nothing (a null slot) for an empty text.
  void Text(uint32_t slot, const std::string& text) {
    if (!text.empty()) b_->PointAtText(slot, text.c_str());
  }
  // A name list of the named children's "name" attributes, its slot and
  // count.
  void Names(const XmlElementRef& parent, const char* child, uint32_t slot, uint32_t countAt);
  // Flag and Number write a field straight from an attribute, and Known refuses stray children.
  // All three return false after recording the message, so callers only pass the result on.
  bool Flag(const XmlElementRef& element, const char* name, uint32_t at);
  bool Number(const XmlElementRef& element, const char* name, uint32_t at, const std::string& what);
  bool Known(const XmlElementRef& parent, std::initializer_list<const char*> children);

  bool Entry(const XmlElementRef& element, uint32_t at);
  bool Target(const XmlElementRef& element, uint32_t at);
  bool Action(const XmlElementRef& element, uint32_t kind, uint32_t at);
  // A rule list of the element's <Action> and <Rule> children at `depth`
  // (a start or section list is 1); its offset in *at.
  bool RuleList(const XmlElementRef& element, uint32_t depth, const std::string& what, uint32_t* at);

  // Filled while Track writes the action tables and read by RuleList, so the actions must be
  // written before any rule list.
  std::vector<std::string> actionNames_;  // the track's, in kind order
  // A weighted sound list of the element's <Sound event weight> children
  // under `name`, into the list record at `list`.
  bool SoundList(const XmlElementRef& element, const std::string& name, const std::string& what, uint32_t list);
  bool VoiceNumber(const XmlElementRef& element, const char* name, const std::string& what, float* out);

  std::string where_;
  BlockBuilder* b_;
  std::string error_;
};

// The count is of child elements, not of names: a child without a name still takes its place in
// the list, with a null slot. Callers that need names check for them before calling.
void Writer::Names(const XmlElementRef& parent, const char* child, uint32_t slot, uint32_t countAt) {
  const uint32_t count = parent.CountChildren(child);
  b_->PutU32(countAt, count);
  if (count == 0) return;
  const uint32_t list = Table(count, 4);
  b_->PointAt(slot, list);
  uint32_t n = 0;
  // Goes over all children because others may stand between the wanted ones; n moves only on a
  // match. With children Soundbank, Emitter, Soundbank the names land in slots 0 and 1, matching
  // the count of 2.
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const XmlElementRef element = parent.GetChild(i);
    if (NameOf(element) == child) Text(list + 4 * n++, Attribute(element, "name"));
  }
}

// Writes only for "1". Missing and "0" leave the reserved word as it is, so the field must not
// have been written before. Other words, "true" among them, are errors.
bool Writer::Flag(const XmlElementRef& element, const char* name, uint32_t at) {
  const std::string text = Attribute(element, name);
  if (text.empty() || text == "0") return true;
  if (text != "1") return Fail(std::string(name) + " '" + text + "' is not 0 or 1");
  b_->PutU32(at, 1);
  return true;
}

// A missing attribute is written as 0 and is no error. Text that is present has to be a whole
// number text for ParseFloat.
bool Writer::Number(const XmlElementRef& element, const char* name, uint32_t at, const std::string& what) {
  const std::string text = Attribute(element, name);
  float value = 0.0f;
  if (!text.empty() && !ParseFloat(text, &value)) return Fail(what + name + " '" + text + "' is not a number");
  b_->PutF32(at, value);
  return true;
}

// Callers rely on this for more than catching typing errors. Once it has passed with a single
// allowed name, every child is of that kind, so GetChild(i) for i below that kind's count is the
// i-th such element and needs no name test.
bool Writer::Known(const XmlElementRef& parent, std::initializer_list<const char*> children) {
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const std::string name = NameOf(parent.GetChild(i));
    bool known = false;
    for (const char* child : children) known = known || name == child;
    if (!known) return Fail("unknown element <" + name + "> in <" + NameOf(parent) + ">");
  }
  return true;
}

bool Writer::Entry(const XmlElementRef& element, uint32_t at) {
  using namespace emitters;
  const std::string name = Attribute(element, "name");
  if (name.empty()) return Fail("an emitter without a name");
  const std::string what = "emitter '" + name + "': ";
  if (!Known(element, {"Soundbank"})) return false;
  Text(at + kEntryName, name);
  Text(at + kAttachPoint, Attribute(element, "attachPoint"));
  Text(at + kAttachPrefix, Attribute(element, "attachPrefix"));
  if (!Flag(element, "follow", at + kFollow) || !Flag(element, "oriented", at + kOriented)) return false;
  std::istringstream words(Attribute(element, "options"));
  std::string word;
  uint32_t n = 0;
  while (words >> word) {
    uint32_t option = 0;
    // Tested before the fifth word is used, because a fifth option would be stored at offset 32,
    // over the radius. "UseFlag DoNotUseFlag" stores 2 at offset 16 and 1 at 20 and leaves the
    // other two words alone.
    if (n == 4) return Fail(what + "more than four options");
    if (!ParseWord(kOptionWords, word, &option)) return Fail(what + "unknown option '" + word + "'");
    b_->PutU32(at + kOptions + 4 * n++, option);
  }
  if (!Number(element, "radius", at + kRadius, what) || !Number(element, "yaw", at + kYaw, what)) return false;
  std::vector<float> offset;
  const std::string offsetText = Attribute(element, "offset");
  // No offset at all is allowed and leaves the three floats unwritten. "0 1.5 0" fills offsets 36,
  // 40 and 44, and "0 1.5" is refused.
  if (!ParseFloats(offsetText, &offset) || (!offset.empty() && offset.size() != 3)) {
    return Fail(what + "offset '" + offsetText + "' is not three numbers");
  }
  for (uint32_t i = 0; i < offset.size(); ++i) b_->PutF32(at + kOffset + 4 * i, offset[i]);
  Names(element, "Soundbank", at + kEntrySoundbanks, at + kEntrySoundbankCount);
  return true;
}

bool Writer::Emitters(const XmlElementRef& set) {
  using namespace emitters;
  if (!Known(set, {"Soundbank", "ConditionalSoundbanks", "Emitter", "Group"})) return false;
  // Reserved before any text or table, so the header comes first in the block. Everything after it
  // is reached through the offsets stored in it.
  const uint32_t header = b_->Reserve(sizeof(AudioEmittersRecord));
  Text(header + kBaseName, Attribute(set, "baseName"));
  Text(header + kRootNode, Attribute(set, "rootNode"));
  if (!Flag(set, "useRigTransform", header + kUseRigTransform) ||
      !Flag(set, "distanceCulling", header + kDistanceCulling) ||
      !Number(set, "audibleRadius", header + kAudibleRadius, "")) {
    return false;
  }
  std::istringstream words(Attribute(set, "defaults"));
  std::string word;
  for (uint32_t n = 0; words >> word; ++n) {
    // "1 0" writes the words at 20 and 24 and leaves those at 28 and 32. A fifth word is refused
    // before it can be stored past the four.
    if (n == 4 || (word != "0" && word != "1")) return Fail("defaults must be up to four words 0 or 1");
    b_->PutU32(header + kOptionDefaults + 4 * n, word == "1" ? 1 : 0);
  }
  Names(set, "Soundbank", header + kSoundbanks, header + kSoundbankCount);

  // The children are sorted by kind first because each table is reserved in one piece and needs
  // its length beforehand. Source order is kept within a kind, but not between kinds.
  std::vector<XmlElementRef> rows, entries, groups;
  for (uint32_t i = 0; i < set.CountChildren(nullptr); ++i) {
    const XmlElementRef child = set.GetChild(i);
    const std::string kind = NameOf(child);
    if (kind == "ConditionalSoundbanks") rows.push_back(child);
    if (kind == "Emitter") entries.push_back(child);
    if (kind == "Group") groups.push_back(child);
  }
  b_->PutU32(header + kConditionalCount, static_cast<uint32_t>(rows.size()));
  if (!rows.empty()) {
    // The row table is reserved whole before its texts and name lists, which are added behind it.
    // Row i therefore stays at table + 12 * i however much its contents take.
    const uint32_t table = Table(static_cast<uint32_t>(rows.size()), sizeof(AudioEmitterBankRow));
    b_->PointAt(header + kConditional, table);
    for (uint32_t i = 0; i < rows.size(); ++i) {
      const uint32_t at = table + i * sizeof(AudioEmitterBankRow);
      if (!Known(rows[i], {"Soundbank"})) return false;
      const std::string condition = Attribute(rows[i], "condition");
      if (condition.empty()) return Fail("conditional soundbanks without a condition");
      Text(at + kRowText, condition);
      Names(rows[i], "Soundbank", at + kRowList, at + kRowCount);
    }
  }
  b_->PutU32(header + kEmitterCount, static_cast<uint32_t>(entries.size()));
  if (!entries.empty()) {
    const uint32_t table = Table(static_cast<uint32_t>(entries.size()), sizeof(AudioEmitterEntryRecord));
    b_->PointAt(header + kEmitters, table);
    for (uint32_t i = 0; i < entries.size(); ++i) {
      // Entry gets only the record's offset and reserves its own name list behind the table, so
      // the records stay next to each other.
      if (!Entry(entries[i], table + i * sizeof(AudioEmitterEntryRecord))) return false;
    }
  }
  b_->PutU32(header + kGroupCount, static_cast<uint32_t>(groups.size()));
  if (!groups.empty()) {
    const uint32_t table = Table(static_cast<uint32_t>(groups.size()), sizeof(AudioEmitterGroupRow));
    b_->PointAt(header + kGroups, table);
    for (uint32_t i = 0; i < groups.size(); ++i) {
      const uint32_t at = table + i * sizeof(AudioEmitterGroupRow);
      const std::string name = Attribute(groups[i], "name");
      if (name.empty()) return Fail("a group without a name");
      if (!Known(groups[i], {"Member"})) return false;
      Text(at + kRowText, name);
      Names(groups[i], "Member", at + kRowList, at + kRowCount);
    }
  }
  return true;
}

bool Writer::Target(const XmlElementRef& element, uint32_t at) {
  using namespace mix;
  const std::string name = Attribute(element, "name");
  if (name.empty()) return Fail("a target without a name");
  const std::string what = "target '" + name + "': ";
  if (!Known(element, {"Rtpc", "State"})) return false;
  // FindChild below yields one element, so a second one would be dropped without a word. A target
  // with neither is accepted and keeps both slots null.
  if (element.CountChildren("Rtpc") > 1 || element.CountChildren("State") > 1) {
    return Fail(what + "more than one <Rtpc> or <State>");
  }
  Text(at + kTargetName, name);
  if (const XmlElementRef rtpc = element.FindChild("Rtpc"); rtpc.IsValid()) {
    const std::string rtpcName = Attribute(rtpc, "name");
    if (rtpcName.empty()) return Fail(what + "an RTPC without a name");
    uint32_t kind = 0;
    if (!ParseWord(MixTargetKinds(), Attribute(rtpc, "kind"), &kind)) {
      return Fail(what + "unknown RTPC kind '" + Attribute(rtpc, "kind") + "'");
    }
    const std::string emitter = Attribute(rtpc, "emitter");
    // Kind 2 is the one that needs no emitter. An emitter given with it is accepted but not
    // stored, as the write below is skipped for that kind.
    if (kind != 2 && emitter.empty()) return Fail(what + "an emitter RTPC without its emitter or group");
    const uint32_t record = Table(1, sizeof(MixRtpcRecord));
    b_->PointAt(at + kTargetRtpc, record);
    Text(record + kRtpcName, rtpcName);
    if (kind != 2) Text(record + kRtpcEmitter, emitter);
    b_->PutU32(record + kRtpcKind, kind);
    const std::string limitsText = Attribute(rtpc, "limits"), rateText = Attribute(rtpc, "rate");
    std::vector<float> limits;
    // Limits come as a pair or not at all: "0 100" stores 0 and 100 and sets the present word.
    // Their order is not checked, so "100 0" is stored as written.
    if (!limitsText.empty()) {
      if (!ParseFloats(limitsText, &limits) || limits.size() != 2) {
        return Fail(what + "limits '" + limitsText + "' are not two numbers");
      }
      b_->PutF32(record + kRtpcFirst, limits[0]);
      b_->PutF32(record + kRtpcSecond, limits[1]);
      b_->PutU32(record + kRtpcLimitsPresent, 1);
    }
    if (!rateText.empty()) {
      float rate = 0.0f;
      if (!ParseFloat(rateText, &rate)) return Fail(what + "rate '" + rateText + "' is not a number");
      b_->PutF32(record + kRtpcThird, rate);
      b_->PutU32(record + kRtpcRatePresent, 1);
    }
  }
  if (const XmlElementRef state = element.FindChild("State"); state.IsValid()) {
    const std::string group = Attribute(state, "group");
    if (group.empty()) return Fail(what + "a state without its group");
    if (!Known(state, {"Threshold"})) return false;
    const uint32_t record = Table(1, sizeof(MixStateRecord));
    b_->PointAt(at + kTargetState, record);
    Text(record + kStateGroup, group);
    // The default may be left out, which leaves its slot null. The group may not.
    Text(record + kStateDefault, Attribute(state, "default"));
    const uint32_t count = state.CountChildren("Threshold");
    b_->PutU32(record + kStateThresholdCount, count);
    if (count != 0) {
      const uint32_t table = Table(count, sizeof(MixThresholdEntry));
      b_->PointAt(record + kStateThresholds, table);
      for (uint32_t i = 0; i < count; ++i) {
        // Known has let only Threshold children through, so index i is also the threshold's place
        // in the table. Thresholds are stored in source order and are not sorted by value.
        const XmlElementRef threshold = state.GetChild(i);
        const uint32_t entry = table + i * sizeof(MixThresholdEntry);
        const std::string stateName = Attribute(threshold, "state");
        if (stateName.empty()) return Fail(what + "a threshold without its state");
        Text(entry + kThresholdState, stateName);
        if (!Number(threshold, "value", entry + kThresholdValue, what)) return false;
      }
    }
  }
  return true;
}

bool Writer::Scheme(const XmlElementRef& scheme) {
  using namespace mix;
  if (!Known(scheme, {"Source", "Parameter", "Target"})) return false;
  const uint32_t header = b_->Reserve(sizeof(AudioMixSchemeRecord));
  const uint32_t sources = scheme.CountChildren("Source"), parameters = scheme.CountChildren("Parameter"),
                 targets = scheme.CountChildren("Target");
  b_->PutU32(header + kSourceCount, sources);
  b_->PutU32(header + kParameterCount, parameters);
  b_->PutU32(header + kTargetCount, targets);
  // The three tables are reserved before the loop because sources, parameters and targets may be
  // mixed in the source. Each kind then has its own running index into its own table. The 0 for an
  // empty table is never used, since no child of that kind comes up.
  const uint32_t sourceTable = sources != 0 ? Table(sources, sizeof(MixSourceEntry)) : 0;
  const uint32_t parameterTable = parameters != 0 ? Table(parameters, sizeof(MixParameterEntry)) : 0;
  const uint32_t targetTable = targets != 0 ? Table(targets, sizeof(MixTargetEntry)) : 0;
  if (sources != 0) b_->PointAt(header + kSources, sourceTable);
  if (parameters != 0) b_->PointAt(header + kParameters, parameterTable);
  if (targets != 0) b_->PointAt(header + kTargets, targetTable);
  uint32_t source = 0, parameter = 0, target = 0;
  for (uint32_t i = 0; i < scheme.CountChildren(nullptr); ++i) {
    const XmlElementRef child = scheme.GetChild(i);
    const std::string kind = NameOf(child);
    if (kind == "Source") {
      const uint32_t at = sourceTable + source++ * sizeof(MixSourceEntry);
      const std::string name = Attribute(child, "name");
      if (name.empty()) return Fail("a source without a name");
      uint32_t sourceKind = 0;
      if (!ParseWord(MixSourceKinds(), Attribute(child, "kind"), &sourceKind)) {
        return Fail("source '" + name + "': unknown kind '" + Attribute(child, "kind") + "'");
      }
      Text(at + kSourceName, name);
      b_->PutU32(at + kSourceKind, sourceKind);
      if (const std::string alias = Attribute(child, "alias"); !alias.empty()) {
        // The alias sits in a record of its own, so a source without one has a null slot instead
        // of an empty text.
        const uint32_t record = Table(1, sizeof(MixAliasRecord));
        b_->PointAt(at + kSourceAlias, record);
        Text(record, alias);
      }
    } else if (kind == "Parameter") {
      const uint32_t at = parameterTable + parameter++ * sizeof(MixParameterEntry);
      const std::string from = Attribute(child, "source"), to = Attribute(child, "target");
      if (from.empty() || to.empty()) return Fail("a parameter without its source or target");
      if (!Known(child, {"Modifier"})) return false;
      Text(at + kParameterSource, from);
      Text(at + kParameterTarget, to);
      const uint32_t count = child.CountChildren("Modifier");
      b_->PutU32(at + kParameterModifierCount, count);
      if (count != 0) {
        const uint32_t list = Table(count, 4);
        b_->PointAt(at + kParameterModifiers, list);
        for (uint32_t m = 0; m < count; ++m) {
          const std::string text = Attribute(child.GetChild(m), "text");
          // The parse is only a test here. The block stores the modifier's text, so a word that
          // ParseMixModifier does not know is stopped now with the parameter's two names in the
          // message.
          if (ParseMixModifier(text.c_str()) == nullptr) {
            return Fail("parameter '" + from + "' -> '" + to + "': unknown modifier '" + text + "'");
          }
          Text(list + 4 * m, text);
        }
      }
    } else if (!Target(child, targetTable + target++ * sizeof(MixTargetEntry))) {
      return false;
    }
  }
  return true;
}

// Fills one entry of the table that Track reserved for this kind. Entries differ in size by kind
// (kTrackActionEntrySize), so the slots a case writes must fit its kind's size, or they would run
// into the next entry.
bool Writer::Action(const XmlElementRef& element, uint32_t kind, uint32_t at) {
  using namespace track;
  const std::string what = std::string(kActionElements[kind]) + " '" + Attribute(element, "name") + "': ";
  // Stores a text that must be present and reports the attribute by name if it is not. Its result
  // is used directly as the result of several cases.
  const auto required = [&](const char* attribute, uint32_t slot) {
    const std::string text = Attribute(element, attribute);
    if (text.empty()) return Fail(what + "no " + attribute);
    Text(slot, text);
    return true;
  };
  // Only kind 3, RandomSection, has children. For the others the allowed name is the empty string,
  // which no element can have, so any child is refused.
  if (!Known(element, {kind == 3 ? "Section" : ""})) return false;
  Text(at + kEntryName, Attribute(element, "name"));
  switch (static_cast<MusicActionKind>(kind)) {
    case MusicActionKind::kPlaySection:
    case MusicActionKind::kSetSection:
      return required("section", at + kEntryFirst);
    case MusicActionKind::kStopTrack:
      return true;
    case MusicActionKind::kRandomSection: {
      if (!Flag(element, "fromAll", at + kEntryThird)) return false;
      // Names would store a null slot for a section without a name, so the names are checked
      // before it runs.
      for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
        if (Attribute(element.GetChild(i), "name").empty()) return Fail(what + "a section without a name");
      }
      Names(element, "Section", at + kEntryFirst, at + kEntrySecond);
      return true;
    }
    case MusicActionKind::kFadeRtpc: {
      if (!required("rtpc", at + kEntryFirst)) return false;
      const std::string mode = Attribute(element, "mode");
      if (mode != "in" && mode != "out") return Fail(what + "mode '" + mode + "' is not in or out");
      b_->PutU32(at + kEntrySecond, mode == "in" ? 0 : 1);
      float seconds = 0.0f;
      const std::string text = Attribute(element, "seconds");
      // Written as a negated comparison so that "nan" fails too: no comparison with it is true. A
      // missing "seconds" is refused as well, because ParseFloat does not take empty text.
      if (!ParseFloat(text, &seconds) || !(seconds >= 0.0f)) {
        return Fail(what + "seconds '" + text + "' is not a number of 0 or more");
      }
      b_->PutF32(at + kEntryThird, seconds);
      return true;
    }
    case MusicActionKind::kSetRtpc: {
      if (!required("rtpc", at + kEntryFirst)) return false;
      float value = 0.0f;
      const std::string text = Attribute(element, "value");
      if (!ParseFloat(text, &value)) return Fail(what + "value '" + text + "' is not a number");
      b_->PutF32(at + kEntrySecond, value);
      return true;
    }
    case MusicActionKind::kSetState:
      return required("group", at + kEntryFirst) && required("state", at + kEntrySecond);
    case MusicActionKind::kNoOp:
      Text(at + kEntryFirst, Attribute(element, "stored"));
      return true;
  }
  return false;
}

// Writes one list and, through the rules' branches, the lists nested in it. On success *at holds
// the list's offset and the caller stores it in its own record. *at may already be set when a
// later check fails, so use it only after true.
bool Writer::RuleList(const XmlElementRef& element, uint32_t depth, const std::string& what, uint32_t* at) {
  using namespace track;
  // The caller's list has depth 1 and a branch of one of its rules has depth 2. The test stands
  // before anything is reserved, and it also bounds this function's recursion.
  if (depth > TrackCheck::kMaxRuleDepth) {
    return Fail(what + " nests deeper than " + std::to_string(TrackCheck::kMaxRuleDepth) + " rule lists");
  }
  if (!Known(element, {"Action", "Rule"})) return false;
  const uint32_t list = Table(1, sizeof(TrackRuleListRecord));
  *at = list;
  const uint32_t actions = element.CountChildren("Action"), rules = element.CountChildren("Rule");
  b_->PutU32(list + kListActionCount, actions);
  b_->PutU32(list + kListRuleCount, rules);
  // Both tables are reserved before the children are read, since a nested list adds its own
  // records behind them. Actions and rules go to separate tables, so the order between an action
  // and a rule in the source is not kept.
  const uint32_t actionTable = actions != 0 ? Table(actions, sizeof(TrackActionNameRecord)) : 0;
  const uint32_t ruleTable = rules != 0 ? Table(rules, sizeof(TrackRuleRecord)) : 0;
  if (actions != 0) b_->PointAt(list + kListActions, actionTable);
  if (rules != 0) b_->PointAt(list + kListRules, ruleTable);
  uint32_t action = 0, rule = 0;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (NameOf(child) == "Action") {
      const std::string name = Attribute(child, "name");
      // Checked against the whole track's actions, whatever their kind. An action without a name
      // fails here too, because Track never puts an empty name in the list.
      if (std::find(actionNames_.begin(), actionNames_.end(), name) == actionNames_.end()) {
        return Fail(what + " names the unknown action '" + name + "'");
      }
      Text(actionTable + action++ * sizeof(TrackActionNameRecord) + 4, name);
      continue;
    }
    // The place is worked out before the next line advances the index, so the message and the
    // table agree: the second rule is "rule 1" and lies 16 bytes into the table.
    const uint32_t r = ruleTable + rule * sizeof(TrackRuleRecord);
    const std::string ruleWhat = what + "'s rule " + std::to_string(rule++);
    if (!Known(child, {"Condition", "Then", "Else"})) return false;
    if (child.CountChildren("Then") > 1 || child.CountChildren("Else") > 1) {
      return Fail(ruleWhat + " has more than one <Then> or <Else>");
    }
    const std::string mode = Attribute(child, "mode");
    if (!mode.empty() && mode != "all" && mode != "any")
      return Fail(ruleWhat + "'s mode '" + mode + "' is not all or any");
    // Written even for a rule without conditions, with a count of 0. A missing mode is stored like
    // "all", as 0; only "any" stores 1.
    const uint32_t conditions = Table(1, sizeof(TrackConditionRecord));
    b_->PointAt(r + kRuleConditions, conditions);
    b_->PutU32(conditions + kConditionMode, mode == "any" ? 1 : 0);
    for (uint32_t c = 0; c < child.CountChildren(nullptr); ++c) {
      const XmlElementRef condition = child.GetChild(c);
      if (NameOf(condition) == "Condition" && Attribute(condition, "text").empty()) {
        return Fail(ruleWhat + " has a condition without its text");
      }
    }
    const uint32_t count = child.CountChildren("Condition");
    b_->PutU32(conditions + kConditionCount, count);
    if (count != 0) {
      const uint32_t texts = Table(count, 4);
      b_->PointAt(conditions + kConditionTexts, texts);
      uint32_t n = 0;
      for (uint32_t c = 0; c < child.CountChildren(nullptr); ++c) {
        const XmlElementRef condition = child.GetChild(c);
        if (NameOf(condition) == "Condition") Text(texts + 4 * n++, Attribute(condition, "text"));
      }
    }
    for (const char* branch : {"Then", "Else"}) {
      const XmlElementRef next = child.FindChild(branch);
      // A missing branch keeps a null slot, while an empty <Then> or <Else> gets a list with both
      // counts 0.
      if (!next.IsValid()) continue;
      uint32_t nested = 0;
      const std::string lower = std::string(branch) == "Then" ? "then" : "else";
      // The nested list is complete before its offset goes into the rule. The message text grows
      // with the depth, as in "the start-rule list's rule 0's then-list".
      if (!RuleList(next, depth + 1, ruleWhat + "'s " + lower + "-list", &nested)) return false;
      b_->PointAt(r + (lower == "then" ? kRuleThen : kRuleElse), nested);
    }
  }
  return true;
}

bool Writer::Track(const XmlElementRef& element) {
  using namespace track;
  if (!Known(element, {"Exits", "Section", "StartRules", "PlaySection", "StopTrack", "SetSection", "RandomSection",
                       "FadeRtpc", "SetRtpc", "SetState", "NoOp"})) {
    return false;
  }
  if (element.CountChildren("Exits") > 1 || element.CountChildren("StartRules") > 1) {
    return Fail("more than one <Exits> or <StartRules>");
  }
  const uint32_t header = b_->Reserve(sizeof(TrackRecord));
  Text(header + kName, Attribute(element, "name"));
  Text(header + kSwitchGroup, Attribute(element, "switchGroup"));
  // The four event slots are always there, and an event the source does not give is a null slot.
  // Position carries the meaning, so the order of eventNames must not change.
  const uint32_t events = Table(4, 4);
  b_->PointAt(header + kEvents, events);
  const char* eventNames[4] = {"play", "stop", "third", "fourth"};
  for (uint32_t i = 0; i < 4; ++i) Text(events + 4 * i, Attribute(element, eventNames[i]));

  // The actions by kind, each name once.
  const uint32_t actions = Table(1, sizeof(TrackActionRecord));
  b_->PointAt(header + kActions, actions);
  // The action record is eight offset and count pairs, one per kind, 64 bytes in all. Kind 2,
  // SetSection, has its offset at 16 and its count at 20. A kind without actions leaves both words
  // unwritten.
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const uint32_t count = element.CountChildren(kActionElements[kind]);
    if (count == 0) continue;
    const uint32_t entries = Table(count, kTrackActionEntrySize[kind]);
    b_->PointAt(actions + 8 * kind, entries);
    b_->PutU32(actions + 8 * kind + 4, count);
    uint32_t n = 0;
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef child = element.GetChild(i);
      if (NameOf(child) != kActionElements[kind]) continue;
      const std::string name = Attribute(child, "name");
      if (name.empty()) return Fail(std::string("a <") + kActionElements[kind] + "> without a name");
      // The names are unique over all kinds together, because a rule list refers to an action by
      // name alone.
      if (std::find(actionNames_.begin(), actionNames_.end(), name) != actionNames_.end()) {
        return Fail("the action name '" + name + "' is given twice");
      }
      actionNames_.push_back(name);
      if (!Action(child, kind, entries + n++ * kTrackActionEntrySize[kind])) return false;
    }
  }

  const uint32_t sections = element.CountChildren("Section");
  b_->PutU32(header + kSectionCount, sections);
  if (sections != 0) {
    const uint32_t table = Table(sections, sizeof(TrackSectionRecord));
    b_->PointAt(header + kSections, table);
    uint32_t n = 0;
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef section = element.GetChild(i);
      if (NameOf(section) != "Section") continue;
      // Taken with n before the line that builds the message advances it, as in RuleList.
      const uint32_t at = table + n * sizeof(TrackSectionRecord);
      const std::string name = Attribute(section, "name");
      const std::string what = "section " + std::to_string(n++);
      if (name.empty()) return Fail(what + " without a name");
      if (!Known(section, {"Rules"})) return false;
      if (section.CountChildren("Rules") > 1) return Fail("section '" + name + "' has more than one <Rules>");
      Text(at + kSectionName, name);
      Text(at + kSectionSwitch, Attribute(section, "switch"));
      if (const XmlElementRef rules = section.FindChild("Rules"); rules.IsValid()) {
        // A section without <Rules> keeps a null slot. The list starts at depth 1 again, so the
        // nesting limit applies to each section on its own.
        uint32_t list = 0;
        if (!RuleList(rules, 1, "section '" + name + "''s rule list", &list)) return false;
        b_->PointAt(at + kSectionRules, list);
      }
    }
  }
  if (const XmlElementRef start = element.FindChild("StartRules"); start.IsValid()) {
    uint32_t list = 0;
    if (!RuleList(start, 1, "the start-rule list", &list)) return false;
    b_->PointAt(header + kStartRules, list);
  }
  if (const XmlElementRef exits = element.FindChild("Exits"); exits.IsValid()) {
    // The exits are attributes only, so the empty list of allowed names refuses any child.
    if (!Known(exits, {})) return false;
    const uint32_t record = Table(1, sizeof(TrackExitRecord));
    b_->PointAt(header + kExits, record);
    const std::string mode = Attribute(exits, "mode");
    uint32_t modeWord = 0;
    if (!mode.empty()) {
      char* end = nullptr;
      errno = 0;
      const unsigned long number = std::strtoul(mode.c_str(), &end, 10);
      if (*end != '\0' || errno != 0 || number > 2) return Fail("exit mode '" + mode + "' is not 0, 1 or 2");
      modeWord = static_cast<uint32_t>(number);
    }
    b_->PutU32(record + kExitMode, modeWord);
    const char* slots[3] = {"first", "second", "third"};
    for (uint32_t i = 0; i < 3; ++i) {
      const std::string section = Attribute(exits, slots[i]);
      if (section.empty()) continue;
      // An exit slot points at a one-word cell, and that cell points at the section's name. An
      // exit left out gets no cell and its slot stays null, so "second" can be given without
      // "first".
      const uint32_t slot = Table(1, 4);
      b_->PointAt(record + kExitSlots + 4 * i, slot);
      Text(slot, section);
    }
  }
  return true;
}

bool Writer::Pool(const XmlElementRef& element) {
  using namespace track;
  if (!Known(element, {"Track"})) return false;
  const uint32_t header = b_->Reserve(sizeof(TrackPoolRecord));
  Text(header + kPoolName, Attribute(element, "name"));
  // Known has made sure that the children are tracks, and this makes sure that each has a name
  // before Names lists them.
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    if (Attribute(element.GetChild(i), "name").empty()) return Fail("a track without a name");
  }
  Names(element, "Track", header + kPoolTracks, header + kPoolTrackCount);
  std::vector<uint32_t> levels;
  std::istringstream words(Attribute(element, "levels"));
  std::string word;
  while (words >> word) {
    char* end = nullptr;
    errno = 0;
    const unsigned long level = std::strtoul(word.c_str(), &end, 10);
    // The minus sign needs its own test, because strtoul wraps negative numbers round:
    // "-18446744073709551615" comes out as 1 where unsigned long has 64 bits. Levels are kept in
    // source order, so "0 5 10" gives a count of 3 and those three words.
    if (*end != '\0' || errno != 0 || word[0] == '-' || level > UINT32_MAX) {
      return Fail("hostile level '" + word + "' is not a whole number");
    }
    levels.push_back(static_cast<uint32_t>(level));
  }
  b_->PutU32(header + kPoolLevelCount, static_cast<uint32_t>(levels.size()));
  if (!levels.empty()) {
    const uint32_t table = Table(static_cast<uint32_t>(levels.size()), 4);
    b_->PointAt(header + kPoolLevels, table);
    for (uint32_t i = 0; i < levels.size(); ++i) b_->PutU32(table + 4 * i, levels[i]);
  }
  return true;
}

// Differs from Number in that it hands the value back instead of writing it, and refuses "nan" and
// "inf". A missing attribute gives 0.
bool Writer::VoiceNumber(const XmlElementRef& element, const char* name, const std::string& what, float* out) {
  const std::string text = Attribute(element, name);
  *out = 0.0f;
  if (text.empty()) return true;
  if (!ParseFloat(text, out) || !std::isfinite(*out)) return Fail(what + name + " '" + text + "' is not a number");
  return true;
}

// Fills a record the caller has reserved: name at 0, entries at 4, count at 8. It serves both the
// named sound lists and the list each threshold band owns. An empty list is valid and has no entry
// table.
bool Writer::SoundList(const XmlElementRef& element, const std::string& name, const std::string& what, uint32_t list) {
  if (!Known(element, {"Sound"})) return false;
  Text(list, name);
  const uint32_t count = element.CountChildren("Sound");
  b_->PutU32(list + 8, count);
  if (count == 0) return true;
  const uint32_t entries = Table(count, sizeof(ShipVoiceSoundEntryDef));
  b_->PointAt(list + 4, entries);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef sound = element.GetChild(i);
    const std::string event = Attribute(sound, "event");
    if (event.empty()) return Fail(what + "a sound without its event");
    float weight = 0.0f;
    const std::string text = Attribute(sound, "weight");
    // The weight must be given, and 0 is allowed. The comparison refuses "nan" and negative
    // numbers, and the last test refuses "inf".
    if (!ParseFloat(text, &weight) || !(weight >= 0.0f) || !std::isfinite(weight)) {
      return Fail(what + "sound '" + event + "': weight '" + text + "' is not a number of 0 or more");
    }
    // An entry is 8 bytes, the weight and then the event's text: the third entry has them at 16
    // and 20.
    b_->PutF32(entries + 8 * i, weight);
    Text(entries + 8 * i + 4, event);
  }
  return true;
}

bool Writer::Voice(const XmlElementRef& element) {
  if (!Known(element, {"SoundList", "ThresholdTable", "Callout", "Binding"})) return false;
  // The three parts hang off the root at 12 (sounds), 16 (callouts) and 20 (bindings), and a part
  // with no elements keeps a null slot. They are written in that order because callout lines name
  // sounds and bindings name callouts.
  const uint32_t root = b_->Reserve(sizeof(ShipVoiceRoot));
  const uint32_t lists = element.CountChildren("SoundList"), tables = element.CountChildren("ThresholdTable");
  const uint32_t callouts = element.CountChildren("Callout"), bindings = element.CountChildren("Binding");
  std::vector<std::string> sounds;  // the list and table names, each once
  // Reads a name and claims it. Sound lists, threshold tables and bands share one set of names, so
  // a band cannot take the name of a list either.
  const auto named = [&](const XmlElementRef& child, const char* kind, std::string* name) {
    *name = Attribute(child, "name");
    if (name->empty()) return Fail(std::string("a <") + kind + "> without a name");
    if (std::find(sounds.begin(), sounds.end(), *name) != sounds.end()) {
      return Fail("the sound name '" + *name + "' is given twice");
    }
    sounds.push_back(*name);
    return true;
  };
  if (lists + tables != 0) {
    const uint32_t record = Table(1, sizeof(ShipVoiceSoundRecord));
    b_->PointAt(root + 12, record);
    b_->PutU32(record + 4, lists);
    b_->PutU32(record + 12, tables);
    const uint32_t listTable = lists != 0 ? Table(lists, sizeof(ShipVoiceSoundListDef)) : 0;
    const uint32_t tableTable = tables != 0 ? Table(tables, sizeof(ShipVoiceTableDef)) : 0;
    if (lists != 0) b_->PointAt(record, listTable);
    if (tables != 0) b_->PointAt(record + 8, tableTable);
    uint32_t list = 0, table = 0;
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef child = element.GetChild(i);
      const std::string kind = NameOf(child);
      std::string name;
      if (kind == "SoundList") {
        if (!named(child, "SoundList", &name)) return false;
        const uint32_t at = listTable + list++ * sizeof(ShipVoiceSoundListDef);
        if (!SoundList(child, name, "sound list '" + name + "': ", at)) return false;
      } else if (kind == "ThresholdTable") {
        if (!named(child, "ThresholdTable", &name)) return false;
        const std::string what = "threshold table '" + name + "': ";
        if (!Known(child, {"Band"})) return false;
        const uint32_t at = tableTable + table++ * sizeof(ShipVoiceTableDef);
        Text(at, name);
        const std::string direction = Attribute(child, "direction");
        // A missing direction is stored as 2, the same as "undefined". A wrong word gets 2 here as
        // well, but the test below refuses it before it is written.
        const uint32_t word = direction == "increasing" ? 0 : direction == "decreasing" ? 1 : 2;
        if (!direction.empty() && direction != "increasing" && direction != "decreasing" && direction != "undefined") {
          return Fail(what + "direction '" + direction + "' is not increasing, decreasing or undefined");
        }
        b_->PutU32(at + 4, word);
        const uint32_t bands = child.CountChildren("Band");
        b_->PutU32(at + 12, bands);
        if (bands == 0) continue;
        const uint32_t bandTable = Table(bands, sizeof(ShipVoiceBandDef));
        b_->PointAt(at + 8, bandTable);
        // Bands keep their source order and their thresholds are not compared with each other.
        // Each band is 8 bytes, a threshold and a pointer to its own list, which is reserved here
        // behind the band table.
        for (uint32_t k = 0; k < bands; ++k) {
          const XmlElementRef band = child.GetChild(k);
          float threshold = 0.0f;
          const std::string text = Attribute(band, "threshold");
          if (!ParseFloat(text, &threshold) || !std::isfinite(threshold)) {
            return Fail(what + "band " + std::to_string(k) + "'s threshold '" + text + "' is not a number");
          }
          std::string bandName;
          if (!named(band, "Band", &bandName)) return false;
          b_->PutF32(bandTable + 8 * k, threshold);
          const uint32_t built = Table(1, sizeof(ShipVoiceSoundListDef));
          b_->PointAt(bandTable + 8 * k + 4, built);
          if (!SoundList(band, bandName, what + "band '" + bandName + "': ", built)) return false;
        }
      }
    }
  }
  if (callouts != 0) {
    const uint32_t record = Table(1, sizeof(ShipVoiceCalloutRecord));
    b_->PointAt(root + 16, record);
    b_->PutU32(record + 4, callouts);
    const uint32_t calloutTable = Table(callouts, sizeof(ShipVoiceCalloutDef));
    b_->PointAt(record, calloutTable);
    std::vector<std::string> names;
    uint32_t n = 0;
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef callout = element.GetChild(i);
      if (NameOf(callout) != "Callout") continue;
      const uint32_t at = calloutTable + n++ * sizeof(ShipVoiceCalloutDef);
      const std::string name = Attribute(callout, "name");
      if (name.empty()) return Fail("a <Callout> without a name");
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        return Fail("the callout '" + name + "' is given twice");
      }
      names.push_back(name);
      if (!Known(callout, {"Line"})) return false;
      Text(at, name);
      const uint32_t lines = callout.CountChildren("Line");
      b_->PutU32(at + 8, lines);
      if (lines == 0) continue;
      const uint32_t lineTable = Table(lines, sizeof(ShipVoiceLineDef));
      b_->PointAt(at + 4, lineTable);
      for (uint32_t k = 0; k < lines; ++k) {
        const XmlElementRef line = callout.GetChild(k);
        const uint32_t l = lineTable + k * sizeof(ShipVoiceLineDef);
        const std::string what = "callout '" + name + "': line " + std::to_string(k) + ": ";
        const std::string sound = Attribute(line, "sound");
        // This is why the sounds are written first: the search needs the full set, and a callout
        // may stand before its sound in the source. A line without a sound fails here too, as the
        // set holds no empty name.
        if (std::find(sounds.begin(), sounds.end(), sound) == sounds.end()) {
          return Fail(what + "sound '" + sound + "' is no sound list or threshold table");
        }
        if (!Known(line, {"InterruptedBy", "Cancels"})) return false;
        Text(l, sound);
        const char* numbers[3] = {"delay", "priority", "expiry"};
        // Delay, priority and expiry go to offsets 4, 8 and 12 of the line, so the order of the
        // names in the array fixes the layout.
        for (uint32_t w = 0; w < 3; ++w) {
          float value = 0.0f;
          if (!VoiceNumber(line, numbers[w], what, &value)) return false;
          b_->PutF32(l + 4 + 4 * w, value);
        }
        if (!Flag(line, "persistent", l + 16) || !Flag(line, "spare", l + 36)) return false;
        // The children are InterruptedBy and Cancels elements, mixed in any order. One check of
        // their names covers both lists that Names then draws from them.
        for (uint32_t c = 0; c < line.CountChildren(nullptr); ++c) {
          if (Attribute(line.GetChild(c), "name").empty()) return Fail(what + "a callout name left out");
        }
        Names(line, "InterruptedBy", l + 20, l + 24);
        Names(line, "Cancels", l + 28, l + 32);
      }
    }
    // Bindings name callouts of this resource.
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef binding = element.GetChild(i);
      if (NameOf(binding) != "Binding") continue;
      const std::string callout = Attribute(binding, "callout");
      // Done inside this block, where the callout names are still at hand. It also refuses an
      // empty name, so the second pass over the bindings always has a text to store.
      if (std::find(names.begin(), names.end(), callout) == names.end()) {
        return Fail("a binding names the unknown callout '" + callout + "'");
      }
    }
  } else if (bindings != 0) {
    return Fail("bindings without callouts");
  }
  if (bindings != 0) {
    const uint32_t record = Table(1, sizeof(ShipVoiceBindingRecord));
    b_->PointAt(root + 20, record);
    // Offsets of the groups' slot tables, with 0 for a group not met yet. No table can start at 0,
    // because the root record was reserved before it.
    uint32_t groups[8] = {};
    std::vector<std::pair<uint32_t, uint32_t>> taken;
    for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
      const XmlElementRef binding = element.GetChild(i);
      if (NameOf(binding) != "Binding") continue;
      char* end = nullptr;
      const std::string groupText = Attribute(binding, "group"), slotText = Attribute(binding, "slot");
      const unsigned long group = std::strtoul(groupText.c_str(), &end, 10);
      // Settled before the slot is parsed, because that call reuses `end`. It also guards the
      // array lookup in the test below, which is reached only for groups 0 to 7.
      const bool groupOk = !groupText.empty() && *end == '\0' && group < 8;
      const unsigned long slot = std::strtoul(slotText.c_str(), &end, 10);
      if (!groupOk || slotText.empty() || *end != '\0' || slot >= kShipVoiceBindingSlots[group]) {
        return Fail("binding group '" + groupText + "' slot '" + slotText + "' is not a slot of groups 0-7 (" +
                    "slots 22, 3, 3, 5, 5, 3, 8, 4)");
      }
      const std::pair<uint32_t, uint32_t> key{static_cast<uint32_t>(group), static_cast<uint32_t>(slot)};
      if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
        return Fail("binding group " + groupText + " slot " + slotText + " is given twice");
      }
      taken.push_back(key);
      if (groups[group] == 0) {
        // A group's table is made at its first binding and has all its slots, so unbound ones stay
        // null and groups never used take no space. Group 6 slot 7 makes a table of 8 words, 32
        // bytes, and stores its text at 28 in it.
        groups[group] = Table(kShipVoiceBindingSlots[group], 4);
        b_->PointAt(record + 4 * static_cast<uint32_t>(group), groups[group]);
      }
      Text(groups[group] + 4 * static_cast<uint32_t>(slot), Attribute(binding, "callout"));
    }
  }
  return true;
}

// For the functions outside Writer, whose own Fail hides this one inside the class. It accepts a
// null `error` and replaces what was there.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Binary mode keeps the bytes as they are on every platform. An empty file gives true and an empty
// text, and false means only that the file could not be opened.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream bytes;
  bytes << file.rdbuf();
  *text = bytes.str();
  return true;
}

}  // namespace

// Appends to *out and does not clear it, so several sources can be gathered in one list. After a
// failure the resources finished before the bad one are still in it, and callers should not use
// the list then.
bool CompileAudioData(const std::string& sourceText, std::vector<AudioDataResource>* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(oStringA(sourceText.c_str()), &parseError)) return Fail(error, parseError.Text());
  const XmlElementRef root = document.GetRootRef();
  if (NameOf(root) != "AudioData") return Fail(error, "the root is not <AudioData>");
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef element = root.GetChild(i);
    const std::string kind = NameOf(element);
    AudioDataResource resource;
    resource.name = Attribute(element, "name");
    // Ties an element name to its pack type and to the Writer method that lays it out. A new
    // resource kind needs one row in kKinds and one method.
    struct Kind {
      const char* element;
      const char* type;
      bool (Writer::*write)(const XmlElementRef&);
    };
    static constexpr Kind kKinds[] = {{"AudioEmitters", kEmittersType, &Writer::Emitters},
                                      {"AudioMixScheme", kMixSchemeType, &Writer::Scheme},
                                      {"Track", kTrackType, &Writer::Track},
                                      {"TrackPool", kTrackPoolType, &Writer::Pool},
                                      {"ShipVoice", kShipVoiceType, &Writer::Voice}};
    const Kind* found = nullptr;
    for (const Kind& k : kKinds) {
      if (kind == k.element) found = &k;
    }
    if (found == nullptr) return Fail(error, "unknown element <" + kind + ">");
    if (resource.name.empty()) return Fail(error, "<" + kind + "> without a name");
    // A fresh Writer for each resource keeps one track's action names from clashing with
    // another's. It holds a pointer to this resource's block, so the resource may be moved into
    // the list only after the writing is done.
    Writer writer(kind, resource.name, &resource.block);
    if (!(writer.*found->write)(element)) return Fail(error, writer.Error());
    resource.type = found->type;
    out->push_back(std::move(resource));
  }
  return true;
}

namespace {

// The one place where blocks become a pack, shared by the in-memory and the file entry points so
// that both give the same result for the same resources.
bool Pack(const std::vector<AudioDataResource>& resources, PackWriterOutput& out, std::string* error) {
  RecordPackWriter writer;
  for (const AudioDataResource& resource : resources) writer.AddItemBlock(resource.name, resource.type, resource.block);
  return writer.BuildPacked(out, error);
}

}  // namespace

// All the texts go into one pack, and the first that fails ends the work with its message. The
// message names the resource but not which text it came from, as texts have no path.
bool CompileAudioDataPack(const std::vector<std::string>& sourceTexts, PackWriterOutput& out, std::string* error) {
  std::vector<AudioDataResource> resources;
  for (const std::string& text : sourceTexts) {
    if (!CompileAudioData(text, &resources, error)) return false;
  }
  return Pack(resources, out, error);
}

bool CompileAudioDataFiles(const std::vector<std::string>& sourcePaths, const std::string& outputBase,
                           std::string* error) {
  std::vector<AudioDataResource> resources;
  for (const std::string& path : sourcePaths) {
    std::string text, why;
    if (!ReadFile(path, &text)) return Fail(error, "cannot read " + path);
    // The message is taken into `why` first so that the path can be put in front of it.
    if (!CompileAudioData(text, &resources, &why)) return Fail(error, path + ": " + why);
  }
  PackWriterOutput out;
  if (!Pack(resources, out, error)) return false;
  std::error_code code;
  const std::filesystem::path folder = std::filesystem::path(outputBase).parent_path();
  // The error code form keeps a failure from throwing. The code is not read, and the write that
  // follows is what reports a folder that could not be made. A base without a folder part skips
  // this step.
  if (!folder.empty()) std::filesystem::create_directories(folder, code);
  if (!out.WriteFiles(outputBase)) return Fail(error, "cannot write " + outputBase + ".ovl");
  return true;
}
