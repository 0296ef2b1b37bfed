// bodytexdump: generates a noise graph's textures on the recording device
// and writes them as PNG pictures.
#include <cstdio>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/bodytextures/noise_dump.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  bodytexdump::Options options;
  std::string error;
  if (!bodytexdump::ParseArguments(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s\n%s\n", error.c_str(), bodytexdump::Usage());
    return 2;
  }
  std::vector<std::string> log;
  const int result = bodytexdump::Run(options, STANDIN_NOISE_DOCUMENTS, &log);
  for (const std::string& line : log) std::printf("%s\n", line.c_str());
  return result;
}
