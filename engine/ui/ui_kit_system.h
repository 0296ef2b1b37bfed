// UIKitSystem: the one process-wide object that joins the program to the UI
// kit. It owns what the kit needs from the program: the allocator of the
// kit's memory system, the pool of every UIValue, the kit loader with the
// program's file opener, the loaded movie definitions and font libraries,
// the font-name mappings and the resource nodes through which the UI finds
// its resources; and it draws movie views into render targets.
//
// Start-up: RegisterMovieResourceType("GFx4"), then Initialise; shutdown
// mirrors it (Shutdown, then UnregisterMovieResourceType). A second
// Initialise creates nothing new; only the last Shutdown destroys the
// system.
//
// Headless (no device in the start parameters): no render context is made;
// views report drawing disabled and RenderDisplays does nothing (logged
// once); movies load, advance, collect and run their scripts as with a
// display.
//
// Threads: Initialise and Shutdown on the RunLoop thread; movie definitions,
// font libraries and resource uses from the UI threads (each under the
// system's lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ui/ui_kit_allocator.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class o3dDevice;
class o3dxEffectSystem;
class UIMeshCache;
class UITextureManager;
class UIThreadCommandQueue;
namespace Corvane {
namespace Resource {
namespace GFx4 {
class HAL;
}
}  // namespace Resource
}  // namespace Corvane
class ResourceObject;
class ResourceOverlayNode;
class IUIServices;
class ResourceRef;
struct TextureResourceHeader;
class UIFileOpener;
class UIMovieResourceType;
class UITranslator;
class UIMovieView;

namespace sui {
class Loader;
class MovieDef;
class Renderer2D;
class Translator;
}  // namespace sui

// The stereo values of one render batch: the 64-byte stereo record and its
// depth factor. A batch given them keeps the HAL's depth-stencil
// description and restores it at its end.
struct UIStereoParams {
  uint8_t record[64] = {};
  float depthFactor = 0.5f;
};

// What the application fills before Initialise (constructor defaults).
struct UIKitStartParams {
  o3dDevice* device = nullptr;
  o3dxEffectSystem* effectSystem = nullptr;
  sui::Translator* translator = nullptr;
  uint32_t renderThreadMask = 0;
  int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0, viewportReserved = 0;
  float viewportScale = 1.0f;
  float glyphCacheMaxRasterScale = 1.25f;
  uint32_t maskMode = 0;
  uint32_t glyphCacheTextureSize = 1024;
  uint32_t packedFontNominalSize = 48;
  uint32_t glyphCacheMaxSlotHeight = 96;
  uint32_t glyphCacheSlotPadding = 2;
  uint32_t loaderTaskMask = 0;
  uint32_t loaderWorkerCount = 0;
  uint32_t workerStackSize = 0;
  int32_t workerProcessor = -1;
  bool loaderWorkerThreads = false;
  uint32_t scriptSupportFlags = 0;
  uint32_t packedFontGlyphLimit = 0;
  bool glyphCacheVectorFallback = false;
  ResourceObject* startResourceObject = nullptr;
  sui::SysAllocator* externalAllocator = nullptr;
  UIKitAllocatorConfig allocatorConfig;
  uint32_t valueSize = 0;
  void* kitWideObject = nullptr;

  // The values the application writes (device, viewport and the translator
  // stay the caller's).
  void SetApplicationValues(uint32_t renderThreadIndex, int32_t backBufferWidth, int32_t backBufferHeight);
};

class UIKitSystem {
 public:
  // Creates the value pool (once) and, on the first call only, the system.
  static void Initialise(UIKitStartParams& params);
  // Destroys the value pool; the last call destroys the system.
  static void Shutdown();
  static UIKitSystem* Get();
  // Calls of Initialise not yet matched by Shutdown.
  static int32_t InitialiseCount();
  // What must let go of its movies and values before the UI goes (a movie
  // manager's owner): the last Shutdown runs every hook, newest first,
  // before it destroys the value pool and the system; each runs once. An
  // owner that stops first removes its hook; adding again for an owner
  // replaces its hook.
  static void AddShutdownHook(void* owner, std::function<void()> hook);
  static void RemoveShutdownHook(void* owner);

  // The movie resource type (group "OMNIX", extension "gfx"), once.
  static void RegisterMovieResourceType(const char* typeName);
  static void UnregisterMovieResourceType();
  static UIMovieResourceType* MovieResourceType();

  // Font names: a name already mapped (any case) is ignored.
  void AddFontMapping(const char* name, uint32_t flags, float weight);
  // The mapped name, empty when none.
  oStringA GetMappedFontName(const char* name) const;
  // A font name as movies see it: the name mapped through the current
  // language's font mapping, empty when the name has no mapping.
  oStringA MapFontName(const char* name) const { return GetMappedFontName(name); }
  // Loads (or finds) the movie and registers its fonts with the kit's font
  // library, pinned; false when the movie cannot be loaded.
  bool LoadFontLibrary(const char* movieName);
  size_t FontLibraryCount() const;
  size_t FontMappingCount() const;

  // Resource objects the UI sees through its nodes, counted by use.
  void AddResourceObject(ResourceObject* object);
  void ReleaseResourceObject(ResourceObject* object);
  // Node B: the scope of every resource reference the UI makes.
  ResourceObject* ResourceScope() const;
  uint32_t ResourceSlotCount() const;

  // Movie definitions by name (any case): a miss loads the definition; each
  // find adds a use (null when it cannot be loaded).
  sui::MovieDef* FindMovieDef(const char* name);
  void ReleaseMovieDef(sui::MovieDef* def);
  uint32_t MovieDefUses(const char* name) const;
  // Drops the definition loaded from the movie data at the address (the
  // movie resource unloaded).
  void DropMovieDefAt(uintptr_t address);

  // A view of a movie (null when the definition cannot be loaded or the kit
  // cannot make the movie).
  std::unique_ptr<UIMovieView> CreateMovieView(const char* movieName, float firstDisplayValue,
                                               float secondDisplayValue);

  // Draws the captured frames of the views that have drawing enabled into
  // the colour and depth surfaces (o3dSurface; null keeps the bound ones),
  // one UI frame, over what the surfaces hold (each display begins with
  // background 0; the views' display values go to the HAL's per-display
  // pair and the renderer's record; the stereo values, when given, go to
  // the HAL for the batch); headless (no render context) it does nothing and
  // says so once in the log.
  void RenderDisplays(void* targetSurface, void* depthSurface, UIMovieView* const* views, uint32_t viewCount,
                      const UIStereoParams* stereo);
  void FlushRenderer();
  // Display sets by layer: the views the render pipeline's layer drawing
  // (UILayerDrawer, installed while the render context exists) draws for a
  // layer when it names no movies. A view leaves its sets before it is
  // destroyed.
  void AddLayerView(int32_t layer, UIMovieView* view);
  void RemoveLayerView(int32_t layer, UIMovieView* view);
  // One layer's drawing: the given null-terminated list of views, else the
  // layer's set; only views with drawing enabled, nothing when there are
  // none; the colour scale tints red, green and blue (none: 1.0 each); the
  // pipeline's render state comes as the stereo record.
  void DrawLayer(void* targetSurface, void* depthSurface, UIMovieView* const* views, int32_t layer, float xOffset,
                 float yOffset, const float* colourScale, const UIStereoParams* stereo = nullptr);
  // A device and the UI effects make the render context: the renderer
  // backend with its mesh cache, texture manager and command queue.
  bool HasRenderContext() const { return hal_ != nullptr; }
  Corvane::Resource::GFx4::HAL* Hal() const { return hal_; }
  UIMeshCache* MeshCache() const { return meshCache_; }
  UITextureManager* TextureManager() const { return textureManager_; }
  sui::Renderer2D* Renderer() const { return renderer_; }
  bool RendererFlushed() const { return flushed_; }

  // The texture an image source draws when neither of its textures is
  // bound (a copy of the reference; the UI component sets it when it
  // starts; null removes it). DefaultTextureHeader is its checked header,
  // else null (call under the resource manager's lock).
  void SetDefaultTexture(const ResourceRef* texture);
  const TextureResourceHeader* DefaultTextureHeader() const;
  // A copy of the reference (null when none is set), for a kit texture.
  std::unique_ptr<ResourceRef> DefaultTextureRef() const;

  // The UI's formatting services (none until the UI component installs
  // them; null removes them).
  void SetServices(IUIServices* services) { services_.store(services); }
  IUIServices* Services() const { return services_.load(); }
  // The translator the kit calls: the start parameters' own, else one the
  // system made.
  sui::Translator* KitTranslator() const { return kitTranslator_; }
  // The system's own translator (null when the start parameters gave one).
  UITranslator* Translator() const { return translator_; }

  sui::Loader* Loader() const { return loader_.get(); }
  UIFileOpener* FileOpener() const { return fileOpener_; }
  sui::SysAllocator* KitAllocator() const { return allocator_; }

 private:
  UIKitSystem() = default;
  ~UIKitSystem();
  bool Create(UIKitStartParams& params);
  void CreateLoader(const UIKitStartParams& params);

  struct MovieDefEntry {
    uint32_t uses;
    sui::MovieDef* def;
    oStringA name;
  };

  mutable std::mutex lock_;
  ResourceOverlayNode* nodeA_ = nullptr;
  ResourceOverlayNode* nodeB_ = nullptr;
  sui::SysAllocator* allocator_ = nullptr;
  std::unique_ptr<UIKitAllocator> ownAllocator_;
  void* kitWideObject_ = nullptr;
  std::unique_ptr<sui::Loader> loader_;
  UIFileOpener* fileOpener_ = nullptr;
  UITranslator* translator_ = nullptr;
  sui::Translator* kitTranslator_ = nullptr;
  std::atomic<IUIServices*> services_{nullptr};
  mutable std::mutex defaultTextureLock_;
  std::unique_ptr<ResourceRef> defaultTexture_;
  std::map<uint16_t, sui::MovieDef*> fontLibraries_;
  std::vector<oSymbol> fontLibraryNames_;
  struct FontMapping {
    oStringA name;
    uint32_t flags;
  };
  std::vector<FontMapping> fontMappings_;
  std::map<ResourceObject*, uint32_t> resourceUses_;
  std::vector<MovieDefEntry> movieDefs_;
  std::map<int32_t, std::vector<UIMovieView*>> layers_;
  bool kitUp_ = false;
  bool flushed_ = false;
  o3dDevice* device_ = nullptr;
  UIThreadCommandQueue* commandQueue_ = nullptr;
  UITextureManager* textureManager_ = nullptr;
  UIMeshCache* meshCache_ = nullptr;
  Corvane::Resource::GFx4::HAL* hal_ = nullptr;
  sui::Renderer2D* renderer_ = nullptr;
  void CreateRenderContext(const UIKitStartParams& params);
  void DestroyRenderContext();
  std::atomic<bool> headlessLogged_{false};
};
