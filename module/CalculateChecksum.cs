// Calculate-Checksum: takes one snapshot of the given paths per input record; with
// -Reference it takes over the checksums of files that evidently did not change, with
// -Exclude it leaves out the entries the patterns name, with -Security it also records
// each entry's extended attributes (Linux) or owner, group and DACL (Windows) as a
// digest. -Path expands wildcards as
// Get-ChildItem does; -LiteralPath never does.
using System;
using System.Linq;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Calculate", "Checksum", DefaultParameterSetName = PathSet)]
[OutputType(typeof(ChecksumData))]
public sealed class CalculateChecksum : QuilletCmdlet
{
    private const string PathSet = "Path";
    private const string LiteralPathSet = "LiteralPath";

    private string[] astrPath = Array.Empty<string>();
    private string[] astrLiteralPath = Array.Empty<string>();
    private SwitchParameter bSystem;
    private SwitchParameter bHidden;
    private ChecksumType cChecksumType = ChecksumType.md5;
    private ChecksumData? pReference;
    private string[] astrExclude = Array.Empty<string>();
    private int nThrottleLimit;
    private SwitchParameter bSecurity;
    private SwitchParameter bOneFileSystem;
    private SwitchParameter bSkipUnreadable;

    [Parameter(ParameterSetName = PathSet, Position = 0, Mandatory = true, ValueFromPipeline = true, ValueFromRemainingArguments = true)]
    public string[] Path
    {
        get => astrPath;
        set => astrPath = value;
    }

    // Paths taken exactly as written; bound by property name, so the items of
    // Get-Item and Get-ChildItem bind through their PSPath.
    [Parameter(ParameterSetName = LiteralPathSet, Mandatory = true, ValueFromPipelineByPropertyName = true)]
    [Alias("PSPath")]
    public string[] LiteralPath
    {
        get => astrLiteralPath;
        set => astrLiteralPath = value;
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

    // An earlier snapshot whose checksums files that evidently did not change take over.
    [Parameter]
    [ValidateNotNull]
    public ChecksumData? Reference
    {
        get => pReference;
        set => pReference = value;
    }

    // Wildcard patterns of entries to leave out.
    [Parameter]
    public string[] Exclude
    {
        get => astrExclude;
        set => astrExclude = value;
    }

    // Worker threads that read and hash ahead; unset (0) lets the engine take one per
    // usable processor.
    [Parameter]
    [ValidateRange(1, int.MaxValue)]
    public int ThrottleLimit
    {
        get => nThrottleLimit;
        set => nThrottleLimit = value;
    }

    // Also records what costs further calls per entry: on Linux a digest of every
    // extended attribute the process can read (capabilities, ACLs, SELinux labels,
    // user attributes), on Windows the owner and group SIDs and a digest of the DACL.
    [Parameter]
    public SwitchParameter Security
    {
        get => bSecurity;
        set => bSecurity = value;
    }

    // The walk keeps to each root's file system: a mount point is recorded as a
    // directory with nothing below it.
    [Parameter]
    public SwitchParameter OneFileSystem
    {
        get => bOneFileSystem;
        set => bOneFileSystem = value;
    }

    // A missing root, a folder that cannot be listed and a file that cannot be read are
    // each reported and left out, and the snapshot of the rest is taken.
    [Parameter]
    public SwitchParameter SkipUnreadable
    {
        get => bSkipUnreadable;
        set => bSkipUnreadable = value;
    }

    protected override unsafe void ProcessRecord()
    {
        bool literal = ParameterSetName == LiteralPathSet;
        string[] input = (literal ? astrLiteralPath : astrPath) ?? Array.Empty<string>();
        string location = Location;
        string[] paths = literal
            ? Array.ConvertAll(input, path => UserPath.ForEngine(this, path))
            : input.SelectMany(path => UserPath.Expand(this, path)).ToArray();
        string[] exclude = Array.ConvertAll(astrExclude ?? Array.Empty<string>(), pattern => pattern ?? string.Empty);
        using EngineCall.Lease reference = pReference != null ? Engine.Hold(pReference) : default;
        if (pReference != null && !reference.IsHeld)
        {
            return;
        }
        IntPtr referenceSnapshot = ReferenceOfThisKind(reference);
        SnapshotHandle? handle = Engine.RunForSnapshot((callbacks, result) =>
            NativeMethods.CalculateChecksum(callbacks, location, paths, cChecksumType, bHidden, bSystem, referenceSnapshot,
                exclude, nThrottleLimit, ScanFlags, result), input);
        if (handle != null)
        {
            WriteObject(new ChecksumData(handle));
        }
    }

    private uint ScanFlags =>
        (bSecurity ? NativeMethods.ScanSecurity : 0) | (bOneFileSystem ? NativeMethods.ScanOneFileSystem : 0) | (bSkipUnreadable ? NativeMethods.ScanSkipUnreadable : 0);

    // The reference's snapshot when its kind is the scan's; otherwise a warning, and the
    // scan goes without it.
    private IntPtr ReferenceOfThisKind(EngineCall.Lease p_Reference)
    {
        if (!p_Reference.IsHeld)
        {
            return IntPtr.Zero;
        }
        SnapshotInfo info = SnapshotInfo.Of(p_Reference.Snapshot);
        if (info.Kind == (char)cChecksumType)
        {
            return p_Reference.Snapshot;
        }
        WriteWarning(Messages.Format(MessageId.ReferenceKindDiffers, info.KindName, cChecksumType));
        return IntPtr.Zero;
    }
}
