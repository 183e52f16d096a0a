// Test support: a file's bytes as they are.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace koba {

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace koba
