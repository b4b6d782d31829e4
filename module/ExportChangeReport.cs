// Export-ChangeReport: writes one self-contained HTML page about a set of differences:
// a summary, a treemap of where they lie, a table of them and, for records of several
// hosts, a matrix of hosts by top-level directory. It compares -Data1 with -Data2
// itself (with moves, as Compare-Data does) and then draws the second snapshot's whole
// tree, or takes DifferenceItem records from the pipeline (arrays and single records,
// live or travelled, with PSComputerName for their host) and draws the changed paths.
// An existing file is never touched without -Force; the page is written under a
// temporary name beside it and renamed into place, so no half-written report is left.
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Management.Automation;

namespace Quillet;

[Cmdlet("Export", "ChangeReport", SupportsShouldProcess = true, DefaultParameterSetName = RecordsSet)]
[OutputType(typeof(FileInfo))]
public sealed class ExportChangeReport : QuilletCmdlet
{
    private const string RecordsSet = "Records";
    private const string DataSet = "Data";
    // The error code of a name that is taken (ERROR_FILE_EXISTS), as Store-Data reports it.
    private const int FileExists = 0x50;

    private PSObject? pInputObject;
    private ChecksumData pData1 = null!;
    private ChecksumData pData2 = null!;
    private string strPath = null!;
    private string? strTitle;
    private SwitchParameter bForce;
    private SwitchParameter bPassThru;
    private readonly List<ChangeRecord> m_Records = new();

    [Parameter(Mandatory = true, ValueFromPipeline = true, ParameterSetName = RecordsSet)]
    [AllowNull]
    public PSObject? InputObject
    {
        get => pInputObject;
        set => pInputObject = value;
    }

    [Parameter(Position = 0, Mandatory = true, ParameterSetName = DataSet)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data1
    {
        get => pData1;
        set => pData1 = value;
    }

    [Parameter(Position = 1, Mandatory = true, ParameterSetName = DataSet)]
    [ValidateNotNullOrEmpty]
    public ChecksumData Data2
    {
        get => pData2;
        set => pData2 = value;
    }

    [Parameter(Position = 0, Mandatory = true, ParameterSetName = RecordsSet)]
    [Parameter(Position = 2, Mandatory = true, ParameterSetName = DataSet)]
    [ValidateNotNullOrEmpty]
    public string Path
    {
        get => strPath;
        set => strPath = value;
    }

    /// <summary>The page's heading; "Änderungsbericht" when not given.</summary>
    [Parameter]
    [ValidateNotNullOrEmpty]
    public string? Title
    {
        get => strTitle;
        set => strTitle = value;
    }

    /// <summary>Replaces an existing file.</summary>
    [Parameter]
    public SwitchParameter Force
    {
        get => bForce;
        set => bForce = value;
    }

    /// <summary>Writes the report's FileInfo.</summary>
    [Parameter]
    public SwitchParameter PassThru
    {
        get => bPassThru;
        set => bPassThru = value;
    }

    protected override void ProcessRecord()
    {
        if (ParameterSetName == RecordsSet && pInputObject != null)
        {
            Take(pInputObject, null);
        }
    }

    protected override unsafe void EndProcessing()
    {
        SnapshotSide[]? sides = null;
        var tree = new ChangeTree();
        if (ParameterSetName == DataSet)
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
            DifferenceItem[]? differences = Engine.Compare(first.Snapshot, second.Snapshot);
            if (differences == null)
            {
                return;
            }
            CompareData.WarnOfWhatWasNotCompared(this, first.Snapshot, second.Snapshot, false);
            ChecksumItem[]? items = Engine.Collect<ChecksumItem>(callbacks => NativeMethods.quillet_get_items(callbacks, second.Snapshot));
            if (items == null)
            {
                return;
            }
            foreach (DifferenceItem difference in differences)
            {
                m_Records.Add(ChangeRecord.From(difference, null));
            }
            sides = new[] { Side(pData1, first.Snapshot, MessageId.ReportBefore), Side(pData2, second.Snapshot, MessageId.ReportAfter) };
            foreach (string root in sides[1].Roots)
            {
                tree.AddRoot(root);
            }
            var changed = new HashSet<string>(StringComparer.Ordinal);
            foreach (ChangeRecord record in m_Records)
            {
                string? parent = ChangeTree.ParentOf(record.Path);
                if (parent != null)
                {
                    tree.Directory(parent);
                }
                if (ChangeReportPage.IsDirectory(record))
                {
                    tree.Directory(record.Path);
                }
                changed.Add(record.Path);
            }
            tree.AddSnapshot(items, changed);
        }
        else if (ChangeTree.CommonDirectory(Paths()) is { } root)
        {
            tree.AddRoot(root);
        }
        Write(sides, tree);
    }

    // Takes one pipeline object: a record, or a collection of them (Compare-Data's
    // array, one that travelled), whose host stands for records that name none.
    private void Take(PSObject p_Object, string? p_strHost)
    {
        object value = p_Object.BaseObject;
        if (value is DifferenceItem item)
        {
            m_Records.Add(ChangeRecord.From(item, ChangeRecord.HostOf(p_Object) ?? p_strHost));
            return;
        }
        if (value is IEnumerable sequence and not string and not IDictionary)
        {
            string? host = ChangeRecord.HostOf(p_Object) ?? p_strHost;
            foreach (object? element in sequence)
            {
                if (element is DifferenceItem direct)
                {
                    m_Records.Add(ChangeRecord.From(direct, host));
                }
                else if (element != null)
                {
                    Take(PSObject.AsPSObject(element), host);
                }
            }
            return;
        }
        if (ChangeRecord.From(p_Object, p_strHost) is { } record)
        {
            m_Records.Add(record);
            return;
        }
        WriteError(new ErrorRecord(new ArgumentException(Messages.Format(MessageId.NotTransferredRecord, p_Object, typeof(DifferenceItem))),
            "NotADifference", ErrorCategory.InvalidArgument, p_Object));
    }

    private IEnumerable<string> Paths()
    {
        foreach (ChangeRecord record in m_Records)
        {
            yield return record.Path;
        }
    }

    private static SnapshotSide Side(ChecksumData p_Data, IntPtr p_pSnapshot, MessageId p_Label)
    {
        SnapshotInfo info = SnapshotInfo.Of(p_pSnapshot);
        PSObject data = PSObject.AsPSObject(p_Data);
        return new SnapshotSide
        {
            Label = Messages.Text(p_Label),
            Roots = SnapshotInfo.RootsOf(p_pSnapshot, info.RootCount),
            Kind = info.KindName,
            Entries = info.EntryCount,
            Digest = TextOf(data, "Digest"),
            Signer = TextOf(data, "Signer"),
        };
    }

    private static string? TextOf(PSObject p_Object, string p_strName)
    {
        object? value = p_Object.Properties[p_strName]?.Value;
        return value switch
        {
            null => null,
            byte[] bytes => Convert.ToHexStringLower(bytes),
            _ => value.ToString() is { Length: > 0 } text ? text : null,
        };
    }

    // Writes the page under a temporary name beside the target, then renames it into
    // place: over an existing file only with -Force.
    private void Write(SnapshotSide[]? p_aSides, ChangeTree p_Tree)
    {
        string full = System.IO.Path.GetFullPath(UserPath.ForEngine(this, strPath), Location);
        if (!ShouldProcess(full, Messages.Text(bForce ? MessageId.ReportOrReplaceFile : MessageId.ReportFile)))
        {
            return;
        }
        if (!bForce && (File.Exists(full) || Directory.Exists(full)))
        {
            WriteError(Refused(FileExists, full, null));
            return;
        }
        string directory = System.IO.Path.GetDirectoryName(full) ?? Location;
        string temporary = System.IO.Path.Combine(directory, "." + System.IO.Path.GetFileName(full) + "." + Guid.NewGuid().ToString("N")[..8] + ".tmp");
        try
        {
            using (var stream = new FileStream(temporary, FileMode.CreateNew, FileAccess.Write, FileShare.None, 1 << 16))
            {
                ChangeReportPage.Write(stream, strTitle ?? Messages.Text(MessageId.ReportTitle), DateTimeOffset.Now, p_aSides, m_Records, p_Tree);
            }
            File.Move(temporary, full, bForce);
        }
        catch (Exception e) when (e is IOException or UnauthorizedAccessException)
        {
            TryDelete(temporary);
            int code = e is UnauthorizedAccessException ? 5 : (e.HResult & unchecked((int)0xFFFF0000)) == unchecked((int)0x80070000) ? e.HResult & 0xFFFF : e.HResult;
            // A name taken between the check and the rename is refused like one taken before.
            if (!bForce && File.Exists(full) && code != 5)
            {
                code = FileExists;
            }
            WriteError(Refused(code, full, e));
            return;
        }
        catch
        {
            TryDelete(temporary);
            throw;
        }
        if (bPassThru)
        {
            WriteObject(new FileInfo(full));
        }
    }

    private static ErrorRecord Refused(int p_lCode, string p_strTarget, Exception? p_Inner)
    {
        string text = Messages.Format(MessageId.CannotCreateReport, p_lCode);
        (string id, ErrorCategory category) = p_lCode switch
        {
            FileExists => ("StoreTargetExists", ErrorCategory.ResourceExists),
            5 => ("StoreFailed", ErrorCategory.PermissionDenied),
            2 or 3 => ("StoreFailed", ErrorCategory.ObjectNotFound),
            _ => ("StoreFailed", ErrorCategory.WriteError),
        };
        return new ErrorRecord(new IOException(text, p_Inner), id, category, p_strTarget);
    }

    private static void TryDelete(string p_strPath)
    {
        try
        {
            File.Delete(p_strPath);
        }
        catch (Exception e) when (e is IOException or UnauthorizedAccessException)
        {
        }
    }
}
