// This engine against std::regex and the PCRE2 interpreter (no JIT) on the
// patterns the components use, called the way the components call them.
#define PCRE2_CODE_UNIT_WIDTH 0
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cwchar>
#include <regex>
#include <string>
#include <vector>

#include "regex/matcher.h"
#include "regex/pattern.h"

namespace {

// Seven capture groups: the adapter name after HBA= and then PCI ID, VID, SSID, SVID, Firmware and
// Boot Code. With DotAll each ".*" and ".+" may also cross line breaks.
constexpr const char* kQueryPattern =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
    ".*Boot Code=(\\w+).*";
// std::regex has no dot-all mode: "." becomes a class that holds everything.
constexpr const char* kQueryPatternStd =
    "HBA=([\\s\\S]+),[\\s\\S]*PCI ID=(\\w{1,4}),[\\s\\S]*VID=(\\w{1,4}),[\\s\\S]*SSID=(\\w{1,4}),[\\s\\S]*"
    "SVID=(\\w{1,4}),[\\s\\S]*Firmware=(\\w+),[\\s\\S]*Boot Code=(\\w+)[\\s\\S]*";

// Carries every label the pattern asks for, each followed by a value the group accepts, so all
// seven groups are filled.
std::string MatchingLine() {
  return "HBA=LPX-2002 Emulex 8Gb 2-port PCIe Fibre Channel Adapter, Port=0, "
         "PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US201A12, Boot Code=UU503A8, "
         "Driver=8.3.5.86, Link=up";
}

std::string NonMatchingLine() {  // about as long, no Boot Code
  return "HBA=LPX-2002 Emulex 8Gb 2-port PCIe Fibre Channel Adapter, Port=0, "
         "PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US201A12, Boot Version=UU503A8, "
         "Driver=8.3.5.86, Link=up";
}

std::string LongLineWithoutLabels() {  // 10 KB of comma-separated fields after HBA=
  std::string line = "HBA=";
  while (line.size() < 10240) line += "field=value, ";
  return line;
}

// Every label present, but the Firmware value holds a non-word character, so
// no way of splitting the line matches.
std::string LongLineWithLabelsFailing() {
  // The 21-byte prefix plus 768 pieces of 13 bytes gives 10005 bytes before the labels.
  // "Firmware=(\w+)," then takes "US2" and meets "." where it needs ",", and no other "Firmware="
  // follows.
  std::string line = "HBA=LPX-2002 Emulex, ";
  while (line.size() < 10000) line += "field=value, ";
  line += "PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US2.01A12, Boot Code=UU503A8, Link=up";
  return line;
}

// Matched whole against the multi-line text below, so only the SUSE 11 pattern succeeds: each
// other pattern fails at its first or its last differing character.
const char* kReleasePatterns[] = {"Red Hat Enterprise Linux.*release 4.*", "Red Hat Enterprise Linux.*release 5.*",
                                  "Red Hat Enterprise Linux.*release 6.*", "SUSE Linux Enterprise Server 10.*",
                                  "SUSE Linux Enterprise Server 11.*"};
// Three lines; the dot-all ".*" has to cross both inner newlines to reach the end.
const char* kReleaseText = "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n";

// Checked whole against "\d+": four of the six parts are all digits, while "A8" and "1a" fail.
const wchar_t* kVersionParts[] = {L"8", L"03", L"0042", L"A8", L"1a", L"7"};

// What adapters report as their boot code version, as the version pattern
// meets it.
const wchar_t* kReportedVersions[] = {L"3.0.3.0", L"BIOS 3.2.4.0 (build 14)", L"v2.3.0.0", L"10.2.3.4"};
constexpr const wchar_t* kVersionPattern = L".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*";
// std::regex has no dot-all mode.
constexpr const wchar_t* kVersionPatternStd = L"[\\s\\S]*(\\d+\\.\\d+\\.\\d+\\.\\d+)[\\s\\S]*";

// A query of four adapters as the flash tool prints it, one line each,
// with a header and a trailer line that do not match.
std::vector<std::string> QueryOutput() {
  // Six lines per discovery: the header and trailer fail the query pattern, and the four adapter
  // lines match.
  std::vector<std::string> lines = {"Emulex flash utility, query mode"};
  for (int port = 0; port < 4; ++port) {
    // The adapter lines differ only in their Port value.
    lines.push_back("HBA=LPX-2002 Emulex 8Gb 2-port PCIe Fibre Channel Adapter, Port=" + std::to_string(port) +
                    ", PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US201A12, Boot Code=UU503A8, "
                    "Driver=8.3.5.86, Link=up");
  }
  lines.push_back("4 adapters found.");
  return lines;
}

// ---- query line -----------------------------------------------------------

void QueryLineFchba(benchmark::State& state, const std::string& line) {
  // Compiled once, outside the timed loop, so each iteration measures the match only; the matcher
  // is still made for each line, as the components do it.
  auto pattern = fchba::Pattern::compile(kQueryPattern, fchba::DotAll);
  for (auto _ : state) {
    auto m = pattern->newMatcher(line);
    bool matched = m->wholeMatch();
    // Groups are copied out only after a successful match, so failing inputs cost the match alone.
    if (matched) benchmark::DoNotOptimize(m->groupTexts(false));
    benchmark::DoNotOptimize(matched);
  }
}

void QueryLineStd(benchmark::State& state, const std::string& line) {
  // Built with the default ECMAScript grammar. regex_match only succeeds on the whole string,
  // which makes it the counterpart of wholeMatch.
  std::regex re(kQueryPatternStd);
  for (auto _ : state) {
    // A fresh smatch in each iteration, so filling the groups is timed along with the match.
    std::smatch groups;
    bool matched = std::regex_match(line, groups, re);
    benchmark::DoNotOptimize(matched);
  }
}

void QueryLinePcre2(benchmark::State& state, const std::string& line) {
  int error;
  PCRE2_SIZE offset;
  // PCRE2_DOTALL is the counterpart of fchba::DotAll. pcre2_jit_compile is never called, so every
  // match below runs in the interpreter.
  pcre2_code_8* code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(kQueryPattern), PCRE2_ZERO_TERMINATED,
                                       PCRE2_DOTALL, &error, &offset, nullptr);
  // Sized from the compiled pattern's group count and reused by every iteration.
  pcre2_match_data_8* data = pcre2_match_data_create_from_pattern_8(code, nullptr);
  for (auto _ : state) {
    // PCRE2_ANCHORED together with PCRE2_ENDANCHORED turns this into a whole-line match, as
    // wholeMatch and regex_match are.
    int rc = pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(line.data()), line.size(), 0,
                           PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
    // A positive count when the line matches, PCRE2_ERROR_NOMATCH when it does not; no groups are
    // copied out.
    benchmark::DoNotOptimize(rc);
  }
  pcre2_match_data_free_8(data);
  pcre2_code_free_8(code);
}

// Each of the four lines runs against all three engines. BENCHMARK_CAPTURE builds the line once,
// at registration, outside any timing.
BENCHMARK_CAPTURE(QueryLineFchba, matching, MatchingLine());
BENCHMARK_CAPTURE(QueryLineStd, matching, MatchingLine());
BENCHMARK_CAPTURE(QueryLinePcre2, matching, MatchingLine());
BENCHMARK_CAPTURE(QueryLineFchba, non_matching, NonMatchingLine());
BENCHMARK_CAPTURE(QueryLineStd, non_matching, NonMatchingLine());
BENCHMARK_CAPTURE(QueryLinePcre2, non_matching, NonMatchingLine());
BENCHMARK_CAPTURE(QueryLineFchba, long_without_labels, LongLineWithoutLabels());
BENCHMARK_CAPTURE(QueryLineStd, long_without_labels, LongLineWithoutLabels());
BENCHMARK_CAPTURE(QueryLinePcre2, long_without_labels, LongLineWithoutLabels());
BENCHMARK_CAPTURE(QueryLineFchba, long_with_labels_failing, LongLineWithLabelsFailing());
BENCHMARK_CAPTURE(QueryLineStd, long_with_labels_failing, LongLineWithLabelsFailing());
BENCHMARK_CAPTURE(QueryLinePcre2, long_with_labels_failing, LongLineWithLabelsFailing());

// ---- release files: five one-shot whole matches, compile included -----------

void ReleaseFchba(benchmark::State& state) {
  const std::string text = kReleaseText;
  for (auto _ : state) {
    for (const char* pattern : kReleasePatterns) {
      // matchText compiles and matches in one call, so all five compiles are part of each
      // iteration.
      benchmark::DoNotOptimize(fchba::Pattern::matchText(pattern, text, fchba::DotAll | fchba::MultiLine));
    }
  }
}

void ReleaseStd(benchmark::State& state) {
  const std::string text = kReleaseText;
  for (auto _ : state) {
    for (const char* pattern : kReleasePatterns) {
      // Turns each ".*" into "[\s\S]*" on every pass, so the timing includes this rewrite and the
      // regex it uses, as well as the main compile.
      std::string dotAll = std::regex_replace(pattern, std::regex("\\.\\*"), "[\\s\\S]*");
      std::regex re(dotAll, std::regex::ECMAScript | std::regex::multiline);
      benchmark::DoNotOptimize(std::regex_match(text, re));
    }
  }
}

void ReleasePcre2(benchmark::State& state) {
  const std::string text = kReleaseText;
  for (auto _ : state) {
    for (const char* pattern : kReleasePatterns) {
      int error;
      PCRE2_SIZE offset;
      // Compiled, matched and freed once for each pattern on every pass, so the cost of allocation
      // is timed too.
      pcre2_code_8* code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(pattern), PCRE2_ZERO_TERMINATED,
                                           PCRE2_DOTALL | PCRE2_MULTILINE, &error, &offset, nullptr);
      pcre2_match_data_8* data = pcre2_match_data_create_from_pattern_8(code, nullptr);
      int rc = pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(text.data()), text.size(), 0,
                             PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
      benchmark::DoNotOptimize(rc);
      pcre2_match_data_free_8(data);
      pcre2_code_free_8(code);
    }
  }
}

BENCHMARK(ReleaseFchba);
BENCHMARK(ReleaseStd);
BENCHMARK(ReleasePcre2);

// ---- version parts: wide one-shot "\d+", compile included --------------------

void VersionPartFchba(benchmark::State& state) {
  for (auto _ : state) {
    // UPattern takes the wide pattern and text; a new compile happens for each of the six parts.
    for (const wchar_t* part : kVersionParts) benchmark::DoNotOptimize(fchba::UPattern::matchText(L"\\d+", part));
  }
}

void VersionPartStd(benchmark::State& state) {
  for (auto _ : state) {
    for (const wchar_t* part : kVersionParts) {
      // A new wregex for each part, the counterpart of the one-shot call above.
      std::wregex re(L"\\d+");
      benchmark::DoNotOptimize(std::regex_match(part, re));
    }
  }
}

void VersionPartPcre2(benchmark::State& state) {
  // "\d+" spelled as NUL-terminated 32-bit code units, the form pcre2_compile_32 reads.
  static const uint32_t kDigits[] = {'\\', 'd', '+', 0};
  for (auto _ : state) {
    for (const wchar_t* part : kVersionParts) {
      int error;
      PCRE2_SIZE offset;
      pcre2_code_32* code = pcre2_compile_32(kDigits, PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
      pcre2_match_data_32* data = pcre2_match_data_create_from_pattern_32(code, nullptr);
      // The wide text is passed as 32-bit code units, which is the size wchar_t has on Linux;
      // PCRE2_ZERO_TERMINATED lets PCRE2 find its length.
      int rc = pcre2_match_32(code, reinterpret_cast<PCRE2_SPTR32>(part), PCRE2_ZERO_TERMINATED, 0,
                              PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
      benchmark::DoNotOptimize(rc);
      pcre2_match_data_free_32(data);
      pcre2_code_free_32(code);
    }
  }
}

BENCHMARK(VersionPartFchba);
BENCHMARK(VersionPartStd);
BENCHMARK(VersionPartPcre2);

// ---- adapter query: one compile per discovery, one whole match per line ------

void QueryDiscoverFchba(benchmark::State& state) {
  // Built once, outside the timed loop.
  const std::vector<std::string> lines = QueryOutput();
  for (auto _ : state) {
    // One compile per iteration stands for one discovery, and six whole matches follow it.
    auto pattern = fchba::Pattern::compile(kQueryPattern, fchba::DotAll);
    for (const std::string& line : lines) {
      auto m = pattern->newMatcher(line);
      if (m->wholeMatch()) benchmark::DoNotOptimize(m->groupTexts(false));
    }
  }
}

void QueryDiscoverStd(benchmark::State& state) {
  const std::vector<std::string> lines = QueryOutput();
  for (auto _ : state) {
    // Compiled once per discovery, then regex_match runs on each of the six lines.
    std::regex re(kQueryPatternStd);
    for (const std::string& line : lines) {
      std::smatch groups;
      benchmark::DoNotOptimize(std::regex_match(line, groups, re));
    }
  }
}

void QueryDiscoverPcre2(benchmark::State& state) {
  const std::vector<std::string> lines = QueryOutput();
  for (auto _ : state) {
    int error;
    PCRE2_SIZE offset;
    // Compile and match data are made once per discovery and shared by its six matches.
    pcre2_code_8* code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(kQueryPattern), PCRE2_ZERO_TERMINATED,
                                         PCRE2_DOTALL, &error, &offset, nullptr);
    pcre2_match_data_8* data = pcre2_match_data_create_from_pattern_8(code, nullptr);
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(line.data()), line.size(), 0,
                                             PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr));
    }
    pcre2_match_data_free_8(data);
    pcre2_code_free_8(code);
  }
}

BENCHMARK(QueryDiscoverFchba);
BENCHMARK(QueryDiscoverStd);
BENCHMARK(QueryDiscoverPcre2);

// ---- reported versions: wide, dot-all, one compile per text -----------------

void NormalizeVersionFchba(benchmark::State& state) {
  for (auto _ : state) {
    for (const wchar_t* text : kReportedVersions) {
      // Compiled inside the text loop, so four compiles per iteration, one for each reported
      // version.
      auto pattern = fchba::UPattern::compile(kVersionPattern, fchba::DotAll);
      auto m = pattern->newMatcher(text);
      // Group 1 is the four-part version number.
      if (m->wholeMatch()) benchmark::DoNotOptimize(m->groupText(1));
    }
  }
}

void NormalizeVersionStd(benchmark::State& state) {
  for (auto _ : state) {
    for (const wchar_t* text : kReportedVersions) {
      std::wregex re(kVersionPatternStd);
      // Copied into a wstring so that wsmatch can hold iterators into text that stays alive while
      // group 1 is read.
      std::wstring input = text;
      std::wsmatch groups;
      if (std::regex_match(input, groups, re)) benchmark::DoNotOptimize(groups.str(1));
    }
  }
}

void NormalizeVersionPcre2(benchmark::State& state) {
  // Widened once: each wchar_t of the pattern becomes a char32_t, so the u32string holds the same
  // code points.
  static const std::u32string kPattern(kVersionPattern, kVersionPattern + std::wcslen(kVersionPattern));
  for (auto _ : state) {
    for (const wchar_t* text : kReportedVersions) {
      int error;
      PCRE2_SIZE offset;
      pcre2_code_32* code = pcre2_compile_32(reinterpret_cast<PCRE2_SPTR32>(kPattern.c_str()), kPattern.size(),
                                             PCRE2_DOTALL, &error, &offset, nullptr);
      pcre2_match_data_32* data = pcre2_match_data_create_from_pattern_32(code, nullptr);
      int rc = pcre2_match_32(code, reinterpret_cast<PCRE2_SPTR32>(text), PCRE2_ZERO_TERMINATED, 0,
                              PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
      if (rc > 0) {  // group 1, copied out as the component does
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_32(data);
        // Pair 0 of the ovector is the whole match, so entries 2 and 3 are the start and end
        // offsets of group 1 in the text.
        benchmark::DoNotOptimize(std::wstring(text + ovector[2], text + ovector[3]));
      }
      pcre2_match_data_free_32(data);
      pcre2_code_free_32(code);
    }
  }
}

BENCHMARK(NormalizeVersionFchba);
BENCHMARK(NormalizeVersionStd);
BENCHMARK(NormalizeVersionPcre2);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
