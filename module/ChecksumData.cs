// The pipeline's handle to one snapshot. Commands borrow the snapshot through
// Borrow(), which keeps it alive for the duration of a native call even if another
// thread disposes the handle meanwhile.
using System;

namespace Quillet;

public sealed class ChecksumData : IDisposable
{
    internal readonly StateHandle m_pState;

    internal ChecksumData(StateHandle p_pState)
    {
        m_pState = p_pState;
    }

    /// <summary>Releases the native snapshot now instead of at garbage collection.</summary>
    public void Dispose()
    {
        m_pState.Dispose();
    }

    // The snapshot pointer with a reference held, or IntPtr.Zero when already released.
    internal IntPtr Borrow()
    {
        bool added = false;
        try
        {
            m_pState.DangerousAddRef(ref added);
        }
        catch (ObjectDisposedException)
        {
        }
        return added ? m_pState.DangerousGetHandle() : IntPtr.Zero;
    }

    internal void Return()
    {
        m_pState.DangerousRelease();
    }
}
