// Compare-Data: the differences of the second snapshot against the first, written as
// one array of DifferenceItem records (with -Enumerate one at a time), each with what
// changed, the old and new values and, for a moved file, where it moved. What the
// comparison cannot cover is said in a warning: snapshots of different checksum kinds
// are compared by size alone, and roots are paired by position, whatever their paths.
using System;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Compare", "Data")]
[OutputType(typeof(DifferenceItem[]), typeof(DifferenceItem))]
public sealed class CompareData : QuilletCmdlet
{
    private ChecksumData pData1 = null!;
    private ChecksumData pData2 = null!;
    private SwitchParameter bEnumerate;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data1
    {
        get => pData1;
        set => pData1 = value;
    }

    [Parameter(Position = 1, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data2
    {
        get => pData2;
        set => pData2 = value;
    }

    // The records one at a time instead of one array. They are still written after the
    // whole comparison: a move links two records only once both are known.
    [Parameter]
    public SwitchParameter Enumerate
    {
        get => bEnumerate;
        set => bEnumerate = value;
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
            return NativeMethods.quillet_compare_data(callbacks, &outputs, first.Snapshot, second.Snapshot, NativeMethods.CompareMoves);
        });
        if (differences == null)
        {
            return;
        }
        WarnOfWhatWasNotCompared(SnapshotInfo.Of(first.Snapshot), SnapshotInfo.Of(second.Snapshot));
        WarnOfRootsThatDiffer(first.Snapshot, second.Snapshot);
        WriteObject(differences, bEnumerate);
    }

    // Roots paired by position whose paths differ: the comparison went by position all
    // the same, so the user is told which paths were set against each other.
    private void WarnOfRootsThatDiffer(IntPtr p_pFirst, IntPtr p_pSecond)
    {
        string[] first = SnapshotInfo.RootsOf(p_pFirst, SnapshotInfo.Of(p_pFirst).RootCount);
        string[] second = SnapshotInfo.RootsOf(p_pSecond, SnapshotInfo.Of(p_pSecond).RootCount);
        StringComparison comparison = OperatingSystem.IsWindows() ? StringComparison.OrdinalIgnoreCase : StringComparison.Ordinal;
        for (int i = 0; i < Math.Min(first.Length, second.Length); i++)
        {
            if (!string.Equals(first[i], second[i], comparison))
            {
                WriteWarning(Messages.Format(MessageId.RootPathsDiffer, first[i], second[i]));
            }
        }
    }

    private void WarnOfWhatWasNotCompared(SnapshotInfo p_First, SnapshotInfo p_Second)
    {
        if (p_First.Kind != p_Second.Kind)
        {
            WriteWarning(Messages.Format(MessageId.KindsDiffer, p_First.KindName, p_Second.KindName));
        }
        int extra = p_Second.RootCount - p_First.RootCount;
        if (extra > 0)
        {
            WriteWarning(extra == 1
                ? Messages.Text(MessageId.OneRootMore)
                : Messages.Format(MessageId.RootsMore, extra));
        }
        else if (extra < 0)
        {
            WriteWarning(extra == -1
                ? Messages.Text(MessageId.OneRootFewer)
                : Messages.Format(MessageId.RootsFewer, -extra));
        }
    }
}
