/*
 * Fills a scratch folder with sound, damaged and outdated indexes, then turns what queries on them
 * give into strings a test can compare. The constructor makes the ordinary indexes by running
 * glossbind and writes the malformed ones byte by byte. A query method passes its status and
 * iterator to one of the drain helpers, which reads the iterator to its end or first failure and
 * frees it. A handle from open stays with the caller, who must close it.
 */
#include "library_fixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "index_bytes.h"

namespace fs = std::filesystem;

namespace {

#ifndef GLOSSBIND_PATH
#error "the tests build their indexes with glossbind"
#endif

// Runs glossbind inside the folder, so that the index is written there and names its help file
// without a path: missing/m.idx names just gone.hlp.
void build(const scratch_dir& dir, const std::string& folder, const std::string& help,
           const std::string& text, const std::string& index) {
  fs::create_directories(dir.path() / folder);
  dir.write(folder + "/" + help, text);
  run_program(GLOSSBIND_PATH, {"-o", index, help}, dir.path() / folder);
}

}  // namespace

library_fixture::library_fixture() {
  build(dir_, "one", "a.hlp",
        ": open\nOpens one.\n#\n\n: close\nCloses.\n#\n\n: Open\nUpper.\n#\n\n", "lib.idx");
  build(dir_, "two", "b.hlp", ": open\nOpens two.\n#\n\n: seek\nSeeks far.\n\nMore text.\n#\n\n",
        "b.idx");
  build(dir_, ".", "odd.hlp", ": '\"*$(x)\nQuoted.\n", "odd.idx");
  dir_.write("empty.idx", index_bytes({}, {}));
  fs::create_directories(dir_.path() / "bad");
  // The count is given because the NULs would end a plain literal: the file holds 4 + 8 = 12
  // bytes.
  dir_.write("bad/magic.idx", std::string("HELQ") + std::string(8, '\0'));
  fs::create_directories(dir_.path() / "slot");
  dir_.write("slot/slot.idx", index_bytes({std::string(256, 'p')}, {}));
  dir_.write("bad/cut.idx", index_bytes({"a.hlp"}, {{"open", 0, 0}}).substr(0, 100));
  fs::create_directories(dir_.path() / "damaged");
  // The file table has one entry, number 0, so the record's file number 5 is out of range.
  dir_.write("damaged/record.idx", index_bytes({"../one/a.hlp"}, {{"open", 5, 0}}));
  build(dir_, "changed", "c.hlp", ": moved\nMoved down.\n", "c.idx");
  dir_.write("changed/c.hlp", "\n\n: moved\nMoved down.\n");
  // The help file has to exist while glossbind runs, so it is removed only afterwards.
  build(dir_, "missing", "gone.hlp", ": open\nGone.\n", "m.idx");
  fs::remove(dir_.path() / "missing/gone.hlp");
  build(dir_, "lang", "en.hlp", ": open\nIn English.\n", "en.idx");
  build(dir_, "lang/de", "de.hlp", ": open\nAuf Deutsch.\n", "de.idx");
  ::mkfifo(at("fifo").c_str(), 0600);
}

std::string library_fixture::at(const std::string& relative) const {
  return (dir_.path() / relative).string();
}

// "one:two" becomes "DIR/one:DIR/two", with the real folder for DIR.
std::string library_fixture::path_of(const std::string& elements) const {
  std::string path;
  for (const std::string& element : split_elements(elements))
    path += (path.empty() ? "" : ":") + at(element);
  return path;
}

std::string library_fixture::shown(const std::string& message) const {
  std::string out = message;
  const std::string folder = dir_.path().string();
  for (std::size_t at; (at = out.find(folder)) != std::string::npos;)
    out.replace(at, folder.size(), "DIR");
  return out;
}

gloss* library_fixture::open(const std::vector<std::string>& indexes, unsigned flags) const {
  std::vector<std::string> paths;
  for (const std::string& index : indexes) paths.push_back(at(index));
  std::vector<const char*> pointers;
  // Taken only once paths is complete: a push_back that reallocates could leave earlier c_str
  // pointers dangling.
  for (const std::string& path : paths) pointers.push_back(path.c_str());
  gloss* g = nullptr;
  if (gloss_open(pointers.data(), pointers.size(), nullptr, flags, &g) != GLOSS_OK) return nullptr;
  return g;
}

looked_up library_fixture::lookup(const gloss* g, const char* word, unsigned flags) const {
  gloss_iter* it = nullptr;
  int status = gloss_lookup(g, word, flags, &it);
  return drain_topics(status, it);
}

looked_up library_fixture::search(const gloss* g, const std::vector<std::string>& words,
                                  unsigned flags) const {
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  gloss_iter* it = nullptr;
  int status = gloss_search(g, pointers.data(), pointers.size(), flags, &it);
  return drain_topics(status, it);
}

std::pair<int, std::vector<looked_up>> library_fixture::lookup_words(
    const gloss* g, const std::vector<std::string>& words, unsigned flags) const {
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  // The iterators start out null, and one still null after the call marks a word without topics.
  std::vector<gloss_iter*> its(words.size());
  int status = gloss_lookup_words(g, pointers.data(), pointers.size(), flags, its.data());
  std::vector<looked_up> found;
  for (gloss_iter* it : its) found.push_back(drain_topics(it ? GLOSS_OK : GLOSS_NOT_FOUND, it));
  return {status, found};
}

looked_up library_fixture::drain_topics(int status, gloss_iter* it) const {
  // errno is saved first, before later calls can change it.
  looked_up found{status, errno, {}, {}};
  gloss_topic topic;
  while (it != nullptr) {
    int status = gloss_next(it, &topic);
    if (status != GLOSS_OK) {
      // GLOSS_NOT_FOUND is the normal end and leaves the query's status alone. Another failure
      // replaces status and errno but keeps the topics already read.
      if (status != GLOSS_NOT_FOUND) found = {status, errno, found.topics, found.places};
      break;
    }
    // substr(4) drops "DIR/", so "DIR/one/lib.idx" gives "open@one/lib.idx". The index must lie
    // under the folder.
    std::string place = topic.name + std::string("@") + shown(topic.index).substr(4);
    found.places.push_back(place);
    // The text opens with the name and a newline: for "open\nOpens two.\n" the first 4 + 1 bytes
    // go. The min keeps substr from throwing when the text is shorter than that.
    found.topics.push_back(place + ":" + std::to_string(topic.line) + "\n" +
                           std::string(topic.text, topic.length)
                               .substr(std::min(std::strlen(topic.name) + 1, topic.length)));
  }
  gloss_iter_free(it);
  return found;
}

// The status stays that of the query; the first gloss_next that is not GLOSS_OK just ends the
// list.
named library_fixture::drain_names(int status, gloss_iter* it) const {
  named found{status, {}};
  gloss_topic topic;
  while (it != nullptr && gloss_next(it, &topic) == GLOSS_OK) found.names.emplace_back(topic.name);
  gloss_iter_free(it);
  return found;
}

named library_fixture::names(const gloss* g, const char* prefix) const {
  gloss_iter* it = nullptr;
  int status = gloss_names(g, prefix, &it);
  return drain_names(status, it);
}

named library_fixture::suggest(const gloss* g, const char* word, std::size_t max) const {
  gloss_iter* it = nullptr;
  int status = gloss_suggest(g, word, max, &it);
  return drain_names(status, it);
}

named library_fixture::drain_places(int status, gloss_iter* it) const {
  named found{status, {}};
  gloss_topic topic;
  while (it != nullptr) {
    int status = gloss_next(it, &topic);
    if (status != GLOSS_OK) {
      if (status != GLOSS_NOT_FOUND) found.status = status;
      break;
    }
    // File listings have no name, hence "one/lib.idx:a.hlp" beside "open@one/lib.idx:a.hlp" for a
    // record. Both pointers are tested because a std::string must not be built from null.
    std::string name = topic.name != nullptr ? topic.name + std::string("@") : "";
    std::string file = topic.help_file != nullptr ? topic.help_file : "(null)";
    found.names.push_back(name + shown(topic.index).substr(4) + ":" + file);
  }
  gloss_iter_free(it);
  return found;
}

named library_fixture::records(const gloss* g, const char* prefix) const {
  gloss_iter* it = nullptr;
  int status = gloss_records(g, prefix, &it);
  return drain_places(status, it);
}

named library_fixture::files(const gloss* g) const {
  gloss_iter* it = nullptr;
  int status = gloss_files(g, &it);
  return drain_places(status, it);
}

// Empty elements are kept, so n colons give n + 1 parts: "one:" gives "one" and "", and an empty
// list gives one empty part.
std::vector<std::string> split_elements(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = list.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(list.substr(start, colon - start));
  parts.push_back(list.substr(start));
  return parts;
}

scoped_env::scoped_env(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  was_set_ = old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv.
  if (was_set_) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

// was_set_ tells an unset variable from an empty one, so the former is removed again. Objects for
// the same name must end in reverse order, as nested locals do.
scoped_env::~scoped_env() {
  if (was_set_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}
