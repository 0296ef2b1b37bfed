// IUIServices: what the UI kit system asks of the UI's formatting services
// (number, currency, time and ordinal formatting of token parameters, the
// final clean-up of translated texts, word wrapping, device textures for
// image URLs that name no resource). The UI component
// installs its implementation on the UIKitSystem when it starts; until then
// translated texts are not post-processed, parameters with options are
// translated plainly and word wrapping answers false.
//
// Threads: the kit calls through it from every thread that advances movies;
// an implementation keeps no per-call state or guards its own.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class o3dTexture;
namespace sui {
struct LineFormatDesc;
}

class IUIServices {
 public:
  virtual ~IUIServices() = default;
  // Edits a translated text in place.
  virtual void PostProcessTranslation(oStringW* text) = 0;
  // Appends the formatted value (options: the pieces after the parameter
  // reference, in order).
  virtual void FormatParameter(const oStringW& value, const oStringW* options, uint32_t optionCount, oStringW* out) = 0;
  virtual bool HandleWordWrapping(sui::LineFormatDesc* desc) = 0;
  // The device texture for an image URL that names no resource (the text
  // after "img://"), with a reference for the caller; null when none is
  // served.
  virtual o3dTexture* ImageUrlTexture(const char* location) {
    (void)location;
    return nullptr;
  }
  // A movie's "LocaliseNumber": the value as the option text (split at
  // ':'; piece 1 names the formatter; none: the one piece "number") formats
  // it; false when not served.
  virtual bool LocaliseNumber(double value, const oStringW* optionText, oStringW* out) {
    (void)value;
    (void)optionText;
    (void)out;
    return false;
  }
};
