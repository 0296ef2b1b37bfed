// The mission templates: every stand-in template reads and dumps whole with
// its element parameters read back as encoded; templates that do not read
// say why; "+N" times count from the clock the spec is sent at; the common
// part names the mission and element back.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "tools/missiondump/mission_templates.h"

namespace {

using namespace missiondump;

std::string Folder() { return STANDIN_MISSIONS; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MissionTemplates, TheStandInTemplatesDumpWhole) {
  struct Case {
    const char* file;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"StandInCourier.xml",
       {"template StandInCourier id 9001\n", "offer key=Mission_StandInCourier suffix=_Std firstWord=1",
        "  textParam[3]=cargo,5,8\n", "  textParam[4]=permit,81,12\n", "accept cargo=Grain count=5\n",
        "accept station:* element 1 PlayerHandsInMissionAtStation ", "  text5=Grain\n", "  value1=5\n",
        "  value2=9001\n", "  flag=false\n", "accept localplayer_ship:* element 2 MissionExternalPanelEntry ",
        "  expiry=3600\n",
        "report 1 final cargoChange=-3 commodity=Grain cargoMission=9001 credits=1500 debt=0 systemPermit=0 "
        "regionPermit=0 flags=1 replies=3\n",
        "  reply id=1 first=2 second=3 StandInEffect_Trade:1\n", "  reply id=3 first=1 second=1\n"}},
      {"StandInBounty.xml",
       {"accept localplayer_ship:* element 1 PlayerKillsShip ", "  tag=mission\n", "  minBounty=500\n",
        "  extraText[0]=StandInBounty_Target\n", "accept localplayer_ship:* element 3 PlayerDies 0 bits\n",
        "report 3 refuse reason=StandInRefused\n"}},
      // Held only: no offer line, the ship's panel entry naming Piazzi.
      {"StandInPiazziDelivery.xml",
       {"template StandInPiazziDelivery id 9101\nheld only, never offered\naccept cargo= count=0\n",
        "accept localplayer_ship:* element 1 MissionExternalPanelEntry ", "  expiry=86400\n",
        "  extraText[0]=Piazzi Station\n", "  value2=9101\n"}},
      {"StandInTimed.xml",
       {"accept localplayer_ship:* element 1 Timeout 64 bits\n", "  deadline=60\n", "report 1 update cargoChange=0",
        "report 1 update localplayer_ship:* element 3 MissionFailedExternalPanelEntry ", "  value1=9003\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MissionTemplate mission;
    std::string error;
    ASSERT_TRUE(ReadTemplateFile(Folder() + "/" + c.file, mission, &error)) << error;
    std::string out;
    EXPECT_TRUE(DumpTemplate(mission, out)) << out;
    EXPECT_FALSE(Contains(out, "(read back differs)") || Contains(out, "(unreadable)")) << out;
    for (const char* line : c.lines) EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
  }
  std::vector<MissionTemplate> all;
  std::string error;
  ASSERT_TRUE(ReadTemplateFolder(Folder(), all, &error)) << error;
  ASSERT_EQ(all.size(), 4u);
  // Name order.
  EXPECT_EQ(all[0].name, "StandInBounty");
  EXPECT_EQ(all[3].name, "StandInTimed");
  EXPECT_FALSE(all[2].offered);
  EXPECT_TRUE(all[0].offered && all[1].offered && all[3].offered);
}

TEST(MissionTemplates, TemplatesThatDoNotReadSayWhy) {
  const std::string head = R"(<MissionTemplate name="T" id="1"><Offer key="K"/>)";
  struct Case {
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"<Mission/>", "not a mission template"},
      {"<MissionTemplate name=\"T\"", "not XML"},
      {head + "</MissionTemplate>", "no <Accept>"},
      {head + R"(<Accept><Object pattern="station:*"><Element id="1" type="Teleport"/></Object></Accept>)"
              "</MissionTemplate>",
       "unknown element type 'Teleport'"},
      {head + R"(<Accept><Object pattern="station:*"><Element id="1" type="PlayerKillsShip" minBounty="-5"/>)"
              "</Object></Accept></MissionTemplate>",
       "minBounty"},
      {head + R"(<Accept><Object pattern="station:*"><Element id="70000" type="PlayerDies"/>)"
              "</Object></Accept></MissionTemplate>",
       "id"},
      {R"(<MissionTemplate name="T" id="1"><Offer key="K"><Param name="p" kind="13" value="1"/></Offer>)"
       "<Accept/></MissionTemplate>",
       "kind"},
      {head + R"(<Accept/><Report element="1"><Final/><Refuse/></Report></MissionTemplate>)", "needs one of"},
      {head + R"(<Accept/><Report element="1"/></MissionTemplate>)", "needs one of"},
      {head + R"(<Accept><Object><Element id="1" type="PlayerDies"/></Object></Accept></MissionTemplate>)", "pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MissionTemplate mission;
    mission.name = "kept";
    std::string error;
    EXPECT_FALSE(ReadTemplateText(c.text, mission, &error));
    EXPECT_TRUE(Contains(error, c.why)) << error;
    EXPECT_EQ(mission.name, "kept");
  }
}

TEST(MissionTemplates, RelativeTimesCountFromTheClock) {
  const std::string text = R"(<MissionTemplate name="T" id="77"><Offer key="K"/><Accept>
      <Object pattern="localplayer_ship:*">
        <Element id="1" type="Timeout" deadline="+60"/>
        <Element id="2" type="Timeout" deadline="5000"/>
        <Element id="3" type="MissionExternalPanelEntry" expiry="+90" value2="77"/>
        <Element id="4" type="MissionExternalPanelEntry"/>
      </Object></Accept></MissionTemplate>)";
  MissionTemplate mission;
  std::string error;
  ASSERT_TRUE(ReadTemplateText(text, mission, &error)) << error;
  const std::vector<TemplateElement>& elements = mission.acceptObjects.at(0).elements;
  ASSERT_EQ(elements.size(), 4u);
  const uint64_t expected[] = {1060, 5000, 1090, 0};
  for (size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(i);
    const ListedItemRecord spec = EncodeElement(mission, elements[i], 1000);
    EXPECT_EQ(spec.kind, elements[i].id);
    EXPECT_EQ(std::string(spec.text.Text()), elements[i].type);
    ElementParameters back;
    ASSERT_TRUE(DecodeElement(spec, back));
    if (const auto* timeout = std::get_if<TimeoutElement::Parameters>(&back)) {
      EXPECT_EQ(timeout->deadline, expected[i]);
    } else {
      EXPECT_EQ(std::get<MissionExternalPanelEntryElement::Parameters>(back).expiry, expected[i]);
    }
    // The template keeps its own times: a send at clock 0 gives them back.
    ElementParameters atZero;
    ASSERT_TRUE(DecodeElement(EncodeElement(mission, elements[i], 0), atZero));
    EXPECT_EQ(ParameterFields(atZero), ParameterFields(elements[i].parameters));
  }
}

TEST(MissionTemplates, TheCommonPartNamesItsMissionAndElement) {
  MissionTemplate mission;
  mission.name = "StandInCourier";
  mission.id = 0x0102030405060708ull;
  const MissionItemRecord common = CommonPartFor(mission, 513);
  EXPECT_EQ(common.first, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(std::string(common.name.Text()), "StandInCourier");
  uint64_t id = 0;
  uint16_t element = 0;
  ASSERT_TRUE(MissionOfCommonPart(common, &id, &element));
  EXPECT_EQ(id, mission.id);
  EXPECT_EQ(element, 513);
  MissionItemRecord shorter = common;
  shorter.first.pop_back();
  EXPECT_FALSE(MissionOfCommonPart(shorter, &id, &element));
  MissionItemRecord wide = common;
  wide.value = 0x10000;
  EXPECT_FALSE(MissionOfCommonPart(wide, &id, &element));
  // A spec reads back by its type name only.
  const TemplateElement kills{1, "PlayerKillsShip", PlayerKillsShipElement::Parameters{"mission", 500}, false};
  ElementParameters back;
  ListedItemRecord unknown = EncodeElement(mission, kills, 0);
  EXPECT_TRUE(DecodeElement(unknown, back));
  unknown.text = "NoSuchType";
  EXPECT_FALSE(DecodeElement(unknown, back));
}

}  // namespace
