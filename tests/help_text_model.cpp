/*
 * Works out from raw bytes what the help programs should produce, for tests to compare with.
 * model_pieces cuts a file into pieces; model_index finds the topic headers among them through
 * model_name, and model_topic_text gathers a topic's text from its header on.
 */
#include "help_text_model.h"

namespace {

// Without a NUL, find returns npos and substr then gives the whole text.
std::string before_nul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const model_piece& piece) {
  out << '{' << '"';
  // Unsigned, so that a byte such as 0xE9 shifts to the index 14 and not to a negative one.
  for (unsigned char c : piece.text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      out << c;
    else
      out << "\\x"
          << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
  }
  return out << "\", " << piece.offset << '}';
}

std::vector<model_piece> model_pieces(const std::string& bytes) {
  std::size_t end = bytes.size();
  if (end > 0 && bytes[end - 1] == '\x1A') --end;
  std::vector<model_piece> pieces;
  std::string text;
  std::int64_t start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    // Taken before the fold below, so a piece that starts with CR LF has the offset of the CR.
    if (text.empty()) start = static_cast<std::int64_t>(i);
    // Steps over the CR, so that the LF is what gets appended and counted towards the 127.
    if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n') ++i;
    text += bytes[i];
    if (bytes[i] == '\n' || text.size() == 127) {
      pieces.push_back({text, start});
      text.clear();
    }
  }
  if (!text.empty()) pieces.push_back({text, start});
  return pieces;
}

std::string model_name(const std::string& piece) {
  std::string text = before_nul(piece);
  // Skips the colon unchecked; ": open file\n" gives "open".
  std::size_t i = 1;
  while (i < text.size() && is_blank(text[i])) ++i;
  std::string name;
  while (i < text.size() && !is_blank(text[i])) name += text[i++];
  return name;
}

std::string model_topic_text(const std::vector<model_piece>& pieces, std::size_t header,
                             bool own_text) {
  std::string shown = before_nul(pieces[header].text);
  // Drops the colon and the character after it: ": x\n" shows "x\n".
  shown = shown.size() < 3 ? "" : shown.substr(2);
  int separators = 0;
  for (std::size_t i = header + 1; i < pieces.size(); ++i) {
    char first = pieces[i].text[0];
    if (own_text && first == ':') break;
    // The first separator is passed and the second ends the topic. A blank line that comes first
    // is shown, a # line is not.
    if (first == '\n' || first == '#') {
      ++separators;
      if (separators == 2) break;
      if (first == '#') continue;
    }
    shown += before_nul(pieces[i].text);
  }
  return shown;
}

std::map<std::string, model_topic> model_index(const std::vector<std::vector<model_piece>>& pieces,
                                               std::string& notices) {
  std::map<std::string, model_topic> topics;
  for (std::size_t f = 0; f < pieces.size(); ++f) {
    for (std::size_t p = 0; p < pieces[f].size(); ++p) {
      if (pieces[f][p].text[0] != ':') continue;
      std::string name = model_name(pieces[f][p].text);
      if (name.empty()) continue;
      // The longest name kept has 31 characters, which leaves a NUL in a 32-byte field.
      if (name.size() >= 32)
        notices += "\"" + name + "\" is too long, ignored\n";
      else if (!topics.emplace(name, model_topic{f, p}).second)
        notices += "\"" + name + "\" is redefined\n";
    }
  }
  return topics;
}
