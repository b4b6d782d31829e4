// Store-Data: writes a snapshot to a new checksum file. An existing file is never
// replaced, truncated or appended to, unless p_bReplace asks for it: then the complete
// new file takes the existing one's place in one step. A file that cannot be created
// or written leaves nothing behind and is reported as an error line. Only a regular
// file is replaced: a link has the file it names replaced, anything else (a device, a
// FIFO, a socket, a directory) is refused with ERROR_ACCESS_DENIED and left as it is.
// The file is sealed (checksumfile/Seal.h) unless p_eSeal says otherwise.
#pragma once

#include "checksumfile/ByteStreams.h"
#include "checksumfile/Seal.h"
#include "checksumfile/SignatureSection.h"
#include "commands/CommandStatus.h"
#include "platform/Host.h"
#include "scan/State.h"

namespace Quillet {

// The bytes Store-Data writes, sealed the same way, handed to p_target instead of a
// file: how a snapshot travels between processes. A signed snapshot that was loaded
// keeps its signature in them where they reproduce the bytes it covers, so it is
// checked again where they arrive. S_OK or the status of the first failed write.
HRESULT WriteStoredBytes(const State& p_state, ByteTarget& p_target, SealMode p_eSeal = SealMode::Sealed);

// p_pSigner, when set, signs the sealed file (SignatureSection.h); a signer that cannot
// sign leaves nothing written and ends the command as failed, with the line the signer
// wrote itself. Without one the file is unsigned, also for a snapshot loaded from a
// signed file.
CommandStatus StoreData(Host& p_host, const State& p_state, const char16_t* p_strPath, bool p_bReplace = false,
                        SealMode p_eSeal = SealMode::Sealed, Signer* p_pSigner = nullptr);

}  // namespace Quillet
