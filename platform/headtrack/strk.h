// The head-tracker platform (namespace strk): what the head-tracker
// component needs of the operating system to find and talk to the client
// libraries of the two tracker programs, shaped like the system calls it
// stands in for.
//
// Registry reads: keys under the current user, read from a small key/value
// file (none by default: every key is absent):
//
//   # a comment
//   [Software\FreeTrack\FreeTrackClient]
//   Path=/opt/tracker/
//
// Key paths compare ignoring the case of ASCII letters, value names too. A
// value's data is its text after "=" up to the end of the line, without a
// terminating NUL (as a string value stored without one).
//
// Libraries: LoadLibrary, FindExport and FreeLibrary over in-process fake
// libraries that a test registers under a path ("\" and "/" alike). No
// tracker program exists for this platform: without a registered fake
// every load fails. Two fakes are provided: a FreeTrack client ("FTGetData"
// filling the 92-byte record, "FTReportName", the optional
// "FTGetDllVersion" and "FTProvider") and a TrackIR client (the twelve
// "NP_" exports, the signature texts, scrambled 68-byte data blocks). Each
// records its calls.
//
// Not thread-safe: the game's update thread (and the test's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace strk {

// --- Registry -----------------------------------------------------------------------

// The key/value file the reads use; empty: none (every key absent).
void SetRegistryFile(const std::string& path);

struct RegistryKey;
// Opens a key under the current user for reading; null when it is absent.
RegistryKey* OpenKey(const char* path);
// With data null: the value's size in bytes in *size. Otherwise copies at
// most *size bytes of the value into data and sets *size to the bytes
// copied. False when the value is absent or the buffer is too small.
bool QueryValue(RegistryKey* key, const char* name, char* data, uint32_t* size);
void CloseKey(RegistryKey* key);

// --- Libraries ----------------------------------------------------------------------

struct Library;
// Null when nothing is registered under the path or the fake refuses.
Library* LoadLibrary(const char* path);
// Null for an export the library does not have.
void* FindExport(Library* library, const char* name);
void FreeLibrary(Library* library);
// Libraries loaded and not yet freed.
uint32_t LoadedLibraryCount();

// --- What the tracker programs and their users share -----------------------------------

// The title number passed to "FTReportName" and the program profile number
// passed to "NP_RegisterProgramProfileID".
constexpr int32_t kTitleNumber = 4711;
constexpr uint16_t kProfileNumber = 4711;
// The two texts "NP_GetSignature" writes (200 bytes each): the first is
// compared with kSignatureFirst, the second with kSignatureSecond.
extern const char kSignatureFirst[];   // 106 characters
extern const char kSignatureSecond[];  // 98 characters
constexpr size_t kSignatureFirstLength = 106;
constexpr size_t kSignatureSecondLength = 98;
// The key of the data blocks' scrambling; scrambling and unscrambling are
// the same operation.
extern const uint8_t kDataKey[8];
void Unscramble(uint8_t* block, size_t size);

// The FreeTrack data record (92 bytes).
struct FreeTrackRecord {
  int32_t dataId;        // 0
  int32_t cameraWidth;   // 4
  int32_t cameraHeight;  // 8
  float yaw;             // 12
  float pitch;           // 16
  float roll;            // 20
  float x;               // 24
  float y;               // 28
  float z;               // 32
  float rawValues[6];    // 36
  float points[8];       // 60
};
static_assert(sizeof(FreeTrackRecord) == 92);

// The TrackIR data block (68 bytes, unscrambled).
struct TrackIRBlock {
  uint16_t status;     // 0
  uint16_t signature;  // 2
  uint32_t unused;     // 4
  float roll;          // 8
  float pitch;         // 12
  float yaw;           // 16
  float x;             // 20
  float y;             // 24
  float z;             // 28
  float reserved[9];   // 32
};
static_assert(sizeof(TrackIRBlock) == 68);

// --- Fakes (tests) --------------------------------------------------------------------

struct FakeFreeTrack {
  bool refuseLoad = false;      // LoadLibrary fails
  bool optionalExports = true;  // "FTGetDllVersion" and "FTProvider"
  std::set<std::string> missing;
  bool delivering = true;  // "FTGetData" answers true and fills the record
  FreeTrackRecord record{};
  std::vector<std::string> calls;  // "FTGetData", "FTReportName <n>", ...
};

struct FakeTrackIR {
  bool refuseLoad = false;
  std::set<std::string> missing;
  std::string first = kSignatureFirst;
  std::string second = kSignatureSecond;
  int32_t dataResult = 0;          // "NP_GetData"'s result; non-zero fails
  TrackIRBlock block{};            // scrambled on the way out
  std::vector<std::string> calls;  // "NP_RequestData 119", "NP_RegisterWindowHandle", ...
};

// Registers the fake under the path (a fresh state) and answers it; the
// state lives until ClearFakes.
FakeFreeTrack* RegisterFreeTrackFake(const std::string& path);
FakeTrackIR* RegisterTrackIRFake(const std::string& path);
// Removes every fake (loaded libraries stay valid handles that find
// nothing) and forgets the registry file.
void ClearFakes();

}  // namespace strk
