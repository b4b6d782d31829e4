# Taking and listing snapshots: Calculate-Checksum, Print-Data, Get-Items, Print-Items,
# the shapes of their pipelines, progress, and texts that must pass unchanged.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'Calculate-Checksum and Print-Data' {
    BeforeEach {
        # Same content everywhere: the check values below are the engine's for "123456789".
        $root = New-Tree "$TestDrive/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/x.txt' = '123456789' }
    }

    It 'lists every entry depth first with the details of kind <Type>' -ForEach @(
        @{ Type = 'crc'; Detail = ' -> Prüfsumme: 0328b978' }
        @{ Type = 'md5'; Detail = ' -> Prüfsumme: 94e7f925 38453b32 1f18f585 0b4d621b' }
        @{ Type = 'sha256'; Detail = ' -> Prüfsumme: 15e2b0d3 c33891eb b0f1ef60 9ec41942 0c20e320 ce94c65f bc8c3312 448eb225' }
        @{ Type = 'none'; Detail = '' }
    ) {
        $r = Invoke-Quillet $session "Calculate-Checksum d -Type $Type | Print-Data" -Location $TestDrive
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -Be @(
            "$root/a.txt$nl   -> Länge: 9$Detail$nl"
            "$root/sub"
            "$root/sub/x.txt$nl   -> Länge: 9$Detail$nl"
        )
    }

    It 'shows creation and last write time in hexadecimal for kind date' {
        $modified = [System.IO.File]::GetLastWriteTimeUtc("$root/a.txt").ToFileTimeUtc().ToString('x')
        $r = Invoke-Quillet $session 'Calculate-Checksum d -Type date | Print-Data' -Location $TestDrive
        $r.Output[0] | Should -MatchExactly "^$([regex]::Escape("$root/a.txt"))\n   -> Länge: 9 -> erstellt: [0-9a-f]+ -> verändert: $modified\n$"
    }

    It 'takes md5 when no Type is given' {
        $r = Invoke-Quillet $session 'Calculate-Checksum d/a.txt | Print-Data' -Location $TestDrive
        $r.Output | Should -Be "$root/a.txt$nl   -> Länge: 9 -> Prüfsumme: 94e7f925 38453b32 1f18f585 0b4d621b$nl"
    }

    It 'makes one handle of all arguments, file roots first, and one handle per piped path' {
        $r = Invoke-Quillet $session '
            $one = Calculate-Checksum d d/a.txt -Type none
            @($one).Count
            Print-Data $one
            $three = "d/a.txt", "d/sub", "d/sub/x.txt" | Calculate-Checksum -Type none
            @($three).Count
            $three | Print-Data' -Location $TestDrive
        $r.Messages | Should -BeNullOrEmpty
        $file = "$nl   -> Länge: 9$nl"
        $r.Output | Should -Be @(
            1
            "$root/a.txt$file", "$root/a.txt$file", "$root/sub", "$root/sub/x.txt$file"
            3
            "$root/a.txt$file", "$root/sub/x.txt$file", "$root/sub/x.txt$file"
        )
    }

    # POSIX only: a dot name is hidden and a FIFO is a system entry there;
    # Windows.Tests.ps1 tests the Windows attributes.
    It '<Switches> admits <Names>' -Skip:$IsWindows -ForEach @(
        @{ Switches = ''; Names = 'a.txt' }
        @{ Switches = '-Hidden'; Names = '.h', 'a.txt' }
        @{ Switches = '-System'; Names = 'a.txt', 'fifo' }
        @{ Switches = '-Hidden -System'; Names = '.h', 'a.txt', 'fifo' }
    ) {
        $special = New-Tree "$TestDrive/hs" @{ 'a.txt' = 'a'; '.h' = 'h' }
        if (-not (Test-Path -LiteralPath "$special/fifo")) { & mkfifo "$special/fifo" }
        $r = Invoke-Quillet $session "Calculate-Checksum hs -Type none $Switches | Get-Items | ForEach-Object { `$_.Path }" -Location $TestDrive
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -Be ($Names | ForEach-Object { "$special/$_" })
    }

    It 'writes a snapshot of an empty directory that lists nothing' {
        $null = New-Item -ItemType Directory "$TestDrive/empty"
        $r = Invoke-Quillet $session '$s = Calculate-Checksum empty; @($s).Count; Print-Data $s; @(Get-Items $s)[0].Count' -Location $TestDrive
        $r.Output | Should -Be 1, 0
    }
}

Describe 'parallel scans' {
    BeforeAll {
        $entries = @{ 'sub' = $null; 'sub/deeper' = $null; 'empty' = $null }
        foreach ($length in 0, 1, 55, 56, 57, 64, 65, 120, 1000) { $entries["len-$length"] = 'x' * $length }
        foreach ($k in 1..40) { $entries["sub/f$k"] = "$k" * $k; $entries["sub/deeper/g$k"] = "g$k" }
        $root = New-Tree "$TestDrive/p" $entries
        [System.IO.File]::WriteAllBytes("$root/sub/large.bin", [byte[]]::new(3MB))
        $null = New-Item -ItemType SymbolicLink -Path "$root/link" -Target 'len-1'
        # A first scan settles the link's access time, which reading its target sets once.
        $null = Invoke-Quillet $session 'Calculate-Checksum p -ThrottleLimit 1' -Location $TestDrive
    }

    It '-ThrottleLimit <Limit> gives what one thread gives for kind <Type>' -ForEach @(
        foreach ($type in 'md5', 'crc', 'sha256') { foreach ($limit in 2, 4, 16) { @{ Type = $type; Limit = $limit } } }
    ) {
        $scan = {
            param($limit)
            $file = "$TestDrive/snap-$Type-$limit"
            $r = Invoke-Quillet $session "`$s = Calculate-Checksum p -Type $Type -ThrottleLimit $limit; `$s | Print-Data; Store-Data `$s '$file' | Out-Null" -Location $TestDrive
            $bytes = [System.IO.File]::ReadAllBytes($file)
            Remove-Item $file
            [pscustomobject]@{
                Output   = $r.Output -join '|'
                # the module thins out progress by time; its last record is always shown
                Progress = $r.Progress | Select-Object -Last 1 | ForEach-Object { "$($_.Activity)$($_.Status)" }
                Errors   = $r.ErrorLines -join '|'
                Stored   = [Convert]::ToBase64String($bytes)
            }
        }
        $single = & $scan 1
        $parallel = & $scan $Limit
        $single.Errors | Should -BeNullOrEmpty
        $parallel.Output | Should -Be $single.Output
        $parallel.Progress | Should -Be $single.Progress
        $parallel.Errors | Should -Be $single.Errors
        $parallel.Stored | Should -Be $single.Stored
    }

    It 'refuses a -ThrottleLimit below 1' {
        $r = Invoke-Quillet $session 'Calculate-Checksum p -ThrottleLimit 0' -Location $TestDrive
        $r.Output | Should -BeNullOrEmpty
        $r.Errors[0].FullyQualifiedErrorId | Should -Match 'ParameterArgumentValidationError'
    }
}

Describe 'Get-Items and Print-Items' {
    BeforeAll {
        $root = New-Tree "$TestDrive/g" @{ 'a.txt' = '123456789'; 'b' = $null; 'b/c.bin' = ''; 'b/d' = $null }
    }

    It 'kind <Type>: one array, fields by kind, and the same strings as Print-Data whole or record by record' -ForEach @(
        @{ Type = 'crc'; Kind = 'c'; ChecksumLength = 1; Times = $false }
        @{ Type = 'md5'; Kind = 'm'; ChecksumLength = 4; Times = $false }
        @{ Type = 'sha256'; Kind = 's'; ChecksumLength = 8; Times = $false }
        @{ Type = 'date'; Kind = 'd'; ChecksumLength = -1; Times = $true }
        @{ Type = 'none'; Kind = 'n'; ChecksumLength = -1; Times = $false }
    ) {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum g -Type $type
            $items = Get-Items $s
            , $items
            , @(Print-Data $s)
            , @(Get-Items $s | Print-Items)
            , @(Get-Items $s | ForEach-Object { $_ } | Print-Items)
            , @(Get-Items $s -Enumerate | Print-Items)
            (Get-Items $s | Print-Items | Out-String) -ceq (Get-Items $s -Enumerate | Print-Items | Out-String)' -Location $TestDrive -Variables @{ type = $Type }
        $r.Messages | Should -BeNullOrEmpty
        $items, $printed, $whole, $single, $enumerated, $sameText = $r.Output
        $items.GetType().Name | Should -Be 'ChecksumItem[]'
        $items.Path | Should -Be "$root/a.txt", "$root/b", "$root/b/c.bin", "$root/b/d"
        $whole | Should -Be $printed
        $single | Should -Be $printed
        $enumerated | Should -Be $printed
        $sameText | Should -BeTrue

        foreach ($directory in $items[1], $items[3]) {
            [int]$directory.ChecksumType | Should -Be 0
            $directory.Size | Should -Be 0
            $directory.Checksum | Should -BeNullOrEmpty
            $directory.TimeCreated + $directory.TimeModified | Should -Be 0
        }
        $file = $items[0]
        $file.ChecksumType | Should -BeExactly $Kind
        $file.Size | Should -Be 9
        if ($ChecksumLength -lt 0) { $file.Checksum | Should -BeNullOrEmpty } else { $file.Checksum | Should -HaveCount $ChecksumLength }
        ($file.TimeModified -ne 0) | Should -Be $Times
        $items[2].Size | Should -Be 0
    }

    # Skipped on Windows until its path comparisons take the Windows separator.
    It '-Enumerate writes the records one at a time, for Where-Object, Select-Object -First and Export-Csv' -Skip:$IsWindows {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum g -Type crc
            (Get-Items $s -Enumerate | Measure-Object).Count
            (Get-Items $s | Measure-Object).Count
            (Get-Items $s -Enumerate | Where-Object Size -gt 0 | Measure-Object).Count
            (Get-Items $s -Enumerate | Select-Object -First 3 | ForEach-Object Path) -join ","
            Get-Items $s -Enumerate | Export-Csv -NoTypeInformation -Path $csv
            # Select-Object -First 1 stops the walk at its first record.
            $seen = 0; Get-Items $s -Enumerate | ForEach-Object { $seen++; $_ } | Select-Object -First 1 | Out-Null; $seen' `
            -Location $TestDrive -Variables @{ csv = "$TestDrive/items.csv" }
        $r.Errors | Should -BeNullOrEmpty
        $records, $arrays, $nonEmpty, $first, $seen = $r.Output
        $records | Should -Be 4
        $arrays | Should -Be 1
        $nonEmpty | Should -Be 1
        $first | Should -Be "$root/a.txt,$root/b,$root/b/c.bin"
        $seen | Should -Be 1
        $rows = Import-Csv "$TestDrive/items.csv"
        $rows.Path | Should -Be "$root/a.txt", "$root/b", "$root/b/c.bin", "$root/b/d"
        $rows[0].Size | Should -Be 9
        $rows[0].Hash | Should -Be '0328b978'
    }

    It 'prints records a script changed, by their own kind' {
        $r = Invoke-Quillet $session '
            $i = [Quillet.ChecksumItem]::new(); $i.Path = "/x/{0}%s"; $i.Size = 12; $i.ChecksumType = "c"; $i.Checksum = [uint32[]]5
            $j = [Quillet.ChecksumItem]::new(); $j.Path = "/x/dir"
            $k = [Quillet.ChecksumItem]::new(); $k.Path = "/x/q"; $k.Size = 1; $k.ChecksumType = "q"
            $l = [Quillet.ChecksumItem]::new(); $l.Path = "/x/t"; $l.Size = 2; $l.ChecksumType = "d"; $l.TimeCreated = 0xABC; $l.TimeModified = 0x1234567890
            Print-Items $i, $j, $k, $l'
        $r.Output | Should -Be @(
            "/x/{0}%s$nl   -> Länge: 12 -> Prüfsumme: 00000005$nl"
            '/x/dir'
            "/x/q$nl   -> Länge: 1$nl"
            "/x/t$nl   -> Länge: 2 -> erstellt: abc -> verändert: 1234567890$nl"
        )
    }

    It 'refuses an empty array' {
        $r = Invoke-Quillet $session 'Print-Items @()'
        $r.Output | Should -BeNullOrEmpty
        $r.Errors[0].FullyQualifiedErrorId | Should -Match 'ParameterArgumentValidationError'
    }
}

Describe 'texts pass unchanged' {
    It 'a name with <Name> prints, and is reported missing, exactly as it is' -ForEach @(
        @{ Name = 'Größe_äöü ß' }
        @{ Name = 'br[ack]et' }
        @{ Name = 'fmt{0}{1' }
        @{ Name = 'pct%s%d%%' }
    ) {
        $dir = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/t/$Name").FullName)
        [System.IO.File]::WriteAllText("$dir/$Name.txt", 'abc')
        $r = Invoke-Quillet $session '
            Calculate-Checksum $name -Type none | Print-Data
            Calculate-Checksum "$name/nicht da"' -Location "$TestDrive/t" -Variables @{ name = $Name }
        $r.Output | Should -Be "$dir/$Name.txt$nl   -> Länge: 3$nl"
        $r.Messages | Should -Be "Datei oder Ordner '$dir/nicht da' nicht gefunden"
    }
}

Describe 'progress' {
    BeforeAll {
        $root = New-Tree "$TestDrive/p" @{ 'a.txt' = 'a'; 'sub' = $null; 'sub/b.txt' = 'b' }
    }

    It 'reports searching and processing with activity id 1 from one source, then completes the display' {
        $r = Invoke-Quillet $session 'Calculate-Checksum p -Type crc | Out-Null' -Location $TestDrive
        $r.Progress | ForEach-Object { '{0}|{1}|{2}' -f $_.Activity, $_.Status, $_.RecordType } | Should -Be @(
            "Durchsuchen von |$root/|Processing"
            "Verarbeiten von |$root/a.txt|Processing"
            "Verarbeiten von |$root/sub|Processing"
            "Durchsuchen von |$root/sub|Processing"
            "Verarbeiten von |$root/sub/b.txt|Processing"
            "Verarbeiten von | |Completed"
        )
        $r.Progress.ActivityId | Sort-Object -Unique | Should -Be 1
        @($r.Progress.SourceId | Sort-Object -Unique).Count | Should -Be 1
    }

    It 'completes the display after a failed scan too' -Skip:$IsWindows {  # /proc is Linux's
        $r = Invoke-Quillet $session 'Calculate-Checksum p /proc/self/stat -Type md5' -Location $TestDrive
        $r.Messages | Should -HaveCount 1
        $r.Progress.Count | Should -BeGreaterThan 1
        $r.Progress[-1].RecordType | Should -Be 'Completed'
        @($r.Progress | Where-Object RecordType -EQ 'Completed').Count | Should -Be 1
    }

    It 'shows nothing with <Setting>' -ForEach @(
        @{ Setting = '$ProgressPreference = SilentlyContinue'; Script = '$ProgressPreference = "SilentlyContinue"; Calculate-Checksum p | Out-Null; $ProgressPreference = "Continue"' }
        @{ Setting = '$ProgressPreference = Ignore'; Script = '$ProgressPreference = "Ignore"; Calculate-Checksum p | Out-Null; $ProgressPreference = "Continue"' }
        @{ Setting = '-ProgressAction SilentlyContinue'; Script = 'Calculate-Checksum p -ProgressAction SilentlyContinue | Out-Null' }
        @{ Setting = '-ProgressAction Ignore, on a failing scan'; Script = 'Calculate-Checksum p /proc/self/stat -ProgressAction Ignore' }
    ) {
        $r = Invoke-Quillet $session $Script -Location $TestDrive
        $r.Progress | Should -BeNullOrEmpty
    }

    It 'holds back a flood of records but always shows the real last one' {
        $big = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/flood").FullName)
        foreach ($i in 1..2000) { [System.IO.File]::WriteAllText("$big/f$i.txt", '') }
        $r = Invoke-Quillet $session 'Calculate-Checksum flood -Type none | Out-Null' -Location $TestDrive
        $r.Progress.Count | Should -BeLessThan 1000
        '{0}|{1}' -f $r.Progress[0].Activity, $r.Progress[0].Status | Should -Be "Durchsuchen von |$big/"
        '{0}|{1}' -f $r.Progress[-2].Activity, $r.Progress[-2].Status | Should -Be "Verarbeiten von |$big/f999.txt"
        $r.Progress[-1].RecordType | Should -Be 'Completed'
        $r.Progress.ActivityId | Sort-Object -Unique | Should -Be 1
    }

    It 'shows the file being hashed while it is hashed, even when its record came in a flood' {
        $flood = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/flood-then-long").FullName)
        foreach ($i in 1..500) { [System.IO.File]::WriteAllText("$flood/a$i.txt", '') }
        New-LongFile "$flood/z.bin"
        $ps, $async = (Start-Quillet $session "Calculate-Checksum '$flood' -Type md5").psobject.Properties.Value
        try {
            $shown = $false
            $deadline = [DateTime]::UtcNow.AddSeconds(20)
            while (-not $shown -and -not $async.IsCompleted -and [DateTime]::UtcNow -lt $deadline) {
                Start-Sleep -Milliseconds 20
                $progress = $session.Host.Recorder.Progress
                $count = $progress.Count
                $shown = $count -gt 0 -and (ConvertTo-TestText $progress[$count - 1].Status) -eq "$flood/z.bin"
            }
            $async.IsCompleted | Should -BeFalse -Because 'the file is still being hashed'
            $shown | Should -BeTrue
        }
        finally {
            $ps.Stop()
            $ps.Dispose()
            Remove-Item -LiteralPath "$flood/z.bin"
        }
    }
}

Describe 'friendly properties' {
    BeforeAll {
        $sizes = 0, 1, 55, 57, 63, 64, 65, 1000, 4194305
        $files = @{}
        $letters = 'abcdefghijklmnopqrstuvwxyz' * (4194305 / 26 + 1)
        foreach ($n in $sizes) { $files["f$n.bin"] = $letters.Substring(0, $n) }
        $files['sub'] = $null
        $root = New-Tree "$TestDrive/h" $files
        [System.IO.File]::WriteAllText("$TestDrive/h56.txt", 'a' * 56)
        [System.IO.File]::WriteAllText("$TestDrive/h120.txt", 'a' * 120)
        [System.IO.File]::WriteAllText("$TestDrive/digits.txt", '123456789')
    }

    It 'Hash of kind md5 is what md5sum prints, for lengths around the block edges' -Skip:$IsWindows {  # md5sum is a POSIX tool
        $r = Invoke-Quillet $session '(Get-Items (Calculate-Checksum h)) | Where-Object { -not $_.IsDirectory } | ForEach-Object { "$($_.Hash)  $($_.Path)" }' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $expected = & md5sum (Get-ChildItem -LiteralPath $root -File | Sort-Object Name -CaseSensitive | ForEach-Object FullName)
        $r.Output | Sort-Object | Should -Be ($expected | Sort-Object)
    }

    It 'Hash of a length of 56 mod 64 is the engine''s own digest (<Name>)' -ForEach @(
        @{ Name = 'h56.txt'; Hash = '959729528c4d3149aaed8b0aca8859bb' }
        @{ Name = 'h120.txt'; Hash = '9636cf2d40650b47f6912aac2b8a9649' }
    ) {
        $r = Invoke-Quillet $session '(Get-Items (Calculate-Checksum $name))[0].Hash' -Location $TestDrive -Variables @{ name = $Name }
        $r.Output | Should -BeExactly $Hash
    }

    It 'kind <Type>: Hash <Hash>, IsDirectory, and times as DateTime where the kind keeps them' -ForEach @(
        @{ Type = 'crc'; Hash = '0328b978'; Times = $false }
        @{ Type = 'date'; Hash = $null; Times = $true }
        @{ Type = 'none'; Hash = $null; Times = $false }
    ) {
        $r = Invoke-Quillet $session '
            $items = Get-Items (Calculate-Checksum digits.txt h/sub -Type $type)
            $items[0].Hash
            $items[0].IsDirectory
            $items[0].LastWriteTime
            $null -eq $items[0].CreationTime -or $items[0].CreationTime -is [datetime]
            $items[0].psobject.Properties.Match("Hash").Count' -Location $TestDrive -Variables @{ type = $Type }
        $r.Errors | Should -BeNullOrEmpty
        $hash, $isDirectory, $written, $created, $declared = $r.Output
        $hash | Should -Be $Hash
        $isDirectory | Should -BeFalse
        if ($Times) { $written | Should -Be (Get-Item "$TestDrive/digits.txt").LastWriteTime } else { $written | Should -BeNullOrEmpty }
        $created | Should -BeTrue
        $declared | Should -Be 1
    }

    It 'a directory record says IsDirectory and has no Hash' {
        $r = Invoke-Quillet $session '$d = (Get-Items (Calculate-Checksum h))[-1]; $d.Path; $d.IsDirectory; $null -eq $d.Hash' -Location $TestDrive
        $r.Output | Should -Be "$root/sub", $true, $true
    }

    It 'ChecksumData shows its kind, its roots and its entry count, in a table' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum digits.txt h -Type crc
            $s.ChecksumType; $s.Roots; $s.EntryCount
            $s | Out-String -Width 200
            $s.Dispose(); $null -eq $s.Roots' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be ([Quillet.ChecksumType]::crc)
        $r.Output[1..2] | Should -Be $TestDrive, $root
        $r.Output[3] | Should -Be ($sizes.Count + 2)
        $r.Output[4] | Should -Match 'Art\s+Einträge\s+SHA-256\s+Wurzeln'
        $r.Output[4] | Should -Match ([regex]::Escape("crc") + '\s+' + ($sizes.Count + 2) + '\s+[0-9A-F]{12}\s+' + [regex]::Escape("$TestDrive, $root"))
        $r.Output[5] | Should -BeTrue
    }
}

# POSIX only: names with * cannot exist on Windows.
Describe 'Calculate-Checksum -Exclude' -Skip:$IsWindows {
    BeforeAll {
        $names = 'main.o', 'main.O', 'obj', 'Obj2', 'abc', 'aXc', 'bx', 'Cx', 'dx', ']x', '[x]y', 'a*b', 'Änderung',
            'x-', 'xb', '-e', 'lib.a', 'aXbYc', '`tick'
        $entries = @{ 'sub' = $null; 'sub/x.o' = 'x'; 'sub/y.txt' = 'y'; 'sub/deeper/z.o' = 'z' }
        foreach ($name in $names) { $entries[$name] = $name }
        $root = New-Tree "$TestDrive/ex" $entries
        # Every entry's path relative to the root, as the snapshot names it.
        $all = Get-ChildItem -LiteralPath $root -Recurse -Force | ForEach-Object { $_.FullName.Substring($root.Length + 1) }
    }

    It 'leaves out what pwsh''s WildcardPattern matches: <_>' -ForEach @(
        '*.o', 'OBJ', 'a?c', '[ab]*', '[A-C]x', '[]]*', '`[x`]*', 'a`*b', 'ä*', '[a-c-e]*', '*.[oa]', 'x[a`-c]',
        'a*b*c', '``*', 'sub', 'sub/*.o', 'sub/d*', '*/*', 'SUB/Y.TXT'
    ) {
        $pattern = [WildcardPattern]::new($_, [System.Management.Automation.WildcardOptions]::IgnoreCase)
        $bySeparator = $_.Contains('/')
        $excluded = {
            param($relative)
            $parts = $relative.Split('/')
            for ($k = 1; $k -le $parts.Count; $k++) {
                $subject = if ($bySeparator) { $parts[0..($k - 1)] -join '/' } else { $parts[$k - 1] }
                if ($pattern.IsMatch($subject)) { return $true }
            }
            $false
        }
        $expected = @($all | Where-Object { -not (& $excluded $_) } | ForEach-Object { "$root/$_" } | Sort-Object)
        $r = Invoke-Quillet $session '(Get-Items (Calculate-Checksum $root -Type none -Exclude $pattern)).Path' -Variables @{ root = $root; pattern = $_ }
        $r.Errors | Should -BeNullOrEmpty
        @($r.Output | Sort-Object) | Should -Be $expected
        $expected.Count | Should -BeLessThan $all.Count -Because 'every pattern of the table leaves something out'
    }

    It 'refuses every pattern pwsh refuses, before anything is scanned' {
        foreach ($bad in '[ab', '[z-a]') {
            { [WildcardPattern]::new($bad, [System.Management.Automation.WildcardOptions]::IgnoreCase).IsMatch('a') } | Should -Throw
        }
        $r = Invoke-Quillet $session 'Calculate-Checksum $root, fehlt -Exclude "[ab", "ok*", "[z-a]"' -Variables @{ root = $root }
        $r.Output | Should -BeNullOrEmpty
        $r.Messages | Should -Be "ungültiges Platzhaltermuster '[ab'", "ungültiges Platzhaltermuster '[z-a]'"
        $r.Errors.FullyQualifiedErrorId | Should -BeLike 'InvalidPattern,*'
        $r.Errors[0].CategoryInfo.Category | Should -Be 'InvalidArgument'
        $r.Errors[0].TargetObject | Should -Be '[ab'
        $r.Progress | Should -BeNullOrEmpty
    }
}

Describe 'Calculate-Checksum -Reference' {
    BeforeEach {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName)
        $root = New-Tree "$work/d" @{ 'a.txt' = 'alpha'; 'sub' = $null; 'sub/b.bin' = 'bravo'; 'sub/c' = 'c'; 'gone.txt' = 'g' }
        # The stored bytes of a snapshot with and one without the reference, and the
        # progress of both.
        $compare = '
            $before = Calculate-Checksum d -Type $type
            & ([scriptblock]::Create($change))
            $incremental = Calculate-Checksum d -Type $type -Reference $before
            $full = Calculate-Checksum d -Type $type
            Store-Data $incremental incremental.qck; Store-Data $full full.qck
            [System.IO.File]::ReadAllBytes("$PWD/incremental.qck") -join ","
            [System.IO.File]::ReadAllBytes("$PWD/full.qck") -join ","'
    }

    It 'kind <_>: a repeat scan of an unchanged tree stores the bytes of a full scan and shows the same progress' -ForEach 'md5', 'crc', 'sha256' {
        $r = Invoke-Quillet $session $compare -Location $work -Variables @{ type = $_; change = '' }
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be $r.Output[1]
        $show = { $args[0].Progress | ForEach-Object { '{0}|{1}|{2}' -f $_.Activity, $_.Status, $_.RecordType } }
        $incremental = Invoke-Quillet $session '$null = Calculate-Checksum d -Type $type -Reference $before' -Location $work
        $full = Invoke-Quillet $session '$null = Calculate-Checksum d -Type $type' -Location $work
        & $show $incremental | Should -Be (& $show $full)
    }

    # Skipped on Windows: under wine a read moves the last access time, so the stored
    # bytes of the two scans differ there.
    It 'after a content change with a new write time, a size change, an added and a removed file it equals a full scan' -Skip:$IsWindows {
        $change = '
            $a = Get-Item d/a.txt
            $time = $a.LastWriteTimeUtc
            [System.IO.File]::WriteAllText("$PWD/d/a.txt", "ALPHA")
            $a.LastWriteTimeUtc = $time.AddSeconds(10)
            [System.IO.File]::WriteAllText("$PWD/d/sub/b.bin", "bravo!")
            [System.IO.File]::WriteAllText("$PWD/d/sub/new", "new")
            Remove-Item d/gone.txt'
        $r = Invoke-Quillet $session $compare -Location $work -Variables @{ type = 'md5'; change = $change }
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be $r.Output[1]
    }

    # Where the scan records the change time (Linux), a reference trusts a file only when
    # it agrees too, and the system moved it with the write; elsewhere (Windows) the
    # change is missed, as the help says.
    It 'reads again a change that keeps the size and both times where the change time is recorded, and misses it elsewhere, as its help says' {
        $r = Invoke-Quillet $session '
            $before = Calculate-Checksum d
            ($before.Metadata -band [Quillet.ItemMetadata]::Identity) -ne 0
            $a = Get-Item d/a.txt
            $time = $a.LastWriteTimeUtc
            [System.IO.File]::WriteAllText("$PWD/d/a.txt", "ALPHA")
            $a.LastWriteTimeUtc = $time
            $checksum = { param($s) ((Get-Items $s) | Where-Object Path -like "*[/\]a.txt").Checksum -join " " }
            & $checksum $before
            & $checksum (Calculate-Checksum d -Reference $before)
            & $checksum (Calculate-Checksum d)
            (Get-Help Calculate-Checksum -Parameter Reference).description.Text' -Location $work
        $changeTime, $old, $incremental, $full, $help = $r.Output
        if (-not $IsWindows) { $changeTime | Should -BeTrue }
        $full | Should -Not -Be $old
        $incremental | Should -Be $(if ($changeTime) { $full } else { $old })
        $help | Should -Match 'found only by a scan without -Reference on Windows'
    }

    It 'a reference of another kind is not used, with a warning' {
        $r = Invoke-Quillet $session '
            $crc = Calculate-Checksum d -Type crc
            $s = Calculate-Checksum d -Reference $crc
            Store-Data $s s.qck; Store-Data (Calculate-Checksum d) full.qck
            [System.IO.File]::ReadAllBytes("$PWD/s.qck") -join "," -eq ([System.IO.File]::ReadAllBytes("$PWD/full.qck") -join ",")' -Location $work
        $r.Warnings | Should -BeExactly 'die Prüfsummenarten unterscheiden sich (Reference: crc, Type: md5); die Referenz wird nicht benutzt'
        $r.Output | Should -Be $true
    }

    It 'a released reference is refused with the released-data error and no snapshot' {
        $r = Invoke-Quillet $session '
            $before = Calculate-Checksum d; $before.Dispose()
            Calculate-Checksum d -Reference $before' -Location $work
        $r.Output | Should -BeNullOrEmpty
        $r.Messages | Should -Be 'die Prüfsummendaten wurden bereits freigegeben'
        $r.Errors.FullyQualifiedErrorId | Should -BeLike 'DataReleased,*'
    }

    It 'a reference of other roots is used root by root' -Skip:$IsWindows {  # as above: wine moves the last access time
        $other = New-Tree "$work/e" @{ 'x.txt' = 'x' }
        $r = Invoke-Quillet $session '
            $one = Calculate-Checksum d
            $two = Calculate-Checksum d, e -Reference $one
            Store-Data $two two.qck; Store-Data (Calculate-Checksum d, e) full.qck
            [System.IO.File]::ReadAllBytes("$PWD/two.qck") -join "," -eq ([System.IO.File]::ReadAllBytes("$PWD/full.qck") -join ",")' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be $true
    }
}
