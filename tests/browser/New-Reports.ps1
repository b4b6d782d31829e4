# Writes the change reports the browser tests open, into -OutDir: a known change set
# compared from two snapshots (known.html), the same records given alone
# (records.html), records of three hosts as they arrive from remoting (fleet.html) and
# 100,000 differences (large.html); and expected.json with what the pages must show.
param(
    [Parameter(Mandatory)] [string] $OutDir
)
$ErrorActionPreference = 'Stop'
Import-Module $env:QUILLET_MODULE -DisableNameChecking

$null = New-Item -ItemType Directory -Force $OutDir
$work = Join-Path $OutDir 'trees'
Remove-Item -Recurse -Force $work -ErrorAction Ignore
$null = New-Item -ItemType Directory $work

function Set-File([string] $Path, [string] $Text) {
    $null = New-Item -ItemType Directory -Force (Split-Path $Path)
    [System.IO.File]::WriteAllText($Path, $Text)
}

# The known change set: one changed file, one missing, one moved, a new directory with
# a new file in it, beside unchanged files and an unchanged directory.
$tree = Join-Path $work 'known'
Set-File "$tree/docs/readme.txt" 'read me'
Set-File "$tree/docs/guide/intro.txt" ('intro ' * 200)
Set-File "$tree/src/main.c" 'int main(void) { return 0; }'
Set-File "$tree/src/old.c" 'old'
Set-File "$tree/src/lib/util.c" ('util ' * 50)
Set-File "$tree/assets/logo.bin" ('x' * 40000)
Set-File "$tree/keep/a.txt" ('a' * 3000)
Set-File "$tree/top.txt" 'top'
$before = Calculate-Checksum $tree -Type md5
Set-File "$tree/src/main.c" 'int main(void) { return 1; } // changed'
Remove-Item "$tree/src/old.c"
Move-Item "$tree/top.txt" "$tree/docs/top-moved.txt"
Set-File "$tree/build/out/app.bin" ('y' * 9000)
$after = Calculate-Checksum $tree -Type md5
$differences = Compare-Data $before $after

Export-ChangeReport $before $after (Join-Path $OutDir 'known.html') -Title 'Bekannte Änderungen' -Force
$differences | Export-ChangeReport (Join-Path $OutDir 'records.html') -Force

# Three hosts: each changes a file of its own, two share one changed file and all three
# share another; their records travel as remoting brings them, with PSComputerName.
$fleet = foreach ($hostName in 'alpha', 'beta', 'gamma') {
    $root = Join-Path $work "fleet-$hostName"
    Set-File "$root/etc/app.conf" 'setting=1'
    Set-File "$root/etc/hosts" '127.0.0.1'
    Set-File "$root/var/log/app.log" 'started'
    Set-File "$root/opt/tool/bin" 'tool'
    $first = Calculate-Checksum $root
    Set-File "$root/etc/app.conf" 'setting=2'
    if ($hostName -ne 'gamma') { Set-File "$root/var/log/app.log" 'started again' }
    Set-File "$root/opt/tool/$hostName.only" $hostName
    $records = Compare-Data $first (Calculate-Checksum $root) -Enumerate
    # As Invoke-Command returns them: deserialized, with the host's name; the paths are
    # those of the one tree every host has.
    $file = Join-Path $work "$hostName.clixml"
    $records | Export-Clixml $file
    foreach ($record in Import-Clixml $file) {
        $record.Path = $record.Path.Replace("fleet-$hostName", 'fleet')
        $record | Add-Member -NotePropertyName PSComputerName -NotePropertyValue $hostName -PassThru
    }
}
$fleet | Export-ChangeReport (Join-Path $OutDir 'fleet.html') -Title 'Drei Rechner' -Force

# 100,000 differences over a thousand directories.
$large = & (Join-Path $PSScriptRoot 'New-LargeDifferences.ps1') -Count 100000
, $large | Export-ChangeReport (Join-Path $OutDir 'large.html') -Force

@{
    known       = @{
        new = 3; missing = 1; changed = 1; moved = 1
        paths = @($differences | ForEach-Object Path)
        changedDirectory = (Join-Path $tree 'src')
    }
    fleet       = @{ hosts = @('alpha', 'beta', 'gamma'); shared = (Join-Path $work 'fleet/etc/app.conf') }
    large       = $large.Length
} | ConvertTo-Json -Depth 4 | Set-Content (Join-Path $OutDir 'expected.json')
