/*
 * Turns numbers and text into localised strings as an option list directs: piece 1 names the
 * formatter, and the later pieces are "key=value" options. The entry methods look the name up in a
 * number map or a text map and call the formatter, which reads its options and calls back into its
 * owner, where the digits are joined with translated words. Formatters register themselves on
 * construction and leave on destruction, so the owner must outlive them. Image resolvers by
 * scheme, settings and a text map are kept here too, and separate shared mutexes guard the
 * formatters, the resolvers, and the settings with the text map.
 */
#include "engine/ui/ui_number_formatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine/input/control_bindings.h"
#include "engine/input/control_code.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_translator.h"
#include "src/core/resource/resource_ref.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;

// 2^64: the first magnitude whose integer part no longer fits.
constexpr double kTwoTo64 = 18446744073709551616.0;

// Folds A to Z and leaves other letters as they are, so names differing in the case of an accented
// letter stay distinct.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

void AppendAscii(Text& out, const char* text) {
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended to 0xFF80
  // and up.
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

void AppendUnsigned(Text& out, uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  out.append(digits, result.ptr);
}

// The "%f" form: a point, six decimals, no grouping and no words.
Text PercentF(double value) {
  // The largest double has 309 digits before the point; with a sign, the point and six decimals
  // that makes 317 characters.
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof(buffer), "%f", value);
  Text out;
  // snprintf returns the length it wanted, which may exceed what it stored, hence the cap.
  if (n > 0) out.assign(buffer, buffer + std::min<int>(n, sizeof(buffer) - 1));
  return out;
}

// The integer part of a non-negative value, saturating (NaN gives 0).
uint64_t WholePart(double value) {
  // Written as a negation because comparisons with NaN are false. Both bounds must come before the
  // cast, which is undefined for a value outside the 64-bit range.
  if (!(value > 0.0)) return 0;
  if (value >= kTwoTo64) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

// A prefix test that ignores ASCII case: "Multiplier=2" matches the key "multiplier=". A text
// shorter than the key fails before it is read past its end.
bool StartsNoCase(View text, const char* key) {
  size_t i = 0;
  for (; key[i] != 0; ++i) {
    if (i >= text.size() || Lower(text[i]) != Lower(static_cast<char16_t>(static_cast<unsigned char>(key[i])))) {
      return false;
    }
  }
  return true;
}

size_t SkipBlanks(View text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  return i;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimals by the size of the value shown.
uint32_t DecimalsBySize(double shown) { return shown < 10.0 ? 2 : shown < 100.0 ? 1 : 0; }

// The single-precision 0.1 of the light bounds.
constexpr double kTenth = static_cast<double>(0.1f);

// The multiplier is applied before rounding, so 0.256 with "multiplier=100" and "decimalPlaces=1"
// is rounded as 25.6. Without options the number has no decimals, no grouping and no plus sign.
class NumberKind final : public UITextFormatter {
 public:
  explicit NumberKind(UINumberFormatter* owner) : UITextFormatter(owner, u"number", true) {}
  oStringW Format(double value, const FormatterOptionList& list) override {
    const bool separated = ParseFormatterInteger(FindFormatOption("separated=", list, u"0")) != 0;
    const uint32_t places = ParseFormatterInteger(FindFormatOption("decimalPlaces=", list, u"0"));
    const double multiplier = ParseFormatterNumber(FindFormatOption("multiplier=", list, u"1"));
    const bool isDiff = ParseFormatterInteger(FindFormatOption("isDiff=", list, u"0")) != 0;
    return Owner().FormatNumber(value * multiplier, places, separated, isDiff);
  }
};

class CurrencyKind final : public UITextFormatter {
 public:
  explicit CurrencyKind(UINumberFormatter* owner) : UITextFormatter(owner, u"currency", true) {}
  oStringW Format(double value, const FormatterOptionList& list) override {
    return Owner().FormatCurrency(value, list);
  }
};

class TimeKind final : public UITextFormatter {
 public:
  explicit TimeKind(UINumberFormatter* owner) : UITextFormatter(owner, u"time", true) {}
  oStringW Format(double value, const FormatterOptionList& list) override {
    // A flag is on for a non-zero integer. "showHours=true" has no digits, reads as 0 and leaves
    // the field off; with no field on, an ordinary duration gives an empty text.
    auto flag = [&](const char* key) { return ParseFormatterInteger(FindFormatOption(key, list, u"0")) != 0; };
    return Owner().FormatTime(value, flag("showHours="), flag("showMinutes="), flag("showSeconds="), flag("showMilis="),
                              flag("showUnits="));
  }
};

class OrdinalKind final : public UITextFormatter {
 public:
  OrdinalKind(UINumberFormatter* owner, const char16_t* name, const char* word)
      : UITextFormatter(owner, name, true), word_(word) {}
  oStringW Format(double value, const FormatterOptionList&) override { return Owner().FormatOrdinal(value, word_); }

 private:
  // Kept as a pointer, so the word must outlive the formatter; the owner passes string literals.
  const char* word_;
};

class UnitKind final : public UITextFormatter {
 public:
  UnitKind(UINumberFormatter* owner, bool speed)
      : UITextFormatter(owner, speed ? u"speed" : u"distance", true), speed_(speed) {}
  oStringW Format(double value, const FormatterOptionList&) override {
    return speed_ ? Owner().FormatSpeed(value) : Owner().FormatDistance(value);
  }
  // The older entry divides by the unit.
  oStringW FormatLocalised(double value, const FormatterOptionList&) override;

 private:
  bool speed_;
};

// The keys bound to an action: the value is the binding's name, "index="
// picks the form.
class BindingFormatter final : public UITextFormatter {
 public:
  // False keeps it out of the number map: its value is a binding's name, so FormatValue asked for
  // "binding" falls back to the "%f" form.
  explicit BindingFormatter(UINumberFormatter* owner) : UITextFormatter(owner, u"binding", false) {}
  oStringW FormatFromText(const oStringW& text, const FormatterOptionList& list) override;
};

}  // namespace

// ---------------------------------------------------------------------------
// Option lists.

FormatterOptionList SplitFormatterOptions(const oStringW& text) {
  // Empty pieces are kept, so there is one piece more than there are colons: ":number:separated=1"
  // gives "", "number" and "separated=1". An empty text gives one empty piece, which names no
  // formatter.
  FormatterOptionList pieces;
  const View all = UITextView(text);
  size_t start = 0;
  for (size_t colon = all.find(u':'); colon != View::npos; colon = all.find(u':', start)) {
    pieces.push_back(UITextOf(all.substr(start, colon - start)));
    start = colon + 1;
  }
  pieces.push_back(UITextOf(all.substr(start)));
  return pieces;
}

// Copies the longest leading part that reads as a number into a narrow string and has from_chars
// convert it, which does not depend on the C locale. What follows is ignored: " -1.5x" gives -1.5.
double ParseFormatterNumber(View text) {
  size_t i = SkipBlanks(text);
  bool negative = false;
  // from_chars rejects a leading plus, so the sign is taken off here and applied to the result at
  // the end.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::string number;
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) number.push_back(static_cast<char>(text[i]));
  if (i < text.size() && text[i] == u'.') {
    number.push_back('.');
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) number.push_back(static_cast<char>(text[i]));
  }
  // A text of blanks, a lone sign or a lone point ends here as 0; "5." and ".5" have a digit and
  // go on.
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent.push_back(static_cast<char>(text[j++]));
    const size_t first = j;
    for (; j < text.size() && IsDigit(text[j]); ++j) exponent.push_back(static_cast<char>(text[j]));
    if (j > first) number += exponent;  // "1e" reads as 1
  }
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large is infinite; too small is zero.
    const size_t e = number.find('e');
    value = e != std::string::npos && number[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// Reads leading decimal digits after blanks; with none, as in "-1" or "true", the result is 0.
uint32_t ParseFormatterInteger(View text) {
  uint64_t value = 0;
  for (size_t i = SkipBlanks(text); i < text.size() && IsDigit(text[i]); ++i) {
    const uint64_t next = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    // Stops before the digit that would pass 32 bits, keeping what was read: "4294967296" gives
    // 429496729. The 64-bit sum cannot overflow, since the value before it fits in 32 bits.
    if (next > UINT32_MAX) break;
    value = next;
  }
  return static_cast<uint32_t>(value);
}

// The first matching piece wins. The result is a view, so the list must outlive its use. A piece
// that is just the key gives an empty view, not the fallback, and that parses as 0: "multiplier="
// turns the number into 0.
View FindFormatOption(const char* key, const FormatterOptionList& list, View fallback) {
  const size_t keyLength = std::char_traits<char>::length(key);
  for (const oStringW& piece : list) {
    const View text = UITextView(piece);
    if (StartsNoCase(text, key)) return text.substr(keyLength);
  }
  return fallback;
}

// ---------------------------------------------------------------------------
// Formatters and their registration.

UITextFormatter::UITextFormatter(UINumberFormatter* owner, const char16_t* name, bool formatsNumbers)
    : owner_(owner), name_(name), formatsNumbers_(formatsNumbers) {
  // Register reads the name and the flag, so both must be initialised before this call.
  owner_->Register(this);
}

UITextFormatter::~UITextFormatter() { owner_->Unregister(this); }

// Lets a formatter written for numbers serve text as well; a text without a leading number is
// formatted as 0.
oStringW UITextFormatter::FormatFromText(const oStringW& text, const FormatterOptionList& list) {
  return Format(ParseFormatterNumber(UITextView(text)), list);
}

oStringW UITextFormatter::Format(double value, const FormatterOptionList&) { return UITextOf(PercentF(value)); }

// Hashes the folded letters, so names that NameEqual calls equal get the same hash. Both must use
// the same folding, or lookups in another case would miss.
size_t UINumberFormatter::NameHash::operator()(View name) const {
  uint32_t hash = 5381;
  for (const char16_t c : name) hash = hash * 33 + Lower(c);
  return hash;
}

bool UINumberFormatter::NameEqual::operator()(View a, View b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

void UINumberFormatter::Register(UITextFormatter* formatter) {
  std::unique_lock<std::shared_mutex> hold(mapLock_);
  // emplace leaves an existing entry in place: the first formatter of a name keeps it, and a later
  // one of that name is not found while it stays.
  if (formatter->formatsNumbers_) numberFormatters_.emplace(formatter->name_, formatter);
  textFormatters_.emplace(formatter->name_, formatter);
}

void UINumberFormatter::Unregister(UITextFormatter* formatter) {
  std::unique_lock<std::shared_mutex> hold(mapLock_);
  auto drop = [&](FormatterMap& map) {
    auto it = map.find(formatter->name_);
    // A formatter that found its name taken must not remove the one that holds it, hence the
    // pointer test.
    if (it != map.end() && it->second == formatter) map.erase(it);
  };
  if (formatter->formatsNumbers_) drop(numberFormatters_);
  drop(textFormatters_);
}

UINumberFormatter::UINumberFormatter(UITranslator* words) : words_(words) {
  // Made in the body because the constructors register with this object, whose maps and lock must
  // be built by then.
  own_.emplace_back(new BindingFormatter(this));
  own_.emplace_back(new NumberKind(this));
  own_.emplace_back(new CurrencyKind(this));
  own_.emplace_back(new TimeKind(this));
  // The last argument is the start of the translation key: "PRECEDENCE" leads to
  // PRECEDENCE_ORDINAL_0 up to PRECEDENCE_ORDINAL_3.
  own_.emplace_back(new OrdinalKind(this, u"precedenceOrdinal", "PRECEDENCE"));
  own_.emplace_back(new OrdinalKind(this, u"spatialOrdinal", "SPATIAL"));
  own_.emplace_back(new OrdinalKind(this, u"shortSpatialOrdinal", "SHORT_SPATIAL"));
  own_.emplace_back(new OrdinalKind(this, u"qualityOrdinal", "QUALITY"));
  own_.emplace_back(new UnitKind(this, true));
  own_.emplace_back(new UnitKind(this, false));
}

UINumberFormatter::~UINumberFormatter() {
  if (installed_) {
    // The services are cleared just when they are still this object; another instance installed
    // since then stays in place.
    if (UIKitSystem* system = UIKitSystem::Get(); system != nullptr && system->Services() == this) {
      system->SetServices(nullptr);
    }
  }
  // Each formatter leaves the maps as it goes.
  while (!own_.empty()) own_.pop_back();
}

// Enters the text map alone, not the number map. Construction has already tried to register the
// formatter, so this succeeds once its name has been freed since, for instance by
// RemoveTextFormatter; a taken name returns false.
bool UINumberFormatter::AddTextFormatter(UITextFormatter* formatter) {
  if (formatter == nullptr) return false;
  std::unique_lock<std::shared_mutex> hold(mapLock_);
  return textFormatters_.emplace(formatter->name_, formatter).second;
}

// The formatter is not deleted, and one that formats numbers can still be found through the number
// map.
void UINumberFormatter::RemoveTextFormatter(const oStringW& name) {
  std::unique_lock<std::shared_mutex> hold(mapLock_);
  textFormatters_.erase(Text(UITextView(name)));
}

// The lock covers the lookup, not the use of the pointer, so a formatter must not be destroyed
// while another thread may be formatting with it.
UITextFormatter* UINumberFormatter::FindTextFormatter(View name) const {
  std::shared_lock<std::shared_mutex> hold(mapLock_);
  auto it = textFormatters_.find(name);
  return it != textFormatters_.end() ? it->second : nullptr;
}

UITextFormatter* UINumberFormatter::FindNumberFormatter(View name) const {
  std::shared_lock<std::shared_mutex> hold(mapLock_);
  auto it = numberFormatters_.find(name);
  return it != numberFormatters_.end() ? it->second : nullptr;
}

bool UINumberFormatter::Install(ResourceObject* resourceList, const ResourceRef* texture) {
  UIKitSystem* system = UIKitSystem::Get();
  if (system == nullptr) return false;
  system->SetServices(this);
  // Tells the destructor to take the services back.
  installed_ = true;
  if (resourceList != nullptr) system->AddResourceObject(resourceList);
  // A reference without data is passed on as null, like a missing one.
  system->SetDefaultTexture(texture != nullptr && texture->HasData() ? texture : nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Words.

UITranslator* UINumberFormatter::Words() const {
  // The translator given at construction wins. Otherwise the system is asked at each call, so one
  // set later is picked up; the result can be null.
  if (words_ != nullptr) return words_;
  UIKitSystem* system = UIKitSystem::Get();
  return system != nullptr ? system->Translator() : nullptr;
}

// A key without a translation stands for itself, so a gap shows on screen instead of vanishing:
// with no translator, 1.5 at two decimals reads "1decimal_separator50".
Text UINumberFormatter::Word(const char* key) {
  if (key == nullptr) return u"<unknown>";
  oStringW text;
  UITranslator* words = Words();
  if (words != nullptr && words->LookUp(oStringA(key), &text)) return Text(UITextView(text));
  Text out;
  AppendAscii(out, key);
  return out;
}

oStringW UINumberFormatter::LocaliseKey(const char* key) { return UITextOf(Word(key)); }

// ---------------------------------------------------------------------------
// Numbers.

void UINumberFormatter::AppendNumber(Text& out, double x, uint32_t decimals, bool grouped, bool showPlus,
                                     const Text& block, const Text& point) {
  decimals = std::min(decimals, kMaxDecimalPlaces);
  const bool negative = x < 0.0;
  const double magnitude = negative ? -x : x;
  // Half a unit of the last decimal is added to the magnitude and the rest is cut, which rounds
  // halves away from zero. The carry reaches the integer part by itself: 9.996 at two decimals
  // becomes 10.001 and shows the digits 10 and 00.
  const double y = magnitude + 0.5 * std::pow(0.1, static_cast<double>(decimals));
  // Tests the rounded magnitude, since that is what is cast to 64 bits below. Infinities, NaN and
  // magnitudes from 2^64 up take the "%f" form, without sign words or grouping.
  if (!std::isfinite(x) || !(y < kTwoTo64)) {
    out += PercentF(x);
    return;
  }
  // A sign is a pair of words around the number, so a translation can put it before, after or on
  // both sides. With showPlus, zero takes the plus pair.
  if (negative) {
    out += Word("minus_prefix");
  } else if (showPlus) {
    out += Word("plus_prefix");
  }
  const double whole = std::floor(y);
  const uint64_t integer = static_cast<uint64_t>(whole);
  Text digits;
  AppendUnsigned(digits, integer);
  if (grouped) {
    // Goes from right to left, so an inserted separator does not shift the positions still to
    // come: 1234567 is split at 4 and then at 1. Stopping at 3 keeps a separator from the front of
    // 123 or 123456.
    for (size_t position = digits.size(); position > 3;) {
      position -= 3;
      digits.insert(position, block);
    }
  }
  out += digits;
  if (decimals > 0) {
    out += point;
    double fraction = y - whole;
    for (uint32_t i = 0; i < decimals; ++i) {
      fraction *= 10.0;
      const double digit = std::trunc(fraction);
      // The cap keeps the character within '0' to '9' even if the product were to reach 10.
      out.push_back(static_cast<char16_t>(u'0' + static_cast<int>(std::min(digit, 9.0))));
      fraction -= std::floor(fraction);
    }
  }
  if (negative) {
    out += Word("minus_suffix");
  } else if (showPlus) {
    out += Word("plus_suffix");
  }
}

oStringW UINumberFormatter::FormatNumber(double value, uint32_t decimalPlaces, bool grouped, bool showPlus) {
  const Text block = Word("block_separator");
  const Text point = Word("decimal_separator");
  Text out;
  out.reserve(32);
  AppendNumber(out, value, decimalPlaces, grouped, showPlus, block, point);
  return UITextOf(out);
}

// Works on the integer itself, so values above 2^53, which a double cannot hold exactly, keep
// their digits.
oStringW UINumberFormatter::GroupDigits(uint64_t value, bool grouped) {
  Text digits;
  AppendUnsigned(digits, value);
  if (grouped) {
    const Text block = Word("block_separator");
    for (size_t position = digits.size(); position > 3;) {
      position -= 3;
      digits.insert(position, block);
    }
  }
  return UITextOf(digits);
}

oStringW UINumberFormatter::FormatCurrency(double value, const FormatterOptionList& list) {
  const uint32_t places = ParseFormatterInteger(FindFormatOption("decimalPlaces=", list, u"0"));
  const double multiplier = ParseFormatterNumber(FindFormatOption("multiplier=", list, u"1"));
  const bool isDiff = ParseFormatterInteger(FindFormatOption("isDiff=", list, u"0")) != 0;
  Text out = Word("currency_prefix");
  // Grouping is on here whatever "separated=" says, and the sign words end up inside the currency
  // words.
  out += UITextView(FormatNumber(value * multiplier, places, true, isDiff));
  out += Word("currency_suffix");
  return UITextOf(out);
}

// Chooses the unit by size, scales the value and appends the unit's word. 1500 metres lands in row
// 1, is shown as 1.5 and gets two decimals. A negative value is below the first bound and stays in
// the base unit.
oStringW UINumberFormatter::FormatUnits(double x, bool speed, bool dividing) {
  static const char* const kDistanceKeys[] = {"METERS_SYMBOL", "KILOMETERS_SYMBOL", "MEGAMETERS_SYMBOL",
                                              "LIGHT_SECOND_SYMBOL", "LIGHT_YEAR_SYMBOL"};
  static const char* const kSpeedKeys[] = {"METERS_PER_SECOND", "KILOMETERS_PER_SECOND", "MEGAMETERS_PER_SECOND",
                                           "SPEED_OF_LIGHT", "SPEED_OF_LIGHT"};
  const char* const* keys = speed ? kSpeedKeys : kDistanceKeys;
  int row;
  double shown;
  if (x < 1000.0) {
    row = 0;
    shown = x;
  } else if (x < 1000000.0) {
    row = 1;
    // Multiplying by 0.001 and dividing by 1000 can differ in the last bit, and so in a rounded
    // digit; the flag keeps the two results apart.
    shown = dividing ? x / 1000.0 : x * 0.001;
  } else if (x < kTenth * kLightSecond) {
    row = 2;
    shown = dividing ? x / 1000000.0 : x * 1e-6;
  } else if (speed || x < kTenth * kLightYear) {
    row = 3;
    shown = x / kLightSecond;
  } else {
    row = 4;
    shown = x / kLightYear;
  }
  Text out;
  out.reserve(30);
  // Decimals follow the value before rounding, so 9996 metres shows as 10.00 and not 10.0. The
  // base unit has none, and 999.6 metres shows as 1000, grouped, without moving to the next unit.
  AppendNumber(out, shown, row == 0 ? 0 : DecimalsBySize(shown), true, false, Word("block_separator"),
               Word("decimal_separator"));
  out += Word(keys[row]);
  return UITextOf(out);
}

oStringW UINumberFormatter::FormatDistance(double metres, bool dividing) {
  return FormatUnits(metres, false, dividing);
}

oStringW UINumberFormatter::FormatSpeed(double metresPerSecond, bool dividing) {
  return FormatUnits(metresPerSecond, true, dividing);
}

oStringW UnitKind::FormatLocalised(double value, const FormatterOptionList&) {
  return speed_ ? Owner().FormatSpeed(value, true) : Owner().FormatDistance(value, true);
}

// Takes the fields off from the largest down, leaving the remainder in x for the next one. A field
// that is not shown stays in the remainder, so 5400 s with minutes alone reads 90.
oStringW UINumberFormatter::FormatTime(double x, bool hours, bool minutes, bool seconds, bool millis, bool units) {
  // Must come first: NaN would pass the test for negatives, and from 2^64 up the seconds would no
  // longer fit their counter.
  if (std::isnan(x) || x >= kTwoTo64) return UITextOf(PercentF(x));
  if (x < 0.0) x = 0.0;  // a negative duration, -inf included
  // The fields as the clock reads them.
  uint64_t h = 0, m = 0, s = 0, k = 0;
  if (hours) {
    h = WholePart(std::floor(x / 3600.0));
    x -= 3600.0 * static_cast<double>(h);
  }
  if (minutes) {
    m = WholePart(std::floor(x / 60.0));
    x -= 60.0 * static_cast<double>(m);
  }
  if (seconds) {
    s = WholePart(std::floor(x));
    x -= static_cast<double>(s);
  }
  if (millis) {
    // Just the millisecond field rounds. Without it the remainder is dropped, so 59.9 s with
    // seconds as the last field shows 59.
    k = WholePart(std::trunc(x * 1000.0 + 0.5));
    // A millisecond field rounded up to a whole unit of the next field
    // shown carries into it, and on up the clock.
    const uint64_t unit = seconds ? 1000 : minutes ? 60000 : hours ? 3600000 : 0;
    // With minutes, seconds and milliseconds shown, 59.9996 s gives 59 and 1000 here; the carry
    // makes that 0 and 60, then one minute, 00 and 000. Without it the text would hold a
    // four-digit millisecond field. A field with no larger one shown simply counts on past 59.
    if (unit != 0 && k >= unit) {
      k -= unit;
      if (seconds) {
        ++s;
        if (minutes && s >= 60) {
          s -= 60;
          ++m;
        }
      } else if (minutes) {
        ++m;
      } else {
        ++h;
      }
      if (hours && minutes && m >= 60) {
        m -= 60;
        ++h;
      }
    }
  }
  const Text separator = Word("time_separator");
  Text out;
  out.reserve(50);
  // The blank after a unit word takes the place of the separator, so a text with units also ends
  // in a blank.
  auto unitWord = [&](const char* key) {
    out += Word(key);
    out.push_back(u' ');
  };
  if (hours) {
    AppendUnsigned(out, h & 0xFFFFFFFFu);
    if (units) unitWord("HOURS_SYMBOL");
  }
  if (minutes) {
    // A separator and a leading zero appear when a larger field stands in front: 65 s reads as 1
    // and 05 with minutes shown, but as 65 with seconds alone.
    if (hours) {
      if (!units) out += separator;
      if (m < 10) out.push_back(u'0');
    }
    AppendUnsigned(out, m);
    if (units) unitWord("MINUTES_SYMBOL");
  }
  if (seconds) {
    if (minutes) {
      if (!units) out += separator;
      if (s < 10) out.push_back(u'0');
    }
    AppendUnsigned(out, s);
    // With milliseconds shown the word waits until after them, so the fraction is not cut off from
    // its seconds.
    if (units && !millis) unitWord("SECONDS_SYMBOL");
  }
  if (millis) {
    // After seconds the count is a decimal fraction and needs three digits: 7 ms must read 007,
    // since a bare 7 would mean 700 ms.
    if (seconds) {
      out += Word("decimal_separator");
      if (k < 100) out.push_back(u'0');
      if (k < 10) out.push_back(u'0');
    }
    AppendUnsigned(out, k);
    if (units) unitWord("SECONDS_SYMBOL");
  }
  return UITextOf(out);
}

oStringW UINumberFormatter::FormatOrdinal(double value, const char* kindWord) {
  // Values 0 to 3 have words and the fraction is cut, so 2.9 with QUALITY uses QUALITY_ORDINAL_2.
  // Everything else, negatives and NaN included, is written as a plain number below.
  if (value >= 0.0 && value < 4.0) {
    const int n = static_cast<int>(value);
    const oStringA key = oStringA::FromFormat("%s_ORDINAL_%d", kindWord, n);
    UITranslator* words = Words();
    oStringW translated;
    // Tried first as a text holding a reference, "$QUALITY_ORDINAL_2;". If that fails, the plain
    // key is looked up, which ends in the key itself.
    if (words != nullptr &&
        words->TranslateText(oStringW::FromStringA(oStringA::FromFormat("$%s;", key.Text())), &translated, true)) {
      return translated;
    }
    return LocaliseKey(key.Text());
  }
  // The bound is 2^63: from there on the cast to a signed 64-bit integer would be undefined.
  if (!std::isfinite(value) || std::fabs(value) >= 9223372036854775808.0) return UITextOf(PercentF(value));
  const int64_t n = static_cast<int64_t>(value);
  Text out;
  if (n < 0) out.push_back(u'-');
  // The magnitude is taken in unsigned arithmetic, where negation is defined for any value.
  AppendUnsigned(out, n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  return UITextOf(out);
}

// ---------------------------------------------------------------------------
// Entries.

oStringW UINumberFormatter::FormatValue(double value, const FormatterOptionList& list) {
  // Piece 0 is what stood before the first colon, so the name is piece 1. With no name, or an
  // unknown one, 5 comes out as "5.000000".
  if (list.size() > 1) {
    if (UITextFormatter* formatter = FindNumberFormatter(UITextView(list[1]))) return formatter->Format(value, list);
  }
  return UITextOf(PercentF(value));
}

// Unlike a number, a text whose formatter is missing or unknown comes back unchanged.
oStringW UINumberFormatter::FormatText(const oStringW& value, const FormatterOptionList& list) {
  if (list.size() > 1) {
    if (UITextFormatter* formatter = FindTextFormatter(UITextView(list[1])))
      return formatter->FormatFromText(value, list);
  }
  return value;
}

// Differs from FormatValue in calling FormatLocalised, through which the unit formatters divide
// instead of multiplying.
oStringW UINumberFormatter::LocaliseNumber(double value, const FormatterOptionList& parameters) {
  if (parameters.size() > 1) {
    if (UITextFormatter* formatter = FindNumberFormatter(UITextView(parameters[1])))
      return formatter->FormatLocalised(value, parameters);
  }
  return UITextOf(PercentF(value));
}

bool UINumberFormatter::LocaliseNumber(double value, const oStringW* optionText, oStringW* out) {
  if (out == nullptr) return false;
  // Without an option text the number formatter's defaults serve (a movie
  // asking for 5 shows "5", not the "%f" form's "5.000000").
  *out = FormatValue(value,
                     optionText != nullptr ? SplitFormatterOptions(*optionText) : FormatterOptionList{u"", u"number"});
  return true;
}

void UINumberFormatter::FormatParameter(const oStringW& value, const oStringW* options, uint32_t optionCount,
                                        oStringW* out) {
  if (out == nullptr) return;
  // The translator hands over the pieces after the reference.
  FormatterOptionList list;
  list.reserve(optionCount + 1);
  // Fills the place of piece 0, so that the formatter's name lands at piece 1 as in a split text.
  list.emplace_back();
  for (uint32_t i = 0; i < optionCount; ++i) list.push_back(options[i]);
  // Appends, so what the caller has already gathered in the output is kept.
  out->Append(FormatText(value, list));
}

// ---------------------------------------------------------------------------
// Bindings.

oStringW UINumberFormatter::BindingComboLabel(const KeyCombo& combo) {
  Text out = u"[";
  // At most four codes are read, whatever the count says.
  const uint32_t count = std::min<uint32_t>(combo.count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t code = combo.codes[i];
    if (i > 0) out += Word("BINDING_input_chord_conjunction");
    // A code of this kind gets a direction word before its name when the selector is 0 or 0xC;
    // other selectors add none.
    if (ControlCode::GetKind(code) == 1) {
      const uint32_t sign = ControlCode::ThresholdSelectorOf(code);
      if (sign == 0) {
        out += Word("POS_AXIS");
      } else if (sign == 0xC) {
        out += Word("NEG_AXIS");
      }
    }
    // The display name serves as the translation key, so a key without a translation is shown
    // under that name. The temporary string lasts until the call returns, and Word hands back its
    // own copy.
    out += Word(ControlCode::GetDisplayName(code).ToUtf8().Text());
  }
  out.push_back(u']');
  return UITextOf(out);
}

oStringW BindingFormatter::FormatFromText(const oStringW& text, const FormatterOptionList& list) {
  const IControlBindings* bindings = Owner().ControlBindings();
  if (bindings == nullptr) return oStringW();
  const oStringA name = oStringA::FromWideLowBytes(text);
  ButtonBinding button;
  // Buttons are tried before axes, so a name that exists as both shows its button. A name found as
  // neither gives an empty text.
  if (bindings->FindButton(name, &button)) {
    const bool p = !button.primary.IsEmpty();
    const bool s = !button.secondary.IsEmpty();
    auto unbound = [&] { return Owner().LocaliseKey("BINDING_input_unbound"); };
    // A missing index reads as 0, which shows both combos; 1 and 2 pick the primary or secondary,
    // 3 the first that is bound, and higher numbers give an empty text.
    switch (ParseFormatterInteger(FindFormatOption("index=", list, u"0"))) {
      case 0:
        if (p && s) {
          oStringW both = Owner().BindingComboLabel(button.primary);
          both.Append(u" ");
          both.Append(Owner().LocaliseKey("BINDING_input_multiple_conjunction"));
          both.Append(u" ");
          both.Append(Owner().BindingComboLabel(button.secondary));
          return both;
        }
        // At most one combo is bound here, so the choice made for 3 serves: that combo, or the
        // unbound word.
        [[fallthrough]];
      case 3:
        return p   ? Owner().BindingComboLabel(button.primary)
               : s ? Owner().BindingComboLabel(button.secondary)
                   : unbound();
      case 1:
        return p ? Owner().BindingComboLabel(button.primary) : unbound();
      case 2:
        return s ? Owner().BindingComboLabel(button.secondary) : unbound();
      default:
        return oStringW();
    }
  }
  AxisBinding axis;
  if (bindings->FindAxis(name, &axis)) {
    // Code 0 means nothing is bound; the word for it stands without brackets, as it does for
    // buttons.
    if (axis.code == 0) return Owner().LocaliseKey("BINDING_input_unbound");
    oStringW out(u"[");
    out.Append(Owner().LocaliseKey(ControlCode::GetDisplayName(axis.code).ToUtf8().Text()));
    out.Append(u"]");
    return out;
  }
  return oStringW();
}

// ---------------------------------------------------------------------------
// Images and small text services.

void UINumberFormatter::RegisterImageResolver(IUIImageResolver* resolver, const oStringA& scheme) {
  if (resolver == nullptr) return;
  std::unique_lock<std::shared_mutex> hold(resolverLock_);
  // Schemes are stored and looked up in lower case, so the case used in a path does not matter. A
  // later resolver for the same scheme replaces the earlier one.
  resolvers_[scheme.ToLower().Text()] = resolver;
}

void UINumberFormatter::UnregisterImageResolver(IUIImageResolver* resolver) {
  std::unique_lock<std::shared_mutex> hold(resolverLock_);
  // One resolver may serve several schemes, so the whole map is walked; erase returns the next
  // iterator, which keeps the walk valid.
  for (auto it = resolvers_.begin(); it != resolvers_.end();) {
    it = it->second == resolver ? resolvers_.erase(it) : std::next(it);
  }
}

// The pointer is used after the lock is released, so a resolver must stay alive while a path may
// still be resolving.
IUIImageResolver* UINumberFormatter::FindImageResolver(const oStringA& scheme) const {
  std::shared_lock<std::shared_mutex> hold(resolverLock_);
  auto it = resolvers_.find(scheme.ToLower().Text());
  return it != resolvers_.end() ? it->second : nullptr;
}

o3dTexture* UINumberFormatter::ResolveSchemePath(std::string_view path) {
  // Splits at the first colon, so later ones belong to the path: "a:b:c" asks the resolver of "a"
  // for "b:c". Without a colon, or with an unknown scheme, the result is null.
  const size_t colon = path.find(':');
  if (colon == std::string_view::npos) return nullptr;
  IUIImageResolver* resolver = FindImageResolver(oStringA::FromCharsMax(path.data(), static_cast<uint32_t>(colon)));
  return resolver != nullptr ? resolver->ResolveImage(path.substr(colon + 1)) : nullptr;
}

o3dTexture* UINumberFormatter::ImageUrlTexture(const char* location) {
  return location != nullptr ? ResolveSchemePath(location) : nullptr;
}

void UINumberFormatter::AppendLanguageMark(oStringW* text) {
  if (text != nullptr) text->Append(u"{L}");
}

void UINumberFormatter::UnescapeQuotes(oStringW* text) {
  // The search comes first so that a text without the entity is left alone and no replacement
  // strings are built.
  if (text != nullptr && text->Find(u"&quot;") >= 0) text->ReplaceAll(oStringW(u"&quot;"), oStringW(u"\""));
}

void UINumberFormatter::SetSetting(int32_t value, const oSymbol& name) {
  if (!name.IsValid() || name.IsEmpty()) return;
  std::unique_lock lock(settingsLock_);
  settings_.insert_or_assign(name.Handle(), std::make_pair(name, value));
}

// Removes at most one entry, the first in the map's order that holds the value. Returning at once
// matters, because the erased iterator cannot be advanced.
void UINumberFormatter::EraseSettingsByValue(int32_t value) {
  std::unique_lock lock(settingsLock_);
  for (auto it = settings_.begin(); it != settings_.end(); ++it) {
    if (it->second.second == value) {
      settings_.erase(it);
      return;
    }
  }
}

// The text map shares this lock but keeps its entries.
void UINumberFormatter::ResetSettings() {
  std::unique_lock lock(settingsLock_);
  settings_.clear();
}

// On false the output is left as it was, so a caller can set a default beforehand; the pointer
// must not be null.
bool UINumberFormatter::GetSetting(const oSymbol& name, int32_t* value) const {
  std::shared_lock lock(settingsLock_);
  auto it = settings_.find(name.Handle());
  if (it == settings_.end() || name.IsEmpty()) return false;
  *value = it->second.second;
  return true;
}

void UINumberFormatter::SetTextMapEntry(const oStringA& text, int32_t value) {
  std::unique_lock lock(settingsLock_);
  // The key is built with its length, so a null character inside the text is part of it; removal
  // and lookup build theirs the same way and must keep doing so to match.
  textMap_.insert_or_assign(std::string(text.Text(), static_cast<size_t>(text.Length())), value);
}

void UINumberFormatter::RemoveTextMapEntry(const oStringA& text) {
  std::unique_lock lock(settingsLock_);
  textMap_.erase(std::string(text.Text(), static_cast<size_t>(text.Length())));
}

bool UINumberFormatter::FindTextMapEntry(const oStringA& text, int32_t* value) const {
  std::shared_lock lock(settingsLock_);
  auto it = textMap_.find(std::string(text.Text(), static_cast<size_t>(text.Length())));
  // A miss leaves the output untouched, as GetSetting does.
  if (it == textMap_.end()) return false;
  *value = it->second;
  return true;
}
