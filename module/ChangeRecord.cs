// One difference as the change report takes it, read from a DifferenceItem of this
// module or from one that travelled (remoting, jobs, Export-Clixml) and arrives as a
// property bag, with the name of the host it came from when it carries PSComputerName.
// Properties that only some versions of the records have (mode, owner and group) are
// read by name wherever they exist and stay null elsewhere.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Management.Automation;
using System.Reflection;

namespace Quillet;

internal sealed class ChangeRecord
{
    internal string Path = string.Empty;
    internal char Type;
    // The names of what changed, as the flags' text ("Size, Checksum"); empty for none.
    internal string Changes = string.Empty;
    internal string? MovedFrom;
    internal string? MovedTo;
    internal ulong? OldSize;
    internal ulong? NewSize;
    internal string? OldHash;
    internal string? NewHash;
    internal DateTime? OldLastWriteTime;
    internal DateTime? NewLastWriteTime;
    internal string?[] Extra = new string?[ExtraNames.Length];
    internal string? Host;

    // Old and new values of the properties that later records may bring, in pairs.
    internal static readonly string[] ExtraNames = { "OldMode", "NewMode", "OldOwner", "NewOwner", "OldGroup", "NewGroup" };

    private static readonly Func<object, object?>?[] s_aExtraGetters = Getters(typeof(DifferenceItem), ExtraNames);
    private static readonly Dictionary<int, string> s_ChangeTexts = new();

    internal static ChangeRecord From(DifferenceItem p_Item, string? p_strHost)
    {
        var record = new ChangeRecord
        {
            Path = p_Item.Path ?? string.Empty,
            Type = p_Item.Type,
            Changes = ChangeText(p_Item.Changes),
            MovedFrom = p_Item.MovedFrom,
            MovedTo = p_Item.MovedTo,
            OldSize = p_Item.OldSize,
            NewSize = p_Item.NewSize,
            OldHash = p_Item.OldHash,
            NewHash = p_Item.NewHash,
            OldLastWriteTime = p_Item.OldLastWriteTime,
            NewLastWriteTime = p_Item.NewLastWriteTime,
            Host = p_strHost,
        };
        for (int i = 0; i < ExtraNames.Length; i++)
        {
            if (s_aExtraGetters[i] is { } getter)
            {
                record.Extra[i] = Text(getter(p_Item));
            }
        }
        return record;
    }

    // A record as a property bag: a deserialized DifferenceItem, or any object with its
    // property names. Null when it has no Path and no Type, which is no difference.
    internal static ChangeRecord? From(PSObject p_Object, string? p_strHost)
    {
        string? path = Text(Value(p_Object, "Path"));
        string? type = Text(Value(p_Object, "Type"));
        if (path == null || string.IsNullOrEmpty(type))
        {
            return null;
        }
        var record = new ChangeRecord
        {
            Path = path,
            Type = type[0],
            Changes = Value(p_Object, "Changes") is { } changes && Text(changes) is { } text && text != "None" && text != "0" ? text : string.Empty,
            MovedFrom = Text(Value(p_Object, "MovedFrom")),
            MovedTo = Text(Value(p_Object, "MovedTo")),
            OldSize = Size(Value(p_Object, "OldSize")),
            NewSize = Size(Value(p_Object, "NewSize")),
            OldHash = Text(Value(p_Object, "OldHash")),
            NewHash = Text(Value(p_Object, "NewHash")),
            OldLastWriteTime = Time(Value(p_Object, "OldLastWriteTime")),
            NewLastWriteTime = Time(Value(p_Object, "NewLastWriteTime")),
            Host = Text(Value(p_Object, "PSComputerName")) ?? p_strHost,
        };
        for (int i = 0; i < ExtraNames.Length; i++)
        {
            record.Extra[i] = Text(Value(p_Object, ExtraNames[i]));
        }
        return record;
    }

    // The host a record or a collection of records names, or null.
    internal static string? HostOf(PSObject p_Object)
    {
        return Text(Value(p_Object, "PSComputerName"));
    }

    private static string ChangeText(DifferenceChanges p_Changes)
    {
        int key = (int)p_Changes;
        if (!s_ChangeTexts.TryGetValue(key, out string? text))
        {
            text = p_Changes == DifferenceChanges.None ? string.Empty : p_Changes.ToString();
            s_ChangeTexts[key] = text;
        }
        return text;
    }

    private static object? Value(PSObject p_Object, string p_strName)
    {
        object? value = p_Object.Properties[p_strName]?.Value;
        return value is PSObject wrapped ? wrapped.BaseObject : value;
    }

    private static string? Text(object? p_Value)
    {
        return p_Value switch
        {
            null => null,
            string text => text.Length == 0 ? null : text,
            IFormattable formattable => formattable.ToString(null, CultureInfo.InvariantCulture),
            _ => p_Value.ToString(),
        };
    }

    private static ulong? Size(object? p_Value)
    {
        if (p_Value == null)
        {
            return null;
        }
        try
        {
            return LanguagePrimitives.ConvertTo<ulong>(p_Value);
        }
        catch (PSInvalidCastException)
        {
            return null;
        }
    }

    private static DateTime? Time(object? p_Value)
    {
        return p_Value switch
        {
            null => null,
            DateTime time => time,
            DateTimeOffset offset => offset.UtcDateTime,
            string text when DateTime.TryParse(text, CultureInfo.InvariantCulture, DateTimeStyles.RoundtripKind, out DateTime parsed) => parsed,
            _ => null,
        };
    }

    // Readers of the named fields or properties of a type, null where it has none.
    private static Func<object, object?>?[] Getters(Type p_Type, string[] p_aNames)
    {
        var getters = new Func<object, object?>?[p_aNames.Length];
        for (int i = 0; i < p_aNames.Length; i++)
        {
            if (p_Type.GetField(p_aNames[i], BindingFlags.Public | BindingFlags.Instance) is { } field)
            {
                getters[i] = field.GetValue;
            }
            else if (p_Type.GetProperty(p_aNames[i], BindingFlags.Public | BindingFlags.Instance) is { } property)
            {
                getters[i] = property.GetValue;
            }
        }
        return getters;
    }
}
