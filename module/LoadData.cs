// Load-Data: reads a checksum file into a new snapshot handle.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Load", "Data")]
[OutputType(typeof(ChecksumData))]
public sealed class LoadData : PSCmdlet
{
    private readonly EngineCall m_Engine;
    private string strPath = null!;

    public LoadData()
    {
        m_Engine = new EngineCall(this);
    }

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public string Path
    {
        get => strPath;
        set => strPath = value;
    }

    protected override unsafe void ProcessRecord()
    {
        string location = UserPath.Location(this);
        string path = UserPath.ForEngine(this, strPath);
        StateHandle? handle = m_Engine.RunForState((callbacks, result) =>
        {
            fixed (char* pLocation = location)
            fixed (char* pPath = path)
            {
                return NativeMethods.quillet_load_data(callbacks, pLocation, location.Length, pPath, path.Length, result);
            }
        });
        if (handle == null)
        {
            return;
        }
        WriteObject(new ChecksumData(handle));
    }

    protected override void StopProcessing()
    {
        m_Engine.Stop();
    }
}
