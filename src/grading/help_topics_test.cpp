// Every help topic the grading and printing screens name is in the help file.
#include <gtest/gtest.h>

#include "certificates/form_lists.h"
#include "frame/help.h"
#include "fees/refunds.h"
#include "grading/update_status.h"
#include "support/grading_station.h"

namespace koba::grading {
namespace {

struct HelpTopicsTest : GradingStationTest {};

// Topics are read from the list and form definitions where these carry them, so a renamed topic is
// checked without a change here. The four written out have to be kept up by hand.
TEST_F(HelpTopicsTest, EveryTopicIsInTheHelpFile) {
  std::vector<std::string> topics = {update_list(p()).help, fees::refund_list(p()).help, certificates::certificate_list(p()).help,
                                     certificates::form610_list(p()).help, "ELEMSTAT", "SHOWCSCE", "SHOW610", "CSCE610RPTS"};
  const frame::FormDef d = update_form(p());
  topics.push_back(d.help);
  for (const frame::FieldDef& f : d.fields) {
    // A field may have no topic of its own.
    if (!f.help.empty()) topics.push_back(f.help);
  }
  // An empty text counts as a missing topic.
  for (const std::string& t : topics) EXPECT_FALSE(frame::help_text(p(), t).empty()) << t;
}

}  // namespace
}  // namespace koba::grading
