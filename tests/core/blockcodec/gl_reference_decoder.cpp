#include "gl_reference_decoder.h"

#ifdef ENGINE_HAVE_GL_REFERENCE
#include <cstdlib>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace blockcodec_test {

#ifdef ENGINE_HAVE_GL_REFERENCE
namespace {

GLenum GlFormat(uint32_t format) {
  switch (format) {
    case 71:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case 72:
      return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
    case 74:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case 75:
      return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
    case 77:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case 78:
      return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
    case 80:
      return GL_COMPRESSED_RED_RGTC1;
    case 81:
      return GL_COMPRESSED_SIGNED_RED_RGTC1;
    case 83:
      return GL_COMPRESSED_RG_RGTC2;
    case 84:
      return GL_COMPRESSED_SIGNED_RG_RGTC2;
    case 95:
      return GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
    case 96:
      return GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT;
    case 98:
      return GL_COMPRESSED_RGBA_BPTC_UNORM;
    case 99:
      return GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM;
    default:
      return 0;
  }
}

}  // namespace

bool GlReferenceDecoder::Start(std::string* whyNot) {
#if defined(__SANITIZE_THREAD__)
  // The software renderer's own worker threads are not instrumented and
  // trip the thread sanitizer when the machine is busy: decode on this
  // thread there.
  setenv("LP_NUM_THREADS", "0", 1);
#endif
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getDisplay == nullptr) return *whyNot = "no eglGetPlatformDisplayEXT", false;
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    return *whyNot = "EGL does not start", false;
  eglBindAPI(EGL_OPENGL_API);
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    return *whyNot = "no OpenGL context", false;
  }
  renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return true;
}

bool GlReferenceDecoder::Upload(uint32_t format, const void* blocks, size_t size, uint32_t width, uint32_t height) {
  const GLenum gl = GlFormat(format);
  if (gl == 0) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, gl, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         static_cast<GLsizei>(size), blocks);
  return glGetError() == GL_NO_ERROR;
}

std::vector<uint8_t> GlReferenceDecoder::DecodeBytes(uint32_t format, const void* blocks, size_t size, uint32_t width,
                                                     uint32_t height) {
  if (!Upload(format, blocks, size, width, height)) return {};
  std::vector<uint8_t> out(size_t{width} * height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return glGetError() == GL_NO_ERROR ? out : std::vector<uint8_t>();
}

std::vector<float> GlReferenceDecoder::DecodeFloats(uint32_t format, const void* blocks, size_t size, uint32_t width,
                                                    uint32_t height) {
  if (!Upload(format, blocks, size, width, height)) return {};
  std::vector<float> out(size_t{width} * height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  return glGetError() == GL_NO_ERROR ? out : std::vector<float>();
}

GlReferenceDecoder* GlReferenceDecoder::Get(std::string* whyNot) {
  static std::string reason;
  static GlReferenceDecoder* decoder = [] {
    auto* d = new GlReferenceDecoder();
    if (!d->Start(&reason)) {
      delete d;
      return static_cast<GlReferenceDecoder*>(nullptr);
    }
    return d;
  }();
  if (decoder == nullptr && whyNot != nullptr) *whyNot = reason;
  return decoder;
}

#else

GlReferenceDecoder* GlReferenceDecoder::Get(std::string* whyNot) {
  if (whyNot != nullptr) *whyNot = "built without EGL and OpenGL";
  return nullptr;
}
bool GlReferenceDecoder::Start(std::string*) { return false; }
bool GlReferenceDecoder::Upload(uint32_t, const void*, size_t, uint32_t, uint32_t) { return false; }
std::vector<uint8_t> GlReferenceDecoder::DecodeBytes(uint32_t, const void*, size_t, uint32_t, uint32_t) { return {}; }
std::vector<float> GlReferenceDecoder::DecodeFloats(uint32_t, const void*, size_t, uint32_t, uint32_t) { return {}; }

#endif

}  // namespace blockcodec_test
