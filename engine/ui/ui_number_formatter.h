// UINumberFormatter: the UI's number and unit formatting and its services to
// the UI kit system.
//
// Texts and movies name a formatter and its options in an option list, the
// pieces of a parameter reference split at ':' (piece 0 the reference, piece
// 1 the formatter's name, then "key=value" options):
//
//   "number"      separated= decimalPlaces= multiplier= isDiff=
//   "currency"    decimalPlaces= multiplier= isDiff= (always grouped)
//   "time"        showHours= showMinutes= showSeconds= showMilis= showUnits=
//   "precedenceOrdinal", "spatialOrdinal", "shortSpatialOrdinal",
//   "qualityOrdinal"  the word of "$<KIND>_ORDINAL_<n>;" for 0 <= x < 4
//   "speed", "distance"  metres (per second) in the unit that fits
//   "binding"     (texts only) the keys bound to an action
//
// Every word of the output (separators, sign and currency words, unit
// symbols) is a key of the current language's string table; a key the table
// lacks shows as itself. Names are matched without regard to ASCII case.
//
// Values the words cannot express stay readable: decimal places are capped
// at 20, NaN, infinities and magnitudes of 2^64 or more are written in the
// "%f" form, a negative duration shows as 0, and a millisecond field that
// rounds to 1000 carries into the seconds, minutes and hours.
//
// Image URLs: resolvers registered by scheme name serve "img://scheme:rest".
//
// Threads: formatting keeps no state and may run on every thread that
// advances movies; registrations are guarded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ui/ui_services.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IControlBindings;
class ResourceObject;
class ResourceRef;
class UINumberFormatter;
class UITranslator;
struct KeyCombo;

// The pieces of a parameter reference.
using FormatterOptionList = std::vector<oStringW>;

// Splits an option text at every ':'.
FormatterOptionList SplitFormatterOptions(const oStringW& text);

// Reads a number from the start of a text (after blanks and tabs): a sign,
// digits, a fraction and an exponent as far as they fit; 0 when none.
double ParseFormatterNumber(std::u16string_view text);
// Reads an unsigned decimal (after blanks and tabs) up to the first
// non-digit, stopping before it would pass 32 bits.
uint32_t ParseFormatterInteger(std::u16string_view text);
// The text after the first piece that begins with the key (its "="
// included; ASCII case ignored), else the default.
std::u16string_view FindFormatOption(const char* key, const FormatterOptionList& list, std::u16string_view fallback);

// A formatter of values given as text.
class UITextFormatter {
 public:
  UITextFormatter(const UITextFormatter&) = delete;
  UITextFormatter& operator=(const UITextFormatter&) = delete;
  virtual ~UITextFormatter();

  const std::u16string& Name() const { return name_; }
  virtual oStringW FormatFromText(const oStringW& text, const FormatterOptionList& list);

 protected:
  // Registers the formatter under the name: only for texts, or in both maps
  // when it formats numbers (it then leaves both when destroyed).
  UITextFormatter(UINumberFormatter* owner, const char16_t* name, bool formatsNumbers);
  UINumberFormatter& Owner() const { return *owner_; }

 private:
  friend class UINumberFormatter;
  // The number operation of a number formatter (never reached for others).
  virtual oStringW Format(double value, const FormatterOptionList& list);
  // The form the provider interface's LocaliseNumber asks for (the same
  // text except where the older scaling differs).
  virtual oStringW FormatLocalised(double value, const FormatterOptionList& list) { return Format(value, list); }

  UINumberFormatter* owner_;
  std::u16string name_;
  bool formatsNumbers_;
};

// A resolver of image URLs of one scheme.
class IUIImageResolver {
 public:
  virtual ~IUIImageResolver() = default;
  // The device texture for the rest of the URL, with a reference for the
  // caller; null when there is none.
  virtual o3dTexture* ResolveImage(std::string_view rest) = 0;
};

class UINumberFormatter : public IUIServices {
 public:
  // One light-second and one light-year (356 days) in metres.
  static constexpr double kLightSecond = 299792458.0;
  static constexpr double kLightYear = 9221136340147200.0;
  // Decimal places beyond this are not written.
  static constexpr uint32_t kMaxDecimalPlaces = 20;

  // Words come from the translator's string table (null: the running UI kit
  // system's translator; without one every key shows as itself).
  explicit UINumberFormatter(UITranslator* words = nullptr);
  ~UINumberFormatter() override;
  UINumberFormatter(const UINumberFormatter&) = delete;
  UINumberFormatter& operator=(const UINumberFormatter&) = delete;

  // Makes this formatter the UI services of the running UI kit system, adds
  // the UI resource list to it and sets its default texture to the
  // reference when that is bound now (else none). False without a system.
  bool Install(ResourceObject* resourceList, const ResourceRef* texture);

  // The control scheme the "binding" formatter reads (null: bindings show
  // nothing).
  void SetControlBindings(const IControlBindings* bindings) { bindings_ = bindings; }
  const IControlBindings* ControlBindings() const { return bindings_; }

  // ---- formatting ----
  // Piece 1 names a number formatter: its text for the value; otherwise the
  // value in the "%f" form.
  oStringW FormatValue(double value, const FormatterOptionList& list);
  // Piece 1 names a text formatter: its text for the value; otherwise the
  // text unchanged.
  oStringW FormatText(const oStringW& value, const FormatterOptionList& list);
  // The older entry of the same service: the parameters' second entry names
  // the kind; distances and speeds are divided by their unit rather than
  // multiplied by its inverse (so 1005 m shows 1.00 km here and 1.01 km
  // through FormatValue).
  oStringW LocaliseNumber(double value, const FormatterOptionList& parameters);

  oStringW FormatNumber(double value, uint32_t decimalPlaces, bool grouped, bool showPlus);
  oStringW GroupDigits(uint64_t value, bool grouped);
  oStringW FormatCurrency(double value, const FormatterOptionList& list);
  oStringW FormatTime(double seconds, bool hours, bool minutes, bool secondsShown, bool millis, bool units);
  // Metres (per second) in the unit that fits; dividing: the older scaling
  // that divides by the unit instead of multiplying by its inverse.
  oStringW FormatDistance(double metres, bool dividing = false);
  oStringW FormatSpeed(double metresPerSecond, bool dividing = false);
  // The kind word's ordinal for 0 <= x < 4, else the integer part.
  oStringW FormatOrdinal(double value, const char* kindWord);
  // The key's text in the current string table; the key when it has none;
  // "<unknown>" for a null key.
  oStringW LocaliseKey(const char* key);
  // The "[" key "+" key "]" label of one combination.
  oStringW BindingComboLabel(const KeyCombo& combo);

  // ---- registries ----
  // A further text formatter under its name (a name already taken: false).
  bool AddTextFormatter(UITextFormatter* formatter);
  // Removes the text formatter of that name (any case).
  void RemoveTextFormatter(const oStringW& name);
  UITextFormatter* FindTextFormatter(std::u16string_view name) const;
  UITextFormatter* FindNumberFormatter(std::u16string_view name) const;

  // Image resolvers by scheme name (any case); a later registration under a
  // name replaces the earlier.
  void RegisterImageResolver(IUIImageResolver* resolver, const oStringA& scheme);
  void UnregisterImageResolver(IUIImageResolver* resolver);
  IUIImageResolver* FindImageResolver(const oStringA& scheme) const;
  // "scheme:rest": the scheme's resolver's image for the rest; null when no
  // resolver has the scheme or the text has no ':'.
  o3dTexture* ResolveSchemePath(std::string_view path);

  // ---- settings and the text map ----
  // A value under a setting name (a later value for the name replaces it);
  // an empty name is refused.
  void SetSetting(int32_t value, const oSymbol& name);
  // Erases the first setting (in name order) holding the value.
  void EraseSettingsByValue(int32_t value);
  // Forgets every setting.
  void ResetSettings();
  // False when the name holds no setting.
  bool GetSetting(const oSymbol& name, int32_t* value) const;
  // A value for a text (a later value for the text replaces it).
  void SetTextMapEntry(const oStringA& text, int32_t value);
  void RemoveTextMapEntry(const oStringA& text);
  bool FindTextMapEntry(const oStringA& text, int32_t* value) const;

  // ---- small text services ----
  // Appends the three characters "{L}".
  static void AppendLanguageMark(oStringW* text);
  // Replaces every "&quot;" by '"', in place.
  static void UnescapeQuotes(oStringW* text);

  // ---- IUIServices ----
  void PostProcessTranslation(oStringW* text) override { UnescapeQuotes(text); }
  void FormatParameter(const oStringW& value, const oStringW* options, uint32_t optionCount, oStringW* out) override;
  bool HandleWordWrapping(sui::LineFormatDesc*) override { return false; }
  o3dTexture* ImageUrlTexture(const char* location) override;
  // The movie's call: FormatValue over the option text split at ':'.
  bool LocaliseNumber(double value, const oStringW* optionText, oStringW* out) override;

 private:
  friend class UITextFormatter;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const;
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };
  using FormatterMap = std::unordered_map<std::u16string, UITextFormatter*, NameHash, NameEqual>;

  void Register(UITextFormatter* formatter);
  void Unregister(UITextFormatter* formatter);
  UITranslator* Words() const;
  std::u16string Word(const char* key);
  void AppendNumber(std::u16string& out, double value, uint32_t decimals, bool grouped, bool showPlus,
                    const std::u16string& block, const std::u16string& point);
  oStringW FormatUnits(double value, bool speed, bool dividing);

  UITranslator* words_;
  const IControlBindings* bindings_ = nullptr;
  mutable std::shared_mutex mapLock_;
  FormatterMap textFormatters_;
  FormatterMap numberFormatters_;
  mutable std::shared_mutex resolverLock_;
  std::map<std::string, IUIImageResolver*> resolvers_;  // lower-case scheme names
  std::vector<std::unique_ptr<UITextFormatter>> own_;
  mutable std::shared_mutex settingsLock_;
  std::map<uint16_t, std::pair<oSymbol, int32_t>> settings_;  // by name symbol
  std::map<std::string, int32_t> textMap_;
  bool installed_ = false;
};
