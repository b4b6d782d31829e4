# The records as text for people and spreadsheets: Export-Csv, ConvertTo-Csv and
# ConvertTo-Json of ChecksumItem and DifferenceItem, while the raw fields stay there for
# scripts. The checks walk every column, so a property added to a record later is held
# to the same rule.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession

    # A value a person cannot read: a control character, or a type name where an object
    # was turned into text.
    function Get-UnreadableCell($Rows) {
        foreach ($row in $Rows) {
            foreach ($p in $row.PSObject.Properties) {
                if ("$($p.Value)" -match '[\x00-\x1f\x7f]|^System\.|\[\]$') { "$($p.Name) of $($row.Path): '$($p.Value)'" }
            }
        }
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'records exported as text' {
    BeforeAll {
        # Directories, an empty file, names a CSV must quote, a name beyond ASCII.
        $root = New-Tree "$TestDrive/awkward" @{
            'digits.txt' = '123456789'; 'empty' = ''; "with, comma and 'quotes'.txt" = 'q'; 'Ünïcödé' = $null; 'Ünïcödé/ß.txt' = 'abc'; 'Ünïcödé/inner' = $null
        }
    }

    It 'kind <Type>: CSV rows with the hash text <Hash>, the kind by name and times <Times>, no control characters or type names' -ForEach @(
        @{ Type = 'crc'; Hash = '0328b978'; Times = 'empty' }
        @{ Type = 'md5'; Hash = '25f9e794323b453885f5181f1b624d0b'; Times = 'empty' }
        @{ Type = 'sha256'; Hash = '15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225'; Times = 'empty' }
        @{ Type = 'date'; Hash = ''; Times = 'dates' }
        @{ Type = 'none'; Hash = ''; Times = 'empty' }
    ) {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum awkward -Type $type
            Get-Items $s -Enumerate | Export-Csv -NoTypeInformation -Encoding utf8NoBOM -Path $csv
            (Get-Items $s | ConvertTo-Csv -NoTypeInformation) -join "`n"' -Location $TestDrive -Variables @{ type = $Type; csv = "$TestDrive/$Type.csv" }
        $r.Errors | Should -BeNullOrEmpty
        $text = [System.IO.File]::ReadAllText("$TestDrive/$Type.csv")
        $text -replace '\r?\n', '' | Should -Not -Match '[\x00-\x1f\x7f]'
        $text | Should -Not -Match 'System\.'
        $r.Output[0] -replace '\n', '' | Should -Not -Match '[\x00-\x1f\x7f]|System\.'

        $rows = Import-Csv -LiteralPath "$TestDrive/$Type.csv"
        Get-UnreadableCell $rows | Should -BeNullOrEmpty
        foreach ($row in $rows) { $row.Path = ConvertTo-TestText $row.Path }
        $rows.Path | Should -Contain "$root/with, comma and 'quotes'.txt"
        $rows.Path | Should -Contain "$root/Ünïcödé/ß.txt"
        $columns = $rows[0].PSObject.Properties.Name
        foreach ($hidden in 'ChecksumType', 'Checksum', 'TimeCreated', 'TimeModified') { $columns | Should -Not -Contain $hidden }
        foreach ($shown in 'Path', 'Size', 'ChecksumKind', 'Hash', 'LastWriteTime', 'CreationTime', 'IsDirectory') { $columns | Should -Contain $shown }

        $file = $rows | Where-Object Path -eq "$root/digits.txt"
        $file.Hash | Should -BeExactly $Hash
        $file.ChecksumKind | Should -BeExactly $Type
        $file.IsDirectory | Should -Be 'False'
        $file.Size | Should -Be 9
        ($rows | Where-Object Path -eq "$root/empty").Size | Should -Be 0
        foreach ($folder in $rows | Where-Object IsDirectory -eq 'True') {
            $folder.ChecksumKind, $folder.Hash, $folder.LastWriteTime, $folder.CreationTime | Should -Be '', '', '', ''
        }
        $files = @($rows | Where-Object IsDirectory -eq 'False')
        $files | Should -HaveCount 4
        if ($Times -eq 'dates') {
            $file.LastWriteTime | Should -Be (Get-Item "$root/digits.txt").LastWriteTime.ToString()
        } else {
            $files.LastWriteTime + $files.CreationTime | Sort-Object -Unique | Should -Be ''
        }
    }

    It 'JSON of a ChecksumItem carries the same properties, the kind as pwsh writes enums: a number, or its name with -EnumsAsStrings' {
        $r = Invoke-Quillet $session '
            $items = Get-Items (Calculate-Checksum awkward/digits.txt awkward/Ünïcödé -Type crc)
            $items | ConvertTo-Json
            $items | ConvertTo-Json -EnumsAsStrings' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -Not -Match '\\u00|System\.'
        $records = $r.Output[0] | ConvertFrom-Json
        $file = $records | Where-Object Path -like '*digits.txt'
        $folder = $records | Where-Object Path -like '*inner'
        $file.PSObject.Properties.Name | Sort-Object | Should -Be ('ChangeTime', 'ChecksumKind', 'CreationTime', 'Device', 'Gid', 'Group', 'GroupSid',
            'Hash', 'Inode', 'IsDirectory', 'LastWriteTime', 'LinkCount', 'Metadata', 'Mode', 'OwnerSid', 'Path', 'Size', 'Uid', 'UnixMode', 'User')
        $file.Hash | Should -BeExactly '0328b978'
        $file.ChecksumKind | Should -Be 99
        $file.LastWriteTime | Should -BeNullOrEmpty
        ($records | Where-Object Path -like '*ß.txt').Hash | Should -Match '^[0-9a-f]{8}$'
        $folder.IsDirectory | Should -BeTrue
        $folder.ChecksumKind, $folder.Hash | Should -Be $null, $null
        $named = $r.Output[1] | ConvertFrom-Json
        ($named | Where-Object Path -like '*digits.txt').ChecksumKind | Should -BeExactly 'crc'
    }

    It 'the raw fields stay for scripts: by name, in Select-Object, Where-Object and Get-Member -Force, and settable' {
        $r = Invoke-Quillet $session '
            $items = Get-Items (Calculate-Checksum awkward/digits.txt awkward/Ünïcödé -Type crc)
            $file = $items | Where-Object Path -like "*digits.txt"; $folder = $items | Where-Object Path -like "*inner"
            $file.ChecksumType; $file.Checksum; [int]$folder.ChecksumType
            @($items | Where-Object ChecksumType -eq "c").Count
            ($file | Select-Object Path, ChecksumType, Checksum, TimeModified).Checksum
            ($file | Get-Member -Force -MemberType Property).Name -join ","
            $file.Checksum = [uint32[]]0xA1B2C3D; $file.Hash' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be 'c', 0x328b978, 0, 2, 0x328b978, 'Checksum,ChecksumType,Device,Gid,GroupSid,Inode,LinkCount,Metadata,Mode,OwnerSid,Path,Security,Size,TimeChanged,TimeCreated,TimeModified,Uid', '0a1b2c3d'
    }

    It 'DifferenceItem: CSV with the changes by name, JSON with them as a number, readable throughout' {
        $null = New-Tree "$TestDrive/cmp" @{ 'same.txt' = 's'; 'grow.txt' = 'g'; 'gone.txt' = 'x'; 'move.txt' = 'moved content'; 'dir' = $null }
        $r = Invoke-Quillet $session '
            $a = Calculate-Checksum cmp
            Set-Content cmp/grow.txt "grown"; Remove-Item cmp/gone.txt; Move-Item cmp/move.txt cmp/dir/moved.txt; Set-Content cmp/new.txt "n"
            $b = Calculate-Checksum cmp
            $d = Compare-Data $a $b
            $d | Export-Csv -NoTypeInformation -Path $csv
            $d | ConvertTo-Json' -Location $TestDrive -Variables @{ csv = "$TestDrive/changes.csv" }
        $r.Errors | Should -BeNullOrEmpty
        $rows = Import-Csv "$TestDrive/changes.csv"
        Get-UnreadableCell $rows | Should -BeNullOrEmpty
        ($rows | Where-Object Path -like '*grow.txt').Changes | Should -BeExactly 'Size, Checksum'
        ($rows | Where-Object Path -like '*grow.txt').OldHash | Should -Match '^[0-9a-f]{32}$'
        ($rows | Where-Object Path -like '*gone.txt').Type | Should -BeExactly '-'
        ($rows | Where-Object Path -like '*gone.txt').NewSize | Should -BeExactly ''
        ConvertTo-TestText ($rows | Where-Object MovedFrom).MovedFrom | Should -Be "$TestDrive/cmp/move.txt"
        $json = $r.Output[0] | ConvertFrom-Json
        ($json | Where-Object Path -like '*grow.txt').Changes | Should -Be 3
        ($json | Where-Object Path -like '*new.txt').Type | Should -BeExactly '+'
    }
}
