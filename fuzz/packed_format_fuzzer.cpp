// libFuzzer target for the packed resource file reader: the input is a main
// file (".ovl"). Whatever it holds, the reader answers a message or tables
// whose every lookup stays inside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/core/file/packed_file.h"
#include "src/core/memory/early_setup.h"

namespace {

// Answers from the key alone, so no registered types are needed. Even keys match and odd ones are
// refused, which lets one input hold both matched and unmatched types.
class AnyTypeResolver : public PackedTypeResolver {
 public:
  bool Match(uint32_t key, const oStringA&, const oStringA&, const oStringA& tag, uint16_t,
             PackedTypeMatch& out) override {
    if ((key & 1) != 0) return false;
    // Adding 2 keeps the pointer from being null for key 0. No object lies at that address, so it
    // may be compared but not read through.
    out.type = reinterpret_cast<const void*>(static_cast<uintptr_t>(key) + 2);
    out.tagHash = HashStringNoCase(tag.Text());
    out.tag = tag;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is read twice, each time into a fresh file object: first with default settings,
  // then with needed strings only and a root folder.
  for (int option = 0; option < 2; ++option) {
    PackedFileSettings settings;
    settings.neededStringsOnly = option == 1;
    if (option == 1) settings.rootFolder = "Root";
    PackedResourceFile file(oStringA("Base\\Items\\Data"));
    oStringA message;
    if (!file.ReadMainFile(data, size, settings, 18, message)) {
      // A refusal has to say why. The loop then goes on, so the second settings still get their
      // turn.
      if (message.IsEmpty()) std::abort();
      continue;
    }
    AnyTypeResolver resolver;
    file.MatchTypes(resolver);
    const ResourceFileHeader& h = file.Header();
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      (void)std::strlen(file.ItemName(i));
      const oStringA full = file.ItemFullName(i);
      const uint32_t hash = file.Items()[i].nameHash;
      const uint32_t found = file.FindItemByHashes(hash ^ 0x5A, hash);
      // An answer equal to itemCount is let through as "not found"; only a larger one aborts.
      // Streams differ: they have kPackedNoStream for that.
      if (found > h.itemCount) std::abort();
      if (file.FindItemByName(file.ItemName(i), file.TypeMatch(file.Items()[i].typeIndex)) > h.itemCount) {
        std::abort();
      }
      oStringA path;
      uint32_t value = 0;
      // Every auxiliary name is asked of every item, so pairs that do not belong together are
      // tried too.
      for (const ResourceAuxRecord& a : file.AuxRecords()) {
        file.AuxiliaryFile(i, file.String(a.nameOffset), settings, &path, &value);
      }
    }
    for (uint32_t s = 0; s < h.streamCount; ++s) {
      const uint32_t found = file.FindStream(oStringA(file.StreamName(s)));
      if (found != kPackedNoStream && found >= h.streamCount) std::abort();
      const ResourceStreamRecord& r = file.Streams()[s];
      const int32_t byAddress = file.StreamOfFileAddress(r.lowAddress);
      // The cast keeps the comparison signed. With three streams, 0 to 2 and negative answers pass
      // and 3 aborts; compared unsigned, -1 would look huge and abort.
      if (byAddress >= static_cast<int32_t>(h.streamCount)) std::abort();
      uint32_t stream = 0;
      uint32_t local = 0;
      if (file.StreamOfGlobalBlock(r.firstBlock, &stream, &local) && stream >= h.streamCount) std::abort();
      (void)file.StreamFileName(s, settings);
      oStringA figure;
      (void)file.CheckProcessorType(s, figure);
      uint32_t mainMemory = 0;
      uint32_t second = 0;
      PackedLoadedStream loaded;
      file.StreamMemory(s, true, &loaded, &loaded, &mainMemory, &second);
    }
    for (uint32_t d = 0; d < h.dependencyCount; ++d) {
      oStringA path;
      file.DependencyPath(d, settings, &path);
    }
    (void)file.MainFileName(settings);
    (void)file.DebugFileName(settings);
  }
  return 0;
}
