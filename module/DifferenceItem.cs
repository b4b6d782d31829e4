namespace Quillet;

/// <summary>
/// One difference between two snapshots: '+' new, '-' missing, '*' changed. A moved
/// file is a '-' record whose MovedTo names the '+' record, which names it in MovedFrom.
/// </summary>
public sealed class DifferenceItem
{
    public string? Path;
    public char Type;
    public DifferenceChanges Changes;
    public string? MovedFrom;
    public string? MovedTo;
}
