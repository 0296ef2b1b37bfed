// The number formatter over arbitrary values and option texts: the input
// gives a value (as a double and as a text) and an option text split at
// ':'; FormatValue, FormatText and the older LocaliseNumber must always
// answer a text of bounded length (decimal places are capped, huge and
// non-finite values take the "%f" form) and never read outside their
// texts; a text value under a name no formatter bears comes back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_translator.h"
#include "src/core/memory/early_setup.h"

namespace {

class TableTranslator final : public UITranslator {
 public:
  std::map<std::string, std::u16string> strings;
  bool LookUp(const oStringA& key, oStringW* out) override {
    auto it = strings.find(key.Text());
    if (it == strings.end()) return false;
    *out = oStringW::FromCharsMax(it->second.data(), static_cast<uint32_t>(it->second.size()));
    return true;
  }
};

// Texts drawn mostly from what option lists and numbers are made of.
std::u16string Text(FuzzedDataProvider& input, size_t maxLength) {
  static const char16_t* const kWords[] = {u"number",
                                           u"currency",
                                           u"time",
                                           u"distance",
                                           u"speed",
                                           u"binding",
                                           u"precedenceOrdinal",
                                           u"separated=",
                                           u"decimalPlaces=",
                                           u"multiplier=",
                                           u"isDiff=",
                                           u"showHours=",
                                           u"showMinutes=",
                                           u"showSeconds=",
                                           u"showMilis=",
                                           u"showUnits=",
                                           u"index=",
                                           u":",
                                           u"1",
                                           u"4294967296",
                                           u"1e308",
                                           u"-",
                                           u".",
                                           u" ",
                                           u"\t",
                                           u"e",
                                           u"9"};
  std::u16string text;
  const size_t pieces = input.ConsumeIntegralInRange<size_t>(0, maxLength);
  for (size_t i = 0; i < pieces && input.remaining_bytes() > 0; ++i) {
    const uint8_t pick = input.ConsumeIntegral<uint8_t>();
    if (pick < 200) {
      text += kWords[pick % (sizeof(kWords) / sizeof(kWords[0]))];
    } else {
      text.push_back(static_cast<char16_t>(pick < 250 ? u'0' + pick % 10 : 0x4E00 + pick));
    }
  }
  return text;
}

oStringW W(const std::u16string& text) {
  return oStringW::FromCharsMax(text.data(), static_cast<uint32_t>(text.size()));
}

// Long enough for the "%f" form of the largest double, the words and the
// longest time.
constexpr int32_t kMaxLength = 2048;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();  // strings take the engine heap
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  auto* words = new TableTranslator();
  words->strings["block_separator"] = Text(input, 2);
  words->strings["decimal_separator"] = Text(input, 2);
  words->strings["PRECEDENCE_ORDINAL_1"] = Text(input, 3);
  const double value = input.ConsumeFloatingPoint<double>();
  const std::u16string valueText = Text(input, 8);
  const std::u16string options = Text(input, 24);
  {
    UINumberFormatter formatter(words);
    const FormatterOptionList list = SplitFormatterOptions(W(u"#v:" + options));
    const oStringW a = formatter.FormatValue(value, list);
    const oStringW b = formatter.FormatText(W(valueText), list);
    const oStringW c = formatter.LocaliseNumber(value, list);
    if (a.Length() > kMaxLength || b.Length() > kMaxLength + static_cast<int32_t>(valueText.size()) ||
        c.Length() > kMaxLength) {
      std::abort();
    }
    if (list.size() > 1 &&
        formatter.FindTextFormatter(std::u16string_view(list[1].Text(), list[1].Length())) == nullptr) {
      if (b.Length() != static_cast<int32_t>(valueText.size()) ||
          std::u16string_view(b.Text(), b.Length()) != valueText) {
        std::abort();
      }
    }
  }
  words->Release();
  return 0;
}
