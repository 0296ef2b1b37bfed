// soundbankwriter <document.xml> <folder>: compiles a sound bank document
// into folder: "<bank>.bnk" (the "SSB1" image), "<bank>.media" (the
// streamed sounds, when there are any) and each external file under its own
// name. Exit code 0 on success, 1 for a document that does not compile, 2
// for a wrong command line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/soundbankwriter/sound_bank_document.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::fprintf(stderr, "soundbankwriter: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundbankwriter <document.xml> <folder>\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  SoundBankSource source;
  std::string error;
  if (!file || !SoundBankDocument::Read(text.str(), &source, &error)) {
    std::fprintf(stderr, "soundbankwriter: %s: %s\n", argv[1], file ? error.c_str() : "cannot be read");
    return 1;
  }
  const std::string folder = std::string(argv[2]) + "/";
  if (!Write(folder + source.name + ".bnk", ssnd::WriteBank(source.content))) return 1;
  if (!source.media.empty() && !Write(folder + source.name + ".media", source.media)) return 1;
  for (const SoundBankExternalFile& external : source.externals) {
    if (!Write(folder + external.name, external.bytes)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
