// Store-Data: writes a snapshot to a new checksum file. An existing file is never
// touched, unless -Force asks to replace it: then the complete new file takes its
// place in one step, so a reader sees the old file or the new one, never a mix. The
// file ends in a seal that Load-Data checks, unless -NoSeal asks for the earlier bytes.
// -Certificate signs the sealed file with the certificate's private key; without it the
// file is unsigned, also for a snapshot loaded from a signed file.
using System;
using System.IO;
using System.Management.Automation;
using System.Security.Cryptography;
using System.Security.Cryptography.X509Certificates;

namespace Quillet;

[Cmdlet("Store", "Data", SupportsShouldProcess = true, DefaultParameterSetName = SealedSet)]
[OutputType(typeof(int), typeof(FileInfo))]
public sealed class StoreData : QuilletCmdlet
{
    private ChecksumData pData = null!;
    private string strPath = null!;
    private SwitchParameter bForce;
    private SwitchParameter bPassThru;
    private SwitchParameter bNoSeal;
    private X509Certificate2? pCertificate;
    private const string SealedSet = "Sealed";
    private const string NoSealSet = "NoSeal";

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data
    {
        get => pData;
        set => pData = value;
    }

    [Parameter(Position = 1, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public string Path
    {
        get => strPath;
        set => strPath = value;
    }

    /// <summary>Replaces an existing file.</summary>
    [Parameter]
    public SwitchParameter Force
    {
        get => bForce;
        set => bForce = value;
    }

    /// <summary>Writes the stored file's FileInfo.</summary>
    [Parameter]
    public SwitchParameter PassThru
    {
        get => bPassThru;
        set => bPassThru = value;
    }

    /// <summary>Writes the file without its seal, byte for byte as earlier versions wrote it.</summary>
    [Parameter(ParameterSetName = NoSealSet)]
    public SwitchParameter NoSeal
    {
        get => bNoSeal;
        set => bNoSeal = value;
    }

    /// <summary>Signs the file with this certificate's private key.</summary>
    [Parameter(ParameterSetName = SealedSet)]
    [ValidateNotNull]
    public X509Certificate2? Certificate
    {
        get => pCertificate;
        set => pCertificate = value;
    }

    protected override unsafe void ProcessRecord()
    {
        string location = Location;
        string path = UserPath.ForEngine(this, strPath);
        // The engine refuses a NUL inside a path itself; it stays as typed here.
        string full = path.Contains('\0') ? path : System.IO.Path.GetFullPath(path, location);
        if (!ShouldProcess(full, Messages.Text(bForce ? MessageId.StoreOrReplaceFile : MessageId.StoreFile)))
        {
            return;
        }
        FileSigner? signer = null;
        if (pCertificate != null)
        {
            try
            {
                signer = FileSigner.Of(pCertificate, out MessageId refusal);
                if (signer == null)
                {
                    WriteError(EngineErrors.Signature(refusal, full, pCertificate.Subject));
                    return;
                }
            }
            catch (CryptographicException e)
            {
                WriteError(EngineErrors.Signature(MessageId.SigningFailed, full, e.Message));
                return;
            }
        }
        bool stored;
        using (signer)
        {
            Engine.Signer = signer;
            Engine.SignTarget = full;
            try
            {
                stored = Engine.RunOn(pData, snapshot => callbacks => Store(callbacks, snapshot, location, path, signer), strPath);
            }
            finally
            {
                Engine.Signer = null;
            }
        }
        if (stored && bPassThru)
        {
            WriteObject(new FileInfo(full));
        }
    }

    private unsafe int Store(NativeMethods.Callbacks* p_pCallbacks, IntPtr p_pSnapshot, string p_strLocation, string p_strPath, FileSigner? p_Signer)
    {
        uint flags = (bForce ? NativeMethods.StoreReplace : 0) | (bNoSeal ? NativeMethods.StoreNoSeal : 0);
        byte[] certificate = p_Signer?.Certificate ?? Array.Empty<byte>();
        fixed (char* pLocation = p_strLocation)
        fixed (char* pPath = p_strPath)
        fixed (byte* pCertificate = certificate)
        {
            if (p_Signer == null)
            {
                return NativeMethods.quillet_store_data(p_pCallbacks, p_pSnapshot, pLocation, p_strLocation.Length, pPath, p_strPath.Length, flags);
            }
            var options = new NativeMethods.StoreOptions
            {
                Size = sizeof(NativeMethods.StoreOptions),
                Certificate = pCertificate,
                CertificateLength = certificate.Length,
                Algorithm = p_Signer.Algorithm,
                SignedAt = (ulong)DateTime.UtcNow.ToFileTimeUtc(),
                Sign = EngineCall.SignEntry,
            };
            return NativeMethods.quillet_store_data_with_options(p_pCallbacks, p_pSnapshot, pLocation, p_strLocation.Length,
                pPath, p_strPath.Length, flags, &options);
        }
    }
}
