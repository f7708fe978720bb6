// The indexes that gloss looks things up in, in order, and the rule by
// which an index of the path that turns out bad is passed over.
//
// Named by -f, only those, and each must load. Otherwise GLOSSPATH, a
// colon-separated list of index files and of folders whose files ending in
// ".idx" are taken in name order; an empty element stands for the default
// path: $XDG_DATA_HOME/gloss (~/.local/share/gloss), gloss under each folder
// of $XDG_DATA_DIRS (/usr/local/share:/usr/share), then ../share/gloss
// beside the folder of the program itself, each folder once.
//
// In every folder of the path, the indexes of the reader's languages come
// before its own: for LANG=de_AT.UTF-8, F/de_AT/*.idx, F/de/*.idx, then
// F/*.idx. The languages are the elements of LANGUAGE when it is set, else
// the first set of LC_ALL, LC_MESSAGES and LANG; each value ll_CC.codeset@
// modifier gives ll_CC, then ll; C and POSIX give none.
//
// An element that does not exist is skipped. Anything on the path that is
// no regular file (a FIFO, a device) is skipped with a warning, without
// being opened, and so is an index that cannot be loaded. An index file
// reached twice (the same device and inode) is used once.
//
// An application's help (gloss --app=NAME, gloss_open_app) is the indexes
// named NAME.idx on the path, by the same rules, those of ../share/gloss
// beside the running program first: what an application installs beside
// itself is its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "help_index.h"
#include "index_format.h"

class path_index {
 public:
  // named: given by -f, so that its faults are fatal rather than skipped.
  path_index(std::unique_ptr<std::string> path, help_index index, bool named);

  std::unique_ptr<std::string> path;  // owned here: the index points into it
  help_index index;

  // The help file of a record of this index, as it resolves: a relative
  // path beside the index when a file is there, else from the current
  // folder. Null when the record is damaged (its file number names no slot
  // of the file table, the slot holds no path, or its offset is negative)
  // or its help file is found in neither place: the index is then passed
  // over for the record's name, and that is said once for the index, e.g.
  // "proj.idx names doc/p.hlp, found neither beside it nor here; skipped".
  // For an index named by -f either is a fatal error.
  // Inline for the name merge, which asks for every record: a help file
  // found before costs a comparison or two.
  const std::string* help_file_of(const topic_record& record) const {
    auto number = static_cast<std::uint32_t>(record.file_number);  // a negative one is too high
    if (record.offset >= 0 && number < resolved_.size() &&
        resolved_[number].known == resolved_file::state::found)
      return &resolved_[number].path;
    return resolve(record, named_);
  }

  // The same, but a record passed over is a fatal error, as for an index
  // named by -f: what is wrong with the only topics of a word.
  const std::string* help_file_or_fatal(const topic_record& record) const;

  // The same for every record of a file number.
  const std::string* help_file_at(std::int32_t file_number) const;

  // Resolves every help file now: afterwards the index is only read, and
  // may be shared between threads. What is skipped is still said when a
  // query first meets it, as when each is resolved as it is met.
  void resolve_help_files() const;

 private:
  const std::string* resolve(const topic_record& record, bool strict) const;
  const std::string* checked(std::int32_t file_number, bool strict) const;
  // Fatal when strict, else said once for the index.
  const std::string* reject(const std::string& problem, bool strict) const;

  bool named_;
  // What help_file_at has found out, by file number: filled when first
  // asked, so that a run resolves each help file once.
  struct resolved_file {
    enum class state : std::uint8_t { unknown, found, missing, damaged } known = state::unknown;
    std::string path;
    int error = 0;  // why a missing one was not found
  };
  const resolved_file& resolved(std::int32_t file_number) const;
  mutable std::vector<resolved_file> resolved_;
  // Whether a skip has been said: once, by whichever thread met it first.
  std::unique_ptr<std::atomic<bool>> warned_ = std::make_unique<std::atomic<bool>>(false);
};

// The languages to look for, most wanted first: from wanted, a list such
// as LANGUAGE holds, when it is given, else from the environment.
std::vector<std::string> reader_languages(const char* wanted = nullptr);

struct path_query {
  std::vector<std::string> languages = reader_languages();
  std::string app;  // only NAME.idx files, those beside the program first
};

// The indexes named, or those of the path; none when the path has none.
std::vector<path_index> load_index_path(const std::vector<std::string>& named,
                                        const path_query& query = {});
