// The native device: platform names, the case-insensitive fallback, UTF-8
// listings, symbolic links, its queries and the named-folder mounts.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "tests/core/file/file_test_support.h"

namespace {

using file_test::ReadPlatformFile;
using file_test::TempFolderTest;
using file_test::WritePlatformFile;

using NativeDeviceTest = TempFolderTest;

// Reads through the file system rather than straight from the platform, so the mapping of names is
// exercised too. A failure comes back as a marker text, so a failed comparison shows whether the
// open or the read went wrong.
std::string ReadWhole(const oStringA& name) {
  oFile file(name, kFileRead, nullptr, 65536);
  if (!file.IsOpen()) return "<not open>";
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  // An empty file skips the read and gives an empty string. Both an error of -1 and a partial
  // count differ from the size and end as "<short>".
  if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return "<short>";
  return bytes;
}

TEST_F(NativeDeviceTest, NamesAreFoundWithoutRegardToCase) {
  ASSERT_TRUE(NativeMakeDirectory(Platform("Data").c_str()));
  ASSERT_TRUE(NativeMakeDirectory(Platform("Data/Sub").c_str()));
  ASSERT_TRUE(WritePlatformFile(Platform("Data/Sub/File.TXT"), "authored"));
  // The folders and file are stored as Data/Sub/File.TXT, so each component has to be matched by
  // itself. The next name also shows that forward slashes separate components as well as
  // backslashes.
  EXPECT_TRUE(oFileSystem::Exists(Name("data\\sub\\file.txt")));
  EXPECT_TRUE(oFileSystem::Exists(Name("DATA/SUB/FILE.txt")));
  EXPECT_EQ(ReadWhole(Name("data\\SUB\\file.txt")), "authored");
  EXPECT_FALSE(oFileSystem::Exists(Name("data\\sub\\other.txt")));

  // A new file goes into the existing folders, under the name as given.
  {
    // The inner block destroys the file object before the platform read below, so that check sees
    // what is in the file once it has been closed.
    oFile file(Name("data\\sub\\New.txt"), kFileWrite | kFileTruncate, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(file.Write("n", 1), 1);
  }
  EXPECT_EQ(ReadPlatformFile(Platform("Data/Sub/New.txt")), "n");

  // The exact name wins when both exist.
  ASSERT_TRUE(WritePlatformFile(Platform("Data/Sub/file.txt"), "exact"));
  // Two names that differ only by case now stand side by side, which needs a platform folder that
  // tells case apart. On one that does not, the write above would have replaced the bytes of
  // File.TXT and the second read would give "exact" too.
  EXPECT_EQ(ReadWhole(Name("Data\\Sub\\file.txt")), "exact");
  EXPECT_EQ(ReadWhole(Name("Data\\Sub\\File.TXT")), "authored");

  oStringA platform;
  // The first call is needed only for the device and passes no place for the full name. The second
  // asks for the folder's full name, which GetPlatformPath then turns from "DATA\sub" into the
  // spelling on disk, Data/Sub.
  oFileDevice* device = oFileSystem::Resolve(Name("DATA\\sub\\file.TXT"), nullptr);
  ASSERT_NE(device, nullptr);
  oStringA full;
  oFileSystem::Resolve(Name("DATA\\sub"), &full);
  ASSERT_TRUE(device->GetPlatformPath(platform, full));
  EXPECT_EQ(std::string(platform.Text()), Platform("Data/Sub"));
}

TEST_F(NativeDeviceTest, MappingKeepsComponentsBelowAMissingOne) {
  ASSERT_TRUE(NativeMakeDirectory(Platform("Top").c_str()));
  const oStringA root((folder_ + "/").c_str());
  // "top" is found on disk as "Top". "missing" matches nothing, so it and everything after it keep
  // the caller's spelling, which is what lets new files and folders be named.
  EXPECT_EQ(std::string(MapPlatformPathNoCase(root, "top\\missing\\Deeper").Text()), Platform("Top/missing/Deeper"));
  // With no components to map, the root comes back unchanged, its closing slash included.
  EXPECT_EQ(std::string(MapPlatformPathNoCase(root, "").Text()), folder_ + "/");
  // Leading separators are skipped and add no empty components to the result.
  EXPECT_EQ(std::string(MapPlatformPathNoCase(root, "\\\\top").Text()), Platform("Top"));
}

TEST_F(NativeDeviceTest, ListingsKeepUtf8NamesWhole) {
  // The first literal is split because a hex escape takes every hex digit that follows: joined up,
  // the "e" of "e.txt" would become part of \x9F.
  const std::vector<std::string> names = {
      "gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "\xE6\x97\xA5\xE6\x9C\xAC.xml", "\xF0\x9F\x9A\x80"};
  for (const std::string& name : names) ASSERT_TRUE(WritePlatformFile(Platform(name), "x"));
  std::vector<std::string> listed;
  for (oDirectoryIterator it(oStringA(name_.c_str()), oStringA("*"), false); it.IsValid(); it.Next()) {
    const std::string name = it.GetName().Text();
    if (name != "." && name != "..") listed.push_back(name);
  }
  // Directory order is not fixed, so both lists are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // The listed names open the files.
  for (const std::string& name : names) EXPECT_EQ(ReadWhole(Name(name)), "x") << name;
}

TEST_F(NativeDeviceTest, RecursiveDeletesDoNotFollowSymbolicLinks) {
  ASSERT_TRUE(NativeMakeDirectory(Platform("outside").c_str()));
  ASSERT_TRUE(WritePlatformFile(Platform("outside/keep"), "keep"));
  ASSERT_TRUE(NativeMakeDirectory(Platform("tree").c_str()));
  ASSERT_EQ(symlink(Platform("outside").c_str(), Platform("tree/link").c_str()), 0);
  // The link itself must go while its target stays. If the delete went through tree/link, "keep"
  // would be removed and the last check would read "<missing>".
  EXPECT_TRUE(oFileSystem::DeleteTree(Name("tree")));
  EXPECT_FALSE(NativePathExists(Platform("tree").c_str()));
  EXPECT_EQ(ReadPlatformFile(Platform("outside/keep")), "keep");
}

TEST_F(NativeDeviceTest, MissingAndUnreadableFilesAreFailures) {
  oFile missing(Name("none"), kFileRead, nullptr, 65536);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.IsGood());
  char byte;
  EXPECT_EQ(missing.Read(&byte, 1), -1);
  oFile folder(oStringA(name_.c_str()), kFileRead, nullptr, 65536);  // a directory is not a file
  EXPECT_FALSE(folder.IsOpen());
  FileEntryInfo info;
  EXPECT_FALSE(oFileSystem::GetInfo(Name("none"), info));
  EXPECT_FALSE(info.valid);
  // The root user can read a file whatever its permission bits say, so the locked case proves
  // something only for other users.
  if (geteuid() != 0) {
    ASSERT_TRUE(WritePlatformFile(Platform("locked"), "secret"));
    ASSERT_EQ(chmod(Platform("locked").c_str(), 0), 0);
    oFile locked(Name("locked"), kFileRead, nullptr, 65536);
    EXPECT_FALSE(locked.IsOpen());
  }
}

TEST_F(NativeDeviceTest, CreateNewRefusesAnExistingName) {
  ASSERT_TRUE(WritePlatformFile(Platform("taken"), "old"));
  oStringA full;
  oFileDevice* device = oFileSystem::Resolve(Name("taken"), &full);
  ASSERT_NE(device, nullptr);
  uint32_t flags = kFileWrite | kFileTruncate | kFileCreateNew;
  uint64_t baseOffset = 0;
  oFileDevice* serving = device;
  // A handle of 0 means the open failed. The flags also ask for truncation, so the check that
  // "old" is still there shows the refusal comes before the contents are touched.
  EXPECT_EQ(device->Open(full, flags, baseOffset, nullptr, serving), 0u);
  EXPECT_EQ(ReadPlatformFile(Platform("taken")), "old");
  oFileSystem::Resolve(Name("free"), &full);
  const oFileHandle handle = device->Open(full, flags, baseOffset, nullptr, serving);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(serving, device);
  // This handle was opened on the device directly and no oFile owns it, so the test has to close
  // it.
  EXPECT_TRUE(device->Close(handle));
  EXPECT_TRUE(NativePathExists(Platform("free").c_str()));
}

TEST_F(NativeDeviceTest, DeviceQueriesAndSpace) {
  // Both devices here are built by hand and not mounted in the file system, so their queries are
  // tested alone. The numbers in the second one differ where possible, so the getters can be told
  // apart: 2 is the second word and the last argument, 3, is the job thread.
  oNativeFileDevice plain(oStringA("A:/"), oStringA(folder_.c_str()), 0, 0, 0, 0, 0, 0, 1);
  EXPECT_FALSE(plain.QueryStatus());
  EXPECT_EQ(plain.QueryHandle(5), -1);
  EXPECT_TRUE(plain.RootQueryFirst());
  EXPECT_TRUE(plain.RootQuerySecond());
  EXPECT_TRUE(plain.CanUnmount());
  EXPECT_NE(plain.QueryFlagged(), nullptr);
  oNativeFileDevice flagged(oStringA("B:/"), oStringA(folder_.c_str()), 1, 1, 1, 9, 2, 1, 3);
  EXPECT_TRUE(flagged.QueryStatus());
  EXPECT_EQ(flagged.QueryFlagged(), nullptr);
  EXPECT_EQ(flagged.GetFirstWord(), 1);
  EXPECT_EQ(flagged.GetSecondWord(), 2);
  EXPECT_EQ(flagged.GetJobThread(), 3);

  // The platform root is prepared at mount.
  oStringA platform;
  // Until OnMount has run, the device cannot give a platform path. Afterwards "A:\x\y" maps to x/y
  // below the folder, though neither exists, while a name under another root, "Q:", is still
  // refused.
  EXPECT_FALSE(plain.GetPlatformPath(platform, oStringA("A:\\x")));
  ASSERT_TRUE(plain.OnMount());
  ASSERT_TRUE(plain.GetPlatformPath(platform, oStringA("A:\\x\\y")));
  EXPECT_EQ(std::string(platform.Text()), folder_ + "/x/y");
  EXPECT_FALSE(plain.GetPlatformPath(platform, oStringA("Q:\\x")));
  EXPECT_GT(plain.GetFreeSpace(oStringA("A:\\")), 0);
  EXPECT_GT(plain.GetUsedSpace(oStringA("A:\\")), 0);
}

// --- Named folders ----------------------------------------------------------

std::string gKnownFolderBase;

// The enum value is the index into the names, so their order must follow KnownFolder. The lookup
// is a plain function pointer and carries no state, which is why the base folder is a global set
// by the fixture.
bool TestKnownFolders(KnownFolder folder, oStringA& path) {
  static const char* const kNames[] = {"local", "roaming", "pictures", "saved"};
  path = (gKnownFolderBase + "/" + kNames[static_cast<int>(folder)]).c_str();
  return true;
}

class NamedFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    gKnownFolderBase = folder_;
    SetKnownFolderLookup(&TestKnownFolders);
  }
  void TearDown() override {
    // The lookup is shared by the whole process. Left in place, it would answer in later tests,
    // such as the one that expects the folders to follow the environment.
    SetKnownFolderLookup(nullptr);
    TempFolderTest::TearDown();
  }
};

TEST_F(NamedFolderTest, FoldersComeFromTheLookup) {
  oStringA path;
  ASSERT_TRUE(GetAppDataFolder(path, true));
  // The lookup returns its paths without a closing slash, so the slash expected here is added by
  // the getter.
  EXPECT_EQ(std::string(path.Text()), folder_ + "/local/");
  ASSERT_TRUE(GetAppDataFolder(path, false));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/roaming/");
  ASSERT_TRUE(GetPicturesFolder(path));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/pictures/");
  ASSERT_TRUE(GetSavedGamesFolder(path));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/saved/");
}

TEST_F(NamedFolderTest, MountingANamedFolderCreatesAndServesIt) {
  // None of saved, Game or Profiles exists yet, so the mount has to create the whole chain. The
  // "." and the closing separator drop out of the mount name, which is then found as "\Saves".
  ASSERT_TRUE(MountNamedFolder(oStringA("\\Saves\\.\\"), KnownFolder::kSavedGames, oStringA("Game\\Profiles")));
  EXPECT_TRUE(NativePathExists(Platform("saved/Game/Profiles").c_str()));
  ASSERT_NE(oFileSystem::FindMount(oStringA("\\Saves")), nullptr);
  {
    oFile file(oStringA("\\Saves\\slot.dat"), kFileWrite | kFileTruncate, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(file.Write("save", 4), 4);
  }
  EXPECT_EQ(ReadPlatformFile(Platform("saved/Game/Profiles/slot.dat")), "save");

  // Mounting the name again replaces the mount.
  ASSERT_TRUE(MountNamedFolder(oStringA("\\saves"), KnownFolder::kPictures, oStringA()));
  ASSERT_NE(oFileSystem::FindMount(oStringA("\\Saves")), nullptr);
  EXPECT_STREQ(oFileSystem::FindMount(oStringA("\\Saves"))->GetRoot().Text(), "\\saves");
  ASSERT_TRUE(WritePlatformFile(Platform("pictures/shot.png"), "png"));
  EXPECT_TRUE(oFileSystem::Exists(oStringA("\\saves\\shot.png")));
  EXPECT_FALSE(oFileSystem::Exists(oStringA("\\saves\\slot.dat")));
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
 public:
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Runs when the test body ends, even if a fatal assertion returns early. A variable that was not
  // set before is removed, not left as an empty text.
  ~EnvironmentOverride() {
    for (const Saved& saved : saved_) {
      if (saved.wasSet) {
        setenv(saved.name.c_str(), saved.value.c_str(), 1);
      } else {
        unsetenv(saved.name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    bool wasSet;
    std::string value;
  };
  // Only the first call for a name records anything. XDG_CONFIG_HOME is set twice in the test
  // below, and a second record would hold the test's own value in place of the original.
  void Remember(const char* name) {
    for (const Saved& saved : saved_) {
      if (saved.name == name) return;
    }
    const char* old = getenv(name);
    // The old value is copied because the pointer from getenv may no longer be valid once the
    // environment changes.
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
  }
  std::vector<Saved> saved_;
};

TEST_F(TempFolderTest, KnownFoldersFollowTheXdgVariables) {
  // Only this process's environment changes; nothing under the real home is
  // touched.
  EnvironmentOverride environment;
  // Set variables win and the unset ones fall back to folders below HOME: .config for roaming data
  // and Pictures for pictures. Saved games have no variable of their own here and follow the data
  // folder.
  environment.Set("XDG_DATA_HOME", (folder_ + "/data").c_str());
  environment.Set("HOME", folder_.c_str());
  environment.Set("XDG_CONFIG_HOME", nullptr);
  environment.Set("XDG_PICTURES_DIR", nullptr);
  oStringA path;
  EXPECT_TRUE(GetAppDataFolder(path, true));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/data/");
  EXPECT_TRUE(GetAppDataFolder(path, false));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/.config/");
  EXPECT_TRUE(GetPicturesFolder(path));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/Pictures/");
  EXPECT_TRUE(GetSavedGamesFolder(path));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/data/Saved Games/");
  // A relative variable is not a folder.
  environment.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_TRUE(GetAppDataFolder(path, false));
  EXPECT_EQ(std::string(path.Text()), folder_ + "/.config/");
  // With neither the variable nor HOME there is nothing to build a path from, so the getter
  // reports failure.
  environment.Set("XDG_DATA_HOME", nullptr);
  environment.Set("HOME", nullptr);
  EXPECT_FALSE(GetAppDataFolder(path, true));
}

}  // namespace
