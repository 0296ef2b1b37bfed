#include "src/core/file/enciphered_device.h"

#include "src/core/file/enciphered_file.h"

oStringA oEncipheredFileDevice::Inner(const oStringA& name) {
  return name.Length() > 5 ? oStringA(name.Text() + 5) : oStringA();
}

oFileHandle oEncipheredFileDevice::Open(const oStringA& name, uint32_t& flags, uint64_t& baseOffset, oFile* owner,
                                        oFileDevice*& device) {
  (void)owner;
  if (static_cast<uint32_t>(name.Length()) >= kMaxName || (flags & kFileWrite) != 0) return 0;
  oEncipheredFile* file = new oEncipheredFile;
  file->Open(Inner(name));
  baseOffset = 0;
  device = this;
  return reinterpret_cast<oFileHandle>(file);
}

bool oEncipheredFileDevice::Close(oFileHandle handle) {
  if (handle == 0) return false;
  delete reinterpret_cast<oEncipheredFile*>(handle);
  return true;
}

int64_t oEncipheredFileDevice::ReadAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count,
                                      void* buffer) {
  (void)flags;
  if (handle == 0) return -1;
  const uint64_t got = reinterpret_cast<oEncipheredFile*>(handle)->ReadAt(buffer, count, position);
  return got == count ? static_cast<int64_t>(got) : -1;
}

int64_t oEncipheredFileDevice::GetSize(oFileHandle handle, const oStringA& name) {
  if (handle != 0) return reinterpret_cast<oEncipheredFile*>(handle)->GetSize();
  oEncipheredFile file;
  file.Open(Inner(name));
  return file.GetSize();
}

bool oEncipheredFileDevice::Exists(const oStringA& name) { return oFileSystem::Exists(Inner(name)); }
