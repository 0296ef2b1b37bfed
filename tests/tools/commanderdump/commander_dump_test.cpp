// The commander dump over a small document: the record, the decoded blob,
// the ship and the upload lines; a document without a save and one that
// does not load; the commanders of a stand-in commander store.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/commander/save_blob.h"
#include "tests/game/commander/commander_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tools/commanderdump/commander_dump.h"
#include "tools/standin_store/standin_store.h"

namespace {

using commander_test::CommanderParts;
using commander_test::Document;
using commander_test::Without;

// The record goes through WriteSaveBlob into the document's save text, so the dump has to decode
// the blob to print these values back. Each expected piece is searched for on its own, so their
// order is not checked.
TEST(CommanderDump, TheRecordBlobShipAndUpload) {
  CommanderRecord saved;
  // 123456 is 0x1E240, which the dump pads to 16 hex digits.
  saved.transform.frameKey = 123456;
  // Row 3 of the matrix holds the position, printed as "origin 10 20 30".
  saved.transform.matrix.rows[3][0] = 10.0;
  saved.transform.matrix.rows[3][1] = 20.0;
  saved.transform.matrix.rows[3][2] = 30.0;
  saved.dockedState = {0xAB};
  std::string out, error;
  ASSERT_TRUE(DumpCommanderDocument(Document(CommanderParts(WriteSaveBlob(saved).Text())), &out, &error)) << error;
  // Pieces without a closing newline match only part of a line, so what follows them is left open.
  for (const char* line :
       {"commander 42 \"STAND-IN PILOT\"\n", "credits 1000 debt -5\n", "bounty 5 300 active\n",
        "fine 5 40 expires 999 active\n", "constant LoanRate 0.25\n", "blob frame 0x000000000001E240 origin 10 20 30\n",
        "blob docked bytes 1 AB\n", "current ship 3 \"StandInShipLight\"", "ship state wear.game=0&wear.dirt=125000&",
        "upload save=ADDE153D", "&saveFormat=7936&stats=kills=3&startupState=4&ship=", "&isDocked=1&marketId=3228\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

TEST(CommanderDump, WithoutASaveAndWithoutTheDocument) {
  std::string out, error;
  // An empty save text is no failure: the commander is still dumped, without blob lines.
  ASSERT_TRUE(DumpCommanderDocument(Document(CommanderParts("")), &out, &error));
  EXPECT_NE(out.find("commander 42 \"STAND-IN PILOT\" (no save)\n"), std::string::npos);
  EXPECT_EQ(out.find("blob frame"), std::string::npos);
  // Emptied so that the last check shows the failed call wrote nothing.
  out.clear();
  EXPECT_FALSE(DumpCommanderDocument(Document(Without(CommanderParts(""), "debt")), &out, &error));
  EXPECT_EQ(error, "0x2712F3EC type=missingdata\n");
  EXPECT_TRUE(out.empty());
}

TEST(CommanderDump, EveryCommanderOfAStore) {
  std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(STANDIN_PILOT_SEED, nullptr);
  ASSERT_NE(seed, nullptr);
  standin_store::StoreData data = seed->Snapshot();
  // The name is passed as hex bytes: 4A 6F 65 is "Joe", as the dump prints it.
  ASSERT_EQ(standin_store::CreateCommander(data, "4A6F65", nullptr), 200);
  // Only the first commander gets a ship text, so the second must show "(none)".
  data.commanders[0].shipText = "wear.game=0";
  test_support::TempFolder folder("commanderdump_");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/store.xml";
  // The unnamed stream closes at the end of this statement, so the file is fully written before
  // the dump reads it.
  std::ofstream(path) << standin_store::WriteStoreText(data);
  std::string out, error;
  ASSERT_TRUE(DumpCommanderStore(path, &out, &error)) << error;
  for (const char* line :
       {"commander 42\n", "commander 42 \"STAND-IN PILOT\" (no save)\n", "uploaded ship state text: wear.game=0\n",
        "commander 43\n", "commander 43 \"Joe\" (no save)\n", "current ship 1 \"StandInShip\"",
        "uploaded ship state text: (none)\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_FALSE(DumpCommanderStore(folder.Path() + "/none.xml", &out, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
