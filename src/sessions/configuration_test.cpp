// Configurations and printer settings: control files, SETDEVICE, the configuration list and
// its three pages, the active record between stations (also under the store's faults), setting
// the date and time, print jobs.
#include "sessions/configuration.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/fault_sweep.h"
#include "support/folder_station.h"
#include "frame/messages.h"
#include "frame/printing.h"
#include "frame/startup.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "frame/printer_setup.h"
#include "print/spooler.h"
#include "support/test_folder.h"

namespace koba::sessions {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;


// name → active flag, in name order, as station r reads them.
std::string configurations_of(TestStation& r) {
  std::string out;
  r.p.DEFAULTS().clear();
  r.p.DEFAULTS().set(1);
  while (r.p.DEFAULTS().next()) out += std::string(r.p.DEF.Config.trimmed()) + "=" + std::to_string(r.p.DEF.Active) + " ";
  return out;
}

struct ConfigTest : app::FolderStationTest {
  ConfigTest() : FolderStationTest(day_from_ymd(1995, 3, 8)) {}
  std::string configurations() {
    TestStation r(folder.path(), clock);
    r.open_all();
    return configurations_of(r);
  }
};

TEST_F(ConfigTest, SetDeviceReadsTheKindsControlFileAndPort) {
  { std::ofstream(folder.path() + "/EPSONX.DEV") << "LPINIT: <27>@\n"; }
  { std::ofstream(folder.path() + "/EPSON.PRN") << "LPINIT: dot\n"; }
  { std::ofstream(folder.path() + "/CSCE.DEV") << "CPI12: <27>M\n"; }
  p().DEF.CtlReport = "EPSONX";
  p().DEF.PortReport = "REPORTS.TXT";
  SETDEVICE(p(), "REPORTS");
  EXPECT_EQ(p().gPrintPort.trimmed(), "+REPORTS.TXT") << "a text file is appended to";
  EXPECT_EQ(p().gLpInit.trimmed(), "\x1b@");
  EXPECT_EQ(p().pdf_offsets, print::Offsets{}) << "no offsets in the file: a quarter inch";
  { std::ofstream(folder.path() + "/EPSONX.DEV", std::ios::app) << "REPORTSTOP: 0.5in\nCSCETOP: 1in\n"; }
  p().DEF.PortReport = "REPORTS.PDF";
  p().gCtlFile.clear();
  SETDEVICE(p(), "REPORTS");
  EXPECT_EQ(p().gPrintPort.trimmed(), "+REPORTS.PDF") << "a PDF is appended to";
  EXPECT_EQ(p().pdf_offsets, (print::Offsets{36, 18})) << "the report's offsets, not the certificate's";
  p().DEF.Ctl610 = "EPSON.PRN";
  p().DEF.Port610 = "LPT2";
  SETDEVICE(p(), "610");
  EXPECT_EQ(p().gPrintPort.trimmed(), "LPT2");
  EXPECT_EQ(p().gLpInit.trimmed(), "dot");
  // A missing control file prints without control strings.
  p().DEF.CtlCsce = "NOSUCH";
  SETDEVICE(p(), "CSCE");
  EXPECT_TRUE(p().gLpInit.blank());
  // A control file named like the kind is read once for two jobs in a row.
  p().DEF.CtlCsce = "CSCE";
  p().DEF.PortCsce = "CSCE.TXT";
  SETDEVICE(p(), "CSCE");
  EXPECT_EQ(p().gCpi12.trimmed(), "\x1bM");
  { std::ofstream(folder.path() + "/CSCE.DEV") << "CPI12: changed\n"; }
  SETDEVICE(p(), "CSCE");
  EXPECT_EQ(p().gCpi12.trimmed(), "\x1bM");
  EXPECT_EQ(p().gPrintPort.trimmed(), "+CSCE.TXT");
}

TEST_F(ConfigTest, AddingACopyOfTheActiveConfigurationMakesItActive) {
  term().keys("Ins");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Session Defaults"));
    EXPECT_TRUE(shows(s, "Configuration   : Default"));
    EXPECT_TRUE(shows(s, "Sponsoring VEC  : ARRL VEC"));
  });
  term().keys("Enter");  // the copy's name duplicates the active one's
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "CREATES DUPLICATE ENTRY")); });
  term().type("Club").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Session Options"));
    EXPECT_TRUE(shows(s, "Configuration   : Club"));
    EXPECT_TRUE(shows(s, "Close Code Slots when time is past      :Y  Y N"));
  });
  term().keys("Down Down").type("N").keys("Ctrl-Enter");  // Fill in Candidate Record from Callsign: N
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Printer Defaults"));
    EXPECT_TRUE(shows(s, "Port: CSCE.TXT     PRN LPT1 LPT2 LPT3 COM1 COM2 COM3 COM4 CSCE.TXT"));
  });
  term().keys("Ctrl-Enter");
  GETDEFAULTS(p());
  EXPECT_EQ(configurations(), "Club=1 Default=0 ");
  EXPECT_EQ(p().DEF.Config.trimmed(), "Club");
  EXPECT_EQ(p().DEF.FillFromCall.trimmed(), "N");
  EXPECT_DOUBLE_EQ(p().DEF.Fee, 15.0);
}

TEST_F(ConfigTest, PrinterDefaultsOfferThePdfAndTheSpoolersQueuesAsChoices) {
  station->runner.answers = {{"lpstat -e", {0, "Office\nHP_LaserJet_Pro_M404n\n", false}}};
  const std::string long_queue = print::queue_port("HP_LaserJet_Pro_M404n");
  term().keys("Enter Ctrl-Enter Ctrl-Enter");  // the active configuration, pages 1 and 2 as they are
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Printer Defaults"));
    EXPECT_TRUE(shows(s, "Space also offers the .PDF and the queues @Office, " + long_queue));
  });
  term().keys("Enter").type(" ");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Port: CSCE.PDF ")); });
  term().type("  ");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Port: " + long_queue)); });
  term().keys("Left Enter Enter").type(" ").keys("Ctrl-Enter");  // back to @Office; the report port's PDF
  GETDEFAULTS(p());
  EXPECT_EQ(term().leftover(), "");
  EXPECT_EQ(p().DEF.PortCsce.trimmed(), "@Office");
  EXPECT_EQ(p().DEF.PortReport.trimmed(), "REPORTS.PDF");
  EXPECT_EQ(long_queue.size(), print::kPortNameLength);
  EXPECT_EQ(print::queue_of_port(long_queue, {"Office", "HP_LaserJet_Pro_M404n"}), "HP_LaserJet_Pro_M404n");
  // An output stored before that no choice names stays as it is when the page is saved.
  p().DEF.Port610 = "+OLD.LST";
  ASSERT_TRUE(p().DEFAULTS().put());
  station->runner.answers.clear();
  term().keys("Enter Ctrl-Enter Ctrl-Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Space also offers the .PDF; the spooler names no queues."));
  });
  term().keys("Ctrl-Enter");
  GETDEFAULTS(p());
  EXPECT_EQ(p().DEF.Port610.trimmed(), "+OLD.LST");
  EXPECT_EQ(p().DEF.PortCsce.trimmed(), "@Office") << "a queue the spooler no longer names is kept";
}

TEST_F(ConfigTest, CtrlEnterChoosesAndTheLastRecordStays) {
  term().keys("Del");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot delete the last configuration record.")); });
  term().keys("Enter Esc");
  GETDEFAULTS(p());
  EXPECT_EQ(configurations(), "Default=1 ");
  // Ctrl-Enter twice on the active record: it stays active.
  term().keys("Ctrl-Enter");
  GETDEFAULTS(p());
  term().keys("Ctrl-Enter");
  GETDEFAULTS(p());
  EXPECT_EQ(configurations(), "Default=1 ");
  EXPECT_EQ(p().gDefPtr, 1);
}

TEST_F(ConfigTest, AbandoningALaterPageContinuesThePageBefore) {
  term().keys("Enter");  // change the active configuration
  term().keys("Tab").type("Dover").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Session Options")); });
  term().keys("Esc");  // page 2 left on its first field
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Session Defaults"));
    EXPECT_TRUE(shows(s, "Record will be Changed"));
  });
  term().keys("Ctrl-Esc");
  GETDEFAULTS(p());
  EXPECT_EQ(p().DEF.City.trimmed(), "Dover") << "page 1 was written before page 2 opened";
}

TEST_F(ConfigTest, TwoStationsSwitchingTheActiveRecordLeaveOneActive) {
  for (const char* name : {"Alpha", "Beta"}) {
    p().DEF.Config = name;
    p().DEF.Active = 0;
    ASSERT_TRUE(p().DEFAULTS().add());
  }
  TestStation b(folder.path(), clock);
  b.open_all();
  frame::KOBA_INIT(b.p);  // both stations think Default (record 1) is active
  ASSERT_TRUE(p().DEFAULTS().get_recno(2));
  EXPECT_TRUE(make_active(p()));
  ASSERT_TRUE(b.p.DEFAULTS().get_recno(3));
  EXPECT_TRUE(make_active(b.p));
  EXPECT_EQ(configurations(), "Alpha=0 Beta=1 Default=0 ");
  // While one station holds the lock the other cannot take it.
  ASSERT_TRUE(p().DEFAULTS().lock());
  EXPECT_FALSE(b.p.DEFAULTS().lock(store::Wait::No));
  p().DEFAULTS().unlock();
}

TEST_F(ConfigTest, SetDateAndTimeMovesTheProgramsClock) {
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Set date/time"));
    EXPECT_TRUE(shows(s, "Date: 03/08/1995"));
    EXPECT_TRUE(shows(s, "Time: 09:00:00"));
  });
  int beeps = 0;
  term().type("12/31/1979").keys("Enter");  // before 1980: refused
  term().then([&](const screen::Screen&) { beeps = term().beeps(); });
  term().type("01/01/2051").keys("Enter");  // after 2050: refused
  term().then([&](const screen::Screen&) { EXPECT_EQ(term().beeps(), beeps + 1); });
  term().type("02/29/2028").keys("Enter");
  term().type("24:00:00").keys("Enter");    // not a time of day: refused
  term().type("08:30:00").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, std::string(kClockKept))); });
  term().keys("Enter");
  SHOWDT(p());
  EXPECT_EQ(p().today(), day_from_ymd(2028, 2, 29));
  EXPECT_EQ(p().time_of_day(), time_from_hms(8, 30));
  EXPECT_EQ(platform::today(clock), day_from_ymd(1995, 3, 8)) << "the machine's clock is untouched";
  clock.advance_ms(60'000);
  EXPECT_EQ(p().time_of_day(), time_from_hms(8, 31)) << "the program's time goes on";
  // Esc leaves without setting anything.
  term().keys("Esc");
  SHOWDT(p());
  EXPECT_EQ(p().time_of_day(), time_from_hms(8, 31));
}

TEST_F(ConfigTest, PrintJobsAbortAndReportAnUnreachablePrinter) {
  {
    frame::PrintJob job(p(), "JOB.TXT");
    EXPECT_FALSE(job.aborted()) << "no key pressed";
    term().type("x").keys("Ctrl-Esc");
    EXPECT_TRUE(job.aborted()) << "other keys are discarded, Ctrl-Esc ends the report";
  }
  station->runner.status = 1;  // the spooler fails
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, std::string(frame::kPrintFailed))); });
  term().keys("Enter");
  {
    frame::PrintJob job(p(), "PRN");
    job.output().write("x\r\n");  // a job with nothing in it is not sent
  }
  EXPECT_EQ(term().leftover(), "");
}

// Making a configuration the active one, through the store's faults: the one active before and
// the one chosen change together, so that exactly one stays active.
struct ConfigCrashSafety : ConfigTest {
  void sweep(store::testing::Fault fault) {
    for (const char* name : {"Alpha", "Beta"}) {
      p().DEF.Config = name;
      p().DEF.Active = 0;
      ASSERT_TRUE(p().DEFAULTS().add());
    }
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [](TestStation& s) {
          ASSERT_TRUE(s.p.DEFAULTS().get_recno(3));
          (void)make_active(s.p);  // a failed step is what the sweep looks for
        },
        [](TestStation& s) { EXPECT_EQ(configurations_of(s), "Alpha=0 Beta=1 Default=0 "); });
  }
};

TEST_F(ConfigCrashSafety, MakingAConfigurationActiveInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(ConfigCrashSafety, MakingAConfigurationActiveFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::sessions
