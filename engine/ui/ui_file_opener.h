// The kit's file opener and the movie resource type. The kit never reads
// loose files: a movie is a resource of the movie type named by its file
// title; a texture path (".omTex") opens a placeholder that only tells the
// kit the texture exists.
//
// Names: the title is the text after the last "/" or backslash without its
// extension; the extension runs from the last "." to the end, provided no
// "/" or backslash follows that dot (it includes the dot).
//
// Threads: any (the loader's workers included); the movie type's unload
// notices are queued until a listener is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/uikit/sui_states.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

class ResourceObject;

// The item data of a movie resource (8 bytes; the slot is an arena offset):
// the movie file's bytes.
struct UIMovieRecord {
  Ptr32<const uint8_t> bytes;
  uint32_t byteCount;
};
static_assert(sizeof(UIMovieRecord) == 8, "movie records are two 32-bit words");

class UIMovieResourceType final : public GenericResourceType {
 public:
  static constexpr const char* kGroup = "OMNIX";
  static constexpr const char* kTag = "gfx";
  static constexpr uint32_t kVersion = 1;

  explicit UIMovieResourceType(const char* typeName) : GenericResourceType(kGroup, typeName, kVersion, kTag) {}
  // Tells the listener that the movie at the address is going away; queued
  // while no listener is installed.
  void ReleaseItem(uintptr_t dataWord) override;
  // Installs (or with null removes) the unload listener; queued notices are
  // replayed to a new listener.
  void SetUnloadListener(std::function<void(uintptr_t)> listener);

 private:
  std::mutex lock_;
  std::function<void(uintptr_t)> listener_;
  std::vector<uintptr_t> queued_;
};

// The file title and extension of a path.
oStringA UIFileTitle(const char* path);
oStringA UIFileExtension(const char* path);

class UIFileOpener final : public sui::FileOpener {
 public:
  // Movies and textures are looked up in the scope (the system's node B).
  explicit UIFileOpener(ResourceObject* scope) : scope_(scope) {}

  sui::File* OpenFile(const char* path, int32_t flags, int32_t mode) override;
  sui::File* OpenFileEx(const char* path, int32_t flags, int32_t mode) override { return OpenFile(path, flags, mode); }
  int64_t GetFileModifyTime(const char*) override { return 0; }

  // The movie opened when a title names no movie (none by default).
  void SetFallbackMovie(const oStringA& title);
  // The title of the movie whose bytes lie at the address (empty when no
  // file was opened over it).
  oStringA TitleAt(uintptr_t address);

 private:
  sui::File* OpenMovie(const oStringA& title);
  ResourceObject* scope_;
  std::mutex lock_;
  oStringA fallback_;
  std::vector<std::pair<uintptr_t, oStringA>> opened_;
};
