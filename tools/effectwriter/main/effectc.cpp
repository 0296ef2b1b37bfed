// effectc <archive> <images.cpp> <description.xml>...: builds every effect
// of the descriptions into the effects archive (one "deflat" image per
// effect, in order) and into a C++ source that compiles the same images
// into the program.
// effectc --seeds <folder> <description.xml>...: writes the corpus of the
// effect archive fuzzer, whose first byte chooses a raw chunk stream (0) or
// one to wrap in a "deflat" chunk (1): each effect's chunks (1), each image
// and the whole archive (0), and each image cut in half (0).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/effectwriter/effect_builder.h"
#include "tools/effectwriter/effect_xml.h"

namespace {

// Binary mode keeps 0x0A bytes from being widened to a line-end pair on platforms that translate
// text. A failed open also leaves the stream in a failed state, so the one result covers both
// opening and writing.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteImagesSource(const std::string& path,
                       const std::vector<std::pair<std::string, std::vector<uint8_t>>>& images) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path);
  out << "// Built by effectc from data/standin/effects (stand-in effects).\n"
         "#include \"src/core/o3dx/o3dx_builtin_images.h\"\n\n#include <cstring>\n\nnamespace {\n";
  for (size_t i = 0; i < images.size(); ++i) {
    // The arrays are named by index, since an effect's name need not be a valid C++ identifier;
    // the table further down ties each name to its array.
    out << "alignas(16) const uint8_t kImage" << i << "[] = {";
    for (size_t b = 0; b < images[i].second.size(); ++b) {
      // The break comes before bytes 0, 24, 48 and so on, so a 50-byte image takes rows of 24, 24
      // and 2.
      if (b % 24 == 0) out << "\n ";
      // Without the cast the stream would print a uint8_t as a character instead of a number.
      out << ' ' << static_cast<unsigned>(images[i].second[b]) << ',';
    }
    out << "\n};\n";
  }
  out << "const o3dxBuiltinImage kImages[] = {\n";
  for (size_t i = 0; i < images.size(); ++i) {
    out << "    {\"" << images[i].first << "\", kImage" << i << ", sizeof(kImage" << i << ")},\n";
  }
  // C++ has no zero-length arrays, so an empty list still gets one row. The count written below
  // stays 0, and the generated lookup therefore never reads that row.
  if (images.empty()) out << "    {\"\", nullptr, 0},\n";
  out << "};\n}  // namespace\n\n"
         "const o3dxBuiltinImage* o3dxBuiltinImages(uint32_t* count) {\n"
         "  *count = "
      << images.size()
      << ";\n  return kImages;\n}\n\n"
         "const o3dxBuiltinImage* o3dxFindBuiltinImage(const char* name) {\n"
         "  uint32_t count = 0;\n"
         "  const o3dxBuiltinImage* images = o3dxBuiltinImages(&count);\n"
         "  for (uint32_t i = 0; i < count; ++i) {\n"
         "    if (name != nullptr && std::strcmp(images[i].name, name) == 0) return &images[i];\n"
         "  }\n"
         "  return nullptr;\n"
         "}\n";
  return static_cast<bool>(out);
}

// Returns 2 for wrong usage, 1 for a failure and 0 for success. Outputs are written only after
// every effect has been built, so a bad description leaves earlier output files as they were.
int Run(int argc, char** argv) {
  const bool seeds = argc >= 2 && std::string(argv[1]) == "--seeds";
  // Both forms use argv[1] and argv[2] for themselves, so descriptions start at 3. With argc
  // exactly 3 the loops do nothing and the outputs hold no effects.
  const int first = 3;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: effectc <archive> <images.cpp> <description.xml>...\n"
                 "       effectc --seeds <folder> <description.xml>...\n");
    return 2;
  }
  std::vector<effectwriter::EffectDescription> descriptions;
  std::string error;
  for (int i = first; i < argc; ++i) {
    if (!effectwriter::ReadEffectXmlFile(argv[i], &descriptions, &error)) {
      std::fprintf(stderr, "effectc: %s\n", error.c_str());
      return 1;
    }
  }
  effectwriter::GlobalRegisters registers;
  // All descriptions are added before the first BuildEffect call, so each effect is built against
  // the same complete set; adding them inside the build loop would give earlier effects a partial
  // one.
  for (const auto& description : descriptions) registers.Add(description);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<uint8_t> archive;
  for (const auto& description : descriptions) {
    effectwriter::BuiltEffect built;
    if (!effectwriter::BuildEffect(description, registers, &built, &error)) {
      std::fprintf(stderr, "effectc: effect %s: %s\n", description.name.c_str(), error.c_str());
      return 1;
    }
    std::vector<uint8_t> image = built.Image();
    if (image.empty()) {
      std::fprintf(stderr, "effectc: effect %s: compression failed\n", description.name.c_str());
      return 1;
    }
    // The bytes are copied into the archive before the image is moved into the list below; after
    // the move the vector could no longer be relied on to hold them.
    archive.insert(archive.end(), image.begin(), image.end());
    chunks.push_back(built.Chunks());
    images.emplace_back(description.name, std::move(image));
  }
  if (seeds) {
    const std::string folder = argv[2];
    auto prefixed = [](uint8_t mode, const std::vector<uint8_t>& bytes, size_t count) {
      // Fills all count + 1 bytes with the mode, then overwrites from index 1, which leaves the
      // mode in byte 0. The count is separate from the vector's size so that a caller can take
      // just the front of it.
      std::vector<uint8_t> out(count + 1, mode);
      if (count > 0) std::memcpy(out.data() + 1, bytes.data(), count);
      return out;
    };
    bool ok = WriteFile(folder + "/archive", prefixed(0, archive, archive.size()));
    for (size_t i = 0; i < images.size(); ++i) {
      const std::string base = folder + "/" + images[i].first;
      // Once one write fails, the && skips all later ones.
      ok = ok && WriteFile(base + ".chunks", prefixed(1, chunks[i], chunks[i].size()));
      ok = ok && WriteFile(base + ".image", prefixed(0, images[i].second, images[i].second.size()));
      // Integer division: a 101-byte image gives 50 bytes here, 51 with the mode byte.
      ok = ok && WriteFile(base + ".cut", prefixed(0, images[i].second, images[i].second.size() / 2));
    }
    return ok ? 0 : 1;
  }
  if (!WriteFile(argv[1], archive) || !WriteImagesSource(argv[2], images)) {
    std::fprintf(stderr, "effectc: cannot write %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  // Run's descriptions, images and strings are destroyed when it returns, before the framework
  // shuts down.
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
