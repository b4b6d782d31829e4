// Writes a change report: the page template (ChangeReport.html with ChangeReport.css
// and ChangeReport.js, kept in the assembly) with the report's data put in as one JSON
// block (deflated when it is large). The data is column by column, each difference a place in every column, the
// directories of the treemap a table of their own that the paths refer to, so a
// difference costs little more than its name and values.
using System;
using System.Collections.Generic;
using System.Buffers.Text;
using System.IO;
using System.IO.Compression;
using System.Reflection;
using System.Text;
using System.Text.Encodings.Web;
using System.Text.Json;
using System.Text.Unicode;

namespace Quillet;

internal sealed class SnapshotSide
{
    internal string Label = string.Empty;
    internal string[] Roots = Array.Empty<string>();
    internal string Kind = string.Empty;
    internal ulong Entries;
    internal string? Digest;
    internal string? Signer;
}

internal static class ChangeReportPage
{
    private const string DataMark = "/*DATA*/";

    private static readonly Lazy<(byte[] Head, byte[] Tail)> s_Template = new(LoadTemplate);

    // The texts of the page by the names the script uses.
    private static readonly (string Name, MessageId Id)[] s_aLabels =
    {
        ("title", MessageId.ReportTitle), ("made", MessageId.ReportMade), ("before", MessageId.ReportBefore),
        ("after", MessageId.ReportAfter), ("new", MessageId.ViewNew), ("missing", MessageId.ViewMissing),
        ("changed", MessageId.ViewChanged), ("moved", MessageId.ViewMoved), ("from", MessageId.ViewMovedFrom),
        ("to", MessageId.ViewMovedTo), ("bytesAdded", MessageId.ReportBytesAdded),
        ("bytesRemoved", MessageId.ReportBytesRemoved), ("bytesChanged", MessageId.ReportBytesChanged),
        ("changeKinds", MessageId.ReportChangeKinds), ("kind", MessageId.ViewKind), ("entries", MessageId.ViewEntries),
        ("roots", MessageId.ViewRoots), ("path", MessageId.ViewPath), ("folder", MessageId.ViewFolder),
        ("changes", MessageId.ViewChanges), ("size", MessageId.ViewSize), ("checksum", MessageId.ViewChecksum),
        ("time", MessageId.ReportLastWriteTime), ("digest", MessageId.ReportDigest), ("signer", MessageId.ReportSigner),
        ("treemap", MessageId.ReportTreemap), ("whole", MessageId.ReportWhole), ("unchanged", MessageId.ReportUnchanged),
        ("filterText", MessageId.ReportFilterText), ("shown", MessageId.ReportShown),
        ("none", MessageId.ReportNoDifferences), ("showAll", MessageId.ReportShowAll), ("host", MessageId.ReportHost),
        ("fleet", MessageId.ReportFleet), ("drift", MessageId.ReportDrift), ("mode", MessageId.ReportMode),
        ("owner", MessageId.ReportOwner), ("group", MessageId.ReportGroup),
    };

    // The German names of the kinds of change; a kind not named here shows as it is.
    private static readonly (string Name, MessageId Id)[] s_aChangeLabels =
    {
        ("Size", MessageId.ViewSize), ("Checksum", MessageId.ViewChecksum), ("CreationTime", MessageId.ReportCreationTime),
        ("LastWriteTime", MessageId.ReportLastWriteTime), ("Kind", MessageId.ReportKindFlip), ("Mode", MessageId.ReportMode),
        ("Owner", MessageId.ReportOwner), ("Group", MessageId.ReportGroup), ("Security", MessageId.ReportSecurity),
    };

    internal static void Write(Stream p_Output, string p_strTitle, DateTimeOffset p_Made, SnapshotSide[]? p_aSides,
        IReadOnlyList<ChangeRecord> p_Records, ChangeTree p_Tree)
    {
        (byte[] head, byte[] tail) = s_Template.Value;
        var options = new JsonWriterOptions { Encoder = JavaScriptEncoder.Create(UnicodeRanges.All), SkipValidation = true };
        using var data = new MemoryStream();
        using (var json = new Utf8JsonWriter(data, options))
        {
            WriteData(json, p_strTitle, p_Made, p_aSides, p_Records, p_Tree);
        }
        p_Output.Write(head);
        if (data.Length <= PlainLimit)
        {
            p_Output.Write(data.GetBuffer(), 0, (int)data.Length);
        }
        else
        {
            WritePacked(p_Output, data.GetBuffer().AsSpan(0, (int)data.Length));
        }
        p_Output.Write(tail);
    }

    // Data larger than this is packed: a browser reads a page's text far slower than
    // it inflates it, and the page is several times smaller.
    private const int PlainLimit = 1 << 20;

    // The data deflated and in base64, as the JSON string "deflate:<base64>", which the
    // page's script inflates with the browser's own DecompressionStream.
    private static void WritePacked(Stream p_Output, ReadOnlySpan<byte> p_Data)
    {
        using var packed = new MemoryStream(p_Data.Length / 4);
        using (var deflate = new DeflateStream(packed, CompressionLevel.Fastest, true))
        {
            deflate.Write(p_Data);
        }
        ReadOnlySpan<byte> bytes = packed.GetBuffer().AsSpan(0, (int)packed.Length);
        var text = new byte[Base64.GetMaxEncodedToUtf8Length(bytes.Length)];
        Base64.EncodeToUtf8(bytes, text, out _, out int written);
        p_Output.Write("\"deflate:"u8);
        p_Output.Write(text, 0, written);
        p_Output.Write("\""u8);
    }

    private static void WriteData(Utf8JsonWriter p_Json, string p_strTitle, DateTimeOffset p_Made, SnapshotSide[]? p_aSides,
        IReadOnlyList<ChangeRecord> p_Records, ChangeTree p_Tree)
    {
        p_Json.WriteStartObject();
        p_Json.WriteString("title", p_strTitle);
        p_Json.WriteString("made", p_Made.ToString("o", System.Globalization.CultureInfo.InvariantCulture));

        p_Json.WriteStartObject("labels");
        foreach ((string name, MessageId id) in s_aLabels)
        {
            p_Json.WriteString(name, Messages.Text(id));
        }
        p_Json.WriteEndObject();

        if (p_aSides != null)
        {
            p_Json.WriteStartArray("snapshots");
            foreach (SnapshotSide side in p_aSides)
            {
                p_Json.WriteStartObject();
                p_Json.WriteString("label", side.Label);
                p_Json.WriteString("kind", side.Kind);
                p_Json.WriteNumber("entries", side.Entries);
                p_Json.WriteStartArray("roots");
                foreach (string root in side.Roots)
                {
                    p_Json.WriteStringValue(root);
                }
                p_Json.WriteEndArray();
                if (side.Digest != null)
                {
                    p_Json.WriteString("digest", side.Digest);
                }
                if (side.Signer != null)
                {
                    p_Json.WriteString("signer", side.Signer);
                }
                p_Json.WriteEndObject();
            }
            p_Json.WriteEndArray();
        }

        // The kinds of change by bit, in the order they are first met.
        var changeBits = new Dictionary<string, int>(StringComparer.Ordinal);
        var changeNames = new List<string>();
        var changeMasks = new Dictionary<string, int>(StringComparer.Ordinal);
        int MaskOf(string p_strChanges)
        {
            if (p_strChanges.Length == 0)
            {
                return 0;
            }
            if (!changeMasks.TryGetValue(p_strChanges, out int mask))
            {
                foreach (string name in p_strChanges.Split(',', StringSplitOptions.TrimEntries | StringSplitOptions.RemoveEmptyEntries))
                {
                    if (!changeBits.TryGetValue(name, out int bit))
                    {
                        bit = changeNames.Count;
                        changeBits[name] = bit;
                        changeNames.Add(name);
                    }
                    mask |= 1 << Math.Min(bit, 30);
                }
                changeMasks[p_strChanges] = mask;
            }
            return mask;
        }
        var masks = new int[p_Records.Count];
        for (int i = 0; i < masks.Length; i++)
        {
            masks[i] = MaskOf(p_Records[i].Changes);
        }
        p_Json.WriteStartArray("changeNames");
        foreach (string name in changeNames)
        {
            p_Json.WriteStringValue(name);
        }
        p_Json.WriteEndArray();
        p_Json.WriteStartObject("changeLabels");
        foreach ((string name, MessageId id) in s_aChangeLabels)
        {
            p_Json.WriteString(name, Messages.Text(id));
        }
        p_Json.WriteEndObject();

        // Hosts by first appearance; none when no record names one.
        var hostIndex = new Dictionary<string, int>(StringComparer.OrdinalIgnoreCase);
        var hosts = new List<string>();
        var recordHosts = new int[p_Records.Count];
        for (int i = 0; i < p_Records.Count; i++)
        {
            string? host = p_Records[i].Host;
            if (host == null)
            {
                recordHosts[i] = -1;
                continue;
            }
            if (!hostIndex.TryGetValue(host, out int index))
            {
                index = hosts.Count;
                hostIndex[host] = index;
                hosts.Add(host);
            }
            recordHosts[i] = index;
        }
        p_Json.WriteStartArray("hosts");
        foreach (string host in hosts)
        {
            p_Json.WriteStringValue(host);
        }
        p_Json.WriteEndArray();

        // Where each record sits: its directory's node and its own name; a directory
        // that is a difference itself has a node, which points back at its record.
        var directories = new int[p_Records.Count];
        var nodeRecords = new Dictionary<int, int>();
        for (int i = 0; i < p_Records.Count; i++)
        {
            ChangeRecord record = p_Records[i];
            string? parent = ChangeTree.ParentOf(record.Path);
            directories[i] = parent == null ? 0 : p_Tree.Directory(parent);
            if (IsDirectory(record))
            {
                nodeRecords.TryAdd(p_Tree.Directory(record.Path), i);
            }
        }

        p_Json.WriteStartObject("tree");
        WriteColumn(p_Json, "p", p_Tree.Parents, (j, v) => j.WriteNumberValue(v));
        WriteColumn(p_Json, "n", p_Tree.Names, (j, v) => j.WriteStringValue(v));
        WriteColumn(p_Json, "u", p_Tree.Unchanged, (j, v) => j.WriteNumberValue(v));
        WriteColumn(p_Json, "b", p_Tree.Blocks, (j, v) => j.WriteNumberValue(v ? 1 : 0));
        p_Json.WriteStartArray("r");
        for (int node = 0; node < p_Tree.Count; node++)
        {
            p_Json.WriteNumberValue(nodeRecords.TryGetValue(node, out int record) ? record : -1);
        }
        p_Json.WriteEndArray();
        p_Json.WriteEndObject();

        // The partner of a moved record (same host), by index.
        var byPath = new Dictionary<(string, int), int>();
        for (int i = 0; i < p_Records.Count; i++)
        {
            if (p_Records[i].Type == '-' && p_Records[i].MovedTo != null)
            {
                byPath.TryAdd((p_Records[i].Path, recordHosts[i]), i);
            }
        }
        var partners = new int[p_Records.Count];
        Array.Fill(partners, -1);
        for (int i = 0; i < p_Records.Count; i++)
        {
            if (p_Records[i].Type == '+' && p_Records[i].MovedFrom is { } from && byPath.TryGetValue((from, recordHosts[i]), out int other))
            {
                partners[i] = other;
                partners[other] = i;
            }
        }

        p_Json.WriteStartObject("rows");
        WriteColumn(p_Json, "d", directories, (j, v) => j.WriteNumberValue(v));
        WriteRecords(p_Json, "n", p_Records, r => p_Json.WriteStringValue(ChangeTree.NameOf(r.Path)));
        var types = new StringBuilder(p_Records.Count);
        foreach (ChangeRecord record in p_Records)
        {
            types.Append(record.Type is '+' or '-' or '*' ? record.Type : '*');
        }
        p_Json.WriteString("t", types.ToString());
        WriteColumn(p_Json, "c", masks, (j, v) => j.WriteNumberValue(v));
        WriteRecords(p_Json, "os", p_Records, r => WriteSize(p_Json, r.OldSize));
        WriteRecords(p_Json, "ns", p_Records, r => WriteSize(p_Json, r.NewSize));
        WriteRecords(p_Json, "oh", p_Records, r => WriteHash(p_Json, r.OldHash));
        // A new hash equal to the old one is written as 1.
        WriteRecords(p_Json, "nh", p_Records, r =>
        {
            if (r.NewHash != null && r.NewHash == r.OldHash)
            {
                p_Json.WriteNumberValue(1);
            }
            else
            {
                WriteHash(p_Json, r.NewHash);
            }
        });
        WriteRecords(p_Json, "ot", p_Records, r => WriteTime(p_Json, r.OldLastWriteTime));
        WriteRecords(p_Json, "nt", p_Records, r => WriteTime(p_Json, r.NewLastWriteTime));
        WriteColumn(p_Json, "m", partners, (j, v) => j.WriteNumberValue(v));
        if (hosts.Count > 0)
        {
            WriteColumn(p_Json, "h", recordHosts, (j, v) => j.WriteNumberValue(v));
        }
        // The properties only some records have, as columns "x0", "x1", ... named in "x".
        var extras = new List<int>();
        for (int e = 0; e < ChangeRecord.ExtraNames.Length; e += 2)
        {
            foreach (ChangeRecord record in p_Records)
            {
                if (record.Extra[e] != null || record.Extra[e + 1] != null)
                {
                    extras.Add(e);
                    break;
                }
            }
        }
        p_Json.WriteStartArray("x");
        foreach (int e in extras)
        {
            p_Json.WriteStringValue(ChangeRecord.ExtraNames[e + 1][3..]);
        }
        p_Json.WriteEndArray();
        for (int k = 0; k < extras.Count; k++)
        {
            int e = extras[k];
            WriteRecords(p_Json, "xo" + k, p_Records, r => WriteHash(p_Json, r.Extra[e]));
            WriteRecords(p_Json, "xn" + k, p_Records, r => WriteHash(p_Json, r.Extra[e + 1]));
        }
        p_Json.WriteEndObject();
        p_Json.WriteEndObject();
    }

    // A difference that stands for a directory: it has no length on the side it exists.
    internal static bool IsDirectory(ChangeRecord p_Record)
    {
        return p_Record.Type switch
        {
            '+' => p_Record.NewSize == null,
            '-' => p_Record.OldSize == null,
            _ => p_Record.OldSize == null && p_Record.NewSize == null,
        };
    }

    private static void WriteColumn<T>(Utf8JsonWriter p_Json, string p_strName, IEnumerable<T> p_Values, Action<Utf8JsonWriter, T> p_Write)
    {
        p_Json.WriteStartArray(p_strName);
        foreach (T value in p_Values)
        {
            p_Write(p_Json, value);
        }
        p_Json.WriteEndArray();
    }

    private static void WriteRecords(Utf8JsonWriter p_Json, string p_strName, IReadOnlyList<ChangeRecord> p_Records, Action<ChangeRecord> p_Write)
    {
        p_Json.WriteStartArray(p_strName);
        for (int i = 0; i < p_Records.Count; i++)
        {
            p_Write(p_Records[i]);
        }
        p_Json.WriteEndArray();
    }

    private static void WriteSize(Utf8JsonWriter p_Json, ulong? p_Size)
    {
        if (p_Size is ulong size)
        {
            p_Json.WriteNumberValue(size);
        }
        else
        {
            p_Json.WriteNumberValue(-1);
        }
    }

    // A text value, or 0 for none.
    private static void WriteHash(Utf8JsonWriter p_Json, string? p_strValue)
    {
        if (p_strValue != null)
        {
            p_Json.WriteStringValue(p_strValue);
        }
        else
        {
            p_Json.WriteNumberValue(0);
        }
    }

    // Seconds since 1970 (UTC), or null.
    private static void WriteTime(Utf8JsonWriter p_Json, DateTime? p_Time)
    {
        if (p_Time is DateTime time)
        {
            DateTime utc = time.Kind == DateTimeKind.Local ? time.ToUniversalTime() : time;
            p_Json.WriteNumberValue((utc.Ticks - DateTime.UnixEpoch.Ticks) / TimeSpan.TicksPerSecond);
        }
        else
        {
            p_Json.WriteNullValue();
        }
    }

    private static (byte[] Head, byte[] Tail) LoadTemplate()
    {
        string page = Resource("ChangeReport.html")
            .Replace("/*STYLE*/", Resource("ChangeReport.css"), StringComparison.Ordinal)
            .Replace("/*SCRIPT*/", Resource("ChangeReport.js"), StringComparison.Ordinal);
        int mark = page.IndexOf(DataMark, StringComparison.Ordinal);
        return (Encoding.UTF8.GetBytes(page[..mark]), Encoding.UTF8.GetBytes(page[(mark + DataMark.Length)..]));
    }

    private static string Resource(string p_strName)
    {
        using Stream stream = Assembly.GetExecutingAssembly().GetManifestResourceStream(p_strName)
            ?? throw new InvalidOperationException(p_strName);
        using var reader = new StreamReader(stream, Encoding.UTF8);
        return reader.ReadToEnd();
    }
}
