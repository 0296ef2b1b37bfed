// Unicode normalisation of 16-bit text (NFC, NFD, NFKC, NFKD) through ICU.
#include <unicode/unorm2.h>

#include "src/core/text/string.h"

static_assert(sizeof(UChar) == sizeof(char16_t), "16-bit text is UTF-16");

int32_t NormalizeText(const char16_t* source, char16_t* destination, int32_t destinationCapacity, int32_t form) {
  if (!source) return -1;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = nullptr;
  switch (form) {
    case 0:
      normalizer = unorm2_getNFCInstance(&status);
      break;
    case 1:
      normalizer = unorm2_getNFDInstance(&status);
      break;
    case 2:
      normalizer = unorm2_getNFKCInstance(&status);
      break;
    case 3:
      normalizer = unorm2_getNFKDInstance(&status);
      break;
    default:
      return -1;
  }
  if (U_FAILURE(status) || !normalizer) return -1;

  // Ask for the size first.
  const UChar* text = reinterpret_cast<const UChar*>(source);
  status = U_ZERO_ERROR;
  const int32_t needed = unorm2_normalize(normalizer, text, -1, nullptr, 0, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return -1;
  if (needed <= 0) {
    if (destination && destinationCapacity > 0) destination[0] = 0;
    return 0;
  }
  // The result and its NUL must fit; otherwise the destination stays as it is.
  if (!destination || destinationCapacity <= needed) return -1;
  status = U_ZERO_ERROR;
  const int32_t written =
      unorm2_normalize(normalizer, text, -1, reinterpret_cast<UChar*>(destination), destinationCapacity, &status);
  if (U_FAILURE(status)) return -1;
  return written;
}
