// TutorialMenuActivity: the tutorials' menu on the "BasicMenu" movie.
//
// Its data block (words after the machine's first word): 1 the title, 2 the
// tutorial names (a block of text offsets), 3 their count, 4 the state to
// go to once a tutorial is chosen, 5 the back state (none: no back entry),
// 6 the back label (none: ""). When its movie opens it sends "SetData"
// {"title", "items", "hasBack", "backLabel", "defaultItem" 0} with one item
// {"label" "$Tutorial_Title_<name>;", "id" its index, "selectable" true,
// "description" "$Tutorial_Desc_<name>;"} per name, then "Show".
//
// "ItemSelected" (i) makes name i the scenario service's next scenario and
// goes to the chosen state; "BackPressed" goes to the back state;
// "LinkSelected" (url) opens the address in the browser, and when that
// fails shows the "DialogBox" movie with the error ("$DIALOG_TITLE_Error;",
// the message of the result, one "$DIALOG_OK;" button), which its button
// closes, as do the menu's close and stop. A second failure while the
// dialog shows sends it the new message.
//
// Ready once both movies are; a block whose names do not lie in the arena
// is never ready ("Tutorial menu: its names do not lie in the resource
// arena"). Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "game/frontend/ui_screen_activity.h"

class IScenarioService;

class TutorialMenuActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "TutorialMenuActivity";
  static constexpr const char* kMovie = "BasicMenu";
  static constexpr const char* kDialogMovie = "DialogBox";
  static constexpr uint32_t kFactoryKey = 0xAFDCD07Bu;
  static constexpr uint32_t kPoolBlock = 20;
  // More names than a menu holds: the block is refused.
  static constexpr uint32_t kMaxNames = 4096;
  enum Word : uint32_t {
    kTitle = 1,
    kNames = 2,
    kNameCount = 3,
    kSelectState = 4,
    kBackState = 5,
    kBackLabel = 6,
  };

  TutorialMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TutorialMenuActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  void Deactivate() override;
  void Stop() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<TutorialMenuActivity>(); }

  // The menu's events.
  void OnItemSelected(int32_t item);
  void OnLinkSelected(const oStringA& url);
  void OnBackPressed();

  // Name i ("" outside the names or for none).
  const char* NameAt(uint32_t index) const;
  uint32_t NameCount() const { return count_; }
  bool DialogShown() const { return dialogShown_; }
  UIMovieInterface* DialogInterface() const { return dialog_.Interface(); }
  // The message of a browser result (1 to 3; null for 0 and others).
  static const char* ResultMessage(int32_t result);

 private:
  class MenuHandlers final : public IUIListEvents, public UIInterfaceListener {
   public:
    explicit MenuHandlers(TutorialMenuActivity* activity);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnItemSelected(int32_t item) override { activity_->OnItemSelected(item); }
    void OnLinkSelected(const oStringA& link) override { activity_->OnLinkSelected(link); }
    void OnBackPressed() override { activity_->OnBackPressed(); }

   private:
    UIHandlerTable table_;
    TutorialMenuActivity* activity_;
  };
  class DialogHandlers final : public IUIItemSelectedEvents, public UIInterfaceListener {
   public:
    explicit DialogHandlers(TutorialMenuActivity* activity);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnItemSelected(int32_t) override { activity_->CloseDialog(); }

   private:
    UIHandlerTable table_;
    TutorialMenuActivity* activity_;
  };

  void ShowError(const char* message);
  void CloseDialog();
  void DetachMenu();

  IScenarioService* scenarios_;
  ScreenMovieBinding dialog_;
  MenuHandlers menuHandlers_;
  DialogHandlers dialogHandlers_;
  UIMovieInterface* menuAttached_ = nullptr;
  UIMovieInterface* dialogAttached_ = nullptr;
  bool dialogShown_ = false;
  uint32_t count_ = 0;
  bool namesFault_ = false;
};
