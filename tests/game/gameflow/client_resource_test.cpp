// Client resources from the server's files: which requests are answered,
// the info with the Keccak digest, and the chunks handed out one at a time.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/gameflow/client_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/text/keccak_hash.h"

namespace {

class ClientResources : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oFileSystem::StartUp(true));
    char pattern[] = "/tmp/client_resource_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    root_ += "/";
    for (const char* folder :
         {"Win32", "Win32/Server", "Win32/Server/ClientResource", "Win32/Server/ClientResource/sub"}) {
      ASSERT_EQ(mkdir((root_ + folder).c_str(), 0700), 0);
    }
  }
  void TearDown() override {
    std::system(("rm -rf '" + root_ + "'").c_str());
    oFileSystem::ShutDown();
  }
  // A file of n bytes (a pattern with zero bytes in it) under the folder.
  std::vector<uint8_t> MakeFile(const std::string& name, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    FILE* f = std::fopen((root_ + "Win32/Server/ClientResource/" + name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      if (n != 0) std::fwrite(bytes.data(), 1, n, f);
      std::fclose(f);
    }
    return bytes;
  }
  oStringA Root() const { return oStringA(root_.c_str()); }
  std::string root_;
};

TEST_F(ClientResources, FilesComeAsAnInfoAndChunksOfAtMost512BytesInOrder) {
  struct Case {
    size_t size;
    std::vector<uint64_t> offsets;
    size_t lastBytes;
  };
  const Case cases[] = {{1024, {0, 512}, 512}, {1025, {0, 512, 1024}, 1}, {0, {}, 0}, {7, {0}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "sub/file" + std::to_string(c.size) + ".bin";
    const std::vector<uint8_t> bytes = MakeFile(name, c.size);
    ClientResourceServer server;
    ASSERT_TRUE(server.Begin(Root(), oStringA("Win32/"), oStringA(name.c_str()), true, true));
    ClientResourceServer::Info info;
    ASSERT_TRUE(server.TakeInfo(&info));
    EXPECT_STREQ(info.name.Text(), name.c_str());
    EXPECT_EQ(info.size, c.size);
    EXPECT_STREQ(info.digest.Text(), KeccakHash::HexOf(bytes.data(), bytes.size()).Text());
    EXPECT_FALSE(server.TakeInfo(&info));
    std::vector<uint64_t> offsets;
    std::vector<uint8_t> joined;
    ClientResourceServer::Chunk chunk;
    size_t last = 0;
    while (server.NextChunk(&chunk)) {
      offsets.push_back(chunk.offset);
      last = static_cast<size_t>(chunk.data.Length());
      joined.insert(joined.end(), chunk.data.Text(), chunk.data.Text() + chunk.data.Length());
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(last, c.lastBytes);
    EXPECT_EQ(joined, bytes);
    EXPECT_TRUE(server.Done());
  }
}

TEST_F(ClientResources, OnlyTheWantedPartsAreAnswered) {
  MakeFile("a.bin", 600);
  ClientResourceServer server;
  ClientResourceServer::Info info;
  ClientResourceServer::Chunk chunk;
  EXPECT_FALSE(server.Begin(Root(), oStringA("Win32/"), oStringA("a.bin"), false, false));

  ASSERT_TRUE(server.Begin(Root(), oStringA("Win32/"), oStringA("a.bin"), false, true));
  EXPECT_FALSE(server.TakeInfo(&info));
  int chunks = 0;
  while (server.NextChunk(&chunk)) ++chunks;
  EXPECT_EQ(chunks, 2);

  ASSERT_TRUE(server.Begin(Root(), oStringA("Win32/"), oStringA("a.bin"), true, false));
  EXPECT_TRUE(server.TakeInfo(&info));
  EXPECT_EQ(info.size, 600u);
  EXPECT_FALSE(server.NextChunk(&chunk));

  // A missing file: an empty info when the digest is wanted, else nothing.
  ASSERT_TRUE(server.Begin(Root(), oStringA("Win32/"), oStringA("missing.bin"), true, true));
  ASSERT_TRUE(server.TakeInfo(&info));
  EXPECT_STREQ(info.digest.Text(), "");
  EXPECT_EQ(info.size, 0u);
  EXPECT_FALSE(server.NextChunk(&chunk));
  EXPECT_FALSE(server.Begin(Root(), oStringA("Win32/"), oStringA("missing.bin"), false, true));
}

TEST(ClientResourceRequests, PlatformsAndNamesThatGetNoAnswer) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case platforms[] = {{"Win32/", true},  {"Win64/", true}, {"Win32", false},   {"Win32/x", false},
                            {"win32/", false}, {"", false},      {"Win32//", false}, {"Linux/", false}};
  for (const Case& c : platforms) EXPECT_EQ(IsClientResourcePlatform(oStringA(c.text)), c.ok) << c.text;
  const Case names[] = {{"a.bin", true},     {"sub/a.bin", true}, {"", false},     {"/etc/passwd", false},
                        {"../a.bin", false}, {"sub/../a", false}, {"./a", false},  {"sub//a", false},
                        {"C:a", false},      {"\\a", false},      {"sub/", false}, {"..", false},
                        {"a..b", true},      {".hidden", true}};
  for (const Case& c : names) EXPECT_EQ(IsClientResourceName(oStringA(c.text)), c.ok) << c.text;
  EXPECT_STREQ(ClientResourcePath(oStringA("/data/"), oStringA("Win64/"), oStringA("sub/a.bin")).Text(),
               "\\data\\Win64\\Server\\ClientResource\\sub\\a.bin");
}

}  // namespace
