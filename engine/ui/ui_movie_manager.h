// The movie manager: the one object that owns every UI movie interface of
// the running game. It keeps the interfaces by name (in name-symbol order,
// which is also their update order) and by id, hands them out by movie name
// with definitions from the registered definition source (cached per
// name), advances every interface once a frame in a job of its own on the
// manager's queue "Tarnwell::UserInterface::ScaleformManager", delivers the
// movies' game events and sounds at the frame end, and collects one movie's
// garbage at most per frame, each eligible movie at most once every 30
// frames.
//
// Threads: construction, acquisition, release, Update and EndFrame on the
// game thread; advance and collection jobs on the job threads (a collection
// job is posted only after the advance fence, so it never meets an advance
// of its movie).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_render_side.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_resource_records.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/text/symbol.h"

// Makes the kit movie and its bridge of a movie whose load is requested
// (the bridge is then bound to the movie's script, frame after frame until
// that succeeds).
class IUIMovieLoader {
 public:
  virtual ~IUIMovieLoader() = default;
  // False when the movie cannot be had (it is asked again next frame).
  virtual bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                         std::unique_ptr<UICommunicationBridge>* bridge) = 0;
  // The texture the loaded movie is drawn into (published under its name
  // while it is loaded); null: the renderer's blank texture. Asked again
  // every frame: a changed answer is published anew.
  virtual o3dTexture* RenderTextureOf(UIMovieInterface* target) {
    (void)target;
    return nullptr;
  }
  // The movie leaves the render side: its texture goes.
  virtual void ReleaseRenderTextureOf(UIMovieInterface* target) { (void)target; }
  // Where the movies' textures are made and drawn (null: none).
  virtual void SetRenderSide(IUIMovieRenderSide* side) { (void)side; }
};

class UIMovieView;
class UINumberFormatter;

class ScaleformManager : public UIInterfaceNode, public IUIDataProviders {
 public:
  static constexpr const char* kQueueName = "Tarnwell::UserInterface::ScaleformManager";
  static constexpr uint32_t kQueueSlots = 2048;
  static constexpr uint32_t kQueueAffinity = 0xFF;
  static constexpr uint32_t kQueueFlags = 2;
  // A movie is collected once its frame count exceeds this.
  static constexpr uint32_t kCollectAfterFrames = 29;
  static constexpr float kDragThreshold = 4.0f;
  // Fixed by the subsystem's static set-up before the program's main code
  // runs: four per-type limits, each 128, and the four-float vector the
  // developer tools read.
  static constexpr uint32_t kTypeLimitCount = 4;
  static constexpr uint32_t kTypeLimits[kTypeLimitCount] = {128, 128, 128, 128};
  static constexpr float kDeveloperToolsVector[4] = {0.4f, 0.0f, -2.2f, 0.0f};
  // A per-type limit (0 past the four).
  static constexpr uint32_t TypeLimit(uint32_t type) { return type < kTypeLimitCount ? kTypeLimits[type] : 0; }
  static constexpr const float (&DeveloperToolsVector())[4] { return kDeveloperToolsVector; }

  ScaleformManager(IUIMovieDefinitionSource* definitions, IUIMovieLoader* loader, IUIMovieAudio* audio);
  ~ScaleformManager() override;
  ScaleformManager(const ScaleformManager&) = delete;
  ScaleformManager& operator=(const ScaleformManager&) = delete;

  // Keeps the UI's number formatter (null: none; the UI component's
  // start-up hands over the one it installed in the kit), installs the main
  // fonts "MainFonts" in the UI kit system when the kit does not hold them
  // yet (its font library keeps them for every later manager), then creates
  // the manager's job queue; false when the queue cannot be had.
  bool InitScaleformManager(uint32_t movieOptions, UINumberFormatter* formatter = nullptr);
  // The formatter the start-up handed over (null: none).
  UINumberFormatter* Formatter() const { return formatter_; }
  static constexpr const char* kMainFonts = "MainFonts";
  // The kit system holds the main fonts (false when it has none to load).
  bool MainFontsInstalled() const { return mainFontsInstalled_; }

  // The interface of a movie name (one more reference when it exists),
  // with its load requested; null when no definition has that name.
  UIMovieInterface* Acquire(const char* name);
  UIMovieInterface* AcquireInterface(const UIMovieDefinition* definition);
  // One reference less; the last one sends the interface to the closing
  // set, where the next Update unloads and destroys it.
  void Release(const char* name);
  UIMovieInterface* Find(const char* name) const;
  UIMovieInterface* FindById(uint32_t id) const;
  // Every interface of the update set, in update order.
  template <typename Visit>
  void ForEachInterface(Visit&& visit) const {
    for (const auto& entry : byName_) visit(entry.second);
  }
  // Files the movie of the id under a new name in the name map (its old
  // name leaves the map), marks the map changed and tells the listener;
  // false for an unknown id, an empty name, or a name another movie holds.
  bool RenameMovie(uint32_t id, const oSymbol& name);
  // The second name registry: a name for an id, as the UI component
  // registers them (a later name for an id replaces the earlier).
  void RegisterName(uint32_t id, const oSymbol& name);
  // The name registered for the id (empty: none).
  oSymbol RegisteredName(uint32_t id) const;
  // How often the name map has changed by a rename, and who hears of it.
  uint32_t NameMapChanges() const { return nameMapChanges_; }
  void SetNameMapListener(std::function<void(uint32_t id)> listener) { nameMapListener_ = std::move(listener); }
  uint32_t AllocateInterfaceId();
  // Forgets the interface of the id; ids are handed out again lowest first.
  void FreeInterfaceId(uint32_t id);

  // The display the movies are shown on (null: none), handed to every
  // interface, made or to be made: their mapping meshes lie on it.
  void SetDisplay(const IUIDisplay* display);
  const IUIDisplay* Display() const { return display_; }
  // The movies whose definitions have flag bit 21 pause while this is set.
  void SetOwnerPaused(bool paused) { ownerPaused_ = paused; }
  // The input sources and where they find their controls.
  UIInputRouting& InputRouting() { return routing_; }
  // Which movies the stream groups need (a group is ready once they are
  // all loaded).
  UIStreamingListener& Streaming() { return streaming_; }
  // The render-side registry: the loaded movies of definition flag bit 17
  // by name, each drawn off-screen by the render side into a target that is
  // published as its render texture (kept up to date every Update: a
  // changed size or render side publishes the new target). A new render
  // side takes every registered movie (the old one lets go of them first);
  // null leaves the movies published blank.
  void SetRenderSide(IUIMovieRenderSide* side);
  IUIMovieRenderSide* RenderSide() const { return renderSide_; }
  bool IsInRenderSide(const UIMovieInterface* movie) const;
  size_t RenderSideCount() const { return renderSideMovies_.size(); }
  // Leaves the render-side registry when registered there: the texture is
  // withdrawn and the render side lets go of the movie.
  void LeaveRenderSide(UIMovieInterface* movie);
  // The screen layer: while a render side is set (the pipeline that draws
  // the UI is there), a loaded movie shown at the display's size (no
  // definition flag bit 17) is on the kit's layer 0 while it is displayed
  // (open, or closing until it reports "UIClosed"), so the pipeline's
  // layer drawing draws it over the frame, in the order the movies joined;
  // its advances capture its frame. Kept at every Update; a movie leaves the
  // layer before its view goes.
  static constexpr int32_t kScreenLayer = 0;
  bool IsOnScreenLayer(const UIMovieInterface* movie) const;
  size_t ScreenLayerCount() const { return screenMovies_.size(); }
  // The displayed movies drawn off-screen (in the render side, definition
  // flag bit 17), whose targets the render side lays over the frame (a
  // movie marked texture-only is never among them, nor on the screen
  // layer): their views in the order they were first displayed (kept with
  // the screen layer at every Update).
  std::vector<UIMovieView*> ShownOffscreenViews() const;
  // The named UI resources: the movies' render textures by movie name.
  UINamedResourceRegistry& NamedResources() { return resources_; }
  // The items UI objects hold by name (the world models of movies), looked
  // up in the item database the game hands over.
  UIResourceRegistry& ResourceRecords() { return records_; }
  // Where the movies' world models make their models' instances (null: no
  // instance is made); handed to every interface, made or to be made (a
  // world model already made keeps the factory it was made with).
  void SetModelInstanceFactory(IModelInstanceFactory* factory);
  void SetControlSource(IUIControlSource* controls) { routing_.SetControlSource(controls); }
  void Update(float seconds);
  void EndFrame();
  // Closes the queue's batch and waits for it.
  void WaitForJobs();
  // An advance or collection job posted to the queue has not finished yet.
  bool HasPendingJobs() const { return queue_ != nullptr && !queue_->IsFenceComplete(queue_->LastClosedFence()); }

  // Generic UI parameters: "DragThreshold" answers 4.0; false for a name
  // no provider knows.
  bool GetParam(const char* name, float* value) const;
  // "GetData": the generic parameters as Numbers.
  bool ProvideData(const char* name, UIMovieInterface* movie, const UIValueRef& value, UIValueRef* result) override;
  // "OptionsFlag" answers "DisableGuiEffects" (any case) with the graphics
  // setting the owner gives here.
  bool OptionFlag(const char* name, bool* value) override;
  void SetGuiEffectsDisabled(bool disabled) { guiEffectsDisabled_ = disabled; }
  // The actions movies run by name with "DoAction": registered by the parts
  // of the game that offer them (a later registration of a name replaces
  // the earlier; an empty action removes it). They run on the thread that
  // advances the calling movie.
  using UIAction = std::function<void(UIMovieInterface* movie, const UIValueArray* values)>;
  void RegisterAction(const char* name, UIAction action);
  bool RunAction(const char* name, UIMovieInterface* movie, const UIValueArray* values) override;
  // "GetDatabaseItemData": answered by the item side of the resource
  // records (false without one).
  bool DescribeItem(const char* name, UIItemData* out) override;

  size_t InterfaceCount() const { return byName_.size(); }
  size_t ClosingCount() const { return closing_.size(); }
  size_t CachedDefinitions() const { return definitions_.size(); }
  JobQueue* Queue() const { return queue_; }
  uint32_t AdvanceJobsPosted() const { return advanceJobs_; }
  uint32_t CollectionJobsPosted() const { return collectionJobs_; }

 private:
  struct AdvanceJob final : JobDescriptor {
    AdvanceJob() : JobDescriptor("ScaleformMovieAdvance", 0) {}
    void Run(void* payload) override;
  };
  struct CollectJob final : JobDescriptor {
    CollectJob() : JobDescriptor("ScaleformMovieGC", 0) {}
    void Run(void* payload) override;
  };
  struct AdvancePayload {
    UIMovieInterface* target;
    float seconds;
  };
  void Withdraw(UIMovieInterface* movie);
  void EnterRenderSide(UIMovieInterface* movie);
  // Joins or leaves the screen layer as the movie's state asks.
  void SyncScreenLayer(UIMovieInterface* movie);
  void LeaveScreenLayer(UIMovieInterface* movie);
  // Publishes the loader's texture of the movie when it changed.
  void RefreshRenderTexture(UIMovieInterface* movie);
  // The name key the movie is filed under in the name map (its renamed name
  // when it has one).
  uint16_t FiledName(const UIMovieInterface* movie) const;

  IUIMovieDefinitionSource* source_;
  IUIMovieLoader* loader_;
  IUIMovieAudio* audio_;
  UINumberFormatter* formatter_ = nullptr;
  UINamedResourceRegistry resources_;
  UIResourceRegistry records_{nullptr};
  IModelInstanceFactory* modelInstances_ = nullptr;
  const IUIDisplay* display_ = nullptr;
  UIStreamingListener streaming_;
  JobQueue* queue_ = nullptr;
  IUIMovieRenderSide* renderSide_ = nullptr;
  // By the movie's name symbol.
  std::map<uint16_t, UIMovieInterface*> renderSideMovies_;
  // In the order they joined the screen layer.
  std::vector<UIMovieInterface*> screenMovies_;
  std::vector<UIMovieInterface*> shownOffscreen_;
  uint32_t movieOptions_ = 0;
  uint32_t advanceFence_ = 0;
  bool ownerPaused_ = false;
  uint32_t candidateId_ = 0;
  uint32_t highWaterId_ = 0;
  // Update order: by name symbol.
  std::map<uint16_t, UIMovieInterface*> byName_;
  std::map<uint32_t, UIMovieInterface*> byId_;
  std::map<uint32_t, oSymbol> registeredNames_;
  // The names renamed movies are filed under (held while filed there).
  std::map<const UIMovieInterface*, oSymbol> renamedNames_;
  uint32_t nameMapChanges_ = 0;
  std::function<void(uint32_t id)> nameMapListener_;
  std::set<UIMovieInterface*> closing_;
  UIInputRouting routing_;
  bool guiEffectsDisabled_ = false;
  mutable oSpinLock actionLock_;
  std::map<std::string, std::shared_ptr<UIAction>> actions_;
  bool mainFontsInstalled_ = false;
  std::map<std::string, std::unique_ptr<UIMovieDefinition>> definitions_;  // by lower-case name
  AdvanceJob advanceJob_;
  CollectJob collectJob_;
  uint32_t advanceJobs_ = 0;
  uint32_t collectionJobs_ = 0;
};
