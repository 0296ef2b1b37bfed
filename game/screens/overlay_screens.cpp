#include "game/screens/overlay_screens.h"

#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "game/screens/screen_records.h"

namespace {

class VignetteProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return UIMethodLists::kFrontEndShown; }
};

class TextDisplayProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const kMethods[] = {"CreateTextArea", "DestroyTextArea", "SetAlign",
                                           "SetText",        "SetTransform",    nullptr};
    return kMethods;
  }
};

float FloatWord(uint32_t word) {
  float value = 0.0f;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace

VignetteActivity::VignetteActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie) {}

void VignetteActivity::OnMovieOpened() {
  VignetteProxy* proxy = Binding().GetProxy<VignetteProxy>();
  if (proxy != nullptr) proxy->Invoke("Show", UIValue::MakeInt(static_cast<int32_t>(Param(0))));
}

// --- TextDisplayActivity ------------------------------------------------------

TextDisplayActivity::TextDisplayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie), ids_(UIData::TextAreaIds::Share()) {
  const uint32_t count = Param(1);
  if (count > UIData::TextAreaIds::kIds) {
    recordFault_ = oStringA::FromFormat("Text display record: %u texts, at most %u", count, UIData::TextAreaIds::kIds);
    return;
  }
  entries_ = ScreenRecords::Block(Param(0), count, kEntryWords);
  if (count > 0 && entries_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Text display record: its %u texts do not lie in the resource arena", count);
    return;
  }
  entryCount_ = count;
}

TextDisplayActivity::~TextDisplayActivity() {
  for (int32_t id : areas_) ids_->Release(id);
}

bool TextDisplayActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return UiScreenActivity::IsReadyToStart(reporter);
}

void TextDisplayActivity::OnMovieOpened() {
  proxy_ = Binding().GetProxy<TextDisplayProxy>();
  if (proxy_ == nullptr) return;
  for (uint32_t i = 0; i < entryCount_; ++i) {
    const uint32_t* entry = entries_ + i * kEntryWords;
    const int32_t id = UIData::CreateTextArea(proxy_, *ids_);
    if (id < 0) break;  // every id is in use
    areas_.push_back(id);
    const UIValueRef area = UIValue::MakeUInt(static_cast<uint32_t>(id));
    proxy_->SetTransform(area, UIValue::MakeNumber(FloatWord(entry[1])), UIValue::MakeNumber(FloatWord(entry[2])),
                         UIValue::MakeNumber(FloatWord(entry[3])), UIValue::MakeNumber(FloatWord(entry[4])));
    proxy_->SetText(area, UIValue::MakeText(ScreenRecords::Text(entry[0])));
    proxy_->SetAlign(area, UIValue::MakeUInt(entry[5]), UIValue::MakeUInt(entry[6]));
  }
}

void TextDisplayActivity::OnMovieClosing() {
  for (int32_t id : areas_) UIData::DestroyTextArea(proxy_, *ids_, id);
  areas_.clear();
  proxy_ = nullptr;
}
