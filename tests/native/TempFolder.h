// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSystem.h"
#include "platform/Utf.h"

namespace QuilletTest {

// Owns one directory made by MakeTemporaryDirectory under the "quillet-" prefix and removes it,
// with everything below it, when the object is destroyed.
class TempFolder {
 public:
  TempFolder() : m_path(MakeTemporaryDirectory("quillet-")) {}
  // The error_code overload of remove_all keeps a failed removal from throwing out of the
  // destructor.
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  std::filesystem::path operator/(const std::string& p_name) const { return m_path / p_name; }
  const std::filesystem::path& Path() const { return m_path; }
  // With no name the folder's own path is converted from UTF-8 to UTF-16; otherwise the name is
  // appended first.
  std::u16string Wide(const std::string& p_name = "") const {
    return Quillet::Utf8ToUtf16(p_name.empty() ? m_path.string() : (m_path / p_name).string());
  }
  void Write(const std::string& p_name, const std::string& p_content) const {
    // Missing parent directories of a nested name such as "a/b/c.txt" are created first, so the
    // stream can open the file.
    std::filesystem::create_directories((m_path / p_name).parent_path());
    std::ofstream(m_path / p_name, std::ios::binary) << p_content;
  }
  std::string Read(const std::string& p_name) const {
    std::ifstream in(m_path / p_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts only the folder's direct entries, not those inside its subdirectories.
  size_t Count() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_path)) ++n;
    return n;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace QuilletTest
