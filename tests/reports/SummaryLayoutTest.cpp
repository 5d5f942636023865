// The placement rules of the summary report on a recording page with simple metrics: a 9 pt font
// has 4.5 mm lines and a 3.6 mm ascent, and 0.9 mm per character. A4 portrait, margins 25 15 15 10:
// the section is 25..195 mm across and 15..287 mm down.

#include "reports/SummaryLayout.h"

#include <gtest/gtest.h>

#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

class Layout : public ::testing::Test {
 protected:
  Layout() {
    page.SetMargins(25, 15, 15, 10);
    page.BeginDocument();
    page.SetFont(kValueFont);
  }
  std::vector<TPageOp> TextsOnPage(int n) const {
    std::vector<TPageOp> texts;
    for (const TPageOp& op : page.Ops)
      if (op.Kind == TPageOpKind::Text && op.Page == n) texts.push_back(op);
    return texts;
  }

  test::TRecordingConsole console;
  TQVSContext ctx{console};
  TRecordingPage page{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
  TSummaryLayout layout{page, ctx, false};
};

TEST_F(Layout, EnsureLinesStartsANewPageUnlessFewerLinesAreAskedThanAreLeft) {
  const struct {
    double Y;
    int N;
    bool NewPage;
  } cases[] = {
      {278, 2, false},    // 9 mm left: trunc(9 / 4.5) + 1 = 3 lines
      {278, 3, true},
      {282.5, 1, false},  // the line ends on the section's bottom
      {283, 1, true},     // 4 mm left: one line counted, and one is not fewer than one
      {288, 1, true},     // below the bottom: no line left
      {15, 61, false},    // 61 lines on the whole section: the empty page is not left blank
      {15.5, 61, true},
  };
  for (const auto& c : cases) {
    TRecordingPage p{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
    p.SetMargins(25, 15, 15, 10);
    p.BeginDocument();
    p.SetFont(kValueFont);
    TSummaryLayout l{p, ctx, false};
    p.SetYPos(c.Y);
    l.EnsureLines(c.N);
    EXPECT_EQ(p.PageNumber(), c.NewPage ? 2 : 1) << c.Y << " " << c.N;
    EXPECT_DOUBLE_EQ(p.YPos(), c.NewPage ? 15 : c.Y) << c.Y << " " << c.N;
  }
}

TEST_F(Layout, ABlankLineOnAPagesFirstLineLeavesNoGap) {
  layout.BlankLine();
  EXPECT_DOUBLE_EQ(page.YPos(), 15);
  layout.PrintLine("a");
  layout.BlankLine();
  EXPECT_DOUBLE_EQ(page.YPos(), 15 + 2 * 4.5);
  // At the bottom the blank line starts the next page and stays on its first line.
  page.SetYPos(284);
  layout.BlankLine();
  EXPECT_EQ(page.PageNumber(), 2);
  EXPECT_DOUBLE_EQ(page.YPos(), 15);
}

TEST_F(Layout, HeadingsLinesAndLabelValuesSitWhereTheRulesPutThem) {
  layout.PrintHeading("Heading");  // 10 pt: 5 mm lines, 4 mm ascent, then half a line
  page.SetFont(kValueFont);
  layout.PrintLine("line");
  // A value wider than its column (95 mm, 105 characters) goes on under itself.
  const std::string longValue = std::string(104, 'v') + " tail";
  layout.PrintLabelValue("Label", longValue);
  layout.PrintLabelValue("Next", "value");
  const TPageOp* heading = page.FindText("Heading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->Font, kHeadingFont);
  EXPECT_DOUBLE_EQ(heading->Y1, 19);
  EXPECT_DOUBLE_EQ(page.FindText("line")->Y1, 15 + 5 + 2.5 + 3.6);
  const TPageOp* label = page.FindText("Label");
  EXPECT_EQ(label->Font, kLabelFont);
  EXPECT_DOUBLE_EQ(label->X1, 25);
  EXPECT_DOUBLE_EQ(label->Y1, 15 + 5 + 2.5 + 4.5 + 3.6);
  const TPageOp* first = page.FindText(std::string(104, 'v'));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Font, kValueFont);
  EXPECT_DOUBLE_EQ(first->X1, 100);
  EXPECT_DOUBLE_EQ(first->Y1, label->Y1);
  EXPECT_DOUBLE_EQ(page.FindText("tail")->X1, 100);
  EXPECT_DOUBLE_EQ(page.FindText("tail")->Y1, label->Y1 + 4.5);
  EXPECT_DOUBLE_EQ(page.FindText("Next")->Y1, label->Y1 + 9);
  // With one line left the label and both lines of its value go to the next page together.
  page.SetYPos(287 - 4.5);
  layout.PrintLabelValue("Moved", longValue);
  EXPECT_EQ(page.FindText("Moved")->Page, 2);
  EXPECT_DOUBLE_EQ(page.FindText("Moved")->Y1, 15 + 3.6);
  EXPECT_EQ(TextsOnPage(2).back().Text, "tail");
}

TEST_F(Layout, AParagraphPieceIsKeptOnOnePageUnlessItIsLongerThanAPage) {
  // A piece of 3 lines with 2 left moves to the next page whole.
  const std::string word = std::string(90, 'w');  // two words a line
  page.SetYPos(287 - 2 * 4.5);
  layout.PrintParagraph(word + " " + word + " " + word + " " + word + " " + word);
  EXPECT_TRUE(TextsOnPage(1).empty());
  EXPECT_EQ(TextsOnPage(2).size(), 3u);
  EXPECT_DOUBLE_EQ(TextsOnPage(2).front().Y1, 15 + 3.6);

  // A piece of 150 lines starts where it is and runs over the following pages, no line below the
  // section's bottom; a line break at the very end adds no empty line.
  const std::string other = std::string(90, 'x');
  std::string longPiece;
  for (int i = 0; i < 300; ++i) longPiece += other + " ";
  longPiece.back() = '\n';
  const double start = page.YPos();
  layout.PrintParagraph(longPiece);
  std::size_t lines = 0;
  for (const TPageOp& op : page.Ops) {
    if (op.Kind != TPageOpKind::Text || op.Text != other + " " + other) continue;
    ++lines;
    EXPECT_LE(op.Y1 - 3.6 + 4.5, 287 + 1e-9) << "page " << op.Page;
  }
  EXPECT_EQ(lines, 150u);
  EXPECT_EQ(page.PageNumber(), 4);  // 57 lines on the rest of page 2, 60 on page 3, 33 on page 4
  EXPECT_NEAR(page.FindText(other + " " + other)->Y1, start + 3.6, 1e-9);
  layout.PrintLine("after");
  EXPECT_DOUBLE_EQ(page.FindText("after")->Y1, 15 + 33 * 4.5 + 3.6);

  // Pieces between line breaks are placed one after the other; an empty piece is an empty line.
  page.NewPage();
  layout.PrintParagraph("one\r\ntwo\n\nfour");
  EXPECT_DOUBLE_EQ(page.FindText("two")->Y1, 15 + 4.5 + 3.6);
  EXPECT_DOUBLE_EQ(page.FindText("four")->Y1, 15 + 3 * 4.5 + 3.6);
}

TEST_F(Layout, DebugMarksNameEachEnsureLinesAndThePageItStarts) {
  TSummaryLayout debug{page, ctx, true};
  page.SetYPos(100);
  debug.EnsureLines(4);
  page.SetYPos(285);
  debug.EnsureLines(2);
  std::vector<TPageOp> marks;
  for (const TPageOp& op : page.Ops)
    if (op.Kind == TPageOpKind::Text) marks.push_back(op);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].Text, "p4");
  EXPECT_EQ(marks[0].Font, kDebugMarkFont);
  EXPECT_DOUBLE_EQ(marks[0].X1, 15);
  EXPECT_DOUBLE_EQ(marks[0].Y1, 100 + 4.5);  // one line of the current font below the position
  EXPECT_EQ(marks[1].Text, "*");
  EXPECT_DOUBLE_EQ(marks[1].X1, 10);
  EXPECT_EQ(marks[1].Page, 1);
  EXPECT_EQ(marks[2].Text, "p2");
  EXPECT_EQ(marks[2].Page, 1);
  EXPECT_EQ(page.PageNumber(), 2);
  // The font and the position are the layout's own again.
  EXPECT_EQ(page.Font(), kValueFont);
  EXPECT_DOUBLE_EQ(page.YPos(), 15);
}

TEST_F(Layout, AHaltFoundByOneLayoutEndsTheNextLayoutOfTheSameReportAtTheSameCheck) {
  int polls = 0;
  console.OnProcessMessages = [&] {
    if (++polls == 3) ctx.HaltRequested = true;
  };
  THaltPoint halt;
  TSummaryLayout first{page, ctx, false, &halt};
  EXPECT_FALSE(first.Halted());
  EXPECT_FALSE(first.Halted());
  EXPECT_TRUE(first.Halted());
  EXPECT_TRUE(first.Stopped());
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(console.HasOutput("Error: Aborted."));
  // The second layout finds the run halted from the start, yet stops at the third check as well.
  TSummaryLayout second{page, ctx, false, &halt};
  EXPECT_FALSE(second.Halted());
  EXPECT_FALSE(second.Halted());
  EXPECT_FALSE(second.Stopped());
  EXPECT_TRUE(second.Halted());
  EXPECT_TRUE(second.Halted());
}

}  // namespace
}  // namespace qvs
