# Scans of whole systems: -OneFileSystem keeps the walk to each root's file system.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession

    # Runs a pwsh script through ./quillet in a mount namespace of its own, after a tmpfs
    # is mounted on $Mount there (the test's own namespace never sees it); returns the
    # output lines. $null when this process may not make a mount namespace.
    function Invoke-WithMount([string] $Mount, [string] $Script) {
        $file = Join-Path $TestDrive "run-$([guid]::NewGuid()).ps1"
        Set-Content -LiteralPath $file -Value $Script
        $output = & unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs "$1" && printf in > "$1/in.txt" && mkdir "$1/sub" && printf x > "$1/sub/x.txt" && exec "$2" -NoProfile -NonInteractive -File "$3"' `
            sh $Mount (Join-Path $env:QUILLET_ROOT 'quillet') $file 2>&1
        if ($LASTEXITCODE -ne 0) { throw "the run in its own mount namespace failed: $output" }
        $output
    }
    $mountReason = if ($IsWindows) { 'mount namespaces are Linux''s' }
    elseif (-not (Get-Command unshare -ErrorAction SilentlyContinue)) { 'unshare is not installed' }
    else {
        $probe = & unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs "$1"' sh $TestDrive 2>&1
        if ($LASTEXITCODE -ne 0) { "this process may not mount in a namespace of its own: $probe" }
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'Calculate-Checksum -OneFileSystem' {
    BeforeAll {
        $root = New-Tree "$TestDrive/tree" @{ 'f.txt' = 'f'; 'a/g.txt' = 'g'; 'a/mnt' = $null; 'z/h.txt' = 'h' }
        for ($k = 0; $k -lt 20; $k++) { $null = New-Item -ItemType Directory "$root/a/d$k" }
    }

    It 'records a mount point with nothing below it, with <Throttle> thread(s), and takes all of it without the switch' -ForEach @(
        @{ Throttle = 1 }, @{ Throttle = 4 }
    ) {
        if ($mountReason) { Set-ItResult -Skipped -Because $mountReason; return }
        $lines = Invoke-WithMount "$root/a/mnt" "
            `$ErrorActionPreference = 'Stop'
            function Show(`$s) { (Get-Items `$s -Enumerate | Where-Object Path -notmatch '/d\d+$' | ForEach-Object { `$_.Path.Substring('$root'.Length) }) -join ',' }
            Show (Calculate-Checksum '$root' -OneFileSystem -ThrottleLimit $Throttle)
            Show (Calculate-Checksum '$root' -ThrottleLimit $Throttle)
            Show (Calculate-Checksum '$root/a/mnt' -OneFileSystem -ThrottleLimit $Throttle)
            (Get-Items (Calculate-Checksum '$root' -OneFileSystem -ThrottleLimit $Throttle) -Enumerate | Where-Object IsDirectory).Count"
        $lines | Should -Be @(
            '/a,/a/g.txt,/a/mnt,/f.txt,/z,/z/h.txt'
            '/a,/a/g.txt,/a/mnt,/a/mnt/in.txt,/a/mnt/sub,/a/mnt/sub/x.txt,/f.txt,/z,/z/h.txt'
            '/a/mnt/in.txt,/a/mnt/sub,/a/mnt/sub/x.txt'
            23
        )
    }
}

Describe 'Calculate-Checksum -SkipUnreadable' -Skip:$IsWindows {
    BeforeAll {
        # Permissions keep a folder and a file from this process's children: as root, a
        # child without the capabilities that pass over them (capsh); otherwise they hold
        # as they are.
        $asRoot = (& id -u) -eq '0'
        $capsh = Get-Command capsh -ErrorAction SilentlyContinue
        $skipReason = if ($asRoot -and -not $capsh) { 'capsh is not installed, and root reads every file' }
        function Invoke-Unprivileged([string] $Script) {
            $file = Join-Path $TestDrive "run-$([guid]::NewGuid()).ps1"
            Set-Content -LiteralPath $file -Value $Script
            $quillet = Join-Path $env:QUILLET_ROOT 'quillet'
            $output = if ($asRoot) {
                & capsh --drop=cap_dac_override,cap_dac_read_search -- -c '"$0" -NoProfile -NonInteractive -File "$1"' $quillet $file 2>&1
            } else {
                & $quillet -NoProfile -NonInteractive -File $file 2>&1
            }
            $output | ForEach-Object { "$_" }
        }
        $root = New-Tree "$TestDrive/skip" @{
            'a.txt' = 'alpha'; 'locked/inside.txt' = 'in'; 'ok/b.txt' = 'beta'; 'secret.txt' = 'secret'
        }
        $other = New-Tree "$TestDrive/other" @{ 'c.txt' = 'gamma' }
        # The baseline, taken while everything could be read.
        $baseline = "$TestDrive/baseline.qsum"
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum $root) $baseline' -Variables @{ root = $root; baseline = $baseline }
        $r.Errors | Should -BeNullOrEmpty
        & chmod 000 "$root/locked" "$root/secret.txt"
    }

    AfterAll {
        & chmod 755 "$root/locked"
        & chmod 644 "$root/secret.txt"
    }

    It 'with <Throttle> thread(s): one error per failure, each with its code, and the snapshot of the rest; an unread file has no Hash and is not compared' -ForEach @(
        @{ Throttle = 1 }, @{ Throttle = 4 }
    ) {
        if ($skipReason) { Set-ItResult -Skipped -Because $skipReason; return }
        $lines = Invoke-Unprivileged "
            `$s = Calculate-Checksum '$TestDrive/missing', '$root', '$other' -SkipUnreadable -ThrottleLimit $Throttle -ErrorVariable failures -ErrorAction SilentlyContinue
            'ok:' + `$?
            `$failures | ForEach-Object { 'error:' + `$_.FullyQualifiedErrorId.Split(',')[0] + '|' + (`$_.Exception.Message -replace '\n', '|') }
            `$s | Print-Data | ForEach-Object { 'data:' + (`$_.Trim() -replace '\n', '|') }
            Get-Items `$s -Enumerate | ForEach-Object { 'hash:' + `$_.Path.Substring('$TestDrive'.Length) + '=' + `$_.Hash }
            Compare-Data (Load-Data '$baseline') `$s -WarningAction SilentlyContinue -Enumerate | ForEach-Object { 'diff:' + `$_.Type + `$_.Path.Substring('$TestDrive'.Length) + '=' + ([int]`$_.Changes -band 0x101F) }
            # Two scans that both could not read the file: its record says so all the same.
            `$again = Calculate-Checksum '$root', '$other' -SkipUnreadable -ThrottleLimit $Throttle -ErrorAction SilentlyContinue
            `$same = Calculate-Checksum '$root', '$other' -SkipUnreadable -ThrottleLimit $Throttle -ErrorAction SilentlyContinue
            Compare-Data `$again `$same -Enumerate | ForEach-Object { 'again:' + `$_.Type + `$_.Path.Substring('$TestDrive'.Length) + '=' + `$_.Changes + '|' + `$_.MovedFrom }
            Compare-Data `$again `$same | Print-Differences | ForEach-Object { 'print:' + `$_ }
            Store-Data `$s '$TestDrive/skipped-$Throttle.qsum'
            (Load-Data '$TestDrive/skipped-$Throttle.qsum' | Print-Data | Select-String 'nicht gelesen' | Measure-Object).Count
            `$t = Calculate-Checksum '$root' -ThrottleLimit $Throttle -ErrorAction SilentlyContinue
            'plain:' + (`$null -eq `$t)"
        $lines | Where-Object { $_ -like 'ok:*' } | Should -Be 'ok:False'
        $lines | Where-Object { $_ -like 'error:*' } | Should -Be @(
            "error:PathNotFound|Datei oder Ordner '$TestDrive/missing' nicht gefunden"
            "error:ScanFailed|Durchsuchen von Ordner '$root/locked' fehlgeschlagen (0x80070005)|"
            "error:ChecksumFailed|$root/secret.txt|   -> da gab es einen Fehler|   -> Lesen fehlgeschlagen (0x80070005)"
        )
        $lines | Where-Object { $_ -like 'data:*' -and $_ -like '*secret*' } | Should -Be "data:$root/secret.txt|   -> Länge: 6 -> Prüfsumme: nicht gelesen"
        $hashes = @{}
        $lines | Where-Object { $_ -like 'hash:*' } | ForEach-Object { $name, $hash = $_.Substring(5) -split '=', 2; $hashes[$name] = $hash }
        $hashes.Keys | Sort-Object | Should -Be '/other/c.txt', '/skip/a.txt', '/skip/locked', '/skip/ok', '/skip/ok/b.txt', '/skip/secret.txt'
        foreach ($read in '/other/c.txt', '/skip/a.txt', '/skip/ok/b.txt') { $hashes[$read] | Should -Match '^[0-9a-f]{32}$' }
        $hashes['/skip/secret.txt'] | Should -BeNullOrEmpty
        # Size, checksum, times, kind and NotCompared (the permissions that were taken
        # away show as changes of their own): the unread file's content is not compared.
        $lines | Where-Object { $_ -like 'diff:*' } | Should -Be @(
            'diff:*/skip/locked=0', 'diff:-/skip/locked/inside.txt=0', 'diff:*/skip/secret.txt=4096'
        )
        $lines | Where-Object { $_ -like 'again:*' } | Should -Be 'again:*/skip/secret.txt=NotCompared|'
        @($lines | Where-Object { $_ -like 'print:*' }).Count | Should -Be 1
        $lines | Where-Object { $_ -like 'print:*' } | Should -BeLike "print:$root/secret.txt*"
        $lines[-2] | Should -Be 1 -Because 'a stored and loaded snapshot keeps the mark'
        $lines[-1] | Should -Be 'plain:True' -Because 'without the switch the first failure ends the scan, as before'
    }
}
