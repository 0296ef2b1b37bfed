// The standalone main of a fuzz target built without libFuzzer: it runs the
// target's one-input function over the empty input (libFuzzer's first
// input too) and then over every file named on the command line, a folder
// standing for the files in it (in name order; a folder that does not exist
// holds none). A finding stops the program as it would stop the fuzzer;
// otherwise it says how many inputs it replayed and exits 0.
//
// Every target links it in builds without ENGINE_FUZZ, so that any
// compiler keeps the targets building and their seeds replayed in CTest.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The files an argument names, in name order.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& argument) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (std::filesystem::is_directory(argument, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else if (std::filesystem::exists(argument, error)) {
    files.push_back(argument);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  // The empty input from a block of its own, so that a read past it is a
  // read past a block.
  std::vector<uint8_t> empty(1);
  LLVMFuzzerTestOneInput(empty.data(), 0);
  uint32_t replayed = 1;
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& file : InputsOf(argv[i])) {
      std::vector<uint8_t> bytes;
      if (!ReadFile(file, bytes)) {
        std::fprintf(stderr, "%s: cannot be read\n", file.string().c_str());
        return 1;
      }
      // Exactly the input's bytes in their own block.
      std::vector<uint8_t> input(bytes.begin(), bytes.end());
      LLVMFuzzerTestOneInput(input.empty() ? empty.data() : input.data(), input.size());
      ++replayed;
    }
  }
  std::printf("%s: replayed %u inputs\n", argc > 0 ? argv[0] : "replay", replayed);
  return 0;
}
