# The measuring half of bench/travel.sh (see there).
param(
    [Parameter(Mandatory)] [string] $Module,
    [Parameter(Mandatory)] [string] $Work,
    [Parameter(Mandatory)] [int] $Port,
    [Parameter(Mandatory)] [string] $KeyFile,
    [int] $Runs = 5
)
$ErrorActionPreference = 'Stop'
Import-Module $Module -DisableNameChecking

# The medians of the runs of two script blocks in milliseconds, their runs taken in
# turn so that both see the same load.
function Measure-Pair([scriptblock] $First, [scriptblock] $Second) {
    $a = [System.Collections.Generic.List[double]]::new()
    $b = [System.Collections.Generic.List[double]]::new()
    foreach ($i in 1..$Runs) {
        $a.Add((Measure-Command $First).TotalMilliseconds)
        $b.Add((Measure-Command $Second).TotalMilliseconds)
    }
    $middle = [int][math]::Floor($Runs / 2)
    ($a | Sort-Object)[$middle], ($b | Sort-Object)[$middle]
}

function Write-Pair([string] $Name, [string] $First, [double] $FirstMs, [string] $Second, [double] $SecondMs) {
    '{0}: {1} {2:n0} ms, {3} {4:n0} ms, ratio {5:n2}' -f $Name, $First, $FirstMs, $Second, $SecondMs, ($FirstMs / $SecondMs)
}

# --- 100,000 entries over SSH ---
$options = @{ StrictHostKeyChecking = 'no'; UserKnownHostsFile = '/dev/null'; LogLevel = 'ERROR' }
$session = New-PSSession -HostName 127.0.0.1 -Port $Port -UserName ([Environment]::UserName) -KeyFilePath $KeyFile -Options $options
try {
    $entries = Invoke-Command -Session $session -ScriptBlock {
        param($Tree, $File)
        $global:snapshot = Calculate-Checksum $Tree -Type md5
        Store-Data $global:snapshot $File
        $global:snapshot.EntryCount
    } -ArgumentList "$Work/tree", "$Work/remote.qcs"
    $size = (Get-Item "$Work/remote.qcs").Length
    "over SSH: a snapshot of $entries entries, $size bytes stored"
    $snapshotMs, $bytesMs = Measure-Pair { $null = Invoke-Command -Session $session -ScriptBlock { $global:snapshot } } {
        $null = Invoke-Command -Session $session -ScriptBlock { param($File) , [IO.File]::ReadAllBytes($File) } -ArgumentList "$Work/remote.qcs"
    }
    Write-Pair 'Invoke-Command' 'snapshot' $snapshotMs 'file bytes' $bytesMs
}
finally {
    Remove-PSSession $session
}

# --- 1,000,000 entries through CliXml ---
# An unsealed checksum file of 1,000 folders of 1,000 md5 files, written directly, is
# loaded and stored again (sealed) as the file to compare with.
Add-Type -TypeDefinition @'
using System.IO;
using System.Text;
public static class QuilletBenchFile {
    public static void Write(string path, string root) {
        using var w = new BinaryWriter(File.Create(path));
        w.Write((ushort)'m'); w.Write(1);
        w.Write(root.Length + 1); w.Write(Encoding.Unicode.GetBytes(root + "\0"));
        w.Write(1000);
        for (int d = 0; d < 1000; d++) {
            string dir = "d" + d.ToString("D4");
            Head(w, 0x10, 0, dir);
            w.Write(1000);
            for (int f = 0; f < 1000; f++) {
                Head(w, 0x20, (uint)(d + f), dir + "/f" + f.ToString("D4") + ".txt");
                w.Write(d); w.Write(f); w.Write(d ^ f); w.Write(0x5eed);
            }
        }
    }
    static void Head(BinaryWriter w, uint attributes, uint size, string name) {
        w.Write(attributes);
        w.Write(0x01d9000000000000L); w.Write(0x01d9000000000000L); w.Write(0x01d9000000000000L);
        w.Write(0u); w.Write(size);
        w.Write(name.Length + 1); w.Write(Encoding.Unicode.GetBytes(name + "\0"));
    }
}
'@
[QuilletBenchFile]::Write("$Work/plain.qcs", '/srv/data')
Store-Data (Load-Data "$Work/plain.qcs") "$Work/million.qcs"
Load-Data "$Work/million.qcs" | Export-Clixml "$Work/million.xml"
'CliXml: a snapshot of {0} entries, {1:n0} bytes stored, {2:n0} bytes of CliXml' -f (Load-Data "$Work/million.qcs").EntryCount,
    (Get-Item "$Work/million.qcs").Length, (Get-Item "$Work/million.xml").Length
$importMs, $loadMs = Measure-Pair { $null = Import-Clixml "$Work/million.xml" } { $null = Load-Data "$Work/million.qcs" }
Write-Pair 'reading back' 'Import-Clixml' $importMs 'Load-Data' $loadMs
$exportMs, $storeMs = Measure-Pair { Load-Data "$Work/million.qcs" | Export-Clixml "$Work/again.xml" } {
    Store-Data (Load-Data "$Work/million.qcs") "$Work/again.qcs" -Force
}
Write-Pair 'writing' 'Load-Data | Export-Clixml' $exportMs 'Load-Data | Store-Data' $storeMs
