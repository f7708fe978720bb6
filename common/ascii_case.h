// ASCII case, the only case that names and searched words are folded by:
// every byte outside A-Z and a-z (UTF-8 ones among them) stays as it is.
#pragma once

#include <algorithm>
#include <string_view>

// A byte with ASCII capitals folded to small letters, or small letters to
// capitals; every other byte as it is.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c & ~0x20) : c; }

// Whether a and b are equal when ASCII case is ignored.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}
