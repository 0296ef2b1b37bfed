// The setting readers: each kind over good, clamped, malformed and missing
// values, with the line a bad value leaves in the notes.
#include "src/core/xml/xml_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

namespace xml_settings_test {
namespace {

enum class Reader { kString, kUInt, kInt16, kBool, kFloat, kUIntClamped, kUIntStepped, kFloatClamped };

struct Case {
  const char* label;
  const char* section;  // the section's XML; its setting is "V"
  Reader reader;
  bool read;          // the reader's answer
  const char* value;  // the field afterwards, as text
  const char* notes;  // every line the read left
  SettingNumbers numbers = SettingNumbers::kUnsigned32;
  SettingNotes noted = SettingNotes::kBadValues;
};

// Runs one reader on a field that starts at its default ("default", 77, 77,
// true, 1.5) and gives the field as text. Clamped ranges: 10..100 (step 16
// for kUIntStepped: 16..96), 5..300 for floats.
std::string Read(Reader reader, const SettingsSection& section, bool* read) {
  switch (reader) {
    case Reader::kString: {
      oStringA out("default");
      *read = ReadSettingString(section, "V", out);
      return out.Text();
    }
    case Reader::kUInt: {
      uint32_t out = 77;
      *read = ReadSettingUInt(section, "V", out);
      return std::to_string(out);
    }
    case Reader::kInt16: {
      int16_t out = 77;
      *read = ReadSettingInteger(section, "V", out);
      return std::to_string(out);
    }
    case Reader::kBool: {
      bool out = true;
      *read = ReadSettingBool(section, "V", out);
      return out ? "true" : "false";
    }
    case Reader::kFloat: {
      float out = 1.5f;
      *read = ReadSettingFloat(section, "V", out);
      return oStringA::FromFormat("%g", static_cast<double>(out)).Text();
    }
    case Reader::kUIntClamped: {
      uint32_t out = 77;
      *read = ReadSettingUIntClamped(section, "V", out, 10, 100);
      return std::to_string(out);
    }
    case Reader::kUIntStepped: {
      uint32_t out = 77;
      *read = ReadSettingUIntClamped(section, "V", out, 16, 96, 16);
      return std::to_string(out);
    }
    case Reader::kFloatClamped: {
      float out = 30.0f;
      *read = ReadSettingFloatClamped(section, "V", out, 5.0f, 300.0f);
      return oStringA::FromFormat("%g", static_cast<double>(out)).Text();
    }
  }
  return "";
}

constexpr SettingNumbers kAsWritten = SettingNumbers::kAsWritten;
constexpr SettingNotes kClampsOnly = SettingNotes::kClampsOnly;

TEST(SettingReadersTest, ReadClampOrKeepTheDefaultAndNoteEachBadValueOnce) {
  const Case cases[] = {
      // Good values, element before attribute.
      {"string", "<S V=\"text\"/>", Reader::kString, true, "text", ""},
      {"empty string", "<S><V/></S>", Reader::kString, true, "", ""},
      {"decimal", "<S V=\"42\"/>", Reader::kUInt, true, "42", ""},
      {"element wins", "<S V=\"1\"><V>2</V></S>", Reader::kUInt, true, "2", ""},
      {"hexadecimal", "<S V=\"0x1f\"/>", Reader::kUInt, true, "31", ""},
      {"largest unsigned", "<S V=\"4294967295\"/>", Reader::kUInt, true, "4294967295", ""},
      {"signed as written", "<S V=\"-1\"/>", Reader::kUInt, true, "4294967295", "", kAsWritten},
      {"beyond 32 bits as written", "<S V=\"4294967298\"/>", Reader::kUInt, true, "2", "", kAsWritten},
      {"narrow field keeps the low bits", "<S V=\"65543\"/>", Reader::kInt16, true, "7", ""},
      {"word flag", "<S V=\"FALSE\"/>", Reader::kBool, true, "false", ""},
      {"count flag", "<S V=\"2\"/>", Reader::kBool, true, "true", ""},
      {"zero flag", "<S V=\"0x0\"/>", Reader::kBool, true, "false", ""},
      {"wide count flag as written", "<S V=\"4294967296\"/>", Reader::kBool, true, "true", "", kAsWritten},
      {"float", "<S V=\"42.5\"/>", Reader::kFloat, true, "42.5", ""},
      // Clamped forms: in range quietly, out of range moved and noted.
      {"inside the range", "<S V=\"50\"/>", Reader::kUIntClamped, true, "50", ""},
      {"on the bounds", "<S V=\"100\"/>", Reader::kUIntClamped, true, "100", ""},
      {"below", "<S V=\"3\"/>", Reader::kUIntClamped, true, "10", "V 3 is outside 10..100; 10 is used\n"},
      {"above", "<S V=\"1000\"/>", Reader::kUIntClamped, true, "100", "V 1000 is outside 10..100; 100 is used\n"},
      {"negative as written is large", "<S V=\"-3\"/>", Reader::kUIntClamped, true, "100",
       "V 4294967293 is outside 10..100; 100 is used\n", kAsWritten},
      {"clamp noted with clamps only", "<S V=\"1\"/>", Reader::kUIntClamped, true, "10",
       "V 1 is outside 10..100; 10 is used\n", SettingNumbers::kUnsigned32, kClampsOnly},
      {"whole steps", "<S V=\"48\"/>", Reader::kUIntStepped, true, "48", ""},
      {"rounded up to a step", "<S V=\"17\"/>", Reader::kUIntStepped, true, "32",
       "V 17 is outside 16..96 or not a multiple of 16; 32 is used\n"},
      {"stepped and clamped", "<S V=\"1\"/>", Reader::kUIntStepped, true, "16",
       "V 1 is outside 16..96 or not a multiple of 16; 16 is used\n"},
      {"float inside", "<S V=\"42.5\"/>", Reader::kFloatClamped, true, "42.5", ""},
      {"float below", "<S V=\"1\"/>", Reader::kFloatClamped, true, "5", "V 1 is outside 5..300; 5 is used\n"},
      {"float above", "<S V=\"1e9\"/>", Reader::kFloatClamped, true, "300", "V 1e+09 is outside 5..300; 300 is used\n"},
      {"not a number is the minimum", "<S V=\"nan\"/>", Reader::kFloatClamped, true, "5",
       "V nan is outside 5..300; 5 is used\n"},
      // Malformed values: the default stays, one line says so.
      {"letters after digits", "<S V=\"12px\"/>", Reader::kUInt, false, "77",
       "V \"12px\" is not an unsigned number; it is ignored\n"},
      {"empty number", "<S><V/></S>", Reader::kUInt, false, "77", "V \"\" is not an unsigned number; it is ignored\n"},
      {"signed is not unsigned", "<S V=\"-1\"/>", Reader::kUInt, false, "77",
       "V \"-1\" is not an unsigned number; it is ignored\n"},
      {"beyond 32 bits", "<S V=\"4294967296\"/>", Reader::kUInt, false, "77",
       "V \"4294967296\" is not an unsigned number; it is ignored\n"},
      {"not whole as written", "<S V=\"1.5\"/>", Reader::kUInt, false, "77",
       "V \"1.5\" is not a whole number; it is ignored\n", kAsWritten},
      {"neither word nor number", "<S V=\"yes\"/>", Reader::kBool, false, "true",
       "V \"yes\" is not a flag; it is ignored\n"},
      {"not a float", "<S V=\"4,5\"/>", Reader::kFloat, false, "1.5", "V \"4,5\" is not a number; it is ignored\n"},
      {"malformed clamped", "<S V=\"x\"/>", Reader::kUIntClamped, false, "77",
       "V \"x\" is not an unsigned number; it is ignored\n"},
      {"malformed float clamped", "<S V=\"\"/>", Reader::kFloatClamped, false, "30",
       "V \"\" is not a number; it is ignored\n"},
      {"malformed quietly with clamps only", "<S V=\"x\"/>", Reader::kUIntClamped, false, "77", "",
       SettingNumbers::kUnsigned32, kClampsOnly},
      // Missing values: the default stays, nothing is said.
      {"missing string", "<S/>", Reader::kString, false, "default", ""},
      {"missing number", "<S W=\"1\"><X>2</X></S>", Reader::kUInt, false, "77", ""},
      {"names match case", "<S v=\"3\"/>", Reader::kUInt, false, "77", ""},
      {"missing flag", "<S/>", Reader::kBool, false, "true", ""},
      {"missing clamped", "<S/>", Reader::kUIntStepped, false, "77", ""},
      {"missing float clamped", "<S/>", Reader::kFloatClamped, false, "30", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XmlDocument document;
    oStringA error;
    ASSERT_TRUE(document.Parse(oStringA(c.section), &error)) << error.Text();
    oStringA notes;
    SettingsSection section(document.Root(), &notes);
    section.numbers = c.numbers;
    section.noted = c.noted;
    bool read = !c.read;
    EXPECT_EQ(Read(c.reader, section, &read), c.value);
    EXPECT_EQ(read, c.read);
    EXPECT_STREQ(notes.Text(), c.notes);
    // Without notes the same read gives the same answer and value.
    SettingsSection quiet(document.Root());
    quiet.numbers = c.numbers;
    bool quietRead = !c.read;
    EXPECT_EQ(Read(c.reader, quiet, &quietRead), c.value);
    EXPECT_EQ(quietRead, c.read);
  }
}

TEST(SettingReadersTest, ANullSectionHasNoSettings) {
  oStringA notes;
  const SettingsSection none(nullptr, &notes);
  for (Reader reader :
       {Reader::kString, Reader::kUInt, Reader::kBool, Reader::kFloat, Reader::kUIntClamped, Reader::kFloatClamped}) {
    bool read = true;
    Read(reader, none, &read);
    EXPECT_FALSE(read);
  }
  EXPECT_TRUE(notes.IsEmpty());
}

// A section's reader as the configuration's sections write theirs: one
// line names the section, one line reads each setting, and the notes of the
// whole section come out one line per bad value.
TEST(SettingReadersTest, ASectionReaderReadsItsSettingsInALineEach) {
  struct Display {
    uint32_t width = 1024;
    uint32_t height = 768;
    bool windowed = true;
    float gamma = 2.2f;
    oStringA adapter;
  };
  XmlDocument document;
  oStringA error;
  ASSERT_TRUE(document.Parse(oStringA("<Config><Display Width=\"9000\" Windowed=\"maybe\">"
                                      "<Gamma>1.8</Gamma><Adapter>first</Adapter></Display></Config>"),
                             &error))
      << error.Text();
  Display display;
  oStringA notes;
  const SettingsSection section(FindSettingsSection(document.Root(), "Display"), &notes);
  ReadSettingUIntClamped(section, "Width", display.width, 640, 7680);
  ReadSettingUIntClamped(section, "Height", display.height, 480, 4320);
  ReadSettingBool(section, "Windowed", display.windowed);
  ReadSettingFloatClamped(section, "Gamma", display.gamma, 1.0f, 3.0f);
  ReadSettingString(section, "Adapter", display.adapter);
  EXPECT_EQ(display.width, 7680u);
  EXPECT_EQ(display.height, 768u);
  EXPECT_TRUE(display.windowed);
  EXPECT_EQ(display.gamma, 1.8f);
  EXPECT_STREQ(display.adapter.Text(), "first");
  EXPECT_STREQ(notes.Text(),
               "Width 9000 is outside 640..7680; 7680 is used\n"
               "Windowed \"maybe\" is not a flag; it is ignored\n");
}

}  // namespace
}  // namespace xml_settings_test
