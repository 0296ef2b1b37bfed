/*
 * Keeps one process-wide text value behind a lock and copies it in and out. Reads report whether
 * text was ever stored, so stored empty text still counts as text.
 */
#include "src/core/window/clipboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "src/core/window/window_internal.h"

// --- Clipboard -------------------------------------------------------------------------

namespace window_system_detail {
struct ClipboardState {
  oCriticalSection lock;
  bool hasText = false;
  oStringW text;
};
ClipboardState& ClipboardBuffer() {
  // Placement into static storage means no destructor runs at exit, so late callers still find a
  // usable lock and string.
  alignas(ClipboardState) static unsigned char storage[sizeof(ClipboardState)];
  static ClipboardState* state = new (storage) ClipboardState();
  return *state;
}
}  // namespace window_system_detail

bool Clipboard::HasText() {
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  oScopedLock guard(c.lock);
  const bool has = c.hasText;
  return has;
}

bool Clipboard::GetText(oStringW* text) {
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  oScopedLock guard(c.lock);
  const bool has = c.hasText;
  // With nothing stored yet, the caller's string stays as it was.
  if (has) *text = c.text;
  return has;
}

bool Clipboard::SetText(const oStringW& text) {
  // A private copy: later changes to the caller's string never reach it.
  oStringW copy = oStringW::FromCharsMax(text.Text(), static_cast<uint32_t>(text.Length()));
  // A copy of a different length is refused before the lock is taken, so the previous text
  // survives a failed call.
  if (copy.Length() != text.Length()) return false;
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  oScopedLock guard(c.lock);
  c.text = copy;
  c.hasText = true;
  return true;
}
