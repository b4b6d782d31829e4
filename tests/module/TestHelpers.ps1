# Shared by the module tests (dot-sourced in BeforeAll): an in-process runspace on a
# recording host with the module imported, and a child pwsh started through ./quillet
# for what only a real process shows (its standard streams, its exit).
if (-not ('QuilletTest.RecordingHost' -as [type])) {
    Add-Type -Path (Join-Path $PSScriptRoot 'RecordingHost.cs')
}

# The line feed inside the engine's texts.
$nl = "`n"

# The tests spell paths with "/". On Windows, where the engine writes "\", the texts a
# test compares (Invoke-Quillet's strings, the paths of its records, messages, error
# targets, error lines, warnings and progress) come with "/" for "\", and $TestDrive
# too, so both systems run the same expectations;
# Windows.Tests.ps1 sets $windowsTexts before it loads this file and checks the Windows
# forms exactly.
$slashTexts = $IsWindows -and -not $windowsTexts
function ConvertTo-TestText($Value) {
    if ($slashTexts -and $Value -is [string]) { $Value.Replace('\', '/') } else { $Value }
}
$TestDrive = ConvertTo-TestText $TestDrive
# The path fields of records (one or an array of them) and the strings of a plain array
# likewise; returns the records or the array.
function ConvertTo-TestRecord($Value) {
    if ($slashTexts -and $null -ne $Value -and $Value.GetType() -eq [object[]]) {
        return , [object[]]@($Value | ForEach-Object { if ($_ -is [string]) { ConvertTo-TestText $_ } else { ConvertTo-TestRecord $_ } })
    }
    if ($slashTexts) {
        foreach ($record in @($Value)) {
            if ($record -is [Quillet.ChecksumItem] -or $record -is [Quillet.DifferenceItem]) { $record.Path = ConvertTo-TestText $record.Path }
            if ($record -is [Quillet.DifferenceItem]) {
                $record.MovedFrom = ConvertTo-TestText $record.MovedFrom
                $record.MovedTo = ConvertTo-TestText $record.MovedTo
            }
        }
    }
    , $Value
}

function New-QuilletSession {
    $recordingHost = [QuilletTest.RecordingHost]::new()
    $runspace = [runspacefactory]::CreateRunspace($recordingHost, [initialsessionstate]::CreateDefault2())
    $runspace.Open()
    $ps = [powershell]::Create()
    $ps.Runspace = $runspace
    $null = $ps.AddCommand('Import-Module').AddParameter('Name', $env:QUILLET_MODULE).AddParameter('DisableNameChecking').Invoke()
    $ps.Dispose()
    [pscustomobject]@{ Host = $recordingHost; Runspace = $runspace }
}

function Close-QuilletSession($Session) {
    if ($Session) { $Session.Runspace.Dispose() }
}

# Runs a script in the session at the given location. Returns the pipeline output
# (as a list, arrays written whole stay one element), the host's error lines and
# progress records, the error records of the error stream with their messages, and
# the warnings.
function Invoke-Quillet {
    param(
        [Parameter(Mandatory)] $Session,
        [Parameter(Mandatory)] [string] $Script,
        [string] $Location,
        [hashtable] $Variables = @{}
    )
    $Session.Host.Recorder.Clear()
    foreach ($name in $Variables.Keys) {
        $Session.Runspace.SessionStateProxy.SetVariable($name, $Variables[$name])
    }
    $ps = [powershell]::Create()
    $ps.Runspace = $Session.Runspace
    try {
        if ($Location) {
            $null = $ps.AddCommand('Set-Location').AddParameter('LiteralPath', $Location).AddStatement()
        }
        $null = $ps.AddScript($Script)
        $output = [System.Collections.Generic.List[object]]::new()
        foreach ($item in $ps.Invoke()) {
            if ($null -eq $item) { $output.Add($null) }
            elseif ($item.psobject.BaseObject -is [string]) { $output.Add((ConvertTo-TestText $item.psobject.BaseObject)) }
            else { $output.Add((ConvertTo-TestRecord $item.psobject.BaseObject)) }
        }
        $progress = @($Session.Host.Recorder.Progress)
        if ($slashTexts) { foreach ($p in $progress) { $p.Status = ConvertTo-TestText $p.Status } }
        [pscustomobject]@{
            Output     = $output
            ErrorLines = @($Session.Host.Recorder.ErrorLines | ForEach-Object { ConvertTo-TestText $_ })
            Progress   = $progress
            Errors     = @($ps.Streams.Error | ForEach-Object {
                    if ($slashTexts -and $_.TargetObject -is [string]) { $_ | Add-Member -Force -PassThru TargetObject (ConvertTo-TestText $_.TargetObject) } else { $_ }
                })
            Messages   = @($ps.Streams.Error | ForEach-Object { ConvertTo-TestText $_.Exception.Message })
            Warnings   = @($ps.Streams.Warning | ForEach-Object { ConvertTo-TestText $_.Message })
        }
    }
    finally {
        $ps.Dispose()
    }
}

# Starts a script in the session without waiting: returns the PowerShell object and the
# async result of its BeginInvoke. The host's records are cleared first.
function Start-Quillet {
    param([Parameter(Mandatory)] $Session, [Parameter(Mandatory)] [string] $Script)
    $ps = [powershell]::Create()
    $ps.Runspace = $Session.Runspace
    $Session.Host.Recorder.Clear()
    $null = $ps.AddScript($Script)
    [pscustomobject]@{ PowerShell = $ps; Async = $ps.BeginInvoke() }
}

# A sparse file of 8 GB: it reads fast from the disk but takes many seconds to hash.
function New-LongFile([Parameter(Mandatory)] [string] $Path) {
    $file = [System.IO.File]::Create($Path)
    $file.SetLength(8GB)
    $file.Dispose()
}

# Runs ./quillet -Command (or another program) in a child process; returns its exit
# code and its standard output and error as text. -ArgumentList gives the program
# these arguments in place of the pwsh options and the command.
function Invoke-QuilletProcess {
    param(
        [string] $Command,
        [string] $Location = $PWD.ProviderPath,
        [string] $Program = (Join-Path $env:QUILLET_ROOT 'quillet'),
        [hashtable] $Environment = @{},
        [string[]] $ArgumentList = @('-NoProfile', '-NonInteractive', '-Command', $Command)
    )
    $info = [System.Diagnostics.ProcessStartInfo]::new($Program)
    foreach ($arg in $ArgumentList) { $info.ArgumentList.Add($arg) }
    foreach ($name in $Environment.Keys) { $info.Environment[$name] = $Environment[$name] }
    $info.WorkingDirectory = $Location
    $info.RedirectStandardOutput = $true
    $info.RedirectStandardError = $true
    $info.StandardOutputEncoding = [System.Text.Encoding]::UTF8
    $info.StandardErrorEncoding = [System.Text.Encoding]::UTF8
    $process = [System.Diagnostics.Process]::Start($info)
    $stderr = $process.StandardError.ReadToEndAsync()
    $stdout = $process.StandardOutput.ReadToEnd()
    $process.WaitForExit()
    [pscustomobject]@{ ExitCode = $process.ExitCode; Output = $stdout; ErrorText = $stderr.Result }
}

# Creates files below a folder from a table of relative path = content (a string is
# written as UTF-8 without BOM; $null makes a directory).
function New-Tree {
    param([Parameter(Mandatory)] [string] $Root, [Parameter(Mandatory)] [System.Collections.IDictionary] $Entries)
    $null = New-Item -ItemType Directory -Force -Path $Root
    foreach ($name in $Entries.Keys) {
        $full = Join-Path $Root $name
        if ($null -eq $Entries[$name]) {
            $null = New-Item -ItemType Directory -Force -Path $full
        } else {
            $null = New-Item -ItemType Directory -Force -Path (Split-Path $full)
            [System.IO.File]::WriteAllText($full, $Entries[$name])
        }
    }
    $Root
}
