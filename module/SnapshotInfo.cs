// What a snapshot is, as the engine tells it: its checksum kind, its roots and the
// number of its entries.
using System;

namespace Quillet;

internal readonly struct SnapshotInfo
{
    private SnapshotInfo(char p_cType, int p_nRoots, ulong p_ullEntries)
    {
        Type = p_cType;
        RootCount = p_nRoots;
        EntryCount = p_ullEntries;
    }

    internal char Type { get; }
    internal int RootCount { get; }
    internal ulong EntryCount { get; }

    // crc, md5, date, none or sha256; a foreign kind by its code.
    internal string KindName => Enum.IsDefined(typeof(ChecksumType), (int)Type) ? ((ChecksumType)Type).ToString() : $"0x{(int)Type:x}";

    internal static unsafe SnapshotInfo Of(IntPtr p_pState)
    {
        NativeMethods.StateInfo info;
        Check(NativeMethods.quillet_state_info(p_pState, &info));
        return new SnapshotInfo((char)info.Type, info.RootCount, info.EntryCount);
    }

    internal static unsafe string[] RootsOf(IntPtr p_pState, int p_nRoots)
    {
        var roots = new string[p_nRoots];
        for (int i = 0; i < roots.Length; i++)
        {
            char* path;
            int length;
            Check(NativeMethods.quillet_state_root(p_pState, i, &path, &length));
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
