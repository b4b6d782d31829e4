// The bridge between one cmdlet and the engine's callbacks. The callbacks are
// unmanaged entry points that find this object through a GCHandle in the context
// pointer. No exception may cross back into native code: a callback catches it,
// keeps it and answers "stop"; Run rethrows it once the engine has unwound. This is
// how a downstream `Select-Object -First n`, Ctrl+C, a failing consumer or
// `-ErrorAction Stop` end a scan or a walk at once.
//
// Every error line of the engine becomes an error record of the cmdlet (EngineErrors).
// Progress goes through a ProgressThrottle: a scan reports every entry, far more than
// a console can show, and each host call costs real time.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Management.Automation;
using System.Runtime.CompilerServices;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Quillet;

internal unsafe delegate int NativeOperation(NativeMethods.Callbacks* p_pCallbacks);
internal unsafe delegate int SnapshotOperation(NativeMethods.Callbacks* p_pCallbacks, IntPtr* p_pResult);

internal sealed unsafe class EngineCall
{
    private readonly PSCmdlet m_Cmdlet;
    private readonly ProgressThrottle m_Progress;
    private volatile bool m_bStopping;
    private Exception? m_Pending;
    private IList? m_Records;
    private bool m_bWriteRecords;

    internal EngineCall(PSCmdlet p_Cmdlet)
    {
        m_Cmdlet = p_Cmdlet;
        m_Progress = new ProgressThrottle(p_Cmdlet);
    }

    // A snapshot held for the length of a using block; IsHeld is false when the handle
    // was already released, or holds a snapshot that could not be read back after it
    // travelled, which has then been reported.
    internal readonly struct Lease : IDisposable
    {
        private readonly ChecksumData? m_Data;

        internal Lease(ChecksumData? p_Data, IntPtr p_pSnapshot)
        {
            m_Data = p_Data;
            Snapshot = p_pSnapshot;
        }

        internal IntPtr Snapshot { get; }
        internal bool IsHeld => Snapshot != IntPtr.Zero;

        public void Dispose()
        {
            if (IsHeld)
            {
                m_Data!.Return();
            }
        }
    }

    // Called by StopProcessing on another thread; the engine polls it.
    internal void Stop()
    {
        m_bStopping = true;
    }

    internal Lease Hold(ChecksumData p_Data)
    {
        IntPtr snapshot = p_Data.Borrow();
        if (snapshot == IntPtr.Zero)
        {
            m_Cmdlet.WriteError(p_Data.SignatureError is MessageId signature
                ? EngineErrors.Signature(signature, null)
                : p_Data.LoadError is string line
                ? EngineErrors.FromEngine(EngineErrors.LoadFailed, p_Data.LoadErrorCode, line, null)
                : EngineErrors.DataReleased(p_Data));
            return default;
        }
        return new Lease(p_Data, snapshot);
    }

    // Runs one engine operation with this object's callbacks. Rethrows what a callback
    // caught; turns a stop by the user into PipelineStoppedException; reports statuses
    // the engine does not report itself, about p_Target. Returns the engine's status.
    internal int Run(NativeOperation p_Operation, object? p_Target = null)
    {
        m_Pending = null;
        GCHandle self = GCHandle.Alloc(this);
        int status;
        try
        {
            var callbacks = new NativeMethods.Callbacks
            {
                Context = GCHandle.ToIntPtr(self),
                Progress = &OnProgress,
                OutputString = &OnOutputString,
                OutputItem = &OnOutputItem,
                StopRequested = &OnStopRequested,
                Error = &OnError,
            };
            status = p_Operation(&callbacks);
            if (m_Pending == null && status == NativeMethods.StatusOk)
            {
                m_Progress.Flush();
            }
        }
        finally
        {
            m_Progress.Complete();
            self.Free();
        }

        Exception? pending = m_Pending;
        m_Pending = null;
        if (pending != null)
        {
            ExceptionDispatchInfo.Capture(pending).Throw();
        }
        if (status == NativeMethods.StatusStopped)
        {
            throw new PipelineStoppedException();
        }
        if (status == NativeMethods.StatusInvalidArgument)
        {
            m_Cmdlet.WriteError(EngineErrors.InvalidArgument(p_Target));
        }
        else if (status < 0 && status != NativeMethods.StatusFailed && status != NativeMethods.StatusOutOfMemory)
        {
            m_Cmdlet.WriteError(EngineErrors.Internal(status, p_Target));
        }
        return status;
    }

    // Runs an operation that makes a snapshot. The snapshot is owned at once, so it is
    // freed whatever happens; null when the operation failed or was stopped.
    internal SnapshotHandle? RunForSnapshot(SnapshotOperation p_Operation, object? p_Target)
    {
        IntPtr result = IntPtr.Zero;
        int status;
        try
        {
            status = Run(callbacks =>
            {
                IntPtr snapshot = IntPtr.Zero;
                int rc = p_Operation(callbacks, &snapshot);
                result = snapshot;
                return rc;
            }, p_Target);
        }
        catch
        {
            SnapshotHandle.Adopt(result)?.Dispose();
            throw;
        }
        SnapshotHandle? handle = SnapshotHandle.Adopt(result);
        if (handle != null && status != NativeMethods.StatusOk)
        {
            handle.Dispose();
            return null;
        }
        return handle;
    }

    // Runs an operation on a snapshot; a released handle is reported and the operation
    // does not run. False when it did not run or did not succeed.
    internal bool RunOn(ChecksumData p_Data, Func<IntPtr, NativeOperation> p_Operation, object? p_Target = null)
    {
        using Lease lease = Hold(p_Data);
        return lease.IsHeld && Run(p_Operation(lease.Snapshot), p_Target) == NativeMethods.StatusOk;
    }

    // Runs an operation and returns the records it wrote, in order; null when it failed.
    internal T[]? Collect<T>(NativeOperation p_Operation)
    {
        var records = new List<T>();
        m_Records = records;
        try
        {
            return Run(p_Operation) == NativeMethods.StatusOk ? records.ToArray() : null;
        }
        finally
        {
            m_Records = null;
        }
    }

    // The differences of the second snapshot against the first, moves found, as
    // Compare-Data writes them; null when the comparison failed. With p_bIdentity the
    // records also report inode, link count and change time.
    internal DifferenceItem[]? Compare(IntPtr p_pFirst, IntPtr p_pSecond, bool p_bIdentity = false)
    {
        uint flags = NativeMethods.CompareMoves | (p_bIdentity ? NativeMethods.CompareIdentity : 0);
        DifferenceIdentity = p_bIdentity;
        return Collect<DifferenceItem>(callbacks =>
        {
            NativeMethods.DifferenceCallbacks outputs = DifferenceOutputs;
            return NativeMethods.quillet_compare_data(callbacks, &outputs, p_pFirst, p_pSecond, flags);
        });
    }

    // Runs an operation and writes each record it makes to the pipeline as it comes, so
    // a downstream command sees them one at a time; false when it failed.
    internal bool Stream(NativeOperation p_Operation)
    {
        m_bWriteRecords = true;
        try
        {
            return Run(p_Operation) == NativeMethods.StatusOk;
        }
        finally
        {
            m_bWriteRecords = false;
        }
    }

    private static EngineCall From(IntPtr p_pContext)
    {
        return (EngineCall)GCHandle.FromIntPtr(p_pContext).Target!;
    }

    private int Fail(Exception p_Exception)
    {
        m_Pending ??= p_Exception;
        return 1;
    }

    private void Add(object p_Record)
    {
        if (m_bWriteRecords)
        {
            m_Cmdlet.WriteObject(p_Record);
            return;
        }
        (m_Records ?? throw new InvalidOperationException("no records are being collected")).Add(p_Record);
    }

    // Runs a callback's whole work, including the strings and records it builds from
    // the engine's data: an exception of any of it is kept, never thrown back.
    private static int Guard(IntPtr p_pContext, Action<EngineCall> p_Action)
    {
        EngineCall? call = null;
        try
        {
            call = From(p_pContext);
            if (call.m_Pending != null)
            {
                return 1;
            }
            p_Action(call);
            return 0;
        }
        catch (Exception e)
        {
            return call?.Fail(e) ?? 1;
        }
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnError(IntPtr p_pContext, char* p_pText, int p_nLength, int p_lKind, uint p_ulCode,
        char* p_pTarget, int p_nTargetLength)
    {
        return Guard(p_pContext, call => call.m_Cmdlet.WriteError(EngineErrors.FromEngine(p_lKind, p_ulCode,
            Text(p_pText, p_nLength), p_nTargetLength > 0 ? Text(p_pTarget, p_nTargetLength) : null)));
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnProgress(IntPtr p_pContext, ulong p_ullSourceId, int p_lActivityId, char* p_pActivity,
        int p_nActivityLength, char* p_pStatus, int p_nStatusLength)
    {
        try
        {
            EngineCall call = From(p_pContext);
            if (call.m_Pending != null)
            {
                return 1;
            }
            try
            {
                call.m_Progress.Report((long)p_ullSourceId, p_lActivityId,
                    new ReadOnlySpan<char>(p_pActivity, Math.Max(p_nActivityLength, 0)),
                    new ReadOnlySpan<char>(p_pStatus, Math.Max(p_nStatusLength, 0)));
                return 0;
            }
            catch (Exception e)
            {
                return call.Fail(e);
            }
        }
        catch
        {
            return 1;
        }
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnOutputString(IntPtr p_pContext, char* p_pText, int p_nLength)
    {
        return Guard(p_pContext, call => call.m_Cmdlet.WriteObject(Text(p_pText, p_nLength)));
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnOutputItem(IntPtr p_pContext, NativeMethods.Item* p_pItem)
    {
        return Guard(p_pContext, call => call.Add(p_pItem != null ? ToRecord(p_pItem) : throw new InvalidOperationException("no record")));
    }

    // The outputs of quillet_compare_data: the records as they come, then the
    // moves, which link two of those records by their index.
    internal static NativeMethods.DifferenceCallbacks DifferenceOutputs => new()
    {
        Difference = &OnDifference,
        Moved = &OnMoved,
    };

    // Whether the records of quillet_compare_data carry inode, device, link count and
    // change time (Compare-Data -Identity).
    internal bool DifferenceIdentity { get; set; }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnDifference(IntPtr p_pContext, NativeMethods.Difference* p_pDifference)
    {
        return Guard(p_pContext, call =>
        {
            var record = new DifferenceItem
            {
                Path = Text(p_pDifference->Path, p_pDifference->PathLength),
                Type = (char)p_pDifference->Type,
                Changes = (DifferenceChanges)p_pDifference->Changes,
            };
            Side old = Side.Of(p_pDifference->First, call.DifferenceIdentity);
            Side now = Side.Of(p_pDifference->Second, call.DifferenceIdentity);
            (record.OldSize, record.OldHash, record.OldLastWriteTime) = (old.Size, old.Hash, old.LastWriteTime);
            (record.NewSize, record.NewHash, record.NewLastWriteTime) = (now.Size, now.Hash, now.LastWriteTime);
            (record.OldMode, record.OldOwner, record.OldGroup, record.OldUid, record.OldGid) = (old.Mode, old.Owner, old.Group, old.Uid, old.Gid);
            (record.NewMode, record.NewOwner, record.NewGroup, record.NewUid, record.NewGid) = (now.Mode, now.Owner, now.Group, now.Uid, now.Gid);
            (record.OldSecurity, record.NewSecurity) = (old.Security, now.Security);
            (record.OldInode, record.OldDevice, record.OldLinkCount, record.OldChangeTime) = (old.Inode, old.Device, old.LinkCount, old.ChangeTime);
            (record.NewInode, record.NewDevice, record.NewLinkCount, record.NewChangeTime) = (now.Inode, now.Device, now.LinkCount, now.ChangeTime);
            call.Add(record);
        });
    }

    // One side's values as a DifferenceItem shows them; all null where the record has no
    // entry in that snapshot, each null where the snapshot kept no such value. Size, hash
    // and last write time are a file's only; a directory's '*' record (a change of its
    // metadata) has its metadata alone.
    private readonly record struct Side(ulong? Size, string? Hash, DateTime? LastWriteTime, string? Mode, string? Owner,
        string? Group, uint? Uid, uint? Gid, string? Security, ulong? Inode, ulong? Device, ulong? LinkCount, DateTime? ChangeTime)
    {
        internal static Side Of(NativeMethods.Item* p_pItem, bool p_bIdentity)
        {
            if (p_pItem == null)
            {
                return default;
            }
            ChecksumItem entry = ToRecord(p_pItem);
            bool file = entry.ChecksumType != '\0';
            bool posix = (entry.Metadata & ItemMetadata.Posix) != 0;
            bool identity = p_bIdentity && (entry.Metadata & ItemMetadata.Identity) != 0;
            return new Side(
                file ? entry.Size : null,
                RecordProperties.HashText(entry.ChecksumType, entry.Checksum),
                file ? RecordProperties.TimeOf(entry.TimeModified) : null,
                posix ? PosixNames.ModeText(entry.Mode) : null,
                RecordProperties.OwnerText(entry),
                RecordProperties.GroupText(entry),
                posix ? entry.Uid : null,
                posix ? entry.Gid : null,
                RecordProperties.SecurityText(entry.Security),
                identity ? entry.Inode : null,
                identity ? entry.Device : null,
                identity ? entry.LinkCount : null,
                identity ? RecordProperties.TimeOf(entry.TimeChanged) : null);
        }
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnMoved(IntPtr p_pContext, long p_lFrom, long p_lTo)
    {
        return Guard(p_pContext, call =>
        {
            IList records = call.m_Records ?? throw new InvalidOperationException("no records are being collected");
            var from = (DifferenceItem)records[checked((int)p_lFrom)]!;
            var to = (DifferenceItem)records[checked((int)p_lTo)]!;
            from.MovedTo = to.Path;
            to.MovedFrom = from.Path;
        });
    }

    // Signs the checksum file being stored (quillet_store_options.sign), with the signer
    // and target Store-Data set. A key that refuses to sign is reported as an error of
    // the file, which is then not written.
    internal FileSigner? Signer { get; set; }
    internal object? SignTarget { get; set; }

    internal static delegate* unmanaged[Cdecl]<IntPtr, byte*, int, byte*, int, int*, int> SignEntry => &OnSign;

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnSign(IntPtr p_pContext, byte* p_pMessage, int p_nMessageLength, byte* p_pSignature, int p_nCapacity, int* p_pnLength)
    {
        int refused = 0;
        int status = Guard(p_pContext, call =>
        {
            byte[] signature;
            try
            {
                signature = (call.Signer ?? throw new InvalidOperationException("no signer")).Sign(new ReadOnlySpan<byte>(p_pMessage, p_nMessageLength).ToArray());
            }
            catch (System.Security.Cryptography.CryptographicException e)
            {
                call.m_Cmdlet.WriteError(EngineErrors.Signature(MessageId.SigningFailed, call.SignTarget, e.Message));
                refused = 1;
                return;
            }
            if (signature.Length > p_nCapacity)
            {
                call.m_Cmdlet.WriteError(EngineErrors.Signature(MessageId.SigningFailed, call.SignTarget, signature.Length));
                refused = 1;
                return;
            }
            signature.CopyTo(new Span<byte>(p_pSignature, p_nCapacity));
            *p_pnLength = signature.Length;
        });
        return status != 0 ? status : refused;
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static int OnStopRequested(IntPtr p_pContext)
    {
        try
        {
            EngineCall call = From(p_pContext);
            if (call.m_bStopping || call.m_Pending != null || call.m_Cmdlet.Stopping)
            {
                return 1;
            }
            try
            {
                // A long file polls here between chunks: its held-back record shows once its window ends.
                call.m_Progress.FlushDue();
                return 0;
            }
            catch (Exception e)
            {
                return call.Fail(e);
            }
        }
        catch
        {
            return 1;
        }
    }

    internal static string Text(char* p_pText, int p_nLength)
    {
        return p_pText == null || p_nLength <= 0 ? string.Empty : new string(p_pText, 0, p_nLength);
    }

    private static ChecksumItem ToRecord(NativeMethods.Item* p_pItem)
    {
        var item = new ChecksumItem
        {
            Path = Text(p_pItem->Path, p_pItem->PathLength),
            Size = p_pItem->Size,
            ChecksumType = (char)p_pItem->ChecksumKind,
            TimeCreated = p_pItem->TimeCreated,
            TimeModified = p_pItem->TimeModified,
            Metadata = (ItemMetadata)(p_pItem->Metadata & NativeMethods.MetadataKnown),
        };
        if (p_pItem->ChecksumLength >= 0 && p_pItem->Checksum != null)
        {
            item.Checksum = new ReadOnlySpan<uint>(p_pItem->Checksum, p_pItem->ChecksumLength).ToArray();
        }
        else if (p_pItem->ChecksumLength == 0)
        {
            item.Checksum = Array.Empty<uint>();
        }
        if ((item.Metadata & ItemMetadata.Posix) != 0)
        {
            (item.Mode, item.Uid, item.Gid) = (p_pItem->Mode, p_pItem->Uid, p_pItem->Gid);
        }
        if ((item.Metadata & ItemMetadata.Identity) != 0)
        {
            (item.Inode, item.Device, item.LinkCount, item.TimeChanged) = (p_pItem->Inode, p_pItem->Device, p_pItem->LinkCount, p_pItem->ChangeTime);
        }
        if ((item.Metadata & ItemMetadata.Security) != 0 && p_pItem->Security != null)
        {
            item.Security = new ReadOnlySpan<byte>(p_pItem->Security, NativeMethods.SecurityLength).ToArray();
        }
        if ((item.Metadata & ItemMetadata.Sids) != 0)
        {
            item.OwnerSid = p_pItem->OwnerSidLength > 0 ? Text(p_pItem->OwnerSid, p_pItem->OwnerSidLength) : null;
            item.GroupSid = p_pItem->GroupSidLength > 0 ? Text(p_pItem->GroupSid, p_pItem->GroupSidLength) : null;
        }
        return item;
    }
}
