/*
 * Turns the paths the kit asks for into lookups in the resource scope. A movie path is cut down to
 * its title, the record of that name is found and its bytes go into a memory file; if that fails,
 * the fallback title is tried once. A texture path gives a file without content that holds the
 * texture's references for as long as it lives. With a resource manager present, its plain lock
 * covers the making and deleting of those references. The opener's own lock_ guards the fallback
 * and the opened list, and is taken inside the manager's lock, never around it.
 */
#include "engine/ui/ui_file_opener.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

// ---------------------------------------------------------------------------
// The movie type.

void UIMovieResourceType::ReleaseItem(uintptr_t dataWord) {
  std::function<void(uintptr_t)> listener;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!listener_) {
      queued_.push_back(dataWord);
      return;
    }
    // Copied under the lock and called after it, so a listener that calls back into this type does
    // not deadlock on lock_.
    listener = listener_;
  }
  listener(dataWord);
}

void UIMovieResourceType::SetUnloadListener(std::function<void(uintptr_t)> listener) {
  std::vector<uintptr_t> replay;
  {
    std::lock_guard<std::mutex> guard(lock_);
    listener_ = listener;
    // Removing the listener leaves queued notices in place for the next one; the swap empties the
    // queue, so each is replayed once.
    if (listener_) replay.swap(queued_);
  }
  for (uintptr_t address : replay) listener(address);
}

// ---------------------------------------------------------------------------
// Names.

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The index of the extension's dot, or -1.
int32_t ExtensionAt(const char* path) {
  int32_t dot = -1;
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '.') dot = i;
    // A separator cancels an earlier dot, so "ui.v2/menu" has no extension, while "a/b.c.gfx"
    // gives 5, the last dot.
    if (IsSeparator(path[i])) dot = -1;
  }
  return dot;
}

// Only the start has to match: ".GFX" and ".gfx2" both pass for ".gfx".
bool StartsNoCase(const oStringA& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // Shorter texts compare only within their own length and never match.
  if (static_cast<size_t>(text.Length()) < n) return false;
  return strncasecmp(text.Text(), prefix, n) == 0;
}

// A file the kit may open but never read: the texture exists.
class PlaceholderFile final : public sui::File {
 public:
  // Takes ownership of both references; the destructor deletes them, not Close.
  PlaceholderFile(oStringA path, ResourceRef* main, ResourceRef* alternative)
      : path_(std::move(path)), main_(main), alternative_(alternative) {}
  const char* GetFilePath() const override { return path_.Text(); }
  bool IsValid() const override { return true; }
  int32_t Read(uint8_t*, int32_t) override { return Fail(sui::kFileErrorIO); }
  int64_t GetLength() override { return Fail(sui::kFileErrorIO); }
  int64_t Tell() override { return Fail(sui::kFileErrorIO); }
  int64_t Seek(int64_t, int32_t) override { return Fail(sui::kFileErrorSeek); }
  int32_t GetErrorCode() const override { return error_; }
  bool Close() override { return true; }

 protected:
  ~PlaceholderFile() override {
    ResourceManager* manager = ResourceManager::Get();
    if (manager != nullptr) manager->PlainLock();
    delete main_;
    delete alternative_;
    if (manager != nullptr) manager->PlainUnlock();
  }

 private:
  // Keeps the code for GetErrorCode and returns -1, the result of every read, length, tell and
  // seek here.
  int32_t Fail(int32_t code) {
    error_ = code;
    return -1;
  }
  oStringA path_;
  ResourceRef* main_;
  ResourceRef* alternative_;
  int32_t error_ = 0;
};

}  // namespace

oStringA UIFileTitle(const char* path) {
  if (path == nullptr) return oStringA();
  int32_t start = 0;
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (IsSeparator(path[i])) start = i + 1;
  }
  const int32_t dot = ExtensionAt(path);
  // For "ui/hud/menu.gfx" start is 7 and dot 11, giving "menu". Without an extension dot is -1,
  // below any start, and the title runs to the end; a path ending in a separator gives an empty
  // title.
  const int32_t end = dot >= start ? dot : static_cast<int32_t>(std::strlen(path));
  return oStringA::FromCharsMax(path + start, static_cast<uint32_t>(end - start));
}

oStringA UIFileExtension(const char* path) {
  if (path == nullptr) return oStringA();
  const int32_t dot = ExtensionAt(path);
  return dot < 0 ? oStringA() : oStringA(path + dot);
}

// ---------------------------------------------------------------------------
// The opener.

void UIFileOpener::SetFallbackMovie(const oStringA& title) {
  std::lock_guard<std::mutex> guard(lock_);
  fallback_ = title;
}

oStringA UIFileOpener::TitleAt(uintptr_t address) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& entry : opened_) {
    if (entry.first == address) return entry.second;
  }
  return oStringA();
}

sui::File* UIFileOpener::OpenMovie(const oStringA& title) {
  ResourceManager* manager = ResourceManager::Get();
  ResourceArena* arena = ResourceArena::Get();
  if (manager == nullptr || arena == nullptr || scope_ == nullptr || title.IsEmpty()) return nullptr;
  manager->PlainLock();
  auto* ref = new ResourceRef(title + oStringA(":") + oStringA(UIMovieResourceType::kTag), scope_);
  const uintptr_t address = ref->DataAddress();
  const auto* record = reinterpret_cast<const UIMovieRecord*>(address);
  sui::File* file = nullptr;
  // Both the record and the whole byte range must lie in the arena before anything is read through
  // them; otherwise no file is made.
  if (record != nullptr && arena->Contains(record, sizeof(UIMovieRecord))) {
    const uint8_t* bytes = record->bytes.Get();
    if (record->byteCount != 0 && bytes != nullptr && arena->Contains(bytes, record->byteCount)) {
      // A copy: the resource may unload while the kit still reads.
      file = new sui::MemoryFile(title.Text(), bytes, record->byteCount, true);
      std::lock_guard<std::mutex> guard(lock_);
      bool known = false;
      for (const auto& entry : opened_) known = known || entry.first == address;
      // The key is the address of the record, not of the bytes it points to, and is listed once
      // however often the movie is opened.
      if (!known) opened_.emplace_back(address, title);
    }
  }
  // The reference goes while the manager's lock is still held; the file has its own bytes by now.
  delete ref;
  manager->PlainUnlock();
  return file;
}

sui::File* UIFileOpener::OpenFile(const char* path, int32_t, int32_t) {
  if (path == nullptr) return nullptr;
  const oStringA title = UIFileTitle(path);
  const oStringA extension = UIFileExtension(path);
  if (extension.IsEmpty() || StartsNoCase(extension, ".gfx")) {
    if (sui::File* file = OpenMovie(title)) return file;
    oStringA fallback;
    {
      // Copied in a scope of its own because OpenMovie takes lock_ itself, and a std::mutex must
      // not be locked twice by one thread.
      std::lock_guard<std::mutex> guard(lock_);
      fallback = fallback_;
    }
    // A fallback equal to the title has just failed, so it is not tried again.
    if (!fallback.IsEmpty() && fallback != title) return OpenMovie(fallback);
    return nullptr;
  }
  if (StartsNoCase(extension, ".omTex")) {
    ResourceManager* manager = ResourceManager::Get();
    if (manager == nullptr || scope_ == nullptr || title.IsEmpty()) return nullptr;
    manager->PlainLock();
    auto* alternative = new ResourceRef(title + oStringA("_alt:tex"), scope_);
    auto* main = new ResourceRef(title + oStringA(":tex"), scope_);
    // Only the main texture decides. For "ui/icon.omTex" that is "icon:tex"; "icon_alt:tex" may
    // have no data and the placeholder is still made.
    const bool bound = main->HasData();
    if (!bound) {
      delete main;
      delete alternative;
    }
    manager->PlainUnlock();
    return bound ? new PlaceholderFile(oStringA(path), main, alternative) : nullptr;
  }
  return nullptr;
}
