// StandInHelloScreen: a stand-in front-end screen on UiScreenActivity until
// the front end's own screens exist. It shows "StandInHello": once the
// movie is open it registers its handler object as the movie's listener,
// sends "SetTitle" ("Welcome aboard") through a typed proxy of the movie's
// method list, and logs what it sees: "UI: movie 'StandInHello' opened",
// "... sent SetTitle", "... ready" once the movie takes calls, each
// "TitleShown" event with its text, and "... closed" when its state ends.
//
// Activity class "StandInHelloScreen" (no parameters). Game thread.
#pragma once

#include "engine/ui/ui_interface_node.h"
#include "game/frontend/ui_screen_activity.h"

class StandInHelloScreen final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "StandInHelloScreen";
  static constexpr const char* kMovie = "StandInHello";
  static constexpr uint32_t kPoolBlock = 2;

  StandInHelloScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~StandInHelloScreen() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<StandInHelloScreen>(); }

 private:
  class HelloHandlers final : public UIInterfaceListener {
   public:
    HelloHandlers();
    const UIHandlerTable* Handlers() const override { return &table_; }

   private:
    static void TitleShown(void* owner, const UIValueRef& value);
    UIHandlerTable table_;
  };
  HelloHandlers handlers_;
  bool listening_ = false;
  bool readyLogged_ = false;
};
