// Splitting a colon-separated list such as GLOSSPATH, PATH or LANGUAGE.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every element, empty ones included: "a::b" gives "a", "", "b".
inline std::vector<std::string> split_colon_list(std::string_view list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = list.find(':', start)) != std::string_view::npos;
       start = colon + 1)
    parts.emplace_back(list.substr(start, colon - start));
  parts.emplace_back(list.substr(start));
  return parts;
}
