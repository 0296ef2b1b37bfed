#include "cinematic_fixture.h"

#include <cstdio>

namespace cinematic_test {

std::vector<std::string> gEvents;
int gBeginParameters = -1;

std::vector<std::string> TakeEvents() {
  std::vector<std::string> events;
  events.swap(gEvents);
  return events;
}

namespace {
std::string Seconds(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

class Layout {
 public:
  uint32_t Reserve(uint32_t bytes) {
    const uint32_t at = static_cast<uint32_t>(out.bytes.size());
    out.bytes.resize(at + ((bytes + 3) & ~3u), 0);
    return at;
  }
  void Word(uint32_t at, uint32_t value) { std::memcpy(&out.bytes[at], &value, 4); }
  void Float(uint32_t at, float value) { std::memcpy(&out.bytes[at], &value, 4); }
  void Slot(uint32_t at, uint32_t target) { out.slots.push_back({at, target}); }
  void Text(uint32_t at, const char* text) {
    if (text == nullptr) return;
    texts.push_back({at, text});
  }
  void PlaceTexts() {
    for (auto& [at, text] : texts) {
      const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
      const uint32_t place = Reserve(length);
      std::memcpy(&out.bytes[place], text, length);
      Slot(at, place);
    }
  }
  LaidOut out;
  std::vector<std::pair<uint32_t, const char*>> texts;
};
}  // namespace

LaidOut LayOut(const Desc& desc) {
  Layout l;
  const uint32_t d = l.Reserve(16);
  if (!desc.dependencies.empty()) {
    const uint32_t deps = l.Reserve(4 * static_cast<uint32_t>(desc.dependencies.size()));
    for (size_t i = 0; i < desc.dependencies.size(); ++i)
      l.Word(deps + 4 * static_cast<uint32_t>(i), desc.dependencies[i]);
    l.Slot(d, deps);
    l.Word(d + 4, static_cast<uint32_t>(desc.dependencies.size()));
  }
  const uint32_t variants = l.Reserve(12 * static_cast<uint32_t>(desc.variants.size()));
  if (!desc.variants.empty()) l.Slot(d + 8, variants);
  l.Word(d + 12, static_cast<uint32_t>(desc.variants.size()));
  for (size_t v = 0; v < desc.variants.size(); ++v) {
    const Variant& variant = desc.variants[v];
    const uint32_t vr = variants + 12 * static_cast<uint32_t>(v);
    l.Text(vr, variant.name);
    const uint32_t items = l.Reserve(24 * static_cast<uint32_t>(variant.items.size()));
    if (!variant.items.empty()) l.Slot(vr + 4, items);
    l.Word(vr + 8, static_cast<uint32_t>(variant.items.size()));
    for (size_t i = 0; i < variant.items.size(); ++i) {
      const Item& item = variant.items[i];
      const uint32_t ir = items + 24 * static_cast<uint32_t>(i);
      l.Text(ir, item.actor);
      const uint32_t lists = l.Reserve(8 * static_cast<uint32_t>(item.lists.size()));
      if (!item.lists.empty()) l.Slot(ir + 16, lists);
      l.Word(ir + 20, static_cast<uint32_t>(item.lists.size()));
      for (size_t k = 0; k < item.lists.size(); ++k) {
        const std::vector<Key>& keys = item.lists[k];
        const uint32_t lr = lists + 8 * static_cast<uint32_t>(k);
        const uint32_t kr = l.Reserve(16 * static_cast<uint32_t>(keys.size()));
        if (!keys.empty()) l.Slot(lr, kr);
        l.Word(lr + 4, static_cast<uint32_t>(keys.size()));
        for (size_t n = 0; n < keys.size(); ++n) {
          const uint32_t at = kr + 16 * static_cast<uint32_t>(n);
          l.Float(at, keys[n].start);
          l.Text(at + 4, keys[n].action);
          l.Float(at + 12, keys[n].duration);
        }
      }
    }
  }
  l.PlaceTexts();
  return l.out;
}

void RecordingAction::Begin(CinematicActor*, CinematicTrack*, const CinematicParameters* parameters) {
  gBeginParameters = parameters != nullptr ? static_cast<int>(parameters->Count()) : -1;
  gEvents.push_back("begin " + name_);
}
void RecordingAction::Update(float localTime, bool final) {
  gEvents.push_back("update " + name_ + " " + Seconds(localTime) + (final ? " final" : ""));
}
void RecordingAction::End() { gEvents.push_back("end " + name_); }
void RecordingAction::Trigger(CinematicActor*, CinematicTrack*) { gEvents.push_back("trigger " + name_); }

CinematicAction* CreateRecordingAction(void*, const char* name) {
  if (std::strcmp(name, "Silent") == 0) return nullptr;
  return new RecordingAction(name);
}

}  // namespace cinematic_test
