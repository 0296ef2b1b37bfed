// The front end's overlay screens.
//
// VignetteActivity ("Vignette" movie, no handlers): once its movie is open
// it sends "Show" with the record's integer (word 0).
//
// TextDisplayActivity ("TextDisplay" movie, no handlers): its record holds
// the block of its text entries (word 0) and their count (word 1); an entry
// is seven words: the text, four floats placing its area and two
// alignments. Once the movie is open each entry gets a new text area of the
// shared id pool ("CreateTextArea"), then "SetTransform" (id, the four
// placements as Numbers), "SetText" (id, text) and "SetAlign" (id, the two
// alignments); ids and alignments go as uint. Closing destroys every area
// it made ("DestroyTextArea"); a screen destroyed with areas still listed
// gives their ids back to the pool. A block outside the resource arena, or
// more entries than the pool has ids, leaves it not ready with the reason.
//
// ScenarioTextDisplayActivity ("TextDisplay" movie, no handlers). Record
// words: 0-3 the tutorial text's area (floats), 4 and 5 its alignments, 6
// the show-game-mode flag, 7-10 the game mode text's area, 11 and 12 its
// alignments. Once the movie is open: while a scenario runs and the
// location prepared as the next (slot 1) is not yet going live or runs no
// location states, one text area shows "$Tutorial_Desc_<scenario>;"; with
// the flag set a second one shows "$MENU_current_game_mode:#modeName=
// <mode>;" with "$MENU_tutorials;" while no game mode is chosen, else
// "$MENU_open_play;" (mode 2), "$MENU_private_group;" (1) or "$MENU_solo;".
// Closing destroys both; destruction gives back the ids still held.
//
// ChatWindowActivity ("ChatWindow" movie, no handlers of its own): shows
// the comms panel in its movie. Its construction looks up the owner's
// comms panel; once the movie is open it hands the movie's binding to the
// panel, and its closing hook takes it back. Without a comms panel the
// movie shows alone.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/ui_data_builders.h"
#include "game/frontend/ui_screen_activity.h"

class ICommsPanel;
class ILocationManager;
class IMainGameFlow;
class IScenarioService;

class VignetteActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "VignetteActivity";
  static constexpr const char* kMovie = "Vignette";

  VignetteActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<VignetteActivity>(); }
};

class ChatWindowActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "ChatWindowActivity";
  static constexpr const char* kMovie = "ChatWindow";

  ChatWindowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ChatWindowActivity>(); }
  bool AttachedToPanel() const { return attached_; }

 private:
  ICommsPanel* panel_;
  bool attached_ = false;
};

class TextDisplayActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "TextDisplayActivity";
  static constexpr const char* kMovie = "TextDisplay";
  static constexpr uint32_t kEntryWords = 7;

  TextDisplayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TextDisplayActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<TextDisplayActivity>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnMovieOpened() override;
  void OnMovieClosing() override;

  // The ids of the text areas it made, in order.
  const std::vector<int32_t>& TextAreas() const { return areas_; }

 private:
  const uint32_t* entries_ = nullptr;
  uint32_t entryCount_ = 0;
  oStringA recordFault_;
  std::shared_ptr<UIData::TextAreaIds> ids_;
  std::vector<int32_t> areas_;
  UIMovieProxy* proxy_ = nullptr;
};

class ScenarioTextDisplayActivity final : public UiScreenActivity {
 public:
  static constexpr const char* kClassName = "ScenarioTextDisplayActivity";
  static constexpr const char* kMovie = "TextDisplay";

  ScenarioTextDisplayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ScenarioTextDisplayActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ScenarioTextDisplayActivity>(); }
  void OnMovieOpened() override;
  void OnMovieClosing() override;

  // The ids of the text areas it made, in order (at most two).
  const std::vector<int32_t>& TextAreas() const { return areas_; }

 private:
  // A text area at the record's words first..first+5 with the text.
  void Show(uint32_t first, const oStringA& text);
  bool ShowsTutorial() const;

  ILocationManager* locations_;
  IMainGameFlow* flow_;
  IScenarioService* scenario_;
  std::shared_ptr<UIData::TextAreaIds> ids_;
  std::vector<int32_t> areas_;
  UIMovieProxy* proxy_ = nullptr;
};
