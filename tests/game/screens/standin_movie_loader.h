// The kit's screen movies compiled from their stand-in documents (in
// STANDIN_UI_SOURCE), as the client's kit loader gives them, and reading
// what they show.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace screens_test {

class StandInMovieLoader final : public IUIMovieLoader {
 public:
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    std::ifstream file(std::string(STANDIN_UI_SOURCE) + "/" + target->Definition().name + ".xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    sui::MovieData data;
    std::string error;
    if (!UIMovieCompiler::Compile(text.str(), &data, &error)) {
      ADD_FAILURE() << target->Definition().name << ": " << error;
      return false;
    }
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", states);
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    if (*view == nullptr) return false;
    (*view)->SetViewport(1280, 720);
    *bridge = std::make_unique<UICommunicationManager>(target);
    return true;
  }
};

// A text of a movie's display list ("_root.panel.title.text"), "<none>"
// when there is none.
inline std::string ShownText(UIMovieInterface* movie, const char* path) {
  sui::Value value;
  if (movie == nullptr || movie->View() == nullptr || !movie->View()->Movie()->GetVariable(&value, path) ||
      value.Type() != sui::kValueStringW) {
    return "<none>";
  }
  std::string text;
  for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
  return text;
}

// A flag of a movie's display list ("_root.panel.visible").
inline bool ShownFlag(UIMovieInterface* movie, const char* path) {
  sui::Value value;
  return movie != nullptr && movie->View() != nullptr && movie->View()->Movie()->GetVariable(&value, path) &&
         value.GetBool();
}

}  // namespace screens_test
