#include "core/FailureOf.h"
#include "transfers/FileChooser.h"
#include "transfers/TransferFixture.h"

namespace vorlix {
namespace {

using testsupport::CaughtFailure;
using testsupport::failureOf;

using testsupport::TransferTest;

class FileChooserTest : public TransferTest {
 protected:
  ChooserResult choose(const std::string& answer) {
    state.modeName = "Receive";
    typeLine(answer);
    auto ctx = context();
    return fileChooser(ctx);
  }
};

TEST_F(FileChooserTest, ThreeNamesSortedInZonesAndThePrompt) {
  fs.addFile("/work/C.DO");
  fs.addFile("/work/A.TXT");
  fs.addFile("/work/B.TXT");
  fs.addFile("/work/.hidden");
  fs.addDirectory("/work/SUBDIR");
  std::vector<std::string> rows;
  keyboard.beforeWait = [&] {
    if (rows.empty())
      for (int r = 1; r <= 5; ++r) rows.push_back(display.rowText(r));
  };
  EXPECT_EQ(choose("a.txt"), ChooserResult::Chosen);
  EXPECT_EQ(rows[0], std::string(80, ' '));
  EXPECT_EQ(rows[1].substr(0, 33), "A.TXT         B.TXT         C.DO ");
  EXPECT_EQ(rows[1].substr(33), std::string(47, ' '));
  EXPECT_EQ(rows[2], std::string(80, ' '));
  EXPECT_EQ(rows[3].substr(0, 19), " File to Receive:  ");
  EXPECT_EQ(state.fileSpec, "A.TXT");
  EXPECT_EQ(state.fileExists, 1);
  EXPECT_EQ(state.listCount, 3);
}

TEST_F(FileChooserTest, ListingRowsForFiveNamesNoneAndAHundred) {
  struct Case {
    int names;
    int promptRow;
  };
  for (Case c : {Case{0, 4}, Case{5, 5}, Case{100, 24}}) {
    testsupport::FakeFileSystem local;
    for (int i = 0; i < c.names; ++i) local.addFile("/work/F" + std::to_string(100 + i) + ".DO");
    testsupport::FakeDisplay d;
    testsupport::FakeKeyboard k;
    Console con(d, k);
    DirectorySearch s(local);
    DiskFiles f(channels, local);
    TransferState st;
    st.modeName = "Send";
    int promptRow = 0;
    int scrollsAtPrompt = -1;
    std::string row2, row21;
    k.beforeWait = [&] {
      promptRow = con.cursor().row;
      scrollsAtPrompt = d.scrolls;
      row2 = d.rowText(2);
      row21 = d.rowText(21);
    };
    k.push(testsupport::testKeys::kEnter);
    TransferContext ctx{{con, channels, f, s, waiter, {}}, st, laptopParams};
    EXPECT_EQ(fileChooser(ctx), ChooserResult::Restart);
    EXPECT_EQ(promptRow, c.promptRow) << c.names << " names";
    EXPECT_EQ(scrollsAtPrompt, 0);
    if (c.names == 100) {
      EXPECT_EQ(row2.substr(56, 7), "F104.DO");
      EXPECT_EQ(row21.substr(56, 7), "F199.DO");
    }
  }
}

TEST_F(FileChooserTest, MoreThanAHundredNamesStopAtAHundred) {
  for (int i = 0; i < 130; ++i) fs.addFile("/work/N" + std::to_string(100 + i));
  EXPECT_EQ(choose("x"), ChooserResult::Chosen);
  EXPECT_EQ(state.listCount, 100);
  EXPECT_TRUE(state.fileList[100].empty());
  EXPECT_EQ(state.fileExists, 0);
}

TEST_F(FileChooserTest, EmptyAnswerClosesEverythingAndRestarts) {
  EXPECT_EQ(choose(""), ChooserResult::Restart);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(driver.started(1));
}

TEST_F(FileChooserTest, PatternsListAgainUntilANameComes) {
  fs.addFile("/work/NOTES.DO");
  fs.addFile("/work/PROG.BA");
  fs.addDirectory("/work/DOCS");
  fs.addFile("/work/DOCS/IN.DO");
  state.modeName = "Receive";
  typeLine("*.ba");
  typeLine("docs/");
  typeLine("memo?.do");
  std::vector<std::string> listings;
  keyboard.beforeWait = [&] {
    if (listings.empty() || listings.back() != display.rowText(2))
      listings.push_back(display.rowText(2));
  };
  auto ctx = context();
  EXPECT_EQ(fileChooser(ctx), ChooserResult::Chosen);
  ASSERT_EQ(listings.size(), 3u);
  EXPECT_EQ(listings[0].substr(0, 22), "NOTES.DO      PROG.BA ");
  EXPECT_EQ(listings[1].substr(0, 15),
            "PROG.BA       "
            " ");
  EXPECT_EQ(listings[2].substr(0, 6), "IN.DO ");
  EXPECT_EQ(state.fileSpec, "MEMO?.DO");  // "?" without "*" is not listed again
  EXPECT_EQ(state.fileExists, 0);
}

TEST_F(FileChooserTest, SubdirectoryNameDoesNotExistAsAFile) {
  fs.addDirectory("/work/DOCS");
  EXPECT_EQ(choose("docs"), ChooserResult::Chosen);
  EXPECT_EQ(state.fileExists, 0);
}

TEST_F(FileChooserTest, MissingDirectoryStopsWith76AtTheListing) {
  EXPECT_EQ(failureOf([&] { choose("none\\"); }), (CaughtFailure{76, CallSite::ChooserFirstMatch}));
}

TEST_F(FileChooserTest, NameWithEscapeSequenceIsListedAsGlyphs) {
  fs.addFile("/work/\x1b[2J");
  EXPECT_EQ(choose("x"), ChooserResult::Chosen);
  EXPECT_EQ(display.cell(2, 1), 0x1b);  // stored as the byte; the terminal shows its glyph
}

TEST(SortNames, ByteOrder) {
  std::array<Text, TransferState::kListSize> list;
  std::vector<Text> names = {"README.DO", "A.TXT",  "AB.TXT", "1.TXT",
                             "A-1.TXT",   "README", "\x90X",  "Z"};
  for (std::size_t i = 0; i < names.size(); ++i) list[i] = names[i];
  list[names.size()] = "";
  list[names.size() + 1] = "STAYS";
  sortNames(list, static_cast<int>(names.size()));
  std::vector<Text> sorted(list.begin(), list.begin() + static_cast<long>(names.size()));
  EXPECT_EQ(sorted, (std::vector<Text>{"1.TXT", "A-1.TXT", "A.TXT", "AB.TXT", "README", "README.DO",
                                       "Z", "\x90X"}));
  EXPECT_EQ(list[names.size() + 1], "STAYS");
}

}  // namespace
}  // namespace vorlix
