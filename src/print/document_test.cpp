/*
 * Prints through real Output objects into a test folder and compares the files byte by byte, with
 * a fake command runner standing in for the spooler. The paging cases rely on scope: at the end of
 * a block the Document finishes its last page, then the Output delivers, and only then is the file
 * read. Other cases follow a job by its name to a file, a device, the standard printer or a
 * refusal, and check what the caller is told.
 */
#include "print/document.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "print/page.h"
#include "support/fake_command.h"
#include "support/test_folder.h"

namespace koba::print {
namespace {

// Reads in binary so that CR and LF arrive as written. A file that cannot be opened gives an empty
// text, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture is made anew for each test, so files, recorded calls and the runner's status do not
// carry over from one to the next.
struct PrintTest : ::testing::Test {
  store::TestFolder folder{false};
  platform::FakeCommandRunner runner;
  std::string file(const char* name) { return folder.path() + "/" + name; }
};

TEST_F(PrintTest, PagingWithHeaderAndFooter) {
  {
    // Must be declared before the Document: destruction runs in reverse, and the Document's last
    // footer has to reach the Output before that delivers.
    Output out(folder.path(), {}, runner, "REPORT.TXT");
    Document doc(out, 3, Band({"HEAD"}), Band({"FOOT"}));
    doc.print(Band({"a", "b"}));
    doc.print(Band({"c"}));      // fills the page exactly
    doc.print(Band({"d", "e"}));  // does not fit: the page is finished first
    // Three lines are used when the band of two arrives, and 3 + 2 is over 3, so page 2 begins and
    // holds 2 lines.
    EXPECT_EQ(doc.gRptPage(), 2);
    EXPECT_EQ(doc.gRptLine(), 2);
  }
  EXPECT_EQ(slurp(file("REPORT.TXT")),
            "HEAD\r\n"
            "a\r\nb\r\nc\r\n"
            "\r"           // finishing page 1: CR, no LF needed (3 of 3 lines), the footer
            "FOOT\r\n"
            "HEAD\r\n"
            "d\r\ne\r\n"
            "\r\n"         // closing: CR and one LF to reach the page length, the footer
            "FOOT\r\n");
}

TEST_F(PrintTest, HeadersAndFootersMadeForEachPage) {
  {
    Output out(folder.path(), {}, runner, "PAGED.TXT");
    auto numbered = [](const char* what) {
      // The inner function is called once for each page with its number, so the header and footer
      // texts differ from page to page.
      return [what](int page) { return Band({what + std::to_string(page)}); };
    };
    Document doc(out, 2, numbered("TOP "), numbered("PAGE "));
    for (const char* row : {"a", "b", "c"}) doc.print(Band({row}));
  }
  // Page 1 is full and gets only a CR before its footer; page 2 holds 1 line of 2 and gets CR and
  // one LF.
  EXPECT_EQ(slurp(file("PAGED.TXT")), "TOP 1\r\na\r\nb\r\n\rPAGE 1\r\nTOP 2\r\nc\r\n\r\nPAGE 2\r\n");
}

TEST_F(PrintTest, WithoutPageLengthHeaderOnceFooterOnce) {
  {
    Output out(folder.path(), {}, runner, "PLAIN.TXT");
    Document doc(out, 0, Band({"HEAD"}), Band({"FOOT"}));
    for (int i = 0; i < 5; ++i) doc.print(Band({"row"}));
    doc.print(Band::raw("\x1bM", 0));  // a control string that advances no line
    doc.print(Band(std::vector<std::string>{}));  // a band of no lines: a bare CR
  }
  // The CR before FOOT comes from the band of no lines; without a page length the closing adds no
  // CR or LF of its own.
  EXPECT_EQ(slurp(file("PLAIN.TXT")), "HEAD\r\nrow\r\nrow\r\nrow\r\nrow\r\nrow\r\n\x1bM\rFOOT\r\n");
}

TEST_F(PrintTest, PlusAppendsAndAPlainNameStartsAfresh) {
  { std::ofstream(file("CSCE.TXT"), std::ios::binary) << "old\r\n"; }
  {
    // The plus sign asks for appending and is not part of the file name. The block delivers this
    // job before the next Output opens the same file.
    Output out(folder.path(), {}, runner, "+CSCE.TXT");
    out.write("one\r\n");
  }
  {
    Output out(folder.path(), {}, runner, "+CSCE.TXT");
    out.write("two\r\n");
  }
  EXPECT_EQ(slurp(file("CSCE.TXT")), "old\r\none\r\ntwo\r\n");
  {
    Output out(folder.path(), {}, runner, "CSCE.TXT");
    out.write("new\r\n");
  }
  EXPECT_EQ(slurp(file("CSCE.TXT")), "new\r\n");
  // A job that reaches its file runs no command at all.
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(PrintTest, PortsDevicesAndTheStandardPrinter) {
  {
    std::ofstream(folder.path() + "/PORTS.CFG") << "! test ports\nLPT1=" << file("lpt1.out")
                                                << "\nCOM2 = /nonexistent/koba/tty\nLPT3=\nSPOOLER= myspool  -d  PDF \n";
  }
  // Names and values are trimmed, so "COM2 = ..." with blanks works like the lines without them.
  const PortSettings ports = read_port_settings(folder.path());
  EXPECT_EQ(ports.spooler, (std::vector<std::string>{"myspool", "-d", "PDF"})) << "words, split without a shell";
  EXPECT_EQ(ports.lpt[1], "/dev/usb/lp1") << "the defaults stay for ports not named";
  EXPECT_EQ(ports.lpt[2], "");
  // The device is opened without being created, so the file standing in for it has to exist
  // beforehand.
  std::ofstream(file("lpt1.out")).close();  // a device that exists
  {
    Output out(folder.path(), ports, runner, "LPT1");
    out.write("to the device");
    EXPECT_TRUE(out.close());
    // The target is known only after close(), which does the delivery.
    EXPECT_EQ(out.target(), file("lpt1.out"));
  }
  EXPECT_EQ(slurp(file("lpt1.out")), "to the device");
  // A port that cannot be opened, and a port given no device, go to the standard printer
  // (the spooler), the job titled and the file last; why, where the port could not be opened.
  const struct {
    const char* port;
    std::vector<std::string> notice;
  } cases[] = {
      {"COM2", {"The printer on COM2 could not be reached:", "/nonexistent/koba/tty: No such file or directory"}},
      {"LPT3", {}},
      {"lpt3", {}},
  };
  for (const auto& [port, notice] : cases) {
    // The runner is shared by the rounds; clearing it lets the count below speak for this job
    // alone.
    runner.calls.clear();
    Output out(folder.path(), ports, runner, port, "Koba CSCE 12/22/26 A");
    out.write("spooled");
    EXPECT_TRUE(out.close()) << port;
    EXPECT_EQ(out.target(), "spooler");
    ASSERT_EQ(runner.calls.size(), 1u) << port;
    EXPECT_EQ(runner.calls[0].command, "myspool");
    // Two words from the SPOOLER setting after the program, then -t, the title and the file make
    // 5, which puts -t at index 2.
    ASSERT_EQ(runner.calls[0].arguments.size(), 5u);
    EXPECT_EQ(runner.calls[0].arguments[2], "-t");
    EXPECT_EQ(runner.calls[0].arguments[3], "Koba CSCE 12/22/26 A");
    // COM2 was tried and failed, so its reason is kept although the job was delivered. LPT3 has no
    // device to try and goes to the spooler without a notice.
    EXPECT_EQ(out.notice(), notice) << port;
    EXPECT_EQ(out.delivery().where, Delivery::Where::StandardPrinter);
  }
  EXPECT_FALSE(std::filesystem::exists(file("LPT3"))) << "a port never becomes a file";
  // A name with a folder part is no file of the data folder: the standard printer takes it.
  {
    Output out(folder.path(), ports, runner, "../escape.txt");
    out.write("x");
    EXPECT_TRUE(out.close());
    EXPECT_EQ(out.target(), "spooler");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/../escape.txt"));
  // When even the spooler fails the output is reported as lost.
  runner.status = 1;
  // PRN goes directly to the spooler, whose failing status leaves no further place to deliver to.
  // The job has no title here, so the default one appears in the notice.
  Output out(folder.path(), ports, runner, "PRN");
  out.write("x");
  EXPECT_FALSE(out.close());
  EXPECT_EQ(out.notice(), (std::vector<std::string>{std::string(kNoPrinter), "The job Koba:"}));
}

TEST_F(PrintTest, AnEmptySpoolerSettingKeepsLp) {
  { std::ofstream(folder.path() + "/PORTS.CFG") << "SPOOLER=\n"; }
  // An empty value splits into no words, and the reader then puts lp back so that there is a
  // program to run.
  EXPECT_EQ(read_port_settings(folder.path()).spooler, std::vector<std::string>{"lp"});
}

TEST_F(PrintTest, PagesOfFieldsPrintAsBandsOfADocument) {
  // As certificates do: a bare CR, a page of fields, then the document pads to its length, and
  // the next one appended starts at the same place on the next form.
  for (const char* name : {"JANE", "JOHN"}) {
    // Each round is a separate job appended to the same file, as two certificates printed one
    // after the other would be.
    Output out(folder.path(), {}, runner, "+CSCE.TXT");
    Document doc(out, 5);
    doc.print(Band(std::vector<std::string>{}));
    Page page(3);
    page.text(1, 1, 6, name).text(3, 4, 1, "B");
    doc.print(page);
    // The band of no lines counts 0 and the page of fields 3, so closing pads with CR and 5 - 3 =
    // 2 LF.
    EXPECT_EQ(doc.gRptLine(), 3);
  }
  EXPECT_EQ(slurp(file("CSCE.TXT")), "\rJANE\r\n\r\n   B\r\n\r\n\n"
                                     "\rJOHN\r\n\r\n   B\r\n\r\n\n");
}

TEST(OutputNames, KobasOwnFilesAreProtected) {
  // Case, a leading plus sign, blanks and folder parts do not hide a protected name. SQLite's
  // companion files and the .pages record of a PDF are covered too, but a name that merely
  // contains a protected one, such as OLD-VICTIMG.DAT, is free.
  struct Case {
    const char* name;
    bool own;
  } cases[] = {
      {"VICTIMG.DAT", true},        {"victimg.dat", true},       {"+VICTIMG.DAT", true},
      {" + Defaults.Dat ", true},   {"./SESSION.DAT", true},     {"/srv/koba/data/VEINFO.DAT", true},
      {"..\\ATTVE.DAT", true},     {"data/LOCATION.DAT/", true}, {"KOBA.CTL", true},
      {"koba.ctl-journal", true},   {"VICTIMS.DAT-wal", true},   {"ELEMSTAT.DAT-shm", true},
      {"VECLIST.DAT-mj4C1D2E3F", true}, {"KOBA.HLP", true},      {"+epson.dev", true},
      {"PORTS.CFG", true},         {"koba.cfg", true},         {"CSCE.PDF.pages", true},   {"+csce.pdf.PAGES", true},
      {"+koba.log", true},         {"KOBA.LOG.OLD", true},      {"KOBA.LOG.TXT", false},
      {"CSCE.PDF", false},         {"CSCE.pages", false},
      {"REPORT.TXT", false},        {"+CSCE.TXT", false},        {"PRN", false},
      {"LPT1", false},              {"VICTIMG.DAT.TXT", false},  {"VICTIMG", false},
      {"OLD-VICTIMG.DAT", false},   {"VICTIMG.DAT-copy", false}, {"DEVICES.TXT", false},
      {"data/..", false},           {"", false},                 {"+", false},
  };
  for (const auto& c : cases) EXPECT_EQ(protected_output_name(c.name), c.own) << '"' << c.name << '"';
  // The message shows the bare name in capitals, without the plus sign, blanks or folder.
  EXPECT_EQ(own_file_refusal("+ ./victimg.dat"), "VICTIMG.DAT is Koba's own file; nothing was printed.");
}

TEST_F(PrintTest, AnOutputNamedLikeOneOfKobasFilesLeavesItAlone) {
  // The length is spelled out because of the zero byte inside, where a C string would end. The
  // visible text is 15 + 1 + 8 = 24 bytes, and the 25th is the literal's closing zero.
  const std::string bytes("SQLite format 3\0 history", 25);
  for (const char* f : {"VICTIMG.DAT", "KOBA.HLP", "EPSON.DEV", "KOBA.CTL-journal"}) {
    std::ofstream(file(f), std::ios::binary) << bytes;
  }
  { std::ofstream(folder.path() + "/PORTS.CFG") << "LPT2=" << file("VICTIMG.DAT") << "\n"; }
  const PortSettings ports = read_port_settings(folder.path());
  // LPT2 is an innocent name, refused because PORTS.CFG points it at a protected file.
  for (const char* name : {"VICTIMG.DAT", "victimg.dat", "+VICTIMG.DAT", "KOBA.HLP", "+epson.dev", "KOBA.CTL-journal",
                           "LPT2"}) {
    Output out(folder.path(), ports, runner, name);
    out.write("printed\r\n");
    // The constructor already decides this from the name, so it holds before anything is
    // delivered.
    EXPECT_TRUE(out.refused()) << name;
    EXPECT_FALSE(out.close()) << name;
    // Searched for as a part, since the message begins with a different file name in each round.
    EXPECT_NE(out.refusal().find("is Koba's own file; nothing was printed."), std::string::npos) << out.refusal();
  }
  for (const char* f : {"VICTIMG.DAT", "KOBA.HLP", "EPSON.DEV", "KOBA.CTL-journal"}) {
    EXPECT_EQ(slurp(file(f)), bytes) << f << " was changed";
  }
  // Where file names differ by case this would be a second file, and the refusal must not leave
  // one behind.
  EXPECT_FALSE(std::filesystem::exists(file("victimg.dat")));
  EXPECT_TRUE(runner.calls.empty()) << "nothing goes to the standard printer either";
}

TEST_F(PrintTest, TextFilesAndTheVersionLine) {
  {
    Output out(folder.path(), {}, runner, "EXPORT.KOB");
    TextFile t(out);
    t.line(version_line("2.0", platform::day_from_ymd(1995, 4, 8), "Session"));
    t.line("trailing blanks   ");
    // A line of blanks is trimmed to nothing but still written, as a bare CR LF.
    t.line("   ");
  }
  // The version is padded from 3 to 6 characters and followed by " (", which makes four blanks
  // before the bracket. The month has a blank in place of a leading zero.
  EXPECT_EQ(slurp(file("EXPORT.KOB")), "!! KOBA Version 2.0    ( 4/08/95)  Session\r\ntrailing blanks\r\n\r\n");
}

}  // namespace
}  // namespace koba::print
