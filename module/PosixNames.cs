// The texts of an entry's POSIX metadata: the mode as `ls -l` and Get-ChildItem's
// UnixMode show it, and the account names of user and group ids as the system's name
// services (getpwuid_r, getgrgid_r of the C library) resolve them. Names are looked up
// once per id and kept; an id without a name, or a system without those calls, has none.
using System;
using System.Collections.Concurrent;
using System.Runtime.InteropServices;

namespace Quillet;

internal static unsafe class PosixNames
{
    private const int RangeError = 34;  // ERANGE: the buffer was too small for the entry

    private static readonly ConcurrentDictionary<uint, string?> s_Users = new();
    private static readonly ConcurrentDictionary<uint, string?> s_Groups = new();
    private static readonly delegate* unmanaged<uint, void*, byte*, nuint, void**, int> s_pGetUser;
    private static readonly delegate* unmanaged<uint, void*, byte*, nuint, void**, int> s_pGetGroup;

    static PosixNames()
    {
        if (OperatingSystem.IsLinux() && NativeLibrary.TryLoad("libc.so.6", out IntPtr libc))
        {
            if (NativeLibrary.TryGetExport(libc, "getpwuid_r", out IntPtr user))
            {
                s_pGetUser = (delegate* unmanaged<uint, void*, byte*, nuint, void**, int>)user;
            }
            if (NativeLibrary.TryGetExport(libc, "getgrgid_r", out IntPtr group))
            {
                s_pGetGroup = (delegate* unmanaged<uint, void*, byte*, nuint, void**, int>)group;
            }
        }
    }

    // "-rwsr-xr-x", "drwxr-xr-t", "lrwxrwxrwx": the type letter, then read, write and
    // execute for user, group and others, with s/S and t/T for the set-id and sticky bits.
    internal static string ModeText(uint p_ulMode)
    {
        Span<char> text = stackalloc char[10];
        text[0] = (p_ulMode & 0xF000) switch
        {
            0x4000 => 'd',
            0xA000 => 'l',
            0x2000 => 'c',
            0x6000 => 'b',
            0x1000 => 'p',
            0xC000 => 's',
            _ => '-',
        };
        Triple(text.Slice(1, 3), p_ulMode >> 6, (p_ulMode & 0x800) != 0, 's');
        Triple(text.Slice(4, 3), p_ulMode >> 3, (p_ulMode & 0x400) != 0, 's');
        Triple(text.Slice(7, 3), p_ulMode, (p_ulMode & 0x200) != 0, 't');
        return new string(text);
    }

    private static void Triple(Span<char> p_Text, uint p_ulBits, bool p_bSpecial, char p_cSpecial)
    {
        p_Text[0] = (p_ulBits & 4) != 0 ? 'r' : '-';
        p_Text[1] = (p_ulBits & 2) != 0 ? 'w' : '-';
        bool execute = (p_ulBits & 1) != 0;
        p_Text[2] = p_bSpecial ? (execute ? p_cSpecial : char.ToUpperInvariant(p_cSpecial)) : (execute ? 'x' : '-');
    }

    internal static string? UserName(uint p_ulUid) => s_Users.GetOrAdd(p_ulUid, uid => Lookup(s_pGetUser, uid));

    internal static string? GroupName(uint p_ulGid) => s_Groups.GetOrAdd(p_ulGid, gid => Lookup(s_pGetGroup, gid));

    // "1000 (alice)", or "1000" where the id has no name.
    internal static string IdText(uint p_ulId, string? p_strName) => p_strName != null ? $"{p_ulId} ({p_strName})" : p_ulId.ToString();

    // Both calls fill a struct whose first field is the name; the struct is at most 48
    // bytes (passwd), so 64 hold either.
    private static string? Lookup(delegate* unmanaged<uint, void*, byte*, nuint, void**, int> p_pCall, uint p_ulId)
    {
        if (p_pCall == null)
        {
            return null;
        }
        byte* entry = stackalloc byte[64];
        for (int size = 1024; size <= 1 << 20; size *= 4)
        {
            byte[] buffer = new byte[size];
            void* found = null;
            int status;
            fixed (byte* strings = buffer)
            {
                status = p_pCall(p_ulId, entry, strings, (nuint)size, &found);
                if (status == 0)
                {
                    return found == null ? null : Marshal.PtrToStringUTF8((IntPtr)(*(byte**)found));
                }
            }
            if (status != RangeError)
            {
                return null;
            }
        }
        return null;
    }
}
