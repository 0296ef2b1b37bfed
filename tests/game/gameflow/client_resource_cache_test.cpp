// The client's cache of server-delivered files: a local copy that matches,
// downloads in order and out of order, zero-filled gaps, chunks refused
// before the expectation and past its size, failed verification and the
// download that follows, unsafe names and the size setting.
#include "game/gameflow/client_resource_cache.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/core/file/file_system.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/keccak_hash.h"
#include "src/core/xml/xml_document.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// Stands in for the server link: it records what the cache asks for and delivers nothing. Each
// test plays the server itself, announcing digest and size through SetExpected or
// ClientResourceInfo and then passing bytes to WriteChunk.
struct Requests final : IClientResourceDownloader {
  struct Request {
    std::string platform;
    std::string name;
    bool digest;
    bool content;
  };
  bool RequestClientResource(const oStringA& platform, const oStringA& name, bool digestWanted,
                             bool contentWanted) override {
    sent.push_back({platform.Text(), name.Text(), digestWanted, contentWanted});
    return true;
  }
  // In the order of the calls and not cleared during a test, so later checks use a fixed index or
  // compare with a size taken beforehand.
  std::vector<Request> sent;
};

// The bytes as they are, zero bytes included (as chunks carry them).
oStringA Bytes(const std::string& bytes) {
  // Sized first and then copied with memcpy, because building the string from a C string would
  // stop at the first zero byte. Empty input skips the copy and gives an empty string.
  oStringA out;
  if (!bytes.empty() && out.SetLength(static_cast<uint32_t>(bytes.size())))
    std::memcpy(out.Data(), bytes.data(), bytes.size());
  return out;
}

// Used both as the announced digest and to check file->Digest(), so the hash and its hex text must
// stay the same as those the cache computes.
oStringA Digest(const std::string& bytes) {
  KeccakHash hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.FinalHex();
}

// Gives each test a cache over a temporary directory of its own, so no local copy is left over
// from another test.
class ClientResourceCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oFileSystem::StartUp(true));
    char pattern[] = "/tmp/client_resource_cache_XXXXXX";
    // mkdtemp replaces the X characters in place. The pattern therefore has to be a writable
    // array, and root_ can only be taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The closing slash matters: Local() and Store() append the folder name directly to root_.
    root_ = std::string(pattern) + "/";
    cache_ = std::make_unique<ClientResourceCache>(oStringA(root_.c_str()), &requests_);
  }
  void TearDown() override {
    // The cache goes first, while its directory and the file system still exist.
    cache_.reset();
    std::system(("rm -rf '" + root_ + "'").c_str());
    oFileSystem::ShutDown();
  }
  // Mirrors where the cache keeps its files: the root, "ClientResource/", the platform as it
  // appears in the requests ("Win32/"), then the name.
  std::string Local(const std::string& name) const { return root_ + "ClientResource/Win32/" + name; }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a content
  // mismatch.
  std::string Content(const std::string& name) const {
    std::ifstream in(Local(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Creates the platform folder only, so a name with a subfolder would not be written. The
  // temporary stream closes at the end of its statement, which puts the bytes on disk before the
  // cache looks at them.
  void Store(const std::string& name, const std::string& bytes) const {
    std::system(("mkdir -p '" + root_ + "ClientResource/Win32'").c_str());
    std::ofstream(Local(name), std::ios::binary) << bytes;
  }

  std::string root_;
  // Declared before cache_, which is given its address, so that it is destroyed after the cache.
  Requests requests_;
  std::unique_ptr<ClientResourceCache> cache_;
};

TEST_F(ClientResourceCacheTest, AMatchingLocalCopyIsReadyWithoutAChunk) {
  const std::string bytes = "balancing overlay";
  Store("Items.ovl", bytes);
  const auto file = cache_->GetFile(oStringA("Items.ovl"));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(requests_.sent.size(), 1u);
  EXPECT_EQ(requests_.sent[0].platform, "Win32/");
  EXPECT_EQ(requests_.sent[0].name, "Items.ovl");
  // A local copy exists, so only its digest is in question; the content is not asked for until the
  // two digests are known to differ.
  EXPECT_TRUE(requests_.sent[0].digest);
  EXPECT_FALSE(requests_.sent[0].content);
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);

  // The announced digest and size match the stored copy, so this call alone takes the file from
  // waiting to ready.
  cache_->ClientResourceInfo(oStringA("Items.ovl"), Digest(bytes), bytes.size());
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);
  EXPECT_EQ(requests_.sent.size(), 1u);
  // The same name while held is the same file.
  EXPECT_EQ(cache_->GetFile(oStringA("Items.ovl")), file);
}

TEST_F(ClientResourceCacheTest, ADifferentCopyIsDownloadedAgainAndVerified) {
  Store("Items.ovl", "old bytes");
  const std::string bytes = "new bytes of the file";
  const auto file = cache_->GetFile(oStringA("Items.ovl"));
  cache_->SetExpected(oStringA("Items.ovl"), Digest(bytes), bytes.size());
  // The announcement itself triggers the second request. It asks for content only, since the
  // digest has just been given.
  ASSERT_EQ(requests_.sent.size(), 2u);
  EXPECT_FALSE(requests_.sent[1].digest);
  EXPECT_TRUE(requests_.sent[1].content);
  // Out of order; the second half first.
  cache_->WriteChunk(oStringA("Items.ovl"), 10, Bytes(bytes.substr(10)));
  // Bytes 10 to 20 of 21 are in. The end of the file has been reached, but bytes 0 to 9 are still
  // owed, so nothing is verified yet.
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);
  cache_->WriteChunk(oStringA("Items.ovl"), 0, Bytes(bytes.substr(0, 10)));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);
  EXPECT_EQ(Content("Items.ovl"), bytes);
}

TEST_F(ClientResourceCacheTest, AGapIsZeroFilledAndEarlierChunksBeyondItAreKept) {
  const std::string tail = "tail";
  // 5000 zeros and 4 bytes of tail make 5004 bytes, with the tail starting at offset 5000.
  std::string whole(5000, '\0');
  whole += tail;
  // Nothing is stored beforehand, so the cache has to create both the subfolders and the file.
  const auto file = cache_->GetFile(oStringA("sub/dir/gap.bin"));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(requests_.sent.size(), 1u);
  EXPECT_TRUE(requests_.sent[0].content);  // missing: asked with its content
  cache_->SetExpected(oStringA("sub/dir/gap.bin"), Digest(whole), whole.size());
  cache_->WriteChunk(oStringA("sub/dir/gap.bin"), 5000, Bytes(tail));
  // 1024 x 4 + 904 zeros; the zeros are not data the server sent, so the
  // file still waits for the bytes before the tail.
  EXPECT_EQ(file->ZeroBytesWritten(), 5000u);
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);
  // These bytes equal the filler already on disk, but only now do they count as received: 5000 + 4
  // = 5004 completes the file and starts the verification.
  cache_->WriteChunk(oStringA("sub/dir/gap.bin"), 0, Bytes(std::string(5000, '\0')));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);
  EXPECT_EQ(Content("sub/dir/gap.bin"), whole);

  // A chunk written after one further on fills no gap over it.
  const std::string bytes = "abcdefghij";
  const auto second = cache_->GetFile(oStringA("order.bin"));
  cache_->SetExpected(oStringA("order.bin"), Digest(bytes), bytes.size());
  // Coverage grows by 4, 2 and 4 bytes to the full 10. The two later chunks lie before the end of
  // the file, and "ghij" has to survive both of them.
  cache_->WriteChunk(oStringA("order.bin"), 6, Bytes("ghij"));
  cache_->WriteChunk(oStringA("order.bin"), 0, Bytes("ab"));
  cache_->WriteChunk(oStringA("order.bin"), 2, Bytes("cdef"));
  EXPECT_EQ(second->GetState(), ClientResourceFile::kReady);
  EXPECT_EQ(Content("order.bin"), bytes);
}

TEST_F(ClientResourceCacheTest, ChunksOutsideTheExpectationAreRefusedAndRepeatsDoNotCount) {
  const std::string bytes = "0123456789";
  const auto file = cache_->GetFile(oStringA("a.bin"));
  // Before the expectation: nothing is taken.
  cache_->WriteChunk(oStringA("a.bin"), 0, Bytes(bytes));
  cache_->SetExpected(oStringA("a.bin"), Digest(bytes), bytes.size());
  // Had the early chunk been kept, the file would hold all ten matching bytes and be ready here.
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);
  // Past the expected size, or reaching past it: refused.
  cache_->WriteChunk(oStringA("a.bin"), 1000000, Bytes("x"));
  // Starts inside the file but ends at 8 + 3 = 11, past the size of 10; the whole chunk is
  // refused, not just its last byte.
  cache_->WriteChunk(oStringA("a.bin"), 8, Bytes("89!"));
  // The largest offset plus one byte wraps round to 0, so a bounds check that merely compares
  // offset plus length with the size would let this through.
  cache_->WriteChunk(oStringA("a.bin"), ~0ull, Bytes("x"));
  // A chunk accepted at offset 1000000 would have filled the space before it with zeros.
  EXPECT_EQ(file->ZeroBytesWritten(), 0u);
  // The same five bytes twice cover five bytes, not ten.
  cache_->WriteChunk(oStringA("a.bin"), 0, Bytes("01234"));
  cache_->WriteChunk(oStringA("a.bin"), 0, Bytes("01234"));
  // Adding up chunk lengths would give 5 + 5 = 10, the expected size, and would verify a file
  // whose second half never came.
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);
  cache_->WriteChunk(oStringA("a.bin"), 5, Bytes("56789"));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);
  // Names without a held file: nothing happens.
  cache_->WriteChunk(oStringA("b.bin"), 0, Bytes("x"));
  // Neither call may create a file for a name nobody holds; the test only needs both to return.
  cache_->SetExpected(oStringA("b.bin"), Digest("x"), 1);
}

TEST_F(ClientResourceCacheTest, AFailedVerificationIsDownloadedAgainOnTheSameExpectation) {
  const std::string bytes = "right";
  const auto file = cache_->GetFile(oStringA("v.bin"));
  cache_->SetExpected(oStringA("v.bin"), Digest(bytes), bytes.size());
  // As long as "right", so the file is completely covered and it is the digest that fails, not the
  // size.
  cache_->WriteChunk(oStringA("v.bin"), 0, Bytes("wrong"));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kFailed);
  EXPECT_EQ(file->Digest(), Digest("wrong"));
  // Counted here because the check that follows is about the one request the repeated expectation
  // adds.
  const size_t before = requests_.sent.size();
  // After a failure the same expectation is not taken as already handled. It asks for the content
  // again and forgets the earlier coverage, so the five wrong bytes no longer count.
  cache_->SetExpected(oStringA("v.bin"), Digest(bytes), bytes.size());
  ASSERT_EQ(requests_.sent.size(), before + 1);
  EXPECT_TRUE(requests_.sent.back().content);
  EXPECT_EQ(file->GetState(), ClientResourceFile::kWaiting);
  cache_->WriteChunk(oStringA("v.bin"), 0, Bytes(bytes));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);

  // An announced size of 0 for a missing file: verified at once.
  const auto empty = cache_->GetFile(oStringA("empty.bin"));
  // No chunk will ever arrive to trigger the check, so the announcement has to do it, against the
  // digest of empty input.
  cache_->SetExpected(oStringA("empty.bin"), Digest(""), 0);
  EXPECT_EQ(empty->GetState(), ClientResourceFile::kReady);
}

TEST_F(ClientResourceCacheTest, UnsafeNamesAndOversizedFilesAreRefused) {
  // Covers the empty name, absolute paths with either slash, a drive letter, "..", "." and an
  // empty path component. The ".." cases stand at the start, in the middle and at the end.
  for (const char* name : {"", "/etc/passwd", "\\root", "C:/x", "a/../b", "../b", "a//b", "./a", "a/.."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cache_->GetFile(oStringA(name)), nullptr);
  }
  // The names are turned down before the downloader is asked for anything.
  EXPECT_TRUE(requests_.sent.empty());

  XmlDocument settings;
  ASSERT_TRUE(settings.Parse(oStringA("<c><ClientResources><MaxFileMB>1</MaxFileMB></ClientResources></c>"), nullptr));
  ClientResourceCacheSettings small;
  EXPECT_EQ(small.maxFileMegabytes, 256u);
  small.Read(settings.Root());
  ASSERT_EQ(small.maxFileMegabytes, 1u);
  // A second cache over the same directory and recorder, differing only in its limit of 1 MB.
  ClientResourceCache cache(oStringA(root_.c_str()), &requests_, small);
  const auto file = cache.GetFile(oStringA("big.bin"));
  // 1 << 20 is 1048576 bytes, exactly 1 MB, so this size is one byte over. GetFile could not
  // refuse the file, since its size becomes known only with this call.
  cache.SetExpected(oStringA("big.bin"), Digest("x"), (1u << 20) + 1);
  EXPECT_EQ(file->GetState(), ClientResourceFile::kFailed);
  cache.WriteChunk(oStringA("big.bin"), 0, Bytes("x"));
  EXPECT_EQ(file->ZeroBytesWritten(), 0u);
}

// A packed file of one raw 8-byte item "items" of the type "bal".
std::string BalancingPack(uint32_t typeKey) {
  // The key comes from the type the fixture registered, so that "items:bal" resolves to the item
  // in this pack.
  PackWriter w;
  const uint32_t type = w.AddType("Project:Balancing:bal", typeKey, 1);
  w.AddItem("items", type);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  block.bytes.assign(8, 0x42);
  main.blocks = {block};
  main.blockDefs = {{0, 0, 0}};
  main.itemLoads.push_back({0, 0, 0, 0, {{0, {9}}}});
  w.AddStream(main);
  PackWriterOutput out;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a string.
  EXPECT_TRUE(w.Build(out, &error)) << error;
  // Built from the byte range, so zero bytes in the pack are kept.
  return std::string(out.main.begin(), out.main.end());
}

// Adds the resource system, a registered "bal" type and an empty overlay tree of four slots, so
// that downloads can be mounted and their items looked up.
class MountedClientResourceTest : public ClientResourceCacheTest {
 protected:
  void SetUp() override {
    ClientResourceCacheTest::SetUp();
    ASSERT_TRUE(ResourceSystem::Init(64));
    type_ = RegisterResourceType("Project", "Balancing", 1, "bal");
    tree_ = ResourceSystem::NewOverlayNode(4);
  }
  void TearDown() override {
    // Released before the tree, as mounted files have nodes in its slots. The base class resets
    // the pointer once more, which does nothing on null.
    cache_.reset();
    if (tree_ != nullptr) tree_->Release();
    delete type_;
    ResourceSystem::Shutdown();
    ClientResourceCacheTest::TearDown();
  }
  // Loads what was asked for, then lets the cache look.
  void Frame() {
    // The queue runs first so that Update sees the finished load in the same frame; several tests
    // expect the file to be ready after a single Frame().
    ResourceManager::Get()->ProcessQueue();
    cache_->Update();
  }

  GenericResourceType* type_ = nullptr;
  ResourceOverlayNode* tree_ = nullptr;
};

TEST_F(MountedClientResourceTest, AVerifiedDownloadIsMountedAndItsItemsAnswerThroughTheTree) {
  const std::string name = "Balancing/Items/Items_Balancing.ovl";
  const std::string pack = BalancingPack(type_->Key());
  // Created before anything is mounted: the reference has to find its item once the overlay
  // arrives, without being made anew.
  ResourceRef items(oStringA("items:bal"), tree_);
  const auto file = cache_->GetMountedFile(oStringA(name.c_str()), tree_);
  ASSERT_NE(file, nullptr);
  // Already true before a byte has arrived, so it does not mean that the overlay is loaded.
  EXPECT_TRUE(file->IsMounted());
  cache_->SetExpected(oStringA(name.c_str()), Digest(pack), pack.size());
  cache_->WriteChunk(oStringA(name.c_str()), 0, Bytes(pack));
  // The bytes are verified and the overlay exists, but its load is still queued; ready comes only
  // with the next frame.
  ASSERT_NE(file->GetState(), ClientResourceFile::kFailed);
  ASSERT_NE(file->Overlay(), nullptr);
  Frame();
  ASSERT_EQ(file->GetState(), ClientResourceFile::kReady) << file->Overlay()->LoadInfo()->Note().Text();
  EXPECT_EQ(file->Overlay()->GetLoadState(), 2);
  EXPECT_EQ(tree_->Slot(0), file->Node());
  EXPECT_TRUE(items.HasData());
  // The same name is the same mounted file while held.
  EXPECT_EQ(cache_->GetMountedFile(oStringA(name.c_str()), tree_), file);
}

// The application's core node keeps its own overlays in its last slots:
// the download still goes into the last free slot, behind the members
// before it, and leaves it when the last reference goes.
TEST_F(MountedClientResourceTest, ATreeWhoseLastSlotIsHeldTakesTheNodeInAFreeSlot) {
  ResourceOverlayNode* held = ResourceSystem::NewOverlayNode(1);
  ASSERT_NE(held, nullptr);
  tree_->SetSlot(0, held);
  tree_->SetSlot(3, held);
  const std::string name = "Balancing/Items/Items_Balancing.ovl";
  const std::string pack = BalancingPack(type_->Key());
  ResourceRef items(oStringA("items:bal"), tree_);
  auto file = cache_->GetMountedFile(oStringA(name.c_str()), tree_);
  ASSERT_NE(file, nullptr);
  cache_->SetExpected(oStringA(name.c_str()), Digest(pack), pack.size());
  cache_->WriteChunk(oStringA(name.c_str()), 0, Bytes(pack));
  Frame();
  ASSERT_EQ(file->GetState(), ClientResourceFile::kReady);
  // Slots 1 and 2 were both free; the node takes 2, the later one, and leaves 1 empty.
  EXPECT_EQ(tree_->Slot(1), nullptr);
  EXPECT_EQ(tree_->Slot(2), file->Node());
  EXPECT_EQ(tree_->Slot(3), held);
  EXPECT_TRUE(items.HasData());
  // Drops the last reference. The slot must empty at once, with no Update in between, so the cache
  // itself may not keep the file alive.
  file.reset();
  EXPECT_EQ(tree_->Slot(2), nullptr);
  EXPECT_EQ(tree_->Slot(3), held);
  // The test filled these two slots itself, so it clears them before giving up its own reference
  // to the node.
  tree_->SetSlot(0, nullptr);
  tree_->SetSlot(3, nullptr);
  held->Release();
}

TEST_F(MountedClientResourceTest, ACopyChangedAfterVerificationIsNotMounted) {
  const std::string pack = BalancingPack(type_->Key());
  Store("Items.ovl", pack);
  const auto plain = cache_->GetFile(oStringA("Items.ovl"));
  cache_->SetExpected(oStringA("Items.ovl"), Digest(pack), pack.size());
  ASSERT_EQ(plain->GetState(), ClientResourceFile::kReady);

  // Changed on disk before it is mounted: hashed again, it fails, and the
  // same expectation downloads it anew.
  Store("Items.ovl", pack + "tail");
  // The file is still held through plain, so the same object comes back, now to be mounted. Its
  // earlier ready state is not relied on: the longer copy is hashed again and no overlay is made.
  const auto mounted = cache_->GetMountedFile(oStringA("Items.ovl"), tree_);
  ASSERT_EQ(mounted, plain);
  EXPECT_EQ(mounted->GetState(), ClientResourceFile::kFailed);
  EXPECT_EQ(mounted->Overlay(), nullptr);
  EXPECT_EQ(tree_->Slot(0), nullptr);
  const size_t sent = requests_.sent.size();
  cache_->SetExpected(oStringA("Items.ovl"), Digest(pack), pack.size());
  ASSERT_EQ(requests_.sent.size(), sent + 1);
  EXPECT_TRUE(requests_.sent.back().content);
  cache_->WriteChunk(oStringA("Items.ovl"), 0, Bytes(pack));
  Frame();
  EXPECT_EQ(mounted->GetState(), ClientResourceFile::kReady);

  // A file that is no packed file fails its load.
  const std::string junk = "not a packed file";
  Store("Junk.ovl", junk);
  const auto broken = cache_->GetMountedFile(oStringA("Junk.ovl"), tree_);
  // The digest matches the junk, so verification passes and the later failure can only come from
  // loading it.
  cache_->SetExpected(oStringA("Junk.ovl"), Digest(junk), junk.size());
  // Stops as soon as the state leaves kVerified, and after four frames at most, so a load that
  // never ends fails the test instead of hanging it.
  for (int i = 0; i < 4 && broken->GetState() == ClientResourceFile::kVerified; ++i) Frame();
  EXPECT_EQ(broken->GetState(), ClientResourceFile::kFailed);
}

}  // namespace
