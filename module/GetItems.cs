// Get-Items: flattens a snapshot into ChecksumItem records, written as one array.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Get", "Items")]
[OutputType(typeof(ChecksumItem[]))]
public sealed class GetItems : QuilletCmdlet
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
        using EngineCall.Lease data = Engine.Hold(pData);
        if (!data.IsHeld)
        {
            return;
        }
        ChecksumItem[]? items = Engine.Collect<ChecksumItem>(callbacks => NativeMethods.quillet_get_items(callbacks, data.State));
        if (items != null)
        {
            WriteObject(items, false);
        }
    }
}
