// The build step that makes the program's and the service's voice tables from data/voices.tsv,
// run as the build runs it on small files of its own: a file it cannot turn into two equal tables
// stops it, naming the file, before it writes anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

// status is pclose's wait status, or -1 when the pipe could not be opened. output holds standard
// output and standard error together.
struct StepRun {
  int status;
  std::string output;  // what the step said
};

class VoiceTableWriterTest : public ::testing::Test {
 protected:
  // Writes `voices` as the voice file and makes `form`'s table from it.
  StepRun write_table(const std::string& voices, const std::string& form) {
    // Replaces the voice file on every call.
    std::ofstream(voices_path(), std::ios::binary) << voices;
    // The paths are single-quoted for the shell, and 2>&1 merges the step's messages into what the
    // pipe reads.
    const std::string command = std::string("'") + TTS_CMAKE + "' -DVOICES='" + voices_path() +
                                "' -DFORM=" + form + " -DOUTPUT='" + table_path() + "' -P '" +
                                TTS_VOICE_TABLE_WRITER + "' 2>&1";
    StepRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    // fread returns 0 at end of file or on error, which ends the loop.
    while (const size_t read = fread(buffer, 1, sizeof buffer, pipe))
      run.output.append(buffer, read);
    run.status = pclose(pipe);
    return run;
  }

  // Returns the whole table file, or an empty string when no table exists.
  std::string table() const {
    std::ifstream file(table_path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string voices_path() const { return (folder_.path() / "voices.tsv").string(); }
  std::string table_path() const { return (folder_.path() / "voice_table.cpp").string(); }

  tts_test::ScratchFolder folder_{"tts-voice-table", tts_test::ScratchFolder::made};
};

// Each case breaks one rule of the voice file. For both forms the step must fail, name the voice
// file in its output, and leave no table behind.
TEST_F(VoiceTableWriterTest, RefusesAFileItCannotTurnIntoATableAndWritesNothing) {
  const struct {
    const char* fault;
    const char* voices;
  } cases[] = {
      {"a quote, which would end the JSON text", "A\tLa\"bel\n"},
      {"a backslash, which would escape what follows", "A\tLa\\bel\n"},
      {"a space in a label", "A\tLa bel\n"},
      {"a third column", "A\tLabel\tmore\n"},
      {"a semicolon", "A\tLa;bel\n"},
      {"a bracket", "A\tLa[bel\n"},
      {"a carriage return inside a row", "A\tLa\rbel\n"},
      {"an identifier of other characters", "A-1\tLabel\n"},
      {"no tab", "ALabel\n"},
      {"an empty label", "A\t\n"},
      {"an identifier twice", "A\tOne\nA\tTwo\n"},
      {"no voices at all", "# only a comment\n\n"},
  };
  for (const char* form : {"catalogue", "service"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form) + ": " + c.fault);
      const StepRun run = write_table(c.voices, form);
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.output.find(voices_path()), std::string::npos) << run.output;
      // good() is false when the file cannot be opened, which here means no table was written.
      EXPECT_FALSE(std::ifstream(table_path()).good());
    }
  }
}

// A comment holding characters that are refused in rows, a blank line and CRLF line ends must all
// be accepted.
TEST_F(VoiceTableWriterTest, SkipsCommentsAndBlankLinesAndReadsWindowsLineEnds) {
  const std::string voices =
      "# Comments may say \"anything\"; [even this]\r\n"
      "\r\n"
      "A\tAlpha\r\n"
      "B2\tBeta-2\r\n";
  ASSERT_EQ(write_table(voices, "service").status, 0);
  const std::string service = table();
  // The service form writes one brace pair per row, each followed by a comma and a newline.
  EXPECT_NE(service.find("{\"A\", \"Alpha\"},\n    {\"B2\", \"Beta-2\"},\n"), std::string::npos)
      << service;

  ASSERT_EQ(write_table(voices, "catalogue").status, 0);
  const std::string catalogue = table();
  EXPECT_NE(catalogue.find(R"({"name":"Alpha","value":"A","type":"aliyun"})"), std::string::npos)
      << catalogue;
  // The leading comma shows that the Beta-2 element follows another element.
  EXPECT_NE(catalogue.find(R"(,{"name":"Beta-2","value":"B2","type":"aliyun"})"), std::string::npos)
      << catalogue;
  // No \r from the CRLF input may reach the catalogue text.
  EXPECT_EQ(catalogue.find('\r'), std::string::npos);
}

}  // namespace
