// The test support on Win32: temporary directories through the standard library, a
// system-attribute file for the system entry, and a thread with a chosen stack size.
#include "TestSystem.h"

#include <windows.h>

#include <filesystem>
#include <random>

namespace QuilletTest {

std::string MakeTemporaryDirectory(const std::string& p_strPrefix) {
  std::random_device random;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::string();
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::filesystem::path path = base / (p_strPrefix + std::to_string(random()));
    if (std::filesystem::create_directory(path, error)) return path.string();
  }
  return std::string();
}

bool MakeSystemEntry(const std::string& p_strPath) {
  HANDLE file = ::CreateFileA(p_strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_SYSTEM, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

void RunOnStack(size_t p_nBytes, const std::function<void()>& p_fn) {
  auto run = [](void* p_pFunction) -> DWORD {
    (*static_cast<const std::function<void()>*>(p_pFunction))();
    return 0;
  };
  HANDLE thread = ::CreateThread(nullptr, p_nBytes, run, const_cast<std::function<void()>*>(&p_fn),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return;
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

}  // namespace QuilletTest
