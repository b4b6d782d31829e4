// Load-Data: reads a checksum file into a new snapshot handle.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Load", "Data")]
[OutputType(typeof(ChecksumData))]
public sealed class LoadData : QuilletCmdlet
{
    private string strPath = null!;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public string Path
    {
        get => strPath;
        set => strPath = value;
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
        if (handle != null)
        {
            WriteObject(new ChecksumData(handle));
        }
    }
}
