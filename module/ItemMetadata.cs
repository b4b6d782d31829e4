using System;

namespace Quillet;

/// <summary>
/// What a ChecksumItem's metadata fields hold: Posix the mode, user and group id; Identity
/// the inode, device, link count and change time; Security the digest of the extended
/// attributes (Linux) or of the DACL (Windows), taken by Calculate-Checksum -Security;
/// Sids the owner and group as SID text (Windows, -Security).
/// </summary>
[Flags]
public enum ItemMetadata : int
{
    None = 0,
    Posix = 0x1,
    Identity = 0x2,
    Security = 0x4,
    Sids = 0x8,
}
