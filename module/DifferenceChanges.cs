using System;

namespace Quillet;

/// <summary>
/// What a DifferenceItem says changed: on a '*' record the compared properties that
/// differ; Kind on the '-' and '+' records of a name whose entry turned from a file
/// into a directory or back; None on every other record.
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
}
