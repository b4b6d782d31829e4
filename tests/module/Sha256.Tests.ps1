# Kind sha256: digests as Get-FileHash computes them on awkward contents and names,
# stored snapshots that come back byte for byte, and failures as the other kinds have.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'kind sha256' {
    BeforeAll {
        $entries = @{ 'empty' = ''; 'sub' = $null }
        foreach ($length in 1, 55, 56, 63, 64, 65, 119, 120, 1000) {
            $entries["len-$length"] = -join (1..$length | ForEach-Object { [char](97 + $_ % 26) })
        }
        $root = New-Tree "$TestDrive/s" $entries
        $big = [byte[]]::new(20MB)
        [System.Random]::new(7).NextBytes($big)
        [System.IO.File]::WriteAllBytes("$root/sub/big.bin", $big)
        $fileCount = 11
        if (-not $IsWindows) {
            # Names that are not UTF-8 (Linux names are bytes), each beside a twin with a
            # readable name and the same content, which Get-FileHash can open.
            & bash -c 'cd "$1" && printf x > "$(printf "bad1-\xff\xfe")" && printf x > bad1-twin &&
                head -c 100 /dev/urandom | tee "$(printf "sub/bad2-\xc3(")" > sub/bad2-twin' _ $root
            $fileCount = 15
        }
    }

    AfterAll {
        # .NET cannot delete names that are not UTF-8.
        if (-not $IsWindows) { & rm -rf $root }
    }

    It '-ThrottleLimit <_>: Hash is what Get-FileHash -Algorithm SHA256 gives' -ForEach 1, 4 {
        $r = Invoke-Quillet $session '
            Get-Items (Calculate-Checksum s -Type sha256 -ThrottleLimit $limit) | ForEach-Object { $_ } |
                Where-Object Checksum | ForEach-Object { "$($_.Path)|$($_.Hash)" }' -Location $TestDrive -Variables @{ limit = $_ }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -HaveCount $fileCount
        foreach ($line in $r.Output) {
            $path, $hash = $line -split '\|'
            $readable = $path -replace '^(.*/bad\d-).*$', '$1twin'
            $hash | Should -BeExactly (Get-FileHash -Algorithm SHA256 -LiteralPath $readable).Hash.ToLowerInvariant() -Because $path
        }
    }

    It 'a stored snapshot loads back and stores the same bytes; each file entry holds 32 bytes of digest' {
        $work = [System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum $root -Type sha256
            Store-Data $s one.qck
            $loaded = Load-Data one.qck
            Store-Data $loaded two.qck
            Store-Data $s plain.qck -NoSeal
            Store-Data (Calculate-Checksum $root -Type md5) md5.qck -NoSeal
            $loaded.ChecksumType
            Compare-Data -Data1 $s -Data2 $loaded
            (Get-Items $loaded | ForEach-Object { $_ } | Where-Object Checksum).Hash -join ","
            (Get-Items $s | ForEach-Object { $_ } | Where-Object Checksum).Hash -join ","' -Location $work -Variables @{ root = $root }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 'sha256'
        $r.Output[1] | Should -HaveCount 0
        $r.Output[2] | Should -BeExactly $r.Output[3]
        $one = [System.IO.File]::ReadAllBytes("$work/one.qck")
        [System.IO.File]::ReadAllBytes("$work/two.qck") | Should -Be $one
        $plain = [System.IO.File]::ReadAllBytes("$work/plain.qck")
        $plain[0], $plain[1] | Should -Be 0x73, 0
        $plain.Length | Should -Be ([System.IO.File]::ReadAllBytes("$work/md5.qck").Length + 16 * $fileCount)
    }

    It 'a file whose size changed while it was read and a FIFO give what md5 gives' -Skip:$IsWindows {  # /proc and FIFOs are Linux's
        $special = New-Tree "$TestDrive/f" @{ 'a.txt' = 'a' }
        if (-not (Test-Path -LiteralPath "$special/fifo")) { & mkfifo "$special/fifo" }
        $run = {
            param($type)
            $r = Invoke-Quillet $session '
                Calculate-Checksum /proc/self/stat -Type $type
                Calculate-Checksum f -System -Type $type | Print-Data' -Location $TestDrive -Variables @{ type = $type }
            [pscustomobject]@{ Errors = $r.Messages -join '|'; Output = ($r.Output -replace 'Prüfsumme: [0-9a-f ]+', 'Prüfsumme') -join '|' }
        }
        $md5 = & $run md5
        $sha256 = & $run sha256
        $sha256.Errors | Should -Be "/proc/self/stat$nl   -> da gab es einen Fehler"
        $sha256.Errors | Should -Be $md5.Errors
        $sha256.Output | Should -Be $md5.Output
    }
}
