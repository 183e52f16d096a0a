// Figures in their columns: never cut to a wrong number.
#include "reports/ruling.h"

#include <gtest/gtest.h>

namespace koba::reports {
namespace {

TEST(ReportFigures, AFigureThatDoesNotFitIsNeverCut) {
  const std::pair<long long, const char*> counts[] = {{7, "  7"}, {999, "999"}, {1000, "***"}, {-12, "-12"}};
  for (const auto& [value, text] : counts) EXPECT_EQ(count_in(value, 3), text) << value;
  const std::pair<double, const char*> amounts[] = {
      {6.25, "$ 6.25"}, {15, "$15.00"}, {100, "100.00"}, {1234.5, "******"}, {0, "$ 0.00"}};
  for (const auto& [value, text] : amounts) EXPECT_EQ(money_in(value, 6), text) << value;
}

}  // namespace
}  // namespace koba::reports
