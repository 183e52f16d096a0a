// Print jobs at a station: the "Printing" window while the spooler keeps the station waiting,
// no job finished inside a write, pages drawn on the screen, the jobs' titles.
#include "frame/printing.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "frame/messages.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "support/file_text.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

TEST(PrintJobs, AHungSpoolerShowsThePrintingWindowAndCtrlEscEndsTheWait) {
  store::TestFolder folder;
  platform::FakeClock clock;
  screen::VirtualTerminal term(&clock, screen::fail_unused_script);
  // A real command runner, so that the job waits on a running process: the script sleeps 30
  // seconds, and ending within 10 shows that Ctrl-Esc cut the wait short.
  platform::SystemCommandRunner runner;
  Program p({clock, term, runner, folder.path(), "kobasort", [] { return 1LL; }});
  const std::string spooler = folder.path() + "/hung.sh";
  { std::ofstream(spooler) << "#!/bin/sh\nsleep 30\n"; }
  std::filesystem::permissions(spooler, std::filesystem::perms::owner_all);
  p.ports.spooler = {spooler};
  term.then([](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, std::string(kPrintingTitle)));
    EXPECT_TRUE(shows(s, "Waiting for the spooler ("));
    EXPECT_TRUE(shows(s, std::string(kPrintingStop)));
  });
  term.type("x").keys("Ctrl-Esc");  // other keys are passed over
  // This check meets the notice that finish shows once the window is taken down; the Esc below
  // closes it.
  term.then([](const screen::Screen& s) {
    EXPECT_FALSE(shows(s, std::string(kPrintingStop))) << "the window is gone before the notice";
    EXPECT_TRUE(shows(s, std::string(print::kSpoolerStopped)));
    EXPECT_TRUE(shows(s, std::string(print::kMayNotPrint)));
  });
  term.keys("Esc");
  const auto start = std::chrono::steady_clock::now();
  {
    PrintJob job(p, "PRN", "Koba CSCE");
    job.output().write("certificate\r\n");
    EXPECT_FALSE(job.finish());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(term.leftover(), "");
  // Row 0 stands for a text found on no row, as screen rows count from 1.
  EXPECT_EQ(row_of(term.shown(), std::string(kPrintingTitle)), 0);
  // What went wrong is the log's too, with the job.
  EXPECT_NE(file_bytes(folder.path() + "/KOBA.LOG").find("  Print job Koba CSCE: " + std::string(print::kSpoolerStopped)),
            std::string::npos);
}

TEST(PrintJobs, NoJobIsFinishedInsideAWrite) {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s(folder.path(), clock);
  s.open_all();
  // finish throws before any notice is shown, so the callback does not reach written(), and the
  // exception passes out through write_step. The job's destructor runs on the way and finds the
  // job already finished.
  EXPECT_THROW((void)write_step(s.p, [&] {
    PrintJob job(s.p, "JOB.TXT");
    job.output().write("x\r\n");
    job.finish();
    return written();
  }), KeyWaitInsideWrite);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/JOB.TXT")) << "the job is given up";
  EXPECT_FALSE(s.p.store.in_transaction());
}

TEST(PrintJobs, EachEndsWithANoticeOfWhereItWentAndABatchTellsItsJobsOnce) {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s(folder.path(), clock);
  s.open_all();
  // The canned answer for lp: the 3 after "Office-" is the job number that the batch's notice
  // shows as "job 3".
  s.runner.answers = {{"lp", {0, "request id is Office-3 (1 file(s))\n", false}}};
  auto job = [&s](const char* name, const char* told = "") {
    PrintJob j(s.p, name);
    if (*told != '\0') j.tell_instead(told);
    j.output().write("a page\r\n");
    EXPECT_TRUE(j.finish()) << name;
  };
  // The check and the key are queued before the job runs, as finish stands at its notice until a
  // key closes it.
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Written to JOB.TXT (1 page)"));
    EXPECT_TRUE(shows(sc, std::string(kDonePrompt)));
  });
  s.term.keys("Enter");
  job("JOB.TXT");
  s.term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "LIST.TXT: 3 records")); });
  s.term.keys("Enter");
  job("LIST.TXT", "LIST.TXT: 3 records");
  // Within a batch, nothing until it ends; then the jobs to one place together.
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Written to CSCE.TXT (2 pages)"));
    EXPECT_TRUE(shows(sc, "Sent to the standard printer (job 3)"));
  });
  s.term.keys("Enter");
  {
    // The jobs are held while the count goes from 1 to 2 and back to 1; the end of the inner batch
    // therefore tells nothing. When the outer one ends, the two jobs of one page to CSCE.TXT
    // become "2 pages".
    const DeliveryBatch batch(s.p);
    job("+CSCE.TXT");
    {
      const DeliveryBatch inner(s.p);
      job("PRN");
    }
    job("+CSCE.TXT");
    // The queued Enter is still there, so no notice has taken it.
    EXPECT_NE(s.term.leftover(), "") << "not told yet";
  }
  EXPECT_EQ(s.term.leftover(), "");
  EXPECT_TRUE(s.p.held_deliveries.empty());
}

TEST(PrintJobs, TitledWithTheDocumentAndTheSession) {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s(folder.path(), clock);
  // The session date starts at 0, so the title has the document alone.
  EXPECT_EQ(job_title(s.p, "CSCE"), "Koba CSCE");
  s.p.gSesDate = platform::day_from_ymd(2026, 12, 22);
  s.p.gSesLetter = "A";
  EXPECT_EQ(job_title(s.p, "CSCE"), "Koba CSCE 12/22/26 A");
  s.p.gSesDate = platform::day_from_ymd(2026, 4, 8);
  EXPECT_EQ(job_title(s.p, "Roster"), "Koba Roster 04/08/26 A");
}

TEST(PagesOnScreen, ShowTheirLinesAndColumnsInAView) {
  print::Page page(30);
  // The control string takes columns 1 to 16, so TOP starts at 17. In the second text the bytes E2
  // 94 82 are one UTF-8 character and E9 stands alone; the screen is expected to give that one as
  // C3 A9.
  page.control(1, 1, 16, "\x1b@").text(1, 17, 0, "TOP").text(2, 3, 0, "\xE2\x94\x82 Jos\xE9");
  page.text(3, 1, 0, "Credentials have not been verified!!", print::Align::Left, print::Look::Blink);
  page.text(30, 70, 0, "BOTTOM RIGHT");
  screen::Screen s;
  s.put(5, 1, std::string(80, '#'), screen::kNormal);
  // Lines 2 to 4 of the page, columns 1 to 40, from row 4, column 10.
  draw_page(s, page, {.row = 4, .col = 10, .rows = 3, .cols = 40, .first_line = 2, .first_column = 1}, screen::kMenuAttr);
  EXPECT_EQ(s.text(4, 10, 40), "  \xE2\x94\x82 Jos\xC3\xA9" + std::string(32, ' '));
  EXPECT_EQ(s.text(5), std::string(9, '#') + "Credentials have not been verified!!" + std::string(4, ' ') +
                           std::string(31, '#'));
  EXPECT_TRUE(s.at(5, 10).attr.blink);
  EXPECT_FALSE(s.at(4, 10).attr.blink);
  EXPECT_EQ(s.text(6, 10, 40), std::string(40, ' ')) << "line 4 is empty";
  // The last lines, scrolled: the control string's columns are blank, as on paper.
  draw_page(s, page, {.row = 1, .col = 1, .rows = 1, .cols = 80, .first_line = 1}, screen::kNormal);
  EXPECT_EQ(s.text(1), std::string(16, ' ') + "TOP" + std::string(61, ' '));
  draw_page(s, page, {.row = 22, .col = 1, .rows = 1, .cols = 80, .first_line = 30}, screen::kNormal);
  // The text has 12 characters from column 70, and the view ends at column 80, which cuts the last
  // T.
  EXPECT_EQ(s.text(22, 70, 11), "BOTTOM RIGH");
}

}  // namespace
}  // namespace koba::frame
