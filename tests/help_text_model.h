// The help text rules written as plainly as possible, one byte at a time:
// the yardstick that the programs' faster code is measured against.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct model_piece {
  std::string text;
  std::int64_t offset;
  bool operator==(const model_piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const model_piece& piece);

// Folds CR LF, drops a final 0x1A, then cuts like a line read into 128 bytes.
std::vector<model_piece> model_pieces(const std::string& bytes);

// The name of a piece that begins with a colon; empty when it has none.
std::string model_name(const std::string& piece);

// What the viewer shows for the topic whose header is pieces[header]; with
// own_text, only what comes before the next header piece, as gloss -k
// reads it.
std::string model_topic_text(const std::vector<model_piece>& pieces, std::size_t header,
                             bool own_text = false);

struct model_topic {
  std::size_t file;
  std::size_t header;  // piece index
};

// The topics that an index of files with these pieces holds, by name (the
// first definition of each), and the builder's notices, in scan order.
std::map<std::string, model_topic> model_index(const std::vector<std::vector<model_piece>>& pieces,
                                               std::string& notices);
