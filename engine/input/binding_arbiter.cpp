/*
 * Decides which listeners of a key combination are blocked by comparing weights. Listeners sit in
 * a multimap keyed by the combination's hash; class claims sit in a list, from which Rebuild
 * derives the highest claim per class. Registering and unregistering compare the weight before and
 * after the change to see who must be told, while a changed claim makes Rebuild tell the listeners
 * of all entries again.
 */
#include "engine/input/binding_arbiter.h"

#include <algorithm>

// 0x01020010 and 0x01030010 name different devices and do not match, yet 0x01000010, which names
// none, matches both.
bool BindingArbiter::CodesMatch(uint32_t a, uint32_t b) {
  if ((a & 0x00FF0000u) != 0 && (b & 0x00FF0000u) != 0) return a == b;
  return (a & 0xFF00FFFFu) == (b & 0xFF00FFFFu);
}

bool BindingArbiter::CombosMatch(const KeyCombo& a, const KeyCombo& b) {
  if (a.count != b.count) return false;
  for (uint32_t i = 0; i < a.count && i < 4; ++i) {
    if (!CodesMatch(a.codes[i], b.codes[i])) return false;
  }
  return true;
}

uint32_t BindingArbiter::Hash(const KeyCombo& combo) {
  uint32_t hash = 0;
  for (uint32_t i = 0; i < combo.count && i < 4; ++i) {
    uint32_t c = combo.codes[i] & 0xFF00FFFFu;
    c = c * 4097u;
    c ^= c >> 22;
    c = c * 17u;
    c ^= c >> 9;
    c = c * 1025u;
    c ^= c >> 2;
    c = c * 129u;
    // XOR ignores the order of the codes, so A+B and B+A share a hash; CombosMatch, which compares
    // by position, tells them apart.
    hash ^= c ^ (c >> 12);
  }
  return hash;
}

BindingArbiter::Entry* BindingArbiter::Find(const KeyCombo& combo) {
  auto range = entries_.equal_range(Hash(combo));
  for (auto it = range.first; it != range.second; ++it) {
    if (CombosMatch(it->second.combo, combo)) return &it->second;
  }
  return nullptr;
}

const BindingArbiter::Entry* BindingArbiter::Find(const KeyCombo& combo) const {
  return const_cast<BindingArbiter*>(this)->Find(combo);
}

// The highest of the class claims on the codes and the weights of the listeners, or 0 when nothing
// concerns the combination. With a claim of 50 and listeners at 10 and 30 the result is 50, and
// both listeners are blocked.
uint32_t BindingArbiter::Weight(const KeyCombo& combo) const {
  uint32_t w = 0;
  if (!classWeights_.empty()) {
    for (uint32_t i = 0; i < combo.count && i < 4; ++i) {
      auto it = classWeights_.find(combo.codes[i] & 0xFF000000u);
      if (it != classWeights_.end()) w = std::max(w, it->second);
    }
  }
  if (const Entry* entry = Find(combo)) {
    for (const auto& listener : entry->listeners) w = std::max(w, listener.second);
  }
  return w;
}

void BindingArbiter::Notify(const Entry& entry, uint32_t weight) {
  // Collected first: a listener may register or unregister when told.
  const auto listeners = entry.listeners;
  // The comparison is strict, so listeners that share the highest weight all stay unblocked.
  for (const auto& listener : listeners) listener.first->SetBlocked(listener.second < weight);
}

void BindingArbiter::Register(const KeyCombo& combo, BindingListener* listener, uint32_t weight) {
  if (listener == nullptr) return;
  // Taken before the listener goes in; afterwards its own weight would count and could never
  // exceed the result.
  const uint32_t before = Weight(combo);
  Entry* entry = Find(combo);
  if (entry == nullptr) {
    auto it = entries_.emplace(Hash(combo), Entry{combo, {}});
    entry = &it->second;
  }
  auto it = std::find_if(entry->listeners.begin(), entry->listeners.end(),
                         [listener](const auto& l) { return l.first == listener; });
  if (it != entry->listeners.end()) {
    it->second = weight;
  } else {
    entry->listeners.emplace_back(listener, weight);
  }
  // With 20 in force, a new listener at 30 blocks the older ones, so all are told. One at 20 or 10
  // changes nothing for the others, and only the newcomer learns its state.
  if (weight > before) {
    Notify(*entry, weight);
  } else {
    listener->SetBlocked(weight < before);
  }
}

void BindingArbiter::Unregister(const KeyCombo& combo, BindingListener* listener) {
  Entry* entry = Find(combo);
  if (entry == nullptr) return;
  const uint32_t before = Weight(combo);
  auto it = std::find_if(entry->listeners.begin(), entry->listeners.end(),
                         [listener](const auto& l) { return l.first == listener; });
  if (it != entry->listeners.end()) entry->listeners.erase(it);
  if (!entry->listeners.empty()) {
    const uint32_t after = Weight(combo);
    if (after != before) Notify(*entry, after);
    return;
  }
  // Other combinations can share this hash, so the emptied entry is found by its address; erasing
  // by key would drop them too.
  auto range = entries_.equal_range(Hash(combo));
  for (auto e = range.first; e != range.second; ++e) {
    if (&e->second == entry) {
      entries_.erase(e);
      break;
    }
  }
}

void BindingArbiter::CaptureDeviceClass(const CaptureKey* key, uint32_t weight) {
  if (key == nullptr) return;
  auto it = std::find_if(captures_.begin(), captures_.end(), [key](const auto& c) { return c.first == key; });
  if (it != captures_.end()) {
    it->second = weight;
  } else {
    captures_.emplace_back(key, weight);
  }
  Rebuild();
}

void BindingArbiter::ReleaseDeviceClass(const CaptureKey* key) {
  auto it = std::find_if(captures_.begin(), captures_.end(), [key](const auto& c) { return c.first == key; });
  if (it == captures_.end()) return;
  captures_.erase(it);
  Rebuild();
}

void BindingArbiter::Rebuild() {
  // Built afresh because a maximum cannot be undone: when claims of 40 and 60 lose the 60, the 40
  // has to come back.
  classWeights_.clear();
  for (const auto& capture : captures_) {
    const uint32_t deviceClass = capture.first->DeviceClass() & 0xFF000000u;
    auto it = classWeights_.find(deviceClass);
    if (it == classWeights_.end()) {
      classWeights_.emplace(deviceClass, capture.second);
    } else {
      it->second = std::max(it->second, capture.second);
    }
  }
  std::vector<const Entry*> all;
  for (const auto& entry : entries_) all.push_back(&entry.second);
  for (const Entry* entry : all) Notify(*entry, Weight(entry->combo));
}

uint32_t BindingArbiter::EntryCount() const { return static_cast<uint32_t>(entries_.size()); }

void BindingArbiter::Clear() {
  entries_.clear();
  captures_.clear();
  classWeights_.clear();
}
