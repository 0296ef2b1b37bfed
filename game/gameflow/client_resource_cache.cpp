/*
 * Brings a local file into agreement with the digest and size the server announces, and opens it
 * as an overlay when asked to. Creating a file object runs Start, which hashes the disk copy and
 * sends the first request. SetExpected then verifies that copy at once or starts the download
 * over, and WriteChunk fills the download until AddCovered has counted every expected byte. Verify
 * and Complete then make a plain file ready or mount it, and Update polls mounted files until
 * their overlay has loaded. The maps hold weak references, so answers for a released file are
 * dropped.
 */
#include "game/gameflow/client_resource_cache.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "game/gameflow/client_resource.h"
#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/keccak_hash.h"
#include "src/core/xml/xml_settings.h"

namespace {
constexpr uint64_t kHashReadBytes = 64 * 1024;
}  // namespace

void ClientResourceCacheSettings::Read(const XmlElement* documentRoot, oStringA* notes) {
  const SettingsSection section(FindSettingsSection(documentRoot, "ClientResources"), notes);
  ReadSettingUIntClamped(section, "MaxFileMB", maxFileMegabytes, 1, kMaxMaxFileMegabytes);
}

namespace {

// After the tree's last member when its end is free, else in its last free
// slot: the application's core node keeps overlays in its last slots, and a
// node that could only go behind them would never be mounted. Earlier slots
// answer first, so the base overlays ahead of that slot still win over a
// download.
bool AttachClientResourceNode(ResourceOverlayNode* tree, ResourceOverlayNode* node) {
  if (tree->Append(node)) return true;
  ResourceLock lock;
  // The counter runs one above the index, so the unsigned value stops at 0 without wrapping: with
  // 8 slots it tries indexes 7 down to 0, and with none it tries nothing.
  for (uint32_t slot = tree->SlotCount(); slot > 0; --slot) {
    if (tree->Slot(slot - 1) == nullptr) {
      tree->SetSlot(slot - 1, node);
      return true;
    }
  }
  return false;
}

}  // namespace

// The owner is kept by reference and asked for the size limit and for requests, so the cache must
// outlive every call that reaches SetExpected, even when somebody else still holds the file. The
// destructor does not use it.
ClientResourceFile::ClientResourceFile(ClientResourceCache& owner, const oStringA& name)
    : owner_(owner), name_(name), path_(owner.LocalPath(name)) {}

ClientResourceFile::~ClientResourceFile() {
  if (download_ != nullptr) download_->Close();
  if (node_ != nullptr) {
    // The overlay leaves the node before the node leaves the tree, and the node is released last,
    // so the tree keeps no pointer to it. tree_ is a plain pointer and must still be valid here.
    UnmountOverlay(node_, 0, &overlay_);
    if (tree_ != nullptr) {
      for (uint32_t slot = 0; slot < tree_->SlotCount(); ++slot) {
        if (tree_->Slot(slot) == node_) tree_->SetSlot(slot, nullptr);
      }
    }
    node_->Release();
  }
}

void ClientResourceFile::Start() {
  // The folders of the name, under the cache's own.
  const int32_t slash = path_.FindLastCString("\\", static_cast<uint32_t>(path_.Length()));
  // For the name "stars/map.ovl" and an empty base this creates "ClientResource\Win32\stars"; the
  // file itself is created only by opening it for writing.
  if (slash > 0) oFileSystem::CreateDirectoryTree(oStringA::Substring(path_, 0, static_cast<uint32_t>(slash)));
  const bool present = HashLocalFile(&digest_, &size_);
  if (!present) {
    digest_ = oStringA();
    size_ = 0;
    download_ = std::make_unique<oFile>(path_, kFileWrite | kFileTruncate, nullptr, 0);
    if (!download_->IsOpen()) download_.reset();
  }
  // A copy that exists, even an empty or half-written one, asks for the digest alone; Restart asks
  // for the content if the announcement differs. A missing file asks for both in one request. If
  // it could not be created, the announcement leads to Restart, which tries to open it again.
  owner_.Request(name_, true, !present);
}

// Reads in pieces of 64 KB, so a large file is never held in memory whole. False means the file
// could not be opened, and the outputs are then untouched; an empty file gives true with size 0.
bool ClientResourceFile::HashLocalFile(oStringA* digest, uint64_t* size) const {
  oFile file(path_, kFileRead, nullptr, kHashReadBytes);
  if (!file.IsOpen()) return false;
  KeccakHash hash;
  std::vector<uint8_t> buffer(kHashReadBytes);
  uint64_t total = 0;
  for (;;) {
    const int64_t n = file.Read(buffer.data(), buffer.size());
    if (n <= 0) break;
    hash.Update(buffer.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
  file.Close();
  *digest = hash.FinalHex();
  *size = total;
  return true;
}

void ClientResourceFile::Restart(const oStringA& digest, uint64_t size) {
  expectedDigest_ = digest;
  expectedSize_ = size;
  expectationKnown_ = true;
  covered_.clear();
  coveredBytes_ = 0;
  fileEnd_ = 0;
  zeroBytes_ = 0;
  state_ = kWaiting;
  // The earlier handle is closed before the same path is opened again and truncated. Coverage and
  // fileEnd_ were reset above because nothing written before survives the truncation.
  if (download_ != nullptr) download_->Close();
  download_ = std::make_unique<oFile>(path_, kFileWrite | kFileTruncate, nullptr, 0);
  if (!download_->IsOpen()) {
    download_.reset();
    state_ = kFailed;
    return;
  }
  // Only the content is requested, since the announcement that led here already gave the digest
  // and size.
  owner_.Request(name_, false, true);
}

void ClientResourceFile::FinishDownload() {
  // Closing comes first so that the hash reads back everything written. The digest is taken from
  // the disk, not from the chunks as they arrived, so a bad write shows up as well.
  download_->Close();
  download_.reset();
  if (!HashLocalFile(&digest_, &size_)) {
    digest_ = oStringA();
    size_ = 0;
  }
}

void ClientResourceFile::Verify() {
  if (digest_ == expectedDigest_ && size_ == expectedSize_) {
    state_ = kVerified;
    Complete();
  } else {
    state_ = kFailed;
  }
}

void ClientResourceFile::Complete() {
  if (!mount_) {
    state_ = kReady;
    return;
  }
  Mount();
}

void ClientResourceFile::Mount() {
  // An announcement repeated for a mounted file passes through Verify again and sets it back to
  // kVerified. The overlay that is already open is then only polled, not mounted a second time.
  if (overlay_ != nullptr) {
    PollMount();
    return;
  }
  oStringA digest;
  uint64_t size = 0;
  if (!HashLocalFile(&digest, &size) || digest != expectedDigest_ || size != expectedSize_) {
    // Changed on disk since it was verified: keep what it holds now, so
    // that the same expectation downloads it again.
    digest_ = digest;
    size_ = size;
    state_ = kFailed;
    return;
  }
  if (node_ == nullptr) {
    node_ = ResourceSystem::NewOverlayNode(1);
    if (node_ == nullptr) {
      state_ = kFailed;
      return;
    }
    if (tree_ != nullptr && !AttachClientResourceNode(tree_, node_)) {
      state_ = kFailed;
      return;
    }
  }
  // The resource system names an overlay without its ".ovl" and finds its
  // other files beside it.
  oStringA base = path_;
  const uint32_t length = static_cast<uint32_t>(base.Length());
  // The path "ClientResource\Win32\map.ovl" becomes "ClientResource\Win32\map"; a name with
  // another ending is passed on whole.
  if (length > 4 && oStringA::Substring(base, length - 4, 4).CompareNoCaseCString(".ovl") == 0) {
    base = oStringA::Substring(base, 0, length - 4);
  }
  overlay_ = MountOverlay(node_, 0, base.Text());
  if (overlay_ == nullptr) state_ = kFailed;
}

void ClientResourceFile::PollMount() {
  if (state_ != kVerified || overlay_ == nullptr) return;
  // Load state 2 makes the file ready and a negative one fails it. Any other value leaves it
  // kVerified, so the next Update asks again.
  const int32_t load = overlay_->GetLoadState();
  if (load == 2) state_ = kReady;
  if (load < 0) state_ = kFailed;
}

void ClientResourceFile::SetExpected(const oStringA& digest, uint64_t size) {
  // A server that announces more than the cache may hold gets nothing
  // written: the name stays failed until a sound announcement.
  if (size > owner_.MaxFileBytes()) {
    if (download_ != nullptr) download_->Close();
    download_.reset();
    // Forgetting the expectation makes WriteChunk drop chunks that are still on their way. A size
    // equal to the limit is accepted: a setting of 256 allows 268435456 bytes.
    expectationKnown_ = false;
    state_ = kFailed;
    return;
  }
  if (download_ != nullptr) {
    const bool sameExpectation = expectationKnown_ && expectedDigest_ == digest && expectedSize_ == size;
    if (!sameExpectation) {
      // What was written for another expectation does not count.
      covered_.clear();
      coveredBytes_ = 0;
    }
    expectedDigest_ = digest;
    expectedSize_ = size;
    expectationKnown_ = true;
    // Only an expected size of 0 gets past this line, because a larger file is finished by the
    // chunk that completes its coverage. An empty file is thus done without waiting for any chunk.
    if (coveredBytes_ < size) return;
    FinishDownload();
    Verify();
    return;
  }
  // After a failed verification digest_ and size_ describe the bad content, so the same
  // announcement does not match here and downloads the file again.
  if (digest_ == digest && size_ == size) {
    expectedDigest_ = digest;
    expectedSize_ = size;
    expectationKnown_ = true;
    Verify();
    return;
  }
  Restart(digest, size);
}

void ClientResourceFile::AddCovered(uint64_t begin, uint64_t end) {
  // Merge with every range that touches [begin, end).
  auto at = covered_.upper_bound(begin);
  if (at != covered_.begin()) {
    auto before = std::prev(at);
    if (before->second >= begin) at = before;
  }
  // With [0,512) and [1024,1536) covered, adding [512,1024) starts at the first range, since
  // touching counts, and absorbs both. The total drops from 1024 to 0 and then becomes 1536 for
  // the single range [0,1536). Taking the old lengths off first keeps a repeated chunk from being
  // counted twice.
  while (at != covered_.end() && at->first <= end) {
    begin = std::min(begin, at->first);
    end = std::max(end, at->second);
    coveredBytes_ -= at->second - at->first;
    at = covered_.erase(at);
  }
  covered_[begin] = end;
  coveredBytes_ += end - begin;
}

void ClientResourceFile::WriteChunk(uint64_t offset, const oStringA& data) {
  if (download_ == nullptr || !expectationKnown_) return;
  const auto length = static_cast<uint64_t>(data.Length());
  // The subtraction cannot wrap, because the first test ensures offset is within the size, whereas
  // offset + length could overflow. With 1000 bytes expected, a chunk of 200 at offset 900 is
  // refused because only 100 remain.
  if (offset > expectedSize_ || length > expectedSize_ - offset) return;
  // With fileEnd_ at 512 and a chunk at 2560, two pieces of 1024 zeros are written. They are not
  // added to the covered ranges, so the real chunks for the gap are still required. fileEnd_
  // advances after each full piece, so a failed write leaves it at the last complete one.
  if (offset > fileEnd_) {
    static const uint8_t kZeros[kZeroPieceBytes] = {};
    if (download_->Seek(static_cast<int64_t>(fileEnd_), kFileSeekBegin) < 0) return;
    while (fileEnd_ < offset) {
      const uint64_t piece = std::min<uint64_t>(kZeroPieceBytes, offset - fileEnd_);
      if (download_->Write(kZeros, piece) != static_cast<int64_t>(piece)) return;
      fileEnd_ += piece;
      zeroBytes_ += piece;
    }
  }
  // An empty chunk writes nothing, but it still reaches the test below and can finish a restarted
  // download whose expected size is 0.
  if (length != 0) {
    if (download_->Seek(static_cast<int64_t>(offset), kFileSeekBegin) < 0) return;
    if (download_->Write(data.Text(), length) != static_cast<int64_t>(length)) return;
    fileEnd_ = std::max(fileEnd_, offset + length);
    AddCovered(offset, offset + length);
  }
  if (coveredBytes_ < expectedSize_) return;
  FinishDownload();
  Verify();
}

ClientResourceCache::ClientResourceCache(const oStringA& base, IClientResourceDownloader* downloader,
                                         const ClientResourceCacheSettings& settings)
    : base_(base), downloader_(downloader), settings_(settings) {}

ClientResourceCache::~ClientResourceCache() = default;

oStringA ClientResourceCache::LocalPath(const oStringA& name) const {
  oStringA path = base_;
  path += oStringA("ClientResource/");
  path += oStringA(kPlatform);
  path += name;
  return WithEngineSeparators(path);
}

void ClientResourceCache::Request(const oStringA& name, bool digestWanted, bool contentWanted) {
  if (downloader_ != nullptr)
    downloader_->RequestClientResource(oStringA(kPlatform), name, digestWanted, contentWanted);
}

std::shared_ptr<ClientResourceFile> ClientResourceCache::FindFile(const oStringA& name) const {
  const auto found = files_.find(std::string(name.Text()));
  return found != files_.end() ? found->second.lock() : nullptr;
}

std::shared_ptr<ClientResourceFile> ClientResourceCache::GetFile(const oStringA& name) {
  if (!IsClientResourceName(name)) return nullptr;
  if (std::shared_ptr<ClientResourceFile> held = FindFile(name)) return held;
  std::shared_ptr<ClientResourceFile> file(new ClientResourceFile(*this, name));
  // Entered before Start, so that an answer delivered during the request already finds the file.
  // An expired entry of the same name is replaced.
  files_[std::string(name.Text())] = file;
  file->Start();
  return file;
}

std::shared_ptr<ClientResourceFile> ClientResourceCache::GetMountedFile(const oStringA& name,
                                                                        ResourceOverlayNode* tree) {
  if (!IsClientResourceName(name)) return nullptr;
  std::shared_ptr<ClientResourceFile> file = FindFile(name);
  const bool created = file == nullptr;
  if (!created) {
    // A file that is already mounted keeps its first tree. One still waiting or failed only gets
    // the flag and is mounted when it verifies; a ready one goes back to kVerified and is mounted
    // now, because PollMount ignores other states.
    if (!file->mount_) {
      file->mount_ = true;
      file->tree_ = tree;
      if (file->state_ == ClientResourceFile::kReady) {
        file->state_ = ClientResourceFile::kVerified;
        file->Mount();
      }
    }
  } else {
    file.reset(new ClientResourceFile(*this, name));
    // Set before Start, since verification looks at mount_ to choose between ready and mounting.
    file->mount_ = true;
    file->tree_ = tree;
    files_[std::string(name.Text())] = file;
  }
  mounted_[std::string(name.Text())] = file;
  if (created) file->Start();
  return file;
}

void ClientResourceCache::Update() {
  for (auto entry = mounted_.begin(); entry != mounted_.end();) {
    std::shared_ptr<ClientResourceFile> file = entry->second.lock();
    if (file == nullptr) {
      entry = mounted_.erase(entry);
      continue;
    }
    file->PollMount();
    ++entry;
  }
}

void ClientResourceCache::SetExpected(const oStringA& name, const oStringA& digest, uint64_t size) {
  // The local reference keeps the file alive until the call returns.
  if (std::shared_ptr<ClientResourceFile> file = FindFile(name)) file->SetExpected(digest, size);
}

void ClientResourceCache::WriteChunk(const oStringA& name, uint64_t offset, const oStringA& data) {
  if (std::shared_ptr<ClientResourceFile> file = FindFile(name)) file->WriteChunk(offset, data);
}
