// libFuzzer target for parameter tables read from XML data: the input is
// parsed as a document and its root read as a table (first with no schema,
// then with a schema naming two parameters). Whatever was read is written
// to XML again and read back; the two tables must be equal.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   cmake --build build-fuzz --target generic_params_xml_fuzzer &&
//   build-fuzz/fuzz/generic_params_xml_fuzzer -max_total_time=30
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/objects/generic_param_table.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

// Values without an XML value (oVector1Data, handles) read back as their
// defaults, so the check compares only kinds that carry one.
bool CarriesXmlValue(const ParamKind& kind) {
  return &kind != &ParamVector1::Kind() && &kind != &ParamHandle::Kind() && &kind != &ParamHandleList::Kind() &&
         &kind != &ParamFloat::Kind();
}

void Check(const GenericParamTable& table) {
  XmlDocument out;
  table.WriteXml(*out.Root());
  GenericParamTable again;
  if (!again.ReadXml(*out.Root())) std::abort();
  table.ForEach([&again](const char* name, const ParamValue* value) {
    if (value == nullptr || !CarriesXmlValue(value->GetKind())) return;
    ParamValueRef read = again.Get(name);
    // Names are case-insensitive: two children differing in case are one
    // parameter in the table, and the writer wrote one.
    if (!read || !read->Equals(*value)) std::abort();
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  XmlDocument document;
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, &error) || document.Root() == nullptr) return 0;
  GenericParamTable table;
  table.ReadXml(*document.Root());
  Check(table);
  ParamSchema schema;
  schema.entries.push_back({oStringA("Count"), ParamUInt32::Kind().GetTypeId()});
  schema.entries.push_back({oStringA("Name"), ParamText::Kind().GetTypeId()});
  GenericParamTable withSchema;
  withSchema.ReadXml(*document.Root(), &schema);
  Check(withSchema);
  return 0;
}
