// Compares the checksum file the POSIX engine wrote for a tree with the one the
// Windows engine wrote for the same tree seen through a drive letter:
//   quillet_compare_checksum_files <posix file> <windows file> <drive>
// Both files are walked field by field and must agree byte for byte, except where the
// two systems name the same thing differently, each taken apart explicitly:
// - a root path: the Windows one is the drive ("Z:") and the POSIX path with "\" for "/";
// - an entry's name: "\" between its components where POSIX has "/";
// - a file's attributes: POSIX's "normal" (0x80) is Windows' "archive" (0x20), the bit
//   Windows gives every new file;
// - the creation time: each system reports its own (a birth time, or none), so it is
//   compared apart: printed, not required equal;
// - the optional sections after the last root (the metadata a Linux scan records): each
//   file's own, passed over by their lengths;
// - the seal after the last root: each file's own, over its own bytes.
// Exit code 0 when the files agree; otherwise the first difference is printed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kArchive = 0x20;

struct Reader {
  std::string strBytes;
  size_t nAt = 0;
  bool Take(size_t p_n, std::string* p_pOut) {
    if (strBytes.size() - nAt < p_n) return false;
    *p_pOut = strBytes.substr(nAt, p_n);
    nAt += p_n;
    return true;
  }
  bool U32(uint32_t* p_pul) {
    std::string b;
    if (!Take(4, &b)) return false;
    *p_pul = static_cast<uint32_t>(static_cast<unsigned char>(b[0])) | static_cast<uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
             static_cast<uint32_t>(static_cast<unsigned char>(b[2])) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(b[3])) << 24;
    return true;
  }
  // A length-prefixed UTF-16 text (units, NUL included) as its bytes.
  bool Text(std::string* p_pBytes) {
    uint32_t units;
    return U32(&units) && units <= (strBytes.size() - nAt) / 2 && Take(2 * static_cast<size_t>(units), p_pBytes);
  }
};

class Comparison {
 public:
  Comparison(Reader& p_posix, Reader& p_windows, std::string p_strDrive)
      : m_posix(p_posix), m_windows(p_windows), m_strDrive(std::move(p_strDrive)) {}

  bool Run() {
    std::string kindP, kindW;
    uint32_t rootsP, rootsW;
    if (!m_posix.Take(2, &kindP) || !m_windows.Take(2, &kindW)) return Fail("kind");
    if (kindP != kindW) return Fail("kind");
    m_cKind = kindP[0];
    if (!m_posix.U32(&rootsP) || !m_windows.U32(&rootsW) || rootsP != rootsW) return Fail("root count");
    for (uint32_t r = 0; r < rootsP; ++r) {
      std::string pathP, pathW;
      if (!m_posix.Text(&pathP) || !m_windows.Text(&pathW)) return Fail("root path");
      if (WindowsForm(Wide(m_strDrive) + pathP) != pathW) return Fail("root path");
      if (!Block()) return false;
    }
    if (!SealOrEnd(m_posix) || !SealOrEnd(m_windows)) return Fail("seal");
    if (m_posix.nAt != m_posix.strBytes.size() || m_windows.nAt != m_windows.strBytes.size()) return Fail("end of file");
    // The files differ in length by the drive in each root path, so the line says what
    // was compared rather than calling them the same.
    std::printf(
        "kind %c: roots %u, entries %u agree field by field (posix file %zu bytes, windows file %zu bytes, "
        "root paths in each system's form); creation times compared apart: %u of %u equal\n",
        m_cKind, rootsP, m_nCreation, m_posix.strBytes.size(), m_windows.strBytes.size(), m_nCreationEqual, m_nCreation);
    return true;
  }

 private:
  // Takes the optional sections and the seal that follow the last root, if any: each
  // section's head and payload, then the seal's marker and the length of what precedes
  // it (the CRC is the reader's to check).
  static bool SealOrEnd(Reader& p_file) {
    if (p_file.nAt == p_file.strBytes.size()) return true;
    std::string marker, length;
    while (p_file.strBytes.size() - p_file.nAt > 20 && p_file.strBytes.compare(p_file.nAt, 8, "QSEALC32") != 0) {
      std::string head, payload;
      if (!p_file.Take(20, &head)) return false;
      uint64_t bytes = 0;
      for (int k = 19; k >= 12; --k) bytes = bytes << 8 | static_cast<unsigned char>(head[k]);
      if (bytes > p_file.strBytes.size() - p_file.nAt || !p_file.Take(static_cast<size_t>(bytes), &payload)) return false;
    }
    if (!p_file.Take(8, &marker) || marker != "QSEALC32" || !p_file.Take(8, &length)) return false;
    uint64_t value = 0;
    for (int k = 7; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(length[k]);
    std::string crc;
    return value == p_file.nAt - 16 && p_file.Take(4, &crc);
  }

  bool Block() {
    uint32_t countP, countW;
    if (!m_posix.U32(&countP) || !m_windows.U32(&countW) || countP != countW) return Fail("entry count");
    for (uint32_t k = 0; k < countP; ++k) {
      uint32_t attrP, attrW;
      std::string creationP, creationW, restP, restW, nameP, nameW;
      if (!m_posix.U32(&attrP) || !m_windows.U32(&attrW)) return Fail("attributes");
      const bool directory = (attrP & kDirectory) != 0;
      if ((directory ? attrP : (attrP == kNormal ? kArchive : attrP)) != attrW) return Fail("attributes");
      if (!m_posix.Take(8, &creationP) || !m_windows.Take(8, &creationW)) return Fail("creation time");
      ++m_nCreation;
      if (creationP == creationW) ++m_nCreationEqual;
      // Last access, last write, size high and low.
      if (!m_posix.Take(24, &restP) || !m_windows.Take(24, &restW) || restP != restW) return Fail("times or size");
      if (!m_posix.Text(&nameP) || !m_windows.Text(&nameW) || WindowsForm(nameP) != nameW) return Fail("name");
      if (directory) {
        if (!Block()) return false;
        continue;
      }
      const size_t words = m_cKind == 'c' ? 4 : m_cKind == 'm' ? 16 : 0;
      std::string wordsP, wordsW;
      if (!m_posix.Take(words, &wordsP) || !m_windows.Take(words, &wordsW) || wordsP != wordsW)
        return Fail("checksum words");
    }
    return true;
  }

  static std::string Wide(const std::string& p_strAscii) {
    std::string bytes;
    for (char c : p_strAscii) bytes += {c, '\0'};
    return bytes;
  }
  // UTF-16 bytes with "\" for every "/".
  static std::string WindowsForm(std::string p_strBytes) {
    for (size_t i = 0; i + 1 < p_strBytes.size(); i += 2)
      if (p_strBytes[i] == '/' && p_strBytes[i + 1] == 0) p_strBytes[i] = '\\';
    return p_strBytes;
  }
  bool Fail(const char* p_strField) const {
    std::printf("the checksum files differ at %s: posix offset %zu, windows offset %zu\n", p_strField, m_posix.nAt,
                m_windows.nAt);
    return false;
  }

  Reader& m_posix;
  Reader& m_windows;
  std::string m_strDrive;
  char m_cKind = 0;
  uint32_t m_nCreation = 0;
  uint32_t m_nCreationEqual = 0;
};

bool ReadAll(const char* p_strPath, std::string* p_pBytes) {
  std::ifstream in(p_strPath, std::ios::binary);
  if (!in) return false;
  p_pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int p_nArgs, char** p_aArgs) {
  if (p_nArgs != 4) {
    std::fprintf(stderr, "usage: quillet_compare_checksum_files <posix file> <windows file> <drive>\n");
    return 2;
  }
  Reader posix, windows;
  if (!ReadAll(p_aArgs[1], &posix.strBytes) || !ReadAll(p_aArgs[2], &windows.strBytes)) {
    std::printf("a checksum file is missing\n");
    return 1;
  }
  return Comparison(posix, windows, p_aArgs[3]).Run() ? 0 : 1;
}
