// audiodata <item root> <source.xml>...: writes each audio data source as
// the data unit of the item named by its file name,
// "<item root>/Win32/Items/<name>/Data.ovl".
#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/audiodata/audio_data_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audiodata <item root> <source.xml>...\n");
    return 2;
  }
  FrameworkEarlySetUp();
  bool ok = true;
  for (int i = 2; i < argc && ok; ++i) {
    const std::string item = std::filesystem::path(argv[i]).stem().string();
    std::string error;
    ok = CompileAudioDataFiles({argv[i]}, std::string(argv[1]) + "/Win32/Items/" + item + "/Data", &error);
    if (!ok) std::fprintf(stderr, "audiodata: %s\n", error.c_str());
  }
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
