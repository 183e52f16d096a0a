/* The cheapest plain way to do what koba's export, filing and import commands do, for the
 * benchmarks: a small program on SQLite alone, reading and writing the same rows and files.
 *
 *   exchange export DIR DATE    the session record, its 5 examiners and its candidates read in
 *                               one transaction, their values written as a file (temp, fsync,
 *                               rename, the folder synced, as koba writes its files)
 *   exchange filing DIR DATE    the session record, its candidates and its coordinator read and
 *                               the counters written in one transaction, then the file written
 *   exchange import DIR FILE DATE LETTER
 *                               the file read, then in one transaction the session record added,
 *                               the examiners looked up and counted, one history record added
 *                               per candidate (three lines each) with the values of its lines
 *
 * DATE is the session's day number, its letter A. Exit code 0 when everything was done. */
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kExaminers = 5, kCandidateLines = 3 };

static sqlite3* db;

static void fail(const char* what) {
  fprintf(stderr, "exchange: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
  exit(1);
}

static void exec(const char* sql) {
  if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) fail(sql);
}

static sqlite3_stmt* prepare(const char* sql) {
  sqlite3_stmt* s = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK) fail(sql);
  return s;
}

static void open_folder(const char* dir, const char* const* files, int n) {
  if (chdir(dir) != 0) fail("no such folder");
  if (sqlite3_open_v2(files[0], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) fail(files[0]);
  sqlite3_busy_timeout(db, 10000);
  char sql[200];
  exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  for (int i = 1; i < n; ++i) {
    snprintf(sql, sizeof sql, "ATTACH '%s.DAT' AS %s; PRAGMA %s.journal_mode=DELETE; PRAGMA %s.synchronous=FULL",
             files[i], files[i], files[i], files[i]);
    exec(sql);
  }
}

/* A growing text: the file's contents. */
static char* text;
static size_t text_used, text_size;

static void append(const char* s, size_t n) {
  if (text_used + n + 1 > text_size) {
    text_size = (text_used + n + 1) * 2;
    text = realloc(text, text_size);
    if (!text) fail("out of memory");
  }
  memcpy(text + text_used, s, n);
  text_used += n;
}

/* Every row of the statement, its values separated by blanks, a line each. */
static int rows(sqlite3_stmt* s, int keep) {
  int n = 0, rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    ++n;
    if (!keep) continue;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const unsigned char* v = sqlite3_column_text(s, c);
      if (v) append((const char*)v, (size_t)sqlite3_column_bytes(s, c));
      append(" ", 1);
    }
    append("\r\n", 2);
  }
  if (rc != SQLITE_DONE) fail("step");
  sqlite3_reset(s);
  return n;
}

static void write_file(const char* name) {
  char temp[300];
  snprintf(temp, sizeof temp, "%s.new", name);
  const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, text, text_used) != (ssize_t)text_used || fsync(fd) != 0 || close(fd) != 0) fail(name);
  if (rename(temp, name) != 0) fail(name);
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

static void export_session(int date) {
  static const char* const files[] = {"SESSION.DAT", "VICTIMG", "VEINFO"};
  open_folder(".", files, 3);
  sqlite3_stmt* ses = prepare("SELECT * FROM SES WHERE Date = ? AND Letter = 'A'");
  sqlite3_stmt* ve = prepare("SELECT * FROM VEINFO.VES WHERE Call = ?");
  sqlite3_stmt* cands = prepare("SELECT * FROM VICTIMG.VIC WHERE SesDate = ? AND SesLetter = 'A' ORDER BY LastName");
  exec("BEGIN");
  sqlite3_bind_int(ses, 1, date);
  if (rows(ses, 1) != 1) fail("no session");
  for (int i = 0; i < kExaminers; ++i) {
    char call[16];
    snprintf(call, sizeof call, "W%dVE", i);
    sqlite3_bind_text(ve, 1, call, -1, SQLITE_TRANSIENT);
    rows(ve, 1);
  }
  sqlite3_bind_int(cands, 1, date);
  rows(cands, 1);
  exec("COMMIT");
  write_file("PLAIN.KOB");
}

static void filing(int date) {
  static const char* const files[] = {"SESSION.DAT", "VICTIMG", "VECLIST"};
  open_folder(".", files, 3);
  sqlite3_stmt* ses = prepare("SELECT * FROM SES WHERE Date = ? AND Letter = 'A'");
  sqlite3_stmt* cands = prepare("SELECT * FROM VICTIMG.VIC WHERE SesDate = ? AND SesLetter = 'A' ORDER BY LastName");
  sqlite3_stmt* vec = prepare("SELECT Flag FROM VECLIST.VEC WHERE Name = 'ARRL VEC'");
  sqlite3_stmt* counts = prepare(
      "UPDATE SES SET CandCount = ?2, DoneCount = ?2, NewGeneral = ?2, Pend610 = ?2, PendCsce = ?2 "
      "WHERE Date = ?1 AND Letter = 'A'");
  exec("BEGIN IMMEDIATE");
  sqlite3_bind_int(ses, 1, date);
  if (rows(ses, 1) != 1) fail("no session");
  sqlite3_bind_int(cands, 1, date);
  const int n = rows(cands, 1);
  rows(vec, 1);
  sqlite3_bind_int(counts, 1, date);
  sqlite3_bind_int(counts, 2, n);
  rows(counts, 0);
  exec("COMMIT");
  write_file("PLAIN.FCC");
}

static void import_session(const char* file, int date, const char* letter) {
  static const char* const files[] = {"SESSION.DAT", "VICTIMG", "VEINFO"};
  open_folder(".", files, 3);
  FILE* in = fopen(file, "rb");
  if (!in) fail(file);
  fseek(in, 0, SEEK_END);
  const long size = ftell(in);
  fseek(in, 0, SEEK_SET);
  char* bytes = malloc((size_t)size + 1);
  if (!bytes || fread(bytes, 1, (size_t)size, in) != (size_t)size) fail(file);
  bytes[size] = '\0';
  fclose(in);

  sqlite3_stmt* add_ses = prepare("INSERT INTO SES (Date, Letter, City, State, Unmerged) VALUES (?, ?, 'DOVER', 'DE', 0)");
  sqlite3_stmt* find_ve = prepare("SELECT * FROM VEINFO.VES WHERE Call = ?");
  sqlite3_stmt* count_ve = prepare("UPDATE VEINFO.VES SET Attended = Attended + 1 WHERE Call = ?");
  /* A candidate's values: the blank-separated words of its three lines, into the first columns. */
  char sql[4096] = "INSERT INTO VICTIMG.VIC (SesDate, SesLetter";
  int columns = 0;
  char numeric[64] = {0}; /* per column: 'I' integer, 'R' real, 0 text */
  {
    sqlite3_stmt* info = prepare("SELECT name, type FROM pragma_table_info('VIC', 'VICTIMG') WHERE name NOT IN "
                                 "('recno', 'SesDate', 'SesLetter')");
    while (sqlite3_step(info) == SQLITE_ROW && columns < 60) {
      const char* type = (const char*)sqlite3_column_text(info, 1);
      numeric[columns + 3] = strcmp(type, "INTEGER") == 0 ? 'I' : strcmp(type, "REAL") == 0 ? 'R' : 0;
      strcat(sql, ", \"");
      strcat(sql, (const char*)sqlite3_column_text(info, 0));
      strcat(sql, "\"");
      ++columns;
    }
    sqlite3_finalize(info);
    strcat(sql, ") VALUES (?, ?");
    for (int c = 0; c < columns; ++c) strcat(sql, ", ?");
    strcat(sql, ")");
  }
  sqlite3_stmt* add_vic = prepare(sql);

  exec("BEGIN IMMEDIATE");
  sqlite3_bind_int(add_ses, 1, date);
  sqlite3_bind_text(add_ses, 2, letter, -1, SQLITE_STATIC);
  if (sqlite3_step(add_ses) != SQLITE_DONE) fail("session");
  for (int i = 0; i < kExaminers; ++i) {
    char call[16];
    snprintf(call, sizeof call, "W%dVE", i);
    sqlite3_bind_text(find_ve, 1, call, -1, SQLITE_TRANSIENT);
    rows(find_ve, 0);
    sqlite3_bind_text(count_ve, 1, call, -1, SQLITE_TRANSIENT);
    rows(count_ve, 0);
  }
  /* The examiners' count is the first line of digits alone; the candidates' count follows
   * their two lines each. */
  char* lines[4096];
  int n = 0;
  for (char* p = bytes; *p && n < 4096;) {
    lines[n++] = p;
    char* end = strstr(p, "\r\n");
    if (!end) break;
    *end = '\0';
    p = end + 2;
  }
  int at = 0;
  while (at < n && (lines[at][0] == '\0' || strspn(lines[at], "0123456789") != strlen(lines[at]))) ++at;
  if (at >= n) fail("no examiners' count");
  at += 1 + 2 * atoi(lines[at]);
  if (at >= n) fail("no candidates' count");
  const int first = at + 1, candidates = atoi(lines[at]);
  if (first + candidates * kCandidateLines > n) fail("the file ends early");
  for (int l = first; l < first + candidates * kCandidateLines; l += kCandidateLines) {
    int col = 3;
    sqlite3_bind_int(add_vic, 1, date);
    sqlite3_bind_text(add_vic, 2, letter, -1, SQLITE_STATIC);
    for (int k = 0; k < kCandidateLines; ++k) {
      for (char* word = strtok(lines[l + k], " "); word && col <= columns + 2; word = strtok(NULL, " ")) {
        if (numeric[col] == 'I') {
          sqlite3_bind_int64(add_vic, col, atoll(word));
        } else if (numeric[col] == 'R') {
          sqlite3_bind_double(add_vic, col, atof(word));
        } else {
          sqlite3_bind_text(add_vic, col, word, -1, SQLITE_STATIC);
        }
        ++col;
      }
    }
    for (; col <= columns + 2; ++col) {
      if (numeric[col]) {
        sqlite3_bind_int(add_vic, col, 0);
      } else {
        sqlite3_bind_text(add_vic, col, "", 0, SQLITE_STATIC);
      }
    }
    if (sqlite3_step(add_vic) != SQLITE_DONE) fail("candidate");
    sqlite3_reset(add_vic);
  }
  exec("COMMIT");
  free(bytes);
}

int main(int argc, char** argv) {
  if (argc >= 4 && chdir(argv[2]) == 0) {
    if (strcmp(argv[1], "export") == 0) {
      export_session(atoi(argv[3]));
    } else if (strcmp(argv[1], "filing") == 0) {
      filing(atoi(argv[3]));
    } else if (strcmp(argv[1], "import") == 0 && argc == 6) {
      import_session(argv[3], atoi(argv[4]), argv[5]);
    } else {
      argc = 0;
    }
  } else {
    argc = 0;
  }
  if (argc == 0) {
    fprintf(stderr, "usage: exchange export|filing DIR DATE | exchange import DIR FILE DATE LETTER\n");
    return 2;
  }
  sqlite3_close_v2(db);
  return 0;
}
