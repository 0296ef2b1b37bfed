/*
 * Formats each particle message into one shared store, created on first use and never deleted,
 * which TakeParticlesLogLines empties.
 */
#include "engine/particles/particles_log.h"

#include <cstdarg>

#include "src/core/diagnostics/kept_log_lines.h"

namespace {

KeptLogLines& ParticleLines() {
  static KeptLogLines* lines = new KeptLogLines();
  return *lines;
}

}  // namespace

void ParticlesLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ParticleLines().WriteFormatted(format, args);
  va_end(args);
}

std::vector<std::string> TakeParticlesLogLines() { return ParticleLines().Take(); }
