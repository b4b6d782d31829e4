# Times Export-ChangeReport writing a report of 100,000 differences (the records of
# tests/browser/New-LargeDifferences.ps1, as one array) and prints the median of -Runs
# runs after one warm-up, and the file's bytes per difference.
param(
    [Parameter(Mandatory)] [string] $Module,
    [Parameter(Mandatory)] [string] $Work,
    [int] $Runs = 5
)
$ErrorActionPreference = 'Stop'
Import-Module $Module -DisableNameChecking
$records = & (Join-Path $PSScriptRoot '../tests/browser/New-LargeDifferences.ps1') -Count 100000
$path = Join-Path $Work 'large.html'
, $records | Export-ChangeReport $path -Force
# Wall time, and the process's processor time, which a busy machine inflates less.
$process = [System.Diagnostics.Process]::GetCurrentProcess()
$times = [System.Collections.Generic.List[double]]::new()
$cpu = [System.Collections.Generic.List[double]]::new()
foreach ($run in 1..$Runs) {
    $process.Refresh()
    $before = $process.TotalProcessorTime
    $times.Add((Measure-Command { , $records | Export-ChangeReport $path -Force }).TotalSeconds)
    $process.Refresh()
    $cpu.Add(($process.TotalProcessorTime - $before).TotalSeconds)
}
function Get-Median($Values) { ($Values | Sort-Object)[[int][math]::Floor($Values.Count / 2)] }
$size = (Get-Item $path).Length
'writing 100,000 differences: median {0:N3} s of {1} runs ({2}); processor time median {3:N3} s' -f (Get-Median $times), $Runs,
    (($times | ForEach-Object { '{0:N3}' -f $_ }) -join ', '), (Get-Median $cpu)
'file: {0:N0} bytes, {1:N1} bytes per difference' -f $size, ($size / $records.Length)
