# Checksum files and comparisons: Store-Data, Load-Data, Compare-Data and
# Print-Differences.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'Store-Data and Load-Data' {
    BeforeEach {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName)
        $root = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/ä.txt' = 'abc'; 'leer' = $null }
    }

    It 'kind <_>: a stored snapshot loads back with the same listing and compares equal' -ForEach 'crc', 'md5', 'date', 'none', 'sha256' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d -Type $type
            $stored = Store-Data $s snap.qck
            @($stored).Count
            $loaded = Load-Data snap.qck
            , @(Print-Data $s)
            , @(Print-Data $loaded)
            Compare-Data -Data1 $s -Data2 $loaded' -Location $work -Variables @{ type = $_ }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 0
        $r.Output[1] | Should -HaveCount 4
        $r.Output[2] | Should -Be $r.Output[1]
        $r.Output[3].GetType().Name | Should -Be 'DifferenceItem[]'
        $r.Output[3] | Should -HaveCount 0
        $r.Output | Should -HaveCount 4
    }

    It 'never replaces an existing file without -Force and says so' {
        [System.IO.File]::WriteAllText("$work/snap.qck", 'keep me')
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) snap.qck -PassThru' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x50)'
        $r.Output | Should -BeNullOrEmpty
        [System.IO.File]::ReadAllText("$work/snap.qck") | Should -BeExactly 'keep me'
    }

    It 'a stored file is sealed: -NoSeal writes the same bytes without the metadata section and the 20-byte seal, and a flipped bit or a cut of a sealed file is refused' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d -Type md5
            Store-Data $s sealed.qck
            Store-Data $s plain.qck -NoSeal
            (Load-Data plain.qck).EntryCount' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be 4
        $sealed = [System.IO.File]::ReadAllBytes("$work/sealed.qck")
        $plain = [System.IO.File]::ReadAllBytes("$work/plain.qck")
        $sealed[0..($plain.Length - 1)] | Should -Be $plain
        $expectSection = if ($IsWindows) { 'QSEALC32' } else { 'QMETADAT' }
        [System.Text.Encoding]::ASCII.GetString($sealed, $plain.Length, 8) | Should -BeExactly $expectSection
        [System.Text.Encoding]::ASCII.GetString($sealed, $sealed.Length - 20, 8) | Should -BeExactly 'QSEALC32'
        $flipped = [byte[]]$sealed.Clone(); $flipped[40] = $flipped[40] -bxor 4
        [System.IO.File]::WriteAllBytes("$work/flipped.qck", $flipped)
        [System.IO.File]::WriteAllBytes("$work/cut.qck", $sealed[0..($sealed.Length - 2)])
        $r = Invoke-Quillet $session 'Load-Data flipped.qck; Load-Data cut.qck' -Location $work
        $r.Output | Should -BeNullOrEmpty
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht lesen (0xd)', 'konnte die Prüfsummendatei nicht lesen (0xd)'
    }

    It '-Force replaces only files: a FIFO is refused and stays, a link keeps pointing at the replaced file' -Skip:($IsWindows) {
        & mkfifo "$work/fifo"
        [System.IO.File]::WriteAllText("$work/target.qck", 'old')
        New-Item -ItemType SymbolicLink -Path "$work/link.qck" -Target "$work/target.qck" | Out-Null
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d
            Store-Data $s fifo -Force
            Store-Data $s link.qck -Force
            Store-Data $s fresh.qck' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x5)'
        (& stat -c %F "$work/fifo") | Should -Be 'fifo'
        (Get-Item "$work/link.qck").LinkType | Should -Be 'SymbolicLink'
        [System.IO.File]::ReadAllBytes("$work/target.qck") | Should -Be ([System.IO.File]::ReadAllBytes("$work/fresh.qck"))
        (Get-ChildItem -Force -LiteralPath $work).Name | Sort-Object | Should -Be 'd', 'fifo', 'fresh.qck', 'link.qck', 'target.qck'
    }

    It '-Force replaces an existing file with the new snapshot, leaves nothing beside it, and -PassThru writes its FileInfo' {
        [System.IO.File]::WriteAllText("$work/snap.qck", 'old content, longer than the new file will be' * 20)
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d -Type crc
            Store-Data $s fresh.qck
            Store-Data $s snap.qck -Force -PassThru
            Store-Data $s new.qck -Force' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -HaveCount 1
        $r.Output[0] | Should -BeOfType [System.IO.FileInfo]
        (ConvertTo-TestText $r.Output[0].FullName) | Should -Be "$work/snap.qck"
        $fresh = [System.IO.File]::ReadAllBytes("$work/fresh.qck")
        $r.Output[0].Length | Should -Be $fresh.Length
        [System.IO.File]::ReadAllBytes("$work/snap.qck") | Should -Be $fresh
        [System.IO.File]::ReadAllBytes("$work/new.qck") | Should -Be $fresh
        (Get-ChildItem -Force -LiteralPath $work -File).Name | Sort-Object | Should -Be 'fresh.qck', 'new.qck', 'snap.qck'
    }

    It '-Force does not replace a directory' {
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d/a.txt) d/sub -Force' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x5)'
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike 'StoreFailed,*'
        Test-Path -LiteralPath "$work/d/sub/ä.txt" | Should -BeTrue
    }

    # POSIX only: there a reader opens the file while it is replaced; Windows refuses
    # such an open with a sharing violation.
    It 'a reader of a file that -Force replaces again and again only ever sees the old or the new bytes' -Skip:$IsWindows {
        $many = [System.IO.Directory]::CreateDirectory("$work/many").FullName
        foreach ($i in 1..1500) { [System.IO.File]::WriteAllText("$many/file-with-a-longer-name-$i.txt", "$i") }
        $r = Invoke-Quillet $session '
            $a = Calculate-Checksum many -Type md5; $b = Calculate-Checksum d -Type crc
            Store-Data $a a.qck; Store-Data $b b.qck; Store-Data $a snap.qck' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $known = @{
            ([Convert]::ToBase64String([System.IO.File]::ReadAllBytes("$work/a.qck"))) = 'a'
            ([Convert]::ToBase64String([System.IO.File]::ReadAllBytes("$work/b.qck"))) = 'b'
        }
        $reader = [powershell]::Create()
        $null = $reader.AddScript({
                param($Path, $Done)
                $seen = [System.Collections.Generic.HashSet[string]]::new()
                while (-not $Done.IsSet) {
                    try { $null = $seen.Add([Convert]::ToBase64String([System.IO.File]::ReadAllBytes($Path))) }
                    catch [System.IO.FileNotFoundException] { $null = $seen.Add('no file') }
                }
                , $seen
            }).AddArgument("$work/snap.qck").AddArgument(($done = [System.Threading.ManualResetEventSlim]::new()))
        $async = $reader.BeginInvoke()
        try {
            $r = Invoke-Quillet $session 'foreach ($i in 1..40) { Store-Data $b snap.qck -Force; Store-Data $a snap.qck -Force }' -Location $work
        }
        finally {
            $done.Set()
            $seen = $reader.EndInvoke($async)[0]
            $reader.Dispose()
        }
        $r.Errors | Should -BeNullOrEmpty
        @($seen | ForEach-Object { if ($known.ContainsKey($_)) { $known[$_] } else { 'torn' } } | Sort-Object -Unique) | Should -Be 'a', 'b'
    }

    It '-WhatIf writes nothing, and says what it would do' {
        [System.IO.File]::WriteAllText("$work/snap.qck", 'keep me')
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d
            Store-Data $s new.qck -WhatIf -PassThru
            Store-Data $s snap.qck -Force -WhatIf' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -BeNullOrEmpty
        Test-Path -LiteralPath "$work/new.qck" | Should -BeFalse
        [System.IO.File]::ReadAllText("$work/snap.qck") | Should -BeExactly 'keep me'
        ConvertTo-TestText ($session.Host.Recorder.Other -join '') | Should -Match ([regex]::Escape("$work/new.qck"))
    }

    It '-Confirm asks, and writes only when the answer is yes (<Answer>)' -ForEach @(
        @{ Answer = 'yes'; Choice = 0; Written = $true }
        @{ Answer = 'no'; Choice = 2; Written = $false }
    ) {
        $session.Host.Recorder.Choice = $Choice
        try {
            $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) asked.qck -Confirm' -Location $work
        }
        finally {
            $session.Host.Recorder.Choice = 0
        }
        $session.Host.Recorder.Prompts | Should -HaveCount 1
        ConvertTo-TestText $session.Host.Recorder.Prompts[0] | Should -Match ([regex]::Escape("$work/asked.qck"))
        Test-Path -LiteralPath "$work/asked.qck" | Should -Be $Written
    }

    It 'stores only the first of several piped handles to one path' {
        $r = Invoke-Quillet $session '
            (Calculate-Checksum d/a.txt), (Calculate-Checksum d) | Store-Data -Path snap.qck
            Load-Data snap.qck | Print-Data' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x50)'
        $r.Output | Should -Be "$root/a.txt$nl   -> Länge: 9 -> Prüfsumme: 94e7f925 38453b32 1f18f585 0b4d621b$nl"
    }

    It 'Load-Data of <Case> writes "<Message>" and no object' -ForEach @(
        @{ Case = 'a missing file'; Name = 'fehlt.qck'; Message = 'konnte die Prüfsummendatei nicht öffnen (0x2)' }
        @{ Case = 'a directory'; Name = 'd'; Message = 'konnte die Prüfsummendatei nicht öffnen (0x5)' }
    ) {
        $r = Invoke-Quillet $session 'Load-Data $name; Load-Data $name | Print-Data; "danach"' -Location $work -Variables @{ name = $Name }
        $r.Messages | Should -Be $Message, $Message
        $r.Output | Should -Be 'danach'
    }

    It 'Store-Data into a missing directory writes an error and creates nothing' {
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) fehlt/snap.qck' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x3)'
        Test-Path -LiteralPath "$work/fehlt" | Should -BeFalse
    }
}

Describe 'Compare-Data and Print-Differences' {
    BeforeAll {
        $before = New-Tree "$TestDrive/before" @{
            'same.txt' = 'x'; 'changed.txt' = 'abc'; 'grown.txt' = 'a'; 'Case.txt' = 'c'
            'gone' = $null; 'gone/inner' = $null; 'gone/inner/deep.txt' = 'd'; 'turns' = $null; 'turns/f' = 'f'
        }
        $after = New-Tree "$TestDrive/after" @{
            'same.txt' = 'x'; 'changed.txt' = 'abd'; 'grown.txt' = 'ab'; 'CASE.TXT' = 'c'
            'new' = $null; 'new/n.txt' = 'n'; 'turns' = 'now a file'
        }
    }

    It 'kind <Type> reports new, missing and changed entries under the second root' -ForEach @(
        @{ Type = 'md5'; Expected = @(
                '*|after/changed.txt', '-|after/gone', '-|after/gone/inner', '-|after/gone/inner/deep.txt', '*|after/grown.txt'
                '+|after/new', '+|after/new/n.txt', '-|after/turns', '-|after/turns/f', '+|after/turns') }
        @{ Type = 'none'; Expected = @(
                '-|after/gone', '-|after/gone/inner', '-|after/gone/inner/deep.txt', '*|after/grown.txt'
                '+|after/new', '+|after/new/n.txt', '-|after/turns', '-|after/turns/f', '+|after/turns') }
    ) {
        $r = Invoke-Quillet $session '
            $differences = Compare-Data -Data1 (Calculate-Checksum before -Type $type) -Data2 (Calculate-Checksum after -Type $type)
            , $differences
            , @(Print-Differences $differences)
            , @($differences | ForEach-Object { $_ } | Print-Differences)' -Location $TestDrive -Variables @{ type = $Type }
        $r.Messages | Should -BeNullOrEmpty
        $differences, $whole, $single = $r.Output
        $differences.GetType().Name | Should -Be 'DifferenceItem[]'
        $differences | ForEach-Object { '{0}|{1}' -f $_.Type, $_.Path.Substring($TestDrive.Length + 1) } | Should -Be $Expected
        $whole | Should -Be $single
        $whole | Where-Object { $_ -like '*/grown.txt*' } | Should -BeExactly "$after/grown.txt$nl   -> verändertes Element$nl"
        $whole | Where-Object { $_ -like '*/gone*' } | Should -Be @(
            "$after/gone$nl   -> fehlendes Element$nl", "$after/gone/inner$nl   -> fehlendes Element$nl", "$after/gone/inner/deep.txt$nl   -> fehlendes Element$nl"
        )
        $whole | Where-Object { $_ -like '*/new/n.txt*' } | Should -Be "$after/new/n.txt$nl   -> neues Element$nl"
    }

    It 'snapshots of kinds <First> and <Second> are compared by size alone, with a warning naming both' -ForEach @(
        @{ First = 'md5'; Second = 'crc' }
        @{ First = 'date'; Second = 'none' }
    ) {
        $r = Invoke-Quillet $session '
            $d = Compare-Data -Data1 (Calculate-Checksum before -Type $first) -Data2 (Calculate-Checksum after -Type $second)
            $d | ForEach-Object { "{0}|{1}" -f $_.Type, $_.Path.Substring($root.Length + 1) }
            $q = Compare-Data -Data1 (Calculate-Checksum before -Type none) -Data2 (Calculate-Checksum after -Type none) -WarningAction SilentlyContinue
            $byKind = ($d | ForEach-Object { "$($_.Type)$($_.Path)" }) -join ","
            $bySize = ($q | ForEach-Object { "$($_.Type)$($_.Path)" }) -join ","
            "same as by size: $($byKind -eq $bySize)"' `
            -Location $TestDrive -Variables @{ first = $First; second = $Second; root = $TestDrive }
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -BeExactly @(
            "die Prüfsummenarten unterscheiden sich (Data1: $First, Data2: $Second); verglichen wurde nur die Länge"
            "die Wurzelpfade unterscheiden sich (Data1: '$TestDrive/before', Data2: '$TestDrive/after'); verglichen wurde nach der Position"
        )
        $r.Output[-1] | Should -Be 'same as by size: True'
        $r.Output -ccontains '*|after/grown.txt' | Should -BeTrue
        $r.Output -ccontains '*|after/changed.txt' | Should -BeFalse -Because 'the same size is no change when the kinds differ'
    }

    It 'roots beyond the other snapshot''s count: <Case>' -ForEach @(
        @{ Case = 'two more in Data2 are not compared'; First = '"before"'; Second = '"before", "after", "before/gone"'
            Warning = 'Data2 hat 2 Wurzeln mehr als Data1; sie wurden nicht verglichen'; Expected = @() }
        @{ Case = 'one more in Data2 is not compared'; First = '"before"'; Second = '"before", "after"'
            Warning = 'Data2 hat 1 Wurzel mehr als Data1; sie wurde nicht verglichen'; Expected = @() }
        @{ Case = 'one fewer in Data2 lists the last root of Data1 as missing'; First = '"before", "after/new"'; Second = '"before"'
            Warning = 'Data2 hat 1 Wurzel weniger als Data1; die Einträge der letzten Wurzel von Data1 sind als fehlend aufgeführt'; Expected = @('-|after/new/n.txt') }
    ) {
        $r = Invoke-Quillet $session "
            `$d = Compare-Data -Data1 (Calculate-Checksum $First) -Data2 (Calculate-Checksum $Second)
            `$d | ForEach-Object { '{0}|{1}' -f `$_.Type, `$_.Path.Substring(`$root.Length + 1) }" -Location $TestDrive -Variables @{ root = $TestDrive }
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -BeExactly $Warning
        ($r.Output -join ';') | Should -Be ($Expected -join ';')
    }

    It 'snapshots of one kind and the same roots compare without a warning' {
        $r = Invoke-Quillet $session 'Compare-Data (Calculate-Checksum before after) (Calculate-Checksum before after) | Out-Null' -Location $TestDrive
        $r.Warnings | Should -BeNullOrEmpty
    }

    It 'names each pair of roots whose paths differ in a warning, and compares them by position all the same' {
        $r = Invoke-Quillet $session '
            $d = Compare-Data (Calculate-Checksum before after before/gone) (Calculate-Checksum after before before/gone)
            $d.Count' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -BeExactly @(
            "die Wurzelpfade unterscheiden sich (Data1: '$TestDrive/before', Data2: '$TestDrive/after'); verglichen wurde nach der Position"
            "die Wurzelpfade unterscheiden sich (Data1: '$TestDrive/after', Data2: '$TestDrive/before'); verglichen wurde nach der Position"
        )
        $r.Output | Should -BeGreaterThan 0
    }

    # Skipped on Windows until their path comparisons take the Windows separator.
    It 'takes Data1 and Data2 by position, and -Enumerate writes the same records one by one that print the same text' -Skip:$IsWindows {
        $r = Invoke-Quillet $session '
            $a = Calculate-Checksum before; $b = Calculate-Checksum after
            $named = Compare-Data -Data1 $a -Data2 $b -WarningAction SilentlyContinue
            $positional = Compare-Data $a $b -WarningAction SilentlyContinue
            , $named
            , $positional
            , @(Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue | ForEach-Object { $_.GetType().Name } | Sort-Object -Unique)
            (Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue | Where-Object Type -eq "-" | Measure-Object).Count
            (Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue | Select-Object -First 2 | Measure-Object).Count
            Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue | Export-Csv -NoTypeInformation -Path $csv
            (Compare-Data $a $b -WarningAction SilentlyContinue | Print-Differences | Out-String) -ceq
                (Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue | Print-Differences | Out-String)
            @(Compare-Data $a $a -Enumerate | Print-Differences).Count' -Location $TestDrive -Variables @{ csv = "$TestDrive/changes.csv" }
        $r.Errors | Should -BeNullOrEmpty
        $named, $positional, $types, $missing, $first, $sameText, $nothing = $r.Output
        ($positional | ForEach-Object { "$($_.Type)$($_.Path)" }) | Should -Be ($named | ForEach-Object { "$($_.Type)$($_.Path)" })
        $types | Should -Be 'DifferenceItem'
        $missing | Should -Be @($named | Where-Object Type -eq '-').Count
        $first | Should -Be 2
        $rows = Import-Csv "$TestDrive/changes.csv"
        $rows.Path | Should -Be $named.Path
        $rows[0].PSObject.Properties.Name | Should -Contain 'NewHash'
        $sameText | Should -BeTrue
        $nothing | Should -Be 0 -Because 'no records reach Print-Differences, so it prints nothing and refuses nothing'
    }

    It 'kind <Type>: each record has the old and new size, hash and last write time Get-Items shows for its file' -Skip:$IsWindows -ForEach @(
        @{ Type = 'md5'; HasHash = $true; HasTime = $false }
        @{ Type = 'crc'; HasHash = $true; HasTime = $false }
        @{ Type = 'date'; HasHash = $false; HasTime = $true }
        @{ Type = 'none'; HasHash = $false; HasTime = $false }
    ) {
        $r = Invoke-Quillet $session '
            $a = Calculate-Checksum before -Type $type
            $b = Calculate-Checksum after -Type $type
            # The files of each snapshot by their path below the root; directories have no values.
            $old = @{}; Get-Items $a -Enumerate | Where-Object { -not $_.IsDirectory } | ForEach-Object { $old[$_.Path -replace "^.*?/before/"] = $_ }
            $new = @{}; Get-Items $b -Enumerate | Where-Object { -not $_.IsDirectory } | ForEach-Object { $new[$_.Path -replace "^.*?/after/"] = $_ }
            $line = { param($code, $name, $size, $hash, $time) "$code|$name|$size|$hash|$(${time}?.ToFileTime())" }
            foreach ($d in Compare-Data $a $b -Enumerate -WarningAction SilentlyContinue) {
                $name = $d.Path -replace "^.*?/after/"
                $o = if ($d.Type -ne "+") { $old[$name] }
                $n = if ($d.Type -ne "-") { $new[$name] }
                (& $line $d.Type $name $d.OldSize $d.OldHash $d.OldLastWriteTime) + " -> " + (& $line $d.Type $name $d.NewSize $d.NewHash $d.NewLastWriteTime)
                (& $line $d.Type $name $o.Size $o.Hash $o.LastWriteTime) + " -> " + (& $line $d.Type $name $n.Size $n.Hash $n.LastWriteTime)
            }' -Location $TestDrive -Variables @{ type = $Type }
        $r.Errors | Should -BeNullOrEmpty
        $r.Output.Count | Should -BeGreaterThan 10
        for ($i = 0; $i -lt $r.Output.Count; $i += 2) { $r.Output[$i] | Should -BeExactly $r.Output[$i + 1] }
        # The grown file: sizes always, a hash only for crc and md5, times only for date.
        $grown = $r.Output | Where-Object { $_ -like '`*|grown.txt|*' } | Select-Object -First 1
        $old, $new = $grown -split ' -> '
        $old.Split('|')[2..4] | ForEach-Object { [bool]$_ } | Should -Be $true, $HasHash, $HasTime
        $new.Split('|')[2] | Should -Be 2
        if ($Type -eq 'md5') {
            $r.Output | Should -Contain '*|changed.txt|3|900150983cd24fb0d6963f7d28e17f72| -> *|changed.txt|3|4911e516e5aa21d327512e0c8b197616|'
            $r.Output | Should -Contain '-|gone/inner/deep.txt|1|8277e0910d750195b448797616e091ad| -> -|gone/inner/deep.txt|||'
            $turns = (Invoke-Quillet $session '(Get-Items (Calculate-Checksum after/turns)).Hash' -Location $TestDrive).Output[0]
            $r.Output | Should -Contain "+|turns||| -> +|turns|10|$turns|"
            $r.Output | Should -Contain '-|gone||| -> -|gone|||'
        }
    }

    It 'kind <_>: each record tells what changed, and a moved file where it went; the printed text stays' -ForEach 'md5', 'crc', 'sha256' {
        $old = New-Tree "$TestDrive/$_-old" @{
            'a.txt' = 'abc'; 'b.txt' = 'abc'; 'flip' = 'f'; 'old' = $null; 'old/data.bin' = 'payload'; 'r.txt' = 'rename me'
        }
        $new = New-Tree "$TestDrive/$_-new" @{
            'a.txt' = 'abd'; 'b.txt' = 'abcd'; 'flip/x' = '1'; 'new/data.bin' = 'payload'; 'r2.txt' = 'rename me'
        }
        $r = Invoke-Quillet $session '
            $differences = Compare-Data -Data1 (Calculate-Checksum $old -Type $type) -Data2 (Calculate-Checksum $new -Type $type)
            , $differences
            , @(Print-Differences $differences)
            , @($differences | ForEach-Object { $p = [Quillet.DifferenceItem]::new(); $p.Path = $_.Path; $p.Type = $_.Type; $p } | Print-Differences)' -Variables @{ type = $_; old = $old; new = $new }
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -BeExactly "die Wurzelpfade unterscheiden sich (Data1: '$old', Data2: '$new'); verglichen wurde nach der Position"
        $differences, $printed, $plain = $r.Output
        $relative = { param($path) if ($path) { $path.Substring($new.Length + 1) } }
        $differences | ForEach-Object {
            '{0}|{1}|{2}|{3}|{4}' -f $_.Type, (& $relative $_.Path), $_.Changes, (& $relative $_.MovedFrom), (& $relative $_.MovedTo)
        } | Should -Be @(
            '*|a.txt|Checksum||', '*|b.txt|Size, Checksum||', '-|flip|Kind||', '+|flip|Kind||', '+|flip/x|None||'
            '+|new|None||', '+|new/data.bin|None|old/data.bin|', '-|old|None||', '-|old/data.bin|None||new/data.bin'
            '-|r.txt|None||r2.txt', '+|r2.txt|None|r.txt|'
        )
        $printed | Should -Be $plain
    }

    It 'prints nothing for an unknown code and refuses an empty array' {
        $r = Invoke-Quillet $session '
            $d = [Quillet.DifferenceItem]::new(); $d.Path = "/p/{0}%s"; $d.Type = "?"
            $e = [Quillet.DifferenceItem]::new(); $e.Path = "/p/{0}%s"; $e.Type = "+"
            Print-Differences $d, $e
            Print-Differences @()'
        $r.Output | Should -Be "/p/{0}%s$nl   -> neues Element$nl"
        $r.Errors[0].FullyQualifiedErrorId | Should -Match 'ParameterArgumentValidationError'
    }
}
