// The text of a reparse point, the Windows counterpart of a link's target text: for a
// symbolic link or a junction its print name (the substitute name when the print name
// is empty), for any other kind the reparse data as stored. The text is never
// followed. Its bytes are UTF-16LE units, the system's own form of a name.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace Quillet {
namespace Win32 {

HRESULT ReadReparseText(const std::wstring& p_strPath, std::string* p_pBytes);

}  // namespace Win32
}  // namespace Quillet
