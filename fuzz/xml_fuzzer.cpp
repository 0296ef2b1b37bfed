// libFuzzer target for the XML document layer: the input (after one control
// byte) is parsed in the whitespace mode the control byte picks; a failed
// parse must leave no root and an error text, a good one is walked with
// every typed reader, saved with the chosen write flags and, unless the texts
// were written raw, parsed again, which must succeed.
//
// Built with -DENGINE_FUZZ=ON and clang (see the README):
//   cmake --build build-fuzz --target xml_fuzzer && build-fuzz/fuzz/xml_fuzzer -max_total_time=30
#include <cstddef>
#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

namespace {

// Reads everything a configuration reader might read of an element.
uint64_t XmlFuzzReadElement(const XmlElement& element) {
  uint64_t sum = 0;
  const XmlValue& text = element.GetTextValue();
  bool parsed = false;
  sum += text.AsBool(&parsed) + parsed;
  sum += static_cast<uint32_t>(text.AsInt(&parsed)) + text.AsUInt(&parsed) + text.AsUInt64(&parsed);
  sum += static_cast<uint64_t>(text.AsInt64(&parsed));
  sum += static_cast<uint64_t>(text.AsDouble(&parsed) != 0.0);
  sum += static_cast<uint64_t>(text.AsVector3(&parsed).x() != 0.0f);
  for (uint32_t i = 0; i < element.Attributes().Count(); ++i) {
    const XmlAttribute* attribute = element.Attributes().At(i);
    const char* name = attribute->Name().Text();
    sum += element.GetAttributeUInt(name, 1, true) + element.GetAttributeUInt16(name, 2, false);
    sum += static_cast<uint64_t>(element.GetAttributeFloat(name, 0.5f, true) != 0.0f);
    sum += element.GetAttributeBool(name, true, false);
  }
  XmlElementRef ref(const_cast<XmlElement*>(&element));
  sum += ref.CountChildren(nullptr) + ref.CountChildren("a");
  sum += static_cast<uint64_t>(element.GetChildVector3("v", oVector4::Zero(), false).y() != 0.0f);
  XmlChildListRef list = ref.GetChildrenNoCase(element.GetNameField().Text());
  sum += list.Count();
  list.Destroy();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool kReady = (FrameworkEarlySetUp(), true);
  (void)kReady;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const XmlWhitespace mode = static_cast<XmlWhitespace>(control & 3);
  uint32_t flags = 0;
  if ((control & 0x04) != 0) flags |= XmlWriteCompact;
  if ((control & 0x08) != 0) flags |= XmlWriteTextCData;
  if ((control & 0x10) != 0) flags |= XmlWriteTextRaw;
  if ((control & 0x20) != 0) flags |= XmlWriteNoRootTags;

  XmlDocument document(false, (control & 0x40) != 0);
  oStringA error;
  const bool ok = document.Parse(reinterpret_cast<const char*>(data + 1), size - 1, &error, mode);
  if (!ok) {
    if (document.Root() != nullptr || !error.StartsWith("parsing XML, line ")) __builtin_trap();
    return 0;
  }
  // Depth first over the whole tree without recursion.
  volatile uint64_t sink = 0;
  const XmlElement* element = document.Root();
  while (element != nullptr) {
    sink = sink + XmlFuzzReadElement(*element);
    if (element->FirstChild() != nullptr) {
      element = element->FirstChild();
      continue;
    }
    XmlElement* next = nullptr;
    while (element != nullptr && !element->NextSibling(&next)) element = element->Parent();
    element = element != nullptr ? next : nullptr;
  }

  oStringA saved;
  if (!document.SaveToString(saved, flags)) __builtin_trap();
  // Escaped (or CDATA) output of a whole tree must always parse again.
  const bool rawText = (flags & XmlWriteTextRaw) != 0 && (flags & XmlWriteTextCData) == 0;
  if (!rawText && (flags & XmlWriteNoRootTags) == 0) {
    XmlDocument again;
    oStringA againError;
    if (!again.Parse(saved, &againError, mode)) __builtin_trap();
  }
  return 0;
}
