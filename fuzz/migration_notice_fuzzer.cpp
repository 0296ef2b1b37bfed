// libFuzzer target for migration notices: the input is the notice's XML
// text; its root element is read as a "Migrate" notice. The reason is
// always one of -1, 0, 1 and 2.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./migration_notice_fuzzer -max_total_time=30 -dict=fuzz/xml.dict
#include <cstdint>
#include <cstdlib>

#include "game/gameflow/server_list.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  XmlDocument document;
  if (!document.Parse(text, nullptr) || document.Root() == nullptr) return 0;
  const MigrationNotice notice = ReadMigrationNotice(*document.Root());
  if (notice.reason < -1 || notice.reason > 2) abort();
  EndpointText(notice.to);
  return 0;
}
