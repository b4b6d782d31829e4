// The module's texts, taken from the engine's one table of the product's texts by
// number (quillet_message_text): each is asked for once and kept. The numbers are
// those of the engine's table.
using System;
using System.Linq;

namespace Quillet;

internal enum MessageId
{
    ReferenceKindDiffers = 19,
    RootPathsDiffer = 20,
    KindsDiffer = 21,
    OneRootMore = 22,
    RootsMore = 23,
    OneRootFewer = 24,
    RootsFewer = 25,
    DataReleased = 26,
    InvalidArgument = 27,
    InternalError = 28,
    StoreFile = 29,
    StoreOrReplaceFile = 30,
    NotTransferredData = 32,
    NotTransferredRecord = 33,
    TooLargeToTransfer = 34,
    ViewKind = 35,
    ViewEntries = 36,
    ViewRoots = 37,
    ViewSize = 39,
    ViewChecksum = 40,
    ViewPath = 41,
    ViewFolder = 42,
    ViewChanges = 43,
    ViewMoved = 44,
    ViewNew = 45,
    ViewMissing = 46,
    ViewChanged = 47,
    ViewMovedFrom = 48,
    ViewMovedTo = 49,
    NoTransferredBytes = 50,
    ReportFile = 51,
    ReportOrReplaceFile = 52,
    CannotCreateReport = 53,
    ReportTitle = 54,
    ReportMade = 55,
    ReportBefore = 56,
    ReportAfter = 57,
    ReportBytesAdded = 58,
    ReportBytesRemoved = 59,
    ReportBytesChanged = 60,
    ReportChangeKinds = 61,
    ReportCreationTime = 62,
    ReportLastWriteTime = 63,
    ReportKindFlip = 64,
    ReportMode = 65,
    ReportOwner = 66,
    ReportGroup = 67,
    ReportSecurity = 68,
    ReportDigest = 69,
    ReportSigner = 70,
    ReportTreemap = 71,
    ReportWhole = 72,
    ReportUnchanged = 73,
    ReportFilterText = 74,
    ReportShown = 75,
    ReportNoDifferences = 76,
    ReportShowAll = 77,
    ReportHost = 78,
    ReportFleet = 79,
    ReportDrift = 80,
    MetadataDiffers = 81,
    SignatureInvalid = 82,
    NotSigned = 83,
    SignerNotAccepted = 84,
    NotSealed = 85,
    CertificateWithoutKey = 86,
    CertificateKeyUnsupported = 87,
    SigningFailed = 88,
    SignerNotFound = 89,
}

internal static unsafe class Messages
{
    private static readonly string?[] s_aTexts = new string?[(int)Enum.GetValues<MessageId>().Max() + 1];

    internal static string Text(MessageId p_Id)
    {
        string? text = s_aTexts[(int)p_Id];
        if (text == null)
        {
            char* units;
            int length;
            if (NativeMethods.quillet_message_text((int)p_Id, &units, &length) != NativeMethods.StatusOk)
            {
                throw new InvalidOperationException(p_Id.ToString());
            }
            text = new string(units, 0, length);
            s_aTexts[(int)p_Id] = text;
        }
        return text;
    }

    // The text with its {0}-style placeholders filled as an interpolated string would.
    internal static string Format(MessageId p_Id, params object[] p_aArguments)
    {
        return string.Format((IFormatProvider?)null, Text(p_Id), p_aArguments);
    }
}
