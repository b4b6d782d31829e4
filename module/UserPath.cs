// Paths as pwsh users type them. The engine resolves plain relative and absolute
// paths itself against the session's location; what only PowerShell understands
// (`~`, a drive such as `Temp:`, a provider-qualified path) is turned into a
// file-system path here first, without wildcard expansion.
using System;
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
