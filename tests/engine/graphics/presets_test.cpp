// Preset folders and the graphics presets: scanning order, start preset,
// the load error log, enciphered files, sorting and the options file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/graphics_presets.h"
#include "graphics_test_support.h"
#include "src/core/text/byte_buffer.h"
#include "src/core/text/rc4.h"

namespace graphics_test {
namespace {

// A folder of one-number records: <Root><Value>n</Value></Root>.
class NumberOwner final : public PresetFolder<int32_t>::Owner {
 public:
  virtual ~NumberOwner() = default;
  // Stores the record as the integer text of one child element, the form that Read looks for.
  void Write(XmlElement* root, const int32_t& record) override {
    XmlElement* child = nullptr;
    root->AddChildCString("Value", &child);
    child->TextValue().SetInt(record);
  }
  // The root's name is not examined, so a file with another root element still loads. On refusal
  // the record stays untouched, and the error text is what the folder puts into its load error
  // log.
  bool Read(const XmlElement* root, int32_t& record, oStringA& error) override {
    const XmlElement* child = root->FindChild("Value", true);
    if (child == nullptr) {
      error = "no value";
      return false;
    }
    record = child->GetTextValue().AsInt();
    return true;
  }
};

// Collects log lines for as long as it lives. The observer holds this object's address, so it must
// not be copied or moved, and the destructor clears the observer instead of restoring an earlier
// one, so captures should not be nested.
struct LogCapture {
  LogCapture() {
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<LogCapture*>(user)->lines.push_back(text.Text()); }, this);
  }
  ~LogCapture() { SetGraphicsLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;
};

class PresetFolderTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    folder = std::make_unique<PresetFolder<int32_t>>(PathA("Options"));
    // The folder keeps a plain pointer to the owner and calls it to read and write records, so it
    // has to be set before a load or save. The owner is declared before the folder and thus
    // outlives it.
    folder->owner = &owner;
    // The current settings are what a newly added Custom preset receives; -1 makes such an entry
    // easy to tell from one read from a file.
    folder->current = -1;
    folder->SetExtension("dev");
    folder->SetFolder("Development");
    // Built-in presets come from Defaults, the user's own from Options/Development; both are
    // searched for the .dev extension.
    folder->AddBaseFolder(PathA("Defaults"), 0);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : folder->presets) names.push_back(entry.name.Text());
    return names;
  }

  NumberOwner owner;
  std::unique_ptr<PresetFolder<int32_t>> folder;
};

TEST_F(PresetFolderTest, BaseFoldersComeFirstAndCustomIsAddedOnce) {
  Write("Defaults/Low.dev", "<Root><Value>1</Value></Root>");
  Write("Options/Development/High.dev", "<Other><Value>3</Value></Other>");
  Write("Options/Development/Custom.dev", "<Root><Value>7</Value></Root>");
  Write("Options/Development/notes.txt", "ignored");
  // The first argument asks for the user folder to be read too, the last one for a Custom entry.
  // Custom already exists as a file here, so three names are expected rather than four, and
  // notes.txt is passed over for its extension.
  ASSERT_TRUE(folder->LoadAll(true, nullptr, true));
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Low");
  EXPECT_TRUE(folder->presets[0].builtIn);
  EXPECT_FALSE(folder->presets[1].builtIn);
  // The order of files within the user folder is left open; the test demands only that they follow
  // the built-in entry at index 0.
  EXPECT_EQ(folder->IndexOf("High") >= 1 && folder->IndexOf("Custom") >= 1, true);
  EXPECT_EQ(folder->presets[folder->IndexOf("High")].settings, 3) << "any root is accepted";
  EXPECT_EQ(folder->IndexOf("custom"), -1) << "case-sensitive";
  // Without the user folder only the base folder and a new Custom.
  ASSERT_TRUE(folder->LoadAll(false, nullptr, true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Low", "Custom"}));
  EXPECT_EQ(folder->presets[1].settings, -1) << "Custom holds the current settings";
}

TEST_F(PresetFolderTest, NoFilesGiveCustomAloneAndAnUnknownStartPresetGivesIndexZero) {
  // Custom was not asked for, but a list that would otherwise be empty still gets it, so there is
  // an entry to select.
  ASSERT_TRUE(folder->LoadAll(true, nullptr, false));
  EXPECT_EQ(Names(), std::vector<std::string>{"Custom"});
  Write("Defaults/A.dev", "<Root><Value>1</Value></Root>");
  Write("Defaults/B.dev", "<Root><Value>2</Value></Root>");
  Write("Options/Development/StartPreset.start", "Nowhere");
  folder->LoadAll(true, nullptr, false);
  // A start preset that matches no entry falls back to the first one instead of leaving the index
  // at -1.
  EXPECT_EQ(folder->currentIndex, 0);
  EXPECT_EQ(folder->IndexOf("Custom"), -1) << "not added when the list is not empty and not asked";
  Write("Options/Development/StartPreset.start", "B");
  folder->LoadAll(true, nullptr, false);
  EXPECT_EQ(folder->presets[folder->currentIndex].name.Text(), std::string("B"));
}

TEST_F(PresetFolderTest, BadFilesAreSkippedAndLogged) {
  Write("Options/Development/Empty.dev", "");
  Write("Options/Development/Broken.dev", "<Root><Value>");
  Write("Options/Development/Refused.dev", "<Root/>");
  Write("Options/Development/Good.dev", "<Root><Value>4</Value></Root>");
  // One bad file does not stop the load: the three others are reported, each with its reason, and
  // Good is still listed.
  folder->LoadAll(true, nullptr, false);
  EXPECT_EQ(Names(), std::vector<std::string>{"Good"});
  const std::string log = Read("Options/Development/LoadErrors.log");
  // The wording and the CR LF line ends are compared exactly, so a change to the message text has
  // to be made here as well. For Broken.dev just the file name is checked, which leaves the
  // parser's own message free.
  EXPECT_NE(log.find("There where errors when loading preset file: Empty.dev\r\nFile contains no data\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("There where errors when loading preset file: Refused.dev\r\nno value\r\n"), std::string::npos);
  EXPECT_NE(log.find("Broken.dev"), std::string::npos);
  folder->SetSilent(true);
  // The earlier load left a log behind, so it is removed first; otherwise its presence would say
  // nothing about the silent load.
  std::filesystem::remove(Path("Options/Development/LoadErrors.log"));
  folder->LoadAll(true, nullptr, false);
  EXPECT_FALSE(Exists("Options/Development/LoadErrors.log"));
}

TEST_F(PresetFolderTest, EncipheredFilesNeedAKeyAndRoundTrip) {
  // Without a key an enciphered folder neither loads nor saves. The load answers false but still
  // leaves Custom in the list, so later code has an entry to work with.
  folder->SetEnciphered(true);
  Write("Options/Development/Empty.dev", "");
  {
    LogCapture capture;
    EXPECT_FALSE(folder->LoadAll(true, nullptr, false));
    EXPECT_EQ(Names(), std::vector<std::string>{"Custom"}) << "nothing loaded without a key";
    // Counted before Save is tried, so the single line belongs to the load.
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("no key"), std::string::npos);
    EXPECT_FALSE(folder->Save(0, oStringA("Mine")));
  }
  folder->SetCipherKey(oStringA("a key from the configuration"));
  folder->presets[0].settings = 42;
  // Save takes the record at index 0, here Custom with 42, and stores it under the name given, so
  // the file is Mine.dev although the list has no such entry until the next load.
  ASSERT_TRUE(folder->Save(0, oStringA("Mine")));
  const std::string stored = Read("Options/Development/Mine.dev");
  EXPECT_EQ(stored.find("<Root>"), std::string::npos) << "the file is enciphered";
  ASSERT_TRUE(folder->LoadAll(true, nullptr, false));
  ASSERT_GE(folder->IndexOf("Mine"), 0);
  EXPECT_EQ(folder->presets[folder->IndexOf("Mine")].settings, 42);
  // An empty file is reported as having no data in enciphered mode too, and does not keep Mine
  // from loading.
  EXPECT_NE(Read("Options/Development/LoadErrors.log").find("Empty.dev\r\nFile contains no data"), std::string::npos);
}

TEST_F(PresetFolderTest, SaveFailuresAnswerFalseWithALogLine) {
  Write("Defaults/A.dev", "<Root><Value>1</Value></Root>");
  folder->LoadAll(false, nullptr, false);
  LogCapture capture;
  // The list holds one entry, so index 5 is out of range; the save is refused with one log line.
  EXPECT_FALSE(folder->Save(5, oStringA("A")));
  EXPECT_EQ(capture.lines.size(), 1u);
  // The folder path is a file: the document cannot be written.
  Write("Options/Development", "not a folder");
  EXPECT_FALSE(folder->Save(0, oStringA("A")));
  EXPECT_EQ(capture.lines.size(), 2u);
}

TEST_F(PresetFolderTest, StartPresetIsWrittenOnlyWhenForcedOrMissing) {
  // The first write happens without force because there is no file yet. The next unforced one also
  // answers true but keeps the old name, so true does not mean that something was written.
  ASSERT_TRUE(folder->WriteStartPreset(oStringA("High"), false));
  EXPECT_EQ(Read("Options/Development/StartPreset.start"), "High");
  ASSERT_TRUE(folder->WriteStartPreset(oStringA("Low"), false));
  EXPECT_EQ(Read("Options/Development/StartPreset.start"), "High");
  ASSERT_TRUE(folder->WriteStartPreset(oStringA("Low"), true));
  EXPECT_STREQ(folder->ReadStartPreset().Text(), "Low");
}

// A save that writes what the file holds already leaves the file as it is:
// the same file (inode) with its old time, so a second start pays no
// replace. A save of other bytes, longer, shorter or differing, replaces it.
TEST_F(PresetFolderTest, ASaveOfWhatTheFileHoldsLeavesItAndOtherBytesReplaceIt) {
  folder->SetCipherKey(oStringA("a key from the configuration"));
  // The entry is put in directly, without a load, so index 0 is known to be Mine with 7.
  folder->presets.push_back({oStringA("Mine"), false, 7});
  // Each case names the file to watch, the two saves and whether the second must replace the file.
  // The shorter name "Hig" is a prefix of "High", so a comparison over the new length alone would
  // wrongly see no change. The enciphered case needs the cipher to give the same bytes for the
  // same key and record.
  const struct {
    const char* name;
    bool enciphered;
    std::string file;  // relative to the temporary folder
    // The first save, then the second (on a folder made again, as a new
    // start does); nothing is written when both hold the same bytes.
    std::function<bool(PresetFolder<int32_t>&)> first, second;
    bool rewritten;
  } cases[] = {
      {"the start preset again", false, "Options/Development/StartPreset.start",
       [](auto& f) { return f.WriteStartPreset(oStringA("High"), true); },
       [](auto& f) { return f.WriteStartPreset(oStringA("High"), true); }, false},
      {"another start preset", false, "Options/Development/StartPreset.start",
       [](auto& f) { return f.WriteStartPreset(oStringA("High"), true); },
       [](auto& f) { return f.WriteStartPreset(oStringA("Hig"), true); }, true},
      {"a longer start preset", false, "Options/Development/StartPreset.start",
       [](auto& f) { return f.WriteStartPreset(oStringA("High"), true); },
       [](auto& f) { return f.WriteStartPreset(oStringA("Higher"), true); }, true},
      {"the same record", false, "Options/Development/Mine.dev", [](auto& f) { return f.Save(0, oStringA("Mine")); },
       [](auto& f) { return f.Save(0, oStringA("Mine")); }, false},
      {"a changed record", false, "Options/Development/Mine.dev", [](auto& f) { return f.Save(0, oStringA("Mine")); },
       [](auto& f) {
         // This changes the second folder object, so the two saves hold 7 and 8.
         f.presets[0].settings = 8;
         return f.Save(0, oStringA("Mine"));
       },
       true},
      {"the same record enciphered", true, "Options/Development/Mine.dev",
       [](auto& f) { return f.Save(0, oStringA("Mine")); }, [](auto& f) { return f.Save(0, oStringA("Mine")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a file, so the first save really has to create one.
    std::filesystem::remove_all(Path("Options"));
    folder->SetEnciphered(c.enciphered);
    folder->presets[0].settings = 7;
    ASSERT_TRUE(c.first(*folder));
    const std::string before = Read(c.file);
    // An old time, which a replace would not keep.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(Path(c.file), old);
    struct stat held {};
    ASSERT_EQ(::stat(Path(c.file).c_str(), &held), 0);

    // Set up like the first folder but sharing no state with it, so whether the file is up to date
    // can only be learned from the disk.
    PresetFolder<int32_t> again(PathA("Options"));
    again.owner = &owner;
    again.SetExtension("dev");
    again.SetFolder("Development");
    again.SetEnciphered(c.enciphered);
    again.SetCipherKey(oStringA("a key from the configuration"));
    again.presets.push_back({oStringA("Mine"), false, 7});
    ASSERT_TRUE(c.second(again));
    struct stat now {};
    ASSERT_EQ(::stat(Path(c.file).c_str(), &now), 0);
    // Both checks are needed: a replaced file would show another inode, while a file rewritten in
    // place would keep its inode but lose the old time.
    const bool sameFile = now.st_ino == held.st_ino;
    const bool sameTime = std::filesystem::last_write_time(Path(c.file)) == old;
    EXPECT_EQ(sameFile, !c.rewritten);
    EXPECT_EQ(sameTime, !c.rewritten);
    EXPECT_EQ(Read(c.file) != before, c.rewritten);
  }
}

// Sorts entries with the given names and returns them as "name:position". The bloom level carries
// the position before sorting, so the result also shows whether equal entries kept their order.
std::vector<std::string> Sorted(const std::vector<const char*>& names) {
  GraphicsPresets presets(oStringA("x"));
  std::vector<GraphicsPresets::Entry> list;
  for (const char* name : names) {
    GraphicsPresets::Entry entry;
    entry.name = name;
    // Taken before the push, so the first entry gets 0.
    entry.settings.bloomLevel = static_cast<uint32_t>(list.size());
    list.push_back(entry);
  }
  presets.SortPresets(list);
  std::vector<std::string> out;
  for (const auto& entry : list)
    out.push_back(std::string(entry.name.Text()) + ":" + std::to_string(entry.settings.bloomLevel));
  return out;
}

TEST(GraphicsPresetOrder, SortsByQualityNameKeepingTheOrderOfEquals) {
  // Unknown names share the last place, so "custom" follows "Low". Below, "b" and "a" are equals
  // that stay in their given order instead of being put in alphabetical order.
  EXPECT_EQ(Sorted({"Low", "custom", "ULTRA", "High"}),
            (std::vector<std::string>{"ULTRA:2", "High:3", "Low:0", "custom:1"}));
  EXPECT_EQ(Sorted({"Mid", "Medium", "b", "a"}), (std::vector<std::string>{"Medium:1", "Mid:0", "b:2", "a:3"}));
  // Larger lists are partitioned; every key still ends in order.
  std::vector<const char*> many;
  const char* cycle[] = {"x", "Low", "Mid", "High", "Medium", "Ultra"};
  // As 7 leaves 1 when divided by 6, this walks through the six names in turn, which gives 40
  // entries with six or seven of each name.
  for (int i = 0; i < 40; ++i) many.push_back(cycle[(i * 7) % 6]);
  const std::vector<std::string> sorted = Sorted(many);
  ASSERT_EQ(sorted.size(), 40u);
  uint32_t last = 0;
  for (const std::string& entry : sorted) {
    // The part from the colon on is cut off to get the name back. Only the rank is compared, and
    // it may repeat but not fall.
    const uint32_t key = QualityNameIndex(entry.substr(0, entry.find(':')).c_str());
    EXPECT_GE(key, last);
    last = key;
  }
}

TEST(GraphicsPresetOrder, QualityNameIndexWithoutCase) {
  struct Case {
    const char* name;
    uint32_t index;
  };
  // The whole name has to match: "Lowest" begins with "Low" but gets 5, as the empty name does.
  for (const Case& c : {Case{"ultra", 0}, Case{"HIGH", 1}, Case{"Medium", 2}, Case{"mid", 3}, Case{"Low", 4},
                        Case{"Lowest", 5}, Case{"", 5}}) {
    EXPECT_EQ(QualityNameIndex(c.name), c.index) << c.name;
  }
}

class GraphicsPresetsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    previous = oFileSystem::GetCurrentDirectory();
    // The default presets are looked up in OptionDefaults relative to the current directory, while
    // the user's folder is passed in. The directory is process-wide state, so TearDown puts the
    // old one back before the base fixture finishes.
    oFileSystem::SetCurrentDirectory(PathA(""));
  }
  void TearDown() override {
    oFileSystem::SetCurrentDirectory(previous);
    FilesTest::TearDown();
  }
  oStringA previous;
  const uint32_t counts[QualityOptions::kFeatureCount] = {2, 1, 1, 2, 1, 3, 2, 1, 2, 2, 1, 0};
};

TEST_F(GraphicsPresetsTest, VersionOfTheOptionsFileDecidesCustom) {
  struct Case {
    const char* options;  // null: no options file
    const char* selected;
    bool userFolder;
  };
  // Version 2 combined with Custom is the odd case: the saved choice is dropped, High is selected
  // and the user's files are not read, so Mine is missing. With version 1, or without an options
  // file, the user folder is read.
  const Case cases[] = {
      {nullptr, "High", true},
      {"<GraphicsOptions><Version>1</Version><PresetName>Custom</PresetName></GraphicsOptions>", "Custom", true},
      {"<GraphicsOptions><Version>2</Version><PresetName>Custom</PresetName></GraphicsOptions>", "High", false},
      {"<GraphicsOptions><Version>1</Version><PresetName>Low</PresetName></GraphicsOptions>", "Low", true},
  };
  Write("OptionDefaults/Low.fxcfg", "<Root><BloomQuality>0</BloomQuality></Root>");
  Write("OptionDefaults/High.fxcfg", "<Root><BloomQuality>2</BloomQuality></Root>");
  // A root without settings is still a valid preset, so Mine can show whether the user folder was
  // read.
  Write("Options/Graphics/Mine.fxcfg", "<Root/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options != nullptr ? c.options : "(none)");
    // Settings.xml from the previous case would otherwise decide this one. The start preset file
    // is left in place between cases.
    std::filesystem::remove(Path("Options/Graphics/Settings.xml"));
    if (c.options != nullptr) Write("Options/Graphics/Settings.xml", c.options);
    GraphicsPresets presets(PathA("Options"));
    ASSERT_TRUE(presets.LoadPresets(counts));
    ASSERT_NE(presets.CurrentEntry(), nullptr);
    EXPECT_STREQ(presets.CurrentEntry()->name.Text(), c.selected);
    EXPECT_EQ(presets.Folder().IndexOf("Mine") >= 0, c.userFolder);
    EXPECT_STREQ(presets.Folder().presets[0].name.Text(), "High") << "sorted best first";
  }
  // The file was written when none existed, in the first case, and the later choices of Custom and
  // Low did not replace it.
  EXPECT_EQ(Read("Options/Graphics/StartPreset.start"), "High");
}

TEST_F(GraphicsPresetsTest, OptionsAndCustomAreSavedAndReadBack) {
  Write("OptionDefaults/High.fxcfg", "<Root><BloomQuality>1</BloomQuality><AAMode>2</AAMode></Root>");
  GraphicsPresets presets(PathA("Options"));
  presets.ReadDisplayOptions();
  ASSERT_TRUE(presets.LoadPresets(counts));
  // With no options file High is selected, and its AAMode element arrives in antiAliasMode.
  EXPECT_EQ(presets.CurrentSettings()->antiAliasMode, 2);
  presets.displayOptions.SetFieldOfView(70.0f);
  presets.displayOptions.supersampling = 2;
  presets.SelectPresetByName("Custom");
  // Selecting an unknown name leaves the index at -1, so it is checked before it is used to index
  // the presets.
  ASSERT_GE(presets.CurrentIndex(), 0);
  presets.Folder().presets[presets.CurrentIndex()].settings.SetBloomLevel(2);
  // One call stores both parts: the display options with the selected name in Settings.xml, and
  // the edited Custom record in its own preset file.
  ASSERT_TRUE(presets.SaveOptions());
  EXPECT_TRUE(Exists("Options/Graphics/Custom.fxcfg"));

  GraphicsPresets again(PathA("Options"));
  again.ReadDisplayOptions();
  ASSERT_TRUE(again.LoadPresets(counts));
  EXPECT_EQ(again.displayOptions.fieldOfView, 70.0f);
  EXPECT_EQ(again.displayOptions.supersampling, 2u);
  // The selection comes back from Settings.xml: a version that asked for another format would have
  // given High here.
  EXPECT_STREQ(again.CurrentEntry()->name.Text(), "Custom");
  EXPECT_EQ(again.CurrentSettings()->bloomLevel, 2u);
  // Saved again unchanged, the options file stays the same file; a change
  // replaces it.
  auto inode = [this] {
    struct stat held {};
    return ::stat(Path("Options/Graphics/Settings.xml").c_str(), &held) == 0 ? held.st_ino : 0;
  };
  const auto first = inode();
  // The lambda answers 0 for a missing file, so this keeps the next comparison from passing as 0
  // equal to 0.
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(again.SaveOptions());
  EXPECT_EQ(inode(), first);
  again.displayOptions.SetFieldOfView(80.0f);
  ASSERT_TRUE(again.SaveOptions());
  EXPECT_NE(inode(), first);
  again.SelectPresetByName("Cust");
  // A failed selection does not keep the previous entry. The index becomes -1 and CurrentSettings
  // answers null, which callers have to expect.
  EXPECT_EQ(again.CurrentIndex(), -1) << "a prefix does not match";
  EXPECT_EQ(again.CurrentSettings(), nullptr);
}

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

class PresetKeyTest : public FilesTest {};

TEST_F(PresetKeyTest, TheKeyComesFromTheConfiguredFileOnly) {
  struct Case {
    const char* config;
    const char* file;  // null: none written
    const char* key;   // empty: none
  };
  // The path may be given as a child element or as an attribute and is taken relative to the
  // folder passed in. A line break at the end of the file is not part of the key, so a file with
  // nothing but a line break counts as having none.
  const Case cases[] = {
      {"<AppConfig/>", nullptr, ""},
      {"<AppConfig><Presets><KeyFile>keys/presets.key</KeyFile></Presets></AppConfig>", nullptr, ""},
      {"<AppConfig><Presets><KeyFile>keys/presets.key</KeyFile></Presets></AppConfig>", "\r\n", ""},
      {"<AppConfig><Presets KeyFile=\"keys/presets.key\"/></AppConfig>", "secret text\n", "secret text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Removes the key file of an earlier case, so a null entry really means that the file is
    // missing.
    std::filesystem::remove(Path("keys/presets.key"));
    if (c.file != nullptr) Write("keys/presets.key", c.file);
    Parsed parsed(c.config);
    oStringA error;
    const oStringA key = LoadPresetKey(parsed.Root(), PathA(""), &error);
    EXPECT_STREQ(key.Text(), c.key);
    // Key and error exclude each other: a usable key leaves the error empty, and an empty key
    // comes with a reason.
    EXPECT_EQ(error.IsEmpty(), c.key[0] != '\0');
  }
}

}  // namespace
}  // namespace graphics_test
