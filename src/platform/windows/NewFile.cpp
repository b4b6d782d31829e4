// The Win32 new file: a uniquely named temporary file in the target's folder, created
// with CREATE_NEW and no sharing, flushed with FlushFileBuffers, and given the
// target's name with MoveFileExW without MOVEFILE_REPLACE_EXISTING, so an existing
// target is never replaced; in Replace mode with it, so the new file takes the old
// one's place in one step, after it took the old file's security descriptor. Until
// then the destructor deletes it.
#include "platform/NewFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/windows/LongPaths.h"
#include "platform/windows/Win32.h"

namespace Quillet {

using namespace Win32;

namespace {

constexpr size_t kLargestWrite = 1u << 30;

// Bits for a temporary name: the clock, the process and a counter, mixed.
uint64_t NameBits() {
  static std::atomic<uint64_t> s_counter{0};
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 40) ^
               (s_counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  return x;
}

// Gives the new file the replaced file's access control: its DACL as it stands, the
// inherited entries marked as such and the protection from inheritance as it was, and,
// where the process may set them, its owner and group. A DACL that cannot be read or
// set fails the store before the old file is touched: the replacement would otherwise
// grant what its folder grants instead of what the old file granted.
HRESULT CopySecurity(const std::wstring& p_strFrom, const std::wstring& p_strTo) {
  const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  std::vector<BYTE> descriptor(256);
  DWORD size = 0;
  while (!::GetFileSecurityW(p_strFrom.c_str(), parts, descriptor.data(), static_cast<DWORD>(descriptor.size()), &size)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return S_OK;  // nothing to replace
    if (error != ERROR_INSUFFICIENT_BUFFER || size <= descriptor.size()) return HRESULT_FROM_WIN32(error);
    descriptor.resize(size);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor.data(), &control, &revision)) return LastErrorStatus();
  const SECURITY_INFORMATION dacl =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (!::SetFileSecurityW(p_strTo.c_str(), dacl, descriptor.data())) return LastErrorStatus();
  ::SetFileSecurityW(p_strTo.c_str(), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, descriptor.data());
  return S_OK;
}

}  // namespace

// Never made here.
void NewFile::BackgroundSyncEnd::operator()(Posix::BackgroundSync*) const {}

NewFile::~NewFile() {
  Close();
  if (!m_strTemporary.empty() && !m_bPublished) ::DeleteFileW(m_strTemporary.c_str());
}

HRESULT NewFile::Create(const char16_t* p_strTarget) {
  m_strTarget = LongPath(p_strTarget);
  // Anything of that name, a link included, keeps its place unless it is to be replaced.
  if (m_mode == KeepExisting && ::GetFileAttributesW(m_strTarget.c_str()) != INVALID_FILE_ATTRIBUTES)
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  const size_t slash = m_strTarget.rfind(L'\\');
  HRESULT status = CreateNamed(slash == SystemString::npos ? SystemString(L".") : m_strTarget.substr(0, slash));
  if (status == S_OK && m_mode == Replace) status = CopySecurity(m_strTarget, m_strTemporary);
  return status;
}

HRESULT NewFile::CreateNamed(const SystemString& p_strDirectory) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint64_t bits = NameBits();
    SystemString name = p_strDirectory + L"\\.quillet-";
    for (int k = 0; k < 16; ++k) name += kHex[(bits >> (4 * k)) & 15];
    name += L".tmp";
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_hFile = FileHandleOf(file);
      m_strTemporary = name;
      return S_OK;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(error);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT NewFile::Write(const void* p_pData, size_t p_nBytes) {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  const char* p = static_cast<const char*>(p_pData);
  while (p_nBytes > 0) {
    DWORD written = 0;
    if (!::WriteFile(HandleOf(m_hFile), p, static_cast<DWORD>(std::min(p_nBytes, kLargestWrite)), &written, nullptr))
      return LastErrorStatus();
    if (written == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    p += written;
    p_nBytes -= written;
    m_ullWritten += written;
  }
  return S_OK;
}

// A synchronous handle moves its one file pointer on every read, so bytes cannot be read
// back beside the writing thread's writes; the caller keeps copies instead.
bool NewFile::CanReadWritten() const { return false; }

HRESULT NewFile::ReadWritten(uint64_t, void*, size_t) { return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED); }

HRESULT NewFile::Sync() {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  return ::FlushFileBuffers(HandleOf(m_hFile)) ? S_OK : LastErrorStatus();
}

void NewFile::Close() {
  if (m_hFile != FileHandle::Invalid) ::CloseHandle(HandleOf(m_hFile));
  m_hFile = FileHandle::Invalid;
}

HRESULT NewFile::Publish() {
  if (m_hFile == FileHandle::Invalid) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  // The move needs the file closed: it was opened without sharing.
  Close();
  if (m_mode == Replace) return PublishReplacing();
  if (!::MoveFileExW(m_strTemporary.c_str(), m_strTarget.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : HRESULT_FROM_WIN32(error);
  }
  m_bPublished = true;
  return S_OK;
}

HRESULT NewFile::PublishReplacing() {
  if (!::MoveFileExW(m_strTemporary.c_str(), m_strTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastErrorStatus();
  m_bPublished = true;
  return S_OK;
}

}  // namespace Quillet
