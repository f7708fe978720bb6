#include "lookup_output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "diagnostics.h"
#include "search_output.h"

namespace {

// Hands each topic that a query's iterator gives to each, in order, and
// frees it; status is the query's.
template <typename Each>
void for_each_topic(const gloss* g, int status, gloss_iter* it, Each each) {
  gloss_topic topic;
  while (status == GLOSS_OK && (status = gloss_next(it, &topic)) == GLOSS_OK) each(topic);
  check(status, g);
  gloss_iter_free(it);
}

void say_no_help(const gloss* g, const std::string& word) {
  // What was shown before comes first on a terminal; a reader who has quit
  // the pager ends the run here.
  if (std::fflush(stdout) != 0) fatal_errno();
  std::fprintf(stderr, "No help for %s available.\n", word.c_str());
  gloss_iter* it = nullptr;
  int status = gloss_suggest(g, word.c_str(), SIZE_MAX, &it);
  std::string line;
  for_each_topic(g, status, it, [&](const gloss_topic& topic) {
    line += (line.empty() ? "Did you mean: " : ", ") + std::string(topic.name);
  });
  if (!line.empty()) std::fprintf(stderr, "%s?\n", line.c_str());
}

// A topic to show, kept until the word's topics are all read.
struct shown_topic {
  std::string index;
  std::string text;
};

void show_topics(const gloss* g, gloss_iter* it) {
  std::vector<shown_topic> topics;
  for_each_topic(g, GLOSS_OK, it, [&](const gloss_topic& topic) {
    topics.push_back({topic.index, std::string(topic.text, topic.length)});
  });
  bool several = false;
  for (const shown_topic& topic : topics) several = several || topic.index != topics.front().index;
  for (const shown_topic& topic : topics) {
    if (several && std::printf("==> %s <==\n", topic.index.c_str()) < 0) fatal_errno();
    if (std::fwrite(topic.text.data(), 1, topic.text.size(), stdout) != topic.text.size())
      fatal_errno();
  }
}

// "path:line" of the first topic; the others are not read.
void print_place(const gloss* g, gloss_iter* it) {
  gloss_topic topic;
  int status = gloss_next(it, &topic);
  check(status, g);
  if (std::printf("%s:%ld\n", topic.help_file, topic.line) < 0) fatal_errno();
  gloss_iter_free(it);
}

}  // namespace

void check(int status, const gloss* g) {
  // Memory is said as the system says it, as for any other failing call.
  if (status == GLOSS_ENOMEM) {
    errno = ENOMEM;
    fatal_errno();
  }
  if (status < 0) fatal("%s", gloss_message(g));
}

void show_words(const gloss* g, const std::vector<std::string>& words, unsigned flags, bool places,
                void (*found)(bool all)) {
  std::vector<const char*> asked;
  for (const std::string& word : words) asked.push_back(word.c_str());
  std::vector<gloss_iter*> topics(words.size());
  if (places) flags |= GLOSS_LINES;
  int status = gloss_lookup_words(g, asked.data(), asked.size(), flags, topics.data());
  check(status, g);
  found(status == GLOSS_OK);
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (topics[w] == nullptr)
      say_no_help(g, words[w]);
    else if (places)
      print_place(g, topics[w]);
    else
      show_topics(g, topics[w]);
  }
}

bool print_search(const gloss* g, const std::vector<std::string>& words, bool by_name,
                  bool colour) {
  std::vector<const char*> wanted;
  for (const std::string& word : words) wanted.push_back(word.c_str());
  unsigned flags = GLOSS_SUMMARY | (colour ? unsigned{GLOSS_MARKS} : 0u) |
                   (by_name ? unsigned{GLOSS_NAME_ORDER} : 0u);
  gloss_iter* it = nullptr;
  int status = gloss_search(g, wanted.data(), wanted.size(), flags, &it);
  // Through a buffer of its own: a call a line costs more.
  std::string out;
  out.reserve(1 << 18);
  auto flush = [&] {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) fatal_errno();
    out.clear();
  };
  for_each_topic(g, status, it, [&](const gloss_topic& topic) {
    const std::size_t* marks = nullptr;
    std::size_t count = gloss_marks(it, &marks);
    append_found(out, topic.name, {topic.text, topic.length}, {marks, 2 * count}, colour);
    if (out.size() >= (1 << 18)) flush();
  });
  flush();
  return status == GLOSS_OK;
}

bool print_names(const gloss* g, const char* prefix) {
  gloss_iter* it = nullptr;
  int status = gloss_names(g, prefix, &it);
  for_each_topic(g, status, it, [](const gloss_topic& topic) {
    if (std::printf("%s\n", topic.name) < 0) fatal_errno();
  });
  return status == GLOSS_OK;
}

void print_indexes(const gloss* g) {
  gloss_iter* it = nullptr;
  int status = gloss_indexes(g, &it);
  for_each_topic(g, status, it, [](const gloss_topic& topic) {
    if (std::printf("%s\n", topic.index) < 0) fatal_errno();
  });
}
