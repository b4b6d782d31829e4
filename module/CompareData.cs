// Compare-Data: the differences of the second snapshot against the first, written as
// one array of DifferenceItem records (with -Enumerate one at a time), each with what
// changed, the old and new values and, for a moved file, where it moved. What the
// comparison cannot cover is said in a warning: snapshots of different checksum kinds
// are compared by size alone, metadata only where both snapshots recorded it, and roots
// are paired by position, whatever their paths.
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
    private SwitchParameter bIdentity;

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

    // Also compares inode and device, link count and change time, which differ for every
    // copy on another disk or machine and are left out without it.
    [Parameter]
    public SwitchParameter Identity
    {
        get => bIdentity;
        set => bIdentity = value;
    }

    protected override void ProcessRecord()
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
        DifferenceItem[]? differences = Engine.Compare(first.Snapshot, second.Snapshot, bIdentity);
        if (differences == null)
        {
            return;
        }
        WarnOfWhatWasNotCompared(this, first.Snapshot, second.Snapshot, bIdentity);
        WriteObject(differences, bEnumerate);
    }

    // Warns of what a comparison of the two snapshots did not cover: kinds that differ
    // (compared by size alone), roots beyond the other snapshot's, and roots paired by
    // position whose paths differ, and metadata one snapshot recorded and the other not
    // (compared only where both have it).
    internal static void WarnOfWhatWasNotCompared(Cmdlet p_Cmdlet, IntPtr p_pFirst, IntPtr p_pSecond, bool p_bIdentity)
    {
        WarnOfKindsAndRoots(p_Cmdlet, SnapshotInfo.Of(p_pFirst), SnapshotInfo.Of(p_pSecond), p_bIdentity);
        WarnOfRootsThatDiffer(p_Cmdlet, p_pFirst, p_pSecond);
    }

    // Roots paired by position whose paths differ: the comparison went by position all
    // the same, so the user is told which paths were set against each other.
    private static void WarnOfRootsThatDiffer(Cmdlet p_Cmdlet, IntPtr p_pFirst, IntPtr p_pSecond)
    {
        string[] first = SnapshotInfo.RootsOf(p_pFirst, SnapshotInfo.Of(p_pFirst).RootCount);
        string[] second = SnapshotInfo.RootsOf(p_pSecond, SnapshotInfo.Of(p_pSecond).RootCount);
        StringComparison comparison = OperatingSystem.IsWindows() ? StringComparison.OrdinalIgnoreCase : StringComparison.Ordinal;
        for (int i = 0; i < Math.Min(first.Length, second.Length); i++)
        {
            if (!string.Equals(first[i], second[i], comparison))
            {
                p_Cmdlet.WriteWarning(Messages.Format(MessageId.RootPathsDiffer, first[i], second[i]));
            }
        }
    }

    // The Changes a snapshot's metadata lets the comparison see, as "Mode/Owner/Group";
    // "-" for none.
    private static string ChangesOf(ItemMetadata p_Metadata)
    {
        DifferenceChanges changes = DifferenceChanges.None;
        if ((p_Metadata & ItemMetadata.Posix) != 0)
        {
            changes |= DifferenceChanges.Mode | DifferenceChanges.Owner | DifferenceChanges.Group;
        }
        if ((p_Metadata & ItemMetadata.Sids) != 0)
        {
            changes |= DifferenceChanges.Owner | DifferenceChanges.Group;
        }
        if ((p_Metadata & ItemMetadata.Security) != 0)
        {
            changes |= DifferenceChanges.Security;
        }
        if ((p_Metadata & ItemMetadata.Identity) != 0)
        {
            changes |= DifferenceChanges.Inode | DifferenceChanges.LinkCount | DifferenceChanges.ChangeTime;
        }
        return changes == DifferenceChanges.None ? "-" : changes.ToString().Replace(", ", "/", StringComparison.Ordinal);
    }

    private static void WarnOfKindsAndRoots(Cmdlet p_Cmdlet, SnapshotInfo p_First, SnapshotInfo p_Second, bool p_bIdentity)
    {
        if (p_First.Kind != p_Second.Kind)
        {
            p_Cmdlet.WriteWarning(Messages.Format(MessageId.KindsDiffer, p_First.KindName, p_Second.KindName));
        }
        ItemMetadata compared = ItemMetadata.Posix | ItemMetadata.Security | ItemMetadata.Sids | (p_bIdentity ? ItemMetadata.Identity : 0);
        if ((p_First.Metadata & compared) != (p_Second.Metadata & compared))
        {
            p_Cmdlet.WriteWarning(Messages.Format(MessageId.MetadataDiffers, ChangesOf(p_First.Metadata & compared),
                ChangesOf(p_Second.Metadata & compared)));
        }
        int extra = p_Second.RootCount - p_First.RootCount;
        if (extra > 0)
        {
            p_Cmdlet.WriteWarning(extra == 1
                ? Messages.Text(MessageId.OneRootMore)
                : Messages.Format(MessageId.RootsMore, extra));
        }
        else if (extra < 0)
        {
            p_Cmdlet.WriteWarning(extra == -1
                ? Messages.Text(MessageId.OneRootFewer)
                : Messages.Format(MessageId.RootsFewer, -extra));
        }
    }
}
