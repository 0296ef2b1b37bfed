/*
 * Keeps the one UI kit system of the process behind a counted Initialise and Shutdown: the first
 * call builds it and the last one deletes it. Create brings up the resource nodes, the allocator,
 * the kit, the render context and the loader, each resting on earlier ones, and the destructor
 * takes them down so that nothing loses what it still uses. In between, movie definitions are
 * shared by name with use counts, and views are collected by layer and drawn through the HAL and
 * the renderer. gSystemLock covers start and stop, while lock_ covers the lists inside the system.
 */
#include "engine/ui/ui_kit_system.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_image_creator.h"
#include "engine/ui/ui_layer_drawer.h"
#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_texture_manager.h"
#include "engine/ui/ui_thread_command_queue.h"
#include "engine/ui/ui_translator.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_loader.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_renderer2d.h"
#include "platform/uikit/sui_system.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {

// Only the starting size of node A; AddResourceObject doubles it when it is full.
constexpr uint32_t kNodeASlots = 16;
constexpr uint32_t kRootHeapGranularity = 0x4000;
// Loader states of the application's start parameters.
constexpr uint32_t kTaskStackBytes = 0x20000;
constexpr uint32_t kTaskMask = 0x30000;
constexpr uint32_t kTaskWorkers = 3;
constexpr uint32_t kScriptSupportBit = 2;

// Held through all of Initialise and the second half of Shutdown. It is not recursive, so code
// that runs under it must not call InitialiseCount or register the movie type.
std::mutex gSystemLock;
UIKitSystem* gSystem = nullptr;
int32_t gInitialiseCount = 0;
std::atomic<bool> gStarting{false};
UIMovieResourceType* gMovieType = nullptr;
// Separate from gSystemLock and held only while the list is edited or swapped out, so a hook can
// add or remove hooks without blocking on itself.
std::mutex gHookLock;
std::vector<std::pair<void*, std::function<void()>>> gShutdownHooks;

// Without a log file the text is dropped.
void Say(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
}

// Passes a newly made state to the loader and gives up the maker's reference, so the caller should
// not keep using its pointer. When the allocation gave null the loader's state is left alone.
template <typename T>
void InstallState(sui::Loader* loader, uint32_t code, T* state) {
  if (state == nullptr) return;
  loader->SetState(code, state);
  state->Release();  // the loader holds it
}

}  // namespace

void UIKitStartParams::SetApplicationValues(uint32_t renderThreadIndex, int32_t backBufferWidth,
                                            int32_t backBufferHeight) {
  // Turns a thread index into a mask with one bit: index 3 gives 8. The index must be below 32.
  renderThreadMask = 1u << renderThreadIndex;
  viewportWidth = backBufferWidth;
  viewportHeight = backBufferHeight;
  maskMode = 1;
  loaderTaskMask = kTaskMask;
  loaderWorkerCount = kTaskWorkers;
  workerStackSize = kTaskStackBytes;
  loaderWorkerThreads = true;
  // This bit is what makes CreateLoader install the AS3 support.
  scriptSupportFlags = kScriptSupportBit;
  valueSize = 128;
}

// ---------------------------------------------------------------------------
// Start and shutdown.

void UIKitSystem::Initialise(UIKitStartParams& params) {
  std::lock_guard<std::mutex> guard(gSystemLock);
  gStarting.store(true);
  if (!UIValuePool::Exists()) UIValuePool::Create(params.valueSize);
  // Only the call that finds the count at zero builds a system; the parameters of later calls do
  // not change it.
  if (gInitialiseCount++ == 0) {
    auto* system = new (std::nothrow) UIKitSystem();
    // The count has already gone up when Create fails. Get then gives null, and a new attempt is
    // made only after Shutdown has brought the count back to zero.
    if (system != nullptr && !system->Create(params)) {
      delete system;
      system = nullptr;
    }
    gSystem = system;
  }
  gStarting.store(false);
}

void UIKitSystem::AddShutdownHook(void* owner, std::function<void()> hook) {
  if (owner == nullptr || !hook) return;
  std::lock_guard<std::mutex> guard(gHookLock);
  // One hook for each owner: adding again replaces the function and keeps its place in the order.
  for (auto& entry : gShutdownHooks) {
    if (entry.first == owner) {
      entry.second = std::move(hook);
      return;
    }
  }
  gShutdownHooks.emplace_back(owner, std::move(hook));
}

void UIKitSystem::RemoveShutdownHook(void* owner) {
  std::lock_guard<std::mutex> guard(gHookLock);
  for (auto it = gShutdownHooks.begin(); it != gShutdownHooks.end(); ++it) {
    if (it->first == owner) {
      gShutdownHooks.erase(it);
      return;
    }
  }
}

void UIKitSystem::Shutdown() {
  // Only the call that will delete the system runs the hooks, while Get still returns it.
  if (InitialiseCount() == 1) {
    // The hooks run with no lock held: they release movies and values and
    // may remove their own hooks.
    std::vector<std::pair<void*, std::function<void()>>> hooks;
    {
      std::lock_guard<std::mutex> guard(gHookLock);
      // Swapping empties the shared list, so a hook that removes itself finds nothing there and
      // cannot disturb the loop below.
      hooks.swap(gShutdownHooks);
    }
    // The owner added last runs first, so it can still use what earlier owners hold.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) it->second();
  }
  std::lock_guard<std::mutex> guard(gSystemLock);
  UIValuePool::Destroy();
  // A call without a matching Initialise stops here instead of taking the count below zero.
  if (gInitialiseCount == 0) return;
  if (--gInitialiseCount == 0) {
    delete gSystem;
    gSystem = nullptr;
  }
}

// Null before the first Initialise, after the last Shutdown and when Create has failed, so callers
// have to check. It takes no lock.
UIKitSystem* UIKitSystem::Get() { return gSystem; }

int32_t UIKitSystem::InitialiseCount() {
  std::lock_guard<std::mutex> guard(gSystemLock);
  return gInitialiseCount;
}

// Returning false part way is allowed: Initialise deletes the object, and the destructor tests
// each part before it releases it.
bool UIKitSystem::Create(UIKitStartParams& params) {
  // Resource nodes: every reference the UI makes names node B, whose only
  // member is node A.
  if (ResourceManager::Get() != nullptr) {
    // Without a resource manager both nodes stay null, and adding or releasing resource objects
    // does nothing.
    nodeA_ = new ResourceOverlayNode(kNodeASlots);
    nodeB_ = new ResourceOverlayNode(1);
  }
  if (params.externalAllocator != nullptr) {
    allocator_ = params.externalAllocator;
  } else {
    ownAllocator_.reset(new (std::nothrow) UIKitAllocator());
    if (!ownAllocator_ || !ownAllocator_->Configure(params.allocatorConfig)) return false;
    allocator_ = ownAllocator_.get();
  }
  sui::RootHeapDesc root;
  root.granularity = kRootHeapGranularity;
  // An allocator from outside is not asked for its page size or alignment; the class defaults of
  // 0x40000 and 16 are used with it.
  root.pageSize = ownAllocator_ ? ownAllocator_->PageSize() : UIKitAllocator::kPageSize;
  root.minAlign = ownAllocator_ ? ownAllocator_->MinAlignment() : UIKitAllocator::kMinAlignment;
  if (!sui::System::Init(allocator_, root)) return false;
  // Tells the destructor that the kit has to be shut down; after a failed Init it must not be.
  kitUp_ = true;
  if (nodeA_ != nullptr) {
    if (params.startResourceObject != nullptr) nodeA_->SetSlot(0, params.startResourceObject);
    nodeB_->SetSlot(0, nodeA_);
  }
  kitWideObject_ = params.kitWideObject;
  sui::System::SetUserObject(kitWideObject_);
  // A missing display or effect system is not a failure. Create goes on to the loader, and movies
  // can be loaded without being drawn.
  if (params.device == nullptr) {
    Say("UI: no display: nothing draws");
  } else if (params.effectSystem == nullptr) {
    Say("UI: no effect system: movie views do not draw");
  } else {
    CreateRenderContext(params);
  }
  CreateLoader(params);
  // The type has to be registered before the system is created to get this listener, which
  // captures the system and is therefore taken back in the destructor.
  if (gMovieType != nullptr) {
    gMovieType->SetUnloadListener([this](uintptr_t address) { DropMovieDefAt(address); });
  }
  return true;
}

void UIKitSystem::CreateLoader(const UIKitStartParams& params) {
  loader_ = std::make_unique<sui::Loader>();
  // The member is a borrowed pointer after the Release below. DropMovieDefAt uses it, and the
  // destructor clears it once the loader has let go.
  fileOpener_ = new UIFileOpener(nodeB_);
  loader_->SetState(sui::kStateFileOpener, fileOpener_);
  fileOpener_->Release();  // the loader's reference keeps it
  // The creator gets a function instead of a pointer, so it sees the value services_ has at the
  // time it asks, even one set after the loader was made.
  InstallState(loader_.get(), sui::kStateImageCreator, new UIImageCreator(nodeB_, [this] { return services_.load(); }));
  InstallState(loader_.get(), sui::kStateZlibSupport, new sui::ZlibSupport());
  InstallState(loader_.get(), sui::kStateFontLib, new sui::FontLib());
  InstallState(loader_.get(), sui::kStateFontMap, new sui::FontMap());
  // A glyph limit of 0 leaves the font packing state out altogether.
  if (params.packedFontGlyphLimit != 0) {
    InstallState(loader_.get(), sui::kStateFontPackParams,
                 new sui::FontPackParams(params.packedFontNominalSize, params.glyphCacheSlotPadding,
                                         sui::Size{params.glyphCacheTextureSize, params.glyphCacheTextureSize},
                                         params.packedFontGlyphLimit, false));
  }
  if (params.loaderWorkerThreads) {
    InstallState(loader_.get(), sui::kStateTaskManager,
                 new sui::ThreadedTaskManager(kTaskStackBytes, kTaskMask, kTaskWorkers, -1));
  }
  if ((params.scriptSupportFlags & kScriptSupportBit) != 0) {
    InstallState(loader_.get(), sui::kStateAS3Support, new sui::AS3Support());
  }
  if (params.translator != nullptr) {
    // A translator from outside is not owned: translator_ stays null, and the destructor releases
    // only that one.
    kitTranslator_ = params.translator;
  } else {
    translator_ = new UITranslator(this);  // the system keeps this reference
    kitTranslator_ = translator_;
  }
  loader_->SetState(sui::kStateTranslator, kitTranslator_);
}

UIKitSystem::~UIKitSystem() {
  // The renderer and its caches go while the kit is still up. The listener goes next, so that no
  // unload can reach the lists being emptied.
  DestroyRenderContext();
  if (gMovieType != nullptr) gMovieType->SetUnloadListener(nullptr);
  if (loader_) {
    if (auto* tasks = static_cast<sui::ThreadedTaskManager*>(loader_->GetState(sui::kStateTaskManager))) {
      // Asks the workers to stop before the definitions and states they may be using are released.
      tasks->RequestShutdown();
    }
  }
  // Font libraries hold no reference of their own: their definitions are
  // among the movie definitions.
  fontLibraries_.clear();
  fontLibraryNames_.clear();
  if (loader_) {
    // The library was filled from the definitions released just below, so it is emptied first.
    if (auto* library = static_cast<sui::FontLib*>(loader_->GetState(sui::kStateFontLib))) library->Clear();
  }
  // An entry holds one reference however many uses it counts, so one Release is enough.
  for (MovieDefEntry& entry : movieDefs_) entry.def->Release();
  movieDefs_.clear();
  if (loader_) {
    // Taking the states back drops the loader's references. The task manager comes first, ahead of
    // the states that loading works with.
    for (uint32_t code : {sui::kStateTaskManager, sui::kStateTranslator, sui::kStateFileOpener, sui::kStateImageCreator,
                          sui::kStateZlibSupport, sui::kStateFontLib, sui::kStateFontMap, sui::kStateFontPackParams,
                          sui::kStateAS3Support}) {
      loader_->SetState(code, nullptr);
    }
    loader_.reset();
  }
  fileOpener_ = nullptr;
  kitTranslator_ = nullptr;
  // This is the system's own reference from CreateLoader, separate from the one the loader has
  // just dropped.
  if (translator_ != nullptr) {
    translator_->Release();
    translator_ = nullptr;
  }
  if (kitUp_) {
    // Counted before the shutdown, so the line shows what outlived the releases above.
    Say(oStringA::FromFormat("UI: kit shut down with %lld live kit objects",
                             static_cast<long long>(sui::System::LiveObjects())));
    sui::System::Shutdown();
  }
  // Node B refers to node A, so it is emptied and released first.
  if (nodeB_ != nullptr) {
    nodeB_->Clear();
    nodeB_->Release();
  }
  if (nodeA_ != nullptr) {
    nodeA_->Clear();
    nodeA_->Release();
  }
  // The kit was given this allocator at Init, so it must last until System::Shutdown has returned.
  ownAllocator_.reset();
}

// ---------------------------------------------------------------------------
// The movie resource type.

void UIKitSystem::RegisterMovieResourceType(const char* typeName) {
  std::lock_guard<std::mutex> guard(gSystemLock);
  // The first name stays: a second registration changes nothing until the type has been
  // unregistered.
  if (gMovieType == nullptr && typeName != nullptr) gMovieType = new UIMovieResourceType(typeName);
}

void UIKitSystem::UnregisterMovieResourceType() {
  std::lock_guard<std::mutex> guard(gSystemLock);
  delete gMovieType;
  gMovieType = nullptr;
}

UIMovieResourceType* UIKitSystem::MovieResourceType() { return gMovieType; }

// ---------------------------------------------------------------------------
// Fonts.

void UIKitSystem::AddFontMapping(const char* name, uint32_t flags, float /*weight*/) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  // The first mapping of a name wins. Case is ignored, so "Arial" and "arial" are one entry, and
  // the flags of the second call are not used.
  for (const FontMapping& m : fontMappings_) {
    if (strcasecmp(m.name.Text(), name) == 0) return;
  }
  fontMappings_.push_back(FontMapping{oStringA(name), flags});
  auto* map = static_cast<sui::FontMap*>(loader_->GetState(sui::kStateFontMap));
  if (map != nullptr) map->MapFont(name, name, flags, 1.0f);
}

// Gives an empty string when the name has no mapping.
oStringA UIKitSystem::GetMappedFontName(const char* name) const {
  auto* map = static_cast<sui::FontMap*>(loader_->GetState(sui::kStateFontMap));
  sui::FontMap::Entry entry;
  if (map == nullptr || !map->GetFontMapping(name, &entry)) return oStringA();
  return oStringA(entry.mapped.c_str());
}

// The use that FindMovieDef adds is kept for a new library, so its definition stays in the cache
// while its fonts are in the font library.
bool UIKitSystem::LoadFontLibrary(const char* movieName) {
  sui::MovieDef* def = FindMovieDef(movieName);
  if (def == nullptr) return false;
  const oSymbol name{oStringA(movieName)};
  bool known;
  {
    // The lock ends with this block because ReleaseMovieDef takes it again, and std::mutex is not
    // recursive. The name is entered here, so of two threads loading the same library only one
    // adds its fonts.
    std::lock_guard<std::mutex> guard(lock_);
    known = fontLibraries_.count(name.Handle()) != 0;
    if (!known) {
      fontLibraries_.emplace(name.Handle(), def);
      fontLibraryNames_.push_back(name);
    }
  }
  if (known) {
    // A second load of the same library keeps one reference.
    ReleaseMovieDef(def);
    return true;
  }
  auto* library = static_cast<sui::FontLib*>(loader_->GetState(sui::kStateFontLib));
  if (library != nullptr) library->AddFontsFrom(def, true);
  return true;
}

size_t UIKitSystem::FontLibraryCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fontLibraries_.size();
}

size_t UIKitSystem::FontMappingCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fontMappings_.size();
}

// ---------------------------------------------------------------------------
// Resource objects.

ResourceObject* UIKitSystem::ResourceScope() const { return nodeB_; }

// Counts free slots as well: 16 at first, then 32, and it does not go down when objects are
// released.
uint32_t UIKitSystem::ResourceSlotCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return nodeA_ != nullptr ? nodeA_->SlotCount() : 0;
}

void UIKitSystem::AddResourceObject(ResourceObject* object) {
  if (object == nullptr || nodeA_ == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  // A new object starts at 0, so only its first use goes on to take a slot; later ones just raise
  // the count.
  if (resourceUses_[object]++ != 0) return;
  for (uint32_t i = 0; i < nodeA_->SlotCount(); ++i) {
    if (nodeA_->Slot(i) == nullptr) {
      nodeA_->SetSlot(i, object);
      return;
    }
  }
  // Full: a node of twice the capacity takes the old members and the object
  // and replaces node A inside node B.
  const uint32_t count = nodeA_->SlotCount();
  // With 16 full slots the new node has 32: the old members keep slots 0 to 15 and the object
  // takes slot 16.
  auto* grown = new ResourceOverlayNode(count * 2);
  for (uint32_t i = 0; i < count; ++i) grown->SetSlot(i, nodeA_->Slot(i));
  grown->SetSlot(count, object);
  // The grown node is put into node B before the old one is emptied, so a lookup through node B
  // does not meet an empty node in between.
  nodeB_->SetSlot(0, grown);
  nodeA_->Clear();
  nodeA_->Release();
  nodeA_ = grown;
}

void UIKitSystem::ReleaseResourceObject(ResourceObject* object) {
  if (object == nullptr || nodeA_ == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = resourceUses_.find(object);
  if (it == resourceUses_.end()) return;
  // Only the last release frees the slot. It is left as a gap, which the next new object fills.
  if (--it->second != 0) return;
  resourceUses_.erase(it);
  for (uint32_t i = 0; i < nodeA_->SlotCount(); ++i) {
    if (nodeA_->Slot(i) == object) {
      nodeA_->SetSlot(i, nullptr);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Movie definitions and views.

sui::MovieDef* UIKitSystem::FindMovieDef(const char* name) {
  // Each definition returned adds one use, which the caller gives back with ReleaseMovieDef. Names
  // are compared without regard to case.
  if (name == nullptr || loader_ == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (MovieDefEntry& entry : movieDefs_) {
      if (strcasecmp(entry.name.Text(), name) == 0) {
        ++entry.uses;
        return entry.def;
      }
    }
  }
  // Loaded outside the lock: the file opener and the loader take their own.
  sui::MovieDef* def = loader_->CreateMovie(name);
  if (def == nullptr) {
    Say(oStringA::FromFormat("UI: movie \"%s\" cannot be loaded: %s", name, loader_->LastError().c_str()));
    return nullptr;
  }
  // The lock was open during the load, so the list has to be searched again before anything is
  // added; otherwise one name could have two entries.
  std::lock_guard<std::mutex> guard(lock_);
  for (MovieDefEntry& entry : movieDefs_) {
    if (strcasecmp(entry.name.Text(), name) == 0) {
      // Another thread loaded it meanwhile.
      def->Release();
      ++entry.uses;
      return entry.def;
    }
  }
  // Starts with the caller's use. The entry takes over the reference that CreateMovie returned.
  movieDefs_.push_back(MovieDefEntry{1, def, oStringA(name)});
  return def;
}

// A definition that is not in the list is ignored, as happens when DropMovieDefAt has already
// removed it.
void UIKitSystem::ReleaseMovieDef(sui::MovieDef* def) {
  if (def == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = movieDefs_.begin(); it != movieDefs_.end(); ++it) {
    if (it->def != def) continue;
    if (--it->uses == 0) {
      it->def->Release();
      movieDefs_.erase(it);
    }
    return;
  }
}

// Gives 0 for a null name as well as for one that is not cached.
uint32_t UIKitSystem::MovieDefUses(const char* name) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const MovieDefEntry& entry : movieDefs_) {
    if (name != nullptr && strcasecmp(entry.name.Text(), name) == 0) return entry.uses;
  }
  return 0;
}

// Called when the movie resource type reports an unload. The file opener turns the address into a
// title, and the cached definitions of that title are released whatever their use counts, so the
// next FindMovieDef loads the movie again.
void UIKitSystem::DropMovieDefAt(uintptr_t address) {
  if (fileOpener_ == nullptr) return;
  const oStringA title = fileOpener_->TitleAt(address);
  if (title.IsEmpty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = movieDefs_.begin(); it != movieDefs_.end();) {
    // Goes on after a match, since several cached names can have the same file title.
    if (UIFileTitle(it->name.Text()) == title) {
      it->def->Release();
      it = movieDefs_.erase(it);
    } else {
      ++it;
    }
  }
}

std::unique_ptr<UIMovieView> UIKitSystem::CreateMovieView(const char* movieName, float firstDisplayValue,
                                                          float secondDisplayValue) {
  sui::MovieDef* def = FindMovieDef(movieName);
  if (def == nullptr) return nullptr;
  std::unique_ptr<UIMovieView> view(
      UIMovieView::Create(def, firstDisplayValue, secondDisplayValue, HasRenderContext()));
  // The view's movie holds the definition itself.
  ReleaseMovieDef(def);
  return view;
}

// ---------------------------------------------------------------------------
// Drawing.

namespace {

// The render pipeline's entry to the UI: draws a layer through the system.
class KitLayerDrawer final : public UILayerDrawer {
 public:
  void DrawLayer(o3dSurface* colour, o3dSurface* depth, const void* movies, int32_t layer, const UiRenderState* state,
                 float xOffset, float yOffset, const float* colourScale) override {
    // Looked up for each draw, because this drawer is a static object and outlives any one system.
    UIKitSystem* kit = UIKitSystem::Get();
    if (kit == nullptr) return;
    // The pipeline's render state is the batch's stereo record.
    UIStereoParams stereo;
    // Copies a full stereo record, so the pipeline's state must hold at least that many bytes.
    if (state != nullptr) std::memcpy(stereo.record, state->bytes, sizeof(stereo.record));
    // The cast is unchecked: movies has to be null or an array of UIMovieView pointers that ends
    // with a null.
    kit->DrawLayer(colour, depth, static_cast<UIMovieView* const*>(movies), layer, xOffset, yOffset, colourScale,
                   state != nullptr ? &stereo : nullptr);
  }
};
KitLayerDrawer g_layerDrawer;

}  // namespace

void UIKitSystem::SetDefaultTexture(const ResourceRef* texture) {
  std::lock_guard<std::mutex> hold(defaultTextureLock_);
  // Keeps a copy, so the caller's reference may go away; null clears the default.
  defaultTexture_.reset(texture != nullptr ? new ResourceRef(*texture) : nullptr);
}

const TextureResourceHeader* UIKitSystem::DefaultTextureHeader() const {
  std::lock_guard<std::mutex> hold(defaultTextureLock_);
  return UICheckedTextureHeader(defaultTexture_.get());
}

// Hands out a copy, so what the caller holds is not affected by a later SetDefaultTexture.
std::unique_ptr<ResourceRef> UIKitSystem::DefaultTextureRef() const {
  std::lock_guard<std::mutex> hold(defaultTextureLock_);
  return std::unique_ptr<ResourceRef>(defaultTexture_ ? new ResourceRef(*defaultTexture_) : nullptr);
}

void UIKitSystem::AddLayerView(int32_t layer, UIMovieView* view) {
  if (view == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<UIMovieView*>& set = layers_[layer];
  // Adding a view twice has no effect, and views are drawn in the order they were added. The list
  // holds plain pointers, so a view has to be removed before it is destroyed.
  if (std::find(set.begin(), set.end(), view) == set.end()) set.push_back(view);
}

void UIKitSystem::RemoveLayerView(int32_t layer, UIMovieView* view) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = layers_.find(layer);
  if (it == layers_.end()) return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), view), it->second.end());
  if (it->second.empty()) layers_.erase(it);
}

void UIKitSystem::DrawLayer(void* targetSurface, void* depthSurface, UIMovieView* const* views, int32_t layer,
                            float xOffset, float yOffset, const float* colourScale, const UIStereoParams* stereo) {
  std::vector<UIMovieView*> shown;
  // A list from the caller replaces the layer's own, and the layer number is then not used. The
  // layer's list is copied so that lock_ is not held while drawing.
  if (views != nullptr) {
    for (UIMovieView* const* v = views; *v != nullptr; ++v) shown.push_back(*v);
  } else {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = layers_.find(layer);
    if (it != layers_.end()) shown = it->second;
  }
  shown.erase(std::remove_if(shown.begin(), shown.end(), [](UIMovieView* v) { return !v->DrawingEnabled(); }),
              shown.end());
  // Leaves before the HAL is touched, so offsets and tint are set only for a draw that follows.
  if (shown.empty() || !HasRenderContext()) return;
  hal_->SetBatchOffsets(xOffset, yOffset);
  if (colourScale != nullptr) hal_->SetTint(colourScale[0], colourScale[1], colourScale[2]);
  RenderDisplays(targetSurface, depthSurface, shown.data(), static_cast<uint32_t>(shown.size()), stereo);
  // Back to neutral, so that this tint does not colour the next batch, which sets none when its
  // scale is null.
  hal_->SetTint(1, 1, 1);
}

void UIKitSystem::CreateRenderContext(const UIKitStartParams& params) {
  device_ = params.device;
  // Each part is built from the ones before it: the queue serves the texture manager, and the HAL
  // takes the queue and both caches and is in turn given to the renderer.
  commandQueue_ = new UIThreadCommandQueue(params.renderThreadMask);
  textureManager_ = new UITextureManager(device_, commandQueue_);
  meshCache_ = new UIMeshCache(device_, sui::MeshCacheParams{});
  // Masks use the stencil buffer.
  hal_ = new Corvane::Resource::GFx4::HAL(device_, params.effectSystem, commandQueue_, meshCache_, textureManager_, 1);
  renderer_ = new sui::Renderer2D(hal_);
  sui::GlyphCacheParams glyphs;
  glyphs.textureWidth = glyphs.textureHeight = params.glyphCacheTextureSize;
  glyphs.maxSlotHeight = params.glyphCacheMaxSlotHeight;
  glyphs.slotPadding = params.glyphCacheSlotPadding;
  // A texture size of 1024 gives an update area of 256 x 512.
  glyphs.updateWidth = params.glyphCacheTextureSize / 4;
  glyphs.updateHeight = params.glyphCacheTextureSize / 2;
  glyphs.maxRasterScale = params.glyphCacheMaxRasterScale;
  glyphs.vectorCacheSize = 500;
  glyphs.fauxItalicAngle = 0.25f;
  glyphs.fauxBoldRatio = 0.045f;
  glyphs.outlineRatio = 0.01f;
  glyphs.shadowQuality = 1.0f;
  glyphs.autoFit = !params.glyphCacheVectorFallback;
  glyphs.switches[0] = glyphs.switches[1] = true;
  renderer_->SetGlyphCacheParams(glyphs);
  // The kit's tolerances with a coarser epsilon, curve and collinearity
  // tolerance and edge anti-aliasing scale.
  sui::ToleranceParams tolerances;
  tolerances.values[0] = 0.001f;
  tolerances.values[1] = tolerances.values[2] = 2.0f;
  tolerances.values[14] = 0.99f;
  renderer_->SetToleranceParams(tolerances);
  // Set last, so the pipeline finds the drawer only once the renderer is complete.
  UILayerDrawer::SetInstance(&g_layerDrawer);
  Say("UI: renderer backend ready");
}

void UIKitSystem::DestroyRenderContext() {
  // Clears the entry only if it is this drawer, so one installed by other code stays.
  if (UILayerDrawer::Instance() == &g_layerDrawer) UILayerDrawer::SetInstance(nullptr);
  // The reverse of the order of creation, since each part holds pointers to those made before it.
  // Deleting null does nothing, so this also works when no context was made.
  delete renderer_;
  renderer_ = nullptr;
  delete hal_;
  hal_ = nullptr;
  delete meshCache_;
  meshCache_ = nullptr;
  delete textureManager_;
  textureManager_ = nullptr;
  delete commandQueue_;
  commandQueue_ = nullptr;
}

void UIKitSystem::RenderDisplays(void* targetSurface, void* depthSurface, UIMovieView* const* views, uint32_t viewCount,
                                 const UIStereoParams* stereo) {
  if (!HasRenderContext()) {
    // The exchange returns the old value, so the message is logged once however many frames are
    // asked for.
    if (!headlessLogged_.exchange(true)) Say("UI: no render context: movie displays are not drawn");
    return;
  }
  o3dDeviceContext* context = device_->GetImmediateContext();
  // Without a target the displays go to the render target that is bound at the moment.
  auto* colour = targetSurface != nullptr ? static_cast<o3dSurface*>(targetSurface) : context->GetRenderTarget(0);
  hal_->SetDefaultSurfaces(colour, static_cast<o3dSurface*>(depthSurface));
  // Saved before the frame begins, because drawing changes the description.
  const o3dDepthStencilDesc saved = hal_->States().DepthStencil();
  hal_->SetStereoRecord(stereo != nullptr ? stereo->record : nullptr, stereo != nullptr ? stereo->depthFactor : 0.5f);
  if (!renderer_->BeginFrame()) return;
  for (uint32_t i = 0; i < viewCount; ++i) {
    UIMovieView* view = views != nullptr ? views[i] : nullptr;
    if (view == nullptr || !view->DrawingEnabled()) continue;
    // Holding the shared pointer keeps this frame alive while it is drawn, even if the movie
    // captures a new one.
    const std::shared_ptr<const sui::CapturedFrame> frame = view->Movie()->GetDisplayHandle()->Frame();
    // A movie that has no captured frame yet is skipped, and the other views are still drawn.
    if (!frame) continue;
    // The view's display values: the first in both entries of the HAL's
    // per-display pair, the second in the renderer's record.
    hal_->SetDisplayPair(view->FirstDisplayValue(), view->FirstDisplayValue(), 1.0f, 1.0f);
    float record[16];
    // Read, changed and written back, so that the other fifteen entries keep their values.
    renderer_->GetRecord(record);
    record[2] = view->SecondDisplayValue();
    renderer_->SetRecord(record);
    // Displays are drawn over what the target holds.
    renderer_->Display(*frame, 0);
  }
  renderer_->EndFrame();
  // A stereo batch leaves the depth-stencil description as it found it.
  if (stereo != nullptr) hal_->States().SetDepthStencil(saved);
  flushed_ = false;
}

// Only sets a mark; the next RenderDisplays that completes a frame clears it again.
void UIKitSystem::FlushRenderer() { flushed_ = true; }
