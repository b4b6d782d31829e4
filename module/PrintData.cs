// Print-Data: one string per entry of a snapshot, written as the engine formats it.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Print", "Data")]
[OutputType(typeof(string))]
public sealed class PrintData : QuilletCmdlet
{
    private ChecksumData pData = null!;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data
    {
        get => pData;
        set => pData = value;
    }

    protected override unsafe void ProcessRecord()
    {
        Engine.RunOn(pData, snapshot => callbacks => NativeMethods.quillet_print_data(callbacks, snapshot));
    }
}
