// Store-Data: writes a snapshot to a new checksum file; an existing file is never touched.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Store", "Data")]
[OutputType(typeof(int))]
public sealed class StoreData : QuilletCmdlet
{
    private ChecksumData pData = null!;
    private string strPath = null!;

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

    protected override unsafe void ProcessRecord()
    {
        string location = Location;
        string path = UserPath.ForEngine(this, strPath);
        Engine.RunOn(pData, state => callbacks =>
        {
            fixed (char* pLocation = location)
            fixed (char* pPath = path)
            {
                return NativeMethods.quillet_store_data(callbacks, state, pLocation, location.Length, pPath, path.Length);
            }
        });
    }
}
