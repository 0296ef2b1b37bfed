// The generator data's log line hook: the owner of the generator data (the
// component layer) installs the engine log at start-up; until then lines go
// to stderr. Lines may be written from any thread; installing belongs to
// start-up.
#pragma once

using GeneratorDataLogFunction = void (*)(const char* line);

void SetGeneratorDataLog(GeneratorDataLogFunction function);
void GeneratorDataLog(const char* line);
