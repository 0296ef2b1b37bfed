/*
 * Serves one resource file at a time: Begin checks the request, opens the file and, when asked,
 * hashes it whole; TakeInfo then hands out the digest and size once, and NextChunk the content
 * piece by piece until Done. A due info must be taken before the first chunk is asked for, since
 * NextChunk otherwise closes the file and ends the transfer.
 */
#include "game/gameflow/client_resource.h"

#include <cstring>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/text/keccak_hash.h"

namespace {
constexpr uint64_t kReadBuffer = 64 * 1024;
}  // namespace

bool IsClientResourcePlatform(const oStringA& platform) {
  // Compared over the longer of the two lengths: nothing before or after.
  return platform.Length() == 6 &&
         (std::memcmp(platform.Text(), "Win32/", 6) == 0 || std::memcmp(platform.Text(), "Win64/", 6) == 0);
}

bool IsClientResourceName(const oStringA& name) {
  const char* text = name.Text();
  const int32_t length = name.Length();
  // A zero byte inside the name makes strlen shorter than Length; the strchr below would stop
  // there and miss a later colon.
  if (length == 0 || static_cast<int32_t>(std::strlen(text)) != length) return false;
  // No drive, no leading separator.
  if (text[0] == '/' || text[0] == '\\' || std::strchr(text, ':') != nullptr) return false;
  int32_t start = 0;
  // Runs one step past the last character so that the final component is checked too. A doubled or
  // trailing separator leaves an empty component and is refused; "a/../b" fails at its second
  // component, "a/..b" passes.
  for (int32_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '/' && text[i] != '\\') continue;
    const int32_t n = i - start;
    if (n == 0) return false;
    if (n == 1 && text[start] == '.') return false;
    if (n == 2 && text[start] == '.' && text[start + 1] == '.') return false;
    start = i + 1;
  }
  return true;
}

oStringA WithEngineSeparators(oStringA path) {
  path.MakeUnique();
  char* chars = path.Data();
  for (int32_t i = 0; chars != nullptr && i < path.Length(); ++i) {
    if (chars[i] == '/') chars[i] = '\\';
  }
  return path;
}

oStringA ClientResourcePath(const oStringA& dataRoot, const oStringA& platform, const oStringA& name) {
  oStringA path = dataRoot;
  path += platform;
  path += oStringA("Server/ClientResource/");
  path += name;
  return WithEngineSeparators(path);
}

ClientResourceServer::ClientResourceServer() = default;

ClientResourceServer::~ClientResourceServer() { Close(); }

void ClientResourceServer::Close() {
  if (file_ != nullptr) file_->Close();
  file_.reset();
}

bool ClientResourceServer::Begin(const oStringA& dataRoot, const oStringA& platform, const oStringA& name,
                                 bool digestWanted, bool contentWanted) {
  Close();
  infoDue_ = false;
  size_ = 0;
  offset_ = 0;
  if (!digestWanted && !contentWanted) return false;
  if (!IsClientResourcePlatform(platform) || !IsClientResourceName(name)) return false;
  name_ = name;
  info_ = Info{name, oStringA(), 0};
  auto file = std::make_unique<oFile>(ClientResourcePath(dataRoot, platform, name), kFileRead, nullptr, kReadBuffer);
  if (!file->IsOpen()) {
    // With the digest wanted, a file that can't be opened is still answered: the name, an empty
    // digest and size 0. A request for content alone fails.
    infoDue_ = digestWanted;
    return infoDue_;
  }
  size_ = file->GetSize();
  if (digestWanted) {
    KeccakHash hash;
    std::vector<uint8_t> buffer(kReadBuffer);
    uint64_t total = 0;
    for (;;) {
      const int64_t n = file->Read(buffer.data(), buffer.size());
      if (n <= 0) break;
      hash.Update(buffer.data(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
    }
    // Hashing leaves the read position at the end, so the content needs it back at the start.
    const bool rewound = !contentWanted || size_ == 0 || file->Seek(0, kFileSeekBegin) == 0;
    if (total != size_ || !rewound) {
      // The file changed or failed under the read: answered as unreadable.
      info_.digest = oStringA();
      info_.size = 0;
      infoDue_ = true;
      return true;
    }
    info_.digest = hash.FinalHex();
    info_.size = size_;
    infoDue_ = true;
  }
  // An empty file has no chunks to send, so it is closed here although Begin succeeds.
  if (contentWanted && size_ != 0) {
    file_ = std::move(file);
  } else {
    file->Close();
  }
  return true;
}

bool ClientResourceServer::TakeInfo(Info* out) {
  if (!infoDue_) return false;
  infoDue_ = false;
  *out = info_;
  return true;
}

bool ClientResourceServer::NextChunk(Chunk* out) {
  if (infoDue_ || file_ == nullptr || offset_ >= size_) {
    Close();
    return false;
  }
  const uint64_t want = size_ - offset_ < kClientResourceChunkBytes ? size_ - offset_ : kClientResourceChunkBytes;
  char bytes[kClientResourceChunkBytes];
  const int64_t n = file_->Read(bytes, want);
  if (n <= 0) {
    Close();
    return false;
  }
  out->name = name_;
  out->offset = offset_;
  // The bytes as they are (a chunk may hold zero bytes).
  out->data = oStringA();
  if (!out->data.SetLength(static_cast<uint32_t>(n))) {
    Close();
    return false;
  }
  std::memcpy(out->data.Data(), bytes, static_cast<size_t>(n));
  // Steps by a full chunk even after a shorter last one, so offset_ may pass size_; hence the >=
  // tests. A read shorter than asked ends the transfer after this chunk.
  offset_ += kClientResourceChunkBytes;
  if (static_cast<uint64_t>(n) < want) offset_ = size_;
  return true;
}

bool ClientResourceServer::Done() const { return !infoDue_ && (file_ == nullptr || offset_ >= size_); }
