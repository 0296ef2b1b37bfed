// The UI text translator over arbitrary texts and localised strings: the
// input gives up to eight strings (keys "K0" to "K7", which may name each
// other) and a text; expansion must end (nested keys are bounded), never
// read outside its texts, and the kit's hook must agree with the direct
// expansion.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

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

// Texts drawn mostly from the characters the translator treats specially.
std::u16string Text(FuzzedDataProvider& input, size_t maxLength) {
  static const char16_t kAlphabet[] = u"$;:#=&<>/!K0123 a";
  std::u16string text;
  const size_t length = input.ConsumeIntegralInRange<size_t>(0, maxLength);
  for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
    const uint8_t pick = input.ConsumeIntegral<uint8_t>();
    text.push_back(pick < 240 ? kAlphabet[pick % (sizeof(kAlphabet) / sizeof(char16_t) - 1)]
                              : static_cast<char16_t>(0x4E00 + pick));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();  // strings take the engine heap
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  auto* translator = new TableTranslator();
  const int count = input.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < count; ++i) translator->strings["K" + std::to_string(i)] = Text(input, 48);
  const std::u16string text = Text(input, 256);
  const bool quiet = input.ConsumeBool();

  const oStringW source = oStringW::FromCharsMax(text.data(), static_cast<uint32_t>(text.size()));
  oStringW direct;
  translator->TranslateText(source, &direct, quiet);
  sui::TranslateInfo info(text.c_str(), "field");
  translator->Translate(&info);
  if (!text.empty() && text[0] != u'&' && !quiet) {
    // The hook shows what the direct expansion produced.
    if (info.Result() != std::u16string(direct.Text(), static_cast<size_t>(direct.Length()))) std::abort();
  }
  translator->TranslateValue(source, quiet);
  translator->Release();
  return 0;
}
