// The directories a change report draws as its treemap: every directory that holds a
// difference, down from the roots, each with the length of what lies in it unchanged.
// Node 0 is a top without a name; the roots hang below it by their whole path. Where the
// second snapshot's entries are known, a directory without any difference inside is one
// muted block of its whole length (the largest ones of each directory, the rest summed
// into their parent's unchanged length), so the page stays small whatever the tree.
using System;
using System.Collections.Generic;

namespace Quillet;

internal sealed class ChangeTree
{
    // Unchanged directories drawn as blocks of their own, per directory.
    private const int BlocksPerDirectory = 40;

    internal readonly List<int> Parents = new() { -1 };
    internal readonly List<string> Names = new() { string.Empty };
    // The length lying in a node unchanged and not drawn as a node of its own.
    internal readonly List<ulong> Unchanged = new() { 0 };
    // True for an unchanged directory drawn as one block.
    internal readonly List<bool> Blocks = new() { false };

    private readonly Dictionary<string, int> m_Nodes = new(StringComparer.Ordinal);

    internal int Count => Parents.Count;

    internal void AddRoot(string p_strPath)
    {
        if (!m_Nodes.ContainsKey(p_strPath))
        {
            m_Nodes[p_strPath] = Add(0, p_strPath, false);
        }
    }

    // The node of a directory, made with its missing ancestors.
    internal int Directory(string p_strPath)
    {
        if (m_Nodes.TryGetValue(p_strPath, out int node))
        {
            return node;
        }
        string? parent = ParentOf(p_strPath);
        node = parent == null ? Add(0, p_strPath, false) : Add(Directory(parent), NameOf(p_strPath), false);
        m_Nodes[p_strPath] = node;
        return node;
    }

    // The deepest directory that holds every path: a root for records without their
    // snapshot. Null when the paths share none (other drives).
    internal static string? CommonDirectory(IEnumerable<string> p_Paths)
    {
        string? common = null;
        bool first = true;
        foreach (string path in p_Paths)
        {
            if (first)
            {
                common = ParentOf(path);
                first = false;
            }
            while (common != null && !IsWithin(path, common))
            {
                common = ParentOf(common);
            }
            if (common == null)
            {
                return null;
            }
        }
        return common;
    }

    // Adds the second snapshot's entries: an unchanged file's length to its directory's
    // unchanged length, an unchanged directory as a block (or into its parent's
    // unchanged length beyond the largest ones). p_Changed holds the paths that are
    // differences; their own lengths come with the differences.
    internal void AddSnapshot(ChecksumItem[] p_aItems, HashSet<string> p_Changed)
    {
        // Each unchanged directory below a node of the tree belongs to one block: the
        // one right below that node on its way up.
        var owners = new Dictionary<string, int>(StringComparer.Ordinal);
        var blockParents = new List<int>();
        var blockNames = new List<string>();
        var blockSizes = new List<ulong>();

        int OwnerOf(string p_strDirectory)
        {
            if (owners.TryGetValue(p_strDirectory, out int owner))
            {
                return owner;
            }
            string? parent = ParentOf(p_strDirectory);
            if (parent == null)
            {
                owner = -1;
            }
            else if (m_Nodes.TryGetValue(parent, out int node))
            {
                owner = blockParents.Count;
                blockParents.Add(node);
                blockNames.Add(NameOf(p_strDirectory));
                blockSizes.Add(0);
            }
            else
            {
                owner = OwnerOf(parent);
            }
            owners[p_strDirectory] = owner;
            return owner;
        }

        foreach (ChecksumItem item in p_aItems)
        {
            string path = item.Path ?? string.Empty;
            bool directory = item.ChecksumType == '\0';
            if (directory)
            {
                if (!m_Nodes.ContainsKey(path))
                {
                    OwnerOf(path);
                }
                continue;
            }
            string? parent = ParentOf(path);
            if (parent == null)
            {
                continue;
            }
            if (m_Nodes.TryGetValue(parent, out int node))
            {
                if (!p_Changed.Contains(path))
                {
                    Unchanged[node] += item.Size;
                }
                continue;
            }
            int block = OwnerOf(parent);
            if (block >= 0)
            {
                blockSizes[block] += item.Size;
            }
        }

        // The largest blocks of each node are drawn, the rest is summed into it.
        var order = new int[blockParents.Count];
        for (int i = 0; i < order.Length; i++)
        {
            order[i] = i;
        }
        Array.Sort(order, (a, b) => blockParents[a] != blockParents[b] ? blockParents[a].CompareTo(blockParents[b]) : blockSizes[b].CompareTo(blockSizes[a]));
        int drawn = 0;
        for (int i = 0; i < order.Length; i++)
        {
            int block = order[i];
            drawn = i > 0 && blockParents[order[i - 1]] == blockParents[block] ? drawn + 1 : 1;
            if (drawn <= BlocksPerDirectory)
            {
                int node = Add(blockParents[block], blockNames[block], true);
                Unchanged[node] = blockSizes[block];
            }
            else
            {
                Unchanged[blockParents[block]] += blockSizes[block];
            }
        }
    }

    // The directory holding a path; null for a root of the file system ("/", "C:\", a
    // name without a separator).
    internal static string? ParentOf(string p_strPath)
    {
        int separator = LastSeparator(p_strPath, out int end);
        if (separator < 0 || separator == end - 1)
        {
            return null;
        }
        // The root's own separator stays with it: "/", "C:\".
        if (separator == 0 || (separator == 2 && p_strPath[1] == ':'))
        {
            return p_strPath[..(separator + 1)];
        }
        return p_strPath[..separator];
    }

    internal static string NameOf(string p_strPath)
    {
        int separator = LastSeparator(p_strPath, out int end);
        return p_strPath[(separator + 1)..end];
    }

    // The place of the separator before a path's last name, -1 for none; p_nEnd is where
    // that name ends (a trailing separator belongs to it: "/tmp/").
    private static int LastSeparator(string p_strPath, out int p_nEnd)
    {
        p_nEnd = p_strPath.Length;
        while (p_nEnd > 1 && IsSeparator(p_strPath, p_strPath[p_nEnd - 1]))
        {
            p_nEnd--;
        }
        int i = p_nEnd - 1;
        while (i >= 0 && !IsSeparator(p_strPath, p_strPath[i]))
        {
            i--;
        }
        return i;
    }

    private static bool IsWithin(string p_strPath, string p_strDirectory)
    {
        if (!p_strPath.StartsWith(p_strDirectory, StringComparison.Ordinal))
        {
            return false;
        }
        return p_strPath.Length == p_strDirectory.Length || IsSeparator(p_strPath, p_strDirectory[^1])
            || IsSeparator(p_strPath, p_strPath[p_strDirectory.Length]);
    }

    // A path that starts with "/" is a POSIX path, where only "/" separates; a Windows
    // path takes "\" and "/" alike.
    private static bool IsSeparator(string p_strPath, char p_c)
    {
        return p_c == '/' || (p_c == '\\' && (p_strPath.Length == 0 || p_strPath[0] != '/'));
    }

    private int Add(int p_lParent, string p_strName, bool p_bBlock)
    {
        Parents.Add(p_lParent);
        Names.Add(p_strName);
        Unchanged.Add(0);
        Blocks.Add(p_bBlock);
        return Parents.Count - 1;
    }
}
