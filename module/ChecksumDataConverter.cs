// Revives a snapshot that was serialized (remoting, jobs, Export-Clixml) from the bytes
// of its checksum file that travel with it. It runs wherever the module is loaded:
// when the object is deserialized, or when a property bag made before the module was
// loaded is given to a command. The notes the bag carries beyond the snapshot's own
// properties (PSComputerName and the others remoting adds) stay on the revived handle.
using System;
using System.Management.Automation;

namespace Quillet;

public sealed class ChecksumDataConverter : PSTypeConverter
{
    private const string SerializedTypeName = "Deserialized.Quillet.ChecksumData";
    private const string BytesProperty = nameof(ChecksumData.ChecksumFile);
    private const uint ErrorInvalidData = 0xd;

    public override bool CanConvertFrom(PSObject sourceValue, Type destinationType)
    {
        return destinationType == typeof(ChecksumData) && IsTransferred(sourceValue);
    }

    // A travelled snapshot whose bytes went missing on the way (a CliXml edited by hand)
    // still becomes a handle, one that reports the missing data wherever it is used,
    // as damaged bytes do.
    public override object ConvertFrom(PSObject sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        if (!IsTransferred(sourceValue))
        {
            throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredData, sourceValue));
        }
        byte[]? bytes = BytesOf(sourceValue);
        ChecksumData data = bytes != null
            ? SnapshotBytes.Revive(bytes)
            : ChecksumData.Unreadable(Messages.Text(MessageId.NoTransferredBytes), ErrorInvalidData);
        PSObject revived = PSObject.AsPSObject(data);
        foreach (PSPropertyInfo property in sourceValue.Properties)
        {
            if (property is PSNoteProperty && revived.Properties[property.Name] == null)
            {
                revived.Properties.Add(new PSNoteProperty(property.Name, property.Value));
            }
        }
        return data;
    }

    public override bool CanConvertFrom(object sourceValue, Type destinationType) => false;

    public override object ConvertFrom(object sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredData, sourceValue));
    }

    public override bool CanConvertTo(object sourceValue, Type destinationType) => false;

    public override object ConvertTo(object sourceValue, Type destinationType, IFormatProvider formatProvider, bool ignoreCase)
    {
        throw new PSInvalidCastException(Messages.Format(MessageId.NotTransferredData, sourceValue));
    }

    private static bool IsTransferred(PSObject? p_Source) => p_Source != null && p_Source.TypeNames.Contains(SerializedTypeName);

    private static byte[]? BytesOf(PSObject p_Source)
    {
        object? value = p_Source.Properties[BytesProperty]?.Value;
        return (value is PSObject wrapped ? wrapped.BaseObject : value) as byte[];
    }
}
