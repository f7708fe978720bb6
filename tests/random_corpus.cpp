/*
 * Builds random names and help text for tests, taking every choice from the caller's generator, so
 * that one seed, shape and list of names give one text. random_help_text draws a name and a kind
 * of line in turn until the text is long enough, then varies how the file ends. A draw added,
 * dropped or moved changes what the later ones give.
 */
#include "random_corpus.h"

namespace {

// n must not be 0, so a name can't be drawn from an empty list.
std::size_t pick(std::mt19937_64& random, std::size_t n) { return random() % n; }

// A run of text characters, now and then a colon among them.
std::string filler(std::mt19937_64& random, std::size_t length) {
  static const char characters[] = "abcdefghij klmnopqrstuvwxyz.,;()-#:";
  std::string text(length, ' ');
  for (char& c : text) c = characters[pick(random, sizeof characters - 1)];
  return text;
}

// A line of length bytes (no line end) with a header at some of the
// places where a piece begins: 127, 254... bytes in.
std::string line_with_inner_headers(std::mt19937_64& random, std::size_t length,
                                    const std::vector<std::string>& names) {
  std::string line = filler(random, length);
  // Headers stop 40 bytes short of the end: a line of 167 bytes gets none, one of 168 may get one
  // at 127. A longer name still goes in whole, as replace cuts only the count of old bytes, and
  // the line grows.
  for (std::size_t at = 127; at + 40 < length; at += 127) {
    if (pick(random, 3) != 0) continue;
    std::string header = ":" + names[pick(random, names.size())];
    line.replace(at, header.size(), header);
  }
  return line;
}

}  // namespace

std::vector<std::string> random_names(std::mt19937_64& random, std::size_t count) {
  static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789_-.";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length;
    switch (pick(random, 8)) {
      case 0: length = 31; break;
      case 1: length = 32; break;
      case 2: length = 33 + pick(random, 60); break;
      default: length = 1 + pick(random, 20); break;
    }
    std::string name(length, 'x');
    for (char& c : name) c = characters[pick(random, sizeof characters - 1)];
    switch (pick(random, 16)) {
      case 0: name[pick(random, length)] = '\xE9'; break;
      case 1: name[pick(random, length)] = '\r'; break;
      case 2: name[0] = '\f'; break;
      case 3: name.back() = '\x1A'; break;
      default: break;
    }
    names.push_back(name);
  }
  return names;
}

std::string random_help_text(std::mt19937_64& random, const corpus_shape& shape,
                             const std::vector<std::string>& names) {
  std::string text;
  while (text.size() < shape.bytes) {
    const std::string& name = names[pick(random, names.size())];
    std::string line;
    switch (pick(random, 24)) {
      case 0:
      case 1:
      case 2:
      case 3: line = ": " + name; break;
      case 4: line = ":" + name + " more words"; break;
      case 5: line = ":\t \t" + name + "\t"; break;
      case 6: line = pick(random, 2) ? ":" : ":  \t"; break;
      case 7: line = ":" + name.substr(0, name.size() / 2) + '\0' + "after a NUL"; break;
      case 8: line = ""; break;
      case 9: line = std::string(1 + pick(random, 3), '#'); break;
      case 10: line = filler(random, 125 + pick(random, 4)); break;  // around one piece
      case 11: line = line_with_inner_headers(random, 128 + pick(random, 600), names); break;
      case 12: line = filler(random, 120 + pick(random, 10)) + ":" + name; break;
      case 13: line = "text with a lone \r in it"; break;
      case 14:
        // The flag is tested before the draw, and when either says no the line stays empty. With
        // the flag set, about one line in 960 has 1 to 3 MiB.
        if (shape.giant_lines && pick(random, 40) == 0)
          line = line_with_inner_headers(random, (1 + pick(random, 3)) << 20, names);
        break;
      default: line = filler(random, pick(random, 70)); break;
    }
    // With crlf_only no draw is made here, so the same seed gives other lines too, not just other
    // line ends.
    bool crlf = shape.crlf_only || pick(random, 4) == 0;
    text += line + (crlf ? "\r\n" : "\n");
  }
  switch (pick(random, 6)) {
    // After a CR LF this leaves a lone CR as the last byte.
    case 0: text.pop_back(); break;  // no line end at the end
    case 1: text += '\x1A'; break;
    case 2: text += ":" + names[pick(random, names.size())] + '\x1A'; break;
    case 3: text += ":" + names[pick(random, names.size())]; break;
    default: break;
  }
  return text;
}
