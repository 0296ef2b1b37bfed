/*
 * Keeps UI movie interfaces by name and id and drives their frame. Acquire shares or creates an
 * interface and merely sets its load request; Update then loads and unloads, places movies on the
 * screen layer or off-screen, routes input and publishes an advance job per registered movie.
 * EndFrame waits for those jobs, hands out game events and sounds and may start one garbage
 * collection, which the next Update waits for. The two therefore have to alternate, Update first.
 * The last Release moves a movie to the closing set, where Update destroys it. Without a job
 * queue, movies advance on the calling thread.
 */
#include "engine/ui/ui_movie_manager.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/string.h"

ScaleformManager::ScaleformManager(IUIMovieDefinitionSource* definitions, IUIMovieLoader* loader, IUIMovieAudio* audio)
    : source_(definitions), loader_(loader), audio_(audio), streaming_([this](const oSymbol& movie) {
        // The lambda captures this and looks the movie up at each call, so a released movie, no
        // longer in byName_, answers false at once even if its view still exists.
        auto it = byName_.find(movie.Handle());
        return it != byName_.end() && it->second->IsLoaded();
      }) {
  SetNodeName("ScaleformManager");
  routing_.text.Initialise();
}

ScaleformManager::~ScaleformManager() {
  // Jobs hold plain movie pointers, so they have to end before any movie is taken apart or
  // deleted.
  WaitForJobs();
  // The render side lets go of the movies still registered.
  while (!renderSideMovies_.empty()) LeaveRenderSide(renderSideMovies_.begin()->second);
  while (!screenMovies_.empty()) LeaveScreenLayer(screenMovies_.back());
  shownOffscreen_.clear();
  routing_.text.Shutdown();
  for (auto& entry : byName_) {
    // A collection job still writes to its movie when it finishes, hence the wait on the movie's
    // own fence before the delete.
    if (entry.second->pendingCollectionFence != 0 && queue_ != nullptr) {
      queue_->WaitForFence(entry.second->pendingCollectionFence, 0);
    }
    delete entry.second;
  }
  for (UIMovieInterface* movie : closing_) delete movie;
  byName_.clear();
  byId_.clear();
  closing_.clear();
  // The queue goes last because the waits above need it.
  if (queue_ != nullptr) DestroyJobQueue(queue_, 0);
}

bool ScaleformManager::InitScaleformManager(uint32_t movieOptions, UINumberFormatter* formatter) {
  movieOptions_ = movieOptions;
  formatter_ = formatter;
  // A second load of the library keeps the kit's one reference, so every
  // manager may ask; a kit without the fonts is reported once a process.
  if (UIKitSystem* kit = UIKitSystem::Get()) {
    mainFontsInstalled_ = kit->LoadFontLibrary(kMainFonts);
    static std::atomic<bool> reported{false};
    if (!mainFontsInstalled_ && !reported.exchange(true)) {
      if (LogFile* log = LogFile::Instance()) {
        log->Write(0, oStringA("UI: the main fonts \"MainFonts\" cannot be had: texts use the movies' own fonts"));
      }
    }
  }
  // A repeated call updates the options and formatter but keeps the existing queue. The result is
  // false when there is no job system or it gives no queue.
  if (queue_ != nullptr) return true;
  if (JobSystem* jobs = JobSystem::Instance()) {
    queue_ = jobs->CreateQueueNamed(kQueueName, kQueueSlots, kQueueAffinity, kQueueFlags);
  }
  return queue_ != nullptr;
}

// Example: with ids 1 to 5 in use, both counters stand at 6. Freeing 2 lowers the candidate to 2;
// the next call returns 2 and scans past 3, 4 and 5 to 6. The call after that returns 6 and moves
// both counters to 7. The scan ends at the high-water mark at the latest, since that id has not
// been handed out.
uint32_t ScaleformManager::AllocateInterfaceId() {
  // Ids in use are the keys of the id map; the candidate is the lowest id
  // that may be free, the high-water mark one past the highest handed out.
  const uint32_t id = candidateId_;
  if (id == highWaterId_) {
    candidateId_ = highWaterId_ = id + 1;
  } else {
    candidateId_ = id + 1;
    while (byId_.count(candidateId_) != 0) ++candidateId_;
  }
  return id;
}

void ScaleformManager::FreeInterfaceId(uint32_t id) {
  byId_.erase(id);
  // A freed id above the candidate needs no note: it has left byId_, so the scan in
  // AllocateInterfaceId stops at it later.
  if (id < candidateId_) candidateId_ = id;
}

// Loading does not happen here: the request is picked up by the next Update. Null means an empty
// name, or a definition that was not found or has no name.
UIMovieInterface* ScaleformManager::Acquire(const char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  auto it = definitions_.find(name);
  if (it == definitions_.end()) {
    auto definition = std::make_unique<UIMovieDefinition>();
    // A failed lookup is not stored, so a later call asks the source again.
    if (source_ == nullptr || !source_->FindMovieDefinition(name, definition.get()) || definition->name.empty()) {
      return nullptr;
    }
    // The map owns the definition through a unique_ptr, so its address stays the same while the
    // map grows; the interface keeps that pointer for its whole life.
    it = definitions_.emplace(name, std::move(definition)).first;
  }
  UIMovieInterface* movie = AcquireInterface(it->second.get());
  if (movie != nullptr) movie->SetLoadRequested(true);
  return movie;
}

// Movies are matched by the definition's own name, not by the name the caller asked for. An
// existing interface gains a reference; a new one starts with a count of 1, which belongs to the
// caller.
UIMovieInterface* ScaleformManager::AcquireInterface(const UIMovieDefinition* definition) {
  const oSymbol name{oStringA(definition->name.c_str())};
  if (!name.IsValid() || name.IsEmpty()) return nullptr;
  auto it = byName_.find(name.Handle());
  if (it != byName_.end()) {
    it->second->AddRef();
    return it->second;
  }
  auto* movie = new UIMovieInterface(AllocateInterfaceId(), definition, movieOptions_, audio_);
  movie->SetInputRouting(&routing_);
  movie->SetDataProviders(this);
  movie->SetResourceRegistry(&resources_);
  movie->SetWorldModelServices(&records_, modelInstances_);
  movie->SetDisplay(display_);
  byName_[movie->Name().Handle()] = movie;
  byId_[movie->Id()] = movie;
  return movie;
}

// The display is also remembered, so that movies made later receive it in AcquireInterface.
void ScaleformManager::SetDisplay(const IUIDisplay* display) {
  display_ = display;
  for (auto& entry : byName_) entry.second->SetDisplay(display);
  for (UIMovieInterface* movie : closing_) movie->SetDisplay(display);
}

void ScaleformManager::SetModelInstanceFactory(IModelInstanceFactory* factory) {
  modelInstances_ = factory;
  for (auto& entry : byName_) entry.second->SetWorldModelServices(&records_, factory);
}

// Looks under the name the movie is filed by, which after RenameMovie is the new one. No reference
// is added.
UIMovieInterface* ScaleformManager::Find(const char* name) const {
  const oSymbol symbol{oStringA(name)};
  auto it = byName_.find(symbol.Handle());
  return it == byName_.end() ? nullptr : it->second;
}

UIMovieInterface* ScaleformManager::FindById(uint32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void ScaleformManager::Release(const char* name) {
  UIMovieInterface* movie = Find(name);
  if (movie == nullptr) return;
  movie->SetLoadRequested(false);
  // The last reference is not counted down to 0; a count of 1 means this caller was the last
  // holder.
  if (movie->RefCount() > 1) {
    movie->ReleaseRef();
    return;
  }
  // The filed name has to be read before the rename entry is erased, or a renamed movie would be
  // looked for under its old name.
  byName_.erase(FiledName(movie));
  renamedNames_.erase(movie);
  // The id may be handed out again at once, while the movie itself still waits in the closing set
  // for Update.
  FreeInterfaceId(movie->Id());
  closing_.insert(movie);
}

// Gives the key the movie has in byName_. Renaming leaves movie->Name() as it was, so the two can
// differ.
uint16_t ScaleformManager::FiledName(const UIMovieInterface* movie) const {
  auto renamed = renamedNames_.find(movie);
  return renamed != renamedNames_.end() ? renamed->second.Handle() : movie->Name().Handle();
}

bool ScaleformManager::RenameMovie(uint32_t id, const oSymbol& name) {
  UIMovieInterface* movie = FindById(id);
  if (movie == nullptr || !name.IsValid() || name.IsEmpty()) return false;
  auto taken = byName_.find(name.Handle());
  // Asking for the name the movie already has succeeds without counting a change or calling the
  // listener; a name held by another movie is refused.
  if (taken != byName_.end()) return taken->second == movie;
  byName_.erase(FiledName(movie));
  byName_[name.Handle()] = movie;
  renamedNames_.insert_or_assign(movie, name);
  ++nameMapChanges_;
  // Called after the maps are up to date, so the listener can already find the movie under its new
  // name.
  if (nameMapListener_) nameMapListener_(id);
  return true;
}

// This table is separate from the filing names: the id is not checked against existing movies, and
// a later registration replaces the earlier one.
void ScaleformManager::RegisterName(uint32_t id, const oSymbol& name) {
  if (!name.IsValid() || name.IsEmpty()) return;
  registeredNames_.insert_or_assign(id, name);
}

oSymbol ScaleformManager::RegisteredName(uint32_t id) const {
  auto it = registeredNames_.find(id);
  return it == registeredNames_.end() ? oSymbol() : it->second;
}

void ScaleformManager::Withdraw(UIMovieInterface* movie) {
  // Leaving the input sources comes with them; the kit movie goes, after
  // the render side has let go of its view.
  LeaveRenderSide(movie);
  // Has to come before Unload, because removing the layer entry needs the view pointer.
  LeaveScreenLayer(movie);
  movie->Unload();
}

bool ScaleformManager::IsOnScreenLayer(const UIMovieInterface* movie) const {
  return std::find(screenMovies_.begin(), screenMovies_.end(), movie) != screenMovies_.end();
}

// Called at each Update and acts on changes alone. A displayed movie at its own size that is in
// the render side joins shownOffscreen_; a displayed movie without that flag joins the screen
// layer; a texture-only, closed or unloaded movie is in neither list.
void ScaleformManager::SyncScreenLayer(UIMovieInterface* movie) {
  // A movie seen only through its texture is drawn off-screen and never
  // laid over the frame.
  const bool shown = renderSide_ != nullptr && movie->IsLoaded() && movie->IsDisplayed() && !movie->IsTextureOnly();
  const bool ownSize = movie->Definition().Has(UIMovieDefinition::kOwnSize);
  const bool offscreen = shown && ownSize && IsInRenderSide(movie);
  auto listed = std::find(shownOffscreen_.begin(), shownOffscreen_.end(), movie);
  if (offscreen && listed == shownOffscreen_.end()) shownOffscreen_.push_back(movie);
  if (!offscreen && listed != shownOffscreen_.end()) shownOffscreen_.erase(listed);
  const bool wanted = shown && !ownSize;
  if (wanted == IsOnScreenLayer(movie)) return;
  if (!wanted) {
    LeaveScreenLayer(movie);
    return;
  }
  UIKitSystem* kit = UIKitSystem::Get();
  // Nothing has been recorded yet, so the next Update tries again.
  if (kit == nullptr) return;
  screenMovies_.push_back(movie);
  movie->SetDrawnOnScreen(true);
  kit->AddLayerView(kScreenLayer, movie->View());
}

// Clears both lists, so it may be called for a movie in either or neither. The loops that run
// until screenMovies_ is empty rely on the erase here happening even when there is no kit.
void ScaleformManager::LeaveScreenLayer(UIMovieInterface* movie) {
  shownOffscreen_.erase(std::remove(shownOffscreen_.begin(), shownOffscreen_.end(), movie), shownOffscreen_.end());
  auto it = std::find(screenMovies_.begin(), screenMovies_.end(), movie);
  if (it == screenMovies_.end()) return;
  screenMovies_.erase(it);
  movie->SetDrawnOnScreen(false);
  if (UIKitSystem* kit = UIKitSystem::Get()) kit->RemoveLayerView(kScreenLayer, movie->View());
}

// The views are borrowed and stay owned by their movies, so the result must not be kept past an
// unload.
std::vector<UIMovieView*> ScaleformManager::ShownOffscreenViews() const {
  std::vector<UIMovieView*> views;
  views.reserve(shownOffscreen_.size());
  for (UIMovieInterface* movie : shownOffscreen_) views.push_back(movie->View());
  return views;
}

void ScaleformManager::EnterRenderSide(UIMovieInterface* movie) {
  // The key is the movie's own name rather than its filed name, so a rename while it is registered
  // does not lose the entry.
  renderSideMovies_[movie->Name().Handle()] = movie;
  movie->PublishRenderTexture(loader_ != nullptr ? loader_->RenderTextureOf(movie) : nullptr);
}

void ScaleformManager::LeaveRenderSide(UIMovieInterface* movie) {
  auto it = renderSideMovies_.find(movie->Name().Handle());
  // A movie in the closing set can share its name with a newly acquired one that has taken over
  // the entry; comparing pointers keeps the newer movie's entry in place.
  if (it == renderSideMovies_.end() || it->second != movie) return;
  renderSideMovies_.erase(it);
  // The published name is withdrawn first, so its listeners already hold the blank texture when
  // the loader gives up the target.
  movie->ReleaseRenderTexture();
  if (loader_ != nullptr) loader_->ReleaseRenderTextureOf(movie);
}

bool ScaleformManager::IsInRenderSide(const UIMovieInterface* movie) const {
  if (movie == nullptr) return false;
  auto it = renderSideMovies_.find(movie->Name().Handle());
  return it != renderSideMovies_.end() && it->second == movie;
}

void ScaleformManager::RefreshRenderTexture(UIMovieInterface* movie) {
  if (loader_ == nullptr) return;
  o3dTexture* texture = loader_->RenderTextureOf(movie);
  // Publishing again only on a different texture spares the name's listeners a needless notice
  // every frame.
  if (texture != resources_.TextureOf(movie->Name())) movie->PublishRenderTexture(texture);
}

void ScaleformManager::SetRenderSide(IUIMovieRenderSide* side) {
  if (side == renderSide_) return;
  // The old side lets go of every movie before the new one takes them.
  for (auto& entry : renderSideMovies_) {
    entry.second->ReleaseRenderTexture();
    if (loader_ != nullptr) loader_->ReleaseRenderTextureOf(entry.second);
  }
  renderSide_ = side;
  // Without a render side nothing draws the screen layer (the next Update
  // puts the movies back when a side comes).
  if (side == nullptr) {
    while (!screenMovies_.empty()) LeaveScreenLayer(screenMovies_.back());
    shownOffscreen_.clear();
  }
  // The loader has to know the new side before it is asked for textures in the loop below.
  if (loader_ != nullptr) loader_->SetRenderSide(side);
  for (auto& entry : renderSideMovies_) {
    entry.second->PublishRenderTexture(loader_ != nullptr ? loader_->RenderTextureOf(entry.second) : nullptr);
  }
}

// Advance jobs of the previous frame are not waited for here; EndFrame has done that. The order
// inside matters: collections end, movies load or unload, input is routed, companions advance, and
// then the jobs start.
void ScaleformManager::Update(float seconds) {
  // Collections of the last frame end before anything touches a movie (the
  // companions of a movie that does not offer them yet are asked for again
  // below, on this thread).
  auto waitCollection = [this](UIMovieInterface* movie) {
    if (movie->pendingCollectionFence != 0) {
      if (queue_ != nullptr) queue_->WaitForFence(movie->pendingCollectionFence, 0);
      movie->pendingCollectionFence = 0;
    }
  };
  for (auto& entry : byName_) waitCollection(entry.second);
  for (UIMovieInterface* movie : closing_) waitCollection(movie);
  // Loading and unloading by the load-requested state; the owner's pause.
  for (auto& entry : byName_) {
    UIMovieInterface* movie = entry.second;
    if (!movie->LoadRequested() && movie->IsLoaded()) Withdraw(movie);
    // A load that fails, or yields no view, leaves the request set, so it is tried again at each
    // Update.
    if (movie->LoadRequested() && !movie->IsLoaded() && loader_ != nullptr) {
      std::unique_ptr<UIMovieView> view;
      std::unique_ptr<UICommunicationBridge> bridge;
      if (loader_->LoadMovie(movie, &view, &bridge) && view != nullptr) {
        movie->Load(std::move(view), std::move(bridge));
        // Movies drawn at their own size are drawn off-screen: registered
        // by name in the render side while they are loaded, their target
        // known by their name as their render texture.
        if (movie->Definition().Has(UIMovieDefinition::kOwnSize)) EnterRenderSide(movie);
      }
    } else if (movie->IsLoaded() && IsInRenderSide(movie)) {
      // Its target follows the movie's size.
      RefreshRenderTexture(movie);
    }
    if (movie->IsLoaded()) movie->LoadCompanions();
    // Comes after loading and EnterRenderSide, since the choice depends on the view and on the
    // render-side entry.
    SyncScreenLayer(movie);
    if (movie->Definition().Has(UIMovieDefinition::kFollowsOwnerPause)) movie->SetPauseRequested(ownerPaused_);
  }
  // The closing set: unloaded, advanced here, destroyed.
  for (auto it = closing_.begin(); it != closing_.end();) {
    UIMovieInterface* movie = *it;
    if (movie->IsLoaded()) Withdraw(movie);
    // Closing movies advance directly on this thread and get no job, so nothing else is using one
    // when it is deleted just below.
    movie->Advance(seconds);
    if (!movie->IsLoaded()) {
      delete movie;
      it = closing_.erase(it);
    } else {
      ++it;
    }
  }
  // The frame's input, as invokes the movies take at this advance.
  routing_.Update(seconds);
  // Delayed sounds and companions of the movies that advance; then one
  // advance job per interface.
  for (auto& entry : byName_) {
    UIMovieInterface* movie = entry.second;
    if (!movie->IsLoaded() || movie->IsPaused() || movie->View()->Movie() == nullptr) continue;
    const char* event = movie->DelayedSound().Step(seconds);
    if (event != nullptr && audio_ != nullptr) audio_->PostEvent(oStringA(event), oStringA(""));
    movie->AdvanceCompanions(seconds);
  }
  for (auto& entry : byName_) {
    // Without a queue, or when no slot can be reserved, the movie advances right here, so it does
    // not miss the frame.
    if (queue_ == nullptr) {
      entry.second->Advance(seconds);
      continue;
    }
    auto* payload = static_cast<AdvancePayload*>(queue_->Reserve(&advanceJob_, sizeof(AdvancePayload), 0));
    if (payload == nullptr) {
      entry.second->Advance(seconds);
      continue;
    }
    // The payload carries a bare pointer: the movie has to live until EndFrame has waited for the
    // fence taken below.
    payload->target = entry.second;
    payload->seconds = seconds;
    queue_->Publish();
    ++advanceJobs_;
  }
  if (queue_ != nullptr) advanceFence_ = queue_->CloseBatch();
}

void ScaleformManager::EndFrame() {
  // Event delivery reads what the advance jobs wrote, so they must have finished.
  if (queue_ != nullptr && advanceFence_ != 0) queue_->WaitForFence(advanceFence_, 0);
  advanceFence_ = 0;
  for (auto& entry : byName_) entry.second->DeliverGameEvents();
  // A second loop, so that a sound played on any movie by an event handler above still goes out
  // this frame.
  for (auto& entry : byName_) entry.second->EndFrame();
  UIMovieInterface* candidate = nullptr;
  for (auto& entry : byName_) {
    UIMovieInterface* movie = entry.second;
    ++movie->framesSinceCollection;
    // When several movies are due, the last one in map order wins. Its job sets the counter back
    // to 0, so the others get their turn in later frames; a nonzero fence means a collection is
    // already under way.
    if (movie->LoadRequested() && movie->framesSinceCollection > kCollectAfterFrames &&
        movie->pendingCollectionFence == 0) {
      candidate = movie;
    }
  }
  if (candidate == nullptr || queue_ == nullptr) return;
  auto* payload = static_cast<UIMovieInterface**>(queue_->Reserve(&collectJob_, sizeof(UIMovieInterface*), 0));
  if (payload == nullptr) return;
  *payload = candidate;
  queue_->Publish();
  candidate->pendingCollectionFence = queue_->CloseBatch();
  ++collectionJobs_;
}

// Closes the open batch and waits for it, which also covers the advance jobs; clearing their fence
// spares EndFrame a second wait.
void ScaleformManager::WaitForJobs() {
  if (queue_ == nullptr) return;
  const uint32_t fence = queue_->CloseBatch();
  queue_->WaitForFence(fence, 0);
  advanceFence_ = 0;
}

// The name is compared with case, unlike in OptionFlag: "dragthreshold" finds nothing and leaves
// the value untouched.
bool ScaleformManager::GetParam(const char* name, float* value) const {
  if (name == nullptr || value == nullptr || std::string(name) != "DragThreshold") return false;
  *value = kDragThreshold;
  return true;
}

// The answer is the same for every movie; the movie and the value passed in are ignored.
bool ScaleformManager::ProvideData(const char* name, UIMovieInterface*, const UIValueRef&, UIValueRef* result) {
  float value = 0;
  if (result == nullptr || !GetParam(name, &value)) return false;
  *result = UIValue::MakeNumber(value);
  return true;
}

bool ScaleformManager::OptionFlag(const char* name, bool* value) {
  if (name == nullptr || value == nullptr || strcasecmp(name, "DisableGuiEffects") != 0) return false;
  *value = guiEffectsDisabled_;
  return true;
}

// An empty action removes the name. A new one gets its own shared object, so a call already
// running keeps the old action.
void ScaleformManager::RegisterAction(const char* name, UIAction action) {
  if (name == nullptr || *name == 0) return;
  actionLock_.Lock();
  if (action) {
    actions_[name] = std::make_shared<UIAction>(std::move(action));
  } else {
    actions_.erase(name);
  }
  actionLock_.Unlock();
}

bool ScaleformManager::RunAction(const char* name, UIMovieInterface* movie, const UIValueArray* values) {
  if (name == nullptr) return false;
  // The action is held while it runs, so it may be replaced meanwhile.
  std::shared_ptr<UIAction> action;
  // The lock covers just the lookup. Movies advance in parallel jobs and may ask at the same time,
  // and an action may itself register or run actions without blocking on this lock.
  actionLock_.Lock();
  auto it = actions_.find(name);
  if (it != actions_.end()) action = it->second;
  actionLock_.Unlock();
  if (action == nullptr) return false;
  (*action)(movie, values);
  return true;
}

// False also covers null arguments and records that have no item source.
bool ScaleformManager::DescribeItem(const char* name, UIItemData* out) {
  const IUIResourceItems* items = records_.Items();
  return name != nullptr && out != nullptr && items != nullptr && items->DescribeItem(name, out);
}

void ScaleformManager::AdvanceJob::Run(void* payload) {
  const auto* p = static_cast<const AdvancePayload*>(payload);
  p->target->Advance(p->seconds);
}

void ScaleformManager::CollectJob::Run(void* payload) {
  UIMovieInterface* movie = *static_cast<UIMovieInterface* const*>(payload);
  if (UIMovieView* view = movie->View()) {
    // The job may run on a different thread from the movie's last advance, so the view is bound to
    // this one before its movie is touched.
    view->BindToCurrentThread();
    view->Movie()->CollectGarbage();
  }
  // Reset even when there is no view, so that an unloaded movie does not stay the candidate frame
  // after frame.
  movie->framesSinceCollection = 0;
}
