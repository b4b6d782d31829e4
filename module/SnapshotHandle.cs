// Owns one native snapshot. Releasing the handle frees the snapshot and gives back
// the memory pressure announced when the handle was made.
using System;
using Microsoft.Win32.SafeHandles;

namespace Quillet;

internal sealed class StateHandle : SafeHandleZeroOrMinusOneIsInvalid
{
    private long m_lPressure;

    private StateHandle() : base(ownsHandle: true)
    {
    }

    // Takes ownership of a snapshot the engine made; null gives null.
    internal static StateHandle? Adopt(IntPtr p_pState)
    {
        if (p_pState == IntPtr.Zero)
        {
            return null;
        }
        var handle = new StateHandle();
        handle.SetHandle(p_pState);
        ulong bytes = NativeMethods.quillet_state_memory(p_pState);
        long pressure = bytes > long.MaxValue ? long.MaxValue : (long)bytes;
        if (pressure > 0)
        {
            GC.AddMemoryPressure(pressure);
            handle.m_lPressure = pressure;
        }
        return handle;
    }

    // A handle that holds no snapshot and counts as released from the start.
    internal static StateHandle Released()
    {
        var handle = new StateHandle();
        handle.SetHandleAsInvalid();
        return handle;
    }

    protected override bool ReleaseHandle()
    {
        NativeMethods.quillet_state_free(handle);
        if (m_lPressure > 0)
        {
            GC.RemoveMemoryPressure(m_lPressure);
            m_lPressure = 0;
        }
        return true;
    }
}
