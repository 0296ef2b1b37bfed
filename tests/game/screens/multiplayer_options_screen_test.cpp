/*
 * Checks the screen on which a player picks a ship and a start place. A record with both lists is
 * laid out as words, the screen sends the lists and the current choice to the movie on opening,
 * and a valid choice is handed to the player's character before the next state is requested. The
 * character is a recorder reached through a commander object, which a test must make before it
 * opens the screen if name and credits are to be shown. The last test checks the conversion of a
 * start entry alone, without a screen.
 */
#include "game/screens/multiplayer_options_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_movie_interface.h"
#include "screen_test_fixture.h"

namespace multiplayer_options_test {
namespace {

using screens_test::ScreenTest;

// The player's character: its name, and the start and ship it is handed.
struct Character final : IPlayerCharacter {
  const oStringA& GetCommanderName() const override { return name; }
  // Record and flag go to two lists that grow together, so the same index in both belongs to one
  // call.
  void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) override {
    starts.push_back(record);
    flags.push_back(flag);
  }
  void SetStartingShip(const oStringA& first, const oStringA& second) override {
    // Joined with a slash, so that one comparison covers both texts and their order.
    ships.push_back(std::string(first.Text()) + "/" + second.Text());
  }
  oStringA name{"Jarrett"};
  std::vector<StartingLocationRecord> starts;
  std::vector<uint32_t> flags;
  std::vector<std::string> ships;
};

using screens_test::Commander;
using screens_test::CommanderFactory;

// A double fills two 32-bit words, at and at + 1, and both must exist. Copying the bytes avoids
// access through a pointer of the wrong type or alignment.
void PutDouble(std::vector<uint32_t>& words, size_t at, double value) { std::memcpy(&words[at], &value, 8); }

// Gives the owner a parameter table and a commander source. The commander's handle stays empty
// until MakeCommander is called, which is the case of a missing player character.
class MultiplayerOptionsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("MultiplayerOptions");
    loader.log.members = {"SetData"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    owner.commanders = &commanders;
  }
  void TearDown() override {
    // The handle lets go of the record before the object made for that record is destroyed.
    commanders.player.Release();
    object.reset();
    const GenericParamTable empty;
    params.Assign(empty);
    ScreenTest::TearDown();
  }
  // Words 0 to 2 are texts, 4 and 5 the body with its low half first, 6 to 11 the position and 12
  // to 17 the rotation vector, of which z alone is set here. Word 18 is the flag and 19 the
  // further index. The body 0x1234567890 is split into 0x34567890 and 0x12.
  std::vector<uint32_t> StartEntry(const char* label, uint64_t body, double rotationZ, uint32_t flag) {
    std::vector<uint32_t> entry(MultiplayerOptionsActivity::kStartWords, 0);
    entry[0] = Text(label);
    entry[1] = Text("");
    entry[2] = Text("");
    entry[4] = static_cast<uint32_t>(body);
    entry[5] = static_cast<uint32_t>(body >> 32);
    PutDouble(entry, 6, 10.0);
    PutDouble(entry, 8, -20.0);
    PutDouble(entry, 10, 30.0);
    PutDouble(entry, 16, rotationZ);
    entry[18] = flag;
    entry[19] = 7;
    return entry;
  }
  // Five ships "S0".."S4", two starts; the states after a choice and of
  // the back button.
  const std::vector<uint32_t>& Record() {
    std::vector<uint32_t> ships;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "S" + std::to_string(i);
      // The first two texts are what the character is handed, the third is the label shown and the
      // last word the cost, so "S1" costs 100.
      ships.insert(ships.end(), {Text(name.c_str()), Text("Default"), Text(("$" + name + ";").c_str()), Text(""),
                                 static_cast<uint32_t>(i * 100)});
    }
    std::vector<uint32_t> starts = StartEntry("$START_a;", 0x1234567890ull, 0.0, 1);
    const std::vector<uint32_t> second = StartEntry("$START_b;", 0x42ull, M_PI / 2, 0);
    // The entries lie end to end, so the second begins kStartWords after the first.
    starts.insert(starts.end(), second.begin(), second.end());
    chosen = State();
    back = State();
    return Block({0x9c3f0216u, Words(ships), 5, Words(starts), 2, chosen, 0, back, 0});
  }

  // The object is made for an existing record, then finalised and set live, and after that the
  // record reports ready and the handle gets its flag. The character is attached last, so a screen
  // opened after this call finds it.
  void MakeCommander() {
    commanders.player = context.FindOrCreateRecord(0x200000001ull, false);
    object.reset(static_cast<Commander*>(factory.Create(commanders.player)));
    object->FinaliseVariables();
    object->GoLive();
    commanders.player.Record()->ReportReady();
    commanders.player.SetGoLiveFlag(true);
    object->character = &character;
  }

  GenericParamTable params;
  screens_test::Commanders commanders;
  Character character;
  oNetObjectContext context;
  CommanderFactory factory{&context};
  std::unique_ptr<Commander> object;
  uint32_t chosen = 0;
  uint32_t back = 0;
};

// The ship index is held inside the list (-3 gives 0, 9 the last); without
// a player character no name and no credits are sent.
TEST_F(MultiplayerOptionsTest, TheChoiceIsShownAtTheIndicesHeldInsideTheLists) {
  struct Case {
    int32_t ship;
    const char* expected;
  };
  // Five ships allow 0 to 4, so -3 becomes 0 and 9 becomes 4. The scenario index 1 is inside its
  // list of two and stays as it is.
  for (const Case& c : {Case{-3, "shipsIndex: 0, scenariosIndex: 1"}, Case{9, "shipsIndex: 4, scenariosIndex: 1"}}) {
    SCOPED_TRACE(c.ship);
    *params.GetOrInsertInt("ShipSelect") = c.ship;
    *params.GetOrInsertInt("ScenarioSelect") = 1;
    MultiplayerOptionsActivity screen(&owner, Record().data(), 10);
    ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    // Open and one SetData, which carries both lists and the choice together.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("{label: \"$S1;\", description: \"\", icon: \"\", cost: 100}"), std::string::npos)
        << calls[1];
    EXPECT_NE(calls[1].find("{label: \"$START_b;\""), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("name: \"\", credits: 0, "), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find(c.expected), std::string::npos) << calls[1];
    screen.StopAll();
  }
}

// A choice inside both lists hands the start and the ship to the player's
// character and goes on; one outside either changes nothing; Back goes to
// the back state.
TEST_F(MultiplayerOptionsTest, OnlyAChoiceInsideBothListsIsHandedOverAndGoesOn) {
  // Name and credits go out when the screen opens, so the commander has to exist before StartAll.
  MakeCommander();
  MultiplayerOptionsActivity screen(&owner, Record().data(), 10);
  ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
  TreeFrame();
  screen.StartAll();
  const std::vector<std::string> calls = TreeFrame();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find("name: \"Jarrett\", credits: 1e+07,"), std::string::npos) << calls[1];
  // Each pair has one index outside its list and the other inside: 5 and 2 are one past the end,
  // -1 is below the start. One bad index must be enough to stop both the handover and the request.
  for (const auto& [ship, start] : {std::pair{5, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{0, -1}}) {
    screen.OnItemSelected(ship, start);
  }
  EXPECT_TRUE(machine.asked.empty());
  EXPECT_TRUE(character.starts.empty());
  // The last ship with the first start. The flag 1 checked below comes from word 18 of that start.
  screen.OnItemSelected(4, 0);
  ASSERT_EQ(character.starts.size(), 1u);
  EXPECT_EQ(character.starts[0].words[0], 0x1234567890ull);
  EXPECT_EQ(character.flags, std::vector<uint32_t>({1u}));
  EXPECT_EQ(character.ships, std::vector<std::string>({"S4/Default"}));
  screen.OnButtonPressed(2);
  screen.OnBackPressed();
  // Three calls lead to two requests: the state after the choice, then the back state.
  ASSERT_EQ(machine.asked.size(), 2u);
  EXPECT_EQ(machine.asked[0], StateOf(chosen));
  EXPECT_EQ(machine.asked[1], StateOf(back));
  screen.StopAll();
}

// The start place: the body reference, the further index, the rotation
// vector as rows and the position.
TEST_F(MultiplayerOptionsTest, TheStartPlaceTurnsTheRotationVectorIntoRows) {
  const std::vector<uint32_t> turned = StartEntry("t", 0x1234567890ull, M_PI / 2, 1);
  const StartingLocationRecord record = MultiplayerOptionsActivity::StartPlace(turned.data());
  EXPECT_EQ(record.words[0], 0x1234567890ull);
  EXPECT_EQ(record.words[1], 7u);
  // A quarter turn about z: x and y trade places, z stays.
  EXPECT_NEAR(record.rows[0][0], 0.0, 1e-12);
  // The cosine of a quarter turn is 0 and the sine 1. The direction of the turn is left open here;
  // the two entries need only have opposite signs.
  EXPECT_NEAR(std::fabs(record.rows[0][1]), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(record.rows[1][0]), 1.0, 1e-12);
  EXPECT_NEAR(record.rows[0][1], -record.rows[1][0], 1e-12);
  EXPECT_NEAR(record.rows[2][2], 1.0, 1e-12);
  // The position is copied without arithmetic, so it is compared exactly.
  EXPECT_EQ(record.rows[3][0], 10.0);
  EXPECT_EQ(record.rows[3][1], -20.0);
  EXPECT_EQ(record.rows[3][2], 30.0);
  // A zero rotation vector has no axis to divide by its length, and must still give the unit rows
  // exactly.
  const std::vector<uint32_t> still = StartEntry("s", 1, 0.0, 0);
  EXPECT_EQ(MultiplayerOptionsActivity::StartPlace(still.data()).rows[0][0], 1.0);
}

}  // namespace
}  // namespace multiplayer_options_test
