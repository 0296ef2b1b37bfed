// Control scheme settings, device naming and the binding file format over
// the scripted input platform.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/input/avaliable_bindings.h"
#include "engine/input/bindings_file.h"
#include "engine/input/control_scheme_settings.h"
#include "engine/input/device_name_table.h"
#include "engine/input/input_device.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// Kind selects what a semantic stores: in these tests 0 is a button, 1 an axis, 17 nothing, and
// other known kinds are single text, bool or float settings. The two flags matter to the binding
// files only.
BindingSemantic Semantic(const char* name, uint32_t kind, bool toggle = false, bool exempt = false) {
  return BindingSemantic{name, kind, toggle, exempt};
}

// Returns the document even when parsing fails, because gtest's fatal assertions need a void
// function. Nodes taken from Root belong to the document, so the caller keeps it alive while using
// them.
std::unique_ptr<XmlDocument> Parse(const std::string& text) {
  auto document = std::make_unique<XmlDocument>(true);
  oStringA error;
  EXPECT_TRUE(document->Parse(oStringA(text.c_str()), &error)) << error.Text();
  return document;
}

}  // namespace

// --- Settings -------------------------------------------------------------------------

TEST(ControlSchemeSettings, DefaultsAndResetsFollowTheKindTable) {
  // A new record already carries its bool and float defaults, unlike its texts.
  ControlSchemeSettings settings;
  EXPECT_TRUE(settings.GetText("MouseXMode").IsEmpty());
  EXPECT_TRUE(settings.GetBool("MouseXDecay"));
  EXPECT_FLOAT_EQ(settings.GetFloat("MouseDeadzone"), 0.05f);
  EXPECT_TRUE(settings.GetBoolByKind(22));
  // A fresh record keeps the texts empty until a semantic of the kind resets them.
  EXPECT_TRUE(settings.GetText("YawToRollMode").IsEmpty());
  // This value and the text and axis below differ from the defaults, so the test can tell a reset
  // field from one left alone.
  settings.SetFloatByKind(23, 2.0f);
  settings.SetTextByKind(SchemeKind::kYawToRollMode, oStringA("x"));
  const SemanticList semantics = {Semantic("Fire", 0), Semantic("Yaw", 1), Semantic("YawToRollMode", 14),
                                  Semantic("Nothing", 17)};
  AxisBinding axis{0x3000030u, true, 0.7f};
  settings.SetAxis(oStringA("Yaw"), axis);
  // Resets just what the listed semantics cover. The text of kind 14 gets its default, Yaw loses
  // its code, inversion and dead zone, and Fire gains an empty button entry.
  ApplySchemeDefaults(settings, semantics);
  EXPECT_EQ(settings.GetText("YawToRollMode"), oStringA("Bindings_YawIntoRollTime"));
  EXPECT_FLOAT_EQ(settings.GetFloat("YawToRollSensitivity"), 2.0f);  // no semantic of kind 23
  ASSERT_TRUE(settings.FindAxis(oStringA("yaw"), &axis));
  EXPECT_EQ(axis.code, 0u);
  EXPECT_FALSE(axis.inverted);
  EXPECT_EQ(axis.deadzone, 0.0f);  // not the mouse dead zone
  ButtonBinding button;
  // Binding names are matched without regard to case, and a freshly reset button is found although
  // it holds no codes.
  EXPECT_TRUE(settings.FindButton(oStringA("FIRE"), &button));
  EXPECT_FALSE(settings.FindButton(oStringA("Nothing"), &button));
  // One button for Fire and one axis for Yaw; the semantics of kinds 14 and 17 add no entry to
  // either list.
  EXPECT_EQ(settings.Buttons().Count() + settings.Axes().Count(), 2u);
}

TEST(ControlSchemeSettings, LookupsByNameAndKind) {
  ControlSchemeSettings settings;
  // Two button semantics that differ in case share one binding.
  settings.SetButton(oStringA("Fire"), ButtonBinding{KeyCombo::Build(0x2000000u | 30), {}, true});
  ButtonBinding found;
  ASSERT_TRUE(settings.FindButton(oStringA("fIRE"), &found));
  EXPECT_TRUE(found.toggleOn);
  // Storing under another spelling replaces the entry instead of adding a second one.
  settings.SetButton(oStringA("FIRE"), ButtonBinding{});
  EXPECT_EQ(settings.Buttons().Count(), 1u);

  struct Case {
    const char* name;
    float floatValue;
    bool boolValue;
  };
  // Setting names are case-sensitive, unlike binding names: "mousesensitivity" answers 0. Asking
  // for the wrong type is no error either, so the bool MouseXDecay reads as 0.0 through the float
  // getter.
  const Case cases[] = {
      {"MouseSensitivity", 1.0f, false}, {"mousesensitivity", 0.0f, false}, {"MouseXDecay", 0.0f, true},
      {"HeadlookDefault", 0.0f, false},  {"Unknown", 0.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(settings.GetFloat(c.name), c.floatValue) << c.name;
    EXPECT_EQ(settings.GetBool(c.name), c.boolValue) << c.name;
  }
  // Kind 6 is a float: the bool lookup answers false.
  EXPECT_FLOAT_EQ(settings.GetFloatByKind(6), 4.0f);
  EXPECT_FALSE(settings.GetBoolByKind(6));
  EXPECT_TRUE(settings.GetBoolByKind(8));
  // A kind without a value and a kind beyond the table both answer zero.
  EXPECT_EQ(settings.GetFloatByKind(17), 0.0f);
  EXPECT_EQ(settings.GetFloatByKind(99), 0.0f);
  // Text getters answer the field itself.
  const oStringA& mode = settings.GetTextByKind(SchemeKind::kHeadlookMode);
  settings.SetTextByKind(SchemeKind::kHeadlookMode, oStringA("Bindings_HeadlookModeToggle"));
  EXPECT_EQ(mode, oStringA("Bindings_HeadlookModeToggle"));
  EXPECT_EQ(settings.GetText("HeadlookMode"), mode);
  EXPECT_TRUE(settings.GetTextByKind(16).IsEmpty());

  // Kind 17 leaves everything as it was.
  ControlSchemeSettings copy = settings;
  copy.ResetSemantic(Semantic("Nothing", 17));
  // A kind beyond the known ones is ignored in the same way as kind 17.
  copy.ResetSemantic(Semantic("Beyond", 40));
  EXPECT_TRUE(copy == settings);
  // Shows that the comparison looks at the settings themselves and does not just answer true.
  copy.SetFloatByKind(11, 3.0f);
  EXPECT_FALSE(copy == settings);
}

// --- Device names ---------------------------------------------------------------------

class DeviceNames : public ScriptedInput {
 protected:
  // The second argument lists generic names, which stand for a connected pad of whatever model.
  DeviceNameTable table_{oStringA("Xbox Pad"), {oStringA("Generic Pad"), oStringA("Joystick")}};
};

TEST_F(DeviceNames, SpecialNamesAndUnknownDevices) {
  // A device id is the vendor number in the upper 16 bits and the product number in the lower 16,
  // so 0x046D and 0xC215 give 0x046DC215, and the eight hex digits double as the device's name.
  Start("pad add stick 0x046D 0xC215\n");
  // Names of connected pads are known only after a rescan, so it has to follow Start.
  table_.Rescan(manager_, nullptr);
  struct Case {
    const char* name;
    bool found;
    uint32_t id;
  };
  const Case cases[] = {
      {"{NoDevice}", true, 0},           {"{UnknownDevice}", false, 0xFFFFFFFFu},
      {"046DC215", true, 0x046DC215u},   {"Keyboard", true, kKeyboardDeviceId},
      {"Mouse", true, kMouseDeviceId},   {"Generic Pad", true, 0x046DC215u},
      {"Joystick", true, 0x046DC215u},   {"keyboard", false, 0xFFFFFFFFu},  // names compare exactly
      {"XB360 Pad", false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // Starts at 1, so a refused name is seen to store 0xFFFFFFFF and "{NoDevice}" to store a real
    // 0.
    uint32_t id = 1;
    EXPECT_EQ(table_.IdFromName(oStringA(c.name), &id), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  oStringA name;
  EXPECT_TRUE(table_.NameFromId(0x046DC215u, &name));
  EXPECT_EQ(name, oStringA("046DC215"));
  EXPECT_TRUE(table_.NameFromId(0, &name));
  EXPECT_EQ(name, oStringA("{NoDevice}"));
  // A failed reverse look-up still fills the name with a marker that IdFromName refuses in turn.
  EXPECT_FALSE(table_.NameFromId(0x12345678u, &name));
  EXPECT_EQ(name, oStringA("{UnknownDevice}"));
  EXPECT_EQ(table_.StoredPadCount(), 1u);

  // Unplugged: the name still resolves, the count is gone.
  DeviceNameTable empty(oStringA(), {oStringA("Generic Pad")});
  // A rescan without a device manager is allowed. The generic name then resolves to a placeholder
  // id rather than failing, so a file that mentions it can still be read.
  empty.Rescan(nullptr, nullptr);
  uint32_t id = 0;
  EXPECT_TRUE(empty.IdFromName(oStringA("Generic Pad"), &id));
  EXPECT_EQ(id, kGenericPadWithoutDevice);
  table_.Rescan(nullptr, nullptr);
  EXPECT_TRUE(table_.IdFromName(oStringA("046DC215"), &id));
  EXPECT_EQ(id, 0x046DC215u);
  // Callers must not take a resolved name as proof that the pad is plugged in; this query answers
  // that.
  EXPECT_FALSE(table_.HasConnectedCount(0x046DC215u));
}

TEST_F(DeviceNames, IdenticalPadsAndTheXB360Alias) {
  // Two pads share one id and the third has its own, so an id alone does not identify a device
  // here.
  Start("pad add one 0x1234 0x5678\npad add two 0x1234 0x5678\npad add x 0x045E 0x028E xinput\n");
  table_.Rescan(manager_, nullptr);
  const uint32_t id = 0x12345678u;
  EXPECT_TRUE(table_.HasSeveral(id));
  EXPECT_FALSE(table_.HasSeveral(0x045E028Eu));
  uint32_t slotFirst = 0;
  uint32_t slotSecond = 0;
  // The index counts among the connected devices with the same id, starting at 0, and the slot
  // tells the two apart inside a control code.
  InputDevice* first = FindConnectedDevice(manager_, id, 0, &slotFirst);
  InputDevice* second = FindConnectedDevice(manager_, id, 1, &slotSecond);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(slotFirst, slotSecond);
  // Two such pads have indices 0 and 1, so index 2 finds nothing; the slot pointer may be null.
  EXPECT_EQ(FindConnectedDevice(manager_, id, 2, nullptr), nullptr);
  // DeviceIndexOf is the inverse of the search above: it gives back the index the device was found
  // with.
  EXPECT_EQ(DeviceIndexOf(manager_, second), 1u);
  uint32_t found = 0;
  // The alias resolves because that pad model is connected; the earlier test, without one, sees
  // the same name refused.
  EXPECT_TRUE(table_.IdFromName(oStringA("XB360 Pad"), &found));
  EXPECT_EQ(found, 0x045E028Eu);
}

TEST_F(DeviceNames, MappingsFile) {
  // The connected pad is also the one the first mapping names, so its id receives a mapped name
  // and its own hex text.
  Start("pad add stick 0x06A3 0x0763\n");
  std::unique_ptr<XmlDocument> mappings = Parse(
      "<Mappings>"
      "<Pedals><VID>06a3</VID><PID>0763</PID><Alternative><VID>06A3</VID><PID>0764</PID></Alternative></Pedals>"
      "<ShortVid><VID>6A3</VID><PID>0765</PID></ShortVid>"
      "<Generic_Pad><VID>1111</VID><PID>2222</PID></Generic_Pad>"
      "<Odd><VID>000G</VID><PID>0001</PID></Odd>"
      "<Pedals2><VID>06A3</VID><PID>0764</PID></Pedals2>"
      "</Mappings>");
  DeviceNameTable table(oStringA(), {oStringA("Generic_Pad")});
  table.Rescan(manager_, mappings->Root());
  struct Case {
    const char* name;
    bool found;
    uint32_t id;
  };
  // A pair of four-digit texts makes one id. In "000G" the last digit counts 16, which carries
  // into the next place and gives vendor 0x0010, hence 0x00100001. The mapping for 1111 and 2222
  // never takes over the generic name, which keeps pointing to the connected pad.
  const Case cases[] = {
      {"Pedals", true, 0x06A30763u},       // lower-case digits
      {"Pedals2", true, 0x06A30764u},      // also listed under Pedals
      {"ShortVid", false, 0xFFFFFFFFu},    // three characters: ignored
      {"Odd", true, 0x00100001u},          // 'G' counts 71 - 55 = 16
      {"06A30763", true, 0x06A30763u},     // the connected device's own text
      {"Generic_Pad", true, 0x06A30763u},  // the mapping named like a generic pad is skipped
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    EXPECT_EQ(table.IdFromName(oStringA(c.name), &id), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  oStringA name;
  // Two names lead to this id, but the way back from an id gives a single name.
  ASSERT_TRUE(table.NameFromId(0x06A30764u, &name));
  EXPECT_EQ(name, oStringA("Pedals"));  // the first name an id received
  // The mapped name wins over the hex text that an unmapped device answers with.
  ASSERT_TRUE(table.NameFromId(0x06A30763u, &name));
  EXPECT_EQ(name, oStringA("Pedals"));
}

// --- Binding files --------------------------------------------------------------------

class BindingFiles : public ScriptedInput {
 protected:
  // Must run before Read or a writer is used: Start creates the devices, the rescan needs them,
  // and the context only points to the table and the manager. The keyboard is required because key
  // names depend on its layout.
  void StartDevices(const std::string& script) {
    Start(script);
    names_.Rescan(manager_, nullptr);
    context_.names = &names_;
    context_.devices = manager_;
    context_.keyboard = manager_->GetKeyboardText();
    ASSERT_NE(context_.keyboard, nullptr);
  }
  // Defaults are applied before reading, so a semantic the text leaves out ends up with its
  // default and nothing survives from an earlier read into the same settings. The document lives
  // until the reader has returned.
  bool Read(const std::string& text, ControlSchemeSettings& settings, oStringA& messages) {
    std::unique_ptr<XmlDocument> document = Parse(text);
    ApplySchemeDefaults(settings, semantics_);
    return BindingsReader(semantics_, context_).ReadScheme(document->Root(), settings, messages);
  }

  // One semantic for each way of storing a value, plus a button with a toggle, an element that
  // holds nothing and a button with the last flag set.
  SemanticList semantics_ = {
      Semantic("Fire", 0),         Semantic("LandingGear", 0, true), Semantic("Yaw", 1),
      Semantic("MouseXMode", 2),   Semantic("MouseXDecay", 4),       Semantic("MouseSensitivity", 11),
      Semantic("Placeholder", 17), Semantic("YawToRollMode", 14),    Semantic("Menu", 0, false, true),
  };
  DeviceNameTable names_{oStringA("Xbox Pad"), {oStringA("Generic Pad")}};
  BindingDevices context_;
};

TEST_F(BindingFiles, WriteAndReadBackGiveTheSameScheme) {
  // Identical pads make the device id ambiguous, so the file has to record which of the two is
  // meant.
  StartDevices("pad add one 0x1234 0x5678\npad add two 0x1234 0x5678\n");
  ControlSchemeSettings settings;
  ApplySchemeDefaults(settings, semantics_);
  // The second pad's X axis as a negative button, shift+ctrl+F on the keyboard.
  uint32_t slot = 0;
  // The slot comes back already in its place within a code and can be combined with one directly.
  ASSERT_NE(FindConnectedDevice(manager_, 0x12345678u, 1, &slot), nullptr);
  uint32_t axisCode = 0;
  ASSERT_TRUE(ControlCode::FindPCPadCode(oStringW(u"Joy_XAxis"), &axisCode));
  // Selector 12 is the threshold -0.5, so the axis acts as a button in its negative direction. The
  // file shows this as the Neg_ prefix on the control's name.
  const uint32_t negativeX = axisCode | slot | (12u << 12);
  ButtonBinding fire{KeyCombo::Build(Key(42), Key(29), Key(33)), KeyCombo::Build(negativeX), false};
  settings.SetButton(oStringA("Fire"), fire);
  settings.SetButton(oStringA("LandingGear"), ButtonBinding{KeyCombo::Build(Key(34)), {}, true});
  settings.SetAxis(oStringA("Yaw"), AxisBinding{axisCode | slot, true, 0.25f});
  settings.SetTextByKind(SchemeKind::kMouseXMode, oStringA("Bindings_MouseYaw"));
  // The default is true, so only a value that was really written and read back can be false.
  settings.SetBoolByKind(SchemeKind::kMouseXDecay, false);
  // Unlike 0.25, 0.3 has no exact binary form, so its decimal text must carry enough digits to
  // give the value back.
  settings.SetFloatByKind(SchemeKind::kMouseSensitivity, 0.3f);

  XmlDocument out;
  out.Root()->SetName("Root");
  BindingsWriter(semantics_, context_).WriteScheme(out.Root(), settings);
  oStringA text;
  ASSERT_TRUE(out.SaveToString(text));
  // The text itself is checked as well, because a writer and a reader sharing the same mistake
  // would still agree with each other.
  ASSERT_NE(text.Find("Neg_Joy_XAxis"), -1) << text.Text();
  ASSERT_NE(text.Find("DeviceIndex=\"1\""), -1) << text.Text();

  ControlSchemeSettings back;
  oStringA messages;
  ASSERT_TRUE(Read(text.Text(), back, messages)) << messages.Text();
  EXPECT_TRUE(messages.IsEmpty()) << messages.Text();
  // Compares the whole record, including the toggle state of LandingGear and the inverted axis.
  EXPECT_TRUE(back == settings);
  ButtonBinding read;
  ASSERT_TRUE(back.FindButton(oStringA("Fire"), &read));
  EXPECT_EQ(read.primary.count, 3u);
  EXPECT_EQ(ControlCode::ThresholdSelectorOf(read.secondary.codes[0]), 12u);
}

TEST_F(BindingFiles, ReaderEdgeCases) {
  StartDevices("pad add one 0x1234 0x5678\n");
  const std::string pad = "Device=\"12345678\"";
  // A button always needs both elements, even when unbound; a missing Secondary fails the read, as
  // one case below shows.
  const std::string empty = "<Primary Device=\"{NoDevice}\" Key=\"\"/><Secondary Device=\"{NoDevice}\" Key=\"\"/>";
  // The valid remainder appended to most cases. Its bools are spelled "TRUE" and "False" to show
  // that case does not matter. Menu names pad index 3 with one pad connected and does not fail the
  // read, because its semantic carries the last flag; Fire does fail with index 1.
  const std::string rest = "<LandingGear>" + empty +
                           "<ToggleOn Value=\"TRUE\"/></LandingGear>"
                           "<MouseXMode Value=\"Bindings_MouseRoll\"/><MouseXDecay Value=\"False\"/>"
                           "<MouseSensitivity Value=\"0.50000000\"/><Placeholder/><YawToRollMode Value=\"\"/>"
                           "<Menu><Primary " +
                           pad + " DeviceIndex=\"3\" Key=\"Joy_1\"/><Secondary Key=\"\"/></Menu>";
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    const char* message;
  };
  // Problems fall into two groups. Extra modifiers, a missing semantic or a generic pad that
  // cannot be bound leave the read successful, sometimes with a message. An unknown layout or
  // device, a missing element or a bad number makes it fail. A pad index past the connected ones
  // fails without any message.
  const Case cases[] = {
      {"four modifiers",
       "<KeyboardLayout>en-GB</KeyboardLayout><Fire><Primary Device=\"Keyboard\" Key=\"Key_A\"><Modifier "
       "Device=\"Keyboard\" Key=\"Key_B\"/><Modifier Device=\"Keyboard\" Key=\"Key_C\"/><Modifier Device=\"Keyboard\" "
       "Key=\"Key_D\"/><Modifier Device=\"Keyboard\" Key=\"Key_E\"/></Primary><Secondary/></Fire>"
       "<Yaw><Inverted Value=\"1\"/><Deadzone Value=\"1.7\"/><Binding " +
           pad + " Key=\"Joy_XAxis\"/></Yaw>" + rest,
       true, "The binding Primary for semantic Fire has too many modifiers, maximum is 3, ignoring the extras\r\n"},
      {"no layout, pos_ in lower case",
       "<Fire><Primary " + pad +
           " Key=\"pos_Joy_YAxis\"/><Secondary/></Fire><Yaw><Inverted Value=\"0\"/>"
           "<Deadzone Value=\"-0.2\"/><Binding " +
           pad + " Key=\"Joy_XAxis\"/></Yaw>" + rest,
       true, ""},
      {"unknown layout", "<KeyboardLayout>xx-XX</KeyboardLayout>", false,
       "The keyboard layout xx-XX was unrecognised\r\n"},
      {"missing semantic", "<Yaw><Inverted Value=\"0\"/><Deadzone Value=\"0\"/><Binding/></Yaw>" + rest, true,
       "Failed to find semantic: Fire\r\n"},
      {"unknown device",
       "<Fire><Primary Device=\"{UnknownDevice}\"/><Secondary/></Fire><Yaw><Inverted Value=\"0\"/>"
       "<Deadzone Value=\"0\"/><Binding/></Yaw>" +
           rest,
       false, "Failed to find GUID for device: {UnknownDevice}\r\n"},
      {"missing secondary",
       "<Fire><Primary/></Fire><Yaw><Inverted Value=\"0\"/><Deadzone Value=\"0\"/><Binding/></Yaw>" + rest, false,
       "Failed to find tag \"Bindings\" in tag \"Secondary\" for binding: Fire\r\n"},
      {"bad float",
       "<Fire>" + empty + "</Fire><Yaw><Inverted Value=\"0\"/><Deadzone Value=\"wide\"/><Binding/></Yaw>" + rest, false,
       "Failed to load attribute \"Value\" as float for binding: Yaw\r\n"},
      {"pad index beyond the connected ones",
       "<Fire><Primary " + pad +
           " DeviceIndex=\"1\" Key=\"Joy_1\"/><Secondary/></Fire><Yaw><Inverted Value=\"0\"/>"
           "<Deadzone Value=\"0\"/><Binding/></Yaw>" +
           rest,
       false, ""},
      {"generic pad without a pad",
       "<Fire>" + empty +
           "</Fire><Yaw><Inverted Value=\"0\"/><Deadzone Value=\"0\"/>"
           "<Binding Device=\"Generic Pad\" Key=\"Joy_XAxis\"/></Yaw>" +
           rest,
       true, ""},
  };
  for (const Case& c : cases) {
    ControlSchemeSettings settings;
    oStringA messages;
    EXPECT_EQ(Read("<Root>" + c.body + "</Root>", settings, messages), c.ok) << c.what;
    // The whole message text must match, so a second message from the same body would also be
    // noticed.
    EXPECT_STREQ(messages.Text(), c.message) << c.what;
    // After a failed read the settings are not examined; how much was stored by then is not
    // promised here.
    if (!c.ok) continue;
    // These elements come after the faulty one, so finding them set shows that the reader carried
    // on to the end.
    EXPECT_EQ(settings.GetText("MouseXMode"), oStringA("Bindings_MouseRoll")) << c.what;
    EXPECT_FALSE(settings.GetBool("MouseXDecay")) << c.what;
    ButtonBinding gear;
    ASSERT_TRUE(settings.FindButton(oStringA("LandingGear"), &gear));
    EXPECT_TRUE(gear.toggleOn);
  }
  // The four-modifier case keeps three modifiers and the element.
  ControlSchemeSettings settings;
  oStringA messages;
  // The first body is read again to look at the values, which the loop above does not check.
  ASSERT_TRUE(Read("<Root>" + cases[0].body + "</Root>", settings, messages));
  ButtonBinding fire;
  ASSERT_TRUE(settings.FindButton(oStringA("Fire"), &fire));
  // A combination holds four codes: three modifiers and the key itself. The fourth modifier is the
  // one dropped.
  EXPECT_EQ(fire.primary.count, 4u);
  AxisBinding yaw;
  ASSERT_TRUE(settings.FindAxis(oStringA("Yaw"), &yaw));
  // Dead zones are limited to the range 0 to 1, so 1.7 becomes 1.0, and the -0.2 of the next body
  // becomes 0.0.
  EXPECT_EQ(yaw.deadzone, 1.0f);
  EXPECT_TRUE(yaw.inverted);
  // Reusing the settings is fine because Read applies the defaults first.
  ASSERT_TRUE(Read("<Root>" + cases[1].body + "</Root>", settings, messages));
  ASSERT_TRUE(settings.FindAxis(oStringA("Yaw"), &yaw));
  EXPECT_EQ(yaw.deadzone, 0.0f);
  ASSERT_TRUE(settings.FindButton(oStringA("Fire"), &fire));
  ASSERT_EQ(fire.primary.count, 1u);
  // The positive prefix selects the default threshold, selector 0 (0.5).
  EXPECT_EQ(ControlCode::ThresholdSelectorOf(fire.primary.codes[0]), 0u);
  // Selector 0 alone would also fit an unbound control; a non-zero code shows that the name behind
  // the lower-case prefix was found.
  EXPECT_NE(fire.primary.codes[0], 0u);
}

TEST_F(BindingFiles, UnknownKindFailsWithoutAMessage) {
  StartDevices("");
  // Kind 30 is not one the reader knows. It comes first so that the test can see whether the
  // following semantic is still read.
  semantics_ = {Semantic("Strange", 30), Semantic("MouseSensitivity", 11)};
  ControlSchemeSettings settings;
  oStringA messages;
  // The failure is reported by the return value alone, so a caller cannot depend on the messages
  // to explain it.
  EXPECT_FALSE(Read("<Root><Strange/><MouseSensitivity Value=\"2\"/></Root>", settings, messages));
  EXPECT_TRUE(messages.IsEmpty()) << messages.Text();
  EXPECT_FLOAT_EQ(settings.GetFloat("MouseSensitivity"), 2.0f);  // read before the failure is known
}
