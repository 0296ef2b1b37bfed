// StandInUIComponent: a stand-in for the game's UI component until it
// exists, on the root object. It runs the movie loop of the UI host: it
// opens the "StandInUI" movie overlay, hands it to the UI kit system,
// starts the movie manager (its job queue on the job threads), acquires and
// opens "StandInHello" through a movie binding (its navigation from the
// input manager's "UI_" controls), sends it "SetTitle" through a
// proxy once the movie offers the method, and runs the host's frame (the
// manager's update and frame end) in every frame. It logs what the game's
// component would be asked about: "UI: movie 'StandInHello' loaded",
// "... opened", "... ready for invokes", "... binding ready (<its movie's
// handle>)", each "TitleShown" event with its
// text, the sounds the movie posts, and the manager's drain when it stops:
// at its deactivation or, when that comes later, from the UI kit system's
// shutdown hook, so the movies go before the UI does.
//
// No data. Made by its factory (class name "StandInUIComponent", a pool of
// one); its pass runs in the frame-update hub. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_movie_interface.h"
#include "src/core/app/subscriber_hub.h"

class ResourceOverlay;
class UIHost;
class IUIControlSource;
class UIMovieBinding;
class UIStandInDefinitionSource;

class StandInUIComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInUIComponent";
  static constexpr const char* kOverlay = "StandInUI";
  static constexpr const char* kMovie = "StandInHello";
  static constexpr int32_t kDisplayWidth = 1280, kDisplayHeight = 720;

  StandInUIComponent(GameObject* owner, const void* data);
  ~StandInUIComponent() override;

  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);

  SubscriberSlot slot_;

 private:
  // The movie's events, as a panel of the game takes them.
  class Panel final : public UIInterfaceListener {
   public:
    Panel();
    const UIHandlerTable* Handlers() const override { return &table_; }

   private:
    static void TitleShown(void* owner, const UIValueRef& value);
    UIHandlerTable table_;
  };
  // The movie's sounds, logged.
  class SoundLog final : public IUIMovieAudio {
   public:
    void PostEvent(const oStringA& sound, const oStringA& data) override;
  };
  bool Start();
  void Stop();

  ResourceOverlay* overlay_ = nullptr;
  bool overlayAdded_ = false;
  bool failed_ = false;
  std::unique_ptr<UIStandInDefinitionSource> definitions_;
  std::unique_ptr<IUIControlSource> controls_;
  SoundLog sounds_;
  Panel panel_;
  std::unique_ptr<UIHost> host_;
  UIMovieBinding* ref_ = nullptr;
  bool loaded_ = false, opened_ = false, ready_ = false, bound_ = false, titleSent_ = false;
  bool subscribed_ = false;
};
