/*
 * Checks the run record at two levels. The RunRecordLine tests compare the exact JSON text,
 * including key order, escaping of every text field, and the null engine. The path test checks
 * that the record file is placed beside the log. The AppendRunRecord tests work in a scratch
 * folder: they append lines, rotate at a small explicit limit, fail a rotation without touching
 * the current file, and refuse links, folders and FIFOs.
 */
#include "driver/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

// 2026-12-13T12:00:00Z
constexpr std::time_t kNoon = 1797163200;

// One listed adapter with an item and one unlisted adapter with empty texts. The run's exit code
// of 1 differs from the engine's 0, so the two exit_code fields cannot be confused.
RunRecord UpdateRecord() {
  RunRecord record;
  record.endedAt = kNoon;
  record.executable = "fchba-qlogic";
  record.version = "1.2.0";
  record.mode = "update";
  // Aggregate initialisation follows the field order of RunRecordAdapter, so reordering its fields
  // would silently change what this builds.
  RunRecordAdapter due{"1077.2532.1077.0167",
                       "QX2100",
                       "RFD1234",
                       "20:00:00:00:00:00:00:01",
                       {"21:00:00:00:00:00:00:01"},
                       "0000:03:00.0",
                       {{L"Boot BIOS ROM", L"2.02", L"2.00", L"upgrade"}}};
  // Empty texts must appear as "" and empty lists as [], never omitted.
  RunRecordAdapter unlisted{"1077.9000.1077.0001", "QX9000", "", "", {}, "", {}};
  record.adapters = {due, unlisted};
  record.engine = EngineRun{"./orvaqlafwupdate /s", 0};
  record.exitCode = 1;
  return record;
}

// The whole line is pinned, including the ", " separators and the single trailing newline.
TEST(RunRecordLine, AllFieldsInTheirOrderOnOneLine) {
  EXPECT_EQ(RunRecordLine(UpdateRecord()),
            "{\"time\": \"2026-12-13T12:00:00Z\", \"executable\": \"fchba-qlogic\", \"version\": \"1.2.0\", "
            "\"mode\": \"update\", \"adapters\": ["
            "{\"key\": \"1077.2532.1077.0167\", \"model\": \"QX2100\", \"serial_number\": \"RFD1234\", "
            "\"node_wwn\": \"20:00:00:00:00:00:00:01\", \"port_wwns\": [\"21:00:00:00:00:00:00:01\"], "
            "\"pci_address\": \"0000:03:00.0\", \"items\": [{\"type\": \"Boot BIOS ROM\", "
            "\"catalogue_version\": \"2.02\", \"active_version\": \"2.00\", \"action\": \"upgrade\"}]}, "
            "{\"key\": \"1077.9000.1077.0001\", \"model\": \"QX9000\", \"serial_number\": \"\", \"node_wwn\": \"\", "
            "\"port_wwns\": [], \"pci_address\": \"\", \"items\": []}], "
            "\"engine\": {\"command\": \"./orvaqlafwupdate /s\", \"exit_code\": 0}, \"exit_code\": 1}\n");
}

// A zero end time formats as the epoch, and a record without an engine writes null.
TEST(RunRecordLine, ADiscoveryWithoutAdaptersHasNoEngine) {
  RunRecord record;
  record.endedAt = 0;
  record.executable = "fchba-emulex";
  record.version = "1.2.0";
  record.mode = "discover";
  record.exitCode = 7;
  EXPECT_EQ(RunRecordLine(record),
            "{\"time\": \"1970-01-01T00:00:00Z\", \"executable\": \"fchba-emulex\", \"version\": \"1.2.0\", "
            "\"mode\": \"discover\", \"adapters\": [], \"engine\": null, \"exit_code\": 7}\n");
}

// Texts from adapters and tools can hold anything: none may break the
// line or the JSON.
TEST(RunRecordLine, TextsAreEscaped) {
  struct Case {
    std::string model;
    const char* json;
  };
  const Case kCases[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" \\ back", "\"a \\\"quoted\\\" \\\\ back\""},
      {"line\nbreak\r\ttab", "\"line\\u000abreak\\u000d\\u0009tab\""},
      {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
      {"del\x7f", "\"del\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // valid UTF-8 passes
      {"Latin-1 \xe9", "\"Latin-1 \xc3\xa9\""},                      // a stray byte as its Latin-1 character
      {"C1 \x85", "\"C1 \\u0085\""},                                 // ... which may be a control character
      {"cut \xe2\x82", "\"cut \xc3\xa2\\u0082\""},                   // a cut sequence, byte by byte
      {"overlong \xc0\xaf", "\"overlong \xc3\x80\xc2\xaf\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \xc3\xad\xc2\xa0\\u0080\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    RunRecord record;
    // A default adapter leaves model as the only varied text. The trailing ", " in the expectation
    // ensures the whole value matched, not just a prefix.
    record.adapters.push_back({});
    record.adapters[0].model = c.model;
    const std::string line = RunRecordLine(record);
    const std::string expected = std::string("\"model\": ") + c.json + ", ";
    EXPECT_NE(line.find(expected), std::string::npos) << line;
    // The first newline must be the last character, so no escaped text added another.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
}

TEST(RunRecordLine, WideTextsAndTheEngineCommandAreEscapedToo) {
  RunRecord record;
  record.adapters.push_back({});
  // The wide item texts go through the same escaping after narrowing.
  record.adapters[0].items.push_back({L"Boot\nROM", L"2.0\"2", L"\\", L"up\x01"});
  // The trailing newline in the command must also be escaped. Exit code 130 checks that any
  // integer is written as given.
  record.engine = EngineRun{"'./kit dir/elxflash.sh'  /update\n", 130};
  const std::string line = RunRecordLine(record);
  EXPECT_NE(line.find("{\"type\": \"Boot\\u000aROM\", \"catalogue_version\": \"2.0\\\"2\", \"active_version\": "
                      "\"\\\\\", \"action\": \"up\\u0001\"}"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("\"engine\": {\"command\": \"'./kit dir/elxflash.sh'  /update\\u000a\", \"exit_code\": 130}"),
            std::string::npos)
      << line;
}

TEST(RunRecordPath, LivesBesideTheLog) {
  EXPECT_EQ(RunRecordPathFor("/var/zrk/Component.log"), "/var/zrk/history.jsonl");
  // Without a slash there is no folder prefix.
  EXPECT_EQ(RunRecordPathFor("Component.log"), "history.jsonl");
}

TEST(AppendRunRecord, AppendsWholeLinesToANewOrExistingFile) {
  ScratchFolder folder;
  const std::string path = folder.Path("history.jsonl");
  ASSERT_TRUE(AppendRunRecord(path, "{\"first\": 1}\n"));
  ASSERT_TRUE(AppendRunRecord(path, "{\"second\": 2}\n"));
  EXPECT_EQ(folder.Read("history.jsonl"), "{\"first\": 1}\n{\"second\": 2}\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mode is 0644 reduced by the umask, so group and others can never write the file.
  EXPECT_EQ(info.st_mode & 0022, 0u);  // no one else may write it
}

TEST(AppendRunRecord, RotatesBeforeTheLimitWouldBePassed) {
  ScratchFolder folder;
  const std::string path = folder.Path("history.jsonl");
  folder.Write("history.jsonl.1", "the oldest\n");
  folder.Write("history.jsonl", "0123456789\n");          // 11 bytes
  ASSERT_TRUE(AppendRunRecord(path, "abcdefghi\n", 21));  // exactly at the limit: kept together
  EXPECT_EQ(folder.Read("history.jsonl"), "0123456789\nabcdefghi\n");
  // 21 + 2 > 21, so the full file becomes history.jsonl.1, replacing "the oldest", and the line
  // starts a fresh file.
  ASSERT_TRUE(AppendRunRecord(path, "x\n", 21));  // one past: rotated first, the oldest replaced
  EXPECT_EQ(folder.Read("history.jsonl"), "x\n");
  EXPECT_EQ(folder.Read("history.jsonl.1"), "0123456789\nabcdefghi\n");
  // A 23-byte line exceeds the limit alone, so it fails before any file is opened or rotated.
  EXPECT_FALSE(AppendRunRecord(path, std::string(22, 'y') + "\n", 21));  // no file could hold it
  EXPECT_EQ(folder.Read("history.jsonl"), "x\n");
  EXPECT_EQ(folder.Read("history.jsonl.1"), "0123456789\nabcdefghi\n");
}

TEST(AppendRunRecord, ARotationThatFailsCostsOnlyTheRecord) {
  ScratchFolder folder;
  const std::string path = folder.Path("history.jsonl");
  folder.Write("history.jsonl", "0123456789\n");
  std::filesystem::create_directory(folder.Path("history.jsonl.1"));
  std::filesystem::create_directory(folder.Path("history.jsonl.1/inside"));
  EXPECT_FALSE(AppendRunRecord(path, "abcdefghijk\n", 21));
  EXPECT_EQ(folder.Read("history.jsonl"), "0123456789\n");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("history.jsonl.1/inside")));
}

// Whatever sits at the path instead of a regular file is neither followed,
// written nor waited for.
TEST(AppendRunRecord, OnlyARegularFileIsWritten) {
  // Each kind of non-regular entry is placed at the path in turn, and every append must fail
  // without changing anything.
  ScratchFolder folder;
  const std::string path = folder.Path("history.jsonl");
  folder.Write("target", "kept\n");

  std::filesystem::create_symlink(folder.Path("target"), path);
  EXPECT_FALSE(AppendRunRecord(path, "line\n"));
  std::filesystem::remove(path);
  // O_NOFOLLOW stops O_CREAT from creating the link's target.
  std::filesystem::create_symlink(folder.Path("missing"), path);  // dangling: nothing created through it
  EXPECT_FALSE(AppendRunRecord(path, "line\n"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
  std::filesystem::remove(path);

  std::filesystem::create_directory(path);
  EXPECT_FALSE(AppendRunRecord(path, "line\n"));
  std::filesystem::remove(path);

  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(AppendRunRecord(path, "line\n"));  // no reader: would block a plain open
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The open succeeds, but the regular-file check closes it without writing. The reader therefore
  // sees end of file instead of a line.
  EXPECT_FALSE(AppendRunRecord(path, "line\n"));  // a reader: opened, but not written
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);

  // The link's target was never written through.
  EXPECT_EQ(folder.Read("target"), "kept\n");
}

}  // namespace
