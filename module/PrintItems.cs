// Print-Items: the text of each ChecksumItem, the same strings Print-Data writes.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Print", "Items")]
[OutputType(typeof(string))]
public sealed class PrintItems : QuilletCmdlet
{
    private ChecksumItem[] aItems = null!;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public ChecksumItem[] Items
    {
        get => aItems;
        set => aItems = value;
    }

    protected override unsafe void ProcessRecord()
    {
        foreach (ChecksumItem record in aItems)
        {
            string path = record.Path ?? string.Empty;
            uint[]? checksum = record.Checksum;
            Engine.Run(callbacks =>
            {
                fixed (char* pPath = path)
                fixed (uint* pChecksum = checksum)
                {
                    var item = new NativeMethods.Item
                    {
                        Path = pPath,
                        PathLength = path.Length,
                        ChecksumKind = record.ChecksumType,
                        Size = record.Size,
                        TimeCreated = record.TimeCreated,
                        TimeModified = record.TimeModified,
                        Checksum = pChecksum,
                        ChecksumLength = checksum?.Length ?? -1,
                    };
                    return NativeMethods.quillet_print_item(callbacks, &item);
                }
            });
        }
    }
}
