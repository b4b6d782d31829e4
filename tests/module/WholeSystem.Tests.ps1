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
