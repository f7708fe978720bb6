// The hash of a topic name for the table of names, under a key drawn anew
// for every run.
//
// Names built to collide under one key do not collide under another, so no
// help file can make the table probe long chains. Nothing written depends
// on the key: the index is sorted by name.
#pragma once

#include <array>
#include <cstdint>

#include "index_format.h"

struct name_key {
  std::array<std::uint64_t, 6> words;

  // A key from the system's random source.
  static name_key random();
};

// The hash of a NUL-padded name field.
std::uint64_t hash_name(const topic_record& record, const name_key& key);
