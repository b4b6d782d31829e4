// Get-Items: flattens a snapshot into ChecksumItem records, written as one array, or
// with -Enumerate one at a time as the walk makes them.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Get", "Items")]
[OutputType(typeof(ChecksumItem[]), typeof(ChecksumItem))]
public sealed class GetItems : QuilletCmdlet
{
    private ChecksumData pData = null!;
    private SwitchParameter bEnumerate;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data
    {
        get => pData;
        set => pData = value;
    }

    // The records one at a time instead of one array.
    [Parameter]
    public SwitchParameter Enumerate
    {
        get => bEnumerate;
        set => bEnumerate = value;
    }

    protected override unsafe void ProcessRecord()
    {
        using EngineCall.Lease data = Engine.Hold(pData);
        if (!data.IsHeld)
        {
            return;
        }
        if (bEnumerate)
        {
            Engine.Stream(callbacks => NativeMethods.quillet_get_items(callbacks, data.Snapshot));
            return;
        }
        ChecksumItem[]? items = Engine.Collect<ChecksumItem>(callbacks => NativeMethods.quillet_get_items(callbacks, data.Snapshot));
        if (items != null)
        {
            WriteObject(items, false);
        }
    }
}
