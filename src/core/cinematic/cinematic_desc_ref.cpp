#include "src/core/cinematic/cinematic_desc_ref.h"

#include <cstring>

oStringA& QualifyCinematicName(oStringA& name) {
  const uint32_t length = static_cast<uint32_t>(name.Length());
  const uint32_t tag = static_cast<uint32_t>(std::strlen(CinematicDescRef::kTag));
  if (!name.SetLength(length + 1 + tag)) return name;
  char* at = name.Data() + length;
  *at++ = ':';
  std::memcpy(at, CinematicDescRef::kTag, tag);
  return name;
}

namespace {

oStringA CinematicRefName(const char* name, bool qualify) {
  oStringA copy(name != nullptr ? name : "");
  if (qualify) QualifyCinematicName(copy);
  return copy;
}

}  // namespace

CinematicDescRef::CinematicDescRef(const char* name, ResourceObject* scope, bool qualify)
    : ResourceRef(CinematicRefName(name, qualify), scope) {}

const void* CinematicDescRef::LoadedBlock() const {
  const uintptr_t address = DataAddress();
  return address >= 4 ? reinterpret_cast<const void*>(address) : nullptr;
}
