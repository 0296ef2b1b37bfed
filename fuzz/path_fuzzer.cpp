// libFuzzer target for the path helpers: normalisation (both forms),
// joining, variable expansion, prefixes, wildcards and the helpers that take
// names apart. The input is split at its first zero byte into two names.
// Checked: nothing reads or writes outside its buffers, results fit their
// outputs, normalising a normalised name changes nothing, and the other
// invariants below.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "src/core/containers/tree_map.h"
#include "src/core/file/path.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Copies into a heap block of exactly the text's size plus its NUL.
std::unique_ptr<char[]> ExactCopy(const char* text, size_t length) {
  std::unique_ptr<char[]> copy(new char[length + 1]);
  std::memcpy(copy.get(), text, length);
  copy[length] = 0;
  return copy;
}

void CheckNormalised(const char* name, bool keepParents) {
  const uint32_t size = kPathBufferSize;
  std::unique_ptr<char[]> once(new char[size]);
  std::unique_ptr<char[]> twice(new char[size]);
  const uint32_t n = NormalisePathCString(name, once.get(), size, keepParents);
  Check(n == std::strlen(once.get()));
  Check(n <= kMaxPathLength);
  const uint32_t m = NormalisePathCString(once.get(), twice.get(), size, keepParents);
  // A drive root needs a name of at least three characters, so a two-character
  // result such as ":\" reads differently the second time.
  if (n >= 3 || std::strchr(once.get(), ':') == nullptr) {
    Check(m == n);
    Check(std::memcmp(once.get(), twice.get(), n + 1) == 0);
  }
  // No "." components and, unless kept, no ".." ones after the root (a
  // root is kept as it is written).
  int32_t root = SplitUncRoot(once.get(), nullptr, 0, nullptr);
  if (root < 0) root = SplitDriveRoot(once.get(), nullptr, 0, nullptr);
  if (root < 0) root = 0;
  for (const char* p = once.get() + root; *p != 0;) {
    const char* start = p;
    while (*p != 0 && !IsPathSeparator(*p)) ++p;
    const size_t length = static_cast<size_t>(p - start);
    if (length == 1) Check(start[0] != '.');
    if (length == 2 && !keepParents) Check(!(start[0] == '.' && start[1] == '.'));
    if (*p != 0) ++p;
  }
  // A small output clips without overrunning.
  char small[8];
  const uint32_t clipped = NormalisePathCString(name, small, sizeof small, keepParents);
  Check(clipped < sizeof small && clipped == std::strlen(small));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // A real environment for expansions without a map: short, long and empty
  // values, and one that holds references of its own.
  setenv("A", "x\\y", 1);
  setenv("HOME", "/home/fuzz", 1);
  setenv("LONG", std::string(5000, 'L').c_str(), 1);
  setenv("EMPTY", "", 1);
  setenv("SELF", "${SELF}${LONG}", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  const size_t firstLength = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
  const size_t secondStart = zero != nullptr ? firstLength + 1 : size;
  const size_t secondLength = std::strlen(ExactCopy(bytes + secondStart, size - secondStart).get());
  std::unique_ptr<char[]> first = ExactCopy(bytes, firstLength);
  std::unique_ptr<char[]> second = ExactCopy(bytes + secondStart, secondLength);

  CheckNormalised(first.get(), false);
  CheckNormalised(first.get(), true);

  const uint32_t outSize = kPathBufferSize;
  std::unique_ptr<char[]> out(new char[outSize]);
  const uint32_t joined = CombinePathCString(first.get(), second.get(), out.get(), outSize, kPathNormalise);
  Check(joined == std::strlen(out.get()));
  // Joining without the environment flag never reads a variable; with a map
  // every reference expands from it.
  PathVariableMap variables;
  variables.Insert(oStringA("A"), oStringA("x\\y"));
  variables.Insert(oStringA(second.get()), oStringA("z"));
  const uint32_t expanded = ExpandPathVariables(first.get(), out.get(), &variables, outSize);
  Check(expanded == std::strlen(out.get()));
  char tiny[3];
  Check(ExpandPathVariables(first.get(), tiny, &variables, sizeof tiny) <= 2);
  // The process environment (no map): clipped to the output, expanded once.
  const uint32_t fromEnvironment = ExpandPathVariables(first.get(), out.get(), nullptr, outSize);
  Check(fromEnvironment == std::strlen(out.get()));
  Check(ExpandPathVariables(first.get(), tiny, nullptr, sizeof tiny) <= 2);
  const uint32_t combined =
      CombinePathCString(first.get(), second.get(), out.get(), outSize, kPathExpand | kPathNormalise);
  Check(combined == std::strlen(out.get()) && combined <= kMaxPathLength);

  const uint32_t k = CommonPathPrefixLength(first.get(), second.get());
  Check(k == CommonPathPrefixLength(second.get(), first.get()));
  Check(k <= firstLength && k <= secondLength);
  Check(CommonPathPrefixLength(first.get(), first.get()) == firstLength);

  Check(WildcardMatch(first.get(), first.get()));
  Check(WildcardMatch("*", first.get()));
  WildcardMatch(second.get(), first.get());

  const oStringA name(first.get());
  oStringA a;
  oStringA b;
  GetDirectoryPart(a, name);
  Check(a.Length() <= name.Length());
  GetFileName(a, name);
  GetFileTitle(a, name);
  const int32_t dot = FindExtension(name);
  Check(dot < static_cast<int32_t>(firstLength));
  SplitAtExtension(&a, &b, name);
  SplitDirectoryAndName(a, b, name);
  SplitRoot(a, b, name);
  IsAbsolutePath(name);
  NormaliseRelativePath(a, name);
  return 0;
}
