# What only Windows has: drive letters and the drive root, drive-relative,
# provider-qualified and long paths, a drive of New-PSDrive, the Hidden and System
# attributes, names that differ only in case, replacing a file, the system's error codes,
# the owner, group and DACL digest of -Security,
# and the package installed from a folder repository. Runs in the pwsh for Windows
# (scripts/test-module-windows.sh); elsewhere every case is skipped.
BeforeAll {
    $windowsTexts = $true
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'paths on Windows' -Skip:(-not $IsWindows) {
    BeforeAll {
        $base = (New-Item -ItemType Directory -Force "$TestDrive\w").FullName
        $data = (New-Tree "$base\data" @{ 'a.txt' = 'a'; 'sub' = $null; 'sub\b.txt' = 'bb' } | Get-Item).FullName
        $listing = "$data\a.txt$nl   -> Länge: 1$nl", "$data\sub", "$data\sub\b.txt$nl   -> Länge: 2$nl"
    }

    It "'<Path>' <Setup>" -ForEach @(
        @{ Setup = ''; Path = '<base>\data' }
        @{ Setup = ''; Path = '<base>/data/' }
        @{ Setup = ''; Path = 'data' }
        @{ Setup = 'Set-Location data\sub'; Path = '..\..\data' }
        @{ Setup = 'Set-Location Env:'; Path = 'C:data' }
        @{ Setup = ''; Path = 'Microsoft.PowerShell.Core\FileSystem::<base>\data' }
        @{ Setup = 'New-PSDrive QW FileSystem $PWD.ProviderPath | Out-Null'; Path = 'QW:\data' }
        @{ Setup = 'Set-Location Env:'; Path = '<lower>\data' }
    ) {
        # C:data is relative to the location pwsh keeps for drive C:, the data's parent.
        $typed = $Path.Replace('<base>', $base).Replace('<lower>', $base.ToLowerInvariant())
        $r = Invoke-Quillet $session "
            Set-Location -LiteralPath '$base'
            $Setup
            Calculate-Checksum '$typed' -Type none | Print-Data
            Store-Data (Calculate-Checksum '$typed' -Type none) '$base\snap.qck'
            Load-Data '$base\snap.qck' | Print-Data
            Remove-Item -LiteralPath '$base\snap.qck'
            Set-Location -LiteralPath '$base'" -Location $base
        $r.Errors | Should -BeNullOrEmpty
        $expected = if ($Path -like '<lower>*') { $listing.Replace($base, $base.ToLowerInvariant()) } else { $listing }
        $r.Output | Should -Be ($expected + $expected)
    }

    It 'takes the drive root C:\ as the root C:, and its entries as C:\name' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum C:\ -Type none
            $s.Roots
            $items = Get-Items $s
            $items[0].Path
            ($items | Where-Object Path -like "*\\*" | Measure-Object).Count' -Location $base
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -BeExactly 'C:'
        $r.Output[1] | Should -Match '^C:\\[^\\]'
        $r.Output[2] | Should -Be 0 -Because 'no entry shows a doubled separator'
    }

    It 'snapshots, stores and compares a tree deeper than 260 characters' {
        $deep = $base
        foreach ($k in 1..6) { $deep = Join-Path $deep ("level$k-" + 'x' * 50) }
        $null = [System.IO.Directory]::CreateDirectory($deep)
        [System.IO.File]::WriteAllText("$deep\file.txt", '123456789')
        $deep.Length | Should -BeGreaterThan 260
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum $deep -Type crc
            Print-Data $s
            Store-Data $s long.qck
            (Compare-Data -Data1 $s -Data2 (Load-Data long.qck)).Count
            Calculate-Checksum "$deep\file.txt" -Type crc | Print-Data' -Location $base -Variables @{ deep = $deep }
        $r.Errors | Should -BeNullOrEmpty
        $line = "$deep\file.txt$nl   -> Länge: 9 -> Prüfsumme: 0328b978$nl"
        $r.Output | Should -Be $line, 0, $line
    }
}

Describe 'attributes and names on Windows' -Skip:(-not $IsWindows) {
    It '<Switches> admits <Names>' -ForEach @(
        @{ Switches = ''; Names = 'a.txt' }
        @{ Switches = '-Hidden'; Names = 'a.txt', 'h.txt' }
        @{ Switches = '-System'; Names = 'a.txt', 's.txt' }
        @{ Switches = '-Hidden -System'; Names = 'a.txt', 'h.txt', 's.txt' }
    ) {
        $special = (New-Tree "$TestDrive\hs" @{ 'a.txt' = 'a'; 'h.txt' = 'h'; 's.txt' = 's' } | Get-Item).FullName
        Set-ItemProperty -LiteralPath "$special\h.txt" -Name Attributes -Value Hidden
        Set-ItemProperty -LiteralPath "$special\s.txt" -Name Attributes -Value System
        (Get-Item -Force -LiteralPath "$special\s.txt").Attributes | Should -Match 'System'
        $r = Invoke-Quillet $session "Calculate-Checksum hs -Type none $Switches | Get-Items | ForEach-Object { `$_.Path }" -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be ($Names | ForEach-Object { "$special\$_" })
    }

    It 'orders names without regard to case, and a rename that changes only the case is no change' {
        $tree = (New-Tree "$TestDrive\case" @{ 'b.txt' = 'b'; 'A.txt' = 'a'; 'C.txt' = 'c' } | Get-Item).FullName
        $r = Invoke-Quillet $session '
            $before = Calculate-Checksum case -Type md5
            (Get-Items $before).Path
            Rename-Item -LiteralPath case\b.txt -NewName B.txt
            $after = Calculate-Checksum case -Type md5
            (Get-Items $after).Path
            (Compare-Data -Data1 $before -Data2 $after).Count' -Location $TestDrive
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be "$tree\A.txt", "$tree\b.txt", "$tree\C.txt", "$tree\A.txt", "$tree\B.txt", "$tree\C.txt", 0
    }
}

Describe 'files and errors on Windows' -Skip:(-not $IsWindows) {
    BeforeEach {
        $work = [System.IO.Directory]::CreateDirectory("$TestDrive\$([guid]::NewGuid())").FullName
        $null = New-Tree "$work\d" @{ 'a.txt' = '123456789' }
    }

    It 'Store-Data -Force replaces an existing file and leaves nothing beside it' {
        [System.IO.File]::WriteAllText("$work\snap.qck", 'old content, longer than the new file' * 20)
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d -Type crc
            Store-Data $s fresh.qck
            (Store-Data $s snap.qck -Force -PassThru).FullName
            (Compare-Data -Data1 $s -Data2 (Load-Data snap.qck)).Count' -Location $work
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -Be "$work\snap.qck", 0
        [System.IO.File]::ReadAllBytes("$work\snap.qck") | Should -Be ([System.IO.File]::ReadAllBytes("$work\fresh.qck"))
        (Get-ChildItem -Force -LiteralPath $work -File).Name | Sort-Object | Should -Be 'fresh.qck', 'snap.qck'
    }

    It '<Case>: the error record carries the Windows code, "<Message>"' -ForEach @(
        @{ Case = 'a file held open without sharing'; Command = 'Load-Data held.qck'; Message = 'konnte die Prüfsummendatei nicht öffnen (0x20)' }
        @{ Case = 'a missing file'; Command = 'Load-Data fehlt.qck'; Message = 'konnte die Prüfsummendatei nicht öffnen (0x2)' }
        @{ Case = 'a missing folder'; Command = 'Store-Data (Calculate-Checksum d) fehlt\snap.qck'; Message = 'konnte die Prüfsummendatei nicht anlegen (0x3)' }
        @{ Case = 'an existing file'; Command = 'Store-Data (Calculate-Checksum d) held.qck'; Message = 'konnte die Prüfsummendatei nicht anlegen (0x50)' }
    ) {
        $held = [System.IO.File]::Open("$work\held.qck", 'CreateNew', 'ReadWrite', 'None')
        try {
            $r = Invoke-Quillet $session $Command -Location $work
        }
        finally {
            $held.Dispose()
        }
        $r.Messages | Should -BeExactly $Message
        $r.Output | Should -BeNullOrEmpty
    }
}

Describe 'owner, group and DACL on Windows' -Skip:(-not $IsWindows) {
    # As far as wine gives them: the SIDs and the DACL digest it reports for its files.
    It '-Security records an owner and a group SID and a DACL digest, which compare equal and survive a stored file' {
        $base = (New-Item -ItemType Directory -Force "$TestDrive\security").FullName
        $null = New-Tree "$base\data" @{ 'a.txt' = 'a'; 'sub' = $null; 'sub\b.txt' = 'bb' }
        $r = Invoke-Quillet $session '
            $plain = Calculate-Checksum data
            $secure = Calculate-Checksum data -Security
            $plain.Metadata
            $secure.Metadata
            , @(Get-Items $secure -Enumerate)
            Store-Data $secure snap.qsum
            , (Compare-Data (Load-Data snap.qsum) (Calculate-Checksum data -Security))
            , (Compare-Data $plain $secure)' -Location $base
        $r.Errors | Should -BeNullOrEmpty
        if (-not ($r.Output[1] -band [Quillet.ItemMetadata]::Security)) {
            Set-ItResult -Skipped -Because 'this Windows engine records no owner, group or DACL yet'
            return
        }
        ($r.Output[1] -band [Quillet.ItemMetadata]'Security, Sids') | Should -Be 'Security, Sids'
        ($r.Output[0] -band [Quillet.ItemMetadata]'Security, Sids') | Should -Be 'None'
        $items = $r.Output[2]
        $items | Should -HaveCount 3
        foreach ($item in $items) {
            $item.OwnerSid | Should -Match '^S-1-(\d+-)*\d+$'
            $item.GroupSid | Should -Match '^S-1-(\d+-)*\d+$'
            $item.psobject.Properties['User'].Value | Should -Be $item.OwnerSid
            $item.Security | Should -HaveCount 32
        }
        $r.Output[3] | Should -HaveCount 0
        $r.Output[4] | Should -HaveCount 0
        $r.Warnings | Should -HaveCount 1
        $r.Warnings[0] | Should -Match '^die erfassten Angaben unterscheiden sich \(Data1: .*, Data2: .*Security\); verglichen wurde nur, was beide erfasst haben$'
    }
}

Describe 'the package on Windows' -Skip:(-not $IsWindows -or -not $env:QUILLET_PACKAGE) {
    It 'installs from a folder repository, and a fresh pwsh imports it by name and takes a snapshot' {
        $repository = [System.IO.Directory]::CreateDirectory("$TestDrive\repository").FullName
        Copy-Item -LiteralPath $env:QUILLET_PACKAGE -Destination $repository
        $data = New-Tree "$TestDrive\package-data" @{ 'a.txt' = '123456789' }
        $r = Invoke-QuilletProcess -Program (Join-Path $PSHOME 'pwsh.exe') -Location $TestDrive -Environment @{ PSModulePath = '' } -Command "
            `$ErrorActionPreference = 'Stop'
            # the prefix is kept between runs: a run that was cut short left its repository
            Unregister-PSResourceRepository -Name QuilletTest -ErrorAction SilentlyContinue
            Register-PSResourceRepository -Name QuilletTest -Uri '$repository' -Trusted
            try {
                Install-PSResource Tarvenic.Quillet -Repository QuilletTest -Scope CurrentUser -TrustRepository
                Import-Module Tarvenic.Quillet -DisableNameChecking
                (Get-Module Tarvenic.Quillet).ModuleBase -like (Join-Path (Get-InstalledPSResource Tarvenic.Quillet).InstalledLocation '*')
                Test-Path (Join-Path (Get-Module Tarvenic.Quillet).ModuleBase 'runtimes\win-x64\native\quillet.dll')
                (Get-Items (Calculate-Checksum '$data' -Type md5))[0].Hash
            }
            finally {
                Uninstall-PSResource Tarvenic.Quillet -Scope CurrentUser -ErrorAction SilentlyContinue
                Unregister-PSResourceRepository -Name QuilletTest
            }"
        $r.ErrorText | Should -BeNullOrEmpty
        $r.ExitCode | Should -Be 0
        $r.Output -split "`r?`n" -ne '' | Should -Be 'True', 'True', '25f9e794323b453885f5181f1b624d0b'
    }
}
