// Revives the records of Get-Items and Compare-Data that were serialized (remoting,
// jobs, Export-Clixml) from the fields that travel with them, so that Print-Items and
// Print-Differences take them and their friendly properties are computed again.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Management.Automation;

namespace Quillet;

public sealed class RecordConverter : PSTypeConverter
{
    private const string ItemTypeName = "Deserialized.Quillet.ChecksumItem";
    private const string DifferenceTypeName = "Deserialized.Quillet.DifferenceItem";

    public override bool CanConvertFrom(PSObject sourceValue, Type destinationType)
    {
        return sourceValue != null &&
            ((destinationType == typeof(ChecksumItem) && sourceValue.TypeNames.Contains(ItemTypeName)) ||
             (destinationType == typeof(DifferenceItem) && sourceValue.TypeNames.Contains(DifferenceTypeName)));
    }

    public override object ConvertFrom(PSObject sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        if (!CanConvertFrom(sourceValue, destinationType))
        {
            throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredRecord, sourceValue, destinationType));
        }
        if (destinationType == typeof(ChecksumItem))
        {
            return new ChecksumItem
            {
                Path = Field<string>(sourceValue, nameof(ChecksumItem.Path)),
                Size = Field<ulong>(sourceValue, nameof(ChecksumItem.Size)),
                ChecksumType = Field<char>(sourceValue, nameof(ChecksumItem.ChecksumType)),
                TimeCreated = Field<ulong>(sourceValue, nameof(ChecksumItem.TimeCreated)),
                TimeModified = Field<ulong>(sourceValue, nameof(ChecksumItem.TimeModified)),
                Checksum = Words(sourceValue.Properties[nameof(ChecksumItem.Checksum)]?.Value),
                Metadata = Field<ItemMetadata>(sourceValue, nameof(ChecksumItem.Metadata)),
                Mode = Field<uint>(sourceValue, nameof(ChecksumItem.Mode)),
                Uid = Field<uint>(sourceValue, nameof(ChecksumItem.Uid)),
                Gid = Field<uint>(sourceValue, nameof(ChecksumItem.Gid)),
                Inode = Field<ulong>(sourceValue, nameof(ChecksumItem.Inode)),
                Device = Field<ulong>(sourceValue, nameof(ChecksumItem.Device)),
                LinkCount = Field<ulong>(sourceValue, nameof(ChecksumItem.LinkCount)),
                TimeChanged = Field<ulong>(sourceValue, nameof(ChecksumItem.TimeChanged)),
                Security = Field<byte[]>(sourceValue, nameof(ChecksumItem.Security)),
                OwnerSid = Field<string>(sourceValue, nameof(ChecksumItem.OwnerSid)),
                GroupSid = Field<string>(sourceValue, nameof(ChecksumItem.GroupSid)),
            };
        }
        return new DifferenceItem
        {
            Path = Field<string>(sourceValue, nameof(DifferenceItem.Path)),
            Type = Field<char>(sourceValue, nameof(DifferenceItem.Type)),
            Changes = Field<DifferenceChanges>(sourceValue, nameof(DifferenceItem.Changes)),
            MovedFrom = Field<string>(sourceValue, nameof(DifferenceItem.MovedFrom)),
            MovedTo = Field<string>(sourceValue, nameof(DifferenceItem.MovedTo)),
            OldSize = Field<ulong?>(sourceValue, nameof(DifferenceItem.OldSize)),
            NewSize = Field<ulong?>(sourceValue, nameof(DifferenceItem.NewSize)),
            OldHash = Field<string>(sourceValue, nameof(DifferenceItem.OldHash)),
            NewHash = Field<string>(sourceValue, nameof(DifferenceItem.NewHash)),
            OldLastWriteTime = Field<DateTime?>(sourceValue, nameof(DifferenceItem.OldLastWriteTime)),
            NewLastWriteTime = Field<DateTime?>(sourceValue, nameof(DifferenceItem.NewLastWriteTime)),
            OldMode = Field<string>(sourceValue, nameof(DifferenceItem.OldMode)),
            NewMode = Field<string>(sourceValue, nameof(DifferenceItem.NewMode)),
            OldOwner = Field<string>(sourceValue, nameof(DifferenceItem.OldOwner)),
            NewOwner = Field<string>(sourceValue, nameof(DifferenceItem.NewOwner)),
            OldGroup = Field<string>(sourceValue, nameof(DifferenceItem.OldGroup)),
            NewGroup = Field<string>(sourceValue, nameof(DifferenceItem.NewGroup)),
            OldUid = Field<uint?>(sourceValue, nameof(DifferenceItem.OldUid)),
            NewUid = Field<uint?>(sourceValue, nameof(DifferenceItem.NewUid)),
            OldGid = Field<uint?>(sourceValue, nameof(DifferenceItem.OldGid)),
            NewGid = Field<uint?>(sourceValue, nameof(DifferenceItem.NewGid)),
            OldSecurity = Field<string>(sourceValue, nameof(DifferenceItem.OldSecurity)),
            NewSecurity = Field<string>(sourceValue, nameof(DifferenceItem.NewSecurity)),
            OldInode = Field<ulong?>(sourceValue, nameof(DifferenceItem.OldInode)),
            NewInode = Field<ulong?>(sourceValue, nameof(DifferenceItem.NewInode)),
            OldDevice = Field<ulong?>(sourceValue, nameof(DifferenceItem.OldDevice)),
            NewDevice = Field<ulong?>(sourceValue, nameof(DifferenceItem.NewDevice)),
            OldLinkCount = Field<ulong?>(sourceValue, nameof(DifferenceItem.OldLinkCount)),
            NewLinkCount = Field<ulong?>(sourceValue, nameof(DifferenceItem.NewLinkCount)),
            OldChangeTime = Field<DateTime?>(sourceValue, nameof(DifferenceItem.OldChangeTime)),
            NewChangeTime = Field<DateTime?>(sourceValue, nameof(DifferenceItem.NewChangeTime)),
        };
    }

    public override bool CanConvertFrom(object sourceValue, Type destinationType) => false;

    public override object ConvertFrom(object sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredRecord, sourceValue, destinationType));
    }

    public override bool CanConvertTo(object sourceValue, Type destinationType) => false;

    public override object ConvertTo(object sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredRecord, sourceValue, destinationType));
    }

    // A missing or null field keeps its default.
    private static T? Field<T>(PSObject p_Source, string p_strName)
    {
        object? value = p_Source.Properties[p_strName]?.Value;
        return value == null ? default : LanguagePrimitives.ConvertTo<T>(value);
    }

    // The checksum words arrive as a list; null stays null (no checksum).
    private static uint[]? Words(object? p_Value)
    {
        if (p_Value is PSObject wrapped)
        {
            p_Value = wrapped.BaseObject;
        }
        if (p_Value is null)
        {
            return null;
        }
        if (p_Value is uint[] words)
        {
            return words;
        }
        var list = new List<uint>();
        foreach (object? word in p_Value as IEnumerable ?? new[] { p_Value })
        {
            list.Add(LanguagePrimitives.ConvertTo<uint>(word));
        }
        return list.ToArray();
    }
}
