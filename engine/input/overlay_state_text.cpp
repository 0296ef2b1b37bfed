/*
 * Builds the text in layers: the wait reason puts its prefix before the overlay form, which reads
 * the path and load state and passes them to the name-and-state form.
 */
#include "engine/input/overlay_state_text.h"

#include "src/core/resource/resource_overlay.h"

oStringA OverlayStateText(const char* name, int32_t state) {
  oStringA text(name != nullptr ? name : "");
  text.AppendCString(" (");
  switch (state) {
    case 0:
      text.AppendCString("Unloaded");
      break;
    case 1:
      text.AppendCString("Loading");
      break;
    case 2:
      text.AppendCString("Loaded");
      break;
    case 3:
      text.AppendCString("Unloading");
      break;
    case -1:
      text.AppendCString("Dead");
      break;
    default:
      // Keeps the number visible: state 7 of "a" gives "a (unknown state 7)".
      text.AppendCString("unknown state ");
      text.AppendInt(state);
      break;
  }
  text.AppendChar(')');
  return text;
}

oStringA OverlayStateText(const ResourceOverlay* overlay) {
  // State 0 makes a null overlay read "(null) (Unloaded)".
  if (overlay == nullptr) return OverlayStateText("(null)", 0);
  return OverlayStateText(overlay->Path().Text(), overlay->GetLoadState());
}

oStringA OverlayWaitReason(const ResourceOverlay* overlay) {
  return oStringA("Waiting for overlay ") + OverlayStateText(overlay);
}
