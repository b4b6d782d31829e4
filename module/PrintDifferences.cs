// Print-Differences: the text of each DifferenceItem.
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Print", "Differences")]
[OutputType(typeof(string))]
public sealed class PrintDifferences : QuilletCmdlet
{
    private DifferenceItem[] aItems = null!;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    [ValidateNotNullOrEmpty]
    public DifferenceItem[] Items
    {
        get => aItems;
        set => aItems = value;
    }

    protected override unsafe void ProcessRecord()
    {
        foreach (DifferenceItem record in aItems)
        {
            string path = record.Path ?? string.Empty;
            Engine.Run(callbacks =>
            {
                fixed (char* pPath = path)
                {
                    return NativeMethods.quillet_print_difference(callbacks, pPath, path.Length, record.Type);
                }
            });
        }
    }
}
