/*
 * Keeps one list dialog in a movie binding of its own. The first Show opens the movie and later
 * ones refill it, while Close releases both handlers and binding. A non-null proxy is the mark of
 * an open dialog that the other methods test.
 */
#include "game/screens/popup_list_dialog.h"

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "game/screens/dialog_screens.h"

PopupListDialog::PopupListDialog(IUserInterface* ui, const char* movie, IUIItemSelectedEvents* events)
    : binding_(ui, movie, movie, movie), handlers_(events, &UIHandlerSets::AddItemSelected) {}

PopupListDialog::~PopupListDialog() { Close(); }

bool PopupListDialog::Show(const char* title, const char* dialog, std::initializer_list<const char*> buttons,
                           bool showWaitAnim, bool embiggen) {
  if (proxy_ == nullptr) {
    binding_.Open();
    proxy_ = binding_.GetProxy<ListDialogProxy>();
    if (proxy_ == nullptr) {
      binding_.Close();
      return false;
    }
    // Sits on the opening path only, so refilling an open dialog does not attach the handlers a
    // second time.
    handlers_.Attach(binding_.Interface());
  }
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(buttons.size()));
  // Ids count from 0 in list order: labels No, Yes get ids 0 and 1.
  int32_t id = 0;
  for (const char* label : buttons) {
    if (items) items->Append(ScreenPayloads::ListItem(label, id, true));
    ++id;
  }
  const UIValueRef data = UIData::MakeListDialog(title, dialog, 0, showWaitAnim, UIValueRef(items), embiggen);
  if (data) proxy_->Invoke("SetData", data);
  proxy_->Show();
  return true;
}

void PopupListDialog::SetCountdownTime(int32_t seconds) {
  if (proxy_ != nullptr) proxy_->SetCountdownTime(UIValue::MakeInt(seconds));
}

void PopupListDialog::Close() {
  handlers_.Detach(binding_.Interface());
  if (proxy_ != nullptr) binding_.Close();
  proxy_ = nullptr;
}
