#include "platform/headtrack/strk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace strk {

const char kSignatureFirst[] =
    "StandIn head tracker interface: the tracking programs of this platform identify themselves with this text.";
const char kSignatureSecond[] =
    "StandIn head tracker interface, second part: this text must follow the first one in its signature.";
static_assert(sizeof(kSignatureFirst) == kSignatureFirstLength + 1);
static_assert(sizeof(kSignatureSecond) == kSignatureSecondLength + 1);

const uint8_t kDataKey[8] = {0x5A, 0xC3, 0x17, 0x8E, 0x21, 0xF4, 0x6B, 0x90};

void Unscramble(uint8_t* block, size_t size) {
  for (size_t i = 0; i < size; ++i) block[i] ^= static_cast<uint8_t>(kDataKey[i % 8] + 7 * (i / 8));
}

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "\" and "/" alike, case kept (file systems here are case-sensitive).
std::string NormalPath(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

struct State {
  std::string registryFile;
  std::map<std::string, std::unique_ptr<FakeFreeTrack>> freeTrack;
  std::map<std::string, std::unique_ptr<FakeTrackIR>> trackIR;
  uint32_t loaded = 0;
};

State& S() {
  static State state;
  return state;
}

// The fake whose library is loaded (the exports are plain functions, so
// each kind answers through its current state).
FakeFreeTrack* gFreeTrack = nullptr;
FakeTrackIR* gTrackIR = nullptr;

// --- The FreeTrack fake's exports ---

bool FTGetData(FreeTrackRecord* record) {
  if (gFreeTrack == nullptr) return false;
  gFreeTrack->calls.push_back("FTGetData");
  if (!gFreeTrack->delivering) return false;
  *record = gFreeTrack->record;
  return true;
}
void FTReportName(int32_t title) {
  if (gFreeTrack != nullptr) gFreeTrack->calls.push_back("FTReportName " + std::to_string(title));
}
const char* FTGetDllVersion() {
  if (gFreeTrack != nullptr) gFreeTrack->calls.push_back("FTGetDllVersion");
  return "1.0";
}
const char* FTProvider() {
  if (gFreeTrack != nullptr) gFreeTrack->calls.push_back("FTProvider");
  return "StandIn";
}

// --- The TrackIR fake's exports ---

int32_t Record(const std::string& call) {
  if (gTrackIR != nullptr) gTrackIR->calls.push_back(call);
  return 0;
}
int32_t NP_GetSignature(char* buffer) {
  Record("NP_GetSignature");
  std::memset(buffer, 0, 400);
  if (gTrackIR == nullptr) return 1;
  std::strncpy(buffer, gTrackIR->first.c_str(), 199);
  std::strncpy(buffer + 200, gTrackIR->second.c_str(), 199);
  return 0;
}
int32_t NP_RegisterWindowHandle(void* window) {
  return Record(window != nullptr ? "NP_RegisterWindowHandle" : "NP_RegisterWindowHandle null");
}
int32_t NP_UnregisterWindowHandle() { return Record("NP_UnregisterWindowHandle"); }
int32_t NP_RegisterProgramProfileID(uint16_t id) { return Record("NP_RegisterProgramProfileID " + std::to_string(id)); }
int32_t NP_QueryVersion(uint16_t* version) {
  if (version != nullptr) *version = 0x0400;
  return Record("NP_QueryVersion");
}
int32_t NP_RequestData(uint16_t mask) { return Record("NP_RequestData " + std::to_string(mask)); }
int32_t NP_GetData(void* block) {
  Record("NP_GetData");
  if (gTrackIR == nullptr) return 1;
  if (gTrackIR->dataResult != 0) return gTrackIR->dataResult;
  std::memcpy(block, &gTrackIR->block, sizeof(TrackIRBlock));
  Unscramble(static_cast<uint8_t*>(block), sizeof(TrackIRBlock));
  return 0;
}
int32_t NP_StartCursor() { return Record("NP_StartCursor"); }
int32_t NP_StopCursor() { return Record("NP_StopCursor"); }
int32_t NP_ReCenter() { return Record("NP_ReCenter"); }
int32_t NP_StartDataTransmission() { return Record("NP_StartDataTransmission"); }
int32_t NP_StopDataTransmission() { return Record("NP_StopDataTransmission"); }

void* FreeTrackExport(const std::string& name) {
  if (gFreeTrack == nullptr || gFreeTrack->missing.count(name) != 0) return nullptr;
  if (name == "FTGetData") return reinterpret_cast<void*>(&FTGetData);
  if (name == "FTReportName") return reinterpret_cast<void*>(&FTReportName);
  if (!gFreeTrack->optionalExports) return nullptr;
  if (name == "FTGetDllVersion") return reinterpret_cast<void*>(&FTGetDllVersion);
  if (name == "FTProvider") return reinterpret_cast<void*>(&FTProvider);
  return nullptr;
}

void* TrackIRExport(const std::string& name) {
  if (gTrackIR == nullptr || gTrackIR->missing.count(name) != 0) return nullptr;
  struct Entry {
    const char* name;
    void* function;
  };
  const Entry entries[] = {
      {"NP_GetSignature", reinterpret_cast<void*>(&NP_GetSignature)},
      {"NP_RegisterWindowHandle", reinterpret_cast<void*>(&NP_RegisterWindowHandle)},
      {"NP_UnregisterWindowHandle", reinterpret_cast<void*>(&NP_UnregisterWindowHandle)},
      {"NP_RegisterProgramProfileID", reinterpret_cast<void*>(&NP_RegisterProgramProfileID)},
      {"NP_QueryVersion", reinterpret_cast<void*>(&NP_QueryVersion)},
      {"NP_RequestData", reinterpret_cast<void*>(&NP_RequestData)},
      {"NP_GetData", reinterpret_cast<void*>(&NP_GetData)},
      {"NP_StartCursor", reinterpret_cast<void*>(&NP_StartCursor)},
      {"NP_StopCursor", reinterpret_cast<void*>(&NP_StopCursor)},
      {"NP_ReCenter", reinterpret_cast<void*>(&NP_ReCenter)},
      {"NP_StartDataTransmission", reinterpret_cast<void*>(&NP_StartDataTransmission)},
      {"NP_StopDataTransmission", reinterpret_cast<void*>(&NP_StopDataTransmission)},
  };
  for (const Entry& entry : entries) {
    if (name == entry.name) return entry.function;
  }
  return nullptr;
}

}  // namespace

// --- Registry -----------------------------------------------------------------------

struct RegistryKey {
  std::map<std::string, std::string> values;  // lower-case names
};

void SetRegistryFile(const std::string& path) { S().registryFile = path; }

RegistryKey* OpenKey(const char* path) {
  if (path == nullptr || S().registryFile.empty()) return nullptr;
  std::ifstream file(S().registryFile, std::ios::binary);
  if (!file) return nullptr;
  const std::string wanted = Lower(path);
  auto key = std::make_unique<RegistryKey>();
  bool found = false;
  bool inside = false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t end = line.find(']');
      inside = end != std::string::npos && Lower(line.substr(1, end - 1)) == wanted;
      found = found || inside;
      continue;
    }
    const size_t equals = line.find('=');
    if (inside && equals != std::string::npos) key->values[Lower(line.substr(0, equals))] = line.substr(equals + 1);
  }
  return found ? key.release() : nullptr;
}

bool QueryValue(RegistryKey* key, const char* name, char* data, uint32_t* size) {
  if (key == nullptr || name == nullptr || size == nullptr) return false;
  const auto it = key->values.find(Lower(name));
  if (it == key->values.end()) return false;
  const auto bytes = static_cast<uint32_t>(it->second.size());
  if (data == nullptr) {
    *size = bytes;
    return true;
  }
  if (*size < bytes) return false;
  std::memcpy(data, it->second.data(), bytes);
  *size = bytes;
  return true;
}

void CloseKey(RegistryKey* key) { delete key; }

// --- Libraries ----------------------------------------------------------------------

struct Library {
  FakeFreeTrack* freeTrack = nullptr;
  FakeTrackIR* trackIR = nullptr;
};

Library* LoadLibrary(const char* path) {
  if (path == nullptr) return nullptr;
  const std::string key = NormalPath(path);
  State& s = S();
  if (auto it = s.freeTrack.find(key); it != s.freeTrack.end()) {
    it->second->calls.push_back("load");
    if (it->second->refuseLoad) return nullptr;
    gFreeTrack = it->second.get();
    ++s.loaded;
    return new Library{gFreeTrack, nullptr};
  }
  if (auto it = s.trackIR.find(key); it != s.trackIR.end()) {
    it->second->calls.push_back("load");
    if (it->second->refuseLoad) return nullptr;
    gTrackIR = it->second.get();
    ++s.loaded;
    return new Library{nullptr, gTrackIR};
  }
  return nullptr;
}

void* FindExport(Library* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  if (library->freeTrack != nullptr && library->freeTrack == gFreeTrack) return FreeTrackExport(name);
  if (library->trackIR != nullptr && library->trackIR == gTrackIR) return TrackIRExport(name);
  return nullptr;
}

void FreeLibrary(Library* library) {
  if (library == nullptr) return;
  if (library->freeTrack != nullptr && library->freeTrack == gFreeTrack) gFreeTrack->calls.push_back("free");
  if (library->trackIR != nullptr && library->trackIR == gTrackIR) gTrackIR->calls.push_back("free");
  if (S().loaded > 0) --S().loaded;
  delete library;
}

uint32_t LoadedLibraryCount() { return S().loaded; }

FakeFreeTrack* RegisterFreeTrackFake(const std::string& path) {
  auto& slot = S().freeTrack[NormalPath(path)];
  slot = std::make_unique<FakeFreeTrack>();
  return slot.get();
}

FakeTrackIR* RegisterTrackIRFake(const std::string& path) {
  auto& slot = S().trackIR[NormalPath(path)];
  slot = std::make_unique<FakeTrackIR>();
  return slot.get();
}

void ClearFakes() {
  gFreeTrack = nullptr;
  gTrackIR = nullptr;
  S().freeTrack.clear();
  S().trackIR.clear();
  S().registryFile.clear();
}

}  // namespace strk
