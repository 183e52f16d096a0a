// Outputs as stations use them: two stations on one file, the character set of each kind of
// output, a printer or file that fails while written, and the spooler (a stand-in script).
#include "print/output.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "print/page.h"
#include "support/fake_command.h"
#include "support/module_folder.h"
#include "support/test_folder.h"

namespace koba::print {
namespace {

// Reads in binary, so the tests compare the exact bytes, CR LF and code page characters included.
// A file that cannot be opened gives an empty string, so a missing output shows up as a mismatch
// with the expected text and not as an error here.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture is built anew for each test, so no test sees the files or the recorded commands of
// another.
struct OutputTest : ::testing::Test {
  store::TestFolder folder{false};
  platform::FakeCommandRunner runner;
  std::string file(const std::string& name) { return folder.path() + "/" + name; }
  // Each call replaces PORTS.CFG as a whole, so settings from an earlier call do not linger. The
  // stream is a temporary and is closed before the settings are read back; otherwise the lines
  // could still sit in its buffer.
  PortSettings ports_with(const std::string& lines) {
    { std::ofstream(file("PORTS.CFG")) << lines; }
    return read_port_settings(folder.path());
  }
};

TEST_F(OutputTest, TwoStationsAppendingAtOnceLeaveEachDocumentWhole) {
  constexpr int kJobs = 20, kLines = 300;
  // Each thread has a runner of its own, so the two stations share nothing but the file. No
  // close() is called: each job's Output goes out of scope at the end of its turn, and the counts
  // below hold only if that alone delivers the document.
  auto station = [&](char who) {
    platform::FakeCommandRunner own_runner;
    for (int job = 0; job < kJobs; ++job) {
      Output out(folder.path(), {}, own_runner, "+SHARED.TXT");
      for (int line = 0; line < kLines; ++line) {
        // A line is four words parted by blanks, such as "A 7 299 AAA...", so the check below can
        // read it back with >> and tell its station, job and place.
        out.write(std::string(1, who) + " " + std::to_string(job) + " " + std::to_string(line) + " " +
                  std::string(60, who) + "\r\n");
      }
    }
  };
  std::thread a(station, 'A'), b(station, 'B');
  a.join();
  b.join();
  // Every document's lines follow one another, from its first to its last.
  std::istringstream in(slurp(file("SHARED.TXT")));
  std::string who, job, line_no, rest;
  int expected = 0, documents = 0;
  std::string document;
  while (in >> who >> job >> line_no >> rest) {
    if (expected == 0) document = who + job;
    ASSERT_EQ(who + job, document) << "a document was cut by another at its line " << expected;
    ASSERT_EQ(std::stoi(line_no), expected);
    ASSERT_EQ(rest, std::string(60, who[0]));
    if (++expected == kLines) {
      expected = 0;
      ++documents;
    }
  }
  // A last document that broke off early would leave the count above 0. With 20 jobs from each
  // station, 40 whole documents must be found, so a lost one is noticed too.
  EXPECT_EQ(expected, 0);
  EXPECT_EQ(documents, 2 * kJobs);
}

TEST_F(OutputTest, APortGetsCodePage437AndAFileUtf8) {
  const PortSettings ports = ports_with("LPT2=" + file("lpt2.out") + "\n");
  std::ofstream(file("lpt2.out")).close();
  // The fields touch without overlapping: the first has exactly 10 characters and fills columns 2
  // to 11, the next fills 12 to 14, and the control string stands at 15 without taking a column.
  // Column 1 has no field and prints as the leading blank. In the second line "José" is padded to
  // 6, so the rule starts in column 7.
  Page page(2);
  page.text(1, 2, 10, "\xE2\x94\x82 ROSTER \xE2\x94\x82")  // │ ROSTER │
      .text(1, 12, 3, "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90")  // ═══
      .control(1, 15, 0, "\x1b\xC4")  // a control string is never translated
      .text(2, 1, 6, "José")
      .text(2, 7, 2, "\xE2\x94\x80\xE2\x94\x80");  // ──
  // The same page goes to both outputs. Its band marks each piece as text or control, which is how
  // the byte C4 can stay as it is in the control string while the rule in the text becomes E2 94
  // 80 in the file and C4 on the port.
  for (const char* name : {"ROSTER.TXT", "LPT2"}) {
    Output out(folder.path(), ports, runner, name);
    out.write(page.band().pieces());
    EXPECT_TRUE(out.close());
  }
  EXPECT_EQ(slurp(file("ROSTER.TXT")),
            " \xE2\x94\x82 ROSTER \xE2\x94\x82\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\x1b\xC4\r\n"
            "Jos\xC3\xA9  \xE2\x94\x80\xE2\x94\x80\r\n");
  EXPECT_EQ(slurp(file("lpt2.out")),
            " \xB3 ROSTER \xB3\xCD\xCD\xCD\x1b\xC4\r\n"
            "Jos\x82  \xC4\xC4\r\n");
}

// Letters code page 437 lacks go to a port in their plain forms (ß, which its printers print as a
// Greek beta, as ss); one of two letters takes a blank of its field's padding, so the fields after
// it stay in their columns; "?" only where nothing fits.
TEST_F(OutputTest, APortGetsALetterItsCodePageLacksInItsPlainForm) {
  const PortSettings ports = ports_with("LPT1=" + file("lpt1.out") + "\n");
  std::ofstream(file("lpt1.out")).close();
  Page page(2);
  // "STRAßE 5" has 8 characters and 6 blanks of padding in its field of 14. Written with SS it has
  // 9 and 5, so "Muñoz" still starts in column 15. In the same way "OEuvre" uses one of the three
  // blanks after "Œuvre", and the next field stays in column 9.
  page.text(1, 1, 14, "STRAßE 5").text(1, 15, 8, "Muñoz").text(1, 23, 6, "Łódź")
      .text(2, 1, 8, "Œuvre").text(2, 9, 3, "Ж É");
  for (const char* name : {"ROSTER.TXT", "LPT1"}) {
    Output out(folder.path(), ports, runner, name);
    out.write(page.band().pieces());
    EXPECT_TRUE(out.close());
  }
  // The literal is split after \xA2 because a hexadecimal escape takes every hex digit that
  // follows, and the "d" would be read as part of it.
  EXPECT_EQ(slurp(file("lpt1.out")),
            "STRASSE 5     Mu\xA4oz   L\xA2" "dz\r\n"
            "OEuvre  ? \x90\r\n");
  EXPECT_EQ(slurp(file("ROSTER.TXT")), "STRAßE 5      Muñoz   Łódź\r\nŒuvre   Ж É\r\n") << "a file keeps every letter";
}

TEST(NoticeLines, ANoticeIsCutAtItsWidthInCharacters) {
  std::string ns;
  for (int i = 0; i < 61; ++i) ns += "ñ";
  // Each ñ is two bytes in UTF-8, so 120 bytes are 60 characters and 118 bytes are 59. Counting
  // bytes instead of characters would cut these notices at half their width.
  const std::string sixty = ns.substr(0, 120), fifty_nine = ns.substr(0, 118);
  // 59 characters, a blank and "ab" make 62, which is over 60, so the line breaks at the blank and
  // the blank itself is dropped.
  EXPECT_EQ(notice_lines(fifty_nine + " ab"), (std::vector<std::string>{fifty_nine, "ab"})) << "at the last blank";
  EXPECT_EQ(notice_lines(ns), (std::vector<std::string>{sixty, "ñ"})) << "no blank: after 60 characters";
  EXPECT_EQ(notice_lines(sixty), std::vector<std::string>{sixty});
}

TEST_F(OutputTest, FilesAndPdfsHonourTheUmask) {
  // The umask belongs to the whole process, so the old one is put back when the guard goes out of
  // scope, and later tests create their files as before.
  struct UmaskFor {
    mode_t old;
    explicit UmaskFor(mode_t mask) : old(::umask(mask)) {}
    ~UmaskFor() { ::umask(old); }
  };
  for (const mode_t mask : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    {
      // The guard covers both the opening and the closing of the outputs, since a file may be
      // created at either moment.
      UmaskFor under(mask);
      for (const char* name : {"ROSTER.TXT", "CSCE.PDF"}) {
        Output out(folder.path(), {}, runner, name);
        out.write("Muñoz\r\n");
        EXPECT_TRUE(out.close());
      }
    }
    for (const char* name : {"ROSTER.TXT", "CSCE.PDF", "CSCE.PDF.pages"}) {
      struct stat st{};
      ASSERT_EQ(::stat(file(name).c_str(), &st), 0) << name;
      // Only the permission bits are compared, without the file type that st_mode also holds. A
      // mask of 022 must give 0644 and a mask of 002 must give 0664.
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
      // A umask acts only when a file is created. Without the removal, the second turn would find
      // the files of the first and see their old mode.
      std::filesystem::remove(file(name));
    }
  }
}

// Without its module a PDF is not made, nor its page file, and the notice says which module is
// missing; a text file is written as ever.
TEST_F(OutputTest, APdfWithoutItsModuleIsToldAndNothingIsWritten) {
  testing::ModuleFolder empty;
  for (const char* name : {"CSCE.PDF", "+CSCE.PDF", "ROSTER.TXT"}) {
    SCOPED_TRACE(name);
    Output out(folder.path(), {}, runner, name);
    // The ñ comes in as the single byte F1, which is not valid UTF-8 here, yet the text file is
    // expected to hold it as C3 B1.
    out.write("Mu\xF1oz\r\n");
    (void)out.close();
    // The notice may be broken over several lines, so they are joined with blanks before a phrase
    // is looked for in them.
    std::string notice;
    for (const std::string& line : out.notice()) notice += line + " ";
    // The flag makes the checks work both ways: a PDF name must bring the notice about the module,
    // and the text file must not.
    const bool pdf = std::string(name).find(".PDF") != std::string::npos;
    EXPECT_EQ(notice.find("PDF output needs the module") != std::string::npos, pdf) << notice;
    EXPECT_EQ(notice.find("koba-pdf.so") != std::string::npos, pdf) << notice;
    EXPECT_FALSE(std::filesystem::exists(file("CSCE.PDF")));
    EXPECT_FALSE(std::filesystem::exists(file("CSCE.PDF.pages")));
  }
  EXPECT_EQ(slurp(file("ROSTER.TXT")), "Mu\xC3\xB1oz\r\n");
}

// In a child process whose files may not grow past `limit` bytes: runs `body` and ends with
// its complaint (none: exit code 0).
[[noreturn]] void run_limited(rlim_t limit, const std::function<std::string()>& body) {
  // By default this signal ends a process that writes past its limit. Ignored, it lets the write
  // fail with an error instead, which is the "File too large" the test looks for in the notice.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit r{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &r);
  const std::string complaint = body();
  std::fputs(complaint.c_str(), stderr);
  // _Exit skips the exit handlers and static destructors that the child inherited from the test
  // process. The complaint has already gone out, because stderr is not fully buffered.
  std::_Exit(complaint.empty() ? 0 : 1);
}
// EXPECT_EXIT runs the body in a child process, so the limit never touches the test process
// itself. What the body changes in memory is lost with the child, which is why it returns its
// findings as text: any text on stderr breaks the empty pattern and is shown in the failure.
void with_file_size_limit(rlim_t limit, const std::function<std::string()>& body) {
  EXPECT_EXIT(run_limited(limit, body), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(OutputTest, APrinterOrFileThatFailsWhileWrittenIsToldAndTheStandardPrinterTried) {
  // The old content is 1000 bytes and the limit 1010, so a job of 100 bytes appended to it fails
  // partway, after 10 bytes, and not at its first byte.
  const std::string old(1000, 'o');
  const PortSettings ports = ports_with("LPT1=" + file("lpt1.out") + "\n");
  { std::ofstream(file("lpt1.out"), std::ios::binary) << old; }
  { std::ofstream(file("REPORT.TXT"), std::ios::binary) << old; }
  // The device and the file may take 10 more bytes; the standard printer's file takes the job.
  with_file_size_limit(1010, [&] {
    std::string complaints;
    for (const char* name : {"LPT1", "+REPORT.TXT"}) {
      // A new runner for each output keeps the count of lp runs at one for each, and not a sum
      // over both.
      platform::FakeCommandRunner child_runner;
      Output out(folder.path(), ports, child_runner, name);
      out.write(std::string(100, 'x'));
      const bool delivered = out.close();
      const std::vector<std::string>& n = out.notice();
      const std::string first = n.empty() ? "" : n[0];
      const std::string told = name[0] == 'L' ? "The printer on LPT1 failed while printing:"
                                              : "The file REPORT.TXT could not be written:";
      if (!delivered || out.target() != "spooler") complaints += std::string(name) + ": not spooled\n";
      if (child_runner.runs_of("lp").size() != 1) complaints += std::string(name) + ": the spooler was not run\n";
      // The size is tested first, so n[1] is read only when there are two lines.
      if (n.size() != 2 || first != told || n[1].find("File too large") == std::string::npos ||
          out.delivery().where != Delivery::Where::StandardPrinter) {
        complaints += std::string(name) + ": notice \"" + first + "\"\n";
      }
    }
    // The 10 bytes that still fitted must be taken back: the file has to hold its old 1000 bytes
    // and nothing more.
    if (slurp(file("REPORT.TXT")) != old) complaints += "REPORT.TXT was left with part of the job\n";
    return complaints;
  });
}

TEST_F(OutputTest, APrinterThatTakesNoMoreIsWaitedForUntilTheWaitIsStopped) {
  // A pipe that nobody reads stands in for a printer that is switched off.
  ASSERT_EQ(::mkfifo(file("lpt1.fifo").c_str(), 0600), 0);
  // The reading end must be open before the output opens the pipe, since a writer without a reader
  // would either block or be refused. O_NONBLOCK lets this open return at once although nobody
  // writes yet.
  const int reader = ::open(file("lpt1.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const PortSettings ports = ports_with("LPT1=" + file("lpt1.fifo") + "\n");
  Output out(folder.path(), ports, runner, "LPT1");
  // One mebibyte is far more than a pipe holds by default, so the writing is sure to stall.
  out.write(std::string(1 << 20, 'x'));
  std::string waited_for;
  // The callback is asked while the printer takes nothing, and its answer decides: true goes on
  // waiting, false stops. Here it gives up once it is told 200 ms or more, so close() returns
  // false. The name is copied into a string because the view may not outlive the call.
  EXPECT_FALSE(out.close([&](std::string_view what, std::int64_t ms) {
    waited_for = what;
    return ms < 200;
  }));
  ::close(reader);
  EXPECT_EQ(waited_for, "the printer on LPT1");
  ASSERT_FALSE(out.notice().empty());
  EXPECT_EQ(out.notice()[0], "Printing on LPT1 was stopped: the printer took no more;");
  EXPECT_TRUE(runner.calls.empty()) << "a wait the operator stopped prints nowhere else";
}

// The spooler's queues through lp and its companions, answered by the fake runner.
struct QueueTest : OutputTest {
  // At 29 characters the name is too long for a port name of twelve, so it can be reached only
  // through the shortened form that queue_port() makes.
  static constexpr const char* kLongQueue = "Label_Printer_Raw_In_The_Hall";
  QueueTest() {
    // The answer for lp stays last in the list, because a later test swaps it for a refusal
    // through answers.back().
    runner.answers = {
        {"lpstat -e", {0, std::string("Office\n") + kLongQueue + "\n", false}},
        {"lpstat -d", {0, "system default destination: Office\n", false}},
        {"lpoptions -p Office", {0, "copies=1 device-uri=ipp://10.0.0.5/ipp printer-make-and-model='HP LaserJet "
                                    "4200 Postscript' printer-state=3\n", false}},
        {std::string("lpoptions -p ") + kLongQueue, {0, "printer-make-and-model='Local Raw Printer'\n", false}},
        {"lp", {0, "request id is Office-12 (1 file(s))\n", false}},
    };
  }
  // A landscape page with a printer control string, as the roster sends it.
  void roster(Output& out) {
    out.set_sheet({Sheet::Orientation::Landscape, 12, 6});
    out.write_control("\x1b&l1O");
    // The text ends with a form feed, and the delivery is still expected to count one page: a form
    // feed with nothing after it opens no second page.
    out.write("\rCANDIDATE ROSTER\r\n\f");
  }
};

TEST_F(QueueTest, AQueueThatRendersDocumentsGetsThePdfARawQueueThePrintersBytes) {
  // "PRN" names no queue, so lp gets no -d, yet the delivery still tells "Office", which the
  // spooler reports as its default. The scaling option goes only with a PDF; the raw queue gets
  // none.
  const struct {
    std::string port;
    std::vector<std::string> words;  // lp's words before its file
    bool pdf;
    Delivery::Where where;
    std::string queue;
  } cases[] = {
      {"@Office", {"-d", "Office", "-o", "print-scaling=none", "-t", "Koba Roster"}, true, Delivery::Where::Queue,
       "Office"},
      {queue_port(kLongQueue), {"-d", kLongQueue, "-t", "Koba Roster"}, false, Delivery::Where::Queue, kLongQueue},
      {"PRN", {"-o", "print-scaling=none", "-t", "Koba Roster"}, true, Delivery::Where::StandardPrinter, "Office"},
  };
  for (const auto& c : cases) {
    runner.calls.clear();
    Output out(folder.path(), {}, runner, c.port, "Koba Roster");
    roster(out);
    EXPECT_TRUE(out.close()) << c.port;
    EXPECT_TRUE(out.notice().empty());
    const auto lp = runner.runs_of("lp");
    ASSERT_EQ(lp.size(), 1u) << c.port;
    // The last word is the path of the spooled file, which differs from run to run, so it is taken
    // off before the words are compared.
    std::vector<std::string> words = lp[0].arguments;
    words.pop_back();  // the spooled file
    EXPECT_EQ(words, c.words) << c.port;
    if (c.pdf) {
      EXPECT_EQ(lp[0].last_file.substr(0, 5), "%PDF-") << c.port;
    } else {
      EXPECT_EQ(lp[0].last_file, "\x1b&l1O\rCANDIDATE ROSTER\r\n\f") << "the control string and all";
    }
    EXPECT_EQ(out.delivery().where, c.where);
    EXPECT_EQ(out.delivery().name, c.queue);
    EXPECT_EQ(out.delivery().pages, 1);
    EXPECT_EQ(out.delivery().jobs, std::vector<std::string>{"12"});
  }
}

TEST_F(QueueTest, AQueueTheSpoolerNoLongerHasAndOneThatRefusesAreTold) {
  // This name begins like the long queue that the spooler does have. It must not be taken for that
  // one, so a match on the first characters would not do.
  const std::string gone = queue_port("Label_Printer_Raw_Upstairs");
  {
    Output out(folder.path(), {}, runner, gone, "Koba CSCE");
    roster(out);
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.notice(), (std::vector<std::string>{std::string(kNoPrinter),
                                                      "The spooler has no queue " + gone + " any more.",
                                                      std::string(kChooseQueueAgain)}));
    // The job is not sent to the standard printer in place of the missing queue: lp is not run at
    // all.
    EXPECT_TRUE(runner.runs_of("lp").empty());
  }
  runner.answers.back() = {"lp", {1, "lp: Unable to print file: client-error-not-possible\n", false}};
  Output out(folder.path(), {}, runner, "@Office", "Koba CSCE 12/22/26 A");
  roster(out);
  EXPECT_FALSE(out.close());
  EXPECT_EQ(out.notice(), (std::vector<std::string>{std::string(kNoPrinter),
                                                    "The job Koba CSCE 12/22/26 A to queue Office:",
                                                    "lp: Unable to print file: client-error-not-possible"}));
  EXPECT_EQ(out.delivery().where, Delivery::Where::Nowhere);
}

TEST(QueuePorts, FitTheConfigurationsTwelveCharacters) {
  EXPECT_EQ(queue_port("Office"), "@Office");
  EXPECT_EQ(queue_port("Front_Desk1"), "@Front_Desk1") << "eleven characters fit";
  // With its "@" this name has 13 characters, one too many. The short form keeps the first seven,
  // sets "~" after them and leaves four characters to tell similar names apart.
  const std::string long_port = queue_port("Front_Desk12");
  EXPECT_EQ(long_port.size(), kPortNameLength);
  EXPECT_EQ(long_port.substr(0, 8), "@Front_~");
  EXPECT_NE(queue_port("Front_Desk13"), long_port) << "names alike in their first characters stay apart";
  // The short form does not hold the whole name, so the queue is found by looking through the
  // names the spooler has now. When none of them fits, the result is empty.
  EXPECT_EQ(queue_of_port(long_port, {"Office", "Front_Desk12", "Front_Desk13"}), "Front_Desk12");
  EXPECT_FALSE(queue_of_port(long_port, {"Office"}));
  EXPECT_FALSE(is_queue_port("PRN"));
  EXPECT_FALSE(is_queue_port("@"));
}

TEST(SpoolJobs, TheWordsOfASpoolerThatSaysWhereTheTitleQueueAndFileGo) {
  platform::FakeCommandRunner runner;
  // The words are kept as a list and not as one command line, so a title with a blank in it, such
  // as "Koba CSCE", reaches the spooler as a single argument.
  const std::vector<std::string> spooler = {"myspool", "--title", "{title}", "{queue}", "{file}"};
  for (const std::string queue : {"Office", ""}) {
    runner.calls.clear();
    const Spooled sent = spool_job(runner, spooler, {"/tmp/job", "Koba CSCE", queue, true}, {});
    EXPECT_TRUE(sent.sent);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].command, "myspool");
    std::vector<std::string> words = {"--title", "Koba CSCE"};
    // With no queue the word {queue} disappears altogether, leaving three arguments. An empty one
    // in its place would be a word the spooler has to make sense of.
    if (!queue.empty()) words.push_back(queue);  // the standard queue: left out
    words.emplace_back("/tmp/job");
    EXPECT_EQ(runner.calls[0].arguments, words) << "a spooler that is not lp is given no lp options";
  }
}

TEST(Deliveries, AreToldByWhereTheyWentAndTogetherByPlace) {
  using W = Delivery::Where;
  // A job number is told in place of the page count where the spooler gave one. A total of 0
  // leaves out the "in all" part, and a delivery with nothing set gives no lines.
  const struct {
    Delivery delivery;
    std::vector<std::string> lines;
  } cases[] = {
      {{W::File, "ROSTER.PDF", 3}, {"Written to ROSTER.PDF (3 pages)"}},
      {{W::File, "REPORTS.PDF", 2, true, 5}, {"Added to REPORTS.PDF (2 pages, 5 in all)"}},
      {{W::File, "CSCE.TXT", 1, true}, {"Added to CSCE.TXT (1 page)"}},
      {{W::Device, "LPT1", 0}, {"Sent to LPT1 (no pages)"}},
      {{W::Queue, "Office", 1, false, 0, {"12"}}, {"Sent to queue Office (job 12)"}},
      {{W::StandardPrinter, "", 1}, {"Sent to the standard printer"}},
      {{W::StandardPrinter, "Label_Printer_Raw_In_The_Hall", 1, false, 0, {"1234"}},
       {"Sent to the standard printer, queue", "Label_Printer_Raw_In_The_Hall (job 1234)"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(delivery_lines(c.delivery), c.lines);
  // Twelve certificates to one queue and two Forms 610 to a file, told as two deliveries.
  std::vector<Delivery> jobs;
  for (int job = 12; job < 24; ++job) jobs.push_back({W::Queue, "Office", 1, false, 0, {std::to_string(job)}});
  // The file's delivery is put among the queue's jobs, so merging has to go by place and not only
  // join neighbours. The merged list keeps the order in which each place first came up, with the
  // queue before the file.
  jobs.insert(jobs.begin() + 3, {W::File, "FCC610.PDF", 1, false, 1});
  jobs.push_back({W::File, "FCC610.PDF", 1, true, 2});
  const auto merged = merge_deliveries(jobs);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(delivery_lines(merged[0]), std::vector<std::string>{"Sent to queue Office (12 jobs, 12 to 23)"});
  // The pages of both jobs add up to 2. The second job was added to the file, but the first one
  // created it, so the whole is told as written.
  EXPECT_EQ(delivery_lines(merged[1]), std::vector<std::string>{"Written to FCC610.PDF (2 pages)"})
      << "a file new at the first job";
}

struct SpoolerTest : OutputTest {
  // A stand-in spooler: keeps its words and the file it was given, and answers as told.
  void spooler_script(const std::string& answer) {
    // Each argument is printed in brackets, so the test can see where one word ends even when it
    // has blanks inside. The file is copied at once, because the spooled one is gone by the time
    // the test looks.
    std::ofstream(file("spool.sh")) << "#!/bin/sh\n"
                                    << "for a in \"$@\"; do printf '[%s]' \"$a\"; done > " << file("args") << "\n"
                                    << "for a in \"$@\"; do last=$a; done\n"
                                    << "cp \"$last\" " << file("printed") << "\n"
                                    << answer << "\n";
    // The script is started directly as a program, so it needs the right to be executed. Its
    // stream was closed at the end of the statement above; a script still open for writing could
    // not be started.
    std::filesystem::permissions(file("spool.sh"), std::filesystem::perms::owner_all);
  }
  // This runner starts real processes, unlike the fake one the fixture inherits.
  platform::SystemCommandRunner system_runner;
};

TEST_F(SpoolerTest, TheSpoolerGetsItsWordsTheTitleAndTheJobInUtf8) {
  spooler_script("exit 0");
  // The first setting says nothing about the title or the file, so -t, the title and the file
  // follow its own words. The second names their places, and no -t is added. Each expected text
  // ends with the bracket that opens the file's path.
  struct Case {
    std::string setting;
    std::string args;  // the words before the file's name
  } cases[] = {
      {"SPOOLER=" + file("spool.sh") + " -d PDF", "[-d][PDF][-t][Koba CSCE 12/22/26 A]["},
      {"SPOOLER=" + file("spool.sh") + " -T {title} -o raw {file}", "[-T][Koba CSCE 12/22/26 A][-o][raw]["},
  };
  for (const Case& c : cases) {
    // Without this, the copy left by the first case could pass for the output of the second.
    std::filesystem::remove(file("printed"));
    const PortSettings ports = ports_with(c.setting + "\n");
    Output out(folder.path(), ports, system_runner, "PRN", "Koba CSCE 12/22/26 A");
    out.write("\xE2\x94\x82 José\r\n");
    EXPECT_TRUE(out.close());
    EXPECT_TRUE(out.notice().empty());
    EXPECT_EQ(slurp(file("args")).substr(0, c.args.size()), c.args) << c.setting;
    EXPECT_EQ(slurp(file("printed")), "\xE2\x94\x82 Jos\xC3\xA9\r\n");
    const std::string args = slurp(file("args"));
    // After the expected words come the path and its closing bracket, so the path is what remains
    // without that last character.
    const std::string spooled = args.substr(c.args.size(), args.size() - c.args.size() - 1);
    EXPECT_NE(spooled.find("koba-print-"), std::string::npos) << args;
    EXPECT_FALSE(std::filesystem::exists(spooled)) << "the spooled copy is removed";
  }
}

TEST_F(SpoolerTest, ASpoolerThatRefusesIsHeardInItsOwnWords) {
  spooler_script("echo 'lp: The printer or class does not exist.' >&2; exit 1");
  // The two cases fail at different points: the first spooler runs and refuses, the second cannot
  // be started. Both give the same three lines of notice, with the script's words from stderr or
  // the system's own error as the last.
  struct Case {
    std::string spooler;
    std::string message;
  } cases[] = {
      {file("spool.sh") + " -d NOSUCH", "lp: The printer or class does not exist."},
      {"/nonexistent/lp", "/nonexistent/lp: No such file or directory"},
  };
  for (const Case& c : cases) {
    const PortSettings ports = ports_with("SPOOLER=" + c.spooler + "\n");
    Output out(folder.path(), ports, system_runner, "PRN", "Koba Roster 12/22/26 A");
    out.write("job\r\n");
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.notice(),
              (std::vector<std::string>{std::string(kNoPrinter), "The job Koba Roster 12/22/26 A:", c.message}));
    EXPECT_EQ(out.delivery().where, Delivery::Where::Nowhere);
  }
}

}  // namespace
}  // namespace koba::print
