// The file resolver and I/O hook: which file and region each kind of kit
// request opens, the clamped and failing reads, priorities, and regions
// that do not fit their file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "engine/audio/low_level_io.h"
#include "tests/engine/audio/audio_fixture.h"

namespace audio_test {
namespace {

// Shared by the test thread and whichever thread completes the transfer. The mutex guards both
// values, and the flag lets a completion that arrives before the wait still be noticed.
struct Done {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int32_t result = 0;
};

// The transfer's cookie carries the waiting Done, so the callback needs no global state.
void OnTransfer(ssnd::Transfer* transfer, int32_t result) {
  auto* done = static_cast<Done*>(transfer->cookie);
  std::lock_guard guard(done->m);
  done->result = result;
  done->done = true;
  // The notification is sent with the lock still held. Done lives on the waiter's stack, and the
  // waiter cannot leave its wait and destroy the condition variable until this call has returned.
  done->cv.notify_all();
}

class LowLevelIOTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // Built from the bottom up: the loader first, then the hook that looks banks up in it, then
    // the resolver over the hook.
    loader_ = std::make_unique<omWiseBankLoader>(nullptr, nullptr);
    io_ = new omWiseLowLevelIO(loader_.get());
    resolver_ = std::make_unique<omWiseFileResolver>(io_);
  }
  void TearDown() override {
    // Banks leave the loader before they are deleted, so it never holds a pointer to freed data.
    // The loader itself goes after the resolver, whose hook was built over it.
    for (omWiseBankData* d : data_) {
      loader_->UnregisterBank(d);
      delete d;
    }
    resolver_.reset();
    loader_.reset();
    AudioTest::TearDown();
  }
  // The data stays in data_ until TearDown. The returned pointer lets a test reach the record and
  // change its state by hand.
  omWiseBankData* Register(omWiseBankInfo* info) {
    auto* data = new omWiseBankData{info, nullptr};
    EXPECT_NE(loader_->RegisterBank(data), nullptr);
    data_.push_back(data);
    return data;
  }
  // Reads size bytes at position through the hook; the result and the bytes.
  int32_t ReadAt(ssnd::FileDesc& desc, uint64_t position, uint32_t size, std::string* bytes, uint32_t* got) {
    // Turns the asynchronous read into a blocking one. The buffer and Done are locals, so the
    // function must not return before the callback has run.
    Done done;
    std::string buffer(size, '\0');
    ssnd::Transfer transfer;
    transfer.buffer = buffer.data();
    transfer.bufferSize = size;
    // This field works both ways: it goes in as the size wanted and comes back as the size
    // delivered.
    transfer.requestedSize = size;
    transfer.filePosition = position;
    transfer.callback = OnTransfer;
    transfer.cookie = &done;
    // Success here only means that the request was accepted. A read that fails still passes this
    // check and reports its result through the callback.
    EXPECT_EQ(io_->Read(desc, ssnd::Heuristics{}, transfer), ssnd::kSuccess);
    std::unique_lock guard(done.m);
    done.cv.wait(guard, [&] { return done.done; });
    *got = transfer.requestedSize;
    *bytes = buffer.substr(0, transfer.requestedSize);
    return done.result;
  }

  std::unique_ptr<omWiseBankLoader> loader_;
  omWiseLowLevelIO* io_ = nullptr;
  std::unique_ptr<omWiseFileResolver> resolver_;
  std::vector<omWiseBankData*> data_;
};

TEST_F(LowLevelIOTest, BanksByNameOpenTheirAuxiliaryFileWhole) {
  const std::string aux = "0123456789abcdefghij";
  // The request names Init.bnk, but the bytes come from Init.aux, the 20 characters written here.
  WriteFile("Init.aux", std::vector<uint8_t>(aux.begin(), aux.end()));
  Register(MakeInfo("Init", kBankLoadByName, 1, 0, Name("Init.bnk").Text(), ""));
  ssnd::FileSystemFlags flags;  // codec 0: a bank
  // Open answers 1 for found and 2 for not found. The second name has a folder and a lower-case
  // title and still finds Init, so neither takes part in the match.
  struct Case {
    const char16_t* name;
    int32_t result;
  } cases[] = {{u"Init.bnk", 1}, {u"banks\\init.bnk", 1}, {u"Other.bnk", 2}};
  for (const Case& c : cases) {
    ssnd::FileDesc desc;
    // Starts false so that the true expected below can only come from Open.
    bool sync = false;
    EXPECT_EQ(resolver_->Open(c.name, ssnd::kOpenRead, &flags, sync, desc), c.result);
    if (c.result != 1) continue;
    EXPECT_TRUE(sync);
    EXPECT_EQ(desc.fileSize, 20);
    std::string bytes;
    uint32_t got;
    // A read of 100 bytes at position 5 of a 20-byte file is cut to 15 bytes and still counts as a
    // success.
    EXPECT_EQ(ReadAt(desc, 5, 100, &bytes, &got), ssnd::kSuccess);
    EXPECT_EQ(bytes, aux.substr(5));
    EXPECT_EQ(io_->Close(desc), ssnd::kSuccess);
  }
  // Each successful open above was closed again, so the count is back at zero.
  EXPECT_EQ(io_->OpenFileCount(), 0u);
  // Requests without flags are refused.
  ssnd::FileDesc desc;
  bool sync;
  EXPECT_EQ(resolver_->Open(u"Init.bnk", ssnd::kOpenRead, nullptr, sync, desc), 2);
}

TEST_F(LowLevelIOTest, BanksKeptOutOfResolutionAndMissingAuxFilesAreNotFound) {
  // The two banks fail for different reasons. Hidden has its file on disk but its flag keeps it
  // out, while Absent may be resolved by name but has no file.
  Register(MakeInfo("Hidden", kBankNotResolved, 1, 0, Name("Hidden.bnk").Text(), ""));
  Register(MakeInfo("Absent", kBankLoadByName, 1, 0, Name("Absent.bnk").Text(), ""));
  WriteFile("Hidden.aux", {1, 2, 3});
  ssnd::FileSystemFlags flags;
  for (const char16_t* name : {u"Hidden.bnk", u"Absent.bnk"}) {
    ssnd::FileDesc desc;
    bool sync;
    EXPECT_FALSE(io_->CanOpenByName(name, &flags));
    // The same failure has two codes: the resolver answers 2, while the hook called directly
    // answers 66.
    EXPECT_EQ(resolver_->Open(name, ssnd::kOpenRead, &flags, sync, desc), 2);
    EXPECT_EQ(io_->OpenByName(name, ssnd::kOpenRead, &flags, sync, desc), 66);
  }
  EXPECT_EQ(io_->SizeOfFileByName(u"Hidden.bnk"), -1);
}

TEST_F(LowLevelIOTest, StreamedMediaIsFoundOnlyInLoadedBanksAndReadsStayInTheRegion) {
  std::vector<uint8_t> media(64);
  // The letters repeat every 26 bytes, so a read from the wrong offset shows in the text. Byte 10,
  // where the region starts, is 'K'.
  for (size_t i = 0; i < media.size(); ++i) media[i] = static_cast<uint8_t>('A' + i % 26);
  WriteFile("Sfx_media.aux", media);
  // The table entry reads offset 10, size 20, id 7: the media is bytes 10 to 29 of a 64-byte file.
  omWiseBankData* data =
      Register(MakeInfo("Sfx", 0, 1, 100, Name("Sfx.bnk").Text(), Name("Sfx_media.aux").Text(), {{10, 20, 7}}));
  ssnd::FileSystemFlags flags;
  ssnd::FileDesc desc;
  bool sync;
  EXPECT_EQ(resolver_->Open(7u, ssnd::kOpenRead, &flags, sync, desc), 2);  // registered, not loaded
  // The state is set by hand in place of a real load. It is the one thing changed between the
  // refused open and the accepted one.
  data->record->state = kBankLoaded;
  ASSERT_EQ(resolver_->Open(7u, ssnd::kOpenRead, &flags, sync, desc), 1);
  EXPECT_EQ(desc.fileSize, 20);
  // Positions count from the start of the region, not of the file. At 15 only 20 - 15 = 5 bytes
  // remain, though the file itself goes on beyond the region.
  struct Case {
    uint64_t position;
    uint32_t size;
    int32_t result;
    uint32_t got;
  } cases[] = {
      {0, 20, 1, 20},  {15, 100, 1, 5},  // clamped to the region
      {19, 1, 1, 1},   {20, 4, 2, 0},    // at the end: a failure of size 0
      {4000, 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    std::string bytes;
    uint32_t got;
    EXPECT_EQ(ReadAt(desc, c.position, c.size, &bytes, &got), c.result);
    EXPECT_EQ(got, c.got);
    // The position is capped at 20 because substr throws when it starts past the end. For 4000 it
    // yields an empty string, which matches the read of size 0.
    EXPECT_EQ(bytes,
              std::string(media.begin() + 10, media.begin() + 30).substr(std::min<uint64_t>(c.position, 20), c.got));
  }
  io_->Close(desc);
  EXPECT_EQ(resolver_->Open(8u, ssnd::kOpenRead, &flags, sync, desc), 2);
}

TEST_F(LowLevelIOTest, ExternalSourcesOpenByIdOrByTheirNamesHash) {
  WriteFile("voices.aux", std::vector<uint8_t>(100, 9));
  // Each entry is id, offset and size in a file of 100 bytes. The first two regions fit, ending at
  // 40 and 90. The third would end at 90 + 20 = 110.
  const omWiseExternSourceEntry entries[] = {{5, 10, 30}, {H("hello.wem"), 50, 40}, {6, 90, 20}};
  // The group points into this string's buffer, so the string has to stay alive and unchanged
  // while the group is registered.
  std::string path = Name("voices.aux").Text();
  omWiseExternSourceInfo group;
  group.count = 3;
  group.entries = entries;
  group.resourceName = "voices";
  group.resolvedPath = path.data();
  loader_->AddExternSources(&group);
  ssnd::FileSystemFlags external;
  // These flags send the request to the external sources instead of the banks.
  external.companyId = ssnd::kCompanyExternal;
  external.codecId = 4;
  ssnd::FileDesc desc;
  bool sync;
  ASSERT_EQ(resolver_->Open(5u, ssnd::kOpenRead, &external, sync, desc), 1);
  EXPECT_EQ(desc.fileSize, 30);
  io_->Close(desc);
  // The id in the table was made from the lower-case name, so the capital in the request must not
  // matter.
  ASSERT_EQ(resolver_->Open(u"Hello.wem", ssnd::kOpenRead, &external, sync, desc), 1);
  EXPECT_EQ(desc.fileSize, 40);
  io_->Close(desc);
  EXPECT_EQ(io_->OpenById(9, ssnd::kOpenRead, &external, sync, desc), 66);
  // A region past its file is refused and nothing stays open.
  EXPECT_EQ(io_->OpenById(6, ssnd::kOpenRead, &external, sync, desc), 66);
  EXPECT_EQ(io_->OpenFileCount(), 0u);
  // The loader was given the address of a local, so the group is taken out before it goes out of
  // scope.
  loader_->RemoveExternSources(&group);
  EXPECT_EQ(resolver_->Open(5u, ssnd::kOpenRead, &external, sync, desc), 2);
}

TEST(LowLevelIO, PrioritiesAndFileTitles) {
  // The kit's scale falls into bands: 0 to 24 gives -10, 25 to 49 gives -5, 51 to 74 gives 5 and
  // 75 to 99 gives 10. The middle, 50, and the top, 100, stand alone, which is why both edges of
  // each band are tried.
  struct Case {
    int32_t kit, file;
  } cases[] = {{0, -10}, {24, -10}, {25, -5}, {49, -5}, {50, 0}, {51, 5}, {74, 5}, {75, 10}, {99, 10}, {100, 100}};
  for (const Case& c : cases) EXPECT_EQ(omWiseLowLevelIO::MapPriority(c.kit), c.file) << c.kit;
  // Both kinds of slash end a folder, and the extension is dropped. A name with neither comes back
  // unchanged.
  EXPECT_STREQ(omWiseLowLevelIO::FileTitle("a\\b/Init.bnk").Text(), "Init");
  EXPECT_STREQ(omWiseLowLevelIO::FileTitle("Init").Text(), "Init");
}

TEST_F(AudioTest, BankInfoBlocksThatDoNotFitAreRefused) {
  // The tails hold zero bytes, so each is built with an explicit length. The 16 bytes of the
  // second row stop just after "b.aux" and leave out the literal's own zero, which is what makes
  // that name unterminated.
  struct Case {
    const char* name;
    uint32_t count;
    std::string tail;  // bytes after the header
    const char* message;
  } cases[] = {
      {"table past the block", 3, std::string(20, '\0'), "past the block"},
      {"unterminated name", 0, std::string("Init\0a.bnk\0b.aux", 16), "unterminated"},
      {"empty name", 0, std::string("\0a\0b\0", 5), "empty bank name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t size = sizeof(omWiseBankInfo) + c.tail.size();
    auto* bytes = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size, 16));
    auto* info = reinterpret_cast<omWiseBankInfo*>(bytes);
    // Only the header is cleared, since the tail is copied over the rest in full.
    std::memset(bytes, 0, sizeof(omWiseBankInfo));
    info->streamedCount = c.count;
    std::memcpy(bytes + sizeof(omWiseBankInfo), c.tail.data(), c.tail.size());
    oStringA error;
    EXPECT_FALSE(info->SetAddresses(size, &error));
    EXPECT_NE(std::string(error.Text()).find(c.message), std::string::npos) << error.Text();
    // A refused block must not be left half set up: the bank name is still null even where the
    // fault lies in a later name.
    EXPECT_TRUE(info->bankName.IsNull());
    ResourceArena::Get()->Free(bytes);
  }
}

}  // namespace
}  // namespace audio_test
