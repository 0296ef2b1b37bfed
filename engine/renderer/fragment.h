// Fragment: one depth-sorted draw request of a renderer for the view being
// drawn, carved from the calling thread's frame arena and never freed one by
// one. The callback record says who draws it: callback(user, fragment,
// context) draws a run of fragments and returns the next one still to draw.
#pragma once

#include <cstdint>

class RenderContext;
class RenderItem;
struct Fragment;

struct FragmentCallbackRecord {
  void* user;
  Fragment* (*callback)(void* user, Fragment* fragment, RenderContext* context);
};

struct Fragment {
  Fragment* next;
  uint32_t sortKey;
  uint32_t keyRecord[2];
  uint32_t* keyPointer;
  const FragmentCallbackRecord* callback;
  RenderItem* item;
};

// The intrusive list link of the records a render layer or pass kind
// numbers at begin-frame (material variants, lighting slots).
struct NumberedLink {
  NumberedLink* next;
  NumberedLink* previous;
  int32_t ordinal;
};
