// oFile: buffered and direct reads, writes, seeks, window mode, failures and
// temporary-name writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "tests/core/file/file_test_support.h"
#include "tests/support/memory_file_device.h"

namespace {

using file_test::ReadPlatformFile;
using file_test::TempFolderTest;
using file_test::WritePlatformFile;
using test_support::MemoryFileDevice;

using BufferedFileTest = TempFolderTest;

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
  return bytes;
}

class CountingObserver : public oFileObserver {
 public:
  void OnOpenFailed(oFile*) override {}
  void OnOpened(oFile*) override {}
  void OnClosed(oFile*) override {}
  void OnRead(oFile*, const void*, int64_t count) override { directReads.push_back(count); }
  void OnExistsQuery(const oStringA&, bool) override {}
  std::vector<int64_t> directReads;
};

TEST_F(BufferedFileTest, WrittenBytesAreReadBackFromAReadWriteFile) {
  oFile file(Name("rw"), kFileRead | kFileWrite, nullptr, 65536);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write("0123456789", 10), 10);
  ASSERT_EQ(file.Seek(0, kFileSeekBegin), 0);
  char back[11] = {};
  EXPECT_EQ(file.Read(back, 10), 10);
  EXPECT_STREQ(back, "0123456789");
  EXPECT_EQ(file.GetSize(), 10u);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadPlatformFile(Platform("rw")), "0123456789");
}

TEST_F(BufferedFileTest, ReadsStopAtTheEnd) {
  const std::string bytes = Pattern(1000);
  ASSERT_TRUE(WritePlatformFile(Platform("f"), bytes));
  oFile file(Name("f"), kFileRead, nullptr, 65536);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Seek(980, kFileSeekBegin), 980);
  char buffer[100];
  EXPECT_EQ(file.Read(buffer, 100), 20);
  EXPECT_EQ(std::memcmp(buffer, bytes.data() + 980, 20), 0);
  EXPECT_EQ(file.Read(buffer, 100), 0);
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_TRUE(file.IsGood());
}

TEST_F(BufferedFileTest, SeekRules) {
  ASSERT_TRUE(WritePlatformFile(Platform("f"), Pattern(500)));
  oFile file(Name("f"), kFileRead, nullptr, 65536);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Seek(0, kFileSeekEnd), -1);  // the target equals the size
  EXPECT_EQ(file.Seek(-1, kFileSeekEnd), 499);
  EXPECT_EQ(file.Seek(-10, kFileSeekCurrent), 489);
  EXPECT_EQ(file.Seek(-1000, kFileSeekCurrent), -1);
  EXPECT_EQ(file.GetPosition(), 489u);
  EXPECT_EQ(file.Seek(600, kFileSeekBegin), -1);
  // A file opened for writing may seek past its end.
  oFile writer(Name("w"), kFileWrite | kFileTruncate, nullptr, 65536);
  EXPECT_EQ(writer.Seek(100, kFileSeekBegin), 100);
}

TEST_F(BufferedFileTest, ScatteredReadsMatchTheFile) {
  const std::string bytes = Pattern(300000);
  ASSERT_TRUE(WritePlatformFile(Platform("big"), bytes));
  for (uint32_t flags : {uint32_t{kFileRead}, uint32_t{kFileRead | kFileUnbuffered}}) {
    oFile file(Name("big"), flags, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    const uint64_t positions[] = {0, 65535, 65536, 131000, 299990, 12345, 196607};
    const uint64_t counts[] = {1, 2, 70000, 100, 50, 65536, 3};
    std::vector<char> buffer(70000);
    for (size_t i = 0; i < 7; ++i) {
      ASSERT_EQ(file.Seek(static_cast<int64_t>(positions[i]), kFileSeekBegin), static_cast<int64_t>(positions[i]));
      const uint64_t expected = std::min<uint64_t>(counts[i], bytes.size() - positions[i]);
      ASSERT_EQ(file.Read(buffer.data(), counts[i]), static_cast<int64_t>(expected)) << positions[i];
      EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + positions[i], expected), 0) << positions[i];
      EXPECT_EQ(file.GetPosition(), positions[i] + expected);
    }
  }
}

TEST_F(BufferedFileTest, ReadsLargerThanTheBufferGoStraightToTheDevice) {
  const std::string bytes = Pattern(300 * 1024);
  ASSERT_TRUE(WritePlatformFile(Platform("big"), bytes));
  CountingObserver observer;
  ASSERT_TRUE(oFileSystem::AddObserver(&observer));
  oFile file(Name("big"), kFileRead, nullptr, 65536);
  std::vector<char> buffer(200 * 1024);
  EXPECT_EQ(file.Read(buffer.data(), buffer.size()), static_cast<int64_t>(buffer.size()));
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), buffer.size()), 0);
  EXPECT_EQ(file.Read(buffer.data(), 1000), 1000);  // through the buffer: not a direct read
  oFileSystem::RemoveObserver(&observer);
  EXPECT_EQ(observer.directReads, (std::vector<int64_t>{200 * 1024}));
}

TEST_F(BufferedFileTest, WritesKeepTheirOrder) {
  const std::string big = Pattern(100000);
  {
    oFile file(Name("out"), kFileWrite | kFileTruncate, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("head", 4), 4);
    EXPECT_EQ(file.Write(big.data(), big.size()), static_cast<int64_t>(big.size()));  // bypasses the buffer
    EXPECT_EQ(file.Write("tail", 4), 4);
    EXPECT_EQ(file.Seek(200000, kFileSeekBegin), 200000);  // pending data stays until a write elsewhere
    EXPECT_EQ(file.Write("far", 3), 3);
    EXPECT_EQ(file.GetSize(), 100008u);  // the device's size: "far" is still buffered
    EXPECT_TRUE(file.Flush());
    EXPECT_EQ(file.GetSize(), 200003u);
    EXPECT_TRUE(file.Close());
  }
  const std::string written = ReadPlatformFile(Platform("out"));
  ASSERT_EQ(written.size(), 200003u);
  EXPECT_EQ(written.substr(0, 4), "head");
  EXPECT_EQ(written.substr(4, big.size()), big);
  EXPECT_EQ(written.substr(100004, 4), "tail");
  EXPECT_EQ(written.substr(100008, 10), std::string(10, '\0'));
  EXPECT_EQ(written.substr(200000), "far");
}

TEST_F(BufferedFileTest, KeepContentsAndAppendingWrites) {
  ASSERT_TRUE(WritePlatformFile(Platform("keep"), "0123456789"));
  {
    oFile file(Name("keep"), kFileRead | kFileWrite | kFileTruncate | kFileKeepContents, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFlags() & kFileTruncate, 0u);
    EXPECT_EQ(file.Seek(4, kFileSeekBegin), 4);
    EXPECT_EQ(file.Write("ab", 2), 2);
  }
  EXPECT_EQ(ReadPlatformFile(Platform("keep")), "0123ab6789");
  {
    oFile file(Name("keep"), kFileWrite, nullptr, 65536);  // write without truncation keeps the data
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("X", 1), 1);
  }
  EXPECT_EQ(ReadPlatformFile(Platform("keep")), "X123ab6789");
}

TEST_F(BufferedFileTest, WrongDirectionsAndUnservedNamesFail) {
  ASSERT_TRUE(WritePlatformFile(Platform("f"), "data"));
  oFile reader(Name("f"), kFileRead, nullptr, 65536);
  EXPECT_EQ(reader.Write("x", 1), -1);
  oFile writer(Name("g"), kFileWrite | kFileTruncate, nullptr, 65536);
  char c;
  EXPECT_EQ(writer.Read(&c, 1), -1);
  oFile unserved(oStringA("Nowhere:/x"), kFileRead, nullptr, 65536);
  EXPECT_FALSE(unserved.IsOpen());
  EXPECT_FALSE(unserved.IsGood());
  EXPECT_EQ(unserved.Read(&c, 1), -1);
  EXPECT_EQ(unserved.Seek(0, kFileSeekBegin), -1);
  EXPECT_FALSE(unserved.Close());
}

TEST_F(BufferedFileTest, DeferredOpen) {
  ASSERT_TRUE(WritePlatformFile(Platform("f"), "data"));
  oFile file(Name("f"), kFileRead | kFileDeferredOpen, nullptr, 65536);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.IsGood());
  EXPECT_TRUE(file.Open());
  EXPECT_TRUE(file.Open());
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "data");
}

TEST_F(BufferedFileTest, WindowModeExposesARange) {
  const std::string bytes = Pattern(1000);
  ASSERT_TRUE(WritePlatformFile(Platform("f"), bytes));
  for (uint64_t bufferSize : {uint64_t{65536}, uint64_t{0}}) {
    oFile file(Name("f"), kFileRead | kFileWindow | kFileDeferredOpen, nullptr, bufferSize);
    file.SetWindow(100, 50);
    ASSERT_TRUE(file.Open());
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 50);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 100, 50), 0);
    EXPECT_EQ(file.Seek(-5, kFileSeekEnd), 45);
    EXPECT_EQ(file.Read(buffer, 100), 5);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 145, 5), 0);
    EXPECT_EQ(file.Seek(50, kFileSeekBegin), -1);
  }
}

TEST_F(BufferedFileTest, UnbufferedFilesReadDirectlyAndSeekTheDevice) {
  const std::string bytes = Pattern(5000);
  ASSERT_TRUE(WritePlatformFile(Platform("f"), bytes));
  oFile file(Name("f"), kFileRead, nullptr, 0);
  ASSERT_TRUE(file.IsOpen());
  char buffer[10];
  EXPECT_EQ(file.Seek(4000, kFileSeekBegin), 4000);
  EXPECT_EQ(file.Read(buffer, 10), 10);
  EXPECT_EQ(std::memcmp(buffer, bytes.data() + 4000, 10), 0);
  EXPECT_EQ(file.Seek(-20, kFileSeekCurrent), 3990);
  EXPECT_EQ(file.Read(buffer, 10), 10);
  EXPECT_EQ(std::memcmp(buffer, bytes.data() + 3990, 10), 0);
  EXPECT_EQ(file.Seek(0, kFileSeekEnd), 5000);
  EXPECT_EQ(file.Read(buffer, 10), 0);
}

TEST_F(BufferedFileTest, AFailedDeviceReadLeavesTheFileBad) {
  MemoryFileDevice* device = new MemoryFileDevice("Fake:/");
  const std::vector<char> contents(200000, 'x');
  device->SetBytes(contents.data(), contents.size());
  ASSERT_TRUE(oFileSystem::AddMount(device));
  oFile file(oStringA("Fake:/x"), kFileRead, nullptr, 65536);
  ASSERT_TRUE(file.IsOpen());
  device->failReads = true;
  char buffer[16];
  EXPECT_EQ(file.Read(buffer, 16), -1);
  EXPECT_FALSE(file.IsGood());
  std::vector<char> large(100000);
  EXPECT_EQ(file.Read(large.data(), large.size()), -1);
  EXPECT_FALSE(file.Close());
}

TEST_F(BufferedFileTest, TemporaryWritesBecomeFinalOnlyAtTheCommit) {
  {
    oFile file(Name("settings.xml"), kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    const std::string name = file.GetName().Text();
    const std::string prefix = name_ + "\\settings.xml.tmp";
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    EXPECT_GT(name.size(), prefix.size());
    EXPECT_EQ(name.find_first_not_of("0123456789", prefix.size()), std::string::npos);
    ASSERT_EQ(file.Write("<a />", 5), 5);
    // A flush puts the bytes on the disk before any commit.
    EXPECT_TRUE(file.Flush());
    EXPECT_EQ(ReadPlatformFile(folder_ + "/" + name.substr(name_.size() + 1)), "<a />");
    EXPECT_TRUE(file.Close());
  }
  EXPECT_FALSE(oFileSystem::Exists(Name("settings.xml")));
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(ReadPlatformFile(Platform("settings.xml")), "<a />");

  // The plain temporary name.
  {
    oFile file(Name("plain"), kFileWrite | kFileTruncate | kFileTempName, nullptr, 65536);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_STREQ(file.GetName().Text(), Name("plain.tmp").Text());
    ASSERT_EQ(file.Write("p", 1), 1);
  }
  EXPECT_TRUE(oFileSystem::CommitTempFiles());
  EXPECT_EQ(ReadPlatformFile(Platform("plain")), "p");
  EXPECT_FALSE(NativePathExists(Platform("plain.tmp").c_str()));
}

}  // namespace
