// The loader's states: the objects a program installs on the kit's loader
// under the state codes below, and that the movies created through it use.
// The program implements the translator, file opener, image creator and
// external-interface handler; the kit provides the font library, font map,
// font pack parameters, threaded task manager, zlib support and script
// support objects.
//
// Threads: states are counted; installed before movies are loaded. Hooks are
// called on the threads that load and advance movies (the loader's task
// workers included) and must be safe there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_format.h"

namespace sui {

class Image;
class ImageSource;
class Movie;
class MovieDef;
class Texture;
class TextureManager;
class Value;

enum StateType : uint32_t {
  kStateTranslator = 1,
  kStateExternalInterface = 6,
  kStateFileOpener = 9,
  kStateImageCreator = 11,
  kStateFontPackParams = 16,
  kStateFontLib = 17,
  kStateFontMap = 20,
  kStateTaskManager = 21,
  kStateZlibSupport = 26,
  kStateAS3Support = 36,
};

class State : public RefCounted {
 public:
  explicit State(StateType type) : type_(type) {}
  StateType GetStateType() const { return type_; }

 private:
  StateType type_;
};

// ---- files ----

// File error codes the kit knows.
enum : int32_t { kFileErrorNone = 0, kFileErrorIO = 4098, kFileErrorSeek = 4099 };

class File : public RefCounted {
 public:
  virtual const char* GetFilePath() const = 0;
  virtual bool IsValid() const = 0;
  // Bytes read (-1 on failure, then GetErrorCode tells why).
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  virtual int64_t GetLength() = 0;
  virtual int64_t Tell() = 0;
  // origin 0 start, 1 current, 2 end; the new position or -1.
  virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
  virtual int32_t GetErrorCode() const = 0;
  virtual bool Close() = 0;
};

// A read-only file over bytes the kit or the program holds.
class MemoryFile final : public File {
 public:
  // The bytes must outlive the file unless `copy` is set.
  MemoryFile(std::string path, const uint8_t* bytes, size_t size, bool copy);
  const char* GetFilePath() const override { return path_.c_str(); }
  bool IsValid() const override { return true; }
  int32_t Read(uint8_t* buffer, int32_t count) override;
  int64_t GetLength() override { return static_cast<int64_t>(size_); }
  int64_t Tell() override { return static_cast<int64_t>(position_); }
  int64_t Seek(int64_t offset, int32_t origin) override;
  int32_t GetErrorCode() const override { return error_; }
  bool Close() override { return true; }

 private:
  std::string path_;
  std::vector<uint8_t> own_;
  const uint8_t* bytes_;
  size_t size_;
  size_t position_ = 0;
  int32_t error_ = 0;
};

// Open flags the kit passes (read 1, binary 32).
enum : int32_t { kOpenRead = 1, kOpenBinary = 32 };

class FileOpener : public State {
 public:
  FileOpener() : State(kStateFileOpener) {}
  // Null when there is no such file.
  virtual File* OpenFile(const char* path, int32_t flags, int32_t mode) = 0;
  virtual int64_t GetFileModifyTime(const char* path);
  virtual File* OpenFileEx(const char* path, int32_t flags, int32_t mode);
};

// ---- images ----

// One plane of one level of an image's pixels.
struct ImagePlane {
  uint32_t width = 0, height = 0, pitch = 0;
  const uint8_t* pixels = nullptr;
};

// What an image source is asked to create.
class ImageSource : public RefCounted {
 public:
  virtual Texture* CreateTexture(TextureManager* manager, Image* image) = 0;
  virtual uint32_t GetFormat() const = 0;
  virtual Size GetSize() const = 0;
  virtual uint32_t GetMipmapCount() const = 0;
  virtual bool AttachToTexture(Texture* texture) = 0;
};

// An image the kit displays: pixels it holds (a movie's embedded images,
// glyph pages) or an image source of the program. Its texture is made
// through the program's texture manager on first draw.
class Image : public RefCounted {
 public:
  // Pixels: the movie format's bytes (planes one after another).
  static Image* FromPixels(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> bytes,
                           std::string name);
  // Over a source (counted); `name` names the image in logs.
  static Image* FromSource(ImageSource* source, std::string name);

  uint32_t GetFormat() const;
  Size GetSize() const;
  uint32_t GetMipmapCount() const;
  const std::string& Name() const { return name_; }
  ImageSource* Source() const { return source_; }
  // A plane of level 0 of pixel images; false for source images and planes
  // the format lacks.
  bool GetPlane(uint32_t plane, ImagePlane* out) const;
  // The 256 palette entries of a palette image (R, G, B, A bytes), else null.
  const uint8_t* Palette() const;
  // The texture (made on first call, counted by the image; null when the
  // manager makes none).
  Texture* GetTexture(TextureManager* manager);
  // Drops the texture (the next draw makes a new one).
  void ReleaseTexture();

 protected:
  ~Image() override;

 private:
  Image() = default;
  uint32_t format_ = 0;
  Size size_;
  std::vector<uint8_t> bytes_;
  ImageSource* source_ = nullptr;
  std::string name_;
  std::mutex lock_;
  Texture* texture_ = nullptr;
};

class ImageCreator : public State {
 public:
  ImageCreator() : State(kStateImageCreator) {}
  // An image file named by the movie or a loader; the kit's own handlers
  // know no file types, so the base answers null.
  virtual Image* LoadImageFile(const char* fileName);
  // A protocol URL ("img://...").
  virtual Image* LoadProtocolImage(const char* url);
  // Exported and plain image requests: the kit's default (null).
  virtual Image* LoadExportedImage(const char* name);
};

// ---- text ----

class TranslateInfo {
 public:
  explicit TranslateInfo(const char16_t* key, const char* instanceName) : key_(key), instance_(instanceName) {}
  const char16_t* GetKey() const { return key_; }
  const char* GetInstanceName() const { return instance_; }
  void SetResult(const char16_t* text, size_t length);
  void SetResultHtml(const char16_t* text, size_t length);
  bool HasResult() const { return hasResult_; }
  const std::u16string& Result() const { return result_; }
  // Flag 2: the result is HTML text.
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 private:
  const char16_t* key_;
  const char* instance_;
  std::u16string result_;
  bool hasResult_ = false;
  uint32_t flags_ = 0;
};

// A line the kit asks the translator to wrap.
struct LineFormatDesc {
  const char16_t* text = nullptr;
  size_t length = 0;
  float visibleWidth = 0;
  size_t proposedWordWrapPoint = 0;
};

class Translator : public State {
 public:
  explicit Translator(uint32_t wordWrappingMode = 0) : State(kStateTranslator), wordWrappingMode_(wordWrappingMode) {}
  uint32_t WordWrappingMode() const { return wordWrappingMode_; }
  virtual uint32_t GetCaps() const { return 0; }
  virtual void Translate(TranslateInfo* info) = 0;
  virtual bool HandleWordWrapping(LineFormatDesc* desc);

 private:
  uint32_t wordWrappingMode_;
};

// ---- the program's external interface ----

class ExternalInterface : public State {
 public:
  ExternalInterface() : State(kStateExternalInterface) {}
  virtual void Callback(Movie* movie, const char* methodName, const Value* args, uint32_t count) = 0;
};

// ---- kit states ----

class FontPackParams final : public State {
 public:
  FontPackParams(uint32_t nominal, uint32_t pad, Size texture, uint32_t glyphLimit, bool separate)
      : State(kStateFontPackParams),
        nominalSize(nominal),
        padding(pad),
        textureSize(texture),
        glyphCountLimit(glyphLimit),
        separateTextures(separate) {}
  uint32_t nominalSize, padding;
  Size textureSize;
  uint32_t glyphCountLimit;
  bool separateTextures;
};

// Fonts of font-library movies, by name (case-insensitive).
class FontLib final : public State {
 public:
  FontLib() : State(kStateFontLib) {}
  // Registers every font of the definition (counted while registered).
  void AddFontsFrom(MovieDef* def, bool pin);
  // The glyph scale of a registered font, 0 when none has the name.
  uint32_t FindFont(const std::string& name) const;
  size_t FontCount() const;
  // Forgets every font and unpins the definitions (a definition refers to
  // the font library it was loaded with, so pinned ones are released here,
  // not by the library's destruction).
  void Clear();

 protected:
  ~FontLib() override;

 private:
  mutable std::mutex lock_;
  std::map<std::string, uint32_t> fonts_;
  std::vector<MovieDef*> defs_;
};

// Font name mappings {name -> mapped name, flags, scale}.
class FontMap final : public State {
 public:
  struct Entry {
    std::string mapped;
    uint32_t flags = 0;
    float scale = 1.0f;
  };
  FontMap() : State(kStateFontMap) {}
  // False when the name is already mapped (case-insensitive).
  bool MapFont(const char* name, const char* mapped, uint32_t flags, float scale);
  bool GetFontMapping(const char* name, Entry* out) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, Entry> map_;
};

// Worker threads of the kit's own for loading.
class ThreadedTaskManager final : public State {
 public:
  ThreadedTaskManager(uint32_t stackSize, uint32_t taskMask, uint32_t workers, int32_t processor);
  void AddTask(std::function<void()> task);
  // Stops the workers after the queued tasks (the loader's shutdown).
  void RequestShutdown();
  uint32_t WorkerCount() const { return static_cast<uint32_t>(threads_.size()); }
  uint32_t StackSize() const { return stackSize_; }
  uint32_t TaskMask() const { return taskMask_; }

 protected:
  ~ThreadedTaskManager() override;

 private:
  void Work();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  uint32_t stackSize_, taskMask_;
};

// Compressed movies ("SUIZ": u32 magic, u32 inflated size, raw deflate)
// load only with this state installed.
class ZlibSupport final : public State {
 public:
  ZlibSupport() : State(kStateZlibSupport) {}
  // Inflates raw deflate data of a known inflated size (at most 256 MiB).
  static bool Inflate(const uint8_t* data, size_t size, size_t inflatedSize, std::vector<uint8_t>* out);
  static std::vector<uint8_t> Deflate(const uint8_t* data, size_t size);
};
constexpr uint32_t kCompressedMovieMagic = 0x5A495553;  // "SUIZ"

// Movies run their scripts only when this state is installed.
class AS3Support final : public State {
 public:
  AS3Support() : State(kStateAS3Support) {}
};

}  // namespace sui
