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
    SignatureInvalid = 50,
    NotSigned = 51,
    SignerNotAccepted = 52,
    NotSealed = 53,
    CertificateWithoutKey = 54,
    CertificateKeyUnsupported = 55,
    SigningFailed = 56,
    SignerNotFound = 57,
}

internal static unsafe class Messages
{
    private static readonly string?[] s_aTexts = new string?[(int)MessageId.SignerNotFound + 1];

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
