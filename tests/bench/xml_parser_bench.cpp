// Scanning speed: a typical WCTP reply, a 1 MiB document of records with
// attributes, references and UTF-8 text, and replies of many small parts
// (nested, flat, many attributes) of 256 KiB and 1 MiB.
#include <benchmark/benchmark.h>

#include <string>

#include "gateway/wctp/xml_parser.h"
#include "tests/support/many_part_replies.h"

namespace {

const char kReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/wctp-dtd-v1r1.dtd\">\r\n"
    "<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\" wctpToken=\"9F1C\">\r\n"
    "  <wctp-Confirmation>\r\n"
    "    <wctp-ClientSuccess successCode=\"200\" successText=\"Message queued for delivery\"/>\r\n"
    "  </wctp-Confirmation>\r\n"
    "</wctp-Operation>\r\n";

std::string LargeDocument() {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE log [<!ENTITY co \"Paging Co.\">]>\n<log>\n";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "  <page id=\"" + std::to_string(i) + "\" pin=\"5551234\" priority=\"HIGH\">";
    text += "Caf\xC3\xA9 at 10 &lt; 11 &amp; &co; message text for the pager, number " + std::to_string(i) + "</page>\n";
  }
  return text + "</log>\n";
}

// Walks every part and reads what the WCTP client reads.
size_t Scan(vltg::TXmlParser& parser) {
  size_t bytes = 0;
  parser.ResetScan();
  while (parser.NextPart()) {
    bytes += parser.GetPartName().size() + parser.GetPartContent().size();
    const vltg::TAttrList& attrs = parser.GetPartAttrs();
    for (int i = 0; i < attrs.Count(); ++i) bytes += attrs.NameAt(i).size() + attrs.ValueAt(i).size();
  }
  return bytes;
}

// Loads and scans the text once an iteration.
void ScanEach(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    vltg::TXmlParser parser;
    parser.SetBufferText(text);
    benchmark::DoNotOptimize(Scan(parser));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_WctpReply(benchmark::State& state) { ScanEach(state, kReply); }
BENCHMARK(BM_WctpReply);

void BM_OneMiBDocument(benchmark::State& state) { ScanEach(state, LargeDocument()); }
BENCHMARK(BM_OneMiBDocument)->Unit(benchmark::kMillisecond);

void BM_ManyParts(benchmark::State& state, vltg::testing::ReplyShape shape) {
  ScanEach(state, vltg::testing::ManyPartReply(shape, static_cast<size_t>(state.range(0)), false));
}
BENCHMARK_CAPTURE(BM_ManyParts, nested, vltg::testing::ReplyShape::kNested)
    ->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ManyParts, flat, vltg::testing::ReplyShape::kFlat)
    ->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ManyParts, attributes, vltg::testing::ReplyShape::kAttributes)
    ->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A document type declaration that gives the element `a` many attributes
// with defaults, then a run of empty `a` elements, each of which would get
// them all.
void BM_DeclaredDefaults(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::string text = "<!DOCTYPE a [<!ATTLIST a";
  for (size_t i = 0; text.size() < bytes / 2; ++i) text += " d" + std::to_string(i) + " CDATA \"x\"";
  text += ">]>";
  while (text.size() < bytes) text += "<a/>";
  ScanEach(state, text);
}
BENCHMARK(BM_DeclaredDefaults)->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
