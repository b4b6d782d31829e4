namespace Quillet;

/// <summary>One difference between two snapshots: '+' new, '-' missing, '*' changed.</summary>
public sealed class DifferenceItem
{
    public string? Path;
    public char Type;
}
