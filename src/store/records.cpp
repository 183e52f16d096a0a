/*
 * Builds the table that tells the rest of the store how each record struct maps to a stored table.
 * The descriptor lists give each field's name, kind and place in its struct; make() joins such a
 * list with keys given by name and resolves those names to field positions. Layouts gathers the
 * results in FileId order, and layout_of() builds them on its first call and hands out references.
 * The SQLite store generates its CREATE statements, queries and column copying from these layouts,
 * and compares a file's stored definitions with them, so an edit here also changes which existing
 * files are accepted.
 */
#include "store/records.h"

#include <cstddef>

namespace koba::store {

// A descriptor holds only the offset of an array's first element and a count, with no stride. The
// later elements, such as the 50 calls in VeCall, can be found only if each one takes exactly the
// entry size for its width.
static_assert(sizeof(Str<6>) == TextEntry::size(6) && sizeof(std::array<Str<8>, 8>) == 8 * TextEntry::size(8),
              "Str<N> must be exactly its entry's size so that arrays of them are contiguous");

namespace {

// The column name and the offset come from the same token, so they cannot disagree, but renaming a
// struct member also renames its column. Kind, width and count are typed by hand and must match
// the member's type: width is the N of Str<N> and 0 for numbers, count is the array length or 1.
#define KOBA_F(Rec, member, kind, width, count) \
  FieldDesc { #member, FieldKind::kind, width, count, offsetof(Rec, member) }
// NoCase becomes COLLATE NOCASE on the column, and an index over it inherits that. Ordering,
// lookups and unique keys then ignore the case of ASCII letters: with Config as a unique key,
// "Main" and "MAIN" are the same configuration.
#define KOBA_FC(Rec, member, kind, width, count) \
  FieldDesc { #member, FieldKind::kind, width, count, offsetof(Rec, member), Collation::NoCase }

std::vector<FieldDesc> defaults_fields() {
  using R = DefaultsRecord;
  // The order of these entries is the column order of the table, and values are bound and read
  // back by position. Moving an entry changes the generated CREATE TABLE text, and check_layout()
  // then answers WrongLayout for files made before.
  return {
      KOBA_FC(R, Config, Text, 32, 1),      KOBA_F(R, Active, Short, 0, 1),
      KOBA_F(R, Liaison, Text, 6, 1),       KOBA_F(R, SeqMax, Byte, 0, 1),
      KOBA_F(R, Ctl610, Text, 12, 1),       KOBA_F(R, CtlCsce, Text, 12, 1),
      KOBA_F(R, CtlReport, Text, 12, 1),    KOBA_F(R, Port610, Text, 12, 1),
      KOBA_F(R, PortCsce, Text, 12, 1),     KOBA_F(R, PortReport, Text, 12, 1),
      KOBA_F(R, UseLastVEs, Text, 1, 1),    KOBA_F(R, FillFromCall, Text, 1, 1),
      KOBA_F(R, FillFromName, Text, 1, 1),  KOBA_F(R, FillFromCity, Text, 1, 1),
      KOBA_F(R, FillFromZip, Text, 1, 1),   KOBA_F(R, AddNewCities, Text, 1, 1),
      KOBA_F(R, RequireAddress, Text, 1, 1), KOBA_F(R, PrintEnabled, Text, 1, 1),
      KOBA_F(R, AutoPrintCsce, Text, 1, 1), KOBA_F(R, AutoPrint610, Text, 1, 1),
      KOBA_F(R, CloseSlotsPast, Text, 1, 1), KOBA_F(R, Vec, Text, 32, 1),
      KOBA_F(R, CallDistrict, Text, 2, 1),  KOBA_F(R, City, Text, 32, 1),
      KOBA_F(R, State, Text, 2, 1),         KOBA_F(R, Sponsor, Text, 32, 1),
      KOBA_F(R, Fee, Real, 0, 1),           KOBA_F(R, Retained, Real, 0, 1),
      KOBA_F(R, SlotMax, Short, 0, 1),      KOBA_F(R, SlotInterval, Long, 0, 1),
      KOBA_F(R, BackupInterval, Long, 0, 1), KOBA_F(R, BackupCommand, Text, 32, 1),
      KOBA_F(R, CsceVE1, Text, 6, 1),       KOBA_F(R, CsceVE2, Text, 6, 1),
      KOBA_F(R, CsceVE3, Text, 6, 1),       KOBA_F(R, VE610_1, Text, 6, 1),
      KOBA_F(R, VE610_2, Text, 6, 1),       KOBA_F(R, VE610_3, Text, 6, 1),
  };
}

// An entry with a count above 1 becomes that many columns, so these 45 entries make 254: 34 single
// fields, 2 x 50 for the examiners, 6 x 16 for the slots and 3 x 8 for the elements. A count
// larger than its std::array would reach into the members that follow.
std::vector<FieldDesc> session_fields() {
  using R = SessionRecord;
  return {
      KOBA_F(R, Date, Long, 0, 1),          KOBA_F(R, Letter, Text, 1, 1),
      KOBA_F(R, Liaison, Text, 6, 1),       KOBA_F(R, City, Text, 32, 1),
      KOBA_F(R, State, Text, 2, 1),         KOBA_F(R, Sponsor, Text, 32, 1),
      KOBA_F(R, Vec, Text, 32, 1),          KOBA_F(R, CallDistrict, Text, 2, 1),
      KOBA_F(R, Fee, Real, 0, 1),           KOBA_F(R, Retained, Real, 0, 1),
      KOBA_F(R, SeqMax, Byte, 0, 1),        KOBA_F(R, Unmerged, Long, 0, 1),
      KOBA_F(R, HistoryDeleted, Text, 1, 1), KOBA_F(R, VecReceipt, Long, 0, 1),
      KOBA_F(R, VeCount, Short, 0, 1),      KOBA_F(R, CandCount, Short, 0, 1),
      KOBA_F(R, DoneCount, Short, 0, 1),    KOBA_F(R, NoFeeCount, Short, 0, 1),
      KOBA_F(R, PendCsce, Short, 0, 1),     KOBA_F(R, Pend610, Short, 0, 1),
      KOBA_F(R, NewNovice, Short, 0, 1),    KOBA_F(R, NewTech, Short, 0, 1),
      KOBA_F(R, NewTechPlus, Short, 0, 1),  KOBA_F(R, NewGeneral, Short, 0, 1),
      KOBA_F(R, NewAdvanced, Short, 0, 1),  KOBA_F(R, NewExtra, Short, 0, 1),
      KOBA_F(R, Marked, Long, 0, 1),        KOBA_F(R, Slots, Short, 0, 1),
      KOBA_F(R, VeCall, Text, 6, 50),       KOBA_F(R, VeFlag, Text, 1, 50),
      KOBA_F(R, CsceVE1, Text, 6, 1),       KOBA_F(R, CsceVE2, Text, 6, 1),
      KOBA_F(R, CsceVE3, Text, 6, 1),       KOBA_F(R, VE610_1, Text, 6, 1),
      KOBA_F(R, VE610_2, Text, 6, 1),       KOBA_F(R, VE610_3, Text, 6, 1),
      KOBA_F(R, SlotTime, Long, 0, 16),     KOBA_F(R, SlotStatus, Text, 1, 16),
      KOBA_F(R, SlotWpm, Short, 0, 16),     KOBA_F(R, SlotPreset, Short, 0, 16),
      KOBA_F(R, SlotMax, Short, 0, 16),     KOBA_F(R, SlotAssigned, Short, 0, 16),
      KOBA_F(R, ElTaking, Short, 0, 8),     KOBA_F(R, ElPassed, Short, 0, 8),
      KOBA_F(R, ElFailed, Short, 0, 8),
  };
}

// Both candidate files take their fields from this one list, which keeps their columns identical.
// Everything from FRN to the end counts as added after the first layout, so a further field
// belongs after Email.
std::vector<FieldDesc> candidate_fields() {
  using R = CandidateRecord;
  return {
      KOBA_F(R, SesDate, Long, 0, 1),      KOBA_F(R, SesLetter, Text, 1, 1),
      KOBA_F(R, SeqNo, Byte, 0, 1),        KOBA_F(R, Attempt, Byte, 0, 1),
      KOBA_FC(R, LastName, Text, 20, 1),   KOBA_F(R, FirstName, Text, 16, 1),
      KOBA_F(R, MI, Text, 1, 1),           KOBA_F(R, Suffix, Text, 4, 1),
      KOBA_F(R, Address, Text, 32, 1),     KOBA_F(R, City, Text, 20, 1),
      KOBA_F(R, State, Text, 2, 1),        KOBA_F(R, Zip, Long, 0, 1),
      KOBA_F(R, NightPhone, Phone, 0, 1),  KOBA_F(R, DayPhone, Phone, 0, 1),
      KOBA_F(R, BirthDate, Long, 0, 1),    KOBA_F(R, Call, Text, 6, 1),
      KOBA_F(R, Class, Text, 8, 1),        KOBA_F(R, EffClass, Text, 8, 1),
      KOBA_F(R, NewClass, Text, 8, 1),     KOBA_F(R, CsceState, Text, 1, 1),
      KOBA_F(R, Verified, Text, 1, 1),     KOBA_F(R, Completed, Text, 1, 1),
      KOBA_F(R, Req610, Text, 1, 1),       KOBA_F(R, FeePaid, Real, 0, 1),
      KOBA_F(R, CsceVE1, Text, 6, 1),      KOBA_F(R, CsceVE2, Text, 6, 1),
      KOBA_F(R, CsceVE3, Text, 6, 1),      KOBA_F(R, VE610_1, Text, 6, 1),
      KOBA_F(R, VE610_2, Text, 6, 1),      KOBA_F(R, VE610_3, Text, 6, 1),
      KOBA_F(R, Elements, Text, 8, 8),     KOBA_F(R, Item4C, Text, 1, 1),
      KOBA_F(R, Item4D, Text, 1, 1),       KOBA_F(R, Item4E, Text, 1, 1),
      KOBA_F(R, Item4F, Text, 1, 1),       KOBA_F(R, Item6, Text, 1, 1),
      KOBA_F(R, Item7B, Long, 0, 1),       KOBA_F(R, Item8, Text, 1, 1),
      KOBA_F(R, VeSig1, Text, 1, 1),       KOBA_F(R, VeSig2, Text, 1, 1),
      KOBA_F(R, VeSig3, Text, 1, 1),       KOBA_F(R, FccReview, Text, 1, 1),
      KOBA_F(R, VecInitials, Text, 3, 1),  KOBA_F(R, Notes, Memo, 256, 1),
      KOBA_F(R, FRN, Text, 10, 1),         KOBA_F(R, Email, Text, 64, 1),
  };
}

// LastName ignores case but Call does not: calls that differ only in case are different values to
// the unique key. Notes is a Memo, which is stored as an ordinary text column like the others.
std::vector<FieldDesc> examiner_fields() {
  using R = ExaminerRecord;
  return {
      KOBA_FC(R, LastName, Text, 20, 1),   KOBA_F(R, FirstName, Text, 16, 1),
      KOBA_F(R, MI, Text, 1, 1),           KOBA_F(R, Suffix, Text, 4, 1),
      KOBA_F(R, Address, Text, 32, 1),     KOBA_F(R, City, Text, 20, 1),
      KOBA_F(R, State, Text, 2, 1),        KOBA_F(R, Zip, Long, 0, 1),
      KOBA_F(R, HomePhone, Phone, 0, 1),   KOBA_F(R, WorkPhone, Phone, 0, 1),
      KOBA_F(R, Class, Text, 8, 1),        KOBA_F(R, Call, Text, 6, 1),
      KOBA_F(R, VeTill, Long, 0, 1),       KOBA_F(R, LicTill, Long, 0, 1),
      KOBA_F(R, Notify, Text, 1, 1),       KOBA_F(R, LastSesDate, Long, 0, 1),
      KOBA_F(R, LastSesLetter, Text, 1, 1), KOBA_F(R, Attended, Short, 0, 1),
      KOBA_F(R, PriorAttended, Short, 0, 1), KOBA_F(R, Notes, Memo, 256, 1),
  };
}

#undef KOBA_F
#undef KOBA_FC

// The candidate files' first layout ended with the notes; FRN and Email were added after it.
constexpr const char* kCandidateFirstAdded = "FRN";

// `first_added`: the first field added after the file's first layout (none: it has its first).
Layout make(const char* file, const char* prefix, std::size_t size, std::vector<FieldDesc> fields,
            std::vector<std::vector<const char*>> keys, std::vector<Uniqueness> unique,
            const char* first_added = nullptr) {
  // The fields must be in place first, because field_index() below searches them by name.
  Layout layout{file, prefix, size, std::move(fields), {}};
  // For the candidate files FRN is at position 44, counted from 0, so the first layout is fields 0
  // to 43 and the upgrade in check_schema() appends columns for fields 44 and 45.
  if (first_added != nullptr) layout.first_fields = static_cast<std::size_t>(layout.field_index(first_added));
  // The two lists run in parallel, so `unique` needs one entry for each key. Position k here is
  // key number k + 1 in index names and statements, where key 0 stands for plain record number
  // order.
  for (std::size_t k = 0; k < keys.size(); ++k) {
    KeyDesc key{{}, unique[k]};
    // The order of the names is the sort order within the key: Date, Letter in SESSION gives
    // positions 0 and 1, so sessions sort by date and then by letter. Each name must be spelled as
    // in the field list.
    for (const char* name : keys[k]) key.fields.push_back(layout.field_index(name));
    layout.keys.push_back(std::move(key));
  }
  return layout;
}

// Holds one layout per data file, placed at the numeric value of its FileId. The entries below
// must stay in the order of that enum, or a file would be opened with another file's name, table
// and keys.
struct Layouts {
  std::array<Layout, kFileCount> all;
  // The first string names the .DAT file and the schema it is attached under; the second names the
  // table and starts its index names, as in HAM_KEY1. Key numbers follow the key list and not the
  // field order: in LOCATION, Zip is the third field but key 1.
  Layouts()
      : all{
            make("DEFAULTS", "DEF", sizeof(DefaultsRecord), defaults_fields(), {{"Config"}},
                 {Uniqueness::Unique}),
            make("ELEMSTAT", "ELE", sizeof(ElemStatRecord),
                 {FieldDesc{"Status", FieldKind::Text, 8, 1, offsetof(ElemStatRecord, Status)}},
                 {{"Status"}}, {Uniqueness::Unique}),
            make("VECLIST", "VEC", sizeof(VecRecord),
                 {FieldDesc{"Name", FieldKind::Text, 32, 1, offsetof(VecRecord, Name),
                            Collation::NoCase},
                  FieldDesc{"Flag", FieldKind::Text, 1, 1, offsetof(VecRecord, Flag)}},
                 {{"Name"}}, {Uniqueness::Unique}),
            make("LOCATION", "LOC", sizeof(LocationRecord),
                 {FieldDesc{"City", FieldKind::Text, 20, 1, offsetof(LocationRecord, City),
                            Collation::NoCase},
                  FieldDesc{"State", FieldKind::Text, 2, 1, offsetof(LocationRecord, State)},
                  FieldDesc{"Zip", FieldKind::Long, 0, 1, offsetof(LocationRecord, Zip)}},
                 {{"Zip"}, {"City"}}, {Uniqueness::Duplicates, Uniqueness::Duplicates}),
            make("SESSION", "SES", sizeof(SessionRecord), session_fields(), {{"Date", "Letter"}},
                 {Uniqueness::Unique}),
            make("VICTIMS", "HAM", sizeof(CandidateRecord), candidate_fields(),
                 {{"LastName"}, {"Call"}, {"SesDate", "SesLetter"}},
                 {Uniqueness::Duplicates, Uniqueness::Duplicates, Uniqueness::Duplicates}, kCandidateFirstAdded),
            make("VICTIMG", "VIC", sizeof(CandidateRecord), candidate_fields(),
                 {{"LastName"}, {"Call"}, {"SesDate", "SesLetter"}},
                 {Uniqueness::Duplicates, Uniqueness::Duplicates, Uniqueness::Duplicates}, kCandidateFirstAdded),
            make("ATTVE", "ATT", sizeof(AttendRecord),
                 {FieldDesc{"Call", FieldKind::Text, 6, 1, offsetof(AttendRecord, Call)},
                  FieldDesc{"Class", FieldKind::Text, 8, 1, offsetof(AttendRecord, Class)},
                  FieldDesc{"SesDate", FieldKind::Long, 0, 1, offsetof(AttendRecord, SesDate)},
                  FieldDesc{"SesLetter", FieldKind::Text, 1, 1, offsetof(AttendRecord, SesLetter)}},
                 {{"Call"}, {"SesDate", "SesLetter"}}, {Uniqueness::Unique, Uniqueness::Duplicates}),
            make("VEINFO", "VES", sizeof(ExaminerRecord), examiner_fields(),
                 {{"Call"}, {"LastName"}}, {Uniqueness::Unique, Uniqueness::Duplicates}),
        } {}
};

}  // namespace

// The reference stays valid until the program's statics are destroyed, so callers may keep it, as
// StatementText does. The enum value is used directly as the index (Victims is 5), so `file` must
// be one of the nine enumerators.
const Layout& layout_of(FileId file) {
  // Built once on first use and never changed afterwards: a constant table, not program state.
  static const Layouts layouts;
  return layouts.all[static_cast<std::size_t>(file)];
}

}  // namespace koba::store
