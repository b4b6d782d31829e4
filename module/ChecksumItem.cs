namespace Quillet;

/// <summary>One entry of a snapshot as a plain record. A directory has ChecksumType U+0000.</summary>
public sealed class ChecksumItem
{
    public string? Path;
    public ulong Size;
    public char ChecksumType;
    public ulong TimeCreated;
    public ulong TimeModified;
    public uint[]? Checksum;
}
