// libFuzzer target for the array kinds of generic parameters (integers,
// floats, texts and locations): the first byte picks a kind and a form.
// Stream form: the rest of the input is the stream; a value that reads
// must stay within the stream, and written and read again it must equal
// itself (locations, whose rotation is rebuilt, must read back from their
// own writing). Document form: the rest is the "Value" attribute's text;
// the array read must write and read back equal. With bit 3 of the first
// byte set the rest is a stream of a nested parameter table
// ("GenericParamsBase", any kinds inside): a table that reads stays within
// the stream and its writing reads back to the same entry count.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   cmake --build build-fuzz --target array_param_kind_fuzzer &&
//   build-fuzz/fuzz/array_param_kind_fuzzer -max_total_time=30
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();  // the names of nested tables
  return 0;
}

namespace {

const ParamKind& KindOf(uint8_t pick) {
  switch (pick & 3) {
    case 0:
      return ParamInt32Array::Kind();
    case 1:
      return ParamFloatArray::Kind();
    case 2:
      return ParamTextArray::Kind();
    default:
      return ParamUniversalAddressArray::Kind();
  }
}

void StreamForm(const ParamKind& kind, const uint8_t* data, size_t size) {
  const uint32_t wordCount = static_cast<uint32_t>((size + 3) / 4);
  // Exactly the words the stream needs, so that the address sanitizer sees
  // any read beyond them.
  uint32_t* words = static_cast<uint32_t*>(std::malloc(wordCount * sizeof(uint32_t) + 1));
  if (words == nullptr) return;
  if (wordCount != 0) words[wordCount - 1] = 0;
  std::memcpy(words, data, size);
  oBitStream reader(words, static_cast<uint32_t>(size * 8));
  ParamValueRef read(kind.CreateFromStream(reader));
  if (read) {
    if (reader.Position() > size * 8) std::abort();
    oBitField field;
    oBitStream writer(field, 0);
    kind.WriteStream(writer, *read.Get());
    oBitStream rereader(field, 0);
    ParamValueRef again(kind.CreateFromStream(rereader));
    if (!again || rereader.Position() != writer.Position()) std::abort();
    if (&kind == &ParamTable::Kind()) {
      // Locations inside rebuild their rotation: the entries must come back.
      if (ParamTableOf(again.Get())->Count() != ParamTableOf(read.Get())->Count()) std::abort();
    } else if (&kind != &ParamUniversalAddressArray::Kind()) {
      if (!again->Equals(*read.Get())) std::abort();
    } else {
      oBitField second;
      oBitStream secondWriter(second, 0);
      kind.WriteStream(secondWriter, *again.Get());
      oBitStream secondReader(second, 0);
      ParamValueRef third(kind.CreateFromStream(secondReader));
      if (!third || PayloadOf<ParamUniversalAddressArray>(third.Get())->size() !=
                        PayloadOf<ParamUniversalAddressArray>(read.Get())->size()) {
        std::abort();
      }
    }
  }
  std::free(words);
}

void DocumentForm(const ParamKind& kind, const uint8_t* data, size_t size) {
  // Attribute texts end at their first NUL.
  std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  XmlDocument source;
  source.Root()->AddAttribute(oStringA("Value"), oStringA(text.c_str()));
  ParamValueRef read(kind.CreateFromXml(*source.Root(), nullptr));
  if (!read) return;
  XmlDocument target;
  kind.WriteXml(*target.Root(), *read.Get(), nullptr);
  ParamValueRef again(kind.CreateFromXml(*target.Root(), nullptr));
  if (!again) std::abort();
  // One empty text writes as no text does.
  const auto* texts = PayloadOf<ParamTextArray>(read.Get());
  if (texts != nullptr && texts->size() == 1 && (*texts)[0].IsEmpty()) return;
  // A NaN's payload is not written ("nan" reads as the plain NaN).
  if (const auto* floats = PayloadOf<ParamFloatArray>(read.Get())) {
    const auto* back = PayloadOf<ParamFloatArray>(again.Get());
    if (back == nullptr || back->size() != floats->size()) std::abort();
    for (size_t i = 0; i < floats->size(); ++i) {
      const float a = (*floats)[i], b = (*back)[i];
      if (a != a ? b == b : std::memcmp(&a, &b, sizeof a) != 0) std::abort();
    }
    return;
  }
  if (!again->Equals(*read.Get())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const ParamKind& kind = KindOf(data[0]);
  if ((data[0] & 8) != 0) {
    StreamForm(ParamTable::Kind(), data + 1, size - 1);
  } else if ((data[0] & 4) == 0) {
    StreamForm(kind, data + 1, size - 1);
  } else {
    DocumentForm(kind, data + 1, size - 1);
  }
  return 0;
}
