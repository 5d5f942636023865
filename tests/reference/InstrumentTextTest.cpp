// Decoding of instrument text files and reading them line by line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "Watchdog.h"
#include "reference/InstrumentText.h"

namespace qvs {
namespace {

// One decoding expectation: the raw file bytes, the UTF-8 text the decoder must produce, and the
// encoding it must report. Scenario is printed when a check fails.
struct TDecodeCase {
  const char* Scenario;
  std::string Bytes;
  std::string Expected;
  TInstrumentTextEncoding Encoding;
};

// Both the whole-file test and the chunked test use this list, so the two decoding paths must
// agree on every case. Without a mark, valid UTF-8 is kept and other bytes are mapped as
// Windows-1252. A UTF-8 mark or a UTF-16 mark is dropped from the output. The last case shows that
// a UTF-16LE mark followed by a single odd byte is reported as Bytes, not as UTF-16.
std::vector<TDecodeCase> DecodeCases() {
  using E = TInstrumentTextEncoding;
  return {
      {"plain ASCII", "t:21.5C 10:00:00", "t:21.5C 10:00:00", E::Bytes},
      {"empty file", "", "", E::Bytes},
      {"valid UTF-8 kept",
       "Temp \xC2\xB0"
       "C",
       "Temp \xC2\xB0"
       "C",
       E::Bytes},
      {"Windows-1252 degree sign",
       "Temp \xB0"
       "C",
       "Temp \xC2\xB0"
       "C",
       E::Bytes},
      {"Windows-1252 euro and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", E::Bytes},
      {"undefined Windows-1252 byte", "\x81", "\xC2\x81", E::Bytes},
      {"UTF-8 mixed with a stray byte", "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9", E::Bytes},
      {"cut UTF-8 sequence at the end", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A", E::Bytes},
      {"overlong UTF-8 is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF", E::Bytes},
      {"UTF-8 mark skipped", "\xEF\xBB\xBFTime,A", "Time,A", E::UTF8Mark},
      {"UTF-8 mark and Windows-1252 bytes",
       "\xEF\xBB\xBF\xB0"
       "C",
       "\xC2\xB0"
       "C",
       E::UTF8Mark},
      {"UTF-8 mark and nothing else", "\xEF\xBB\xBF", "", E::UTF8Mark},
      {"UTF-16LE with mark",
       std::string("\xFF\xFE"
                   "A\0\xB0\0\r\0\n\0",
                   10),
       "A\xC2\xB0\r\n", E::UTF16LE},
      {"UTF-16LE mark alone", "\xFF\xFE", "", E::UTF16LE},
      {"UTF-16LE odd final byte dropped",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "A", E::UTF16LE},
      {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", E::UTF16LE},
      {"UTF-16LE lone surrogate",
       std::string("\xFF\xFE\x3D\xD8"
                   "A\0",
                   6),
       "\xEF\xBF\xBD"
       "A",
       E::UTF16LE},
      {"UTF-16BE with mark", std::string("\xFE\xFF\0A\0\xB0", 6), "A\xC2\xB0", E::UTF16BE},
      {"FF FE 00 is not UTF-16", std::string("\xFF\xFE\0", 3), std::string("\xC3\xBF\xC3\xBE\0", 5), E::Bytes},
  };
}

// Each case is decoded in one call. The second argument receives the encoding the decoder
// detected.
TEST(InstrumentTextDecoding, WholeFileDecodesEachEncoding) {
  for (const auto& c : DecodeCases()) {
    TInstrumentTextEncoding encoding{};
    EXPECT_EQ(DecodeInstrumentText(c.Bytes, &encoding), c.Expected) << c.Scenario;
    EXPECT_EQ(encoding, c.Encoding) << c.Scenario;
  }
}

// Each case is fed in chunks of 1, 2, 3 and 5 bytes. This splits marks, multi-byte UTF-8
// sequences, surrogate pairs and UTF-16 code units across calls, so the decoder must hold partial
// input between calls and still match the whole-file result.
TEST(InstrumentTextDecoding, ChunksOfAnySizeDecodeLikeTheWholeFile) {
  for (const auto& c : DecodeCases()) {
    for (std::size_t chunk : {1u, 2u, 3u, 5u}) {
      TInstrumentTextDecoder decoder;
      std::string out;
      // The last chunk is shortened by std::min. For example, a 5-byte input in chunks of 3 is fed
      // as 3 bytes and then 2.
      for (std::size_t i = 0; i < c.Bytes.size(); i += chunk)
        decoder.Decode(c.Bytes.data() + i, std::min(chunk, c.Bytes.size() - i), false, out);
      // The closing call has no bytes and the final flag set. It flushes whatever is still held,
      // such as the cut UTF-8 sequence or the odd trailing UTF-16 byte.
      decoder.Decode(nullptr, 0, true, out);
      EXPECT_EQ(out, c.Expected) << c.Scenario << ", chunks of " << chunk;
    }
  }
}

TEST(InstrumentTextEncoding, EncodersRoundTripThroughTheDecoder) {
  const std::string text =
      "Temp \xC2\xB0"
      "C \xE2\x82\xAC \xC5\xA0 \xF0\x9F\x98\x80";
  // The test prepends the UTF-16LE mark itself so that the decoder chooses UTF-16LE. The text,
  // including the four-byte character, must come back byte for byte.
  EXPECT_EQ(DecodeInstrumentText("\xFF\xFE" + UTF8ToUTF16LE(text)), text);
  // Windows-1252 cannot hold the emoji.
  EXPECT_EQ(UTF8ToWindows1252(text),
            "Temp \xB0"
            "C \x80 \x8A ?");
  // Without a mark, the Windows-1252 bytes are not valid UTF-8, so the decoder maps them back to
  // the original UTF-8.
  EXPECT_EQ(DecodeInstrumentText(UTF8ToWindows1252("Temp \xC2\xB0"
                                                   "C \xE2\x82\xAC")),
            "Temp \xC2\xB0"
            "C \xE2\x82\xAC");
}

// Each case is written under the same file name and read with a fresh reader. CR LF, a lone LF and
// a lone CR each end exactly one line. A final line end does not add an empty line, and an empty
// file gives no lines.
TEST(InstrumentTextReader, SplitsLinesAtEveryKindOfLineEnd) {
  test::TTempFolder folder;
  struct TCase {
    const char* Scenario;
    std::string Bytes;
    std::vector<std::string> Lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"blank lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"only a line end", "\r\n", {""}},
      {"empty file", "", {}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"UTF-16 line ends", std::string("\xFF\xFEx\0\r\0\n\0y\0", 10), {"x", "y"}},
  };
  // In "CR then CR LF", the first CR ends line "a", and the following CR LF ends an empty line.
  for (const auto& c : cases) {
    const std::string path = folder.Write("lines.txt", c.Bytes);
    TInstrumentTextReader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.ErrorText;
    std::vector<std::string> lines;
    std::string line;
    while (reader.NextLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.Lines) << c.Scenario;
  }
}

// The 65535 'x' bytes place the CR at byte 65536, the end of the first 64 KiB chunk, with the LF
// at the start of the next chunk. The pair must still count as one line end.
TEST(InstrumentTextReader, ReadsLongLinesAndLineEndsAcrossChunkBoundaries) {
  test::TTempFolder folder;
  // A CR LF split by the reader's 64 KiB chunk, then a line of the longest length taken.
  std::string bytes(65535, 'x');
  bytes += "\r\nshort\r\n";
  // A line of exactly kMaximumTextLineBytes is accepted under the reader's default bound.
  bytes += std::string(kMaximumTextLineBytes, 'y');
  // The file ends without a line end after "last", and that line is still returned.
  bytes += "\rlast";
  const std::string path = folder.Write("long.txt", bytes);
  TInstrumentTextReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string line;
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line.size(), 65535u);
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line.size(), kMaximumTextLineBytes);
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(reader.NextLine(line));
  // BytesRead and FileSize both equal the full byte count, so nothing was skipped or read twice.
  EXPECT_EQ(reader.BytesRead(), bytes.size());
  EXPECT_EQ(reader.FileSize(), bytes.size());
}

// A file without line breaks is not held whole: a line longer than the bound stops the reading
// once the bound is passed, also as the file's last line.
TEST(InstrumentTextReader, ALineLongerThanTheBoundIsRefused) {
  test::TTempFolder folder;
  TInstrumentTextReader reader;
  // With the bound set to 100, a line of exactly 100 bytes passes, and the 101-byte line throws
  // ETextLineTooLong.
  reader.MaxLineBytes = 100;
  ASSERT_TRUE(reader.Open(folder.Write("lines.txt", std::string(100, 'a') + "\n" + std::string(101, 'b') + "\nc\n")));
  std::string line;
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line.size(), 100u);
  EXPECT_THROW(reader.NextLine(line), ETextLineTooLong);
  // The same reader is opened again on a new file. The 70000-byte final line is larger than one 64
  // KiB chunk and has no line end, yet it is still refused.
  ASSERT_TRUE(reader.Open(folder.Write("last.txt", "a\n" + std::string(70000, 'z'))));
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_THROW(reader.NextLine(line), ETextLineTooLong);
}

TEST(InstrumentTextReader, RefusesMissingFilesAndFolders) {
  test::TTempFolder folder;
  TInstrumentTextReader reader;
  // A failed Open returns false and leaves a reason in ErrorText.
  EXPECT_FALSE(reader.Open(folder.File("missing.txt")));
  EXPECT_FALSE(reader.ErrorText.empty());
  EXPECT_FALSE(reader.Open(folder.Folder()));
  EXPECT_EQ(reader.ErrorText, "It is a folder, not a file");
  // A named pipe nobody writes to is refused at once instead of blocking the open.
  const test::TBlockingWatchdog watchdog;
  EXPECT_FALSE(reader.Open(folder.MakeFifo("pipe.txt")));
  EXPECT_EQ(reader.ErrorText, "It is a named pipe, not a regular file");
  // The link leads to a character device, whose reading would never reach an end, so Open must
  // refuse it by type.
  EXPECT_FALSE(reader.Open(folder.Link("zero.txt", "/dev/zero")));
  EXPECT_EQ(reader.ErrorText, "It is a character device, not a regular file");
}


// The limit is inclusive: 100 bytes succeed at a limit of 100 and fail at 99. The error text names
// the limit.
TEST(ReadFileBytes, RefusesFilesAboveTheLimit) {
  test::TTempFolder folder;
  const std::string path = folder.Write("big.csv", std::string(100, 'x'));
  std::string bytes, error;
  EXPECT_TRUE(ReadFileBytes(path, bytes, error, 100));
  EXPECT_EQ(bytes.size(), 100u);
  EXPECT_FALSE(ReadFileBytes(path, bytes, error, 99));
  EXPECT_NE(error.find("more than the 99 bytes"), std::string::npos) << error;
}

}  // namespace
}  // namespace qvs
