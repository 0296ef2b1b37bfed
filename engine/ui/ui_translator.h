// UITranslator: the program's translator for the UI kit. Every text a movie
// displays, and every text game code resolves, reaches it with localisation
// tokens: "$" key ";" or "$" key ":#name=value" ... ";", whose key names a
// localised string (LanguageTable) in which "$#name;" references a
// parameter. Tokens are replaced recursively; mark-up tags are copied
// unchanged (tokens inside tags stay as they are).
//
// Results: a missing key empties what was produced so far for the text and
// stops the walk (the kit shows an empty text); inside a parameter value
// only that value's output is lost. A "$" with no ";" after it is copied
// and ends the walk. A key reached again through its own strings more than
// 16 levels deep fails like a missing key and is reported once per key. An
// unresolved parameter reference is written back as "$#name;" unless quiet.
//
// Threads: any; the translator keeps no state between calls (the set of
// reported keys is guarded).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/sui_states.h"
#include "src/core/text/string.h"

class IUIServices;
class UIKitSystem;

// The UI's text work runs on 16-bit views; these cross between them and the
// counted strings (a view's text ends at its first NUL).
inline std::u16string_view UITextView(const oStringW& text) {
  return std::u16string_view(text.Text(), static_cast<size_t>(text.Length()));
}
inline oStringW UITextOf(std::u16string_view text) {
  return oStringW::FromCharsMax(text.data(), static_cast<uint32_t>(text.size()));
}

class UITranslator : public sui::Translator {
 public:
  static constexpr uint32_t kWordWrappingMode = 128;
  static constexpr uint32_t kCaps = 3;
  // Keys nested deeper than this fail.
  static constexpr uint32_t kMaxDepth = 16;

  // Strings and services come from the owner (null: the running system).
  explicit UITranslator(UIKitSystem* owner = nullptr);

  uint32_t GetCaps() const override { return kCaps; }
  // The kit's hook: an empty text keeps the kit's text; "&" + text gives the
  // text as plain text; anything else is expanded and set as HTML text,
  // also when the expansion failed part way.
  void Translate(sui::TranslateInfo* info) override;
  bool HandleWordWrapping(sui::LineFormatDesc* desc) override;

  // Expands a whole text, appending to out; false when some token failed
  // or the text was not consumed to its end.
  bool TranslateText(const oStringW& text, oStringW* out, bool quiet = false);
  // The same with parameters ("#name=value" each) that the text's "$#name;"
  // references read.
  bool TranslateText(const oStringW& text, oStringW* out, const std::vector<oStringW>& parameters, bool quiet = false);
  // A value text: "&" + rest gives the rest literally, anything else the
  // text's expansion (without parameters).
  oStringW TranslateValue(const oStringW& value, bool quiet = false);
  // The localised string of a key; false when there is none.
  virtual bool LookUp(const oStringA& key, oStringW* out);

 protected:
  ~UITranslator() override = default;

 private:
  using Text = std::u16string;
  using View = std::u16string_view;
  using Params = std::vector<View>;

  bool TranslateText(View text, Text& out, const Params& params, bool quiet, uint32_t depth);
  bool ParseLocToken(View text, size_t& position, Text& out, const Params& params, bool quiet, uint32_t depth);
  bool TranslateKey(View body, Text& out, bool quiet, uint32_t depth);
  bool ExpandParameter(View body, Text& out, const Params& params, bool quiet, uint32_t depth);
  Text TranslateValue(View value, bool quiet, uint32_t depth);
  IUIServices* Services() const;
  void ReportDepth(const oStringA& key);

  UIKitSystem* owner_;
  std::mutex reportLock_;
  std::set<std::string> reported_;
};

// Localisation-token translation for game code: a text with its tokens
// replaced through the running system's translator (the text unchanged when
// the UI kit is not up).
class LocTokenTranslator {
 public:
  static oStringW Translate(const oStringW& text);
};

// The translator as the front end's texts see it.
class TextTranslator {
 public:
  // True when the current language has a string for the key.
  static bool HasKey(const char* key);
  // Expands the tokens of a text; false (out untouched) when the UI kit is
  // not up or the text does not translate.
  static bool Translate(const oStringW& text, oStringW* out);
};
