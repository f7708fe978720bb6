// Readable names for the rows of parameterised case tables.
#pragma once

#include <cctype>
#include <string>

// Names a row by its "what" field: "a missing index" becomes
// "a_missing_index_5", the row number keeping names unique.
struct case_name {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name;
    for (char c : std::string(info.param.what))
      name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
  }
};
