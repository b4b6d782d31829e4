// The pipeline's handle to one snapshot. Commands borrow the snapshot through
// Borrow(), which keeps it alive for the duration of a native call even if another
// thread disposes the handle meanwhile. Dispose() refuses every borrow from then on,
// at once; the memory goes when the last borrow still running is returned.
using System;
using System.Management.Automation;
using System.Security.Cryptography.X509Certificates;

namespace Quillet;

public sealed class ChecksumData : IDisposable
{
    internal readonly SnapshotHandle m_pSnapshot;
    private volatile bool m_bDisposed;

    private string? m_strDigest;

    internal ChecksumData(SnapshotHandle p_pSnapshot, SnapshotOrigin? p_Origin = null)
    {
        m_pSnapshot = p_pSnapshot;
        Signer = p_Origin?.Signer;
        SignedAt = p_Origin?.SignedAt;
    }

    // A snapshot that came from another process but could not be read back, or whose
    // signature did not hold there: it holds nothing, and every command it is given
    // reports the load error instead (p_SignatureError: the signature's).
    private ChecksumData(string p_strLoadError, uint p_ulCode, MessageId? p_SignatureError)
    {
        m_pSnapshot = SnapshotHandle.Released();
        LoadError = p_strLoadError;
        LoadErrorCode = p_ulCode;
        SignatureError = p_SignatureError;
    }

    internal static ChecksumData Unreadable(string p_strLoadError, uint p_ulCode) => new(p_strLoadError, p_ulCode, null);

    internal static ChecksumData WithBadSignature() => new(Messages.Text(MessageId.SignatureInvalid), 0, MessageId.SignatureInvalid);

    internal string? LoadError { get; }
    internal uint LoadErrorCode { get; }
    internal MessageId? SignatureError { get; }

    /// <summary>
    /// The certificate that signed the checksum file the snapshot was loaded from, its
    /// signature checked; null for an unsigned file and for a scan.
    /// </summary>
    public X509Certificate2? Signer { get; }

    /// <summary>When the checksum file was signed (local time); null when unsigned.</summary>
    public DateTime? SignedAt { get; }

    /// <summary>
    /// The SHA-256 of the checksum file, as Get-FileHash -Algorithm SHA256 shows it: of
    /// the file the snapshot was loaded from, or for a scan of the bytes Store-Data
    /// writes without -Certificate (made when first asked for). Null for a released handle.
    /// </summary>
    public string? Digest => m_strDigest ??= SnapshotSignature.DigestOf(this);

    /// <summary>
    /// The snapshot as the bytes of its checksum file, the bytes Store-Data writes: what
    /// carries the snapshot through remoting, jobs and Export-Clixml. Null for a released
    /// handle.
    /// </summary>
    [Hidden]
    public byte[]? ChecksumFile => SnapshotBytes.Of(this);

    /// <summary>
    /// Releases the native snapshot instead of leaving it to garbage collection. Every
    /// command started afterwards refuses the handle; the memory is given back when the
    /// commands still running on it, in any runspace, have finished.
    /// </summary>
    public void Dispose()
    {
        m_bDisposed = true;
        m_pSnapshot.Dispose();
    }

    // The snapshot pointer with a reference held, or IntPtr.Zero when already released.
    // The reference is taken before the flag is read: a borrow that sees the handle not
    // yet disposed holds it, and one that starts after Dispose() returned sees the flag.
    internal IntPtr Borrow()
    {
        bool added = false;
        try
        {
            m_pSnapshot.DangerousAddRef(ref added);
        }
        catch (ObjectDisposedException)
        {
        }
        if (added && m_bDisposed)
        {
            m_pSnapshot.DangerousRelease();
            added = false;
        }
        return added ? m_pSnapshot.DangerousGetHandle() : IntPtr.Zero;
    }

    internal void Return()
    {
        m_pSnapshot.DangerousRelease();
    }
}
