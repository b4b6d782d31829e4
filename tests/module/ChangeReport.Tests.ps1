# Export-ChangeReport: the file it writes and refuses to overwrite, the inputs it takes
# (two snapshots, Compare-Data's array, single records, records that travelled with
# their host's name) and the data the page carries. What the page shows in a browser
# is tested in tests/browser.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession

    # The data block of a report, parsed.
    function Get-ReportData([string] $Path) {
        $html = [System.IO.File]::ReadAllText($Path)
        $match = [regex]::Match($html, '<script id="report-data" type="application/json">(.*?)</script>', 'Singleline')
        $match.Success | Should -BeTrue
        $data = $match.Groups[1].Value | ConvertFrom-Json
        if ($data -isnot [string]) { return $data }
        # A large report's data: deflated, in base64, behind "deflate:".
        $data | Should -Match '^deflate:'
        $packed = [System.IO.MemoryStream]::new([Convert]::FromBase64String($data.Substring(8)))
        $reader = [System.IO.StreamReader]::new([System.IO.Compression.DeflateStream]::new($packed, [System.IO.Compression.CompressionMode]::Decompress))
        try { $reader.ReadToEnd() | ConvertFrom-Json } finally { $reader.Dispose() }
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'Export-ChangeReport' {
    BeforeEach {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = 'alt'; 'gone.txt' = 'weg'; 'keep/big.bin' = ('k' * 5000); 'keep/deep/x' = 'x'; 'sub' = $null }
        $prepare = '
            $before = Calculate-Checksum d
            Set-Content -LiteralPath d/a.txt "neuer Inhalt" -NoNewline
            Remove-Item d/gone.txt -ErrorAction Ignore
            Set-Content -LiteralPath "d/sub/neu & ''alt''.txt" "neu" -NoNewline
            $after = Calculate-Checksum d
            '
    }

    It 'compares two snapshots itself and carries every difference, both snapshots and the unchanged tree as one block' {
        $r = Invoke-Quillet $session ($prepare + '
            Export-ChangeReport $before $after report.html -Title "Tägliche <Prüfung>" -PassThru
            (Compare-Data $before $after).Count') -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -BeOfType [System.IO.FileInfo]
        $r.Output[0].FullName | Should -Be (Join-Path $work 'report.html')
        $data = Get-ReportData "$work/report.html"
        $data.title | Should -BeExactly 'Tägliche <Prüfung>'
        $data.rows.t.Length | Should -Be $r.Output[1]
        $data.rows.n | Should -Contain "neu & 'alt'.txt"
        $data.snapshots.roots | ForEach-Object { ConvertTo-TestText $_ } | Should -Be @("$work/d", "$work/d")
        $data.snapshots.kind | Should -Be @('md5', 'md5')
        # keep/ holds no difference: one muted block of its whole length.
        $keep = [array]::IndexOf($data.tree.n, 'keep')
        $data.tree.b[$keep] | Should -Be 1
        $data.tree.u[$keep] | Should -Be 5001
        $data.tree.n | Should -Not -Contain 'deep'
        $data.labels.changed | Should -BeExactly '* verändert'
        # Nothing outside the file: no address and no element that loads one; the data
        # cannot close its script element or open another.
        $html = [System.IO.File]::ReadAllText("$work/report.html")
        $html | Should -Not -Match 'https?:|\b(src|href)\s*='
        $html | Should -Not -Match '<Prüfung>'
        Get-ChildItem -Force $work -Filter '.*.tmp' | Should -BeNullOrEmpty
    }

    It 'never replaces a file without -Force, as Store-Data; -WhatIf writes nothing; -Force replaces' {
        [System.IO.File]::WriteAllText("$work/report.html", 'keep me')
        $r = Invoke-Quillet $session ($prepare + '
            Export-ChangeReport $before $after report.html -PassThru
            Export-ChangeReport $before $after new.html -WhatIf') -Location $work
        $r.Messages | Should -Be 'konnte den Änderungsbericht nicht anlegen (0x50)'
        $r.Errors[0].FullyQualifiedErrorId | Should -Be 'StoreTargetExists,Quillet.ExportChangeReport'
        $r.Errors[0].CategoryInfo.Category | Should -Be 'ResourceExists'
        ConvertTo-TestText $r.Errors[0].TargetObject | Should -Be "$work/report.html"
        $r.Output | Should -BeNullOrEmpty
        [System.IO.File]::ReadAllText("$work/report.html") | Should -BeExactly 'keep me'
        Test-Path "$work/new.html" | Should -BeFalse

        $r = Invoke-Quillet $session ($prepare + 'Export-ChangeReport $before $after report.html -Force') -Location $work
        $r.Errors | Should -BeNullOrEmpty
        (Get-ReportData "$work/report.html").snapshots | Should -HaveCount 2
        Get-ChildItem -Force $work -Filter '.*.tmp' | Should -BeNullOrEmpty
    }

    It 'warns as Compare-Data of what the comparison could not cover' {
        $r = Invoke-Quillet $session 'Export-ChangeReport (Calculate-Checksum d -Type crc) (Calculate-Checksum d, d/keep) report.html' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Warnings | Should -Be 'die Prüfsummenarten unterscheiden sich (Data1: crc, Data2: md5); verglichen wurde nur die Länge',
            'Data2 hat 1 Wurzel mehr als Data1; sie wurde nicht verglichen'
    }

    It 'a folder that does not exist is an error and leaves nothing behind' {
        $r = Invoke-Quillet $session ($prepare + 'Export-ChangeReport $before $after nowhere/report.html') -Location $work
        $r.Errors[0].FullyQualifiedErrorId | Should -Be 'StoreFailed,Quillet.ExportChangeReport'
        $r.Messages[0] | Should -Match '^konnte den Änderungsbericht nicht anlegen \(0x'
        Test-Path "$work/nowhere" | Should -BeFalse
    }

    It 'takes <Name> from the pipeline' -ForEach @(
        @{ Name = "Compare-Data's array"; Feed = '$differences' }
        @{ Name = 'single records (-Enumerate)'; Feed = 'Compare-Data $before $after -Enumerate' }
        @{ Name = 'records that travelled'; Feed = '$differences | Export-Clixml r.xml; Import-Clixml r.xml' }
    ) {
        $r = Invoke-Quillet $session ($prepare + "
            `$differences = Compare-Data `$before `$after
            $Feed | Export-ChangeReport report.html
            -join (`$differences | ForEach-Object Type)") -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $data = Get-ReportData "$work/report.html"
        $data.PSObject.Properties.Name | Should -Not -Contain 'snapshots'
        $data.rows.t | Should -BeExactly $r.Output[0]
        # Without the snapshot the tree is that of the changed paths, below their common folder.
        ConvertTo-TestText $data.tree.n[1] | Should -Be "$work/d"
        $data.hosts | Should -BeNullOrEmpty
    }

    It 'records of several hosts keep their host: PSComputerName on each record or on the array they came in' {
        $r = Invoke-Quillet $session ($prepare + '
            $differences = Compare-Data $before $after
            $differences | Export-Clixml r.xml
            $one = Import-Clixml r.xml | ForEach-Object { $_ | Add-Member -NotePropertyName PSComputerName -NotePropertyValue web1 -PassThru }
            $two = Import-Clixml r.xml | ForEach-Object { $_ | Add-Member -NotePropertyName PSComputerName -NotePropertyValue web2 -PassThru }
            $three = Add-Member -InputObject $differences -NotePropertyName PSComputerName -NotePropertyValue db1 -PassThru
            @($one; $two; , $three) | Export-ChangeReport fleet.html') -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $data = Get-ReportData "$work/fleet.html"
        $data.hosts | Should -Be @('web1', 'web2', 'db1')
        $count = $data.rows.t.Length / 3
        $data.rows.h | Should -Be (@(0) * $count + @(1) * $count + @(2) * $count)
    }

    It 'a large report carries its data deflated, every record of it' {
        $r = Invoke-Quillet $session ', (& $generator -Count 20000) | Export-ChangeReport large.html' -Location $work -Variables @{
            generator = Join-Path $PSScriptRoot '../browser/New-LargeDifferences.ps1'
        }
        $r.Errors | Should -BeNullOrEmpty
        [System.IO.File]::ReadAllText("$work/large.html") | Should -Match '"deflate:'
        $data = Get-ReportData "$work/large.html"
        $data.rows.t.Length | Should -Be 20000
        $data.rows.n[19999] | Should -Be 'file19999.dat'
    }

    It 'shows mode, owner and group and kinds of change it does not know where records have them' {
        $r = Invoke-Quillet $session '
            [pscustomobject]@{ Path = "/srv/app/run.sh"; Type = "*"; Changes = "Mode, Owner"; OldMode = "-rw-r--r--"; NewMode = "-rwxr-xr-x"; OldOwner = "root"; NewOwner = "app"; OldSize = 10; NewSize = 10 },
            [pscustomobject]@{ Path = "/srv/app/x"; Type = "+"; NewSize = 1 },
            [pscustomobject]@{ Name = "no difference" } | Export-ChangeReport report.html' -Location $work
        $r.Errors.FullyQualifiedErrorId | Should -Be 'NotADifference,Quillet.ExportChangeReport'
        $data = Get-ReportData "$work/report.html"
        $data.rows.t | Should -BeExactly '*+'
        $data.changeNames | Should -Be @('Mode', 'Owner')
        $data.rows.x | Should -Be @('Mode', 'Owner')
        $data.rows.xo0 | Should -Be @('-rw-r--r--', 0)
        $data.rows.xn0 | Should -Be @('-rwxr-xr-x', 0)
        $data.rows.xn1 | Should -Be @('app', 0)
    }
}
