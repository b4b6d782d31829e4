# Snapshots and records that leave the process: Export-Clixml/Import-Clixml, background
# jobs and SSH remoting. A snapshot travels as the bytes of its checksum file and is
# revived through Load-Data's reader; a damaged one reports the load error wherever it
# is used.
BeforeDiscovery {
    $sshSkip = -not $env:QUILLET_SSH_PORT
}

BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
    # The travelling bytes as Export-Clixml writes them, changed by a script block.
    function Set-TravellingBytes([string] $Path, [scriptblock] $Change) {
        $xml = [System.IO.File]::ReadAllText($Path)
        $match = [regex]::Match($xml, '<BA N="ChecksumFile">([^<]*)</BA>')
        [byte[]] $bytes = [Convert]::FromBase64String($match.Groups[1].Value)
        [byte[]] $bytes = & $Change $bytes
        $xml = $xml.Remove($match.Groups[1].Index, $match.Groups[1].Length).Insert($match.Groups[1].Index, [Convert]::ToBase64String($bytes))
        [System.IO.File]::WriteAllText($Path, $xml)
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'snapshots through Export-Clixml and Import-Clixml' {
    BeforeEach {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/ä.txt' = 'abc'; 'leer' = $null }
    }

    It 'kind <_>: comes back live, lists and compares the same, and stores the same bytes' -ForEach 'crc', 'md5', 'date', 'none' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d -Type $type
            $s | Export-Clixml snap.xml
            $back = Import-Clixml snap.xml
            $back.GetType().FullName
            "$($back.ChecksumType) $($back.EntryCount) $($back.Roots)"
            , @(Print-Data $back)
            , @(Print-Data $s)
            (Compare-Data -Data1 $s -Data2 $back).Count
            Store-Data $s local.qck
            Store-Data $back travelled.qck' -Location $work -Variables @{ type = $_ }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 'Quillet.ChecksumData'
        $r.Output[1] | Should -Be "$_ 4 $work/d"
        $r.Output[2] | Should -HaveCount 4
        $r.Output[2] | Should -Be $r.Output[3]
        $r.Output[4] | Should -Be 0
        [System.IO.File]::ReadAllBytes("$work/travelled.qck") | Should -Be ([System.IO.File]::ReadAllBytes("$work/local.qck"))
    }

    It 'a bag made before the module was loaded is revived when a command takes it' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d
            # what a deserializer leaves where the module is not loaded, or on a remoting thread
            $bag = [pscustomobject]@{ ChecksumFile = $s.ChecksumFile; ChecksumType = "md5"; PSComputerName = "web1" }
            $bag.pstypenames.Insert(0, "Deserialized.Quillet.ChecksumData")
            , @($bag | Print-Data)
            (Compare-Data -Data1 $bag -Data2 $s).Count
            (Calculate-Checksum d -Reference $bag).EntryCount
            $live = [Quillet.ChecksumData]$bag
            "$($live.PSComputerName) $($live.EntryCount)"' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -HaveCount 4
        $r.Output[1] | Should -Be 0
        $r.Output[2] | Should -Be 4
        $r.Output[3] | Should -Be 'web1 4'
        $r.Output | Should -HaveCount 4
    }

    It '<Name> payload gives the load error wherever the snapshot is used' -ForEach @(
        @{ Name = 'a truncated'; Change = { param($b) $b[0..($b.Length - 4)] }; Code = '0xd' }
        @{ Name = 'a bit-flipped'; Change = { param($b) $b[6] = $b[6] -bxor 0x40; , $b }; Code = '0xd' }
        # an unsealed payload that claims two billion roots
        @{ Name = 'an oversized'; Change = { param($b) , [byte[]](0x6D, 0, 0xFF, 0xFF, 0xFF, 0x7F) }; Code = '0x26' }
        @{ Name = 'an overlong'; Change = { param($b) , ($b + [byte[]](1, 2, 3)) }; Code = '0xd' }
    ) {
        $null = Invoke-Quillet $session 'Calculate-Checksum d | Export-Clixml snap.xml' -Location $work
        Set-TravellingBytes "$work/snap.xml" $Change
        $r = Invoke-Quillet $session '
            $back = Import-Clixml snap.xml
            $back | Print-Data
            Store-Data $back out.qck
            Compare-Data -Data1 $back -Data2 (Calculate-Checksum d)
            ($back | Format-Table | Out-String) -match "nicht lesen"' -Location $work
        $line = "konnte die Prüfsummendatei nicht lesen ($Code)"
        $r.Messages | Should -Be $line, $line, $line
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike 'LoadFailed,*'
        $r.Output | Should -Be $true
        Test-Path "$work/out.qck" | Should -BeFalse
    }
}

Describe 'a snapshot whose bytes were taken out of its CliXml' {
    BeforeAll {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/nobytes").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = '123456789' }
    }

    It '<Name> gives LoadFailed saying it carries no data, wherever it is used' -ForEach @(
        @{ Name = 'no bytes property'; Change = { param($x) $x -replace '<BA N="ChecksumFile">[^<]*</BA>', '' } }
        @{ Name = 'a null in their place'; Change = { param($x) $x -replace '<BA N="ChecksumFile">[^<]*</BA>', '<Nil N="ChecksumFile" />' } }
        @{ Name = 'text in their place'; Change = { param($x) $x -replace '<BA N="ChecksumFile">[^<]*</BA>', '<S N="ChecksumFile">abc</S>' } }
    ) {
        $null = Invoke-Quillet $session 'Calculate-Checksum d | Export-Clixml snap.xml' -Location $work
        [System.IO.File]::WriteAllText("$work/snap.xml", (& $Change ([System.IO.File]::ReadAllText("$work/snap.xml"))))
        $r = Invoke-Quillet $session '
            $back = Import-Clixml snap.xml
            Store-Data $back out.qck
            $back | Print-Data
            Compare-Data -Data1 $back -Data2 (Calculate-Checksum d)
            Calculate-Checksum d -Reference $back | ForEach-Object EntryCount' -Location $work
        $line = 'der übertragene Prüfsummendatensatz enthält keine Prüfsummendaten'
        $r.Messages | Should -Be $line, $line, $line, $line
        $r.Errors.FullyQualifiedErrorId | Should -BeLike 'LoadFailed,*'
        $r.Errors[0].CategoryInfo.Category | Should -Be 'InvalidData'
        Test-Path "$work/out.qck" | Should -BeFalse
    }
}

Describe 'records through Export-Clixml and Import-Clixml' {
    It 'ChecksumItem and DifferenceItem keep every field (the metadata too) and print the same' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/records").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/b.txt' = 'abc'; 'c.txt' = 'c' }
        $r = Invoke-Quillet $session '
            $before = Calculate-Checksum d -Security
            $dated = Calculate-Checksum d -Type date
            Move-Item d/sub/b.txt d/moved.txt
            Set-Content d/a.txt "changed"
            if (-not $IsWindows) { chmod 600 d/c.txt }
            $after = Calculate-Checksum d -Security
            $items = (Get-Items $before) + (Get-Items $dated)
            $differences = (Compare-Data -Data1 $before -Data2 $after -Identity) + (Compare-Data -Data1 $dated -Data2 (Calculate-Checksum d -Type date))
            , $items | Export-Clixml items.xml
            , $differences | Export-Clixml differences.xml
            $items2 = Import-Clixml items.xml
            $differences2 = Import-Clixml differences.xml
            $itemProps = @([Quillet.ChecksumItem].GetFields().Name) + "Hash", "IsDirectory", "LastWriteTime", "CreationTime", "UnixMode", "User", "Group", "ChangeTime"
            $differenceProps = [Quillet.DifferenceItem].GetFields().Name
            , @($items2 | ForEach-Object GetType | ForEach-Object Name | Sort-Object -Unique)
            , @($differences2 | ForEach-Object GetType | ForEach-Object Name | Sort-Object -Unique)
            ($items | Select-Object $itemProps | ConvertTo-Json) -eq ($items2 | Select-Object $itemProps | ConvertTo-Json)
            ($differences | Select-Object $differenceProps | ConvertTo-Json) -eq ($differences2 | Select-Object $differenceProps | ConvertTo-Json)
            (Print-Items $items) -join "|" -eq ((Print-Items $items2) -join "|")
            (Print-Differences $differences) -join "|" -eq ((Print-Differences $differences2) -join "|")
            ($differences2 | Where-Object MovedTo).MovedTo' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 'ChecksumItem'
        $r.Output[1] | Should -Be 'DifferenceItem'
        $r.Output[2..5] | Should -Be $true, $true, $true, $true
        $r.Output | Should -HaveCount 7
        $r.Output[6] | Should -Be "$work/d/moved.txt"
    }
}

Describe 'snapshots and records through a background job' {
    # Skipped on Windows: the test pwsh under wine does not serve background jobs (pwsh -s).
    It 'Receive-Job gives live snapshots of every kind and records; a pwsh without the module shows kind, roots and count' -Skip:$IsWindows {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/job").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/b.txt' = 'abc' }
        $r = Invoke-Quillet $session '
            $module = $env:QUILLET_MODULE
            $job = Start-Job {
                Import-Module $using:module -DisableNameChecking
                foreach ($kind in "crc", "md5", "date", "none") { Calculate-Checksum $using:work/d -Type $kind }
                , (Get-Items (Calculate-Checksum $using:work/d))
            }
            $got = @($job | Receive-Job -Wait -AutoRemoveJob)
            $got | ForEach-Object { $_.GetType().Name }
            foreach ($kind in "crc", "md5", "date", "none") {
                $local = Calculate-Checksum d -Type $kind
                $remote = $got | Where-Object { $_ -is [Quillet.ChecksumData] -and "$($_.ChecksumType)" -eq $kind }
                "$kind " + (Compare-Data -Data1 $local -Data2 $remote).Count + " " + ((Print-Data $local) -join "|" -eq ((Print-Data $remote) -join "|"))
            }
            (Print-Items $got[4]).Count
            $got[0] | Export-Clixml crc.xml
            $bare = Start-Job { Import-Clixml $using:work/crc.xml | ForEach-Object { "$($_.ChecksumType) $($_.EntryCount) $($_.Roots)" } }
            $bare | Receive-Job -Wait -AutoRemoveJob' -Location $work -Variables @{ work = $work }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0..4] | Should -Be 'ChecksumData', 'ChecksumData', 'ChecksumData', 'ChecksumData', 'ArrayList'
        $r.Output[5..8] | Should -Be 'crc 0 True', 'md5 0 True', 'date 0 True', 'none 0 True'
        $r.Output[9] | Should -Be 3
        $r.Output[10] | Should -Be "crc 3 $work/d"
    }
}

Describe 'snapshots over SSH remoting' -Skip:$sshSkip {
    BeforeAll {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/remote").FullName)
        $null = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/b.txt' = 'abc'; 'sub/c.txt' = 'c' }
        $remoting = @{
            port = [int]$env:QUILLET_SSH_PORT
            key = $env:QUILLET_SSH_KEY
            user = [Environment]::UserName
            options = @{ StrictHostKeyChecking = 'no'; UserKnownHostsFile = '/dev/null'; LogLevel = 'ERROR' }
        }
    }

    It 'three sessions at once return snapshots that compare, store byte-identically to a local scan and feed -Reference' {
        $r = Invoke-Quillet $session '
            $remote = Invoke-Command -HostName 127.0.0.1, 127.0.0.1, 127.0.0.1 -Port $port -UserName $user -KeyFilePath $key -Options $options -ScriptBlock {
                param($Path)
                Calculate-Checksum $Path
            } -ArgumentList "$PWD/d"
            $remote.Count
            @($remote | ForEach-Object PSComputerName | Sort-Object -Unique)
            ($remote | Format-Table | Out-String) -match "PSComputerName"
            $local = Calculate-Checksum d
            Store-Data $local local.qck
            $i = 0
            foreach ($snapshot in $remote) {
                $i++
                "compare " + (Compare-Data -Data1 $local -Data2 $snapshot).Count
                Store-Data $snapshot "remote$i.qck"
                "reference " + (Compare-Data -Data1 $local -Data2 (Calculate-Checksum d -Reference $snapshot)).Count
            }' -Location $work -Variables $remoting
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 3
        $r.Output[1] | Should -Be '127.0.0.1'
        $r.Output[2] | Should -BeTrue
        $r.Output[3..8] | Should -Be 'compare 0', 'reference 0', 'compare 0', 'reference 0', 'compare 0', 'reference 0'
        $local = [System.IO.File]::ReadAllBytes("$work/local.qck")
        foreach ($i in 1..3) { [System.IO.File]::ReadAllBytes("$work/remote$i.qck") | Should -Be $local }
    }
}
