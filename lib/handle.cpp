// Opening and closing a handle.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "library.h"

namespace {

// A handle of the indexes found, each of whose help files is resolved now
// so that queries only read it. With none, the first index that could not
// be loaded tells why, or there was none to find.
int open_path(const std::vector<std::string>& named, const path_query& query, unsigned flags,
              gloss** out) {
  auto opened = std::make_unique<gloss>();
  opened->index_only = (flags & GLOSS_INDEX_ONLY) != 0;
  opened->path = load_index_path(named, query);
  if (!opened->index_only)
    for (const path_index& entry : opened->path) entry.resolve_help_files();
  if (opened->path.empty()) {
    if (!call_warnings().empty()) fail_with(call_warnings().front());
    return not_found(nullptr, query.app.empty() ? "no index found on the index path"
                                                : "no index " + query.app + ".idx found");
  }
  *out = opened.release();
  return GLOSS_OK;
}

}  // namespace

extern "C" int gloss_open(const char* const* indexes, size_t count, const char* lang,
                          unsigned flags, gloss** out) {
  if (out == nullptr) return invalid(nullptr, "gloss_open: no place for the handle");
  *out = nullptr;
  if ((flags & ~unsigned{GLOSS_INDEX_ONLY | GLOSS_PIPES}) != 0)
    return invalid(nullptr, "gloss_open: unknown flags");
  if (count > 0 && indexes == nullptr) return invalid(nullptr, "gloss_open: no indexes");
  return guarded(nullptr, [&]() -> int {
    std::vector<std::string> named;
    for (size_t i = 0; i < count; ++i) {
      if (indexes[i] == nullptr) return invalid(nullptr, "gloss_open: an index is NULL");
      // A FIFO would block the open until a writer came, a device may
      // never end: only a file is opened, unless the caller hands over a
      // pipe on purpose.
      struct stat status;
      if ((flags & GLOSS_PIPES) == 0 && ::stat(indexes[i], &status) == 0 &&
          !S_ISREG(status.st_mode))
        return invalid(nullptr, (std::string(indexes[i]) + " is no regular file").c_str());
      named.emplace_back(indexes[i]);
    }
    return open_path(named, {.languages = reader_languages(lang), .app = {}}, flags, out);
  });
}

extern "C" int gloss_open_app(const char* app, const char* lang, unsigned flags, gloss** out) {
  if (out == nullptr) return invalid(nullptr, "gloss_open_app: no place for the handle");
  *out = nullptr;
  // No index is named: GLOSS_PIPES changes nothing, and is taken.
  if ((flags & ~unsigned{GLOSS_INDEX_ONLY | GLOSS_PIPES}) != 0)
    return invalid(nullptr, "gloss_open_app: unknown flags");
  // A name, not a path: it is looked for in folders.
  if (app == nullptr || *app == '\0' || std::string_view(app).find('/') != std::string_view::npos)
    return invalid(nullptr, "gloss_open_app: an application is named without a slash");
  return guarded(nullptr, [&]() -> int {
    return open_path({}, {.languages = reader_languages(lang), .app = app}, flags, out);
  });
}

extern "C" void gloss_close(gloss* g) { delete g; }
