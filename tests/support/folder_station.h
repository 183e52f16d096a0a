// Test support: a data folder made by koba init, and one station on it started as far as the
// main menu's initialisation (files open, the active configuration loaded), at a given day.
#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "frame/startup.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "support/test_folder.h"

namespace koba::app {

class FolderStationTest : public ::testing::Test {
 protected:
  explicit FolderStationTest(store::Long day) : day_(day) {}
  void SetUp() override {
    ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
    clock.set_day_time(day_, platform::time_from_hms(9, 0));
    station = std::make_unique<frame::TestStation>(folder.path(), clock);
    station->open_all();
    frame::KOBA_INIT(p());
  }
  frame::Program& p() { return station->p; }
  screen::VirtualTerminal& term() { return station->term; }

  store::TestFolder folder{false};
  platform::FakeClock clock;
  std::unique_ptr<frame::TestStation> station;

 private:
  store::Long day_;
};

}  // namespace koba::app
