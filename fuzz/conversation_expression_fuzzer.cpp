// libFuzzer target for the conversation text resolver: a parameter table
// whose names, kinds and values come from the input (the wide texts, system
// and universal addresses read from bit streams of input words, with any
// pending maximum length, so ReadStringW meets lengths longer than the
// stream), a galaxy whose readiness, star name and body name come from the
// input, and expressions of any text, through both the wide and the narrow
// resolve. Literals must come back unchanged, a wide text read from a
// stream must hold no more code units than the stream carried, and
// nothing may read beyond the input's words.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/conversation_expression_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/frontend/conversation_param_kinds.h"
#include "game/frontend/conversation_text_resolver.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/symbol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class FuzzStream : public oBitStream, public IStreamErrorSink {
 public:
  FuzzStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  void ReportError(const oStringA&) override { ++reports; }
  uint32_t reports = 0;
};

struct FuzzGalaxy final : ILocationTextSource {
  oStringA SystemStarName(SystemAddress system, bool* available) const override {
    *available = ready && (system.Value() & 1) == readyParity;
    return *available ? star : oStringA();
  }
  bool FindBody(BodyAddress body, LocationBodyFacts* out) const override {
    if (!ready || body.BodyId() != bodyId) return false;
    out->name = bodyName;
    return true;
  }
  bool ready = false;
  uint64_t readyParity = 0;
  uint32_t bodyId = 0;
  oStringA star;
  oStringA bodyName;
};

// A value of the kind read from a stream of the next input bytes.
ParamValue* ReadValue(FuzzedDataProvider& input, const ParamKind& kind) {
  const size_t bytes = input.ConsumeIntegralInRange<size_t>(0, 96);
  const uint32_t pending = input.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> raw = input.ConsumeBytes<uint8_t>(bytes);
  // Exactly the words the stream needs.
  const size_t wordCount = (raw.size() + 3) / 4;
  uint32_t* words = static_cast<uint32_t*>(std::malloc(wordCount * sizeof(uint32_t) + 1));
  if (words == nullptr) return nullptr;
  if (wordCount != 0) std::memset(words, 0, wordCount * sizeof(uint32_t));
  if (!raw.empty()) std::memcpy(words, raw.data(), raw.size());
  FuzzStream stream(words, static_cast<uint32_t>(raw.size() * 8));
  if (pending != 0) stream.SetPendingWidth(pending);
  ParamValue* value = kind.CreateFromStream(stream);
  if (value != nullptr && &kind == &ParamWideText::Kind()) {
    Check(static_cast<size_t>(PayloadOf<ParamWideText>(value)->Length()) * 16 <= raw.size() * 8);
  }
  std::free(words);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  FuzzGalaxy galaxy;
  galaxy.ready = input.ConsumeBool();
  galaxy.readyParity = input.ConsumeBool() ? 1 : 0;
  galaxy.bodyId = input.ConsumeIntegralInRange<uint32_t>(0, 511);
  galaxy.star = oStringA(input.ConsumeRandomLengthString(24).c_str());
  galaxy.bodyName = oStringA(input.ConsumeRandomLengthString(24).c_str());

  GenericParamTable table;
  const uint32_t values = input.ConsumeIntegralInRange<uint32_t>(0, 8);
  for (uint32_t i = 0; i < values; ++i) {
    const std::string name = input.ConsumeRandomLengthString(12);
    ParamValue* value = nullptr;
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        value = ReadValue(input, ParamWideText::Kind());
        break;
      case 1:
        value = ReadValue(input, ParamSystemAddress::Kind());
        break;
      case 2:
        value = ReadValue(input, BodyFrameLocationValue::TypeDescriptor());
        break;
      case 3:
        value = new TypedParamValue<ParamFloat>(input.ConsumeFloatingPoint<float>());
        break;
      case 4:
        value = new TypedParamValue<ParamText>(oStringA(input.ConsumeRandomLengthString(32).c_str()));
        break;
      case 5:
        value = new TypedParamValue<ParamHandle>(GameObjectHandle());
        break;
      case 6:
        value = new TypedParamValue<ParamSystemAddress>(input.ConsumeIntegral<uint64_t>());
        break;
      default:
        value = new TypedParamValue<ParamInt32>(input.ConsumeIntegral<int32_t>());
        break;
    }
    const ParamValueRef held(value);
    table.Set(name.c_str(), held);
  }

  while (input.remaining_bytes() != 0) {
    // Expressions as 16-bit code units, a NUL among them included.
    const size_t units = input.ConsumeIntegralInRange<size_t>(0, 48);
    std::vector<char16_t> code(units);
    for (size_t i = 0; i < units; ++i) {
      const uint8_t pick = input.ConsumeIntegral<uint8_t>();
      // Mostly the characters expressions are made of.
      static const char16_t kUsual[] = u"=.?abcSN";
      code[i] = pick < 128 ? kUsual[pick % 8] : static_cast<char16_t>(input.ConsumeIntegral<uint16_t>());
    }
    oStringW expression;
    if (units != 0 && expression.SetLength(static_cast<uint32_t>(units))) {
      std::memcpy(expression.Data(), code.data(), units * sizeof(char16_t));
    }
    const oStringW text = ConversationTexts::Resolve(expression, &table, &galaxy);
    if (expression.IsEmpty() || expression[0] != u'=') {
      Check(text.Length() == expression.Length());
      Check(text.Length() == 0 || std::memcmp(text.Text(), expression.Text(), text.Length() * sizeof(char16_t)) == 0);
    }
    // The narrow form as the piece builder uses it.
    const oStringA narrow = oStringA::FromWideLowBytes(expression);
    const oStringA narrowText =
        oStringA::FromWideLowBytes(ConversationTexts::Resolve(oStringW::FromStringA(narrow), &table, nullptr));
    if (narrow.IsEmpty() || narrow[0] != '=') Check(narrowText.Length() == narrow.Length());
  }
  return 0;
}
