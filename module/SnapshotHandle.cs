// Owns one native snapshot. Releasing the handle frees the snapshot and gives back
// the memory pressure announced when the handle was made.
using System;
using Microsoft.Win32.SafeHandles;

namespace Quillet;

internal sealed class SnapshotHandle : SafeHandleZeroOrMinusOneIsInvalid
{
    private long m_lPressure;

    private SnapshotHandle() : base(ownsHandle: true)
    {
    }

    // Takes ownership of a snapshot the engine made; null gives null.
    internal static SnapshotHandle? Adopt(IntPtr p_pSnapshot)
    {
        if (p_pSnapshot == IntPtr.Zero)
        {
            return null;
        }
        var handle = new SnapshotHandle();
        handle.SetHandle(p_pSnapshot);
        ulong bytes = NativeMethods.quillet_snapshot_memory(p_pSnapshot);
        long pressure = bytes > long.MaxValue ? long.MaxValue : (long)bytes;
        if (pressure > 0)
        {
            GC.AddMemoryPressure(pressure);
            handle.m_lPressure = pressure;
        }
        return handle;
    }

    // A handle that holds no snapshot and counts as released from the start.
    internal static SnapshotHandle Released()
    {
        var handle = new SnapshotHandle();
        handle.SetHandleAsInvalid();
        return handle;
    }

    protected override bool ReleaseHandle()
    {
        NativeMethods.quillet_snapshot_free(handle);
        if (m_lPressure > 0)
        {
            GC.RemoveMemoryPressure(m_lPressure);
            m_lPressure = 0;
        }
        return true;
    }
}
