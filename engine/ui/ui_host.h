// The UI component's side of the movie loop: it owns the movie manager and
// the kit movie loader, answers IUserInterface for references and
// bindings, and runs the manager's frame. Interface names are counted here:
// the first acquisition of a name asks the manager, every one adds one;
// releases only count down, and at the end of every frame, after the
// manager's frame end, every name whose count is 0 is released to the
// manager and forgotten, except a name whose movie is closed but still shown
// (it plays its closing animation), which stays held until the movie
// reports "UIClosed".
//
// Threads: the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_kit_movie_loader.h"
#include "engine/ui/ui_movie_manager.h"

class UIHost final : public IUserInterface {
 public:
  // `loader` null: movies load through the UI kit system at the display's
  // size.
  UIHost(IUIMovieDefinitionSource* definitions, IUIMovieAudio* audio, int32_t displayWidth, int32_t displayHeight,
         IUIMovieLoader* loader = nullptr);
  ~UIHost() override;

  // Creates the manager's job queue and hands it the UI's number formatter
  // (null: none); false when the queue cannot be had.
  bool InitScaleformManager(uint32_t movieOptions, UINumberFormatter* formatter = nullptr);
  void Update(float seconds);
  void EndFrame();
  // One step of the shutdown: false while the manager still holds an
  // interface (named or closing) or has an advance or collection job that
  // has not finished; otherwise destroys the manager and answers true (and
  // true ever after: the host then acquires nothing and its frame does
  // nothing).
  bool ShutdownStep();

  const IUIDisplay& Display() const { return display_; }
  ScaleformManager* Manager() override { return manager_.get(); }
  UIMovieInterface* AcquireInterface(const char* name) override;
  void ReleaseInterface(const char* name) override;
  // The count a name holds (0 when not held).
  int32_t HeldCount(const char* name) const;

  // Bindings. Their listeners load their movies at the end of every frame
  // (after the manager's frame end), and then bring the materials of the
  // movies seen only through their texture up to date; DrawBindings is the
  // render side's pass over them. Movies handed over for a deferred release
  // are released at the next frame end, after the pass that last drew them.
  void RegisterMovieMaterial(const oSymbol& interfaceName, UIMovieMaterial* material) override;
  void UnregisterMovieMaterial(UIMovieMaterial* material) override;
  void AddBindingListener(UIMovieBindingListener* listener) override;
  void RemoveBindingListener(UIMovieBindingListener* listener) override;
  void DeferRelease(UIMovie* movie) override;
  uint32_t SetMovieViewport(const char* movieName, const UIViewport& viewport) override;
  bool TranslatePointer(int32_t x, int32_t y, float* outX, float* outY) const override;
  // The number of bindings drawn.
  uint32_t DrawBindings();
  size_t MaterialCount() const { return materials_.size(); }
  size_t BindingListenerCount() const { return listeners_.size(); }
  size_t DeferredCount() const { return deferred_.size(); }

 private:
  void ReleaseDeferred();

  // The display the movies are shown on (their mapping meshes lie on it).
  UISizedDisplay display_;
  std::unique_ptr<UIKitMovieLoader> kitLoader_;
  std::unique_ptr<ScaleformManager> manager_;
  std::map<std::string, int32_t> counts_;
  std::vector<std::pair<oSymbol, UIMovieMaterial*>> materials_;
  std::vector<UIMovieBindingListener*> listeners_;
  std::vector<UIMovie*> deferred_;
};
