# How the commands meet the host: error records and what follows them, released
# handles, paths as pwsh users type them, stopping a pipeline, and a real pwsh
# process started through ./quillet.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'errors' {
    BeforeAll {
        $root = New-Tree "$TestDrive/e" @{ 'a.txt' = 'a'; 'b' = $null; 'existing.qck' = 'keep'; 'bad.qck' = 'x' }
    }

    # Each case: a setup, a command that fails, its exact message, error id, category and target.
    It '<Id>: $? is false, -ErrorAction Stop throws the exact text, SilentlyContinue hides it, the next input goes on, and ./quillet exits 1' -ForEach @(
        @{ Id = 'PathNotFound'; Command = 'Calculate-Checksum b/../nix'; Message = { "Datei oder Ordner '$root/nix' nicht gefunden" }; Category = 'ObjectNotFound'; Target = { "$root/nix" } }
        @{ Id = 'InvalidArgument'; Command = 'Calculate-Checksum "a.txt`0b"'; Message = { 'ungültiges Argument (0x80070057)' }; Category = 'InvalidArgument'; Target = { "a.txt`0b" } }
        @{ Id = 'ChecksumFailed'; Command = 'Calculate-Checksum a.txt /proc/self/stat'; Message = { "/proc/self/stat$nl   -> da gab es einen Fehler" }; Category = 'ReadError'; Target = { '/proc/self/stat' } }
        # Even root may not read this one without CAP_SYS_ADMIN, as in a container.
        @{ Id = 'ScanFailed'; Command = 'Calculate-Checksum /proc/1/map_files'; Message = { "Durchsuchen von Ordner '/proc/1/map_files/' fehlgeschlagen (0x80070005)$nl" }; Category = 'PermissionDenied'; Target = { '/proc/1/map_files/' } }
        @{ Id = 'LoadFailed'; Command = 'Load-Data fehlt.qck'; Message = { 'konnte die Prüfsummendatei nicht öffnen (0x2)' }; Category = 'ObjectNotFound'; Target = { "$root/fehlt.qck" } }
        @{ Id = 'LoadFailed'; Command = 'Load-Data bad.qck'; Message = { 'konnte die Prüfsummendatei nicht lesen (0x26)' }; Category = 'ReadError'; Target = { "$root/bad.qck" } }
        @{ Id = 'StoreTargetExists'; Command = 'Store-Data $s existing.qck'; Message = { 'konnte die Prüfsummendatei nicht anlegen (0x50)' }; Category = 'ResourceExists'; Target = { "$root/existing.qck" } }
        @{ Id = 'StoreFailed'; Command = 'Store-Data $s fehlt/snap.qck'; Message = { 'konnte die Prüfsummendatei nicht anlegen (0x3)' }; Category = 'ObjectNotFound'; Target = { "$root/fehlt/snap.qck" } }
        @{ Id = 'DataReleased'; Command = 'Print-Data $released'; Message = { 'die Prüfsummendaten wurden bereits freigegeben' }; Category = 'InvalidOperation'; Target = { 'Quillet.ChecksumData' } }
        @{ Id = 'ChecksumIncomplete'; Command = 'Print-Items $incomplete'; Message = { "Prüfsumme von '/x/a' fehlt oder ist unvollständig" }; Category = 'InvalidData'; Target = { '/x/a' } }
    ) {
        if ($IsWindows -and $Id -in 'ChecksumFailed', 'ScanFailed') {
            Set-ItResult -Skipped -Because '/proc is Linux''s'
            return
        }
        if ($Id -eq 'ScanFailed' -and (Get-ChildItem -LiteralPath /proc/1/map_files -ErrorAction Ignore)) {
            Set-ItResult -Skipped -Because 'this process may read /proc/1/map_files'
            return
        }
        $setup = '
            $s = Calculate-Checksum a.txt
            $released = Calculate-Checksum a.txt; $released.Dispose()
            $incomplete = [Quillet.ChecksumItem]::new(); $incomplete.Path = "/x/a"; $incomplete.ChecksumType = "c"'
        $message = & $Message
        $r = Invoke-Quillet $session "$setup
            $Command; `$?
            try { $Command -ErrorAction Stop; 'not thrown' } catch { `$_.Exception.Message; `$_.FullyQualifiedErrorId }
            $Command -ErrorAction SilentlyContinue -ErrorVariable caught; `$caught.Count
            'after'" -Location $root
        $r.Output | Should -HaveCount 5
        $r.Output[0] | Should -BeFalse
        $r.Output[1] | Should -BeExactly $message
        $r.Output[2] | Should -BeLike "$Id,Quillet.*"
        $r.Output[3] | Should -Be 1 -Because '-ErrorVariable takes the hidden error'
        $r.Output[4] | Should -Be 'after'
        $r.Errors | Should -HaveCount 1
        $r.Messages | Should -BeExactly $message
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike "$Id,Quillet.*"
        $r.Errors[0].CategoryInfo.Category | Should -Be $Category
        "$($r.Errors[0].TargetObject)" | Should -BeExactly (& $Target)
        $r.ErrorLines | Should -BeNullOrEmpty -Because 'errors are records, not host lines'

        if (-not $IsWindows) {  # ./quillet is the launcher of this repository on Linux
            $p = Invoke-QuilletProcess "$setup; $Command" -Location $root
            $p.ExitCode | Should -Be 1
            $p.ErrorText | Should -BeLike "*$($message.Split($nl)[0])*"
        }
    }

    It 'a failing path ends no pipeline: the next input record is taken' {
        $r = Invoke-Quillet $session '"a.txt", "nix", "b" | Calculate-Checksum -Type none | ForEach-Object { (Get-Items $_).Count }' -Location $root
        $r.Output | Should -Be 1, 0
        $r.Messages | Should -Be "Datei oder Ordner '$root/nix' nicht gefunden"
    }

    It 'two missing paths among five: two errors and no handle; with -ErrorAction Stop the first ends the command' {
        $r = Invoke-Quillet $session '
            Calculate-Checksum a.txt x1 b y2 a.txt; "first"
            try { Calculate-Checksum a.txt x1 b y2 a.txt -ErrorAction Stop } catch { "caught" }' -Location $root
        $r.Output | Should -Be 'first', 'caught'
        $r.Messages | Should -Be "Datei oder Ordner '$root/x1' nicht gefunden", "Datei oder Ordner '$root/y2' nicht gefunden"
    }

    It 'errors can be redirected with 2>' {
        $r = Invoke-Quillet $session '$e = Load-Data fehlt.qck 2>&1; $e.GetType().Name; $e.Exception.Message' -Location $root
        $r.Output | Should -Be 'ErrorRecord', 'konnte die Prüfsummendatei nicht öffnen (0x2)'
        $r.Errors | Should -BeNullOrEmpty
    }
}

Describe 'a released handle' {
    BeforeAll {
        $root = New-Tree "$TestDrive/r" @{ 'a.txt' = 'a' }
    }

    It '<Script> writes one error and nothing else' -ForEach @(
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
        $r.Messages | Should -Be 'die Prüfsummendaten wurden bereits freigegeben'
        $r.Errors.FullyQualifiedErrorId | Should -BeLike 'DataReleased,*'
        $r.Output | Should -Be 1
        Test-Path -LiteralPath "$root/released.qck" | Should -BeFalse
    }
}

# Dispose() while another runspace walks the snapshot: every command started afterwards,
# here or there, is refused at once; the walk already running finishes, and only then
# is the snapshot freed.
Describe 'Dispose() while another runspace holds the snapshot' {
    BeforeAll {
        $root = New-Tree "$TestDrive/shared" @{ 'a.txt' = 'a'; 'b.txt' = 'b'; 'c.txt' = 'c' }
        $other = New-QuilletSession
    }

    AfterAll {
        Close-QuilletSession $other
    }

    It 'refuses commands started after Dispose() and frees the memory when the running walk ends' {
        $s = (Invoke-Quillet $session 'Calculate-Checksum shared -Type crc' -Location $TestDrive).Output[0]
        $inside = [System.Threading.ManualResetEventSlim]::new()
        $gate = [System.Threading.ManualResetEventSlim]::new()
        foreach ($name in 's', 'inside', 'gate') { $other.Runspace.SessionStateProxy.SetVariable($name, (Get-Variable $name -ValueOnly)) }
        $walk = Start-Quillet $other 'Get-Items $s -Enumerate | ForEach-Object { $inside.Set(); $null = $gate.Wait(20000); $_.Path }'
        try {
            $inside.Wait(20000) | Should -BeTrue
            $handle = [Quillet.ChecksumData].GetField('m_pSnapshot', [System.Reflection.BindingFlags]'NonPublic, Instance').GetValue($s)
            $r = Invoke-Quillet $session '
                $s.Dispose()
                Print-Data $s
                Store-Data $s after.qck
                $null -eq $s.Roots' -Location $root -Variables @{ s = $s }
            $r.Messages | Should -Be 'die Prüfsummendaten wurden bereits freigegeben', 'die Prüfsummendaten wurden bereits freigegeben'
            $r.Errors.FullyQualifiedErrorId | Should -BeLike 'DataReleased,*'
            $r.Output | Should -Be $true
            Test-Path "$root/after.qck" | Should -BeFalse
            $handle.IsClosed | Should -BeFalse -Because 'the walk still borrows the snapshot'
        }
        finally {
            $gate.Set()
        }
        $paths = $walk.PowerShell.EndInvoke($walk.Async)
        $walk.PowerShell.Dispose()
        $paths | Should -HaveCount 3
        $handle.IsClosed | Should -BeTrue
        $r = Invoke-Quillet $other 'Get-Items $s' -Location $root
        $r.Errors.FullyQualifiedErrorId | Should -BeLike 'DataReleased,*'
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
        $r.Messages | Should -BeNullOrEmpty
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be "$data/a.txt$nl   -> Länge: 1$nl", "$data/a.txt$nl   -> Länge: 1$nl"
    }
}

Describe 'wildcards and literal paths' {
    BeforeAll {
        $w = New-Tree "$TestDrive/w" @{
            'src/x.cs' = '1'; 'src/y.cs' = '22'; 'src/B.cs' = '3'; 'src/z.txt' = '4'; 'src/.h.cs' = '5'; 'a[1]/f' = '6'; 'a1/g' = '7'
        }
    }

    # Roots as the handles hold them, below $w; one line per handle.
    It '<Command>' -ForEach @(
        @{ Command = 'Calculate-Checksum src/*.cs'; Roots = 'src/B.cs,src/x.cs,src/y.cs' }
        @{ Command = 'Calculate-Checksum src/[xy].cs src/z*'; Roots = 'src/x.cs,src/y.cs,src/z.txt' }
        @{ Command = 'Calculate-Checksum a[1]'; Roots = 'a[1]/f' }
        @{ Command = 'Calculate-Checksum a`[1`]'; Roots = 'a[1]/f' }
        @{ Command = 'Calculate-Checksum -LiteralPath a[1]'; Roots = 'a[1]/f' }
        @{ Command = 'Calculate-Checksum a?/*'; Roots = 'a1/g' }
        @{ Command = 'Set-Location -LiteralPath a[1]; Calculate-Checksum f*'; Roots = 'a[1]/f' }
        @{ Command = 'Set-Location Env:; Calculate-Checksum src/*.cs'; Roots = 'src/B.cs,src/x.cs,src/y.cs' }
        @{ Command = 'Get-Item -LiteralPath a[1] | Calculate-Checksum'; Roots = 'a[1]/f' }
        @{ Command = 'Get-ChildItem src -Filter *.cs | Calculate-Checksum'; Roots = 'src/B.cs', 'src/x.cs', 'src/y.cs' }
        @{ Command = '[pscustomobject]@{ LiteralPath = "a[1]" } | Calculate-Checksum'; Roots = 'a[1]/f' }
    ) {
        if ($IsWindows -and $Command -in 'Calculate-Checksum src/*.cs', 'Calculate-Checksum src/[xy].cs src/z*', 'Calculate-Checksum a?/*', 'Set-Location Env:; Calculate-Checksum src/*.cs') {
            Set-ItResult -Skipped -Because 'under wine the file-system provider refuses a path with * or ? ("Invalid name"); not settled yet'
            return
        }
        $r = Invoke-Quillet $session "
            $Command | ForEach-Object { (Get-Items `$_).Path -join ',' }
            Set-Location -LiteralPath '$w'" -Location $w
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -Be ($Roots | ForEach-Object { ($_ -split ',' | ForEach-Object { "$w/$_" }) -join ',' })
    }

    It '<Command> is not found, as a missing path is' -ForEach @(
        @{ Command = 'Calculate-Checksum src/*.none'; Path = 'src/*.none' }
        @{ Command = 'Calculate-Checksum -LiteralPath src/*.cs'; Path = 'src/*.cs' }
        @{ Command = 'Calculate-Checksum src/x.cs nowhere/*'; Path = 'nowhere/*' }
        @{ Command = '[pscustomobject]@{ PSPath = "src/*.cs" } | Calculate-Checksum'; Path = 'src/*.cs' }
    ) {
        $r = Invoke-Quillet $session $Command -Location $w
        $r.Output | Should -BeNullOrEmpty
        $r.Messages | Should -BeExactly "Datei oder Ordner '$w/$Path' nicht gefunden"
        $r.Errors[0].FullyQualifiedErrorId | Should -Be 'PathNotFound,Quillet.CalculateChecksum'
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
        New-LongFile "$TestDrive/long.bin"
        $ps, $async = (Start-Quillet $session "Calculate-Checksum '$TestDrive/long.bin' -Type md5").psobject.Properties.Value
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

# POSIX only: ./quillet is the launcher of this repository on Linux.
Describe './quillet' -Skip:$IsWindows {
    BeforeAll {
        $root = New-Tree "$TestDrive/q" @{ 'Größe ä.txt' = '123456789'; 'ü' = $null }
    }

    It 'runs one command line with the module imported, no warning, umlauts intact' {
        $r = Invoke-QuilletProcess "Calculate-Checksum q -Type crc | Print-Data" -Location $TestDrive
        $r.ErrorText | Should -BeNullOrEmpty
        $r.ExitCode | Should -Be 0
        $r.Output | Should -BeExactly "$root/Größe ä.txt$nl   -> Länge: 9 -> Prüfsumme: 0328b978$nl$nl$root/ü$nl"
    }

    It 'shows errors on the error stream, writes nothing after them, and exits by the last command' -ForEach @(
        @{ Last = 'Load-Data q/fehlt.qck | Print-Data'; ExitCode = 1 }
        @{ Last = '"weiter"'; ExitCode = 0 }
    ) {
        $r = Invoke-QuilletProcess "Calculate-Checksum q/fehlt | Print-Data; Load-Data q/fehlt.qck | Print-Data; $Last" -Location $TestDrive
        $r.ErrorText | Should -Match ([regex]::Escape("Datei oder Ordner '$root/fehlt' nicht gefunden"))
        $r.ErrorText | Should -Match ([regex]::Escape('konnte die Prüfsummendatei nicht öffnen (0x2)'))
        $r.Output.Trim() | Should -Be $(if ($ExitCode) { '' } else { 'weiter' })
        $r.ExitCode | Should -Be $ExitCode
    }
}
