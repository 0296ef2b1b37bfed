/*
 * Opens sound files for the kit as regions of larger files and serves its reads asynchronously. An
 * open looks the id or name up in the bank loader, then OpenRegion checks the region and puts an
 * omWiseStreamFile into the descriptor's customParam, where Read, Cancel and Close find it. Read
 * adds a request reference to the file's running list; ReadCompletion reports to the kit and then
 * removes it. Closing a file waits for that list to empty, and destroying the device waits for the
 * open-file list to empty.
 */
#include "engine/audio/low_level_io.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/bank_loader.h"
#include "engine/audio/sound_engine.h"
#include "src/core/file/file_request.h"
#include "src/core/file/file_system.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"

using Guard = oScopedLock<oCriticalSection>;

namespace {

constexpr uint32_t kStreamOpenFlags = 0x11;

// One read of the file layer on behalf of a kit transfer.
class ReadCompletion : public oFileRequestListener {
 public:
  ReadCompletion(ssnd::Transfer* transfer, omWiseStreamFile* file, oFileRequestRef* ref)
      : transfer_(transfer), file_(file), ref_(ref) {}
  // Handles one read and then deletes itself. The entry leaves the running list only after the
  // callback, so ~omWiseStreamFile cannot finish while the callback runs. The reference is deleted
  // after it has left the list, so Cancel does not find a dead one.
  void OnComplete(oFileRequest* request, bool ok) override {
    // A short read reports what arrived.
    if (!ok)
      transfer_->requestedSize = 0;
    else
      transfer_->requestedSize =
          static_cast<uint32_t>(std::min<uint64_t>(request->bytesDone, transfer_->requestedSize));
    transfer_->callback(transfer_, ok ? ssnd::kSuccess : ssnd::kFail);
    {
      Guard guard(file_->lock);
      auto it = std::find(file_->running.begin(), file_->running.end(), ref_);
      if (it != file_->running.end()) file_->running.erase(it);
    }
    delete ref_;
    delete this;
  }
  void OnRequestDone(void*, bool) override {}

 private:
  ssnd::Transfer* transfer_;
  omWiseStreamFile* file_;
  oFileRequestRef* ref_;
};

// Keeps the low byte of each UTF-16 unit, so characters up to U+00FF become one byte each, while
// U+0142 becomes 0x42, the letter B. Null gives an empty string.
std::string Narrow(const char16_t* name) {
  std::string out;
  for (const char16_t* p = name; p && *p; ++p) out.push_back(static_cast<char>(*p & 0xFF));
  return out;
}

}  // namespace

omWiseStreamFile::omWiseStreamFile(const char* path, uint64_t baseOffset, uint64_t regionSize)
    : file(path, kStreamOpenFlags | kFileDeferredOpen, nullptr, 65536), base(baseOffset), size(regionSize) {
  file.OpenAndWait();
  // The base is not subtracted here, so a size of 0 passes the region check in OpenRegion only
  // together with base 0.
  if (IsOpenAndGood() && size == 0) size = file.GetSize();
}

omWiseStreamFile::~omWiseStreamFile() {
  for (;;) {
    {
      // The lock is let go before each sleep, so that OnComplete can take it and remove its entry.
      Guard guard(lock);
      if (running.empty()) break;
    }
    SleepMilliseconds(1);
  }
  if (file.IsOpen()) file.CloseAndWait();
}

omWiseLowLevelIO::omWiseLowLevelIO(omWiseBankLoader* loader) : loader_(loader) {}

// Inside a destructor the virtual call runs this class's own version. After an earlier
// DestroyDevice it returns at once, because device_ is already invalid.
omWiseLowLevelIO::~omWiseLowLevelIO() { DestroyDevice(); }

omWiseBankLoader* omWiseLowLevelIO::Loader() const { return loader_ ? loader_ : omWiseSoundEngine::BankLoader(); }

bool omWiseLowLevelIO::CreateDevice(ssnd::DeviceSettings& settings) {
  // Replaces whatever scheduler the caller chose, because this object is handed over as a deferred
  // hook.
  settings.schedulerType = ssnd::kSchedulerDeferredLinedUp;
  device_ = ssnd::stream::CreateDevice(settings, this);
  return device_ != ssnd::kInvalidDeviceId;
}

void omWiseLowLevelIO::DestroyDevice() {
  if (device_ == ssnd::kInvalidDeviceId) return;
  for (;;) {
    {
      // lock_ is not held during the sleep, because Close needs it to take files off the list.
      Guard guard(lock_);
      if (open_.empty()) break;
    }
    SleepMilliseconds(1);
  }
  ssnd::stream::DestroyDevice(device_);
  device_ = ssnd::kInvalidDeviceId;
}

size_t omWiseLowLevelIO::OpenFileCount() {
  Guard guard(lock_);
  return open_.size();
}

// The folder is cut first, so a dot in a folder name is not taken for the extension. Only the last
// extension goes: C:\snd\a.b.bnk gives a.b, and null gives an empty title.
oStringA omWiseLowLevelIO::FileTitle(const char* name) {
  std::string text = name ? name : "";
  const size_t slash = text.find_last_of("\\/:");
  if (slash != std::string::npos) text = text.substr(slash + 1);
  const size_t dot = text.find_last_of('.');
  if (dot != std::string::npos) text = text.substr(0, dot);
  return oStringA(text.c_str());
}

// The exact middle has a band of its own: 49 gives -5, 50 gives 0 and 51 gives 5. Values below 0
// or above 100 fall into the end bands.
int32_t omWiseLowLevelIO::MapPriority(int32_t p) {
  if (p < 25) return -10;
  if (p < 50) return -5;
  if (p == 50) return 0;
  if (p < 75) return 5;
  if (p < 100) return 10;
  return 100;
}

int32_t omWiseLowLevelIO::LookupById(uint32_t fileId, const ssnd::FileSystemFlags* flags, oStringA* path,
                                     uint64_t* offset, uint64_t* size) {
  omWiseBankLoader* loader = Loader();
  if (!loader) return ssnd::kFail;
  // Null flags mean a streamed file of a bank. The two branches fail differently: kFileNotFound
  // for an external source, kFail for a streamed file.
  if (flags && flags->companyId == ssnd::kCompanyExternal) {
    oStringA resource;
    omWiseExternSourceEntry entry;
    if (!loader->FindExternSource(fileId, &resource, path, &entry)) return ssnd::kFileNotFound;
    *offset = entry.offset;
    *size = entry.size;
    return ssnd::kSuccess;
  }
  omWiseStreamedFileEntry entry;
  if (!loader->FindStreamedFile(fileId, path, &entry)) return ssnd::kFail;
  *offset = entry.offset;
  *size = entry.size;
  return ssnd::kSuccess;
}

int32_t omWiseLowLevelIO::LookupByName(const char16_t* name, const ssnd::FileSystemFlags* flags, oStringA* path,
                                       uint64_t* offset, uint64_t* size) {
  omWiseBankLoader* loader = Loader();
  if (!flags || !name || !loader) return ssnd::kFail;
  // Any codec but the bank codec means an external source. The hash of its name serves as the id,
  // in the same lookup that LookupById uses.
  if (flags->codecId != ssnd::kCodecBank) {
    oStringA resource;
    omWiseExternSourceEntry entry;
    if (!loader->FindExternSource(ssnd::HashName(name), &resource, path, &entry)) return ssnd::kFileNotFound;
    *offset = entry.offset;
    *size = entry.size;
    return ssnd::kSuccess;
  }
  const oStringA title = FileTitle(Narrow(name).c_str());
  uint32_t bankFlags = 0;
  oStringA bankFile;
  if (!loader->FindBank(title.Text(), &bankFlags, &bankFile)) return ssnd::kFileNotFound;
  if (bankFlags & kBankNotResolved) return ssnd::kFileNotFound;
  std::string aux = bankFile.Text();
  const size_t slash = aux.find_last_of("\\/");
  const size_t dot = aux.find_last_of('.');
  // Cuts the extension only if the last dot is in the file name: snd/music.bnk gives
  // snd/music.aux, and a.b/music gives a.b/music.aux. The offset and size of 0 set below stand for
  // the whole file.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) aux.resize(dot);
  aux += ".aux";
  *path = oStringA(aux.c_str());
  *offset = 0;
  *size = 0;
  return ssnd::kSuccess;
}

bool omWiseLowLevelIO::CanOpenById(uint32_t fileId, const ssnd::FileSystemFlags* flags) {
  oStringA path;
  uint64_t offset, size;
  return LookupById(fileId, flags, &path, &offset, &size) == ssnd::kSuccess;
}

bool omWiseLowLevelIO::CanOpenByName(const char16_t* name, const ssnd::FileSystemFlags* flags) {
  oStringA path;
  uint64_t offset, size;
  if (LookupByName(name, flags, &path, &offset, &size) != ssnd::kSuccess) return false;
  // flags is not null here, since LookupByName fails without it. Only a bank is checked on disk; a
  // missing external source file shows up in OpenRegion.
  return flags->codecId != ssnd::kCodecBank || oFileSystem::Exists(path);
}

int64_t omWiseLowLevelIO::SizeOfFileByName(const char16_t*) { return -1; }

int32_t omWiseLowLevelIO::OpenRegion(const oStringA& path, uint64_t offset, uint64_t size, bool& syncOpen,
                                     ssnd::FileDesc& desc) {
  // The constructor below waits for the open, so the descriptor is complete when this returns.
  syncOpen = true;
  auto* file = new omWiseStreamFile(path.Text(), offset, size);
  if (!file->IsOpenAndGood()) {
    delete file;
    return ssnd::kFileNotFound;
  }
  // A region must lie inside its file.
  const uint64_t fileSize = file->file.GetSize();
  // Written without base + size, which could wrap; testing base first keeps the subtraction from
  // going below zero. In a file of 1000 bytes, base 900 with size 200 is refused because 200 >
  // 100.
  if (file->base > fileSize || file->size > fileSize - file->base) {
    std::fprintf(stderr, "sound file '%s': region %llu+%llu lies past its end (%llu bytes)\n", path.Text(),
                 static_cast<unsigned long long>(file->base), static_cast<unsigned long long>(file->size),
                 static_cast<unsigned long long>(fileSize));
    delete file;
    return ssnd::kFileNotFound;
  }
  {
    Guard guard(lock_);
    // Only a file that passed both checks joins the list, so DestroyDevice does not wait for one
    // that the kit never received.
    open_.push_back(file);
  }
  desc = ssnd::FileDesc{};
  desc.fileSize = static_cast<int64_t>(file->size);
  // With sector 0, positions count from the region's start, and Read adds the base itself.
  desc.sector = 0;
  desc.customParam = file;
  desc.deviceId = device_;
  return ssnd::kSuccess;
}

int32_t omWiseLowLevelIO::OpenById(uint32_t fileId, ssnd::OpenMode, const ssnd::FileSystemFlags* flags, bool& syncOpen,
                                   ssnd::FileDesc& desc) {
  oStringA path;
  uint64_t offset = 0, size = 0;
  const int32_t found = LookupById(fileId, flags, &path, &offset, &size);
  if (found != ssnd::kSuccess) return found;
  return OpenRegion(path, offset, size, syncOpen, desc);
}

int32_t omWiseLowLevelIO::OpenByName(const char16_t* name, ssnd::OpenMode, const ssnd::FileSystemFlags* flags,
                                     bool& syncOpen, ssnd::FileDesc& desc) {
  oStringA path;
  uint64_t offset = 0, size = 0;
  const int32_t found = LookupByName(name, flags, &path, &offset, &size);
  if (found != ssnd::kSuccess) return found;
  return OpenRegion(path, offset, size, syncOpen, desc);
}

// A pointer that is not in the list is ignored without being dereferenced. The delete waits for
// running reads with lock_ held, so DestroyDevice cannot see an empty list before the file has
// closed.
int32_t omWiseLowLevelIO::Close(ssnd::FileDesc& desc) {
  auto* file = static_cast<omWiseStreamFile*>(desc.customParam);
  Guard guard(lock_);
  auto it = std::find(open_.begin(), open_.end(), file);
  if (it != open_.end()) {
    open_.erase(it);
    delete file;
  }
  return ssnd::kSuccess;
}

// Read multiplies the sector by this same 1, so the two must change together.
uint32_t omWiseLowLevelIO::GetBlockSize(ssnd::FileDesc&) { return 1; }
void omWiseLowLevelIO::GetDeviceDesc(void*) {}
uint32_t omWiseLowLevelIO::GetDeviceData() { return 0; }

int32_t omWiseLowLevelIO::Read(ssnd::FileDesc& desc, const ssnd::Heuristics& heuristics, ssnd::Transfer& transfer) {
  auto* file = static_cast<omWiseStreamFile*>(desc.customParam);
  const uint64_t regionEnd = static_cast<uint64_t>(desc.sector) * 1 + file->size;
  // At or past the region's end there is nothing to read: a failure of size 0.
  if (transfer.filePosition >= regionEnd) {
    transfer.requestedSize = 0;
    transfer.callback(&transfer, ssnd::kFail);
    // The failure travels through the callback, not through the return value.
    return ssnd::kSuccess;
  }
  // Clips the request to the region: with size 1000 and position 900, a request for 4096 bytes
  // becomes 100, so it does not run into data that follows in the file.
  transfer.requestedSize =
      static_cast<uint32_t>(std::min<uint64_t>(transfer.requestedSize, regionEnd - transfer.filePosition));
  auto* ref = new oFileRequestRef;
  // Cancel uses userData to find the request of this transfer.
  transfer.userData = ref;
  auto* completion = new ReadCompletion(&transfer, file, ref);
  const int32_t priority = MapPriority(heuristics.priority);
  const uint64_t deadline = heuristics.deadlineMs > 0 ? static_cast<uint64_t>(heuristics.deadlineMs) : 0;
  // The lock covers SetPosition and Read together, because the position belongs to the file and
  // another read could move it in between. The entry is added before the read starts, so its
  // completion finds it.
  Guard guard(file->lock);
  file->running.push_back(ref);
  file->lastPosition = transfer.filePosition;
  // With base 5000 and position 900 the read starts at byte 5900.
  file->file.SetPosition(static_cast<int64_t>(file->base + transfer.filePosition), 0);
  file->file.Read(transfer.buffer, transfer.requestedSize, completion, nullptr, priority, deadline, ref);
  return ssnd::kSuccess;
}

int32_t omWiseLowLevelIO::Write(ssnd::FileDesc&, const ssnd::Heuristics&, ssnd::Transfer&) { return ssnd::kFail; }

// cancelAll is input and output: it asks for all running reads, and stays true only if the file
// layer's Cancel returned true for each one gathered. With nothing running it stays true.
void omWiseLowLevelIO::Cancel(ssnd::FileDesc& desc, ssnd::Transfer& transfer, bool& cancelAll) {
  auto* file = static_cast<omWiseStreamFile*>(desc.customParam);
  std::vector<oFileRequest*> targets;
  {
    Guard guard(file->lock);
    if (cancelAll) {
      for (oFileRequestRef* ref : file->running) {
        if (ref->Get()) targets.push_back(ref->Get());
      }
    } else {
      auto it = std::find(file->running.begin(), file->running.end(), static_cast<oFileRequestRef*>(transfer.userData));
      if (it != file->running.end() && (*it)->Get()) targets.push_back((*it)->Get());
    }
  }
  bool all = true;
  // Runs after the lock is released, since OnComplete takes it too. The call stands left of &&, so
  // one refusal does not keep the remaining requests from being cancelled.
  for (oFileRequest* target : targets) all = file->file.Cancel(target, nullptr, nullptr, nullptr) && all;
  if (cancelAll) cancelAll = all;
}

omWiseFileResolver::~omWiseFileResolver() {
  if (io_) {
    // Called before the delete, so an override in a derived class still runs.
    io_->DestroyDevice();
    delete io_;
  }
}

int32_t omWiseFileResolver::Open(uint32_t fileId, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags,
                                 bool& syncOpen, ssnd::FileDesc& out) {
  // A failed lookup comes back as kFail here, even where it gave kFileNotFound; a failure of
  // OpenById is passed on unchanged.
  if (!io_->CanOpenById(fileId, flags)) return ssnd::kFail;
  return io_->OpenById(fileId, mode, flags, syncOpen, out);
}

int32_t omWiseFileResolver::Open(const char16_t* name, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags,
                                 bool& syncOpen, ssnd::FileDesc& out) {
  if (!io_->CanOpenByName(name, flags)) return ssnd::kFail;
  return io_->OpenByName(name, mode, flags, syncOpen, out);
}
