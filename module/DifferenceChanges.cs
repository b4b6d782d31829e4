using System;

namespace Quillet;

/// <summary>
/// What a DifferenceItem says changed: on a '*' record the compared properties that
/// differ; Kind on the '-' and '+' records of a name whose entry turned from a file
/// into a directory or back; None on every other record. Mode, Owner, Group and Security
/// are compared where both snapshots recorded them; Inode (with the device), LinkCount
/// and ChangeTime only with Compare-Data -Identity. NotCompared marks the '*' record of
/// a file that either snapshot holds as not read (Calculate-Checksum -SkipUnreadable):
/// its content was not compared, the other flags say what else differs.
/// </summary>
[Flags]
public enum DifferenceChanges : int
{
    None = 0,
    Size = 0x1,
    Checksum = 0x2,
    CreationTime = 0x4,
    LastWriteTime = 0x8,
    Kind = 0x10,
    Mode = 0x20,
    Owner = 0x40,
    Group = 0x80,
    Security = 0x100,
    Inode = 0x200,
    LinkCount = 0x400,
    ChangeTime = 0x800,
    NotCompared = 0x1000,
}
