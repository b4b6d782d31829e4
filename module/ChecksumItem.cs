namespace Quillet;

/// <summary>
/// One entry of a snapshot as a plain record. A directory has ChecksumType U+0000.
/// Metadata says which of the fields after Checksum the snapshot recorded; the others
/// are zero or null.
/// </summary>
public sealed class ChecksumItem
{
    public string? Path;
    public ulong Size;
    public char ChecksumType;
    public ulong TimeCreated;
    public ulong TimeModified;
    public uint[]? Checksum;
    public ItemMetadata Metadata;
    public uint Mode;
    public uint Uid;
    public uint Gid;
    public ulong Inode;
    public ulong Device;
    public ulong LinkCount;
    public ulong TimeChanged;
    public byte[]? Security;
    public string? OwnerSid;
    public string? GroupSid;
}
