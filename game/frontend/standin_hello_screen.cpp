/*
 * Sends one greeting to a movie and logs the events that come back. OnMovieOpened attaches the
 * handler object and then sends the title, Update watches for the moment the movie takes calls,
 * and OnMovieClosing detaches the handler. The listening_ flag links these steps: it is set only
 * after the attach, so a screen that got no proxy does not try to detach.
 */
#include "game/frontend/standin_hello_screen.h"

#include "engine/replication/object_log.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"

namespace {

// The greeting's method list.
class HelloProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    // The null entry marks the end of the list.
    static const char* const names[] = {"SetTitle", nullptr};
    return names;
  }
  bool SetTitle(const char* title) {
    UIRef<UIDataObject> data = UIDataObject1::Create();
    if (!data) return false;
    data->SetText(0, "title", title);
    return Invoke("SetTitle", data);
  }
};

}  // namespace

StandInHelloScreen::HelloHandlers::HelloHandlers() { table_.Register("TitleShown", &HelloHandlers::TitleShown); }

void StandInHelloScreen::HelloHandlers::TitleShown(void*, const UIValueRef& value) {
  UIRef<UIValueArray> list = value ? value->AsArray() : nullptr;
  // A null value, an empty list or a first element that is not a string is logged as an empty
  // text.
  const UIValueRef text = list && list->Count() > 0 ? list->At(0) : nullptr;
  ObjectLogFormat(0, "UI: movie '%s' event TitleShown \"%s\"", kMovie,
                  text && text->Type() == kUIValueString ? text->AsStringA().Text() : "");
}

StandInHelloScreen::StandInHelloScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie) {}

StandInHelloScreen::~StandInHelloScreen() {
  // Covers destruction without a closing call before it: handlers_ is a member, and the movie must
  // not keep a listener that is about to go.
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
}

void StandInHelloScreen::OnMovieOpened() {
  ObjectLogFormat(0, "UI: movie '%s' opened", kMovie);
  HelloProxy* proxy = Binding().GetProxy<HelloProxy>();
  if (proxy == nullptr) return;  // the movie lacks a method: shown without data
  // Attached before the title is sent, so that an event raised in answer to it finds the listener.
  Binding().Interface()->AttachListener(&handlers_);
  listening_ = true;
  proxy->SetTitle("Welcome aboard");
  ObjectLogFormat(0, "UI: movie '%s' sent SetTitle", kMovie);
}

bool StandInHelloScreen::Update(float) {
  const UIMovieInterface* movie = Binding().Interface();
  // The flag is not cleared on closing, so readiness is logged once per screen object.
  if (!readyLogged_ && movie != nullptr && movie->IsReadyForInvokes()) {
    readyLogged_ = true;
    ObjectLogFormat(0, "UI: movie '%s' ready", kMovie);
  }
  return false;
}

void StandInHelloScreen::OnMovieClosing() {
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
  listening_ = false;
  ObjectLogFormat(0, "UI: movie '%s' closed", kMovie);
}
