// Error codes of the record store and their texts. 0 is no error. The program tests 2, 35, 40
// and 46; it shows the text of any code (message 1, the stop box). Both backends report the
// same codes; 91 to 93 come only from the PostgreSQL backend.
#pragma once
#include <string_view>

namespace koba::store {

enum class Err : int {
  None = 0,
  FileNotFound = 2,           // "FILE NOT FOUND"
  AccessDenied = 5,           // the file or its folder cannot be written
  HeldByOther = 32,           // a hold could not be taken
  NotAvailable = 33,          // no current record, or read past the end
  RecordNotFound = 35,        // "RECORD NOT FOUND"
  FileNotOpen = 37,
  DuplicateKey = 40,          // "CREATES DUPLICATE KEY"
  KeyFileMustBeRebuilt = 46,  // "KEY FILE MUST BE REBUILT"
  NotADataFile = 47,          // not a database at all
  WrongLayout = 48,           // a database, but not this file's records
  NotAControlFile = 49,       // the control file is damaged, or a file of something else
  UpgradeWaits = 50,          // the file's layout gains fields only while no other station runs
  MovedMidStep = 51,          // a step cut off in the folder's old place cannot be undone here
  LockedByOther = 52,
  DiskFull = 56,
  Busy = 57,                  // another station kept the file locked too long
  Damaged = 89,
  IoError = 90,
  // The PostgreSQL backend's connection to its server.
  ConnectionLost = 91,        // dropped: nothing of the step in flight was written
  WriteInDoubt = 92,          // dropped during a commit, and whether it landed cannot be found out
  CannotConnect = 93,         // no connection could be made (server down, wrong address, refused)
  StoreError = 99,
};

[[nodiscard]] constexpr std::string_view error_text(Err code) {
  switch (code) {
    case Err::None: return "";
    case Err::FileNotFound: return "FILE NOT FOUND";
    case Err::AccessDenied: return "ACCESS DENIED (FILE IS READ-ONLY)";
    case Err::HeldByOther: return "RECORD IS HELD BY ANOTHER STATION";
    case Err::NotAvailable: return "RECORD NOT AVAILABLE";
    case Err::RecordNotFound: return "RECORD NOT FOUND";
    case Err::FileNotOpen: return "FILE NOT OPEN";
    case Err::DuplicateKey: return "CREATES DUPLICATE KEY";
    case Err::KeyFileMustBeRebuilt: return "KEY FILE MUST BE REBUILT";
    case Err::NotADataFile: return "NOT A DATA FILE";
    case Err::WrongLayout: return "DATA FILE HAS A DIFFERENT RECORD LAYOUT";
    case Err::NotAControlFile: return "NOT A CONTROL FILE";
    case Err::UpgradeWaits: return "FILE NEEDS NEW FIELDS: CLOSE THE OTHER STATIONS FIRST";
    case Err::MovedMidStep: return "FOLDER MOVED DURING AN UNFINISHED STEP";
    case Err::LockedByOther: return "FILE IS LOCKED BY ANOTHER STATION";
    case Err::DiskFull: return "DISK FULL";
    case Err::Busy: return "FILE IS BUSY AT ANOTHER STATION";
    case Err::Damaged: return "DATA FILE IS DAMAGED";
    case Err::IoError: return "DISK READ/WRITE ERROR";
    case Err::ConnectionLost: return "DATABASE CONNECTION LOST";
    case Err::WriteInDoubt: return "DATABASE CONNECTION LOST: LAST CHANGE MAY NOT BE SAVED";
    case Err::CannotConnect: return "CANNOT CONNECT TO THE DATABASE";
    case Err::StoreError: return "RECORD STORE ERROR";
  }
  return "RECORD STORE ERROR";
}

}  // namespace koba::store
