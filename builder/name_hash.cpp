#include "name_hash.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

__extension__ using uint128 = unsigned __int128;

// Both halves of the full product, folded: every bit of either factor
// reaches every bit of the result.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  uint128 product = static_cast<uint128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

name_key name_key::random() {
  name_key key;
  if (::getrandom(key.words.data(), sizeof key.words, GRND_NONBLOCK) != sizeof key.words) {
    // Early in a boot there may be no random bytes yet; a run still gets a
    // key of its own.
    std::uint64_t seed = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid());
    for (std::uint64_t& word : key.words) word = seed = fold(seed ^ 0x9E3779B97F4A7C15u, seed);
  }
  return key;
}

std::uint64_t hash_name(const topic_record& record, const name_key& key) {
  const char* name = record.name.data();
  const auto& k = key.words;
  std::uint64_t hash = fold(load_word(name) ^ k[0], load_word(name + 8) ^ k[1]) ^
                       fold(load_word(name + 16) ^ k[2], load_word(name + 24) ^ k[3]);
  return fold(hash ^ k[4], k[5] | 1);
}
