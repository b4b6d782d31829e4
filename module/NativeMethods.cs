// Every call into libquillet, the marshalling of path lists for them, and the loader
// that finds the library for this platform under the module's runtimes/<rid>/native/.
// Strings cross as UTF-16 pointer + length; nothing crosses that this side must free
// except a snapshot, which only quillet_snapshot_free releases.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Quillet;

internal static unsafe class NativeMethods
{
    private const string Library = "quillet";

    internal const int StatusOk = 0;
    internal const int StatusStopped = 1;
    internal const int StatusFailed = -1;
    internal const int StatusInvalidArgument = -2;
    internal const int StatusOutOfMemory = -3;

    [StructLayout(LayoutKind.Sequential)]
    internal struct Item
    {
        public char* Path;
        public int PathLength;
        public ushort ChecksumKind;
        public ulong Size;
        public ulong TimeCreated;
        public ulong TimeModified;
        public uint* Checksum;
        public int ChecksumLength;
        public uint Metadata;
        public uint Mode;
        public uint Uid;
        public uint Gid;
        public ulong Inode;
        public ulong Device;
        public ulong LinkCount;
        public ulong ChangeTime;
        public byte* Security;
        public char* OwnerSid;
        public int OwnerSidLength;
        public char* GroupSid;
        public int GroupSidLength;
    }

    // What the metadata fields of an Item hold, and what a snapshot's entries carry.
    internal const uint MetadataPosix = 0x1;
    internal const uint MetadataIdentity = 0x2;
    internal const uint MetadataSecurity = 0x4;
    internal const uint MetadataSids = 0x8;
    internal const uint MetadataKnown = MetadataPosix | MetadataIdentity | MetadataSecurity | MetadataSids;

    // The length of the security digest an Item points to.
    internal const int SecurityLength = 32;

    [StructLayout(LayoutKind.Sequential)]
    internal struct Difference
    {
        public char* Path;
        public int PathLength;
        public ushort Type;
        public uint Changes;
        public Item* First;
        public Item* Second;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct DifferenceCallbacks
    {
        public delegate* unmanaged[Cdecl]<IntPtr, Difference*, int> Difference;
        public delegate* unmanaged[Cdecl]<IntPtr, long, long, int> Moved;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct ScanOptions
    {
        public int Size;
        public int ThrottleLimit;
        public IntPtr Reference;
        public char** Excludes;
        public int* ExcludeLengths;
        public int ExcludeCount;
        public uint Flags;
    }

    // The bits of ScanOptions.Flags (QUILLET_SCAN_*).
    internal const uint ScanSecurity = 0x1;
    internal const uint ScanSkipUnreadable = 0x2;
    internal const uint ScanOneFileSystem = 0x4;

    // The flags of quillet_compare_data (QUILLET_COMPARE_*).
    internal const uint CompareMoves = 0x1;
    internal const uint CompareIdentity = 0x2;

    [StructLayout(LayoutKind.Sequential)]
    internal struct Callbacks
    {
        public IntPtr Context;
        public delegate* unmanaged[Cdecl]<IntPtr, char*, int, int, uint, char*, int, int> Error;
        public delegate* unmanaged[Cdecl]<IntPtr, ulong, int, char*, int, char*, int, int> Progress;
        public delegate* unmanaged[Cdecl]<IntPtr, char*, int, int> OutputString;
        public delegate* unmanaged[Cdecl]<IntPtr, Item*, int> OutputItem;
        public delegate* unmanaged[Cdecl]<IntPtr, int> StopRequested;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct StoreOptions
    {
        public int Size;
        public byte* Certificate;
        public int CertificateLength;
        public uint Algorithm;
        public ulong SignedAt;
        public delegate* unmanaged[Cdecl]<IntPtr, byte*, int, byte*, int, int*, int> Sign;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FileOrigin
    {
        public int Size;
        public int Loaded;
        public int Sealed;
        public int IsSigned;
        public uint Algorithm;
        public ulong SignedAt;
        public byte* Certificate;
        public int CertificateLength;
        public byte* Signature;
        public int SignatureLength;
        public byte* Message;
        public int MessageLength;
    }

    internal const uint SignatureRsaPkcs1 = 1;
    internal const uint SignatureRsaPss = 2;
    internal const uint SignatureEcdsa = 3;
    internal const int DigestBytes = 32;

    [StructLayout(LayoutKind.Sequential)]
    internal struct SnapshotSummary
    {
        public ushort Kind;
        public int RootCount;
        public ulong EntryCount;
        public uint Metadata;
    }

    // A list of texts as the engine takes it: a pointer and a length per text. All of
    // it lives in one unmanaged block, freed on Dispose.
    internal sealed class TextList : IDisposable
    {
        private void* m_pBlock;

        internal TextList(string[] p_astrTexts)
        {
            Count = p_astrTexts.Length;
            long units = 0;
            foreach (string text in p_astrTexts)
            {
                units += text.Length;
            }
            nuint bytes = (nuint)(Count * (sizeof(char*) + sizeof(int)) + units * sizeof(char));
            m_pBlock = NativeMemory.Alloc(bytes == 0 ? 1 : bytes);
            Pointers = (char**)m_pBlock;
            Lengths = (int*)(Pointers + Count);
            char* next = (char*)(Lengths + Count);
            for (int i = 0; i < Count; i++)
            {
                string text = p_astrTexts[i];
                text.AsSpan().CopyTo(new Span<char>(next, text.Length));
                Pointers[i] = next;
                Lengths[i] = text.Length;
                next += text.Length;
            }
        }

        internal int Count { get; }
        internal char** Pointers { get; }
        internal int* Lengths { get; }

        public void Dispose()
        {
            NativeMemory.Free(m_pBlock);
            m_pBlock = null;
        }
    }

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern void quillet_snapshot_free(IntPtr snapshot);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern ulong quillet_snapshot_memory(IntPtr snapshot);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_info(IntPtr snapshot, SnapshotSummary* summary);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_root(IntPtr snapshot, int index, char** path, int* length);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_calculate_checksum(Callbacks* callbacks, char* location, int locationLength,
        char** paths, int* pathLengths, int pathCount, ushort kind, int hidden, int system, ScanOptions* options,
        IntPtr* result);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_print_data(Callbacks* callbacks, IntPtr snapshot);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_get_items(Callbacks* callbacks, IntPtr snapshot);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_print_item(Callbacks* callbacks, Item* item);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_compare_data(Callbacks* callbacks, DifferenceCallbacks* outputs,
        IntPtr first, IntPtr second, uint flags);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_print_difference(Callbacks* callbacks, char* path, int pathLength, ushort type);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_message_text(int id, char** text, int* length);

    internal const uint StoreReplace = 1;
    internal const uint StoreNoSeal = 2;

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_store_data(Callbacks* callbacks, IntPtr snapshot, char* location, int locationLength,
        char* path, int pathLength, uint flags);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_store_data_with_options(Callbacks* callbacks, IntPtr snapshot, char* location,
        int locationLength, char* path, int pathLength, uint flags, StoreOptions* options);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_origin(IntPtr snapshot, FileOrigin* origin);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_digest(IntPtr snapshot, byte* digest);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_load_data(Callbacks* callbacks, char* location, int locationLength,
        char* path, int pathLength, IntPtr* result);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_to_bytes(IntPtr snapshot, byte* buffer, ulong capacity, ulong* size);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    internal static extern int quillet_snapshot_from_bytes(Callbacks* callbacks, byte* bytes, ulong length, IntPtr* result);

    // Calculate-Checksum over a list of paths, with a reference snapshot (or none), exclude
    // patterns, the number of worker threads (0 lets the engine choose) and the Scan* flags.
    internal static int CalculateChecksum(Callbacks* p_pCallbacks, string p_strLocation, string[] p_astrPaths,
        ChecksumType p_cKind, bool p_bHidden, bool p_bSystem, IntPtr p_pReference, string[] p_astrExclude,
        int p_nThrottleLimit, uint p_ulFlags, IntPtr* p_pResult)
    {
        using var paths = new TextList(p_astrPaths);
        using var excludes = new TextList(p_astrExclude);
        var options = new ScanOptions
        {
            Size = sizeof(ScanOptions),
            ThrottleLimit = p_nThrottleLimit,
            Reference = p_pReference,
            Excludes = excludes.Pointers,
            ExcludeLengths = excludes.Lengths,
            ExcludeCount = excludes.Count,
            Flags = p_ulFlags,
        };
        fixed (char* pLocation = p_strLocation)
        {
            return quillet_calculate_checksum(p_pCallbacks, pLocation, p_strLocation.Length, paths.Pointers,
                paths.Lengths, paths.Count, (ushort)p_cKind, p_bHidden ? 1 : 0, p_bSystem ? 1 : 0, &options, p_pResult);
        }
    }

    // The library is loaded from the module's own runtimes/<rid>/native/ folder, never
    // from the search path.
#pragma warning disable CA2255 // a module initializer is the one place that runs before any P/Invoke
    [ModuleInitializer]
    internal static void RegisterResolver()
    {
        NativeLibrary.SetDllImportResolver(typeof(NativeMethods).Assembly, Resolve);
    }
#pragma warning restore CA2255

    private static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
    {
        if (libraryName != Library)
        {
            return IntPtr.Zero;
        }
        string folder = Path.GetDirectoryName(assembly.Location) ?? AppContext.BaseDirectory;
        return NativeLibrary.Load(Path.Combine(folder, "runtimes", RuntimeIdentifier(), "native", LibraryFileName()));
    }

    // linux-x64, win-x64, osx-arm64 and so on: the folder names NuGet uses.
    private static string RuntimeIdentifier()
    {
        string os = OperatingSystem.IsWindows() ? "win" : OperatingSystem.IsMacOS() ? "osx" : "linux";
        return os + "-" + RuntimeInformation.ProcessArchitecture.ToString().ToLowerInvariant();
    }

    private static string LibraryFileName()
    {
        if (OperatingSystem.IsWindows())
        {
            return Library + ".dll";
        }
        return "lib" + Library + (OperatingSystem.IsMacOS() ? ".dylib" : ".so");
    }
}
