/*
 * Tallies the systems met in a galaxy walk and turns the tallies into text. CountStar unpacks a
 * request and hands its values to CountValues, which raises several counters in one thread's
 * block, so a single system appears in several lists. Both formatters first copy the sums over the
 * blocks into a Sums and build their lines from that copy, sharing TotalLines, BinLine and
 * LevelLine. No lock is taken: the counters are relaxed atomics, so text made during a walk can
 * show sums that do not quite agree.
 */
#include "galaxy/sectors/galaxy_statistics.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "galaxy/sectors/system_request.h"
#include "src/core/platform/engine_assert.h"

const uint16_t GalaxyStatistics::kMassThresholds[8] = {0, 115, 204, 266, 358, 537, 4096, 0};
const float GalaxyStatistics::kExpectedFractions[8] = {0.0f,    0.9101f, 0.0629f, 0.0122f,
                                                       0.0073f, 0.0045f, 0.0029f, 0.00002719f};
const char* const GalaxyStatistics::kBinNames[8] = {"NullMass", "M-Y", "K", "G", "F", "A", "B", "O"};
// The position is the kind code, so an entry inserted or moved would relabel the counts. Positions
// 0 to 43 are the kinds that CountValues counts as stars.
const char* const GalaxyStatistics::kStarKindNames[kKindCodes] = {"O",
                                                                  "B",
                                                                  "A",
                                                                  "F",
                                                                  "G",
                                                                  "K",
                                                                  "M",
                                                                  "L",
                                                                  "T",
                                                                  "TTS",
                                                                  "AeBe",
                                                                  "Y",
                                                                  "W",
                                                                  "WN",
                                                                  "WNC",
                                                                  "WC",
                                                                  "WO",
                                                                  "CS",
                                                                  "C",
                                                                  "CN",
                                                                  "CJ",
                                                                  "CH",
                                                                  "CHd",
                                                                  "MS",
                                                                  "S",
                                                                  "D",
                                                                  "DA",
                                                                  "DAB",
                                                                  "DAO",
                                                                  "DAZ",
                                                                  "DAV",
                                                                  "DB",
                                                                  "DBZ",
                                                                  "DBV",
                                                                  "DO",
                                                                  "DOV",
                                                                  "DQ",
                                                                  "DC",
                                                                  "DCV",
                                                                  "DX",
                                                                  "N",
                                                                  "H",
                                                                  "SupermassiveBlackHole",
                                                                  "X",
                                                                  "Nebula",
                                                                  "RemnantNebula",
                                                                  "BigText",
                                                                  "NoSystem",
                                                                  "ERROR",
                                                                  ""};  // code 49 has no name of its own
// The position is the luminosity code; CountStar files a system without a star under 25,
// "NoSystem".
const char* const GalaxyStatistics::kLuminosityClassNames[kLuminosityCodes] = {
    "O",  "I",   "Ia0",  "Ia",  "Ib", "Iab", "II",  "IIa", "IIab", "IIb", "III", "IIIa",     "IIIab", "IIIb",
    "IV", "IVa", "IVab", "IVb", "V",  "Va",  "Vab", "Vb",  "Vz",   "VI",  "VII", "NoSystem", "ERROR"};

namespace {

// The load and the store are separate steps, so a second writer on the same block could lose
// counts: both may read 5 and both store 6.
void Add(std::atomic<uint64_t>& counter, uint64_t n) {
  // One writer per block: a plain read and write, atomic only so that readers
  // on other threads see whole values.
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

std::string Printf(const char* format, ...) O_PRINTF_FORMAT(1, 2);
std::string Printf(const char* format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (n < 0) return std::string();
  // A result as long as the buffer was cut, because the terminator needs a byte too: 255
  // characters fit, 256 do not.
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it is started again for the second pass.
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string Count(uint64_t n) { return Printf("%" PRIu64, n); }

// The figures of one formatting, summed once so that every line of it shows
// the same sums.
struct Sums {
  uint64_t c[GalaxyStatistics::kCounterCount];
  // Counts kinds 0 to 43 alone, so the shares leave out nebulae and systems without a star.
  double Total() const { return static_cast<double>(c[GalaxyStatistics::kStars]); }
};

// The lines both outputs share; `end` closes each line ("\n" in the file,
// nothing on screen).
void TotalLines(const Sums& s, const char* end, void (*emit)(void*, std::string), void* context) {
  using G = GalaxyStatistics;
  emit(context, Printf("Total Stars: %s%s", Count(s.c[G::kStars]).c_str(), end));
  // The sum is held in steps of 1/256, so a stored 384 prints as 1.5 in exponent form.
  emit(context, Printf("Total Mass: %e%s", static_cast<double>(s.c[G::kMassSum]) / 256.0, end));
  emit(context, end);
  emit(context, Printf("Total Nebula: %s%s", Count(s.c[G::kNebulae]).c_str(), end));
  emit(context, Printf("Total StellarRemnant Nebula: %s%s", Count(s.c[G::kRemnantNebulae]).c_str(), end));
  emit(context, Printf("Total NoSystem: %s%s", Count(s.c[G::kNoSystem]).c_str(), end));
  emit(context, Printf("Total BigText: %s%s", Count(s.c[G::kKind47]).c_str(), end));
  emit(context, Printf("Total seq_Count: %s%s", Count(s.c[G::kKind49]).c_str(), end));
  emit(context, end);
}

// With 200 stars, 150 of them in bin 1, the fraction is 0.75, the expected share 0.9101 and the
// difference -0.1601.
std::string BinLine(const Sums& s, uint32_t bin, const char* end) {
  using G = GalaxyStatistics;
  const uint64_t n = s.c[G::kMassBins + bin];
  // IEEE division: with no star counted the fraction is inf or nan.
  const double fraction = static_cast<double>(n) * (1.0 / s.Total());
  const double expected = G::kExpectedFractions[bin];
  return Printf("Bin [%s]: {%s / %s} : f(N) = %f ( %f ) diff { %f }%s", G::kBinNames[bin], Count(n).c_str(),
                Count(s.c[G::kStars]).c_str(), fraction, expected, fraction - expected, end);
}

// The rescaled figure halves the count once for each level below 7 and drops the remainder: 1000
// stars show as 1000 on level 7, 500 on level 6 and 7 on level 0.
std::string LevelLine(const Sums& s, uint32_t level, const char* end) {
  using G = GalaxyStatistics;
  const uint64_t n = s.c[G::kCellLevels + level];
  const double fraction = static_cast<double>(n) * (1.0 / s.Total());
  return Printf("L[ %u ]: {%s / %s} : %f ( rescaled: %s )%s", level, Count(n).c_str(), Count(s.c[G::kStars]).c_str(),
                fraction, Count(n >> (7 - level)).c_str(), end);
}

}  // namespace

// Mask 0x28 has its highest bit at position 5 and gives block 5; masks 0 and 1 both give block 0.
// Mask 0x200 would give 9 and is held at 7, which keeps the index inside blocks_.
uint32_t GalaxyStatistics::BlockOfThreadMask(uint32_t mask) {
  uint32_t bit = 0;
  while (mask >>= 1) ++bit;
  return bit < kBlockCount ? bit : kBlockCount - 1;
}

void GalaxyStatistics::CountStar(uint32_t thread, const SystemRequestRef* request) {
  const SystemRequest* r = request != nullptr ? request->Get() : nullptr;
  const SectorStar* star = r != nullptr ? r->Star() : nullptr;
  if (star == nullptr) {
    // r may be null here, and level 0 then stands in. The level has no effect for kind 48, since
    // CountValues files levels for kinds up to 43 alone.
    CountValues(thread, 48, 25, 0, r != nullptr ? r->Address().CellLevel() : 0);
    return;
  }
  // A star implies that request and r are not null. Dividing by 16 gives the 1/256 mass steps of
  // the thresholds: a star value of 1840 becomes 115 and falls in bin 1, 1856 becomes 116 and
  // falls in bin 2.
  CountValues(thread, star->Kind(), star->LuminosityIndex(), request->GetStarValue() / 16, r->Address().CellLevel());
}

// Raises up to six counters for one system. Luminosity, kind and mass are taken whatever the kind
// is; a kind up to 43 then adds to the star total, one level and one bin, while a higher kind adds
// to a total of its own if it has one.
void GalaxyStatistics::CountValues(uint32_t thread, uint32_t kind, uint32_t luminosity, uint32_t massValue,
                                   uint32_t cellLevel) {
  ENGINE_ASSERT(thread < kBlockCount);
  std::atomic<uint64_t>* c = blocks_[thread].counters;
  // Codes beyond the tables are skipped because they would land in a neighbouring group:
  // luminosity 27 would hit kMassSum.
  if (luminosity < kLuminosityCodes) Add(c[kLuminosityClasses + luminosity], 1);
  if (kind < kKindCodes) Add(c[kKinds + kind], 1);
  Add(c[kMassSum], massValue);
  if (kind <= 43) {
    Add(c[kStars], 1);
    Add(c[kCellLevels + (cellLevel & 7u)], 1);
    // Stays 7 for masses above 4096, where no limit matches. Otherwise the first limit not below
    // the mass wins: 300 passes 0, 115, 204 and 266 and stops at 358, bin 4.
    uint32_t bin = 7;
    for (uint32_t b = 0; b < 7; ++b) {
      if (kMassThresholds[b] >= massValue) {
        bin = b;
        break;
      }
    }
    Add(c[kMassBins + bin], 1);
    return;
  }
  switch (kind) {
    case 44:
      Add(c[kNebulae], 1);
      break;
    case 45:
      Add(c[kRemnantNebulae], 1);
      break;
    case 47:
      Add(c[kKind47], 1);
      break;
    case 48:
      Add(c[kNoSystem], 1);
      break;
    case 49:
      Add(c[kKind49], 1);
      break;
    default:
      break;  // kind 46 and codes beyond the table: only the per-kind list
  }
}

// The blocks are read one after another, so adds made meanwhile may or may not be included; the
// sum is exact once the walkers have finished and been joined.
uint64_t GalaxyStatistics::Sum(uint32_t counter) const {
  ENGINE_ASSERT(counter < kCounterCount);
  uint64_t sum = 0;
  for (const ThreadBlock& block : blocks_) sum += block.counters[counter].load(std::memory_order_relaxed);
  return sum;
}

void GalaxyStatistics::FormatLines(oArray<oStringA>* lines, int32_t mode) const {
  Sums s;
  for (uint32_t i = 0; i < kCounterCount; ++i) s.c[i] = Sum(i);
  lines->Clear();
  // Captures nothing, because TotalLines takes a plain function pointer; the list to fill travels
  // in `context`.
  auto emit = [](void* context, std::string line) {
    static_cast<oArray<oStringA>*>(context)->Append(oStringA(line.c_str()));
  };
  TotalLines(s, "", emit, lines);
  switch (mode) {
    case 0:
      for (uint32_t b = 0; b < 8; ++b) emit(lines, BinLine(s, b, ""));
      break;
    case 1:
      for (uint32_t l = 0; l < 8; ++l) emit(lines, LevelLine(s, l, ""));
      break;
    case 2:
      for (uint32_t k = 0; k < kKindCodes; ++k) {
        emit(lines, Printf("[%s]: %s\n", kStarKindNames[k], Count(s.c[kKinds + k]).c_str()));
      }
      break;
    case 3:
      for (uint32_t k = 0; k < kLuminosityCodes; ++k) {
        emit(lines, Printf("[%s]: %s\n", kLuminosityClassNames[k], Count(s.c[kLuminosityClasses + k]).c_str()));
      }
      break;
    default:
      break;
  }
}

std::string GalaxyStatistics::ReportText() const {
  Sums s;
  for (uint32_t i = 0; i < kCounterCount; ++i) s.c[i] = Sum(i);
  std::string text;
  auto emit = [](void* context, std::string line) { *static_cast<std::string*>(context) += line; };
  TotalLines(s, "\n", emit, &text);
  text += "Physical Information\n";
  for (uint32_t b = 0; b < 8; ++b) text += BinLine(s, b, "\n");
  text += "\nSystem Information\n";
  for (uint32_t l = 0; l < 8; ++l) text += LevelLine(s, l, "\n");
  text += "\nSpectral Data Information\n";
  for (uint32_t k = 0; k < kKindCodes; ++k) {
    text += Printf("Sequence [%s]: %s\n", kStarKindNames[k], Count(s.c[kKinds + k]).c_str());
  }
  text += "\nLuminosity Class Data Information\n";
  for (uint32_t k = 0; k < kLuminosityCodes; ++k) {
    text += Printf("LumClass [%s]: %s\n", kLuminosityClassNames[k], Count(s.c[kLuminosityClasses + k]).c_str());
  }
  return text;
}

bool GalaxyStatistics::WriteReport(const char* folder) const {
  // A null or empty folder leaves the bare file name; "out" gives "out/GeneratorReport.txt".
  std::string path = folder != nullptr && folder[0] != '\0' ? std::string(folder) + "/" : std::string();
  path += "GeneratorReport.txt";
  const std::string text = ReportText();
  std::FILE* file = std::fopen(path.c_str(), "w+");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool flushed = std::fflush(file) == 0;
  // fclose stands first so that short-circuiting cannot skip it: the file is closed even after a
  // failed write, and an error on closing also gives false.
  return std::fclose(file) == 0 && written && flushed;
}
