// The error records of the module. Each carries the engine's error line unchanged as
// its message, an error id for its case, a category and the path it concerns as its
// target object, so scripts can use $?, -ErrorAction, -ErrorVariable and try/catch.
using System;
using System.IO;
using System.Management.Automation;

namespace Quillet;

internal static class EngineErrors
{
    // The engine's kinds (quillet_error_kind).
    private const int PathNotFound = 1;
    private const int ScanFailed = 2;
    private const int ChecksumFailed = 3;
    internal const int LoadFailed = 4;
    private const int StoreFailed = 5;
    private const int ChecksumIncomplete = 6;
    private const int OutOfMemory = 7;
    private const int InvalidPattern = 8;

    private const uint FileExists = 0x50;

    internal static ErrorRecord FromEngine(int p_lKind, uint p_ulCode, string p_strText, string? p_strTarget)
    {
        uint code = Win32Code(p_ulCode);
        (string id, ErrorCategory category) = p_lKind switch
        {
            PathNotFound => ("PathNotFound", ErrorCategory.ObjectNotFound),
            ScanFailed => ("ScanFailed", CategoryOf(code, ErrorCategory.ReadError)),
            ChecksumFailed => ("ChecksumFailed", ErrorCategory.ReadError),
            LoadFailed => ("LoadFailed", CategoryOf(code, ErrorCategory.ReadError)),
            StoreFailed when code == FileExists => ("StoreTargetExists", ErrorCategory.ResourceExists),
            StoreFailed => ("StoreFailed", CategoryOf(code, ErrorCategory.WriteError)),
            ChecksumIncomplete => ("ChecksumIncomplete", ErrorCategory.InvalidData),
            OutOfMemory => ("OutOfMemory", ErrorCategory.ResourceUnavailable),
            InvalidPattern => ("InvalidPattern", ErrorCategory.InvalidArgument),
            _ => ("EngineError", ErrorCategory.NotSpecified),
        };
        Exception exception = p_lKind switch
        {
            PathNotFound => new ItemNotFoundException(p_strText),
            ScanFailed or ChecksumFailed or LoadFailed or StoreFailed => new IOException(p_strText),
            ChecksumIncomplete => new InvalidDataException(p_strText),
            InvalidPattern => new WildcardPatternException(p_strText),
            _ => new InvalidOperationException(p_strText),
        };
        return new ErrorRecord(exception, id, category, p_strTarget);
    }

    // A checksum file that is not to be trusted, or a certificate that cannot sign one:
    // the error id is the text's name.
    internal static ErrorRecord Signature(MessageId p_Id, object? p_Target, params object[] p_aArguments)
    {
        ErrorCategory category = p_Id is MessageId.CertificateWithoutKey or MessageId.CertificateKeyUnsupported
            ? ErrorCategory.InvalidArgument
            : ErrorCategory.SecurityError;
        return new ErrorRecord(new System.Security.SecurityException(Messages.Format(p_Id, p_aArguments)), p_Id.ToString(), category, p_Target);
    }

    internal static ErrorRecord DataReleased(ChecksumData p_Data)
    {
        return new ErrorRecord(new InvalidOperationException(Messages.Text(MessageId.DataReleased)), "DataReleased", ErrorCategory.InvalidOperation, p_Data);
    }

    // What a user can cause: a NUL inside a path.
    internal static ErrorRecord InvalidArgument(object? p_Target)
    {
        return new ErrorRecord(new ArgumentException(Messages.Text(MessageId.InvalidArgument)), "InvalidArgument", ErrorCategory.InvalidArgument, p_Target);
    }

    internal static ErrorRecord Internal(int p_lStatus, object? p_Target)
    {
        return new ErrorRecord(new InvalidOperationException(Messages.Format(MessageId.InternalError, p_lStatus)),
            "InternalError", ErrorCategory.NotSpecified, p_Target);
    }

    // A status 0x8007xxxx carries its Win32 code in the low word.
    private static uint Win32Code(uint p_ulCode)
    {
        return (p_ulCode & 0xFFFF0000u) == 0x80070000u ? p_ulCode & 0xFFFFu : p_ulCode;
    }

    private static ErrorCategory CategoryOf(uint p_ulCode, ErrorCategory p_Otherwise)
    {
        return p_ulCode switch
        {
            0x2 or 0x3 => ErrorCategory.ObjectNotFound,
            0x5 => ErrorCategory.PermissionDenied,
            0xd => ErrorCategory.InvalidData,
            FileExists => ErrorCategory.ResourceExists,
            0x8 or 0xe or 0x70 => ErrorCategory.ResourceUnavailable,
            _ => p_Otherwise,
        };
    }
}
