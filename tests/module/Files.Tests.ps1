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
        $work = [System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName
        $root = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/ä.txt' = 'abc'; 'leer' = $null }
    }

    It 'kind <_>: a stored snapshot loads back with the same listing and compares equal' -ForEach 'crc', 'md5', 'date', 'none' {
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

    It 'never replaces an existing file and says so' {
        [System.IO.File]::WriteAllText("$work/snap.qck", 'keep me')
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) snap.qck' -Location $work
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht anlegen (0x50)'
        $r.Output | Should -BeNullOrEmpty
        [System.IO.File]::ReadAllText("$work/snap.qck") | Should -BeExactly 'keep me'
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
