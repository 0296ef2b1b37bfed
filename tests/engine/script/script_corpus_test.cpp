// Differential runs: every script of the corpus runs through the reference
// interpreter's command line and through our runner (normally, with a whole
// collection at every check, and with the smallest incremental step at every
// check); the outputs must match, except the line pairs
// a script declares with "--@ours" and "--@reference".
#include <gtest/gtest.h>

#include <stdlib.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/scriptc/chunk_writer.h"

namespace {

struct RunResult {
  std::string output;
  int exitCode = -1;
};

RunResult RunCommand(const std::string& command) {
  RunResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, n);
  }
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

bool ReferenceAvailable() { return RunCommand("lua5.1 -e 'io.write(1)'").output == "1"; }

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(SCRIPT_CORPUS_DIR)) {
    if (entry.path().extension() == ".lua") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The reference's output with the declared differences replaced by ours.
std::vector<std::string> ExpectedLines(const std::string& file, const std::string& reference) {
  std::ifstream in(file);
  std::string line;
  std::vector<std::pair<std::string, std::string>> pairs;  // reference -> ours
  std::string ours;
  while (std::getline(in, line)) {
    if (line.rfind("--@ours ", 0) == 0) {
      ours = line.substr(8);
    } else if (line.rfind("--@reference ", 0) == 0) {
      pairs.emplace_back(line.substr(13), ours);
    }
  }
  std::vector<std::string> lines = SplitLines(reference);
  for (std::string& l : lines) {
    for (const auto& [from, to] : pairs) {
      if (l == from) {
        l = to;
      }
    }
  }
  return lines;
}

}  // namespace

class ScriptCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCorpus, OutputMatchesTheReference) {
  if (!ReferenceAvailable()) {
    GTEST_SKIP() << "lua5.1 is not installed (scripts/setup installs it)";
  }
  const std::string& file = GetParam();
  // Run from the corpus folder so chunk names are short in both.
  std::string name = std::filesystem::path(file).filename().string();
  std::string cd = std::string("cd '") + SCRIPT_CORPUS_DIR + "' && ";
  RunResult reference = RunCommand(cd + "lua5.1 '" + name + "'");
  ASSERT_EQ(reference.exitCode, 0) << reference.output;
  std::vector<std::string> expected = ExpectedLines(file, reference.output);
  for (const char* mode : {"", "--stress ", "--interleave "}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    RunResult ours = RunCommand(cd + SCRIPT_RUNNER_PATH + " " + mode + "'" + name + "'");
    EXPECT_EQ(ours.exitCode, 0) << ours.output;
    std::vector<std::string> got = SplitLines(ours.output);
    EXPECT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
      EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    }
  }
}

// Error positions and the names of locals and upvalues differ: a
// precompiled function has an empty chunk name, no line numbers (so error()
// adds no position) and no variable names.
std::string WithoutPositions(const std::string& text) {
  static const std::regex position(R"((\[string "[^"]*"\]|[A-Za-z0-9_./-]+):-?[0-9]+: ?)");
  static const std::regex variable(R"((local|upvalue) '[^']*' \(([^)]*)\))");
  return std::regex_replace(std::regex_replace(text, position, ""), variable, "$2");
}

TEST_P(ScriptCorpus, PrecompiledRunsLikeSource) {
  const std::string& file = GetParam();
  std::string name = std::filesystem::path(file).filename().string();
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> chunk;
  std::string error;
  ASSERT_TRUE(
      ScriptCompileChunk(text.data(), text.size(), ("@" + name).c_str(), ScriptChunkOptions{true}, &chunk, &error))
      << error;
  std::string folder = (std::filesystem::temp_directory_path() / "script_chunk_XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::string compiled = folder + "/" + name + "c";
  {
    std::ofstream out(compiled, std::ios::binary);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
  std::string cd = std::string("cd '") + SCRIPT_CORPUS_DIR + "' && ";
  RunResult source = RunCommand(cd + SCRIPT_RUNNER_PATH + " '" + name + "'");
  RunResult precompiled = RunCommand(cd + SCRIPT_RUNNER_PATH + " '" + compiled + "'");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(precompiled.exitCode, source.exitCode);
  std::vector<std::string> want = SplitLines(WithoutPositions(source.output));
  std::vector<std::string> got = SplitLines(WithoutPositions(precompiled.output));
  EXPECT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
}

static std::string ScriptName(const ::testing::TestParamInfo<std::string>& info) {
  return std::filesystem::path(info.param).stem().string();
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScriptCorpus, ::testing::ValuesIn(CorpusFiles()), ScriptName);
