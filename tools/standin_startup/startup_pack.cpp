/*
 * Builds the blocks of start-up resources in memory and writes them as packed overlays with
 * auxiliary files beside them. A block is a run of bytes plus a list of pointer slots: builders
 * reserve zero words, append the data, and tie the two together with Point. Fixed-size records go
 * ahead of the strings they refer to, so a record's offset follows from its index. WriteOverlay
 * then gives each item a block of its own. SoundBankItems and LocalisedStrings read documents and
 * append the resulting items to the caller's list.
 */
#include "tools/standin_startup/startup_pack.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>

#include "engine/ui/ui_language_table.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/xml/xml_document.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/soundbankwriter/sound_bank_document.h"

// Answers the word's offset, which stays valid while the block grows; a pointer into the bytes
// would not. No padding is added, so after a string the caller has to call Align first if the word
// must be aligned.
uint32_t StartupBlock::AddWord(uint32_t value) {
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.resize(at + 4);
  std::memcpy(bytes.data() + at, &value, 4);
  return at;
}

// Takes the current end as it is, without padding to 8. In ModuleDefaults the records start at 8
// and are 16 bytes long, which keeps these values on multiples of 8.
uint32_t StartupBlock::AddWord64(uint64_t value) {
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.resize(at + 8);
  std::memcpy(bytes.data() + at, &value, 8);
  return at;
}

// The closing zero is stored too, so a text of four letters takes five bytes and usually leaves
// the end unaligned. Equal texts are stored again each time.
uint32_t StartupBlock::AddString(const std::string& text) {
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return at;
}

// Overwrites in place without growing the block or checking the range: the four bytes at this
// offset must already exist.
void StartupBlock::SetWord(uint32_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

namespace {

// {count, records}: the records follow the header; answers the records'
// offset.
uint32_t Header(StartupBlock& block, uint32_t count) {
  // This has to be the first thing put into a block, since the fixed 8 below is the records'
  // offset only when the header starts at 0.
  block.AddWord(count);
  const uint32_t pointer = block.AddWord(0);
  // With no records the slot stays a plain zero word and gets no relocation.
  if (count > 0) block.Point(pointer, 8);
  return 8;
}

// Pads with zeros up to the next multiple of 4: 13 bytes become 16, and 12 stay 12.
void Align(StartupBlock& block) {
  while (block.bytes.size() % 4 != 0) block.bytes.push_back(0);
}

}  // namespace

StartupBlock StartupPack::MainList(const std::vector<std::pair<std::string, std::string>>& pairs) {
  StartupBlock block;
  const uint32_t records = Header(block, static_cast<uint32_t>(pairs.size()));
  // Two words per pair, reserved for all pairs before the first string; otherwise the strings
  // would fall between the records and break the 8-byte stride.
  for (size_t i = 0; i < pairs.size() * 2; ++i) block.AddWord(0);
  for (size_t i = 0; i < pairs.size(); ++i) {
    // With two pairs the records lie at 8 and 16 and the first string at 24.
    const uint32_t at = records + static_cast<uint32_t>(i) * 8;
    block.Point(at, block.AddString(pairs[i].first));
    block.Point(at + 4, block.AddString(pairs[i].second));
  }
  Align(block);
  return block;
}

// Each 16-byte record holds the 64-bit key, the name's slot at byte 8 and a word left zero.
StartupBlock StartupPack::ModuleDefaults(const std::vector<std::pair<uint64_t, std::string>>& records) {
  StartupBlock block;
  const uint32_t first = Header(block, static_cast<uint32_t>(records.size()));
  for (const auto& record : records) {
    block.AddWord64(record.first);
    block.AddWord(0);
    block.AddWord(0);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    // The second record starts at 8 + 16 = 24, so its name's slot is at 32.
    block.Point(first + static_cast<uint32_t>(i) * 16 + 8, block.AddString(records[i].second));
  }
  Align(block);
  return block;
}

// Records are seven words, 28 bytes, of which only the first, the name's slot, is filled. They
// begin at 8, whereas ChatterCategories has a third header word and begins them at 12.
StartupBlock StartupPack::Chatter(const std::vector<std::string>& recordNames) {
  StartupBlock block;
  const uint32_t first = Header(block, static_cast<uint32_t>(recordNames.size()));
  for (size_t i = 0; i < recordNames.size() * 7; ++i) block.AddWord(0);
  for (size_t i = 0; i < recordNames.size(); ++i) {
    block.Point(first + static_cast<uint32_t>(i) * 28, block.AddString(recordNames[i]));
  }
  Align(block);
  return block;
}

// Lays out a 12-byte header of count, records' slot and gap, then one 28-byte record per category,
// then for each category its name, its list of line pointers and the lines themselves.
StartupBlock StartupPack::ChatterCategories(const std::vector<StartupChatterCategory>& categories, float gap) {
  StartupBlock block;
  block.AddWord(static_cast<uint32_t>(categories.size()));
  const uint32_t recordsSlot = block.AddWord(0);
  uint32_t gapWord = 0;
  // Copies the float's bits rather than converting its value: 5.0f is stored as 0x40A00000, not as
  // 5.
  std::memcpy(&gapWord, &gap, 4);
  block.AddWord(gapWord);
  const uint32_t first = static_cast<uint32_t>(block.bytes.size());
  // Without categories the slot stays zero, while the gap is still written.
  if (!categories.empty()) block.Point(recordsSlot, first);
  auto floatWord = [](float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    return word;
  };
  // All records are written before any name or list, so the second loop can find record i by its
  // stride and fill in its slots.
  for (const StartupChatterCategory& category : categories) {
    block.AddWord(0);  // the name's slot
    block.AddWord(floatWord(category.probability));
    block.AddWord(category.maximumUses);
    block.AddWord(0);  // the lines' slot
    block.AddWord(static_cast<uint32_t>(category.lines.size()));
    block.AddWord(floatWord(category.minimumInterval));
    block.AddWord(category.ignoreGap ? 1u : 0u);
  }
  for (size_t i = 0; i < categories.size(); ++i) {
    // For two categories the records lie at 12 and 40 and the first name at 68. "NearDeath" with
    // its zero ends at 78, Align moves the end to 80, and a list of two lines fills 80 to 87, with
    // its strings from 88.
    const uint32_t record = first + static_cast<uint32_t>(i) * 28;
    block.Point(record, block.AddString(categories[i].name));
    // The name can end at any byte, and the list that follows is made of words that should start
    // on a multiple of 4.
    Align(block);
    // A category without lines keeps a zero slot beside its count of 0.
    if (categories[i].lines.empty()) continue;
    const uint32_t list = static_cast<uint32_t>(block.bytes.size());
    // The whole list is reserved first so that its pointers stay next to each other, with the
    // strings after them.
    for (size_t l = 0; l < categories[i].lines.size(); ++l) block.AddWord(0);
    // Byte 12 is the record's fourth word, the lines' slot left zero above.
    block.Point(record + 12, list);
    for (size_t l = 0; l < categories[i].lines.size(); ++l) {
      block.Point(list + static_cast<uint32_t>(l) * 4, block.AddString(categories[i].lines[l]));
    }
    Align(block);
  }
  Align(block);
  return block;
}

StartupItem StartupPack::StandInChatter() {
  StartupItem item;
  item.name = "chatterstandin";
  item.group = "Project";
  item.typeName = "ChatterTable";
  item.tag = "chatter";
  item.version = 1;
  // Stand-in lines: a ship near death always calls out (at most every
  // 10 s, whatever the gap), a greeting half the time, three times at
  // most, 30 s apart; 5 s between any two other lines.
  item.block = ChatterCategories({{"NearDeath", 1.0f, 0, {"Chatter_NearDeath_1", "Chatter_NearDeath_2"}, 10.0f, true},
                                  {"Greeting", 0.5f, 3, {"Chatter_Greeting_1", "Chatter_Greeting_2"}, 30.0f, false}},
                                 5.0f);
  return item;
}

std::vector<StartupItem> StartupPack::StandInAIChatter() {
  // Every pilot may open an attack, call out near death and greet after an
  // interdiction; pirates threaten, scan and judge the cargo dropped;
  // police announce their stop-and-search by the standing they see and
  // report their investigations and arrivals.
  const std::vector<std::string> everyone = {"AttackDutyStart", "NearDeath", "OnArriveAfterBeingInterdicted",
                                             "NiggledByNewShip"};
  const std::vector<std::string> pirate = {"Pirate_Arrival",
                                           "Pirate_OnEnemyShipDetection",
                                           "Pirate_OnAuthorityDetection",
                                           "Pirate_OnStartScanCargo",
                                           "Pirate_OnNoCargoFound",
                                           "Pirate_OnSatisfactoryCargoDropped",
                                           "Pirate_OnUnsatisfactoryCargoDropped"};
  const std::vector<std::string> police = {"Police_AnnounceStopAndSearch",
                                           "Police_AnnounceStopAndSearchHighRep",
                                           "Police_AnnounceStopAndSearchGoodRep",
                                           "Police_AnnounceStopAndSearchBadRep",
                                           "Police_AnnounceStopAndSearchHatedRep",
                                           "Police_ArrivedAtInvestigationLocation",
                                           "Police_FinishedAtInvestigationLocation",
                                           "Police_ArriveInvestigate",
                                           "Police_ArriveReinforcement"};
  // A null list means that the table has the common categories alone. The pointers refer to the
  // vectors above, which outlive this array's use.
  const struct {
    const char* name;
    const std::vector<std::string>* own;
  } tables[] = {
      {"chattergenericbountyhunter", nullptr}, {"chattergenericpolice", &police},   {"chattergenericpirate", &pirate},
      {"chattergenerictrader", nullptr},       {"chattergenericsmuggler", nullptr}, {"chattergenericminer", nullptr},
      {"chattergenericmilitary", nullptr},     {"chattergenericcommuter", nullptr}, {"ChatterGenericPolice", &police}};
  std::vector<StartupItem> items;
  for (const auto& table : tables) {
    // Starts from a fresh copy for each table, so one table's own names do not reach the next.
    // Pirates end up with 4 + 7 = 11 categories, police with 4 + 9 = 13 and the others with 4.
    std::vector<std::string> names = everyone;
    if (table.own != nullptr) names.insert(names.end(), table.own->begin(), table.own->end());
    std::vector<StartupChatterCategory> categories;
    for (const std::string& name : names) {
      StartupChatterCategory category;
      category.name = name;
      // The table's name keeps its case here, so the two police tables have different line keys.
      // One key reads "chattergenericpirate_NearDeath_1".
      const std::string key = std::string(table.name) + "_" + name;
      category.lines = {key + "_1", key + "_2"};
      // A ship near death always calls out, whatever the gap; the other
      // lines come at most every 20 s each.
      const bool nearDeath = name == "NearDeath";
      category.probability = nearDeath ? 1.0f : 0.75f;
      category.minimumInterval = nearDeath ? 10.0f : 20.0f;
      category.ignoreGap = nearDeath;
      categories.push_back(category);
    }
    StartupItem item;
    item.name = table.name;
    item.group = "Project";
    item.typeName = "ChatterTable";
    item.tag = "chatter";
    item.version = 1;
    item.block = ChatterCategories(categories, 5.0f);
    items.push_back(item);
  }
  return items;
}

StartupBlock StartupPack::Surfaces(const std::vector<std::pair<int16_t, uint16_t>>& keys) {
  StartupBlock block;
  Header(block, static_cast<uint32_t>(keys.size()));
  for (const auto& key : keys) {
    // The signed half is cast to 16 bits first, as sign extension would otherwise overwrite the
    // upper half: -1 with 2 gives 0x0002FFFF.
    block.AddWord(static_cast<uint16_t>(key.first) | (static_cast<uint32_t>(key.second) << 16));
    // Three zero words fill the record up to 16 bytes; the name's slot among them gets no target.
    for (int i = 0; i < 3; ++i) block.AddWord(0);
  }
  return block;
}

// An empty list of pairs gives a valid 8-byte block with a count of 0, which the start-up tool
// renames and uses as its filler item.
StartupItem StartupPack::MainItem(const std::vector<std::pair<std::string, std::string>>& pairs) {
  StartupItem item;
  item.name = "Main";
  item.group = "Project";
  item.typeName = "Main";
  item.tag = "main";
  item.version = 1;
  item.block = MainList(pairs);
  return item;
}

// Item n gets block n, and the pack is written before the auxiliary files. The folder of base must
// exist already, since nothing here creates it. If an auxiliary file fails, the pack and any
// earlier auxiliary files remain.
bool StartupPack::WriteOverlay(const std::string& base, const std::vector<StartupItem>& items, std::string* error) {
  PackWriter w;
  std::map<std::string, uint32_t> types;
  PackWriterStream main;
  main.name = "STATIC";
  uint32_t n = 0;
  for (const StartupItem& item : items) {
    const std::string qualified = item.group + ":" + item.typeName + ":" + item.tag;
    auto found = types.find(qualified);
    // The version is not part of the qualified name, so the first item of a type settles key and
    // version for the rest. Items of one type must therefore agree on their version.
    if (found == types.end()) {
      const uint32_t key = ResourceTypeInfo::TypeKey(oStringA(item.group.c_str()), oStringA(item.typeName.c_str()),
                                                     oStringA(item.tag.c_str()), item.version);
      found = types.emplace(qualified, w.AddType(qualified, key, static_cast<uint16_t>(item.version))).first;
    }
    w.AddItem(item.name, found->second);
    PackWriterBlock block;
    block.bytes = item.block.bytes;
    if (block.bytes.empty()) block.bytes.resize(4, 0);
    for (const auto& [at, target] : item.block.slots) {
      block.pointerSlots.push_back(at);
      main.locals.push_back({n, at, n, target});
    }
    main.blocks.push_back(block);
    // Items without load steps get no load entry.
    if (!item.steps.empty()) main.itemLoads.push_back({n, 0, 0, 0, item.steps});
    // Just the auxiliary file's name goes to the writer; its bytes are written as a separate file
    // further down.
    for (const auto& aux : item.auxFiles) w.AddAux(n, aux.first, 0);
    // Items by the order they were added: the writer maps them to the
    // order it writes them in (by type, then name hash).
    main.blockDefs.push_back({n, n, 0});
    ++n;
  }
  w.AddStream(main);
  PackWriterOutput out;
  if (!w.Build(out, error)) return false;
  if (!out.WriteFiles(base)) {
    if (error != nullptr) *error = "cannot write " + base;
    return false;
  }
  const size_t slash = base.find_last_of('/');
  // The slash is kept so that a file name can be appended directly. A base without a slash gives
  // an empty folder, and the files go to the current directory.
  const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  for (const StartupItem& item : items) {
    for (const auto& [name, bytes] : item.auxFiles) {
      const std::string path = folder + AuxFileName(base, item, name);
      std::ofstream file(path, std::ios::binary);
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // This also catches a file that could not be opened, because the stream is then already in a
      // failed state.
      if (!file) {
        if (error != nullptr) *error = "cannot write " + path;
        return false;
      }
    }
  }
  return true;
}

// Drops the folder and joins the rest in lower case: base "out/AudioGUI", item "Bank", tag "bnk"
// and name "Main" give "audiogui_bank_bnk_main.aux". Names within an overlay must therefore differ
// by more than case.
std::string StartupPack::AuxFileName(const std::string& base, const StartupItem& item, const std::string& auxName) {
  const size_t slash = base.find_last_of('/');
  std::string name = (slash == std::string::npos ? base : base.substr(slash + 1)) + "_" + item.name + "_" + item.tag +
                     "_" + auxName + ".aux";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Appends one item for the bank and, if the document has external sources, a second for those. If
// the document cannot be read, overlay and out are left as they were.
bool StartupPack::SoundBankItems(const std::string& xml, std::string* overlay, std::vector<StartupItem>* out,
                                 std::string* error) {
  SoundBankSource source;
  if (!SoundBankDocument::Read(xml, &source, error)) return false;
  *overlay = source.overlay;
  const std::vector<uint8_t> image = ssnd::WriteBank(source.content);
  StartupItem bank;
  bank.name = source.name;
  bank.group = "OMNIX";
  bank.typeName = "AudioBank";
  bank.tag = "bnk";
  bank.version = 6;
  bank.block.AddWord(0);  // the info block's slot
  bank.block.AddWord(0);  // the loader entry's cell
  // The info block is given the image's size whether the image travels in the pack or in a file of
  // its own.
  bank.steps.push_back({0, SoundBankDocument::InfoBlock(source, static_cast<uint32_t>(image.size()))});
  // The bank image goes to one place only: an auxiliary file when the bank is loaded by name,
  // otherwise a second load step inside the pack.
  if (source.byName) {
    bank.auxFiles.push_back({SoundBankDocument::BankAuxName(source), image});
  } else {
    bank.steps.push_back({1, image});
  }
  if (!source.media.empty()) bank.auxFiles.push_back({SoundBankDocument::MediaAuxName(source), source.media});
  out->push_back(std::move(bank));
  if (!source.externals.empty()) {
    StartupItem group;
    group.name = source.name + "_External";
    group.group = "OMNIX";
    group.typeName = "ExternSource";
    group.tag = "extSource";
    group.version = 2;
    group.block.AddWord(static_cast<uint32_t>(source.externals.size()));
    // With the count this makes a block of five words, 20 bytes.
    for (int i = 0; i < 4; ++i) group.block.AddWord(0);  // entries, two names, the group's cell
    std::vector<uint8_t> file;
    // This call also fills file, so it must come before the line that copies file into the
    // auxiliary list.
    group.steps.push_back({0, SoundBankDocument::ExternSourceBlock(source, &file)});
    group.auxFiles.push_back({SoundBankDocument::ExternalAuxName(source), file});
    out->push_back(std::move(group));
  }
  return true;
}

// Items are appended as they are read, so after a failure out can hold those that came before the
// bad element. A document without <String> elements answers true and adds nothing; the caller has
// to check for that.
bool StartupPack::LocalisedStrings(const std::string& xml, std::vector<StartupItem>* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("Strings")) {
    *error = "the root element is not <Strings>";
    return false;
  }
  // Serves as a set of the keys seen so far; the bool carries no meaning. Keys that differ in case
  // count as different.
  std::map<std::string, bool> keys;
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* element = root->Children().At(i);
    // Elements of other names directly under the root are skipped without an error.
    if (element->GetNameField() != oStringA("String")) continue;
    // The empty default makes a missing key attribute and an empty one fail in the same way.
    const std::string key = element->GetAttributeString("key", oStringA()).Text();
    if (key.empty()) {
      *error = "a <String> without a key";
      return false;
    }
    if (!keys.emplace(key, true).second) {
      *error = "key \"" + key + "\" given twice";
      return false;
    }
    const oStringW text = oStringW::FromUtf8(element->GetTextValue().AsString());
    std::vector<uint8_t> entry;
    if (!LanguageTable::AppendEntry(text.Text(), static_cast<size_t>(text.Length()), &entry)) {
      *error = "key \"" + key + "\": the text is too long";
      return false;
    }
    StartupItem item;
    item.name = key;
    item.group = LanguageTable::kGroup;
    item.typeName = LanguageTable::kTypeName;
    item.tag = LanguageTable::kTag;
    item.version = LanguageTable::kVersion;
    // The slot at 0 points to byte 8, ahead of data not yet added: the size word below takes bytes
    // 4 to 7, so the entry appended last starts exactly there. A 10-byte entry gives an 18-byte
    // block, without padding.
    item.block.Point(item.block.AddWord(0), 8);
    item.block.AddWord(static_cast<uint32_t>(entry.size()));
    item.block.bytes.insert(item.block.bytes.end(), entry.begin(), entry.end());
    out->push_back(std::move(item));
  }
  return true;
}
