// Other names of file-layer operations that callers use.
#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"

// The first flush sends out earlier buffered data, the second these bytes; if either fails, the
// result is -1 even though Write succeeded.
int64_t oFile::WriteDirect(const void* buffer, uint64_t count) {
  if (!Flush()) return -1;
  const int64_t written = Write(buffer, count);
  if (written < 0 || !Flush()) return -1;
  return written;
}

oFile* oFile::oFileCString(const char* name, uint32_t mode, int32_t priority, uint64_t bufferBytes, void* owner) {
  (void)priority;
  (void)owner;
  // The caller owns the new object.
  return new oFile(name, mode, nullptr, bufferBytes);
}

bool oFileSystem::GetNativePath(const oStringA& name, oStringA& out) {
  oStringA full;
  // False when no device resolves the name.
  oFileDevice* device = Resolve(name, &full);
  return device != nullptr && device->GetPlatformPath(out, full);
}
