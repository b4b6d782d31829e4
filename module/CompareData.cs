// Compare-Data: the differences of the second snapshot against the first, written as
// one array of DifferenceItem records.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Compare", "Data")]
[OutputType(typeof(DifferenceItem[]))]
public sealed class CompareData : QuilletCmdlet
{
    private ChecksumData pData1 = null!;
    private ChecksumData pData2 = null!;

    [Parameter(Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data1
    {
        get => pData1;
        set => pData1 = value;
    }

    [Parameter(Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data2
    {
        get => pData2;
        set => pData2 = value;
    }

    protected override unsafe void ProcessRecord()
    {
        using EngineCall.Lease first = Engine.Hold(pData1);
        if (!first.IsHeld)
        {
            return;
        }
        using EngineCall.Lease second = Engine.Hold(pData2);
        if (!second.IsHeld)
        {
            return;
        }
        DifferenceItem[]? differences = Engine.Collect<DifferenceItem>(callbacks =>
            NativeMethods.quillet_compare_data(callbacks, first.State, second.State));
        if (differences != null)
        {
            WriteObject(differences, false);
        }
    }
}
