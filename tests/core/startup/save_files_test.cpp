#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/startup/save_files.h"
#include "tests/core/startup/save_test_folder.h"

namespace {

using save_test::SaveFolderTest;

std::string Bytes(const oArray<uint8_t>& data) {
  return std::string(reinterpret_cast<const char*>(data.Data()), data.Count());
}

class Collector : public SaveListListener {
 public:
  void Report(const SaveDesc_File& descriptor) override {
    found.push_back(std::string(descriptor.Key().Text()) + "|" + descriptor.FolderName().Text());
  }
  std::vector<std::string> found;
};

TEST(SaveRequestMapTest, KeysAreShortLowerCaseWords) {
  struct Case {
    const char* key;
    bool valid;
  } const cases[] = {
      {"options011", true}, {"a_b", true},       {"z", true},    {"0123456789abcdef", true},
      {"", false},          {"Options", false},  {"a-b", false}, {"0123456789abcdefg", false},
      {"a b", false},       {"\xC3\xA9", false},
  };
  SaveRequestMap map;
  for (const Case& c : cases) {
    EXPECT_EQ(SaveRequestMap::IsValidKey(oStringA(c.key)), c.valid) << c.key;
    EXPECT_EQ(map.Insert(oStringA(c.key), kSaveOpRead) != nullptr, c.valid) << c.key;
  }
  // An existing key keeps its entry.
  SaveRequest* first = map.Find(oStringA("a_b"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(map.InsertData(oStringA("a_b"), kSaveOpWrite, "x", 1), nullptr);
  EXPECT_EQ(first->operation, kSaveOpRead);
  EXPECT_EQ(first->data.Count(), 0u);
}

TEST(SaveDescFileTest, NamesComparesClonesAndDescribes) {
  SaveLocation location(oStringA("/tmp/unused"));
  SaveLocation other(oStringA("/tmp/unused"));
  SaveDesc_File* fromKey = location.CreateDescriptor(oStringA("profile"));
  ASSERT_NE(fromKey, nullptr);
  EXPECT_TRUE(fromKey->FolderName().IsEmpty());
  fromKey->MakeUniqueName();
  EXPECT_STREQ(fromKey->FolderName().Text(), "uniqsave_profile");
  SaveDescriptor* clone = fromKey->Clone();
  EXPECT_TRUE(clone->Equals(*fromKey));
  const SaveDesc_File elsewhere(&other, oStringA("profile"), oStringA("uniqsave_profile"));
  EXPECT_FALSE(elsewhere.Equals(*fromKey));
  const SaveDesc_File otherFolder(&location, oStringA("profile"), oStringA("x"));
  EXPECT_FALSE(otherFolder.Equals(*fromKey));
  oStringA text("> ");
  fromKey->Describe(text);
  EXPECT_EQ(
      std::string(text.Text()),
      "> " +
          std::string(
              oStringA::FromFormat("SaveDesc_File(%p, \"uniqsave_profile\")", static_cast<void*>(&location)).Text()));
  delete clone;
  delete fromKey;
  EXPECT_EQ(location.SetBusy(), 2);
  EXPECT_EQ(location.GetState(), 2);
}

TEST_F(SaveFolderTest, ListReportsOnlySaveFolders) {
  SaveLocation location(Directory());
  Collector empty;
  EXPECT_EQ(location.List(&empty), 1);
  EXPECT_TRUE(empty.found.empty());
  EXPECT_EQ(location.GetState(), 1);

  MakeFolder(".1234567_hidden");
  MakeFolder("0123ABCD_profile");
  MakeFolder("short");
  MakeFolder("XXXXXXXX-a");
  Put("89ABCDEF_file", "a file, not a folder");
  Collector collector;
  EXPECT_EQ(location.List(&collector), 1);
  EXPECT_EQ(collector.found, std::vector<std::string>{"profile|0123ABCD_profile"});
}

TEST_F(SaveFolderTest, ListKeysTakesValueFilesOnly) {
  MakeFolder("00000001_k/fsave_dir");
  Put("00000001_k/fsave_abc", "1");
  Put("00000001_k/fsave_", "2");
  Put("00000001_k/fsave_BAD", "3");
  Put("00000001_k/other", "4");
  SaveLocation location(Directory());
  SaveFileStore store(&location, SaveDesc_File(&location, oStringA("k"), oStringA("00000001_k")));
  EXPECT_TRUE(store.Open(kSaveOpenRequire));
  SaveRequestMap keys;
  store.ListKeys(keys);
  ASSERT_EQ(keys.Count(), 1u);
  EXPECT_NE(keys.Find(oStringA("abc")), nullptr);
  EXPECT_EQ(keys.Find(oStringA("abc"))->operation, kSaveOpNone);
  EXPECT_EQ(store.State(), kSaveStoreOpen);
}

TEST_F(SaveFolderTest, OperationsNeedAnOpenStore) {
  SaveLocation location(Directory());
  SaveFileStore store(&location, SaveDesc_File(&location, oStringA("k"), oStringA("f")));
  SaveRequestMap map;
  map.Insert(oStringA("abc"), kSaveOpRead);
  store.Read(map);
  float progress = 0.0f;
  int32_t word = 5;
  EXPECT_EQ(store.GetState(&progress), kSaveStoreFailed);
  EXPECT_EQ(progress, -1.0f);
  EXPECT_EQ(store.GetError(&word), kSaveErrorNotOpen);
  EXPECT_EQ(word, 0);
  // A failed store stays failed, even after Close and a later Open.
  store.Close();
  EXPECT_EQ(store.State(), kSaveStoreFailed);
  store.Open(kSaveOpenExisting);
  EXPECT_EQ(store.State(), kSaveStoreFailed);
}

TEST_F(SaveFolderTest, OpenModes) {
  SaveLocation location(Directory());
  const SaveDesc_File descriptor(&location, oStringA("game"), oStringA("ABCDEF01_game"));
  {
    SaveFileStore store(&location, descriptor);
    EXPECT_FALSE(store.Open(kSaveOpenRequire));
    EXPECT_EQ(store.State(), kSaveStoreFailed);
    EXPECT_EQ(store.Error(), kSaveErrorFolderMissing);
  }
  {
    // Mode 0 on a missing folder opens; the first write creates it.
    SaveFileStore store(&location, descriptor);
    EXPECT_FALSE(store.Open(kSaveOpenExisting));
    EXPECT_EQ(store.State(), kSaveStoreOpen);
    EXPECT_FALSE(Exists("ABCDEF01_game"));
    SaveRequestMap changes;
    changes.InsertData(oStringA("slot"), kSaveOpWrite, "data", 4);
    store.Apply(changes);
    EXPECT_EQ(store.State(), kSaveStoreOpen);
    EXPECT_EQ(Get("ABCDEF01_game/fsave_slot"), "data");
    store.Close();
    EXPECT_EQ(store.State(), kSaveStoreClosed);
  }
  {
    SaveFileStore store(&location, descriptor);
    EXPECT_TRUE(store.Open(kSaveOpenRequire));
    EXPECT_EQ(store.State(), kSaveStoreOpen);
  }
  {
    SaveFileStore store(&location, descriptor);
    EXPECT_TRUE(store.Open(kSaveOpenDelete));
    EXPECT_EQ(store.State(), kSaveStoreOpen);
    EXPECT_FALSE(Exists("ABCDEF01_game"));
    SaveFileStore again(&location, descriptor);
    EXPECT_FALSE(again.Open(kSaveOpenDelete));  // absent: nothing to delete
    EXPECT_EQ(again.State(), kSaveStoreOpen);
  }
  {
    Put("ABCDEF01_game", "a file where the folder should be");
    SaveFileStore store(&location, descriptor);
    EXPECT_FALSE(store.Open(kSaveOpenExisting));
    EXPECT_EQ(store.Error(), kSaveErrorFolderMissing);
  }
}

TEST_F(SaveFolderTest, EmptyFolderNameNeverMeansTheCurrentDirectory) {
  SaveLocation location(Directory());
  SaveDesc_File* descriptor = location.CreateDescriptor(oStringA("k"));
  for (int32_t mode : {kSaveOpenExisting, kSaveOpenRequire, kSaveOpenDelete}) {
    SaveFileStore* store = location.CreateStore(*descriptor);
    EXPECT_TRUE(store->Path().IsEmpty());
    EXPECT_FALSE(store->Open(mode));
    EXPECT_EQ(store->State(), kSaveStoreFailed) << mode;
    EXPECT_EQ(store->Error(), kSaveErrorFolderMissing) << mode;
    delete store;
  }
  delete descriptor;
}

TEST_F(SaveFolderTest, NewFoldersTakeGeneratedNames) {
  SaveLocation location(oStringA((folder_ + "/saves/deeper").c_str()));
  EXPECT_NE(location.NameGeneratorState(), 0u);
  const uint32_t expected = SaveLocation::NextNameState(location.NameGeneratorState());
  const SaveDesc_File descriptor(&location, oStringA("career"), oStringA());
  SaveFileStore store(&location, descriptor);
  ASSERT_TRUE(store.Open(kSaveOpenNew));
  const std::string name = oStringA::FromFormat("%08X_career", expected).Text();
  EXPECT_STREQ(store.GetDescriptor().FolderName().Text(), name.c_str());
  EXPECT_TRUE(Exists("saves/deeper/" + name));
  // The xorshift step: 13 left, 17 right, 5 left.
  EXPECT_EQ(SaveLocation::NextNameState(1u), 0x00042021u);

  // When every one of the next 105 names exists, mode 2 fails.
  uint32_t state = location.NameGeneratorState();
  for (int32_t i = 0; i < SaveLocation::kUniqueNameAttempts; ++i) {
    state = SaveLocation::NextNameState(state);
    MakeFolder("saves/deeper/" + std::string(oStringA::FromFormat("%08X_career", state).Text()));
  }
  SaveFileStore blocked(&location, descriptor);
  EXPECT_FALSE(blocked.Open(kSaveOpenNew));
  EXPECT_EQ(blocked.State(), kSaveStoreFailed);
  EXPECT_EQ(blocked.Error(), kSaveErrorNoUniqueName);
}

TEST_F(SaveFolderTest, ValuesAreWrittenReadAndDeleted) {
  SaveLocation location(Directory());
  const SaveDesc_File descriptor(&location, oStringA("p"), oStringA("00C0FFEE_p"));
  SaveFileStore store(&location, descriptor);
  store.Open(kSaveOpenExisting);
  SaveRequestMap changes;
  const std::string big(200000, 'z');  // more than one file buffer
  changes.InsertData(oStringA("big"), kSaveOpWrite, big.data(), static_cast<uint32_t>(big.size()));
  changes.InsertData(oStringA("empty"), kSaveOpWrite, nullptr, 0);
  changes.InsertData(oStringA("short"), kSaveOpWrite, "long old value", 14);
  changes.Insert(oStringA("ignored"), kSaveOpNone);
  store.Apply(changes);
  ASSERT_EQ(store.State(), kSaveStoreOpen);
  EXPECT_EQ(Get("00C0FFEE_p/fsave_empty"), "");
  EXPECT_FALSE(Exists("00C0FFEE_p/fsave_ignored"));

  // A shorter value replaces the whole file.
  SaveRequestMap shorter;
  shorter.InsertData(oStringA("short"), kSaveOpWrite, "new", 3);
  shorter.Insert(oStringA("big"), kSaveOpDelete);
  store.Apply(shorter);
  EXPECT_EQ(Get("00C0FFEE_p/fsave_short"), "new");
  EXPECT_FALSE(Exists("00C0FFEE_p/fsave_big"));
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 0u);

  SaveRequestMap reads;
  reads.Insert(oStringA("empty"), kSaveOpRead);
  reads.Insert(oStringA("short"), kSaveOpRead);
  reads.Insert(oStringA("zzz"), kSaveOpNone);
  store.Read(reads);
  ASSERT_EQ(store.State(), kSaveStoreOpen);
  EXPECT_EQ(reads.Find(oStringA("empty"))->data.Count(), 0u);
  EXPECT_EQ(Bytes(reads.Find(oStringA("short"))->data), "new");

  // A missing value fails the read; later reads are skipped.
  SaveRequestMap missing;
  missing.Insert(oStringA("absent"), kSaveOpRead);
  missing.Insert(oStringA("short"), kSaveOpRead);
  store.Read(missing);
  EXPECT_EQ(store.State(), kSaveStoreFailed);
  EXPECT_EQ(store.Error(), kSaveErrorFileOperation);
  EXPECT_EQ(missing.Find(oStringA("short"))->data.Count(), 0u);
}

TEST_F(SaveFolderTest, DeletingTheFolderTakesEverythingInIt) {
  MakeFolder("0000000A_x/sub/deeper");
  Put("0000000A_x/fsave_a", "1");
  Put("0000000A_x/sub/deeper/f", "2");
  SaveLocation location(Directory());
  SaveFileStore store(&location, SaveDesc_File(&location, oStringA("x"), oStringA("0000000A_x")));
  EXPECT_TRUE(store.Open(kSaveOpenRequire));
  EXPECT_TRUE(store.DeleteFolder());
  EXPECT_FALSE(Exists("0000000A_x"));
  EXPECT_EQ(store.State(), kSaveStoreOpen);
}

}  // namespace
