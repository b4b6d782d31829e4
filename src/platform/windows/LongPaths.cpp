#include "platform/windows/LongPaths.h"

#include "platform/windows/Win32.h"

namespace Quillet {
namespace Win32 {

namespace {

bool StartsWith(const std::wstring& p_str, const wchar_t* p_strPrefix) { return p_str.rfind(p_strPrefix, 0) == 0; }

}  // namespace

std::wstring LongPath(const char16_t* p_strPath) {
  std::wstring path(AsWide(p_strPath));
  // "\\?\" and "\\.\" texts go to the system as they are.
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") || path.empty()) return path;
  // A bare drive is the drive's root: the engine's paths are absolute, and a root
  // loses its trailing backslash when the engine shortens it ("C:\" becomes "C:").
  if (path.size() == 2 && path[1] == L':') path.push_back(L'\\');
  DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
  return full;
}

std::wstring JoinPath(const std::wstring& p_strDirectory, const char16_t* p_strName) {
  std::wstring path = p_strDirectory;
  if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
  path.append(AsWide(p_strName));
  return path;
}

}  // namespace Win32
}  // namespace Quillet
