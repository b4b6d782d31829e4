// Calculate-Checksum: takes one snapshot of the given paths per input record.
using System;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Calculate", "Checksum")]
[OutputType(typeof(ChecksumData))]
public sealed class CalculateChecksum : PSCmdlet
{
    private readonly EngineCall m_Engine;
    private string[] astrPath = Array.Empty<string>();
    private SwitchParameter bSystem;
    private SwitchParameter bHidden;
    private ChecksumType cChecksumType;

    public CalculateChecksum()
    {
        m_Engine = new EngineCall(this);
        cChecksumType = ChecksumType.md5;
    }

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
        string location = UserPath.Location(this);
        var paths = new string[input.Length];
        var lengths = new int[input.Length];
        for (int i = 0; i < input.Length; i++)
        {
            paths[i] = UserPath.ForEngine(this, input[i]);
            lengths[i] = paths[i].Length;
        }
        string joined = string.Concat(paths);
        var pointers = new IntPtr[paths.Length];
        StateHandle? handle = m_Engine.RunForState((callbacks, result) =>
        {
            fixed (char* pLocation = location)
            fixed (char* pJoined = joined)
            fixed (IntPtr* pPointers = pointers)
            fixed (int* pLengths = lengths)
            {
                char* next = pJoined;
                for (int i = 0; i < paths.Length; i++)
                {
                    pPointers[i] = (IntPtr)next;
                    next += lengths[i];
                }
                return NativeMethods.quillet_calculate_checksum(callbacks, pLocation, location.Length,
                    (char**)pPointers, pLengths, paths.Length, (ushort)cChecksumType, bHidden ? 1 : 0,
                    bSystem ? 1 : 0, result);
            }
        });
        if (handle == null)
        {
            return;
        }
        WriteObject(new ChecksumData(handle));
    }

    protected override void StopProcessing()
    {
        m_Engine.Stop();
    }
}
