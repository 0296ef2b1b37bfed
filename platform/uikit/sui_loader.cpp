#include "platform/uikit/sui_loader.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"

namespace sui {
namespace {

constexpr int32_t kChunkBytes = 65536;
constexpr uint64_t kMaxMovieBytes = uint64_t{256} << 20;

}  // namespace

// ---- handles ----

LoadHandle::~LoadHandle() { SafeRelease(def_); }

void LoadHandle::GetProgress(uint64_t* loaded, uint64_t* total) const {
  *loaded = loaded_.load();
  *total = total_.load();
}

void LoadHandle::Cancel() {
  cancel_.store(true);
  CurrentRecorder().Log(Entry::Kit, "LoadHandle::Cancel(" + url_ + ")");
}

bool LoadHandle::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return done_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return IsFinished(); });
}

MovieDef* LoadHandle::GetMovieDef() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (def_ != nullptr) def_->AddRef();
  return def_;
}

std::string LoadHandle::Error() const {
  std::lock_guard<std::mutex> guard(lock_);
  return error_;
}

void LoadHandle::Finish(Status status, MovieDef* def, std::string error) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    def_ = def;
    error_ = std::move(error);
    status_.store(status);
  }
  done_.notify_all();
}

// ---- the loader ----

Loader::Loader() { CurrentRecorder().Log(Entry::Kit, "Loader::Loader()"); }

Loader::~Loader() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& s : states_) {
    if (s.first == kStateTaskManager) static_cast<ThreadedTaskManager*>(s.second)->RequestShutdown();
  }
  for (auto& s : states_) s.second->Release();
  states_.clear();
}

void Loader::SetState(uint32_t code, State* state) {
  if (!System::Enter("Loader::SetState")) return;
  std::lock_guard<std::mutex> guard(lock_);
  CurrentRecorder().Log(Entry::Kit, Format("Loader::SetState(%u, %s)", code, state != nullptr ? "set" : "none"));
  auto it = states_.find(code);
  if (state != nullptr) state->AddRef();
  if (it != states_.end()) {
    it->second->Release();
    states_.erase(it);
  }
  if (state != nullptr) states_[code] = state;
}

State* Loader::GetState(uint32_t code) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = states_.find(code);
  return it != states_.end() ? it->second : nullptr;
}

LoaderStates Loader::Snapshot() const {
  LoaderStates s;
  s.translator = static_cast<Translator*>(GetState(kStateTranslator));
  s.fileOpener = static_cast<FileOpener*>(GetState(kStateFileOpener));
  s.imageCreator = static_cast<ImageCreator*>(GetState(kStateImageCreator));
  s.externalInterface = static_cast<ExternalInterface*>(GetState(kStateExternalInterface));
  s.fontLib = static_cast<FontLib*>(GetState(kStateFontLib));
  s.fontMap = static_cast<FontMap*>(GetState(kStateFontMap));
  s.scripts = GetState(kStateAS3Support) != nullptr;
  return s;
}

MovieDef* Loader::Load(const std::string& url, LoadHandle* handle, std::string* error) const {
  LoaderStates states = Snapshot();
  states.AddRefAll();  // held while loading
  auto fail = [&](std::string why) -> MovieDef* {
    *error = url + ": " + why;
    states.ReleaseAll();
    return nullptr;
  };
  if (states.fileOpener == nullptr) return fail("no file opener");
  File* file = nullptr;
  if (CurrentRecorder().TakeFault(Fault::Open)) {
    CurrentRecorder().Log(Entry::Hook, "FileOpener::OpenFile(" + url + ") fault");
  } else {
    file = states.fileOpener->OpenFile(url.c_str(), kOpenRead | kOpenBinary, 0666);
    CurrentRecorder().Log(Entry::Hook, "FileOpener::OpenFile(" + url + ") -> " + (file != nullptr ? "file" : "null"));
  }
  if (file == nullptr) return fail("the file cannot be opened");
  std::vector<uint8_t> bytes;
  const int64_t length = file->GetLength();
  bool ok = length > 0 && static_cast<uint64_t>(length) <= kMaxMovieBytes;
  std::string why = ok ? "" : "the file's length is not 1 byte to 256 MiB";
  if (ok) {
    if (handle != nullptr) handle->total_.store(static_cast<uint64_t>(length));
    bytes.resize(static_cast<size_t>(length));
    size_t at = 0;
    while (ok && at < bytes.size()) {
      if (handle != nullptr && handle->cancel_.load()) {
        ok = false;
        why = "cancelled";
        break;
      }
      const int32_t n =
          file->Read(bytes.data() + at, static_cast<int32_t>(std::min<size_t>(kChunkBytes, bytes.size() - at)));
      if (n <= 0) {
        ok = false;
        why = Format("read error %d", file->GetErrorCode());
        break;
      }
      at += static_cast<size_t>(n);
      if (handle != nullptr) handle->loaded_.store(at);
    }
  }
  file->Close();
  file->Release();
  if (!ok) return fail(why);
  if (bytes.size() >= 8) {
    uint32_t magic, inflated;
    std::memcpy(&magic, bytes.data(), 4);
    std::memcpy(&inflated, bytes.data() + 4, 4);
    if (magic == kCompressedMovieMagic) {
      if (GetState(kStateZlibSupport) == nullptr) return fail("a compressed movie needs zlib support");
      std::vector<uint8_t> plain;
      if (!ZlibSupport::Inflate(bytes.data() + 8, bytes.size() - 8, inflated, &plain)) {
        return fail("the compressed movie does not inflate to its size");
      }
      bytes.swap(plain);
    }
  }
  MovieData data;
  if (!ReadMovie(bytes.data(), bytes.size(), &data, &why)) return fail(why);
  auto* def = new MovieDef(std::move(data), url, states);
  states.ReleaseAll();
  return def;
}

MovieDef* Loader::CreateMovie(const char* url) {
  if (url == nullptr || !System::Enter("Loader::CreateMovie")) return nullptr;
  std::string error;
  MovieDef* def = Load(url, nullptr, &error);
  CurrentRecorder().Log(Entry::Kit,
                        std::string("Loader::CreateMovie(") + url + ")" + (def != nullptr ? "" : " failed: " + error));
  std::lock_guard<std::mutex> guard(lock_);
  lastError_ = error;
  return def;
}

LoadHandle* Loader::RequestMovie(const char* url) {
  if (url == nullptr || !System::Enter("Loader::RequestMovie")) return nullptr;
  auto* handle = new LoadHandle(url);
  CurrentRecorder().Log(Entry::Kit, std::string("Loader::RequestMovie(") + url + ")");
  auto run = [this, handle] {
    if (handle->cancel_.load()) {
      handle->Finish(LoadHandle::kCancelled, nullptr, handle->url_ + ": cancelled");
      handle->Release();
      return;
    }
    handle->status_.store(LoadHandle::kLoading);
    std::string error;
    MovieDef* def = Load(handle->url_, handle, &error);
    const LoadHandle::Status status = def != nullptr           ? LoadHandle::kDone
                                      : handle->cancel_.load() ? LoadHandle::kCancelled
                                                               : LoadHandle::kFailed;
    handle->Finish(status, def, error);
    handle->Release();
  };
  handle->AddRef();  // the task's reference
  auto* tasks = static_cast<ThreadedTaskManager*>(GetState(kStateTaskManager));
  if (tasks != nullptr) {
    tasks->AddTask(run);
  } else {
    run();
  }
  return handle;
}

std::string Loader::LastError() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastError_;
}

}  // namespace sui
