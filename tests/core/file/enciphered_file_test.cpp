#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/container_keys.h"
#include "src/core/file/enciphered_device.h"
#include "src/core/file/enciphered_file.h"
#include "src/core/file/file_notes.h"
#include "tests/core/file/file_test_support.h"
#include "tools/packwriter/container_writer.h"

namespace enciphered_test {

std::vector<uint8_t> Content(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
  return bytes;
}

// Two 2048-bit keys made once for the whole program.
ContainerKeyPair& Key(int which) {
  static ContainerKeyPair keys[2];
  static bool made = GenerateContainerKey(keys[0]) && GenerateContainerKey(keys[1]);
  EXPECT_TRUE(made);
  return keys[which];
}

class EncipheredFileTest : public file_test::TempFolderTest {
 protected:
  void SetUp() override {
    file_test::TempFolderTest::SetUp();
    ClearContainerKeys();
    ASSERT_TRUE(AddContainerKey(Key(0).publicInfoDer.data(), static_cast<uint32_t>(Key(0).publicInfoDer.size())));
  }
  void TearDown() override {
    ClearContainerKeys();
    file_test::TempFolderTest::TearDown();
  }
  oStringA Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(file_test::WritePlatformFile(Platform(name), std::string(bytes.begin(), bytes.end())));
    return Name(name);
  }
};

}  // namespace enciphered_test
using namespace enciphered_test;

TEST_F(EncipheredFileTest, ContainersOfEverySizeReadBackAtAnyPosition) {
  // m = 256: up to 243 bytes fit the key block alone; 208 bytes are inline
  // in front of a payload.
  for (size_t size : {size_t{0}, size_t{10}, size_t{243}, size_t{244}, size_t{208 + 16384}, size_t{100000}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plain = Content(size);
    std::vector<uint8_t> container;
    std::string error;
    ASSERT_TRUE(WriteContainer(plain, Key(0), ContainerOptions(), container, &error)) << error;
    oEncipheredFile file;
    ASSERT_TRUE(file.Open(Write("c.bin", container)));
    EXPECT_EQ(file.GetSize(), static_cast<int64_t>(size));
    std::vector<uint8_t> all(size + 8, 0xEE);
    EXPECT_EQ(file.ReadAt(all.data(), all.size(), 0), size);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), all.begin()));
    // Ranges: across the inline/payload boundary, mid-chunk, the last bytes
    // (from the cached last chunk), and beyond the end.
    const std::pair<uint64_t, uint64_t> ranges[] = {
        {200, 20}, {5000, 17000}, {size > 5 ? size - 5 : 0, 5}, {77, 3}, {size, 4}};
    for (const auto& [at, n] : ranges) {
      if (at > size) continue;
      std::vector<uint8_t> got(n, 0);
      const uint64_t expected = std::min<uint64_t>(n, size - at);
      ASSERT_EQ(file.ReadAt(got.data(), n, at), expected) << at;
      EXPECT_TRUE(
          std::equal(got.begin(), got.begin() + static_cast<long>(expected), plain.begin() + static_cast<long>(at)))
          << at;
    }
  }
}

TEST_F(EncipheredFileTest, BrokenContainersAreInvalid) {
  const std::vector<uint8_t> plain = Content(5000);
  struct Case {
    const char* name;
    ContainerOptions options;
    int key;
    int extraBytes;
    uint8_t signatureByte;
  };
  ContainerOptions indexAtCount;
  indexAtCount.keyIndex = 1;
  ContainerOptions sizeAboveT;
  sizeAboveT.sizeOverride = 5000 + 16;  // p rounds 4792 up to 4800: T = 5008
  ContainerOptions sizeTooSmall;
  sizeTooSmall.sizeOverride = 4992;  // not above T - 16
  ContainerOptions shortBlock;
  shortBlock.signedBytes = 20;  // recovers fewer bytes than the reader uses
  const Case cases[] = {
      {"key index equal to the count", indexAtCount, 0, 0, 'E'},
      {"size above T", sizeAboveT, 0, 0, 'E'},
      {"size not above T - 16", sizeTooSmall, 0, 0, 'E'},
      {"short recovered block", shortBlock, 0, 0, 'E'},
      {"payload not a multiple of 16", ContainerOptions(), 0, 1, 'E'},
      {"another key", ContainerOptions(), 1, 0, 'E'},
      {"wrong signature", ContainerOptions(), 0, 0, 'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> container;
    ASSERT_TRUE(WriteContainer(plain, Key(c.key), c.options, container, nullptr));
    container.resize(container.size() + static_cast<size_t>(c.extraBytes), 0);
    container[0] = c.signatureByte;
    oEncipheredFile file;
    EXPECT_FALSE(file.Open(Write("bad.bin", container)));
    EXPECT_EQ(file.GetSize(), -1);
    uint8_t byte = 0;
    EXPECT_EQ(file.ReadAt(&byte, 1, 0), 0u);
  }
  // Too short to hold the key block.
  oEncipheredFile file;
  EXPECT_FALSE(file.Open(Write("short.bin", std::vector<uint8_t>{'E', 'C', 'N', 'T', 0, 0, 1, 2})));
}

TEST_F(EncipheredFileTest, Pkcs1KeysAreReadToo) {
  ClearContainerKeys();
  ASSERT_TRUE(AddContainerKey(Key(0).pkcs1Der.data(), static_cast<uint32_t>(Key(0).pkcs1Der.size())));
  const std::vector<uint8_t> plain = Content(3000);
  std::vector<uint8_t> container;
  ASSERT_TRUE(WriteContainer(plain, Key(0), ContainerOptions(), container, nullptr));
  oEncipheredFile file;
  ASSERT_TRUE(file.Open(Write("c.bin", container)));
  std::vector<uint8_t> got(3000);
  EXPECT_EQ(file.ReadAt(got.data(), got.size(), 0), 3000u);
  EXPECT_EQ(got, plain);
}

TEST_F(EncipheredFileTest, TheMountServesPlainContent) {
  const std::vector<uint8_t> plain = Content(70000);
  std::vector<uint8_t> container;
  ASSERT_TRUE(WriteContainer(plain, Key(0), ContainerOptions(), container, nullptr));
  Write("data.bin", container);
  ASSERT_TRUE(MountEncipheredContainers());
  // The name after the mount is taken relative to the current directory.
  oFileSystem::SetCurrentDirectory(oStringA(name_.c_str()));
  const oStringA name("The:/data.bin");
  EXPECT_TRUE(oFileSystem::Exists(name));
  oFile file(name, kFileRead, nullptr, 0);
  ASSERT_TRUE(file.IsGood());
  EXPECT_EQ(file.GetSize(), plain.size());
  std::vector<uint8_t> got(plain.size());
  EXPECT_EQ(file.Read(got.data(), got.size()), static_cast<int64_t>(plain.size()));
  EXPECT_EQ(got, plain);
  file.Close();
  oFile writer(name, kFileWrite, nullptr, 0);
  EXPECT_FALSE(writer.IsGood());
}

TEST_F(EncipheredFileTest, KeyFilesLoadInOrderUntilOneIsMissing) {
  ClearContainerKeys();
  static std::vector<std::string> notes;
  notes.clear();
  SetFileNoteWriter([](const char* text) { notes.push_back(text); });
  auto der = [](int k) { return std::string(Key(k).publicInfoDer.begin(), Key(k).publicInfoDer.end()); };
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("a.der"), der(0)));
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("b.der"), der(1)));
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("d.der"), der(0)));
  const oStringA paths[] = {oStringA("a.der"), oStringA("b.der"), oStringA("missing.der"), oStringA("d.der")};
  EXPECT_EQ(LoadContainerKeys(paths, 4, oStringA(name_.c_str())), 2u);
  SetFileNoteWriter(nullptr);
  EXPECT_EQ(GetContainerKeyTable().count, 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("missing.der"), std::string::npos);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetContainerKeyTable().entries[1].der),
                        GetContainerKeyTable().entries[1].derLength),
            der(1));
  ClearContainerKeys();
  EXPECT_FALSE(MountEncipheredContainers());
}
