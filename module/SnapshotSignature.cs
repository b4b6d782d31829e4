// Signed checksum files on the module's side. The engine frames a signature and takes
// the SHA-256 of the file as it streams; making and checking a signature is .NET's
// cryptography: RSA (PKCS#1 v1.5 or PSS) of 2048 bits and up, or ECDSA on P-256, P-384
// or P-521, each over SHA-256 of the message the engine gives.
using System;
using System.Security.Cryptography;
using System.Security.Cryptography.X509Certificates;

namespace Quillet;

// What a snapshot read from a checksum file says of that file, its signature checked.
internal sealed class SnapshotOrigin
{
    internal static readonly SnapshotOrigin Scan = new();

    internal bool Loaded { get; init; }
    internal bool Sealed { get; init; }
    // The file held a signature section.
    internal bool Signed { get; init; }
    // The signature holds for the certificate inside; false for an unsigned file.
    internal bool SignatureHolds { get; init; }
    internal X509Certificate2? Signer { get; init; }
    internal DateTime? SignedAt { get; init; }
}

internal static unsafe class SnapshotSignature
{
    // Reads where the snapshot came from and checks its signature, if it has one.
    internal static SnapshotOrigin Read(IntPtr p_pSnapshot)
    {
        var origin = new NativeMethods.FileOrigin { Size = sizeof(NativeMethods.FileOrigin) };
        SnapshotInfo.Check(NativeMethods.quillet_snapshot_origin(p_pSnapshot, &origin));
        if (origin.Loaded == 0)
        {
            return SnapshotOrigin.Scan;
        }
        if (origin.IsSigned == 0)
        {
            return new SnapshotOrigin { Loaded = true, Sealed = origin.Sealed != 0 };
        }
        X509Certificate2? certificate = null;
        bool holds = false;
        try
        {
            certificate = X509CertificateLoader.LoadCertificate(new ReadOnlySpan<byte>(origin.Certificate, origin.CertificateLength));
            holds = Verify(certificate, origin.Algorithm,
                new ReadOnlySpan<byte>(origin.Message, origin.MessageLength),
                new ReadOnlySpan<byte>(origin.Signature, origin.SignatureLength));
        }
        catch (CryptographicException)
        {
        }
        return new SnapshotOrigin
        {
            Loaded = true,
            Sealed = origin.Sealed != 0,
            Signed = true,
            SignatureHolds = holds,
            Signer = holds ? certificate : null,
            SignedAt = holds ? RecordProperties.TimeOf(origin.SignedAt) : null,
        };
    }

    private static bool Verify(X509Certificate2 p_Certificate, uint p_ulAlgorithm, ReadOnlySpan<byte> p_Message, ReadOnlySpan<byte> p_Signature)
    {
        if (p_ulAlgorithm is NativeMethods.SignatureRsaPkcs1 or NativeMethods.SignatureRsaPss)
        {
            using RSA? rsa = p_Certificate.GetRSAPublicKey();
            RSASignaturePadding padding = p_ulAlgorithm == NativeMethods.SignatureRsaPkcs1 ? RSASignaturePadding.Pkcs1 : RSASignaturePadding.Pss;
            return rsa != null && rsa.KeySize >= 2048 && rsa.VerifyData(p_Message, p_Signature, HashAlgorithmName.SHA256, padding);
        }
        if (p_ulAlgorithm == NativeMethods.SignatureEcdsa)
        {
            using ECDsa? ecdsa = p_Certificate.GetECDsaPublicKey();
            return ecdsa != null && ecdsa.KeySize >= 256 && ecdsa.VerifyData(p_Message, p_Signature, HashAlgorithmName.SHA256);
        }
        return false;
    }

    // The SHA-256 of the snapshot's checksum file, as Get-FileHash shows it; null for a
    // released handle.
    internal static string? DigestOf(ChecksumData p_Data)
    {
        IntPtr snapshot = p_Data.Borrow();
        if (snapshot == IntPtr.Zero)
        {
            return null;
        }
        try
        {
            byte* digest = stackalloc byte[NativeMethods.DigestBytes];
            SnapshotInfo.Check(NativeMethods.quillet_snapshot_digest(snapshot, digest));
            return Convert.ToHexString(new ReadOnlySpan<byte>(digest, NativeMethods.DigestBytes));
        }
        finally
        {
            p_Data.Return();
        }
    }

    // True when p_Certificate is one of p_aAccepted (the same certificate, byte for byte).
    internal static bool IsAccepted(X509Certificate2 p_Certificate, X509Certificate2[] p_aAccepted)
    {
        foreach (X509Certificate2 accepted in p_aAccepted)
        {
            if (accepted != null && accepted.RawDataMemory.Span.SequenceEqual(p_Certificate.RawDataMemory.Span))
            {
                return true;
            }
        }
        return false;
    }
}

// The private key of a certificate, ready to sign a checksum file.
internal sealed class FileSigner : IDisposable
{
    private readonly AsymmetricAlgorithm m_Key;

    private FileSigner(X509Certificate2 p_Certificate, AsymmetricAlgorithm p_Key, uint p_ulAlgorithm)
    {
        Certificate = p_Certificate.RawData;
        m_Key = p_Key;
        Algorithm = p_ulAlgorithm;
    }

    internal byte[] Certificate { get; }
    internal uint Algorithm { get; }

    // The signer of p_Certificate, or null with the reason: no private key, or a key
    // that is not RSA of 2048 bits and up or ECDSA on one of the NIST curves.
    internal static FileSigner? Of(X509Certificate2 p_Certificate, out MessageId p_Refusal)
    {
        p_Refusal = MessageId.CertificateWithoutKey;
        if (!p_Certificate.HasPrivateKey)
        {
            return null;
        }
        p_Refusal = MessageId.CertificateKeyUnsupported;
        RSA? rsa = p_Certificate.GetRSAPrivateKey();
        if (rsa != null)
        {
            if (rsa.KeySize >= 2048)
            {
                return new FileSigner(p_Certificate, rsa, NativeMethods.SignatureRsaPkcs1);
            }
            rsa.Dispose();
            return null;
        }
        ECDsa? ecdsa = p_Certificate.GetECDsaPrivateKey();
        if (ecdsa != null)
        {
            if (ecdsa.KeySize is 256 or 384 or 521)
            {
                return new FileSigner(p_Certificate, ecdsa, NativeMethods.SignatureEcdsa);
            }
            ecdsa.Dispose();
        }
        return null;
    }

    internal byte[] Sign(byte[] p_abMessage)
    {
        return m_Key switch
        {
            RSA rsa => rsa.SignData(p_abMessage, HashAlgorithmName.SHA256, RSASignaturePadding.Pkcs1),
            ECDsa ecdsa => ecdsa.SignData(p_abMessage, HashAlgorithmName.SHA256),
            _ => throw new CryptographicException(),
        };
    }

    public void Dispose()
    {
        m_Key.Dispose();
    }
}
