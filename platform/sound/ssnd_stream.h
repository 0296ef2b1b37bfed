// The kit's stream manager: the program installs a file-location resolver
// that opens files by id or by name, and creates one device whose deferred
// I/O hook serves the reads. The kit reads banks by name, streamed media by
// file id and external sources by name through them, on its own threads
// (the bank thread, or the caller of a blocking bank call).
#pragma once

#include <cstdint>

#include "platform/sound/ssnd_types.h"

namespace ssnd {

// The first two words are the company and codec ids; codec 0 by name is a bank.
struct FileSystemFlags {
  uint32_t companyId = 0;
  uint32_t codecId = 0;
  uint32_t customParamSize = 0;
  uint32_t customParam = 0;
  bool languageSpecific = false;
};
constexpr uint32_t kCompanyExternal = 1;
constexpr uint32_t kCodecBank = 0;

enum OpenMode : uint32_t { kOpenRead = 0, kOpenWrite = 1 };

struct FileDesc {
  int64_t fileSize = 0;
  uint32_t sector = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  void* customParam = nullptr;
  DeviceId deviceId = kInvalidDeviceId;
};

struct Heuristics {
  float deadlineMs = 0;
  int8_t priority = 50;  // 0-100
};

struct Transfer;
using TransferCallback = void (*)(Transfer* transfer, int32_t result);
struct Transfer {
  void* buffer = nullptr;
  uint64_t filePosition = 0;
  uint32_t bufferSize = 0;
  uint32_t requestedSize = 0;
  TransferCallback callback = nullptr;
  void* cookie = nullptr;
  void* userData = nullptr;
};

struct StreamManagerSettings {
  uint32_t memoryViewSize = 64 * 1024;
};
struct ThreadProperties {
  int32_t priority = 0;
  uint32_t affinityMask = 0;
  uint32_t stackSize = 65536;
};
enum SchedulerType : uint32_t { kSchedulerBlocking = 1, kSchedulerDeferredLinedUp = 2 };
struct DeviceSettings {
  uint32_t ioMemorySize = 2 * 1024 * 1024;
  uint32_t granularity = 16 * 1024;
  uint32_t schedulerType = kSchedulerBlocking;
  ThreadProperties threadProperties;
  float targetAutoStmBufferLengthMs = 380;
  uint32_t maxConcurrentIO = 8;
  bool useStreamCache = false;
};

class FileLocationResolver {
 public:
  virtual ~FileLocationResolver() = default;
  virtual int32_t Open(FileId id, OpenMode mode, const FileSystemFlags* flags, bool& syncOpen, FileDesc& out) = 0;
  virtual int32_t Open(const char16_t* name, OpenMode mode, const FileSystemFlags* flags, bool& syncOpen,
                       FileDesc& out) = 0;
};

class DeferredIOHook {
 public:
  virtual ~DeferredIOHook() = default;
  virtual int32_t Close(FileDesc& desc) = 0;
  virtual uint32_t GetBlockSize(FileDesc& desc) = 0;
  virtual void GetDeviceDesc(void* out) = 0;
  virtual uint32_t GetDeviceData() = 0;
  virtual int32_t Read(FileDesc& desc, const Heuristics& heuristics, Transfer& transfer) = 0;
  virtual int32_t Write(FileDesc& desc, const Heuristics& heuristics, Transfer& transfer) = 0;
  virtual void Cancel(FileDesc& desc, Transfer& transfer, bool& cancelAll) = 0;
};

namespace stream {

void GetDefaultSettings(StreamManagerSettings* out);
void GetDefaultDeviceSettings(DeviceSettings* out);
// False when a manager exists already or a fault is scripted ("CreateStreamManager").
bool CreateStreamManager(const StreamManagerSettings& settings);
bool HasStreamManager();
void DestroyStreamManager();
void SetFileLocationResolver(FileLocationResolver* resolver);
DeviceId CreateDevice(const DeviceSettings& settings, DeferredIOHook* hook);
Result DestroyDevice(DeviceId device);

// Reads a whole file through the resolver and the device's hook, in
// transfers of at most 64 KiB; refuses files over `limit` bytes. Used by
// the kit's bank loads, streamed sounds and external sources.
int32_t ReadFileById(FileId id, const FileSystemFlags& flags, uint64_t limit, uint8_t** data, uint64_t* size);
int32_t ReadFileByName(const char* name, const FileSystemFlags& flags, uint64_t limit, uint8_t** data, uint64_t* size);
void FreeFileData(uint8_t* data);

}  // namespace stream
}  // namespace ssnd
