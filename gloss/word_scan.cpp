#include "word_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ascii_case.h"

namespace {

bool matches_at(const char* text, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[i]) != word[i]) return false;
  return true;
}

bool may_join(char c) { return c == '#' || c == '\0'; }

#if defined(__SSE2__)
// A byte in small letters and capitals, sixteen times over.
struct both_cases {
  __m128i lower, upper;
};

both_cases either_case(char c) { return {_mm_set1_epi8(c), _mm_set1_epi8(ascii_upper(c))}; }

__m128i equal_either(__m128i bytes, both_cases c) {
  return _mm_or_si128(_mm_cmpeq_epi8(bytes, c.lower), _mm_cmpeq_epi8(bytes, c.upper));
}

unsigned bits_of(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
#endif

}  // namespace

std::size_t find_ignoring_case(std::string_view text, std::string_view word, std::size_t start) {
  if (word.empty() || text.size() < word.size()) return std::string_view::npos;
  const std::size_t last = word.size() - 1;
  const std::size_t end = text.size() - last;  // matches begin before this
  std::size_t i = start;
#if defined(__SSE2__)
  // Sixteen places at a time are tried by their first and last byte, in
  // either case; only where both fit is the whole word compared.
  const auto first = either_case(word.front());
  const auto final = either_case(word.back());
  for (; i + 16 <= end; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + last));
    for (unsigned bits = bits_of(_mm_and_si128(equal_either(a, first), equal_either(b, final)));
         bits != 0; bits &= bits - 1) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (matches_at(text.data() + at, word)) return at;
    }
  }
#endif
  for (; i < end; ++i)
    if (matches_at(text.data() + i, word)) return i;
  return std::string_view::npos;
}

word_finder::word_finder(std::string_view word) : word_(word) {
  for (std::size_t i = 0; i + 1 < word_.size(); ++i) {
    in_head_[static_cast<unsigned char>(word_[i])] = true;
    in_head_[static_cast<unsigned char>(ascii_upper(word_[i]))] = true;
  }
}

// Whether text, before the NUL or '#' at end, ends in the first bytes of
// the word (not all of them).
bool word_finder::joined_part_ends_at(std::string_view text, std::size_t end) const {
  if (end == 0 || !in_head_[static_cast<unsigned char>(text[end - 1])]) return false;
  for (std::size_t length = 1; length < word_.size() && length <= end; ++length)
    if (matches_at(text.data() + end - length, word_.substr(0, length))) return true;
  return false;
}

std::size_t word_finder::next(std::string_view text, std::size_t start) const {
  const std::size_t last = word_.size() - 1;
  const std::size_t size = text.size();
  std::size_t i = start;
#if defined(__SSE2__)
  // Sixteen places at a time: the word is tried where its first and last
  // byte fit, in either case; a part of it where a NUL or '#' follows.
  const auto first = either_case(word_.front());
  const auto final = either_case(word_.back());
  const __m128i hash = _mm_set1_epi8('#');
  const __m128i nul = _mm_setzero_si128();
  for (; i + last + 16 <= size; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + last));
    unsigned fits = bits_of(_mm_and_si128(equal_either(a, first), equal_either(b, final)));
    unsigned joins = bits_of(_mm_or_si128(_mm_cmpeq_epi8(a, hash), _mm_cmpeq_epi8(a, nul)));
    for (unsigned bits = fits | joins; bits != 0; bits &= bits - 1) {
      unsigned bit = bits & -bits;
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if ((fits & bit) != 0 && matches_at(text.data() + at, word_)) return at;
      if ((joins & bit) != 0 && at > start && joined_part_ends_at(text, at)) return at - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (i + last < size && matches_at(text.data() + i, word_)) return i;
    if (may_join(text[i]) && i > start && joined_part_ends_at(text, i)) return i - 1;
  }
  return std::string_view::npos;
}
