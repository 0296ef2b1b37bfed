/*
 * Serves blocking whole-file reads on top of the program's resolver and deferred I/O hook. A read
 * has the resolver open the file into a FileDesc, then ReadOpened pulls the contents through the
 * hook in pieces, waiting for each transfer's callback before issuing the next. The manager flag,
 * resolver, hook and device id share one mutex, which readers hold only while copying a pointer,
 * so resolver and hook calls run outside it. A device can be created only while the manager is up,
 * and a read needs both the resolver and the device's hook.
 */
#include "platform/sound/ssnd_stream.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/sound/ssnd_log.h"

namespace ssnd::stream {
namespace {

// Readers use their copied pointer after releasing this, and the setters do not wait for them:
// resolver and hook must outlive reads already under way.
std::mutex lock;
bool managerUp = false;
FileLocationResolver* resolver = nullptr;
DeferredIOHook* hook = nullptr;
DeviceId device = kInvalidDeviceId;
DeviceId nextDevice = 0;

// Lives on the reader's stack for one transfer, whose cookie points to it.
struct Wait {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int32_t result = kFail;
};

void OnTransfer(Transfer* transfer, int32_t result) {
  auto* wait = static_cast<Wait*>(transfer->cookie);
  std::lock_guard guard(wait->m);
  wait->result = result;
  wait->done = true;
  // Notified under the mutex, so the waiter cannot see done and destroy the Wait before this call
  // is over.
  wait->cv.notify_all();
}

int32_t ReadOpened(FileDesc& desc, uint64_t limit, uint8_t** data, uint64_t* size) {
  DeferredIOHook* h;
  {
    std::lock_guard guard(lock);
    h = hook;
  }
  if (!h) return kFail;
  if (desc.fileSize < 0 || static_cast<uint64_t>(desc.fileSize) > limit) {
    h->Close(desc);
    return kInvalidParameter;
  }
  const uint64_t total = static_cast<uint64_t>(desc.fileSize);
  // An empty file still gets one byte, so null means only that memory ran out; it succeeds with
  // size 0 and no Read.
  auto* buffer = static_cast<uint8_t*>(std::malloc(total ? total : 1));
  if (!buffer) {
    h->Close(desc);
    return kInsufficientMemory;
  }
  // The sector counts blocks: sector 3 with 2048-byte blocks starts at byte 6144.
  const uint64_t base = static_cast<uint64_t>(desc.sector) * h->GetBlockSize(desc);
  uint64_t done = 0;
  int32_t result = kSuccess;
  while (done < total) {
    Wait wait;
    Transfer transfer;
    transfer.buffer = buffer + done;
    transfer.filePosition = base + done;
    // A file of 150000 bytes goes as 65536, 65536 and 18928.
    transfer.bufferSize = static_cast<uint32_t>(std::min<uint64_t>(64 * 1024, total - done));
    transfer.requestedSize = transfer.bufferSize;
    transfer.callback = OnTransfer;
    transfer.cookie = &wait;
    Heuristics heuristics;
    result = h->Read(desc, heuristics, transfer);
    // After a refused Read the hook must not call back: wait and transfer are gone.
    if (result != kSuccess) break;
    std::unique_lock guard(wait.m);
    // A callback made inside Read has already set done, and the wait ends at once.
    wait.cv.wait(guard, [&] { return wait.done; });
    result = wait.result;
    // The hook leaves the delivered byte count in requestedSize. Fewer bytes only mean another
    // pass; zero would loop forever and more would overrun the piece.
    if (result != kSuccess || transfer.requestedSize == 0 || transfer.requestedSize > transfer.bufferSize) {
      result = kFail;
      break;
    }
    done += transfer.requestedSize;
  }
  h->Close(desc);
  if (result != kSuccess) {
    std::free(buffer);
    return result;
  }
  *data = buffer;
  *size = total;
  return kSuccess;
}

}  // namespace

void GetDefaultSettings(StreamManagerSettings* out) { *out = StreamManagerSettings{}; }
void GetDefaultDeviceSettings(DeviceSettings* out) { *out = DeviceSettings{}; }

bool CreateStreamManager(const StreamManagerSettings& settings) {
  std::lock_guard guard(lock);
  log::Call("stream.CreateStreamManager", settings.memoryViewSize);
  if (managerUp || log::Fails("CreateStreamManager")) return false;
  managerUp = true;
  return true;
}

bool HasStreamManager() {
  std::lock_guard guard(lock);
  return managerUp;
}

void DestroyStreamManager() {
  std::lock_guard guard(lock);
  log::Call("stream.DestroyStreamManager");
  managerUp = false;
  resolver = nullptr;
  hook = nullptr;
  device = kInvalidDeviceId;
  nextDevice = 0;
}

void SetFileLocationResolver(FileLocationResolver* r) {
  std::lock_guard guard(lock);
  log::Call("stream.SetFileLocationResolver", r ? 1 : 0);
  resolver = r;
}

DeviceId CreateDevice(const DeviceSettings& settings, DeferredIOHook* h) {
  std::lock_guard guard(lock);
  log::Call("stream.CreateDevice", settings.schedulerType, settings.granularity, settings.threadProperties.stackSize);
  // One device at a time: a second is refused until the first is destroyed.
  if (!managerUp || !h || device != kInvalidDeviceId || log::Fails("CreateDevice")) return kInvalidDeviceId;
  hook = h;
  device = nextDevice++;
  return device;
}

Result DestroyDevice(DeviceId d) {
  std::lock_guard guard(lock);
  log::Call("stream.DestroyDevice", static_cast<uint32_t>(d));
  // With no device, the stored id is itself kInvalidDeviceId, hence the separate test.
  if (d == kInvalidDeviceId || d != device) return kInvalidParameter;
  device = kInvalidDeviceId;
  hook = nullptr;
  return kSuccess;
}

int32_t ReadFileById(FileId id, const FileSystemFlags& flags, uint64_t limit, uint8_t** data, uint64_t* size) {
  FileLocationResolver* r;
  {
    std::lock_guard guard(lock);
    r = resolver;
  }
  log::Call("stream.OpenById", id, flags.companyId, flags.codecId);
  if (!r) return kFileNotFound;
  FileDesc desc;
  bool syncOpen = true;
  const int32_t result = r->Open(id, kOpenRead, &flags, syncOpen, desc);
  if (result != kSuccess) return result;
  return ReadOpened(desc, limit, data, size);
}

int32_t ReadFileByName(const char* name, const FileSystemFlags& flags, uint64_t limit, uint8_t** data, uint64_t* size) {
  FileLocationResolver* r;
  {
    std::lock_guard guard(lock);
    r = resolver;
  }
  log::CallText("stream.OpenByName", name, {flags.companyId, flags.codecId});
  if (!r || !name) return kFileNotFound;
  std::u16string wide;
  // Each byte becomes one code unit, without UTF-8 decoding; the cast keeps 0xE9 from widening to
  // 0xFFE9.
  for (const char* c = name; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
  FileDesc desc;
  bool syncOpen = true;
  const int32_t result = r->Open(wide.c_str(), kOpenRead, &flags, syncOpen, desc);
  if (result != kSuccess) return result;
  return ReadOpened(desc, limit, data, size);
}

void FreeFileData(uint8_t* data) { std::free(data); }

}  // namespace ssnd::stream
