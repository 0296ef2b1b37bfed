/*
 * Shows a menu of tutorials built from a table of names, and an error dialog when a link cannot be
 * opened. The constructor checks the table once, and opening the movie turns each name into an
 * item whose id is its index, which comes back on selection to pick the scenario and change state.
 * Menu and dialog are separate movies with their own handler objects. Each attached interface is
 * remembered, so that closing, stopping and destruction can detach it once, in whatever order they
 * come.
 */
#include "game/flowdialogs/tutorial_menu_activity.h"

#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/random_event_services.h"
#include "src/core/memory/ptr32.h"
#include "src/core/platform/open_url.h"

namespace {

// The menu and the error dialog take the same two calls.
const char* const kSetDataAndShow[] = {"SetData", "Show", nullptr};
using SetDataProxy = ScreenProxy<kSetDataAndShow>;

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

TutorialMenuActivity::MenuHandlers::MenuHandlers(TutorialMenuActivity* activity) : activity_(activity) {
  UIHandlerSets::AddListHandlers(&table_);
}

TutorialMenuActivity::DialogHandlers::DialogHandlers(TutorialMenuActivity* activity) : activity_(activity) {
  UIHandlerSets::AddItemSelected(&table_);
}

TutorialMenuActivity::TutorialMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      scenarios_(owner != nullptr ? owner->LookupInterface<IScenarioService>() : nullptr),
      dialog_(UserInterface(), kDialogMovie, kDialogMovie, kDialogMovie),
      menuHandlers_(this),
      dialogHandlers_(this) {
  const uint32_t count = Param(kNameCount - 1);
  const uint32_t base = Param(kNames - 1);
  // The limit is tested before the loop, so a bad count cannot cause a long scan: 4096 names pass,
  // 4097 are refused.
  namesFault_ = count > kMaxNames;
  for (uint32_t i = 0; !namesFault_ && i < count; ++i) {
    // Each word of the table must resolve, not just the first. The text a word points to is not
    // tested here; NameAt gives "" when it is null.
    namesFault_ = Ptr32<const uint32_t>::FromOffset(base + i * 4).Get() == nullptr;
  }
  // After a fault count_ stays 0, so NameAt answers "" for every index.
  if (!namesFault_) count_ = count;
}

// The movies were given the addresses of handler members, so both must be detached before the
// members are destroyed.
TutorialMenuActivity::~TutorialMenuActivity() {
  CloseDialog();
  DetachMenu();
}

const char* TutorialMenuActivity::NameAt(uint32_t index) const {
  if (index >= count_) return "";
  // Each name is a 4-byte offset to its text, so the word for index 3 lies 12 bytes after the
  // start of the table.
  const uint32_t* word = Ptr32<const uint32_t>::FromOffset(Param(kNames - 1) + index * 4).Get();
  return word != nullptr ? OrEmpty(Ptr32<const char>::FromOffset(*word).Get()) : "";
}

const char* TutorialMenuActivity::ResultMessage(int32_t result) {
  switch (result) {
    case OpenUrlResult::kUnknownError:
      return "$OpenUrlInBrowserResult_Error_Unknown;";
    case OpenUrlResult::kPermissionDenied:
      return "$OpenUrlInBrowserResult_Error_PermissionDenied;";
    case OpenUrlResult::kNoBrowserPresent:
      return "$OpenUrlInBrowserResult_Error_NoBrowserPresent;";
    default:
      // Null means that there is nothing to report, and OnLinkSelected then shows no dialog.
      return nullptr;
  }
}

bool TutorialMenuActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // Tested first because it never changes, while a loading movie can still become ready.
  if (namesFault_) return reporter.AddReasonText("Tutorial menu: its names do not lie in the resource arena");
  // The dialog is waited for although it may never be shown, so that ShowError can open it at once
  // when a link fails.
  if (!dialog_.IsReady()) {
    return reporter.AddReason(oStringA::FromFormat("Delayed by UI movie '%s' (Loading)", kDialogMovie));
  }
  return UiScreenActivity::IsReadyToStart(reporter);
}

void TutorialMenuActivity::OnMovieOpened() {
  SetDataProxy* proxy = Binding().GetProxy<SetDataProxy>();
  if (proxy == nullptr) return;
  if (menuAttached_ == nullptr && Binding().Interface() != nullptr) {
    menuAttached_ = Binding().Interface();
    menuAttached_->AttachListener(&menuHandlers_);
  }
  UIRef<UIValueArray> items = UIValueArray::Create(count_);
  for (uint32_t i = 0; items && i < count_; ++i) {
    UIRef<UIDataObject> item = UIDataObject4::Create();
    // A skipped item does not shift the others, as ids come from i and not from the position in
    // the list.
    if (!item) continue;
    const char* name = NameAt(i);
    // The name is set into a text key: "Docking" would give "$Tutorial_Title_Docking;" here and
    // "$Tutorial_Desc_Docking;" below.
    item->SetCountedStringField(0, "label", oStringA("$Tutorial_Title_") + name + ";");
    item->SetIntField(1, "id", static_cast<int32_t>(i));
    item->SetBoolField(2, "selectable", true);
    item->SetCountedStringField(3, "description", oStringA("$Tutorial_Desc_") + name + ";");
    items->Append(UIValueRef(item));
  }
  UIRef<UIDataObject> menu = UIDataObject5::Create();
  if (menu) {
    menu->SetStringField(0, "title", OrEmpty(Ptr32<const char>::FromOffset(Param(kTitle - 1)).Get()));
    menu->SetObjectField(1, "items", UIValueRef(items));
    menu->SetBoolField(2, "hasBack", ParamState(kBackState - 1) != nullptr);
    menu->SetStringField(3, "backLabel", OrEmpty(Ptr32<const char>::FromOffset(Param(kBackLabel - 1)).Get()));
    menu->SetIntField(4, "defaultItem", 0);
    proxy->Invoke("SetData", UIValueRef(menu));
  }
  proxy->Show();
}

void TutorialMenuActivity::OnMovieClosing() { DetachMenu(); }

void TutorialMenuActivity::Deactivate() {
  CloseDialog();
  UiScreenActivity::Deactivate();
}

void TutorialMenuActivity::Stop() {
  CloseDialog();
  UiScreenActivity::Stop();
}

void TutorialMenuActivity::DetachMenu() {
  // Detaches only if the binding still has the interface that was attached; a different or missing
  // one means the remembered pointer must not be used. It is cleared either way, so a second call
  // does nothing.
  if (menuAttached_ != nullptr && menuAttached_ == Binding().Interface()) menuAttached_->DetachListener(&menuHandlers_);
  menuAttached_ = nullptr;
}

void TutorialMenuActivity::OnItemSelected(int32_t item) {
  // A negative item would turn into a huge index in the cast below: -1 becomes 4294967295.
  if (item < 0) return;
  // The name is set before the state change, so it is in place when the chosen state is entered.
  if (scenarios_ != nullptr) scenarios_->SetScenarioName(oStringA(NameAt(static_cast<uint32_t>(item))));
  const StateRecord* state = ParamState(kSelectState - 1);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

void TutorialMenuActivity::OnBackPressed() {
  const StateRecord* state = ParamState(kBackState - 1);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

void TutorialMenuActivity::OnLinkSelected(const oStringA& url) {
  const char* message = ResultMessage(OpenUrlInBrowser(url.Text()));
  if (message != nullptr) ShowError(message);
}

void TutorialMenuActivity::ShowError(const char* message) {
  dialog_.Open();
  SetDataProxy* proxy = dialog_.GetProxy<SetDataProxy>();
  if (proxy == nullptr) return;
  UIRef<UIValueArray> items = UIValueArray::Create(1);
  UIRef<UIDataObject> ok = UIDataObject3::Create();
  if (items && ok) {
    ok->SetStringField(0, "label", "$DIALOG_OK;");
    ok->SetIntField(1, "id", 0);
    ok->SetBoolField(2, "selectable", true);
    items->Append(UIValueRef(ok));
  }
  UIRef<UIDataObject> data = UIDataObject6::Create();
  if (data) {
    data->SetStringField(0, "title", "$DIALOG_TITLE_Error;");
    data->SetStringField(1, "dialog", message);
    data->SetIntField(2, "defaultItem", 0);
    data->SetBoolField(3, "showWaitAnim", false);
    data->SetObjectField(4, "items", UIValueRef(items));
    data->SetBoolField(5, "embiggen", false);
    proxy->Invoke("SetData", UIValueRef(data));
  }
  // A second error finds the listener attached and only sends new data, so one press of the button
  // is not handled twice.
  if (dialogAttached_ == nullptr && dialog_.Interface() != nullptr) {
    dialogAttached_ = dialog_.Interface();
    dialogAttached_->AttachListener(&dialogHandlers_);
  }
  proxy->Show();
  dialogShown_ = true;
}

// Can be called at any time and repeatedly: the pointer and the flag are reset, so a further call
// neither detaches nor closes.
void TutorialMenuActivity::CloseDialog() {
  if (dialogAttached_ != nullptr && dialogAttached_ == dialog_.Interface()) {
    dialogAttached_->DetachListener(&dialogHandlers_);
  }
  dialogAttached_ = nullptr;
  if (dialogShown_) dialog_.Close();
  dialogShown_ = false;
}
