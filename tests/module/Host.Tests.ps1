# How the commands meet the host: error lines and what follows them, released
# handles, paths as pwsh users type them, stopping a pipeline, and a real pwsh
# process started through ./quillet.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'error lines' {
    BeforeAll {
        $root = New-Tree "$TestDrive/e" @{ 'a.txt' = 'a'; 'b' = $null }
    }

    It '<Case>: the exact lines and no handle' -ForEach @(
        @{ Case = 'a missing path, canonicalised'; Script = 'Calculate-Checksum b/../nix'; Lines = { "Datei oder Ordner '$root/nix' nicht gefunden" } }
        @{ Case = 'two missing among five'; Script = 'Calculate-Checksum a.txt x1 b y2 a.txt'; Lines = { "Datei oder Ordner '$root/x1' nicht gefunden", "Datei oder Ordner '$root/y2' nicht gefunden" } }
        @{ Case = 'a NUL inside a path'; Script = 'Calculate-Checksum "a.txt`0b"'; Lines = { 'ungültiges Argument (0x80070057)' } }
        @{ Case = 'a file that cannot be read to its size'; Script = 'Calculate-Checksum a.txt /proc/self/stat'; Lines = { "/proc/self/stat$nl   -> da gab es einen Fehler" } }
    ) {
        $r = Invoke-Quillet $session "$Script; 'first'; $Script | Print-Data; 'second'" -Location $root
        $expected = & $Lines
        $r.ErrorLines | Should -Be (@($expected) + @($expected))
        $r.Output | Should -Be 'first', 'second'
        $r.Errors | Should -BeNullOrEmpty
    }
}

Describe 'a released handle' {
    BeforeAll {
        $root = New-Tree "$TestDrive/r" @{ 'a.txt' = 'a' }
    }

    It '<Script> writes one error line and nothing else' -ForEach @(
        @{ Script = 'Print-Data $s' }
        @{ Script = 'Get-Items $s' }
        @{ Script = 'Store-Data $s released.qck' }
        @{ Script = 'Compare-Data -Data1 $s -Data2 $t' }
        @{ Script = 'Compare-Data -Data1 $t -Data2 $s' }
    ) {
        $r = Invoke-Quillet $session "
            `$s = Calculate-Checksum a.txt; `$t = Calculate-Checksum a.txt
            `$s.Dispose(); `$s.Dispose()
            $Script
            [GC]::Collect(); [GC]::WaitForPendingFinalizers()
            Print-Data `$t | Measure-Object | ForEach-Object Count" -Location $root
        $r.ErrorLines | Should -Be 'die Prüfsummendaten wurden bereits freigegeben'
        $r.Output | Should -Be 1
        $r.Errors | Should -BeNullOrEmpty
        Test-Path -LiteralPath "$root/released.qck" | Should -BeFalse
    }
}

Describe 'paths as pwsh users type them' {
    BeforeAll {
        $data = New-Tree "$TestDrive/data" @{ 'a.txt' = 'a' }
        $null = [System.IO.Directory]::CreateDirectory("$TestDrive/elsewhere/deeper")
        $tempRelative = [System.IO.Path]::GetRelativePath([System.IO.Path]::GetTempPath(), $data)
    }

    It "'<Path>' <Setup>" -ForEach @(
        @{ Setup = ''; Path = 'data' }
        @{ Setup = ''; Path = 'elsewhere/../data/' }
        @{ Setup = 'Set-Location elsewhere/deeper'; Path = '../../data' }
        @{ Setup = 'Set-Location Env:'; Path = 'data' }
        @{ Setup = '(Get-PSProvider FileSystem).Home = $PWD.ProviderPath'; Path = '~/data' }
        @{ Setup = 'New-PSDrive Q FileSystem $PWD.ProviderPath | Out-Null'; Path = 'Q:/data' }
        @{ Setup = ''; Path = 'Temp:/<temp>' }
        @{ Setup = ''; Path = 'Microsoft.PowerShell.Core\FileSystem::<drive>/data' }
    ) {
        $typed = $Path.Replace('<temp>', $tempRelative).Replace('<drive>', $TestDrive)
        $r = Invoke-Quillet $session "
            $Setup
            Calculate-Checksum '$typed' -Type none | Print-Data
            `$s = Calculate-Checksum '$typed' -Type none
            Store-Data `$s '$typed/../snap.qck'
            Load-Data '$typed/../snap.qck' | Print-Data
            Remove-Item -LiteralPath '$TestDrive/snap.qck'
            Set-Location -LiteralPath '$TestDrive'" -Location $TestDrive
        $r.ErrorLines | Should -BeNullOrEmpty
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be "$data/a.txt$nl   -> Länge: 1$nl", "$data/a.txt$nl   -> Länge: 1$nl"
    }
}

Describe 'stopping' {
    BeforeAll {
        $big = "$TestDrive/big"
        $null = [System.IO.Directory]::CreateDirectory($big)
        foreach ($i in 1..3000) { [System.IO.File]::WriteAllText("$big/f$i.txt", "$i") }
    }

    It 'Select-Object -First 3 stops Print-Data after three strings' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum big -Type none
            $script:seen = 0
            Print-Data $s | ForEach-Object { $script:seen++; $_ } | Select-Object -First 3
            $script:seen
            (Get-Items $s | Select-Object -First 1).Count' -Location $TestDrive
        $r.Output | Should -HaveCount 5
        $r.Output[3] | Should -Be 3
        $r.Output[4] | Should -Be 3000
    }

    It 'a consumer that throws stops the walk and its error surfaces' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum big -Type none
            $script:seen = 0
            try { Print-Data $s | ForEach-Object { $script:seen++; if ($script:seen -eq 2) { throw "genug" } } }
            catch { "caught: $_" }
            $script:seen' -Location $TestDrive
        $r.Output | Should -Be 'caught: genug', 2
    }

    It 'stopping the pipeline during a long file ends the scan within a chunk, writes no handle and leaves the session usable' {
        # A sparse file reads fast from the disk but takes many seconds to hash in full.
        $file = [System.IO.File]::Create("$TestDrive/long.bin")
        $file.SetLength(8GB)
        $file.Dispose()
        $ps = [powershell]::Create()
        $ps.Runspace = $session.Runspace
        $session.Host.Recorder.Clear()
        $null = $ps.AddScript("Calculate-Checksum '$TestDrive/long.bin' -Type md5")
        $async = $ps.BeginInvoke()
        while ($session.Host.Recorder.Progress.Count -eq 0 -and -not $async.IsCompleted) { Start-Sleep -Milliseconds 5 }
        Start-Sleep -Milliseconds 200
        $watch = [System.Diagnostics.Stopwatch]::StartNew()
        $ps.Stop()
        $watch.Elapsed.TotalSeconds | Should -BeLessThan 3
        $ps.InvocationStateInfo.State | Should -Be 'Stopped'
        $ps.Dispose()
        (Invoke-Quillet $session 'Calculate-Checksum big -Type none | Get-Items | ForEach-Object Count' -Location $TestDrive).Output | Should -Be 3000
    }
}

Describe './quillet' {
    BeforeAll {
        $root = New-Tree "$TestDrive/q" @{ 'Größe ä.txt' = '123456789'; 'ü' = $null }
    }

    It 'runs one command line with the module imported, no warning, umlauts intact' {
        $r = Invoke-QuilletProcess "Calculate-Checksum q -Type crc | Print-Data" -Location $TestDrive
        $r.ErrorText | Should -BeNullOrEmpty
        $r.ExitCode | Should -Be 0
        $r.Output | Should -BeExactly "$root/Größe ä.txt$nl   -> Länge: 9 -> Prüfsumme: 0328b978$nl$nl$root/ü$nl"
    }

    It 'shows error lines on the error stream and writes nothing after them' {
        $r = Invoke-QuilletProcess "Calculate-Checksum q/fehlt | Print-Data; Load-Data q/fehlt.qck | Print-Data" -Location $TestDrive
        $r.ErrorText -split "`r?`n" -ne '' | Should -Be "Datei oder Ordner '$root/fehlt' nicht gefunden", 'konnte die Prüfsummendatei nicht öffnen (0x2)'
        $r.Output | Should -BeNullOrEmpty
    }
}
