// Paths as pwsh users type them. The engine resolves plain relative and absolute
// paths itself against the session's location; what only PowerShell understands
// (`~`, a drive such as `Temp:`, a provider-qualified path) is turned into a
// file-system path here first, without wildcard expansion. Expand adds the wildcard
// expansion of -Path, through the provider as Get-ChildItem does.
using System;
using System.Collections.Generic;
using System.Management.Automation;

namespace Quillet;

internal static class UserPath
{
    internal static string ForEngine(PSCmdlet p_Cmdlet, string? p_strPath)
    {
        string path = p_strPath ?? string.Empty;
        if (!NeedsProvider(p_Cmdlet, path))
        {
            return path;
        }
        try
        {
            string resolved = p_Cmdlet.SessionState.Path.GetUnresolvedProviderPathFromPSPath(path, out ProviderInfo provider, out _);
            return provider.Name == "FileSystem" ? resolved : path;
        }
        catch (Exception e) when (e is not PipelineStoppedException)
        {
            return path;
        }
    }

    // A path as -Path takes it. A path that exists as written is that one path, so a
    // name with a real [ or * still works; otherwise a path with wildcard characters or
    // escapes stands for every file-system item it matches, in the entry order. A pattern
    // that matches nothing stays as written, and the engine reports it not found as it
    // reports any missing path.
    internal static IEnumerable<string> Expand(PSCmdlet p_Cmdlet, string? p_strPath)
    {
        string path = p_strPath ?? string.Empty;
        string engine = ForEngine(p_Cmdlet, path);
        if (!WildcardPattern.ContainsWildcardCharacters(path) && !path.Contains('`'))
        {
            return new[] { engine };
        }
        string location = Location(p_Cmdlet);
        try
        {
            if (System.IO.Path.Exists(System.IO.Path.Combine(location, engine)))
            {
                return new[] { engine };
            }
            // A relative pattern is taken against the file-system location, whatever
            // provider the session stands in, as the engine takes a relative path.
            string pattern = NeedsProvider(p_Cmdlet, path) ? path
                : FileSystem + (System.IO.Path.IsPathRooted(path) ? path
                    : System.IO.Path.Join(WildcardPattern.Escape(location), path));
            List<string> matches = new(p_Cmdlet.SessionState.Path.GetResolvedProviderPathFromPSPath(pattern, out ProviderInfo provider));
            if (provider.Name == "FileSystem" && matches.Count > 0)
            {
                matches.Sort(EntryOrder);
                return matches;
            }
        }
        catch (Exception e) when (e is not PipelineStoppedException)
        {
            // No match, no such drive or a pattern the provider refuses: the path as written.
        }
        return new[] { engine };
    }

    private const string FileSystem = @"Microsoft.PowerShell.Core\FileSystem::";

    // The engine's entry order: only ASCII A to Z folded to lower case, then UTF-16 units.
    private static int EntryOrder(string p_strA, string p_strB)
    {
        for (int i = 0; i < Math.Min(p_strA.Length, p_strB.Length); i++)
        {
            int a = p_strA[i] is >= 'A' and <= 'Z' ? p_strA[i] + 32 : p_strA[i];
            int b = p_strB[i] is >= 'A' and <= 'Z' ? p_strB[i] + 32 : p_strB[i];
            if (a != b)
            {
                return a - b;
            }
        }
        return p_strA.Length - p_strB.Length;
    }

    // The current file-system location of the session, never the process's directory.
    internal static string Location(PSCmdlet p_Cmdlet)
    {
        return p_Cmdlet.SessionState.Path.CurrentFileSystemLocation.ProviderPath;
    }

    private static bool NeedsProvider(PSCmdlet p_Cmdlet, string p_strPath)
    {
        if (p_strPath == "~" || p_strPath.StartsWith("~/", StringComparison.Ordinal))
        {
            return true;
        }
        if (p_strPath.Contains("::", StringComparison.Ordinal))
        {
            return true;
        }
        int colon = p_strPath.IndexOf(':');
        if (colon <= 0)
        {
            return false;
        }
        int slash = p_strPath.IndexOf('/');
        if (slash >= 0 && slash < colon)
        {
            return false;
        }
        string drive = p_strPath.Substring(0, colon);
        foreach (PSDriveInfo info in p_Cmdlet.SessionState.Drive.GetAll())
        {
            if (string.Equals(info.Name, drive, StringComparison.OrdinalIgnoreCase))
            {
                return true;
            }
        }
        return false;
    }
}
