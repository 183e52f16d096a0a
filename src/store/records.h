// The record layouts of the nine data files. Each struct is the record buffer of its file
// (the members carry the field names of the data model); each has one field-descriptor table in
// records.cpp, which is the single source of its stored layout and keys.
//
// DO NOT CHANGE field order, types or sizes: they are the layout of the data files. A field is
// added only at the end of its record, where the upgrade at open (store/layout.h) adds its
// column to a file made before.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "store/layout.h"
#include "store/str.h"

namespace koba::store {

using Byte = std::uint8_t;
using Short = std::int16_t;
using Long = std::int32_t;
using Real = double;
using Phone = std::int64_t;  // DECIMAL(11,0): area code and number as one number
using Flag = Str<1>;
using Call = Str<6>;
using Memo = Str<256>;       // NOTES: 8 lines of 32 characters

// The nine data files, in the order they are opened at start-up.
enum class FileId : int {
  Defaults, ElemStat, VecList, Location, Session, Victims, Victimg, AttVe, VeInfo,
};
inline constexpr int kFileCount = 9;

// DEFAULTS.DAT (DEF): configurations. KEY1 Config, unique.
struct DefaultsRecord {
  Str<32> Config;
  Short Active = 0;
  Call Liaison;
  Byte SeqMax = 0;
  Str<12> Ctl610, CtlCsce, CtlReport;
  Str<12> Port610, PortCsce, PortReport;
  Flag UseLastVEs, FillFromCall, FillFromName, FillFromCity, FillFromZip, AddNewCities,
      RequireAddress, PrintEnabled, AutoPrintCsce, AutoPrint610, CloseSlotsPast;
  Str<32> Vec;
  Str<2> CallDistrict;
  Str<32> City;
  Str<2> State;
  Str<32> Sponsor;
  Real Fee = 0, Retained = 0;
  Short SlotMax = 0;
  Long SlotInterval = 0;
  Long BackupInterval = 0;
  Str<32> BackupCommand;
  Call CsceVE1, CsceVE2, CsceVE3;  // group CsceVEs
  Call VE610_1, VE610_2, VE610_3;  // group VEs610
};

// ELEMSTAT.DAT (ELE): element status words. KEY1 Status, unique.
struct ElemStatRecord {
  Str<8> Status;
};

// VECLIST.DAT (VEC): coordinators. KEY1 Name, unique.
struct VecRecord {
  Str<32> Name;
  store::Flag Flag;
};

// LOCATION.DAT (LOC): places. KEY1 Zip, KEY2 City, both with duplicates.
struct LocationRecord {
  Str<20> City;
  Str<2> State;
  Long Zip = 0;
};

// SESSION.DAT (SES): sessions. KEY1 (Date, Letter), unique. Arrays are indexed from 0 here
// (entry k of the data model is [k - 1]).
struct SessionRecord {
  Long Date = 0;
  Str<1> Letter;
  Call Liaison;
  Str<32> City;
  Str<2> State;
  Str<32> Sponsor;
  Str<32> Vec;
  Str<2> CallDistrict;
  Real Fee = 0, Retained = 0;
  Byte SeqMax = 0;
  Long Unmerged = 0;
  Flag HistoryDeleted;
  Long VecReceipt = 0;
  Short VeCount = 0, CandCount = 0, DoneCount = 0, NoFeeCount = 0;
  Short PendCsce = 0, Pend610 = 0;  // group Pending
  Short NewNovice = 0, NewTech = 0, NewTechPlus = 0, NewGeneral = 0, NewAdvanced = 0,
        NewExtra = 0;  // group NewClassCounts
  Long Marked = 0;
  Short Slots = 0;
  std::array<Call, 50> VeCall;
  std::array<Flag, 50> VeFlag;
  Call CsceVE1, CsceVE2, CsceVE3;
  Call VE610_1, VE610_2, VE610_3;
  std::array<Long, 16> SlotTime{};
  std::array<Flag, 16> SlotStatus;
  std::array<Short, 16> SlotWpm{};
  std::array<Short, 16> SlotPreset{};
  std::array<Short, 16> SlotMax{};
  std::array<Short, 16> SlotAssigned{};
  std::array<Short, 8> ElTaking{};
  std::array<Short, 8> ElPassed{};
  std::array<Short, 8> ElFailed{};
};

// Moves a session counter by `change`, stopping at the largest (or smallest) value its field
// holds: a counter never wraps, whatever the records or the file it is counted from.
template <typename Counter>
  requires(std::is_integral_v<Counter> && sizeof(Counter) < sizeof(long long))
void add_to_counter(Counter& counter, long long change) {
  using Limits = std::numeric_limits<Counter>;
  const long long moved = static_cast<long long>(counter) + change;
  counter = static_cast<Counter>(std::clamp<long long>(moved, Limits::min(), Limits::max()));
}

// VICTIMS.DAT (HAM) and VICTIMG.DAT (VIC): candidates, one layout for both files.
// KEY1 LastName, KEY2 Call, KEY3 (SesDate, SesLetter), all with duplicates; memo Notes.
// FRN (the FCC Registration Number, 10 digits) and Email follow the memo: the applications ask
// for them, and the files gained them after their first layout.
struct CandidateRecord {
  Long SesDate = 0;
  Str<1> SesLetter;
  Byte SeqNo = 0;
  Byte Attempt = 0;
  Str<20> LastName;
  Str<16> FirstName;
  Str<1> MI;
  Str<4> Suffix;
  Str<32> Address;
  Str<20> City;
  Str<2> State;
  Long Zip = 0;
  Phone NightPhone = 0, DayPhone = 0;
  Long BirthDate = 0;
  store::Call Call;
  Str<8> Class, EffClass, NewClass;
  Flag CsceState, Verified, Completed, Req610;
  Real FeePaid = 0;
  store::Call CsceVE1, CsceVE2, CsceVE3;
  store::Call VE610_1, VE610_2, VE610_3;
  std::array<Str<8>, 8> Elements;  // El1A, El1B, El1C, El2, El3A, El3B, El4A, El4B
  Flag Item4C, Item4D, Item4E, Item4F, Item6;
  Long Item7B = 0;
  Flag Item8, VeSig1, VeSig2, VeSig3, FccReview;
  Str<3> VecInitials;
  Memo Notes;
  Str<10> FRN;
  Str<64> Email;
};

// ATTVE.DAT (ATT): examiners at the current session. KEY1 Call, unique; KEY2 (SesDate,
// SesLetter) with duplicates.
struct AttendRecord {
  store::Call Call;
  Str<8> Class;
  Long SesDate = 0;
  Str<1> SesLetter;
};

// VEINFO.DAT (VES): the examiner register. KEY1 Call, unique; KEY2 LastName, duplicates; memo.
struct ExaminerRecord {
  Str<20> LastName;
  Str<16> FirstName;
  Str<1> MI;
  Str<4> Suffix;
  Str<32> Address;
  Str<20> City;
  Str<2> State;
  Long Zip = 0;
  Phone HomePhone = 0, WorkPhone = 0;
  Str<8> Class;
  store::Call Call;
  Long VeTill = 0, LicTill = 0;
  Flag Notify;
  Long LastSesDate = 0;
  Str<1> LastSesLetter;
  Short Attended = 0, PriorAttended = 0;
  Memo Notes;
};

// The layout of each file, and the file a record type belongs to.
[[nodiscard]] const Layout& layout_of(FileId file);
template <class Record>
struct RecordFileOf;
template <> struct RecordFileOf<DefaultsRecord> { static constexpr FileId id = FileId::Defaults; };
template <> struct RecordFileOf<ElemStatRecord> { static constexpr FileId id = FileId::ElemStat; };
template <> struct RecordFileOf<VecRecord> { static constexpr FileId id = FileId::VecList; };
template <> struct RecordFileOf<LocationRecord> { static constexpr FileId id = FileId::Location; };
template <> struct RecordFileOf<SessionRecord> { static constexpr FileId id = FileId::Session; };
template <> struct RecordFileOf<AttendRecord> { static constexpr FileId id = FileId::AttVe; };
template <> struct RecordFileOf<ExaminerRecord> { static constexpr FileId id = FileId::VeInfo; };

// True when Record is the buffer type of file (HAM and VIC share CandidateRecord).
template <class Record>
[[nodiscard]] constexpr bool is_record_of(FileId file) {
  if constexpr (std::is_same_v<Record, CandidateRecord>) {
    return file == FileId::Victims || file == FileId::Victimg;
  } else {
    return RecordFileOf<Record>::id == file;
  }
}

}  // namespace koba::store
