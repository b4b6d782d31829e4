using System;

namespace Quillet;

/// <summary>
/// One difference between two snapshots: '+' new, '-' missing, '*' changed. A moved
/// file is a '-' record whose MovedTo names the '+' record, which names it in MovedFrom.
/// The Old values are the file's in the first snapshot, the New values in the second;
/// null for a directory, for a side without the entry, and where the snapshot's kind
/// keeps no such value (Hash: crc, md5 and sha256, LastWriteTime: date).
/// </summary>
public sealed class DifferenceItem
{
    public string? Path;
    public char Type;
    public DifferenceChanges Changes;
    public string? MovedFrom;
    public string? MovedTo;
    public ulong? OldSize;
    public ulong? NewSize;
    public string? OldHash;
    public string? NewHash;
    public DateTime? OldLastWriteTime;
    public DateTime? NewLastWriteTime;
}
