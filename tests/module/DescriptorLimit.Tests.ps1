# Calculate-Checksum in a pwsh started under a low open-file limit (ulimit -n): every
# worker count gives what one worker gives, with and without -Reference, and a scan,
# failed or not, leaves the process with the descriptors it held before.
BeforeDiscovery {
    $unix = -not $IsWindows -and (Get-Command bash -ErrorAction SilentlyContinue)
}

BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $tree = Join-Path $TestDrive 'tree'
    # Many small folders; a second folder holds a chain deeper than the free
    # descriptors, so its scan fails at every worker count.
    foreach ($d in 0..119) {
        $folder = Join-Path $tree ('d{0:d3}/s0' -f $d)
        $null = [System.IO.Directory]::CreateDirectory($folder)
        foreach ($f in 0..24) { [System.IO.File]::WriteAllText((Join-Path $folder ('f{0:d2}.txt' -f $f)), "file $d $f") }
    }
    $deep = Join-Path $TestDrive 'deep'
    $null = New-Item -ItemType Directory -Force -Path ($deep + ('/x' * 60))
    [System.IO.File]::WriteAllText(($deep + ('/x' * 60) + '/f.txt'), 'deep')

    # Runs the script in a child pwsh whose open-file limit is the given number of
    # descriptors above what it holds once the module has scanned once.
    $script = Join-Path $TestDrive 'limit.ps1'
    @'
param([string] $Tree, [string] $Deep, [string] $Mode)
# The descriptors a scan could leave open: those of the scanned trees' folders and
# files, and io_uring rings. The runtime's own (assemblies, libraries, and the event
# and pipe descriptors it opens on its own schedule) are not the scan's.
function Held {
    @([System.IO.Directory]::GetFileSystemEntries('/proc/self/fd') | Where-Object {
            $target = [System.IO.FileInfo]::new($_).LinkTarget
            $target -and ($target.StartsWith($Tree) -or $target.StartsWith($Deep) -or $target -match 'io_uring')
        }).Count
}
# The first scan and the first error loads what pwsh keeps open from then on.
$null = Calculate-Checksum (Join-Path $Tree 'd000') -Type md5 -ThrottleLimit 2
$null = Calculate-Checksum $Deep -Type none -ErrorAction SilentlyContinue -ErrorVariable warm
$null = $warm | Out-String
if ($Mode -eq 'held') { [System.IO.Directory]::GetFileSystemEntries('/proc/self/fd').Count; return }
foreach ($kind in 'crc', 'md5', 'sha256', 'date', 'none') {
    $reference = Calculate-Checksum $Tree -Type $kind -ThrottleLimit 1
    foreach ($withReference in $false, $true) {
        $extra = if ($withReference) { @{ Reference = $reference } } else { @{} }
        $expected = Calculate-Checksum $Tree -Type $kind -ThrottleLimit 1 @extra | Get-Items | Out-String
        foreach ($workers in 2, 16, 64) {
            $before = Held
            $actual = Calculate-Checksum $Tree -Type $kind -ThrottleLimit $workers @extra -ErrorVariable failed -ErrorAction SilentlyContinue |
                Get-Items | Out-String
            "$kind $withReference $workers same=$($actual -ceq $expected) errors=$($failed.Count) held=$((Held) - $before)"
        }
    }
    $before = Held
    $null = Calculate-Checksum $Deep -Type $kind -ThrottleLimit 16 -ErrorVariable failed -ErrorAction SilentlyContinue
    "$kind deep errors=$($failed.Count) held=$((Held) - $before)"
}
'@ | Set-Content -Path $script -Encoding utf8NoBOM
    function Invoke-Limited([int] $Limit, [string] $Mode) {
        $command = 'ulimit -n "$1" && exec "$2" -NoProfile -NonInteractive -File "$3" -Tree "$4" -Deep "$5" -Mode "$6"'
        $arguments = '-c', $command, 'bash', $Limit, (Join-Path $env:QUILLET_ROOT 'quillet'), $script, $tree, $deep, $Mode
        Invoke-QuilletProcess -Program bash -ArgumentList $arguments -Location $TestDrive
    }
}

Describe 'a scan under a low open-file limit' -Skip:(-not $unix) {
    It 'gives every worker count the result of one worker and keeps no descriptor' {
        $held = Invoke-Limited 1024 'held'
        $held.ErrorText | Should -BeNullOrEmpty
        $held.ExitCode | Should -Be 0
        # The tree is two folders deep: the walk needs a few descriptors besides.
        $r = Invoke-Limited ([int]$held.Output.Trim() + 8) 'scan'
        $r.ErrorText | Should -BeNullOrEmpty
        $r.ExitCode | Should -Be 0
        $lines = $r.Output.Trim() -split "`n"
        $lines.Count | Should -Be 35
        foreach ($line in $lines) {
            if ($line -match 'deep') { $line | Should -Match 'errors=1 held=0$' }
            else { $line | Should -Match 'same=True errors=0 held=0$' }
        }
    }
}
