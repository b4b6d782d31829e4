using System;

namespace Quillet;

/// <summary>
/// One difference between two snapshots: '+' new, '-' missing, '*' changed. A moved
/// file is a '-' record whose MovedTo names the '+' record, which names it in MovedFrom.
/// The Old values are the entry's in the first snapshot, the New values in the second;
/// null for a side without the entry and where the snapshot keeps no such value (Hash:
/// crc, md5 and sha256, LastWriteTime: date; size, hash and times: files only; Mode,
/// Owner and Group: snapshots that recorded them; Security: -Security scans; Inode,
/// Device, LinkCount and ChangeTime: only when Compare-Data -Identity asked for them).
/// Owner and Group read "1000 (alice)", the id and the account name where it resolves,
/// or the SID on Windows; Uid and Gid keep the bare ids.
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
    public string? OldMode;
    public string? NewMode;
    public string? OldOwner;
    public string? NewOwner;
    public string? OldGroup;
    public string? NewGroup;
    public uint? OldUid;
    public uint? NewUid;
    public uint? OldGid;
    public uint? NewGid;
    public string? OldSecurity;
    public string? NewSecurity;
    public ulong? OldInode;
    public ulong? NewInode;
    public ulong? OldDevice;
    public ulong? NewDevice;
    public ulong? OldLinkCount;
    public ulong? NewLinkCount;
    public DateTime? OldChangeTime;
    public DateTime? NewChangeTime;
}
