// Calculate-Checksum: takes one snapshot of the given paths per input record.
using System;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Calculate", "Checksum")]
[OutputType(typeof(ChecksumData))]
public sealed class CalculateChecksum : QuilletCmdlet
{
    private string[] astrPath = Array.Empty<string>();
    private SwitchParameter bSystem;
    private SwitchParameter bHidden;
    private ChecksumType cChecksumType = ChecksumType.md5;

    [Parameter(Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromRemainingArguments = true)]
    public string[] Path
    {
        get => astrPath;
        set => astrPath = value;
    }

    [Parameter(ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    public SwitchParameter System
    {
        get => bSystem;
        set => bSystem = value;
    }

    [Parameter(ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    public SwitchParameter Hidden
    {
        get => bHidden;
        set => bHidden = value;
    }

    [Parameter(ValueFromPipeline = true, ValueFromPipelineByPropertyName = true)]
    public ChecksumType Type
    {
        get => cChecksumType;
        set => cChecksumType = value;
    }

    protected override unsafe void ProcessRecord()
    {
        string[] input = astrPath ?? Array.Empty<string>();
        string location = Location;
        string[] paths = Array.ConvertAll(input, path => UserPath.ForEngine(this, path));
        StateHandle? handle = Engine.RunForState((callbacks, result) =>
            NativeMethods.CalculateChecksum(callbacks, location, paths, cChecksumType, bHidden, bSystem, result), input);
        if (handle != null)
        {
            WriteObject(new ChecksumData(handle));
        }
    }
}
