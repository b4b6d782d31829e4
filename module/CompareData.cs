// Compare-Data: the differences of the second snapshot against the first, written as
// one array of DifferenceItem records, each with what changed and, for a moved file,
// where it moved. What the comparison cannot cover is said in a warning: snapshots
// of different checksum kinds are compared by size alone, and roots are paired by
// position.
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
        {
            NativeMethods.DifferenceCallbacks outputs = EngineCall.DifferenceOutputs;
            return NativeMethods.quillet_compare_differences(callbacks, &outputs, first.State, second.State, 1);
        });
        if (differences == null)
        {
            return;
        }
        WarnOfWhatWasNotCompared(SnapshotInfo.Of(first.State), SnapshotInfo.Of(second.State));
        WriteObject(differences, false);
    }

    private void WarnOfWhatWasNotCompared(SnapshotInfo p_First, SnapshotInfo p_Second)
    {
        if (p_First.Type != p_Second.Type)
        {
            WriteWarning($"die Prüfsummenarten unterscheiden sich (Data1: {p_First.KindName}, Data2: {p_Second.KindName}); verglichen wurde nur die Länge");
        }
        int extra = p_Second.RootCount - p_First.RootCount;
        if (extra > 0)
        {
            WriteWarning(extra == 1
                ? "Data2 hat 1 Wurzel mehr als Data1; sie wurde nicht verglichen"
                : $"Data2 hat {extra} Wurzeln mehr als Data1; sie wurden nicht verglichen");
        }
        else if (extra < 0)
        {
            WriteWarning(extra == -1
                ? "Data2 hat 1 Wurzel weniger als Data1; die Einträge der letzten Wurzel von Data1 sind als fehlend aufgeführt"
                : $"Data2 hat {-extra} Wurzeln weniger als Data1; die Einträge der letzten {-extra} Wurzeln von Data1 sind als fehlend aufgeführt");
        }
    }
}
