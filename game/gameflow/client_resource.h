// Client resources served from the island server's files: a request names a
// platform folder ("Win32/" or "Win64/" exactly), a relative file name
// under "Server/ClientResource/" of the data root, and whether the digest
// (512-bit Keccak of the whole file, lower-case hexadecimal) and the content
// are wanted. The answer is an info (name, digest, size) when the digest is
// wanted, then the content in chunks of at most 512 bytes, in order.
//
// ClientResourceServer hands out one answer at a time, so that its owner
// writes each chunk when the transport takes its next letter instead of
// queueing the whole file at once; the bytes on the wire are the same.
//
// A request for another platform folder, or with a name that is empty,
// absolute, or has an empty, "." or ".." segment, gets no answer at all. A
// file that cannot be read gets an info with an empty digest and size 0
// when the digest was asked for, and nothing else.
//
// Game thread; the file is read synchronously through the file system.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

class oFile;

constexpr uint32_t kClientResourceChunkBytes = 512;

// Exactly "Win32/" or "Win64/".
bool IsClientResourcePlatform(const oStringA& platform);
// A relative name inside the folder ("/" between segments).
bool IsClientResourceName(const oStringA& name);
// The path with every "/" turned into the engine's separator "\".
oStringA WithEngineSeparators(oStringA path);
// dataRoot + platform + "Server/ClientResource/" + name, with every "/"
// turned into the engine's separator "\".
oStringA ClientResourcePath(const oStringA& dataRoot, const oStringA& platform, const oStringA& name);

class ClientResourceServer {
 public:
  struct Info {
    oStringA name;
    oStringA digest;  // empty when the file could not be read
    uint64_t size = 0;
  };
  struct Chunk {
    oStringA name;
    uint64_t offset = 0;
    oStringA data;
  };

  ClientResourceServer();
  ~ClientResourceServer();
  ClientResourceServer(const ClientResourceServer&) = delete;
  ClientResourceServer& operator=(const ClientResourceServer&) = delete;

  // Starts an answer (ending any earlier one); false when none is due.
  bool Begin(const oStringA& dataRoot, const oStringA& platform, const oStringA& name, bool digestWanted,
             bool contentWanted);
  // The info, once, before any chunk (false when none is due).
  bool TakeInfo(Info* out);
  // The next chunk in order; false at the end (the file is closed then).
  bool NextChunk(Chunk* out);
  bool Done() const;

 private:
  void Close();

  oStringA name_;
  std::unique_ptr<oFile> file_;
  bool infoDue_ = false;
  Info info_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
};
