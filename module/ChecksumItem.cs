using System.Management.Automation;
using Newtonsoft.Json;

namespace Quillet;

/// <summary>
/// One entry of a snapshot as a plain record. A directory has ChecksumType U+0000.
/// The raw fields whose values read badly as text (a kind letter that is NUL for a
/// directory, checksum words, FILETIME numbers that are 0 where the kind keeps no
/// times) are hidden: scripts read and set them by name and they travel in CliXml, but
/// Export-Csv, ConvertTo-Csv and ConvertTo-Json write the friendly properties of
/// Tarvenic.Quillet.Types.ps1xml in their place (ChecksumKind, Hash, LastWriteTime,
/// CreationTime, IsDirectory). A new field follows the same rule: a text, number, date
/// or enum stays visible; anything else is hidden and ignored by JSON, and gets a
/// friendly property beside it.
/// Metadata says which of the fields after Checksum the snapshot recorded; the others
/// are zero or null.
/// </summary>
public sealed class ChecksumItem
{
    public string? Path;
    public ulong Size;
    [Hidden, JsonIgnore] public char ChecksumType;
    [Hidden, JsonIgnore] public ulong TimeCreated;
    [Hidden, JsonIgnore] public ulong TimeModified;
    [Hidden, JsonIgnore] public uint[]? Checksum;
    public ItemMetadata Metadata;
    public uint Mode;
    public uint Uid;
    public uint Gid;
    public ulong Inode;
    public ulong Device;
    public ulong LinkCount;
    [Hidden, JsonIgnore] public ulong TimeChanged;
    [Hidden, JsonIgnore] public byte[]? Security;
    public string? OwnerSid;
    public string? GroupSid;
}
