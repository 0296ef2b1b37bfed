// scriptc: compiles a script file into a precompiled chunk.
//   scriptc [-g] input output [chunkname]
// -g keeps the debug information. The chunk name defaults to "@input".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/scriptc/chunk_writer.h"

int main(int argc, char** argv) {
  ScriptChunkOptions options;
  // Index of the input path. The option is recognised only as the first argument and moves the
  // paths up by one.
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "-g") {
    options.keepDebug = true;
    first = 2;
  }
  // "scriptc -g in out" has argc 4 and first 2, which leaves the two required paths; a third is
  // the chunk name.
  if (argc - first < 2 || argc - first > 3) {
    std::fprintf(stderr, "usage: scriptc [-g] input output [chunkname]\n");
    return 2;
  }
  std::ifstream in(argv[first], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scriptc: cannot open %s\n", argv[first]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = argc - first == 3 ? argv[first + 2] : std::string("@") + argv[first];
  std::vector<uint8_t> chunk;
  std::string error;
  if (!ScriptCompileChunk(text.data(), text.size(), name.c_str(), options, &chunk, &error)) {
    std::fprintf(stderr, "scriptc: %s\n", error.c_str());
    return 1;
  }
  // Opened only after the compile succeeded, so a script with errors leaves an existing output
  // file untouched.
  std::ofstream out(argv[first + 1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  // A failed open also leaves the stream in a failed state, so it is reported here.
  if (!out) {
    std::fprintf(stderr, "scriptc: cannot write %s\n", argv[first + 1]);
    return 1;
  }
  return 0;
}
