// The module's texts, taken from the engine's one table of the product's texts by
// number (quillet_message_text): each is asked for once and kept. The numbers are
// those of the engine's table.
using System;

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
    ReportFile = 50,
    ReportOrReplaceFile = 51,
    CannotCreateReport = 52,
    ReportTitle = 53,
    ReportMade = 54,
    ReportBefore = 55,
    ReportAfter = 56,
    ReportBytesAdded = 57,
    ReportBytesRemoved = 58,
    ReportBytesChanged = 59,
    ReportChangeKinds = 60,
    ReportCreationTime = 61,
    ReportLastWriteTime = 62,
    ReportKindFlip = 63,
    ReportMode = 64,
    ReportOwner = 65,
    ReportGroup = 66,
    ReportSecurity = 67,
    ReportDigest = 68,
    ReportSigner = 69,
    ReportTreemap = 70,
    ReportWhole = 71,
    ReportUnchanged = 72,
    ReportFilterText = 73,
    ReportShown = 74,
    ReportNoDifferences = 75,
    ReportShowAll = 76,
    ReportHost = 77,
    ReportFleet = 78,
    ReportDrift = 79,
}

internal static unsafe class Messages
{
    private static readonly string?[] s_aTexts = new string?[(int)MessageId.ReportDrift + 1];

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
