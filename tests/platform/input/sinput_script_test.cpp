/*
 * Parsing is all or nothing: a bad line gives an error with its number and an empty script, and a
 * platform built from such text keeps the error and plays nothing. The tests check that first,
 * then the fields that accepted lines fill in. Some rules depend on earlier lines, such as a pad
 * being added before it is used, so those cases take several lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/sinput_platform.h"
#include "platform/input/sinput_script.h"

namespace sinput {
namespace {

TEST(InputScript, MalformedLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"key down W\njump\n", "Input script line 2: unknown directive 'jump'"},
      {"# start\n\nkey down NOSUCHKEY\n", "Input script line 3: unknown key 'NOSUCHKEY'"},
      {"wait -5\n", "Input script line 1: wait needs milliseconds (0 to 86400000)"},
      {"mouse down 9\n", "Input script line 1: mouse buttons are 1 to 8"},
      {"wait 10\nmouse swap\n", "Input script line 2: mouse swap only before the first wait"},
      {"pad p1 down 1\n", "Input script line 1: unknown pad 'p1'"},
      {"pad add p1 0x45E 0x28E\npad p1 down 33\n", "Input script line 2: PC pad buttons are 1 to 32"},
      {"pad add p1 0x45E 0x28E xinput\npad p1 axis LX 40000\n", "Input script line 2: axis value out of range"},
      {"pad add p1 0x45E 0x28E xinput\npad p1 hat 1 4500\n", "Input script line 2: polled pads have no hats"},
      {"pad add p1 0x45E 0x28E\npad p1 axis U -0.5\n", "Input script line 2: axis value out of range"},
      {"pad add a 1 1 xinput\npad add b 1 1 xinput\npad add c 1 1 xinput\npad add d 1 1 xinput\n"
       "pad add e 1 1 xinput\n",
       "Input script line 5: at most 4 polled pads"},
      {"pad add p 1 1\npad add p 1 1 xinput\n", "Input script line 2: pad 'p' returns as another kind"},
      {"layout 0407\n", "Input script line 1: layout needs an 8-digit identifier"},
      {"text \xC3\n", "Input script line 1: text is not UTF-8"},
      {"focus maybe\n", "Input script line 1: focus needs on|off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &script, &error));
    EXPECT_EQ(error, c.error);
    // Good lines before the bad one are dropped as well, such as "key down W" ahead of "jump".
    EXPECT_TRUE(script.lines.empty());
  }
}

TEST(InputScript, LinesOfWhitespaceAreBlank) {
  InputScript script;
  std::string error;
  EXPECT_TRUE(ParseInputScript("\r\r\r \n\t\v\f\n  # note\nkey down A\r\n", &script, &error)) << error;
  ASSERT_EQ(script.lines.size(), 1u);
  EXPECT_EQ(script.lines[0].line, 4u);
}

TEST(InputScript, ARefusedScriptRunsNothing) {
  // The pad and key lines are valid by themselves, so a parser that kept them would show a
  // connected pad or a message below.
  auto platform = CreateScriptedPlatform("pad add p 0x45E 0x28E xinput\nkey down W\nwait x\n", "");
  EXPECT_EQ(platform->Error(), "Input script line 3: wait needs milliseconds (0 to 86400000)");
  platform->Pump(1.0f);
  XInputState state;
  EXPECT_EQ(platform->XInputGetState(0, &state), kErrorDeviceNotConnected);
  Message message;
  EXPECT_FALSE(platform->TakeMessage(&message));
}

TEST(InputScript, ReadsEveryDirective) {
  InputScript script;
  std::string error;
  // The swap stands first because it is refused after a wait. Indexes into lines follow the text
  // from 0.
  ASSERT_TRUE(
      ParseInputScript("mouse swap\npad add stick 0x044F 0xB10A name=Flight\n"
                       "pad add xb 0x045E 0x028E xinput\nwait 16\nwait state StartUp Tick\n"
                       "key down LCONTROL\nmouse move 3 -4 120\npad stick axis U 1\npad xb axis LT 255\n"
                       "pad stick hat 2 centre\npad xb down DPadLeft\nfocus off\nlayout 00000407\n"
                       "text \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\nwmi fail\npad stick lost\npad remove xb\n",
                       &script, &error))
      << error;
  ASSERT_EQ(script.lines.size(), 17u);
  // Pads are listed in the order they were added, and the later "pad remove xb" does not take xb
  // out.
  EXPECT_EQ(script.padIds, (std::vector<std::string>{"stick", "xb"}));
  EXPECT_EQ(script.lines[1].text2, "Flight");
  EXPECT_EQ(script.lines[4].text, "StartUp");
  EXPECT_EQ(script.lines[4].text2, "Tick");
  // Names are resolved while parsing: LCONTROL is stored as its scan code.
  EXPECT_EQ(script.lines[5].a, 0x1D);
  EXPECT_EQ(script.lines[6].c, 120);
  EXPECT_EQ(script.lines[7].a, 6);
  // Centre is stored as -1, since 0 is the angle for up.
  EXPECT_EQ(script.lines[9].b, -1);
  EXPECT_EQ(script.lines[10].a, kPadDPadLeft);
  // The four UTF-8 bytes of the last character become a surrogate pair, so chars holds six units
  // for five characters.
  EXPECT_EQ(script.lines[13].chars, std::u16string(u"\u00e9t\u00e9 \U0001F600"));
}

}  // namespace
}  // namespace sinput
