#include "platform/uikit/sui_states.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_render.h"

namespace sui {
namespace {

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---- files ----

MemoryFile::MemoryFile(std::string path, const uint8_t* bytes, size_t size, bool copy)
    : path_(std::move(path)), bytes_(bytes), size_(size) {
  if (copy) {
    own_.assign(bytes, bytes + size);
    bytes_ = own_.data();
  }
}

int32_t MemoryFile::Read(uint8_t* buffer, int32_t count) {
  if (count < 0 || buffer == nullptr) {
    error_ = kFileErrorIO;
    return -1;
  }
  const size_t n = std::min<size_t>(static_cast<size_t>(count), size_ - position_);
  if (n != 0) std::memcpy(buffer, bytes_ + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int64_t MemoryFile::Seek(int64_t offset, int32_t origin) {
  const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(size_);
  const int64_t to = base + offset;
  if (origin < 0 || origin > 2 || to < 0 || to > static_cast<int64_t>(size_)) {
    error_ = kFileErrorSeek;
    return -1;
  }
  position_ = static_cast<size_t>(to);
  return to;
}

int64_t FileOpener::GetFileModifyTime(const char*) { return 0; }

File* FileOpener::OpenFileEx(const char* path, int32_t flags, int32_t mode) { return OpenFile(path, flags, mode); }

// ---- images ----

Image* Image::FromPixels(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> bytes,
                         std::string name) {
  if (ImageBytes(format, width, height) != bytes.size() || bytes.empty()) return nullptr;
  auto* image = new Image();
  image->format_ = format;
  image->size_ = Size{width, height};
  image->bytes_ = std::move(bytes);
  image->name_ = std::move(name);
  return image;
}

Image* Image::FromSource(ImageSource* source, std::string name) {
  if (source == nullptr) return nullptr;
  auto* image = new Image();
  source->AddRef();
  image->source_ = source;
  image->format_ = source->GetFormat();
  image->size_ = source->GetSize();
  image->name_ = std::move(name);
  return image;
}

Image::~Image() {
  SafeRelease(texture_);
  SafeRelease(source_);
}

uint32_t Image::GetFormat() const { return source_ != nullptr ? source_->GetFormat() : format_; }
Size Image::GetSize() const { return source_ != nullptr ? source_->GetSize() : size_; }
uint32_t Image::GetMipmapCount() const { return source_ != nullptr ? source_->GetMipmapCount() : 1; }

bool Image::GetPlane(uint32_t plane, ImagePlane* out) const {
  if (source_ != nullptr || plane >= ImagePlanes(format_)) return false;
  const uint32_t w = size_.width, h = size_.height;
  switch (format_) {
    case kImageR8G8B8A8:
    case kImageB8G8R8A8:
      *out = ImagePlane{w, h, 4 * w, bytes_.data()};
      return true;
    case kImageR8G8B8:
    case kImageB8G8R8:
      *out = ImagePlane{w, h, 3 * w, bytes_.data()};
      return true;
    case kImageA8:
      *out = ImagePlane{w, h, w, bytes_.data()};
      return true;
    case kImageP8:
      *out = ImagePlane{w, h, w, bytes_.data() + 1024};
      return true;
    case kImageY8_U2_V2:
    case kImageY8_U2_V2_A8:
      *out = ImagePlane{w, h, w, bytes_.data() + uint64_t{plane} * w * h};
      return true;
    default:
      return false;
  }
}

const uint8_t* Image::Palette() const { return source_ == nullptr && format_ == kImageP8 ? bytes_.data() : nullptr; }

Texture* Image::GetTexture(TextureManager* manager) {
  std::lock_guard<std::mutex> guard(lock_);
  if (texture_ != nullptr || manager == nullptr) return texture_;
  if (CurrentRecorder().TakeFault(Fault::Texture)) {
    CurrentRecorder().Log(Entry::Hook, "TextureManager::CreateTexture(" + name_ + ") fault");
    return nullptr;
  }
  if (source_ != nullptr) {
    texture_ = source_->CreateTexture(manager, this);
  } else {
    texture_ = manager->CreateTexture(format_, 1, size_, 0, this);
  }
  CurrentRecorder().Log(
      Entry::Hook, Format("TextureManager::CreateTexture(%s, format %u, %u x %u) -> %s", name_.c_str(), GetFormat(),
                          GetSize().width, GetSize().height, texture_ != nullptr ? "texture" : "null"));
  return texture_;
}

void Image::ReleaseTexture() {
  std::lock_guard<std::mutex> guard(lock_);
  SafeRelease(texture_);
}

Image* ImageCreator::LoadImageFile(const char*) { return nullptr; }
Image* ImageCreator::LoadProtocolImage(const char*) { return nullptr; }
Image* ImageCreator::LoadExportedImage(const char*) { return nullptr; }

// ---- text ----

void TranslateInfo::SetResult(const char16_t* text, size_t length) {
  result_.assign(text != nullptr ? text : u"", text != nullptr ? length : 0);
  hasResult_ = true;
  flags_ &= ~2u;
}

void TranslateInfo::SetResultHtml(const char16_t* text, size_t length) {
  SetResult(text, length);
  flags_ |= 2u;
}

bool Translator::HandleWordWrapping(LineFormatDesc*) { return false; }

// ---- fonts ----

FontLib::~FontLib() { Clear(); }

void FontLib::Clear() {
  std::vector<MovieDef*> defs;
  {
    std::lock_guard<std::mutex> guard(lock_);
    fonts_.clear();
    defs.swap(defs_);
  }
  for (MovieDef* def : defs) def->Release();
}

void FontLib::AddFontsFrom(MovieDef* def, bool pin) {
  if (def == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  const MovieData& d = def->Data();
  for (const FontRecord& f : d.fonts) fonts_.emplace(Lower(d.String(f.name)), f.scale);
  if (pin && std::find(defs_.begin(), defs_.end(), def) == defs_.end()) {
    def->AddRef();
    defs_.push_back(def);
  }
  CurrentRecorder().Log(Entry::Kit,
                        Format("FontLib::AddFontsFrom(%s, %zu fonts)", def->GetFileURL().c_str(), d.fonts.size()));
}

uint32_t FontLib::FindFont(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = fonts_.find(Lower(name));
  return it != fonts_.end() ? it->second : 0;
}

size_t FontLib::FontCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fonts_.size();
}

bool FontMap::MapFont(const char* name, const char* mapped, uint32_t flags, float scale) {
  if (name == nullptr || mapped == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  const bool added = map_.emplace(Lower(name), Entry{mapped, flags, scale}).second;
  CurrentRecorder().Log(::sui::Entry::Kit,
                        Format("FontMap::MapFont(%s, %s, %u)%s", name, mapped, flags, added ? "" : " ignored"));
  return added;
}

bool FontMap::GetFontMapping(const char* name, Entry* out) const {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = map_.find(Lower(name));
  if (it == map_.end()) return false;
  *out = it->second;
  return true;
}

// ---- tasks ----

ThreadedTaskManager::ThreadedTaskManager(uint32_t stackSize, uint32_t taskMask, uint32_t workers, int32_t)
    : State(kStateTaskManager), stackSize_(stackSize), taskMask_(taskMask) {
  for (uint32_t i = 0; i < std::min<uint32_t>(workers, 16); ++i) threads_.emplace_back([this] { Work(); });
}

ThreadedTaskManager::~ThreadedTaskManager() { RequestShutdown(); }

void ThreadedTaskManager::AddTask(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stopping_ && !threads_.empty()) {
      tasks_.push_back(std::move(task));
      wake_.notify_one();
      return;
    }
  }
  task();  // without workers the task runs at once
}

void ThreadedTaskManager::RequestShutdown() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void ThreadedTaskManager::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

// ---- zlib ----

bool ZlibSupport::Inflate(const uint8_t* data, size_t size, size_t inflatedSize, std::vector<uint8_t>* out) {
  if (inflatedSize > (size_t{256} << 20) || size > 0xFFFFFFFFu) return false;
  out->assign(inflatedSize, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(inflatedSize);
  const int result = inflate(&z, Z_FINISH);
  const bool ok = result == Z_STREAM_END && z.total_out == inflatedSize;
  inflateEnd(&z);
  return ok;
}

std::vector<uint8_t> ZlibSupport::Deflate(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  out.resize(deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(result == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

}  // namespace sui
