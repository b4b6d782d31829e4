// Store-Data: writes a snapshot to a new checksum file. An existing file is never
// touched, unless -Force asks to replace it: then the complete new file takes its
// place in one step, so a reader sees the old file or the new one, never a mix. The
// file ends in a seal that Load-Data checks, unless -NoSeal asks for the earlier bytes.
using System.IO;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Store", "Data", SupportsShouldProcess = true)]
[OutputType(typeof(int), typeof(FileInfo))]
public sealed class StoreData : QuilletCmdlet
{
    private ChecksumData pData = null!;
    private string strPath = null!;
    private SwitchParameter bForce;
    private SwitchParameter bPassThru;
    private SwitchParameter bNoSeal;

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
    [Parameter]
    public SwitchParameter NoSeal
    {
        get => bNoSeal;
        set => bNoSeal = value;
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
        bool stored = Engine.RunOn(pData, snapshot => callbacks =>
        {
            fixed (char* pLocation = location)
            fixed (char* pPath = path)
            {
                uint flags = (bForce ? NativeMethods.StoreReplace : 0) | (bNoSeal ? NativeMethods.StoreNoSeal : 0);
                return NativeMethods.quillet_store_data(callbacks, snapshot, pLocation, location.Length, pPath, path.Length, flags);
            }
        }, strPath);
        if (stored && bPassThru)
        {
            WriteObject(new FileInfo(full));
        }
    }
}
