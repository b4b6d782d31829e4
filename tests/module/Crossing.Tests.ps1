# Checksum files cross systems: a file stored here loads in the pwsh for Windows under
# wine (scripts/windows-pwsh.sh) and compares equal to a Windows scan of the same tree,
# and a file stored there loads here and compares equal to a scan here; each lists with
# its loading system's separator. Runs where the module has both engines and the pwsh for
# Windows is laid out (scripts/test-module-windows.sh does that), otherwise it is skipped.
BeforeDiscovery {
    $windowsBuild = if ($env:QUILLET_WINDOWS_BUILD_DIR) { $env:QUILLET_WINDOWS_BUILD_DIR } else { "$env:QUILLET_BUILD_DIR-windows" }
    $canCross = -not $IsWindows -and $env:QUILLET_MODULE -and
        (Test-Path (Join-Path (Split-Path $env:QUILLET_MODULE) 'runtimes/win-x64/native/quillet.dll')) -and
        (Test-Path "$windowsBuild/windows-host/pwsh.exe")
}

BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
    $windowsBuild = if ($env:QUILLET_WINDOWS_BUILD_DIR) { $env:QUILLET_WINDOWS_BUILD_DIR } else { "$env:QUILLET_BUILD_DIR-windows" }
    function Dos([string] $Path) { 'Z:' + $Path.Replace('/', '\') }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'checksum files between Linux and Windows' -Skip:(-not $canCross) {
    It 'a file stored on either system loads on the other, lists with its separator and compares equal to a scan there' {
        $tree = New-Tree "$TestDrive/cross" @{ 'a.txt' = 'alpha'; 'sub' = $null; 'sub/b.txt' = 'beta'; 'sub/deeper' = $null; 'sub/deeper/c.txt' = '' }
        $linux = Invoke-Quillet $session '
            Store-Data (Calculate-Checksum cross -Type md5) linux.qck
            Print-Data (Calculate-Checksum cross -Type md5)' -Location $TestDrive
        $linux.Errors | Should -BeNullOrEmpty
        $listing = $linux.Output
        $listing[0] | Should -BeLike "$tree/a.txt*"

        $windows = Invoke-QuilletProcess -Program (Join-Path $env:QUILLET_ROOT 'scripts/windows-pwsh.sh') -Location $TestDrive -Command "
            Import-Module '$(Dos $env:QUILLET_MODULE)' -DisableNameChecking
            `$scan = Calculate-Checksum '$(Dos $tree)' -Type md5
            `$loaded = Load-Data '$(Dos "$TestDrive/linux.qck")'
            Print-Data `$loaded
            (Compare-Data -Data1 `$loaded -Data2 `$scan).Count
            Store-Data `$scan '$(Dos "$TestDrive/windows.qck")'" -Environment @{ QUILLET_WINDOWS_BUILD_DIR = $windowsBuild }
        $windows.ErrorText | Should -BeNullOrEmpty
        $windows.ExitCode | Should -Be 0
        # The Linux root keeps its path, with Windows separators: \tmp\...\cross.
        $expected = ($listing | ForEach-Object { $_.Replace('/', '\') + "`n" }) -join ''
        # The roots differ (a root of another system has no drive), and the Linux file keeps
        # mode, owner and group that a Windows scan does not record: Compare-Data says both.
        $metadata = "die erfassten Angaben unterscheiden sich (Data1: Mode/Owner/Group, Data2: -); verglichen wurde nur, was beide erfasst haben"
        $warning = "die Wurzelpfade unterscheiden sich (Data1: '$($tree.Replace('/', '\'))', Data2: '$(Dos $tree)'); verglichen wurde nach der Position"
        $windows.Output.Replace("`r", '') | Should -BeExactly ($expected + "WARNING: $metadata`nWARNING: $warning`n0`n")

        $back = Invoke-Quillet $session '
            $loaded = Load-Data windows.qck
            Print-Data $loaded
            (Compare-Data -Data1 $loaded -Data2 (Calculate-Checksum cross -Type md5)).Count' -Location $TestDrive
        $back.Errors | Should -BeNullOrEmpty
        $back.Warnings | Should -BeExactly @(
            "die erfassten Angaben unterscheiden sich (Data1: -, Data2: Mode/Owner/Group); verglichen wurde nur, was beide erfasst haben"
            "die Wurzelpfade unterscheiden sich (Data1: 'Z:$tree', Data2: '$tree'); verglichen wurde nach der Position")
        $back.Output | Should -Be (@($listing | ForEach-Object { "Z:$_" }) + 0)
    }
}
