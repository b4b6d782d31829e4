namespace Quillet;

/// <summary>The checksum kind of a snapshot; each value is the kind's character code.</summary>
public enum ChecksumType : int
{
    crc = 99,
    md5 = 109,
    date = 100,
    none = 110,
    sha256 = 115,
}
