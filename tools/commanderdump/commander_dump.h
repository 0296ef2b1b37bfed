// The text form of a commander document for commanderdump: the record's
// fields, the decoded save blob (frame key, rotation rows, origin, docked
// bytes), the current ship's record, then the save upload's fields and the
// ship state text as the client would send them back. With the stand-in
// commander store, each of its commanders' documents in turn, under a
// "commander <id>" line, and the ship state text the client last uploaded.
#pragma once

#include <cstdint>
#include <string>

// Cargo lines of the dumped ship may hold at most this many units.
constexpr uint32_t kDumpCargoUnitLimit = 1u << 20;

// False, with the load failures in *error, when the document does not load
// (a document without a save is dumped, marked so).
bool DumpCommanderDocument(const std::string& text, std::string* out, std::string* error);

// Every commander of a stand-in commander store file; false when the file
// is not a store or a document does not load.
bool DumpCommanderStore(const std::string& path, std::string* out, std::string* error);
