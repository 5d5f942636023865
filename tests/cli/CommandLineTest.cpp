// qvs-cli's command line: every command on the one parser, its errors, help and exit statuses.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>

#include "CliTestSupport.h"
#include "TempFolder.h"
#include "cli/Commands.h"
#include "cli/HelpFormat.h"
#include "core/Version.h"
#include "demo/DemoProject.h"

namespace qvs::cli {
namespace {

using test::Cli;
using test::TCliResult;

// The value of the first "  Key:   value" line of inspect's output.
std::string ValueOf(const std::string& text, const std::string& key) {
  // Matches the first "  Key:" anywhere. For "  Samples:   60\n" the search skips the two blanks,
  // the key and the colon (key.size() + 3), then the blanks, and returns "60". A value on the last
  // line, with no newline, runs to the end of the text.
  const auto at = text.find("  " + key + ":");
  if (at == std::string::npos) return "(no " + key + " line)";
  const auto start = text.find_first_not_of(' ', at + key.size() + 3);
  return text.substr(start, text.find('\n', start) - start);
}

// The value of a "Key: value" line at the top of inspect's output, before the first heading.
std::string TopValueOf(const std::string& text, const std::string& key) {
  // The preceding "\n" stops a key from matching inside another word, and the first line of the
  // output can never match. The match must come before the first blank line. If there is no blank
  // line, find gives npos, so any match passes.
  const auto at = text.find("\n" + key + ":");
  if (at == std::string::npos || at > text.find("\n\n")) return "(no " + key + " line)";
  // Skips the "\n" and the ':' (key.size() + 2), then the blanks.
  const auto start = text.find_first_not_of(' ', at + key.size() + 2);
  return text.substr(start, text.find('\n', start) - start);
}

// Every command that does work, as the words that name it ("run", "project set").
void CollectCommands(const CLI::App& app, std::vector<std::string> path, std::vector<std::vector<std::string>>& all) {
  // The root has no parent and is never listed. Each subcommand that HasAction accepts is added
  // with the words leading to it, and the walk goes into every subcommand, since the empty filter
  // returns all of them.
  if (app.get_parent() && HasAction(app)) all.push_back(path);
  for (const CLI::App* sub : app.get_subcommands({})) {
    auto subPath = path;
    subPath.push_back(sub->get_name());
    CollectCommands(*sub, subPath, all);
  }
}

// Builds a separate CLI::App only to list its commands. Nothing is run, so the streams given to
// the commands are never read.
std::vector<std::vector<std::string>> AllCommands() {
  std::ostringstream out, err;
  TCommandIO io{out, err};
  CLI::App cli;
  AddAllCommands(cli, io);
  std::vector<std::vector<std::string>> all;
  CollectCommands(cli, {}, all);
  return all;
}

TEST(CommandLine, VersionFlagsPrintTheVersion) {
  for (const char* flag : {"--version", "-V"}) {
    const TCliResult r = Cli({flag});
    // Both spellings print to standard output and exit OK, with nothing on standard error.
    EXPECT_EQ(r.Status, kExitOK) << flag;
    EXPECT_EQ(r.Out, std::string("qvs-cli ") + QVSVersion() + "\n") << flag;
    EXPECT_EQ(r.Err, "") << flag;
  }
}

TEST(CommandLine, UsageErrorsNameTheFaultAndPointToTheHelp) {
  qvs::test::TTempFolder dir;
  // Only a path is made; the file is never created, so every case must fail before writing it.
  const std::string kv = dir.File("x.kv");
  const struct {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{"frob"}, "qvs-cli: unknown command 'frob'"},
      {{"--foo"}, "qvs-cli: unknown option '--foo'"},
      {{"run", "--foo", "x.qvs"}, "qvs-cli run: unknown option '--foo'"},
      {{"run", "--reprot=r.txt", "x.qvs"}, "qvs-cli run: unknown option '--reprot'"},
      {{"run", "-V"}, "qvs-cli run: unknown option '-V'"},
      // The unknown option is named rather than the missing argument it leaves behind.
      {{"inspect", "--bar"}, "qvs-cli inspect: unknown option '--bar'"},
      {{"run"}, "qvs-cli run: PROJECT.qvs is required"},
      {{"run", "a.qvs", "b.qvs"}, "qvs-cli run: unexpected argument 'b.qvs'"},
      {{"run", "x.qvs", "--report"}, "qvs-cli run: --report"},
      {{"inspect", "a.kv", "b.kv"}, "qvs-cli inspect: unexpected argument 'b.kv'"},
      {{"simulate"}, "qvs-cli simulate: no FILE given"},
      {{"simulate", "--count", "99999", kv}, "qvs-cli simulate: --count must be from 0 to 32768"},
      {{"simulate", "--count", "ten", kv}, "qvs-cli simulate: --count needs a whole number, not 'ten'"},
      {{"simulate", "--mode", "x", kv}, "qvs-cli simulate: --mode is t, h or th, not 'x'"},
      {{"simulate", "--start", "2024-13-01", kv}, "qvs-cli simulate: --start needs a date-time"},
      {{"simulate", "--t-step", "2", kv}, "qvs-cli simulate: --t-step needs two numbers"},
      {{"simulate", "--demo", dir.File("d"), kv}, "qvs-cli simulate: --demo writes a whole folder"},
      {{"simulate", "--demo", dir.File("d"), "--count", "5"}, "qvs-cli simulate: --count describes one logger"},
      // Values a logger cannot store are refused, not stored as something else.
      {{"simulate", "--humidity", "120", kv},
       "qvs-cli simulate: --humidity 120.00: a logger reads humidity from -5 to 105"},
      {{"simulate", "--temperature", "400", kv}, "--temperature 400.00: a logger stores temperatures from -327.67"},
      {{"simulate", "--t-drift", "1000", kv}, "temperature samples (the first is sample 445) fall outside -327.67"},
      {{"simulate", "--serial", "0:5001", kv}, "--serial KIND 0 has no letter"},
      {{"simulate", "--serial", "1:5001:2", kv}, "--serial: only kinds 4 and 5 have a SUBKIND"},
      {{"simulate", "--serial", "10000000", kv}, "--serial NUMBER must be from 0 to 9999999"},
      {{"simulate", "--owner", "ColdChain1", kv}, "--owner holds at most 8 characters, not 10"},
      {{"simulate", "--user-data", std::string(41, 'x'), kv}, "--user-data holds at most 40 characters"},
      {{"simulate", "--field", std::string(17, 'n') + "=t", kv}, "--field NAME holds at most 16 characters"},
      {{"simulate", "--h-cal", "50:25", kv}, "--h-cal 50.00:25.00: a logger keeps humidity points from -5 to 105"},
      {{"simulate", "--t-cal", "-300:0", kv}, "--t-cal -300.00:0.00: a logger keeps temperature points"},
      {{"run", "--locale", "xx_YY", dir.File("p.qvs")}, "qvs-cli run: --locale: there is no locale 'xx_YY'"},
      // Structured files: their options, and none of them with a legacy file.
      {{"simulate", "--encoding", "yaml", dir.File("x.kvx")}, "--encoding is xml, json or json-formatted, not 'yaml'"},
      {{"simulate", "--hash", "md5", dir.File("x.kvx")}, "--hash is sha256, test or none, not 'md5'"},
      {{"simulate", "--metadata", "zip", dir.File("x.kvx")}, "--metadata needs COMPRESSION/ENCRYPTION"},
      {{"simulate", "--metadata", "zip/des", dir.File("x.kvx")}, "--metadata needs COMPRESSION/ENCRYPTION"},
      {{"simulate", "--set", "AlarmDelay", dir.File("x.kvx")}, "--set needs KEY=VALUE, not 'AlarmDelay'"},
      {{"simulate", "--encoding", "json", kv}, "--encoding is for structured files; FILE must end in .kvx"},
      {{"simulate", "--change-body", kv}, "--change-body is for structured files; FILE must end in .kvx"},
  };
  // Each refusal must exit with the usage status, name its fault, point to "--help", and print
  // nothing on standard output.
  for (const auto& c : cases) {
    const TCliResult r = Cli(c.Args);
    const std::string args = testing::PrintToString(c.Args);
    EXPECT_EQ(r.Status, kExitUsage) << args;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << args << "\n" << r.Err;
    EXPECT_NE(r.Err.find("--help' for"), std::string::npos) << args << "\n" << r.Err;
    EXPECT_EQ(r.Out, "") << args;
  }
  // Nothing was written by a refused command.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(CommandLine, NoCommandShowsTheCommandsOnStandardError) {
  const TCliResult r = Cli({});
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_EQ(r.Out, "");
  // With no command, the list of commands goes to standard error along with the usage status.
  for (const char* command : {"inspect", "run", "simulate"}) EXPECT_NE(r.Err.find(command), std::string::npos);
}

TEST(CommandLine, EveryCommandHasHelpWithUsageAndExitStatuses) {
  // At least inspect, run and simulate must be found by the walk.
  const auto commands = AllCommands();
  ASSERT_GE(commands.size(), 3u);
  for (const auto& words : commands) {
    std::string name = "qvs-cli";
    for (const auto& w : words) name += " " + w;
    auto args = words;
    args.push_back("--help");
    const TCliResult r = Cli(args);
    EXPECT_EQ(r.Status, kExitOK) << name;
    // The help output starts with the command's full name, as in "Usage: qvs-cli run".
    EXPECT_EQ(r.Out.rfind("Usage: " + name, 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("Exit status: 0"), std::string::npos) << name << " lists no exit statuses";
    EXPECT_EQ(r.Err, "") << name;

    args = words;
    // "qvs-cli help run" must print exactly what "qvs-cli run --help" prints.
    args.insert(args.begin(), "help");
    EXPECT_EQ(Cli(args).Out, r.Out) << "'qvs-cli help' and '--help' differ for " << name;
  }
}

TEST(CommandLine, SimulateWritesAFileThatInspectReadsAndKeepsItWithoutForce) {
  qvs::test::TTempFolder dir;
  const std::string kv = dir.File("logger.kv");
  // Negative values are values, not options.
  TCliResult r = Cli({"simulate", "--version", "6", "--serial", "1:815", "--temperature", "-18.5", "--t-step", "2:-1.5",
                      "--count=60", kv});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("version 6, serial K0000815, 60 temperature and 0 humidity samples"), std::string::npos)
      << r.Out;

  r = Cli({"inspect", kv});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("Legacy, version 6"), std::string::npos) << r.Out;
  EXPECT_EQ(ValueOf(r.Out, "Samples"), "60") << r.Out;
  // The literal is split because 'C' is a hex digit; written together, it would become part of the
  // \xB0 escape.
  EXPECT_EQ(ValueOf(r.Out, "Minimum"),
            "-18.50 \xC2\xB0"
            "C (sample 1)")
      << r.Out;

  const std::string before = qvs::test::ReadWholeFile(kv);
  // Without --force an existing file is refused with the failure status, and its bytes stay as
  // they were.
  r = Cli({"simulate", "--count", "10", kv});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("exists; use --force"), std::string::npos) << r.Err;
  EXPECT_EQ(qvs::test::ReadWholeFile(kv), before);

  r = Cli({"simulate", "--count", "10", "--force", kv});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  // With --force the file is written again; a count of 10 instead of 60 changes its bytes.
  EXPECT_NE(qvs::test::ReadWholeFile(kv), before);

  // A file that is not a logger file fails with the command's name on standard error.
  r = Cli({"inspect", dir.Write("not-a-logger.kv", "hello")});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("qvs-cli inspect: "), std::string::npos) << r.Err;
}

TEST(CommandLine, SimulatedStructuredFilesShowTheirEncodingProtectionAndDigest) {
  qvs::test::TTempFolder dir;
  struct Case {
    std::vector<std::string> Options;
    std::string Format;
    std::string Protection;
    std::string Integrity;
  };
  const std::string from8 = ", revision 11 (saved from a version 8 file)";
  const std::string aes = "compression ZIP, encryption AES256";
  const Case cases[] = {
      {{}, "XML" + from8, "digest SHA256, " + aes, "Digest OK"},
      {{"--encoding", "json", "--metadata", "zip/test"}, "JSON" + from8,
       "digest SHA256, compression ZIP, encryption Test", "Digest OK"},
      {{"--encoding", "json-formatted", "--hash", "test", "--metadata", "none/none"}, "JSON (f)" + from8,
       "digest Test, compression None, encryption None", "Digest OK"},
      {{"--pass-phrase", "lab secret"}, "XML" + from8, "digest SHA256, " + aes, "File digest does not match"},
      {{"--encoding", "json", "--change-body"}, "JSON" + from8, "digest SHA256, " + aes, "File digest does not match"},
      {{"--hash", "none"}, "XML" + from8, "digest None, " + aes, "No digest found"},
  };
  // Every case writes the same file again, which --force allows.
  for (const Case& c : cases) {
    const std::string args = testing::PrintToString(c.Options);
    const std::string file = dir.File("logger.kvx");
    std::vector<std::string> simulate = {"simulate", "--force", "--count", "30", "--serial", "1:4242"};
    simulate.insert(simulate.end(), c.Options.begin(), c.Options.end());
    simulate.push_back(file);
    TCliResult r = Cli(simulate);
    ASSERT_EQ(r.Status, kExitOK) << args << r.Err;
    EXPECT_NE(r.Out.find("serial K0004242, 30 temperature and 30 humidity samples"), std::string::npos) << r.Out;

    r = Cli({"inspect", file});
    ASSERT_EQ(r.Status, kExitOK) << args << r.Err;
    EXPECT_EQ(TopValueOf(r.Out, "Format"), c.Format) << args;
    EXPECT_EQ(TopValueOf(r.Out, "Protection"), c.Protection) << args;
    EXPECT_EQ(TopValueOf(r.Out, "Integrity"), c.Integrity) << args;
    EXPECT_EQ(ValueOf(r.Out, "Samples"), "30") << args;
    EXPECT_EQ(ValueOf(r.Out, "Serial number"), "K0004242 (268439698)") << args;
    // The stored digest beside the computed one: equal exactly when the digest matches.
    if (c.Protection.starts_with("digest SHA256")) {
      const std::string stored = ValueOf(r.Out, "Stored digest");
      EXPECT_EQ(stored.size(), 64u) << r.Out;
      EXPECT_EQ(stored == ValueOf(r.Out, "Computed digest"), c.Integrity == "Digest OK") << r.Out;
    }
    // The memory images decoded from MetaData: 8 lines of the first image and 16 of the second.
    const auto images = r.Out.find("Memory images (from MetaData");
    ASSERT_NE(images, std::string::npos) << r.Out;
    // With 16 bytes a row, 8 rows end at offset 0070 and 16 rows end at 00f0, so both images must
    // appear in full.
    EXPECT_NE(r.Out.find("\n0070  ", images), std::string::npos) << r.Out.substr(images);
    EXPECT_NE(r.Out.find("\n00f0  ", images), std::string::npos) << r.Out.substr(images);
  }

  // Damaged on purpose: the reader's code and message.
  const std::string file = dir.File("damaged.kvx");
  // Leaving out one node still writes the file and exits OK; only inspect fails, with the reader's
  // error number and message.
  TCliResult r = Cli({"simulate", "--omit", "CompressionFormat", file});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("(damaged on purpose)"), std::string::npos) << r.Out;
  r = Cli({"inspect", file});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("error 160 (Error loading data file): Node not found: \"CompressionFormat\""), std::string::npos)
      << r.Err;
  // A value that is out of range is still written by simulate; the reader's range check rejects it
  // when the file is inspected.
  r = Cli({"simulate", "--force", "--encoding", "json", "--set", "AlarmDelay=300", file});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  r = Cli({"inspect", file});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("Range check error: AlarmDelay is 300, not 0..255"), std::string::npos) << r.Err;
}

TEST(CommandLine, SimulateNamesTheSerialAndWarnsOfHumidityTheReaderLimits) {
  qvs::test::TTempFolder dir;
  // A bare NUMBER with no KIND is accepted.
  TCliResult r = Cli({"simulate", "--serial", "5001", dir.File("a.kv")});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("serial K0005001"), std::string::npos) << r.Out;

  // A mean of 104 with noise of 2 pushes some samples past 105. The run still exits OK but warns
  // on standard error.
  r = Cli({"simulate", "--mode", "h", "--humidity", "104", "--h-noise", "2", dir.File("b.kv")});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Err.find("qvs-cli simulate: warning: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("humidity samples (the first is sample "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("fall outside -5 .. 105 %RH"), std::string::npos) << r.Err;
  // A temperature-only logger has no humidity to refuse.
  r = Cli({"simulate", "--mode", "t", "--humidity", "120", dir.File("c.kv")});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Err, "");
}

TEST(CommandLine, DemoIsNotWrittenOverAFolderWithoutForce) {
  qvs::test::TTempFolder dir;
  const std::string folder = dir.File("demo");
  TCliResult r = Cli({"simulate", "--demo", folder});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  const std::string project = folder + "/Chamber validation.qvs";
  const std::string edited = qvs::test::ReadWholeFile(project) + "<!-- the user's edit -->";
  // The user's edit must survive a second demo without --force.
  dir.Write("demo/Chamber validation.qvs", edited);

  r = Cli({"simulate", "--demo", folder});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("exists; use --force"), std::string::npos) << r.Err;
  EXPECT_EQ(qvs::test::ReadWholeFile(project), edited);

  r = Cli({"simulate", "--demo", folder, "--force"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(qvs::test::ReadWholeFile(project), edited);

  // An empty folder made for the demo is no one's work.
  std::filesystem::create_directory(dir.File("empty"));
  // An existing folder that is empty is written into without --force.
  EXPECT_EQ(Cli({"simulate", "--demo", dir.File("empty")}).Status, kExitOK);
}

TEST(CommandLine, RunNamesTheVersionAndShowsDebugLinesOnlyWithDebug) {
  qvs::test::TTempFolder dir;
  const std::string project = WriteDemoProject(dir.File("demo")).ProjectFile;
  TCliResult r = Cli({"run", "--locale", "C", project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  // The run's output starts with the version line, and the report shows the release.
  EXPECT_EQ(r.Out.rfind(std::string("qvs-cli ") + QVSVersion() + "\n", 0), 0u) << r.Out.substr(0, 200);
  EXPECT_NE(r.Out.find("Kestova QVS Summary Report\n==========================\nQVS Release " + QVSRelease() + "\n"),
            std::string::npos);
  // Debug lines with the "RUN       : " prefix appear only with --debug; the --debug run below has
  // --no-report, so its output is mainly those lines.
  EXPECT_EQ(r.Out.find("RUN       : "), std::string::npos);

  r = Cli({"run", "--debug", "--no-report", "--locale", "C", project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("RUN       : locale C: decimal separator \".\""), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("RUN       : data file 8 (disabled): loaded: "), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("RUN       : run completed after "), std::string::npos) << r.Out;
}

TEST(CommandLine, AReportThatCannotBeWrittenHasItsOwnExitStatus) {
  qvs::test::TTempFolder dir;
  const std::string project = WriteDemoProject(dir.File("demo")).ProjectFile;
  // The report's folder does not exist, so writing it fails with status 4 even when quiet.
  const TCliResult r = Cli({"run", "-q", "--report", dir.File("no-such-folder/report.txt"), project});
  EXPECT_EQ(r.Status, 4);
  EXPECT_NE(r.Err.find("qvs-cli run: cannot write the report to "), std::string::npos) << r.Err;
  // The run help lists status 4; the text is wrapped, so the match includes the line break.
  EXPECT_NE(Cli({"run", "--help"}).Out.find("4 the report could\nnot be written"), std::string::npos);
}

TEST(CommandLine, RunOptionsReachTheRun) {
  qvs::test::TTempFolder dir;
  const std::string project = WriteDemoProject(dir.File("demo")).ProjectFile;

  // Without options, both the progress and the report go to standard output.
  TCliResult r = Cli({"run", project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("Processing started"), std::string::npos);
  EXPECT_NE(r.Out.find("Door seal (cold spot)"), std::string::npos);

  // Quiet with no report prints nothing at all.
  r = Cli({"run", "-q", "--no-report", project});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out, "");

  const std::string report = dir.File("report.txt");
  // Quiet still writes the report file; it only silences standard output.
  r = Cli({"run", "--quiet", "--report", report, project});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(qvs::test::ReadWholeFile(report).find("Door seal (cold spot)"), std::string::npos);

  // A project that cannot be loaded gives the failure status, not the usage status.
  r = Cli({"run", dir.File("missing.qvs")});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("qvs-cli run: cannot load project"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace qvs::cli
