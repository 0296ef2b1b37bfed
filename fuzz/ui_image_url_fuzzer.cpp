// libFuzzer target for the image names and URLs movies ask the UI kit's
// image creator for: the input is the name (up to its first NUL). Without
// a texture scope no name gives an image; an "img://" URL that names no
// resource ("Res:" in any case) goes to the UI services with exactly the
// text after "img://", and nothing else reaches them. The number
// formatter, as those services, hands the text after the first ':' to the
// resolver registered under the scheme before it (any case) and to no other;
// the streamed registry without groups resolves nothing.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   cmake --build build-fuzz --target ui_image_url_fuzzer &&
//   build-fuzz/fuzz/ui_image_url_fuzzer -max_total_time=30
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ui/ui_image_creator.h"
#include "engine/ui/ui_image_urls.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_services.h"
#include "src/core/memory/early_setup.h"
#include "src/core/resource/resource_ref.h"

namespace {

class RecordingServices final : public IUIServices {
 public:
  void PostProcessTranslation(oStringW*) override {}
  void FormatParameter(const oStringW&, const oStringW*, uint32_t, oStringW*) override {}
  bool HandleWordWrapping(sui::LineFormatDesc*) override { return false; }
  o3dTexture* ImageUrlTexture(const char* location) override {
    ++calls;
    asked = location != nullptr ? location : "(null)";
    return nullptr;
  }
  int calls = 0;
  std::string asked;
};

class RecordingResolver final : public IUIImageResolver {
 public:
  o3dTexture* ResolveImage(std::string_view rest) override {
    ++calls;
    asked = std::string(rest);
    return nullptr;
  }
  int calls = 0;
  std::string asked;
};

bool StartsNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Exactly the name's bytes and its NUL, so that the address sanitizer
  // sees any read past them.
  const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  char* name = static_cast<char*>(std::malloc(length + 1));
  if (name == nullptr) return 0;
  std::memcpy(name, data, length);
  name[length] = '\0';
  const std::string text(name, length);

  RecordingServices services;
  UIImageCreator creator(nullptr, [&services] { return static_cast<IUIServices*>(&services); });
  if (creator.LoadProtocolImage(name) != nullptr) std::abort();
  const bool served = StartsNoCase(text, "img://") && !StartsNoCase(text.substr(6), "Res:");
  if (served != (services.calls == 1) || services.calls > 1) std::abort();
  if (served && services.asked != text.substr(6)) std::abort();
  if (creator.LoadImageFile(name) != nullptr || services.calls > 1) std::abort();

  // Without services every URL gives no image.
  UIImageCreator alone(nullptr);
  if (alone.LoadProtocolImage(name) != nullptr || alone.LoadImageFile(name) != nullptr) std::abort();

  // The formatter's scheme resolvers.
  UINumberFormatter formatter;
  RecordingResolver streamedResolver;
  RecordingResolver otherResolver;
  formatter.RegisterImageResolver(&streamedResolver, oStringA("streamed"));
  formatter.RegisterImageResolver(&otherResolver, oStringA("other"));
  if (formatter.ImageUrlTexture(name) != nullptr) std::abort();
  const size_t colon = text.find(':');
  const std::string scheme = colon != std::string::npos ? text.substr(0, colon) : std::string();
  const bool toStreamed = colon != std::string::npos && strcasecmp(scheme.c_str(), "streamed") == 0;
  const bool toOther = colon != std::string::npos && strcasecmp(scheme.c_str(), "other") == 0;
  if (streamedResolver.calls != (toStreamed ? 1 : 0) || otherResolver.calls != (toOther ? 1 : 0)) std::abort();
  if (toStreamed && streamedResolver.asked != text.substr(colon + 1)) std::abort();
  formatter.UnregisterImageResolver(&streamedResolver);
  UIStreamedImageRegistry registry(&formatter);
  if (registry.ResolveResource(text) != nullptr || formatter.ImageUrlTexture(name) != nullptr) std::abort();
  std::free(name);
  return 0;
}
