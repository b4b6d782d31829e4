// A snapshot as the bytes of its checksum file and back: how a snapshot crosses from
// one process to another. The bytes are made straight into the one managed array that
// travels, sized first; bytes that arrive go through Load-Data's reader with all its
// checks, and its error line is kept when they are damaged.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Quillet;

internal static unsafe class SnapshotBytes
{
    // Null for a released handle.
    internal static byte[]? Of(ChecksumData p_Data)
    {
        IntPtr snapshot = p_Data.Borrow();
        if (snapshot == IntPtr.Zero)
        {
            return null;
        }
        try
        {
            ulong size;
            SnapshotInfo.Check(NativeMethods.quillet_snapshot_to_bytes(snapshot, null, 0, &size));
            if (size > (ulong)Array.MaxLength)
            {
                throw new InvalidOperationException(Messages.Format(MessageId.TooLargeToTransfer, size));
            }
            byte[] bytes = GC.AllocateUninitializedArray<byte>((int)size);
            fixed (byte* pBytes = bytes)
            {
                SnapshotInfo.Check(NativeMethods.quillet_snapshot_to_bytes(snapshot, pBytes, size, &size));
            }
            return bytes;
        }
        finally
        {
            p_Data.Return();
        }
    }

    // A live snapshot of the bytes, or one that reports why they could not be read.
    internal static ChecksumData Revive(byte[] p_abBytes)
    {
        var failure = new Failure();
        GCHandle context = GCHandle.Alloc(failure);
        IntPtr result = IntPtr.Zero;
        int status;
        try
        {
            var callbacks = new NativeMethods.Callbacks
            {
                Context = GCHandle.ToIntPtr(context),
                Error = &OnError,
            };
            fixed (byte* pBytes = p_abBytes)
            {
                status = NativeMethods.quillet_snapshot_from_bytes(&callbacks, pBytes, (ulong)p_abBytes.Length, &result);
            }
        }
        finally
        {
            context.Free();
        }
        SnapshotHandle? handle = SnapshotHandle.Adopt(result);
        if (handle != null && status == NativeMethods.StatusOk)
        {
            // A signed snapshot is checked again where it arrives, as Load-Data checks it.
            SnapshotOrigin origin = SnapshotSignature.Read(handle.DangerousGetHandle());
            if (!origin.Signed || origin.SignatureHolds)
            {
                return new ChecksumData(handle, origin);
            }
            handle.Dispose();
            return ChecksumData.WithBadSignature();
        }
        handle?.Dispose();
        return ChecksumData.Unreadable(failure.Line ?? Messages.Format(MessageId.InternalError, status), failure.Code);
    }

    private sealed class Failure
    {
        internal string? Line;
        internal uint Code;
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnError(IntPtr p_pContext, char* p_pText, int p_nLength, int p_lKind, uint p_ulCode,
        char* p_pTarget, int p_nTargetLength)
    {
        try
        {
            var failure = (Failure)GCHandle.FromIntPtr(p_pContext).Target!;
            failure.Line ??= EngineCall.Text(p_pText, p_nLength);
            failure.Code = p_ulCode;
            return 0;
        }
        catch
        {
            return 1;
        }
    }
}
