// Load-Data: reads a checksum file into a new snapshot handle. A signed file's
// signature is always checked against the certificate it holds; -Signer requires a
// signature by one of the given certificates, -RequireSeal a sealed file. A file that
// fails a check is refused with an error of its own and no handle.
using System.Management.Automation;
using System.Security.Cryptography.X509Certificates;

namespace Quillet;

[Cmdlet("Load", "Data")]
[OutputType(typeof(ChecksumData))]
public sealed class LoadData : QuilletCmdlet
{
    private string strPath = null!;
    private X509Certificate2[]? aSigner;
    private SwitchParameter bRequireSeal;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public string Path
    {
        get => strPath;
        set => strPath = value;
    }

    /// <summary>The certificates (or their thumbprints, or certificate files) one of which must have signed the file.</summary>
    [Parameter]
    [ValidateNotNullOrEmpty]
    [CertificateTransformation]
    public X509Certificate2[]? Signer
    {
        get => aSigner;
        set => aSigner = value;
    }

    /// <summary>Refuses a file without its seal.</summary>
    [Parameter]
    public SwitchParameter RequireSeal
    {
        get => bRequireSeal;
        set => bRequireSeal = value;
    }

    protected override unsafe void ProcessRecord()
    {
        string location = Location;
        string path = UserPath.ForEngine(this, strPath);
        SnapshotHandle? handle = Engine.RunForSnapshot((callbacks, result) =>
        {
            fixed (char* pLocation = location)
            fixed (char* pPath = path)
            {
                return NativeMethods.quillet_load_data(callbacks, pLocation, location.Length, pPath, path.Length, result);
            }
        }, strPath);
        if (handle == null)
        {
            return;
        }
        SnapshotOrigin origin = SnapshotSignature.Read(handle.DangerousGetHandle());
        ErrorRecord? refusal = Refusal(origin, System.IO.Path.GetFullPath(path, location));
        if (refusal != null)
        {
            handle.Dispose();
            WriteError(refusal);
            return;
        }
        WriteObject(new ChecksumData(handle, origin));
    }

    // Why the file is not to be used, or null.
    private ErrorRecord? Refusal(SnapshotOrigin p_Origin, string p_strFile)
    {
        if (p_Origin.Signed && !p_Origin.SignatureHolds)
        {
            return EngineErrors.Signature(MessageId.SignatureInvalid, p_strFile);
        }
        if ((bRequireSeal || aSigner != null) && !p_Origin.Sealed)
        {
            return EngineErrors.Signature(MessageId.NotSealed, p_strFile);
        }
        if (aSigner == null)
        {
            return null;
        }
        if (p_Origin.Signer == null)
        {
            return EngineErrors.Signature(MessageId.NotSigned, p_strFile);
        }
        return SnapshotSignature.IsAccepted(p_Origin.Signer, aSigner) ? null : EngineErrors.Signature(MessageId.SignerNotAccepted, p_strFile, p_Origin.Signer.Subject);
    }
}
