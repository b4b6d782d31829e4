// What a snapshot is, as the engine tells it: its checksum kind, its roots, the
// number of its entries and what metadata they carry.
using System;

namespace Quillet;

internal readonly struct SnapshotInfo
{
    private SnapshotInfo(char p_cKind, int p_nRoots, ulong p_ullEntries, ItemMetadata p_Metadata)
    {
        Kind = p_cKind;
        RootCount = p_nRoots;
        EntryCount = p_ullEntries;
        Metadata = p_Metadata;
    }

    internal char Kind { get; }
    internal int RootCount { get; }
    internal ulong EntryCount { get; }
    internal ItemMetadata Metadata { get; }

    // crc, md5, date, none or sha256; a foreign kind by its code.
    internal string KindName => Enum.IsDefined(typeof(ChecksumType), (int)Kind) ? ((ChecksumType)Kind).ToString() : $"0x{(int)Kind:x}";

    internal static unsafe SnapshotInfo Of(IntPtr p_pSnapshot)
    {
        NativeMethods.SnapshotSummary summary;
        Check(NativeMethods.quillet_snapshot_info(p_pSnapshot, &summary));
        return new SnapshotInfo((char)summary.Kind, summary.RootCount, summary.EntryCount,
            (ItemMetadata)(summary.Metadata & NativeMethods.MetadataKnown));
    }

    internal static unsafe string[] RootsOf(IntPtr p_pSnapshot, int p_nRoots)
    {
        var roots = new string[p_nRoots];
        for (int i = 0; i < roots.Length; i++)
        {
            char* path;
            int length;
            Check(NativeMethods.quillet_snapshot_root(p_pSnapshot, i, &path, &length));
            roots[i] = EngineCall.Text(path, length);
        }
        return roots;
    }

    internal static void Check(int p_lStatus)
    {
        if (p_lStatus != NativeMethods.StatusOk)
        {
            throw new InvalidOperationException(Messages.Format(MessageId.InternalError, p_lStatus));
        }
    }
}
