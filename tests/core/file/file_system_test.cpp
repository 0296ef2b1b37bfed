// The file system: mount resolution, the mount table, start-up counting,
// observers, directory trees, listings with mount points, recursive deletes
// and temporary-file commits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "tests/core/file/file_test_support.h"
#include "tests/support/memory_file_device.h"

namespace {

using file_test::ReadPlatformFile;
using file_test::TempFolderTest;
using file_test::WritePlatformFile;
using test_support::MemoryFileDevice;

// The file system started without the platform's mounts, with memory devices.
class MountTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(oFileSystem::StartUp(false)); }
  void TearDown() override { oFileSystem::ShutDown(); }

  MemoryFileDevice* Mount(const char* root) {
    MemoryFileDevice* device = new MemoryFileDevice(root);
    EXPECT_TRUE(oFileSystem::AddMount(device)) << root;
    return device;
  }
};

struct ResolveCase {
  const char* name;
  const char* mount;  // null: no device serves it
  const char* full;
};

TEST_F(MountTableTest, TheLongestMatchingMountServesAName) {
  Mount("C:\\");
  Mount("C:\\Work");
  Mount("The:/");
  Mount("\\");
  oFileSystem::SetCurrentDirectory(oStringA("C:\\Work"));
  const ResolveCase cases[] = {
      {"c:/work/a.txt", "C:\\Work", "c:\\work\\a.txt"},
      {"C:\\Workshop\\a", "C:\\", "C:\\Workshop\\a"},
      {"C:\\Work", "C:\\Work", "C:\\Work"},
      {"C:\\WORK\\", "C:\\Work", "C:\\WORK"},
      {"The:/x", "The:/", "The:\\x"},
      {"The:\\x", "The:/", "The:\\x"},
      {"data\\x", "C:\\Work", "C:\\Work\\data\\x"},
      {"..\\y", "C:\\", "C:\\y"},
      {"\\usr\\lib", "\\", "\\usr\\lib"},
      {"D:\\x", nullptr, "D:\\x"},
      {"C:\\..", nullptr, ""},
  };
  for (const ResolveCase& c : cases) {
    oStringA full;
    oFileDevice* device = oFileSystem::Resolve(oStringA(c.name), &full);
    if (c.mount == nullptr) {
      EXPECT_EQ(device, nullptr) << c.name;
    } else {
      ASSERT_NE(device, nullptr) << c.name;
      EXPECT_STREQ(device->GetRoot().Text(), c.mount) << c.name;
    }
    if (*c.full != 0) {
      EXPECT_STREQ(full.Text(), c.full) << c.name;
    }
  }
  EXPECT_EQ(oFileSystem::Resolve(oStringA(), nullptr), nullptr);
}

TEST_F(MountTableTest, NamesNoDeviceServesFailEveryOperation) {
  Mount("C:\\");
  const oStringA climbing("C:\\..");
  EXPECT_FALSE(oFileSystem::Exists(climbing));
  EXPECT_FALSE(oFileSystem::IsDirectory(climbing));
  EXPECT_EQ(oFileSystem::GetFileSize(climbing), -1);
  EXPECT_FALSE(oFileSystem::CreateDirectory(climbing));
  EXPECT_FALSE(oFileSystem::CreateDirectoryTree(climbing));
  EXPECT_FALSE(oFileSystem::DeleteFile(climbing));
  EXPECT_FALSE(oFileSystem::DeleteTree(climbing));
  EXPECT_FALSE(oFileSystem::MoveFile(climbing, oStringA("C:\\x")));
  EXPECT_FALSE(oFileSystem::CopyFile(oStringA("C:\\x"), oStringA("Q:\\x")));
  EXPECT_FALSE(oFileSystem::Exists(oStringA()));
  EXPECT_EQ(oFileSystem::FindFirst(oStringA("Q:\\")), nullptr);
  EXPECT_FALSE(oFileSystem::ExistsCString(nullptr));
}

TEST_F(MountTableTest, AddAndRemoveMounts) {
  bool firstDestroyed = false;
  MemoryFileDevice* first = new MemoryFileDevice("Saves:/", &firstDestroyed);
  ASSERT_TRUE(oFileSystem::AddMount(first));

  // A duplicate name is refused and stays the caller's.
  bool duplicateDestroyed = false;
  MemoryFileDevice duplicate("Saves:/", &duplicateDestroyed);
  EXPECT_FALSE(oFileSystem::AddMount(&duplicate));
  EXPECT_EQ(oFileSystem::Resolve(oStringA("Saves:/a"), nullptr), first);

  // A device that refuses the mount is not stored and not freed.
  MemoryFileDevice refusing("Other:/");
  refusing.acceptMount = false;
  EXPECT_FALSE(oFileSystem::AddMount(&refusing));
  EXPECT_EQ(oFileSystem::Resolve(oStringA("Other:/a"), nullptr), nullptr);

  // Removing by a device of the same root name destroys the mounted one.
  first->allowUnmount = false;
  EXPECT_FALSE(oFileSystem::RemoveMount(&duplicate));
  first->allowUnmount = true;
  EXPECT_TRUE(oFileSystem::RemoveMount(&duplicate));
  EXPECT_TRUE(firstDestroyed);
  EXPECT_FALSE(duplicateDestroyed);
  EXPECT_EQ(oFileSystem::Resolve(oStringA("Saves:/a"), nullptr), nullptr);
  EXPECT_FALSE(oFileSystem::RemoveMount(&duplicate));
  EXPECT_FALSE(oFileSystem::AddMount(nullptr));
}

TEST(FileSystemStartUpTest, StartUpIsCounted) {
  ASSERT_TRUE(oFileSystem::StartUp(false));
  bool destroyed = false;
  ASSERT_TRUE(oFileSystem::AddMount(new MemoryFileDevice("X:\\", &destroyed)));
  ASSERT_TRUE(oFileSystem::StartUp(true));  // counted only: nothing more is mounted
  EXPECT_EQ(oFileSystem::StartCount(), 2);
  EXPECT_EQ(oFileSystem::Resolve(oStringA("\\usr"), nullptr), nullptr);
  oFileSystem::ShutDown();
  EXPECT_FALSE(destroyed);
  EXPECT_NE(oFileSystem::Resolve(oStringA("X:\\a"), nullptr), nullptr);
  oFileSystem::ShutDown();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(oFileSystem::IsStarted());
  EXPECT_EQ(oFileSystem::StartCount(), 0);
  EXPECT_EQ(oFileSystem::Resolve(oStringA("X:\\a"), nullptr), nullptr);
}

class RecordingObserver : public oFileObserver {
 public:
  void OnOpenFailed(oFile* file) override { events.push_back(std::string("failed ") + file->GetName().Text()); }
  void OnOpened(oFile* file) override { events.push_back(std::string("opened ") + file->GetName().Text()); }
  void OnClosed(oFile* file) override { events.push_back(std::string("closed ") + file->GetName().Text()); }
  void OnRead(oFile*, const void*, int64_t count) override { events.push_back("read " + std::to_string(count)); }
  void OnExistsQuery(const oStringA& name, bool result) override {
    events.push_back(std::string("exists ") + name.Text() + (result ? " yes" : " no"));
  }
  std::vector<std::string> events;
};

TEST_F(MountTableTest, ObserversHearOfOpensAndExistsQueries) {
  MemoryFileDevice* device = Mount("C:\\");
  RecordingObserver observer;
  ASSERT_TRUE(oFileSystem::AddObserver(&observer));
  oFileSystem::Exists(oStringA("C:\\a"));
  oFileSystem::Exists(oStringA("Q:\\none"));  // reported also when no mount matches
  {
    oFile file(oStringA("C:\\f"), kFileRead, nullptr, 0);
    EXPECT_TRUE(file.IsOpen());
    device->failOpens = true;
    oFile missing(oStringA("C:\\g"), kFileRead, nullptr, 0);
    EXPECT_FALSE(missing.IsOpen());
  }
  oFileSystem::RemoveObserver(&observer);
  oFileSystem::Exists(oStringA("C:\\b"));
  const std::vector<std::string> expected = {"exists C:\\a yes", "exists Q:\\none no", "opened C:\\f", "failed C:\\g",
                                             "closed C:\\f"};
  EXPECT_EQ(observer.events, expected);
}

// --- With the platform's files ------------------------------------------------

using FileSystemTest = TempFolderTest;

TEST_F(FileSystemTest, StartUpMountsTheRootAndTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_TRUE(NativeGetWorkingDirectory(cwd, sizeof cwd));
  oStringA expected;
  NormalisePath(expected, oStringA(cwd));
  EXPECT_STREQ(oFileSystem::GetCurrentDirectory().Text(), expected.Text());
  ASSERT_NE(oFileSystem::GetDefaultDevice(), nullptr);
  EXPECT_NE(oFileSystem::FindMount(oStringA("\\")), nullptr);
  oStringA full;
  EXPECT_EQ(oFileSystem::Resolve(oStringA("relative\\name"), &full), oFileSystem::GetDefaultDevice());
  EXPECT_STREQ(full.Text(), expected.PlusCString("\\relative\\name").Text());
  oStringA absolute;
  MakeAbsolute(absolute, oStringA("x"));
  EXPECT_STREQ(absolute.Text(), expected.PlusCString("\\x").Text());
}

TEST_F(FileSystemTest, FileQueries) {
  ASSERT_TRUE(WritePlatformFile(Platform("f.bin"), std::string(1234, 'x')));
  EXPECT_TRUE(oFileSystem::Exists(Name("f.bin")));
  EXPECT_FALSE(oFileSystem::Exists(Name("none")));
  EXPECT_FALSE(oFileSystem::IsDirectory(Name("f.bin")));
  EXPECT_TRUE(oFileSystem::IsDirectory(oStringA(name_.c_str())));
  EXPECT_EQ(oFileSystem::GetFileSize(Name("f.bin")), 1234);
  EXPECT_EQ(oFileSystem::GetFileSize(Name("none")), -1);
  FileEntryInfo info;
  ASSERT_TRUE(oFileSystem::GetInfo(Name("f.bin"), info));
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.kind, kFileEntryFile);
  EXPECT_EQ(info.attributes, kFileAttributeNormal);
  EXPECT_GE(info.lastWrite.year, 2020);
  EXPECT_GE(info.lastWrite.month, 1);
  EXPECT_LE(info.lastWrite.month, 12);

  FileEntryInfo readOnly;
  readOnly.attributes = kFileAttributeReadOnly;
  ASSERT_TRUE(oFileSystem::SetAttributes(Name("f.bin"), readOnly));
  ASSERT_TRUE(oFileSystem::GetInfo(Name("f.bin"), info));
  EXPECT_EQ(info.attributes, kFileAttributeReadOnly);
  FileEntryInfo normal;
  normal.attributes = kFileAttributeNormal | kFileAttributeReadOnly;  // normal wins
  ASSERT_TRUE(oFileSystem::SetAttributes(Name("f.bin"), normal));
  ASSERT_TRUE(oFileSystem::GetInfo(Name("f.bin"), info));
  EXPECT_EQ(info.attributes, kFileAttributeNormal);
}

TEST_F(FileSystemTest, CreateDirectoryTree) {
  EXPECT_TRUE(oFileSystem::CreateDirectoryTree(Name("a\\b\\c")));
  EXPECT_TRUE(oFileSystem::IsDirectory(Name("a\\b\\c")));
  EXPECT_TRUE(oFileSystem::CreateDirectoryTree(Name("a\\b")));  // exists already
  // A file in the way stops the tree.
  ASSERT_TRUE(WritePlatformFile(Platform("file"), "x"));
  EXPECT_FALSE(oFileSystem::CreateDirectoryTree(Name("file")));
  EXPECT_FALSE(oFileSystem::CreateDirectoryTree(Name("file\\sub\\deeper")));
  EXPECT_FALSE(NativePathExists(Platform("file/sub").c_str()));
  EXPECT_FALSE(oFileSystem::CreateDirectoryTree(oStringA()));
  EXPECT_TRUE(oFileSystem::CreateDirectory(Name("one")));
  EXPECT_FALSE(oFileSystem::CreateDirectory(Name("two\\levels")));
}

TEST_F(FileSystemTest, MoveNeverReplacesAndCopyNeverOverwrites) {
  ASSERT_TRUE(WritePlatformFile(Platform("a"), "first"));
  ASSERT_TRUE(WritePlatformFile(Platform("b"), "second"));
  EXPECT_FALSE(oFileSystem::MoveFile(Name("a"), Name("b")));
  EXPECT_EQ(ReadPlatformFile(Platform("b")), "second");
  EXPECT_FALSE(oFileSystem::CopyFile(Name("a"), Name("b")));
  EXPECT_EQ(ReadPlatformFile(Platform("b")), "second");
  EXPECT_TRUE(oFileSystem::CopyFile(Name("a"), Name("c")));
  EXPECT_EQ(ReadPlatformFile(Platform("c")), "first");
  EXPECT_TRUE(oFileSystem::MoveFile(Name("a"), Name("d")));
  EXPECT_EQ(ReadPlatformFile(Platform("a")), "<missing>");
  EXPECT_EQ(ReadPlatformFile(Platform("d")), "first");
  EXPECT_TRUE(oFileSystem::DeleteFile(Name("d")));
  EXPECT_TRUE(oFileSystem::DeleteFile(Name("d")));  // a missing name deletes fine
}

TEST_F(FileSystemTest, MovesBetweenDevicesCopyThenDelete) {
  ASSERT_TRUE(NativeMakeDirectory(Platform("other").c_str()));
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(oStringA("Other:/"), oStringA(Platform("other").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  std::string big(300000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(WritePlatformFile(Platform("big"), big));
  EXPECT_TRUE(oFileSystem::CopyFile(Name("big"), oStringA("Other:/copy")));
  EXPECT_EQ(ReadPlatformFile(Platform("other/copy")), big);
  EXPECT_TRUE(oFileSystem::MoveFile(Name("big"), oStringA("Other:/moved")));
  EXPECT_EQ(ReadPlatformFile(Platform("other/moved")), big);
  EXPECT_FALSE(NativePathExists(Platform("big").c_str()));
  EXPECT_FALSE(oFileSystem::MoveFile(Name("none"), oStringA("Other:/x")));
}

// A copy to another device moves the data through one buffer of 128 KB:
// the target is sized first, then gets chunks of at most 131072 bytes; a
// short write ends the copy at once with a failure.
TEST_F(FileSystemTest, CopiesBetweenDevicesMoveChunksOfAtMost128KB) {
  struct Case {
    const char* name;
    size_t size;
    int64_t shortWriteAt;  // -1: every write is whole
    bool copied;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"three chunks",
       300000,
       -1,
       true,
       {"size 300000", "write 0 131072", "write 131072 131072", "write 262144 37856"}},
      {"exactly one chunk", 131072, -1, true, {"size 131072", "write 0 131072"}},
      {"one byte over", 131073, -1, true, {"size 131073", "write 0 131072", "write 131072 1"}},
      {"short second write", 300000, 1, false, {"size 300000", "write 0 131072", "write 131072 131072"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data(c.size, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    ASSERT_TRUE(WritePlatformFile(Platform("source"), data));
    auto* target = new MemoryFileDevice("Mem:/");
    target->shortWriteAt = c.shortWriteAt;
    ASSERT_TRUE(oFileSystem::AddMount(target));
    EXPECT_EQ(oFileSystem::CopyFile(Name("source"), oStringA("Mem:/copy")), c.copied);
    EXPECT_EQ(target->calls, c.calls);
    if (c.copied) {
      EXPECT_TRUE(std::string(target->Bytes().begin(), target->Bytes().end()) == data) << "the copied bytes differ";
    }
    ASSERT_TRUE(oFileSystem::RemoveMount(target));
  }
}

std::vector<std::string> ListNames(const oStringA& directory, const char* pattern, bool fold,
                                   std::vector<std::string>* mountPoints = nullptr) {
  std::vector<std::string> names;
  for (oDirectoryIterator it(directory, oStringA(pattern), fold); it.IsValid(); it.Next()) {
    const std::string name = it.GetName().Text();
    if (name == "." || name == "..") continue;
    names.push_back(name + (it.IsDirectory() ? "/" : ""));
    if (mountPoints != nullptr && it.IsMountPoint()) mountPoints->push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileSystemTest, ListingsMatchThePatternAndReportMountPointsOnce) {
  ASSERT_TRUE(WritePlatformFile(Platform("a.txt"), "a"));
  ASSERT_TRUE(WritePlatformFile(Platform("B.TXT"), "b"));
  ASSERT_TRUE(WritePlatformFile(Platform("noext"), "c"));
  ASSERT_TRUE(NativeMakeDirectory(Platform("sub").c_str()));
  ASSERT_TRUE(NativeMakeDirectory(Platform("mounted").c_str()));  // also a real directory
  ASSERT_TRUE(NativeMakeDirectory(Platform("elsewhere").c_str()));
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(Name("mounted"), oStringA(Platform("elsewhere").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(Name("virtual"), oStringA(Platform("elsewhere").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  std::vector<std::string> mountPoints;
  const std::vector<std::string> all = {"B.TXT", "a.txt", "elsewhere/", "mounted/", "noext", "sub/", "virtual/"};
  EXPECT_EQ(ListNames(oStringA(name_.c_str()), "*", false, &mountPoints), all);
  std::sort(mountPoints.begin(), mountPoints.end());
  EXPECT_EQ(mountPoints, (std::vector<std::string>{"mounted", "virtual"}));
  EXPECT_EQ(ListNames(oStringA(name_.c_str()), "*.txt", false), (std::vector<std::string>{"B.TXT", "a.txt"}));
  // "*.*" matches only names with a dot, unless folded.
  EXPECT_EQ(ListNames(oStringA(name_.c_str()), "*.*", false), (std::vector<std::string>{"B.TXT", "a.txt"}));
  EXPECT_EQ(ListNames(oStringA(name_.c_str()), "*.*", true), all);
  // A mount under a sibling whose name merely starts with the listed
  // directory's name is not reported.
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(Name("subway\\inner"), oStringA(Platform("elsewhere").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  EXPECT_EQ(ListNames(Name("sub"), "*", false), std::vector<std::string>{});
  // Mount points come after the device's own entries.
  std::vector<std::string> order;
  for (oDirectoryIterator it(oStringA(name_.c_str()), oStringA("*"), false); it.IsValid(); it.Next()) {
    order.push_back(it.GetName().Text());
  }
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(std::set<std::string>(order.end() - 2, order.end()), (std::set<std::string>{"mounted", "virtual"}));
}

TEST_F(FileSystemTest, IteratingAFileOrAMissingFolderIsImmediatelyInvalid) {
  ASSERT_TRUE(WritePlatformFile(Platform("file"), "x"));
  oDirectoryIterator onFile(Name("file"), oStringA("*"), false);
  EXPECT_FALSE(onFile.IsValid());
  EXPECT_STREQ(onFile.GetName().Text(), "");
  oDirectoryIterator missing(Name("none"), oStringA("*"), false);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_FALSE(missing.IsDirectory());
}

TEST_F(FileSystemTest, DeleteTreeRemovesEverything) {
  ASSERT_TRUE(oFileSystem::CreateDirectoryTree(Name("tree\\a\\b")));
  ASSERT_TRUE(WritePlatformFile(Platform("tree/top"), "1"));
  ASSERT_TRUE(WritePlatformFile(Platform("tree/a/mid"), "2"));
  ASSERT_TRUE(WritePlatformFile(Platform("tree/a/b/low"), "3"));
  EXPECT_TRUE(oFileSystem::DeleteTree(Name("tree")));
  EXPECT_FALSE(NativePathExists(Platform("tree").c_str()));
}

TEST_F(FileSystemTest, DeleteTreeNeverEntersAnotherDevice) {
  ASSERT_TRUE(oFileSystem::CreateDirectoryTree(Name("tree\\sub")));
  ASSERT_TRUE(WritePlatformFile(Platform("tree/sub/file"), "x"));
  ASSERT_TRUE(NativeMakeDirectory(Platform("precious").c_str()));
  ASSERT_TRUE(WritePlatformFile(Platform("precious/keep"), "keep"));
  // Mounted inside the tree without a directory of its own there...
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(Name("tree\\sub\\mount"), oStringA(Platform("precious").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  EXPECT_TRUE(oFileSystem::DeleteTree(Name("tree")));
  EXPECT_FALSE(NativePathExists(Platform("tree").c_str()));
  EXPECT_EQ(ReadPlatformFile(Platform("precious/keep")), "keep");

  // ...and over a real directory of the tree: the tree cannot go, the
  // other device's files stay.
  ASSERT_TRUE(oFileSystem::CreateDirectoryTree(Name("tree2\\over")));
  ASSERT_TRUE(WritePlatformFile(Platform("tree2/other"), "x"));
  ASSERT_TRUE(oFileSystem::AddMount(
      new oNativeFileDevice(Name("tree2\\over"), oStringA(Platform("precious").c_str()), 0, 0, 0, 0, 0, 0, 1)));
  EXPECT_FALSE(oFileSystem::DeleteTree(Name("tree2")));
  EXPECT_FALSE(NativePathExists(Platform("tree2/other").c_str()));
  EXPECT_EQ(ReadPlatformFile(Platform("precious/keep")), "keep");
}

class CollectingWalker : public DirectoryWalker {
 public:
  CollectingWalker(const oStringA& start, const char* pattern, int32_t depth, const std::string& prefix)
      : DirectoryWalker(start, oStringA(pattern), depth), prefix_(prefix) {}
  bool Visit(const oStringA& fullName) override {
    std::string name = fullName.Text();
    visited.push_back(name.substr(prefix_.size()));
    return stopAt.empty() || name.find(stopAt) == std::string::npos;
  }
  std::vector<std::string> visited;
  std::string stopAt;

 private:
  std::string prefix_;
};

TEST_F(FileSystemTest, DirectoryWalkerVisitsMatchingEntriesToTheDepthLimit) {
  ASSERT_TRUE(oFileSystem::CreateDirectoryTree(Name("w\\d1\\d2")));
  ASSERT_TRUE(WritePlatformFile(Platform("w/a.xml"), "1"));
  ASSERT_TRUE(WritePlatformFile(Platform("w/d1/b.xml"), "2"));
  ASSERT_TRUE(WritePlatformFile(Platform("w/d1/d2/c.xml"), "3"));
  ASSERT_TRUE(WritePlatformFile(Platform("w/d1/skip.txt"), "4"));
  const std::string prefix = name_ + "\\w\\";
  CollectingWalker shallow(Name("w"), "*.xml", 1, prefix);
  EXPECT_TRUE(shallow.Run());
  std::sort(shallow.visited.begin(), shallow.visited.end());
  EXPECT_EQ(shallow.visited, (std::vector<std::string>{"a.xml", "d1\\b.xml"}));
  CollectingWalker deep(Name("w"), "*", 5, prefix);
  EXPECT_TRUE(deep.Run());
  EXPECT_EQ(deep.visited.size(), 6u);
  CollectingWalker stopping(Name("w"), "*", 5, prefix);
  stopping.stopAt = "b.xml";
  EXPECT_FALSE(stopping.Run());
}

// --- Temporary files ----------------------------------------------------------

bool WriteThroughTemp(const oStringA& name, const std::string& bytes, oStringA* tempName = nullptr) {
  oFile file(name, kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, 65536);
  if (!file.IsOpen()) return false;
  if (tempName != nullptr) *tempName = file.GetName();
  return file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) && file.Close();
}

TEST_F(FileSystemTest, TemporaryNames) {
  EXPECT_TRUE(oFileSystem::IsTempName(oStringA("a.xml.tmp")));
  EXPECT_TRUE(oFileSystem::IsTempName(oStringA("a.xml.tmp123")));
  EXPECT_FALSE(oFileSystem::IsTempName(oStringA("a.tmp1x")));
  EXPECT_FALSE(oFileSystem::IsTempName(oStringA("a.xml")));
  EXPECT_STREQ(oFileSystem::FinalNameOf(oStringA("a.xml.tmp42")).Text(), "a.xml");
  EXPECT_STREQ(oFileSystem::FinalNameOf(oStringA("a.xml")).Text(), "a.xml");
  EXPECT_STREQ(oFileSystem::MakeTempName(oStringA("x\\a.xml"), false).Text(), "x\\a.xml.tmp");
  EXPECT_STREQ(oFileSystem::MakeTempName(oStringA("x\\a.xml.tmp7"), true).Text(), "x\\a.xml.tmp7");
}

TEST_F(FileSystemTest, TwoUniqueOpensOfOneNameGetDifferentTemporaryNames) {
  oFile first(Name("same"), kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, 65536);
  oFile second(Name("same"), kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, 65536);
  ASSERT_TRUE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  EXPECT_NE(first.GetName(), second.GetName());
  EXPECT_TRUE(oFileSystem::IsTempName(first.GetName()));
  EXPECT_TRUE(first.GetName().StartsWith(Name("same.tmp").Text()));
  first.Close();
  second.Close();
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
}

TEST_F(FileSystemTest, TheOldFileSurvivesAnInterruptedWrite) {
  ASSERT_TRUE(WritePlatformFile(Platform("options"), "old contents"));
  oStringA tempName;
  ASSERT_TRUE(WriteThroughTemp(Name("options"), "new contents", &tempName));
  // Not committed yet (as after a crash): the final file is untouched.
  EXPECT_EQ(ReadPlatformFile(Platform("options")), "old contents");
  EXPECT_TRUE(oFileSystem::Exists(tempName));
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(ReadPlatformFile(Platform("options")), "new contents");
  EXPECT_FALSE(oFileSystem::Exists(tempName));
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 0u);
}

TEST_F(FileSystemTest, AFailedCommitKeepsTheOldFileAndMovesTheOthers) {
  ASSERT_TRUE(WritePlatformFile(Platform("first"), "old first"));
  oStringA firstTemp;
  ASSERT_TRUE(WriteThroughTemp(Name("first"), "new first", &firstTemp));
  ASSERT_TRUE(WriteThroughTemp(Name("second"), "new second"));
  ASSERT_TRUE(oFileSystem::DeleteFile(firstTemp));  // the first cannot be moved
  EXPECT_FALSE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(ReadPlatformFile(Platform("first")), "old first");
  EXPECT_EQ(ReadPlatformFile(Platform("second")), "new second");
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 0u);
}

// A commit takes the closed temporary files of every thread, but never one
// still open for writing: that one stays listed, and a later commit after
// its close publishes the whole file.
TEST_F(FileSystemTest, ACommitTakesEveryThreadsClosedFilesButNoneStillBeingWritten) {
  ASSERT_TRUE(WritePlatformFile(Platform("theirs"), "old theirs"));
  ASSERT_TRUE(WritePlatformFile(Platform("growing"), "old growing"));
  ASSERT_TRUE(WriteThroughTemp(Name("mine"), "new mine"));
  oFile growing(Name("growing"), kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, 65536);
  ASSERT_TRUE(growing.IsOpen());
  const oStringA growingTemp = growing.GetName();
  ASSERT_EQ(growing.Write("first half, ", 12), 12);
  ASSERT_TRUE(growing.Flush());  // on the disk, but not complete

  bool written = false;
  bool committed = false;
  std::thread([&] {
    written = WriteThroughTemp(Name("theirs"), "new theirs");
    committed = oFileSystem::CommitTempFiles();
  }).join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(committed);
  EXPECT_EQ(ReadPlatformFile(Platform("mine")), "new mine") << "another thread's commit takes this thread's file";
  EXPECT_EQ(ReadPlatformFile(Platform("theirs")), "new theirs");
  EXPECT_EQ(ReadPlatformFile(Platform("growing")), "old growing") << "half-written data was published";
  EXPECT_TRUE(oFileSystem::Exists(growingTemp));
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 1u);

  // Still open: a commit on the writing thread leaves it listed as well.
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 1u);

  ASSERT_EQ(growing.Write("second half", 11), 11);
  ASSERT_TRUE(growing.Close());
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(ReadPlatformFile(Platform("growing")), "first half, second half");
  EXPECT_FALSE(oFileSystem::Exists(growingTemp));
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 0u);
}

// A writer that goes away without a successful close (here: never opened,
// as its folder is missing) no longer holds its entry back.
TEST_F(FileSystemTest, ADestroyedWriterReleasesItsEntry) {
  {
    oFile lost(Name("missing\\folder\\f"), kFileWrite | kFileTruncate | kFileTempName, nullptr, 65536);
    EXPECT_FALSE(lost.IsOpen());
    EXPECT_EQ(oFileSystem::PendingTempFileCount(), 1u);
  }
  // The move of a file that was never written fails, and the entry goes.
  EXPECT_FALSE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(oFileSystem::PendingTempFileCount(), 0u);
}

}  // namespace
