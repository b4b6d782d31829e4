// The friendly properties that Tarvenic.Quillet.Types.ps1xml adds to the records and
// the handle, computed from their fields: a checksum as the usual hexadecimal text,
// FILETIME values as DateTime, and what a snapshot holds.
using System;
using System.Management.Automation;
using System.Text;

namespace Quillet;

public static class RecordProperties
{
    // md5: the 16 digest bytes in order, as md5sum prints them (each word holds four
    // of them, lowest byte first); sha256: the eight digest words in order, 8 digits
    // each, as sha256sum prints them; crc: the 32-bit value in 8 digits; else null.
    public static string? GetHash(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item ? HashText(item.ChecksumType, item.Checksum) : null;

    // The same text for the checksum words of a file of kind p_cType (the old and new
    // hash of a DifferenceItem).
    internal static string? HashText(char p_cType, uint[]? p_aulWords)
    {
        if (p_aulWords is not uint[] words)
        {
            return null;
        }
        if (p_cType == 'c' && words.Length >= 1)
        {
            return words[0].ToString("x8");
        }
        if (p_cType == 's' && words.Length >= 8)
        {
            var digest = new StringBuilder(64);
            for (int i = 0; i < 8; i++)
            {
                digest.Append(words[i].ToString("x8"));
            }
            return digest.ToString();
        }
        if (p_cType != 'm' || words.Length < 4)
        {
            return null;
        }
        var text = new StringBuilder(32);
        for (int i = 0; i < 4; i++)
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                text.Append(((words[i] >> shift) & 0xFF).ToString("x2"));
            }
        }
        return text.ToString();
    }

    public static DateTime? GetLastWriteTime(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item ? TimeOf(item.TimeModified) : null;

    public static DateTime? GetCreationTime(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item ? TimeOf(item.TimeCreated) : null;

    // The mode, user and group as Get-ChildItem shows UnixMode, User and Group on Linux
    // ("-rwsr-xr-x", "alice", "staff"); a user or group id without a name shows as the
    // number, a Windows owner or group as its SID. Null where the snapshot did not
    // record them.
    public static string? GetUnixMode(PSObject p_Item) =>
        p_Item.BaseObject is ChecksumItem item && (item.Metadata & ItemMetadata.Posix) != 0 ? PosixNames.ModeText(item.Mode) : null;

    public static string? GetUser(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item ? AccountText(item, false, false) : null;

    public static string? GetGroup(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item ? AccountText(item, true, false) : null;

    public static DateTime? GetChangeTime(PSObject p_Item) =>
        p_Item.BaseObject is ChecksumItem item && (item.Metadata & ItemMetadata.Identity) != 0 ? TimeOf(item.TimeChanged) : null;

    // The owner and group of a DifferenceItem: "1000 (alice)", the id with its name where
    // it has one, or the SID.
    internal static string? OwnerText(ChecksumItem p_Item) => AccountText(p_Item, false, true);

    internal static string? GroupText(ChecksumItem p_Item) => AccountText(p_Item, true, true);

    private static string? AccountText(ChecksumItem p_Item, bool p_bGroup, bool p_bWithId)
    {
        if ((p_Item.Metadata & ItemMetadata.Sids) != 0)
        {
            return p_bGroup ? p_Item.GroupSid : p_Item.OwnerSid;
        }
        if ((p_Item.Metadata & ItemMetadata.Posix) == 0)
        {
            return null;
        }
        uint id = p_bGroup ? p_Item.Gid : p_Item.Uid;
        string? name = p_bGroup ? PosixNames.GroupName(id) : PosixNames.UserName(id);
        return p_bWithId ? PosixNames.IdText(id, name) : name ?? id.ToString();
    }

    // The security digest in lowercase hexadecimal; null without one.
    internal static string? SecurityText(byte[]? p_abDigest) => p_abDigest == null ? null : Convert.ToHexString(p_abDigest).ToLowerInvariant();

    public static bool GetIsDirectory(PSObject p_Item) => p_Item.BaseObject is ChecksumItem item && item.ChecksumType == '\0';

    // The kind letter as the ChecksumType a snapshot shows; null for a directory (or a
    // letter that names no kind), so that an export writes an empty cell, never a NUL.
    public static ChecksumType? GetChecksumKind(PSObject p_Item) =>
        p_Item.BaseObject is ChecksumItem item && Enum.IsDefined(typeof(ChecksumType), (int)item.ChecksumType) ? (ChecksumType)item.ChecksumType : null;

    public static ChecksumType? GetChecksumType(PSObject p_Data) => Describe(p_Data, (info, _) => (ChecksumType?)(ChecksumType)info.Kind);

    public static string[]? GetRoots(PSObject p_Data) => Describe(p_Data, (info, snapshot) => SnapshotInfo.RootsOf(snapshot, info.RootCount));

    public static ulong? GetEntryCount(PSObject p_Data) => Describe(p_Data, (info, _) => (ulong?)info.EntryCount);

    // What the snapshot's entries carry beyond attributes, times and size.
    public static ItemMetadata? GetMetadata(PSObject p_Data) => Describe(p_Data, (info, _) => (ItemMetadata?)info.Metadata);

    // Why a snapshot that travelled from another process holds nothing; null for any other.
    public static string? GetLoadError(PSObject p_Data) => (p_Data.BaseObject as ChecksumData)?.LoadError;

    // A time the snapshot did not record (0) has no value; times are local, as FileInfo shows them.
    internal static DateTime? TimeOf(ulong p_ullFileTime)
    {
        return p_ullFileTime == 0 || p_ullFileTime > (ulong)DateTime.MaxValue.ToFileTimeUtc() ? null : DateTime.FromFileTime((long)p_ullFileTime);
    }

    // Null for a released handle.
    private static T? Describe<T>(PSObject p_Data, Func<SnapshotInfo, IntPtr, T> p_Read)
    {
        if (p_Data.BaseObject is not ChecksumData data)
        {
            return default;
        }
        IntPtr snapshot = data.Borrow();
        if (snapshot == IntPtr.Zero)
        {
            return default;
        }
        try
        {
            return p_Read(SnapshotInfo.Of(snapshot), snapshot);
        }
        finally
        {
            data.Return();
        }
    }
}
