// The packed stand-in set:
//   standin_packed <tools' root> <packed root>
// Places the stand-in galaxy and generator data files under <tools' root>
// (merged where the client opens one file) under <packed root> at the
// client's paths.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/standin_packed/packed_conversion.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <tools' root> <packed root>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!standin_packed::ConvertStandInSet(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "standin_packed: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
