// XML parsing throughput on one generated ~5 MB document shaped like the
// system's configuration files and web replies (many small elements with
// attributes and short texts): the document layer's tree building against
// Expat with bare callbacks (the floor: the tokenising every tree pays for)
// and, when it is installed, pugixml. Writing the tree back is measured too.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <string>

#include "benchmarks/support/expat_bare.h"
#include "src/core/xml/xml_document.h"

#if defined(ENGINE_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

const std::string& GeneratedDocument() {
  static const std::string document = [] {
    static const char* const kEconomies[] = {"Industrial", "Agriculture", "Extraction", "High Tech", "Refinery"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Systems version=\"3\">\n";
    char line[512];
    for (int i = 0; xml.size() < 5 * 1024 * 1024; ++i) {
      std::snprintf(line, sizeof(line),
                    "\t<System id=\"%d\" name=\"System %d\" x=\"%.3f\" y=\"%.3f\" z=\"%.3f\">\n"
                    "\t\t<Body type=\"Planet\" index=\"%d\">A world of rock and ice, orbit %d</Body>\n"
                    "\t\t<Station name=\"Port %d\" economy=\"%s\" pad=\"L\"/>\n"
                    "\t\t<Faction influence=\"0.%02d\">Independent</Faction>\n"
                    "\t\t<Population>%d</Population>\n"
                    "\t</System>\n",
                    100000 + i, i, i * 0.125, -i * 0.5, i * 1.75, i % 7, i % 13, i % 97, kEconomies[i % 5], i % 100,
                    i * 1000 + 7);
      xml += line;
    }
    xml += "</Systems>\n";
    return xml;
  }();
  return document;
}

void BM_ExpatBareCallbacks(benchmark::State& state) { RunExpatBareCallbacks<true>(state, GeneratedDocument()); }
BENCHMARK(BM_ExpatBareCallbacks)->Unit(benchmark::kMillisecond);

// Expat with the calls every tree builder here makes on top of the bare
// callbacks: the line of every start and end tag, and the CDATA handlers.
struct LinedCounts {
  XML_Parser parser = nullptr;
  uint64_t lines = 0;
  uint64_t textBytes = 0;
};
void LinedStart(void* user, const XML_Char*, const XML_Char**) {
  LinedCounts* counts = static_cast<LinedCounts*>(user);
  counts->lines += XML_GetCurrentLineNumber(counts->parser);
}
void LinedEnd(void* user, const XML_Char*) {
  LinedCounts* counts = static_cast<LinedCounts*>(user);
  counts->lines += XML_GetCurrentLineNumber(counts->parser);
}
void LinedText(void* user, const XML_Char*, int length) { static_cast<LinedCounts*>(user)->textBytes += length; }
void LinedCdata(void*) {}

void BM_ExpatWithLineNumbers(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  for (auto _ : state) {
    LinedCounts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    counts.parser = parser;
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, LinedStart, LinedEnd);
    XML_SetCharacterDataHandler(parser, LinedText);
    XML_SetCdataSectionHandler(parser, LinedCdata, LinedCdata);
    if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
      state.SkipWithError("expat failed");
    }
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_ExpatWithLineNumbers)->Unit(benchmark::kMillisecond);

// Building the tree: a fresh document (new pool, empty intern tables) per
// parse; creating and destroying it is left out of the timing.
void BM_XmlDocumentBuild(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  for (auto _ : state) {
    state.PauseTiming();
    XmlDocument* document = new XmlDocument(true);
    state.ResumeTiming();
    if (!document->Parse(xml.data(), xml.size(), nullptr)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document->Root());
    state.PauseTiming();
    delete document;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlDocumentBuild)->Unit(benchmark::kMillisecond);

// The whole life of a loaded document: a fresh one per parse, destroyed
// inside the loop, as loaders do.
void BM_XmlDocumentParse(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  for (auto _ : state) {
    XmlDocument document;
    if (!document.Parse(xml.data(), xml.size(), nullptr)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.Root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlDocumentParse)->Unit(benchmark::kMillisecond);

// One document parsed again and again: the intern tables and the text buffer
// are warm.
void BM_XmlDocumentReparse(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  XmlDocument document;
  for (auto _ : state) {
    if (!document.Parse(xml.data(), xml.size(), nullptr)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.Root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlDocumentReparse)->Unit(benchmark::kMillisecond);

void BM_XmlDocumentSaveToString(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  XmlDocument document;
  if (!document.Parse(xml.data(), xml.size(), nullptr)) state.SkipWithError("parse failed");
  int64_t bytes = 0;
  for (auto _ : state) {
    oStringA out;
    document.SaveToString(out, 0);
    bytes += out.Length();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XmlDocumentSaveToString)->Unit(benchmark::kMillisecond);

#if defined(ENGINE_HAVE_PUGIXML)
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& xml = GeneratedDocument();
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) state.SkipWithError("pugixml failed");
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
