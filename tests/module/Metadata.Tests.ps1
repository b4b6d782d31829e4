# What a scan records beyond content and times on Linux: mode, owner, group, the digest
# of the extended attributes (-Security) and the identity values (inode, device, link
# count, change time); how Compare-Data reports each change, how Get-Items shows them,
# how -Reference trusts them, and how the checksum file keeps them.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession

    # Runs a shell command in a folder; $null when it worked, else why not (a tool that
    # is missing, a capability the process lacks, a file system without the attribute).
    function Invoke-Change([string] $Folder, [string] $Command) {
        $tool = ($Command -split ' ')[0]
        if (-not (Get-Command $tool -CommandType Application -ErrorAction SilentlyContinue)) {
            return "$tool is not installed (scripts/install-test-tools.sh installs it)"
        }
        $said = & sh -c "cd '$Folder' && $Command" 2>&1
        if ($LASTEXITCODE -ne 0) { return "'$Command' failed here: $said" }
        $null
    }

    $uid = [uint32](& id -u)
    $gid = [uint32](& id -g)
    $owner = "$uid ($(& id -un))"
    $group = "$gid ($(& id -gn))"
    $digest = '^[0-9a-f]{64}$'
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'Compare-Data sees each change of mode, owner, group and security' -Skip:$IsWindows {
    # A file f (rw-r--r--) and a folder sub (rwxr-xr-x), scanned with -Security before
    # and after one command; ids without an account on this system (3999999) show as the
    # bare number.
    It '<Command> shows as <Flag> alone, with the old and new values' -ForEach @(
        @{ Command = 'chmod u+s f'; Flag = 'Mode'; Old = '-rw-r--r--'; New = '-rwSr--r--' }
        @{ Command = 'chmod 755 f && chmod u+s f'; Flag = 'Mode'; Old = '-rw-r--r--'; New = '-rwsr-xr-x' }
        @{ Command = 'chmod 600 f'; Flag = 'Mode'; Old = '-rw-r--r--'; New = '-rw-------' }
        @{ Command = 'chmod +t sub'; Target = 'sub'; Flag = 'Mode'; Old = 'drwxr-xr-x'; New = 'drwxr-xr-t' }
        @{ Command = 'chown 3999999 f'; Flag = 'Owner'; New = '3999999'; Id = 3999999 }
        @{ Command = 'chgrp 3999999 f'; Flag = 'Group'; New = '3999999'; Id = 3999999 }
        @{ Command = 'setcap cap_net_raw+ep f'; Flag = 'Security' }
        @{ Command = 'setfacl -m u:3999999:r f'; Flag = 'Security' }
        @{ Command = 'setfattr -n user.quillet -v 1 f'; Flag = 'Security' }
    ) {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/$([guid]::NewGuid())").FullName)
        $tree = New-Tree "$work/t" @{ 'f' = 'content'; 'sub' = $null }
        $null = Invoke-Change $tree 'chmod 644 f && chmod 755 sub'
        $r = Invoke-Quillet $session '$before = Calculate-Checksum t -Security' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        if ($reason = Invoke-Change $tree $Command) {
            Set-ItResult -Skipped -Because $reason
            return
        }
        $r = Invoke-Quillet $session 'Compare-Data $before (Calculate-Checksum t -Security)' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Warnings | Should -BeNullOrEmpty
        $d = $r.Output[0]
        $d | Should -HaveCount 1
        $d[0].Path | Should -Be "$tree/$(if ($Target) { $Target } else { 'f' })"
        $d[0].Type | Should -Be '*'
        $d[0].Changes | Should -Be ([Quillet.DifferenceChanges]$Flag)
        switch ($Flag) {
            'Mode' {
                $d[0].OldMode | Should -BeExactly $Old
                $d[0].NewMode | Should -BeExactly $New
            }
            'Owner' {
                $d[0].OldOwner | Should -Be $owner
                $d[0].NewOwner | Should -Be $New
                $d[0].OldUid, $d[0].NewUid | Should -Be $uid, $Id
                $d[0].OldGroup, $d[0].NewGroup | Should -Be $group, $group
            }
            'Group' {
                $d[0].OldGroup | Should -Be $group
                $d[0].NewGroup | Should -Be $New
                $d[0].OldGid, $d[0].NewGid | Should -Be $gid, $Id
                $d[0].OldOwner, $d[0].NewOwner | Should -Be $owner, $owner
            }
            'Security' {
                $d[0].OldSecurity | Should -Match $digest
                $d[0].NewSecurity | Should -Match $digest
                $d[0].NewSecurity | Should -Not -Be $d[0].OldSecurity
                $d[0].OldMode | Should -Be $d[0].NewMode
            }
        }
        # Identity values are there only when asked for: the change moved the change time.
        $d[0].OldInode | Should -BeNullOrEmpty
        $d[0].NewChangeTime | Should -BeNullOrEmpty
        $r = Invoke-Quillet $session '(Compare-Data $before (Calculate-Checksum t -Security) -Identity)[0]' -Location $work
        $r.Output[0].Changes | Should -Be ([Quillet.DifferenceChanges]"$Flag, ChangeTime")
        $r.Output[0].OldInode | Should -Be $r.Output[0].NewInode
        $r.Output[0].NewChangeTime | Should -BeGreaterThan $r.Output[0].OldChangeTime
    }

    It 'a cp -a copy differs in nothing but its identity, and that only with -Identity' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/copy").FullName)
        $tree = New-Tree "$work/t" @{ 'a' = 'alpha'; 'sub' = $null; 'sub/b' = 'beta' }
        $null = Invoke-Change $tree 'chmod 4750 a && chmod 1700 sub'
        $null = Invoke-Change $tree 'setfattr -n user.quillet -v 1 sub/b'
        $null = Invoke-Change $work 'cp -a t u'
        $r = Invoke-Quillet $session '
            $t = Calculate-Checksum t -Security
            $u = Calculate-Checksum u -Security
            , (Compare-Data $t $u)
            , (Compare-Data $t $u -Identity)' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Warnings | Should -Be "die Wurzelpfade unterscheiden sich (Data1: '$work/t', Data2: '$work/u'); verglichen wurde nach der Position", "die Wurzelpfade unterscheiden sich (Data1: '$work/t', Data2: '$work/u'); verglichen wurde nach der Position"
        $r.Output[0] | Should -HaveCount 0
        $identity = $r.Output[1]
        $identity.Count | Should -Be 3
        foreach ($d in $identity) {
            $d.Type | Should -Be '*'
            ($d.Changes -band [Quillet.DifferenceChanges]'Mode, Owner, Group, Security, Size, Checksum') | Should -Be 'None'
            ($d.Changes -band [Quillet.DifferenceChanges]::Inode) | Should -Be 'Inode'
            $d.OldInode | Should -Not -Be $d.NewInode
            $d.OldLinkCount | Should -Be $d.NewLinkCount
            $d.OldMode | Should -Be $d.NewMode
        }
    }

    It 'warns once when one snapshot recorded what the other did not, and compares what both have' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/mixed").FullName)
        $tree = New-Tree "$work/t" @{ 'f' = 'content' }
        $null = Invoke-Change $tree 'chmod 644 f'
        $r = Invoke-Quillet $session '
            $plain = Calculate-Checksum t
            $secure = Calculate-Checksum t -Security
            Store-Data $plain old.qsum -NoSeal
            $old = Load-Data old.qsum
            chmod 600 t/f
            $now = Calculate-Checksum t -Security
            $plain.Metadata, $secure.Metadata, $old.Metadata
            , (Compare-Data $plain $now)
            , (Compare-Data $old $now -Identity)' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0..2] | Should -Be 'Posix, Identity', 'Posix, Identity, Security', 'None'
        $r.Output[3].Changes | Should -Be 'Mode'
        $r.Output[4] | Should -HaveCount 0
        $r.Warnings | Should -Be @(
            'die erfassten Angaben unterscheiden sich (Data1: Mode/Owner/Group, Data2: Mode/Owner/Group/Security); verglichen wurde nur, was beide erfasst haben'
            'die erfassten Angaben unterscheiden sich (Data1: -, Data2: Mode/Owner/Group/Security/Inode/LinkCount/ChangeTime); verglichen wurde nur, was beide erfasst haben'
        )
    }
}

Describe 'Get-Items shows mode, user and group as Get-ChildItem does' -Skip:$IsWindows {
    It 'UnixMode, User and Group of a set-id file, a sticky folder, a link and a FIFO, and the raw values beside them' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/items").FullName)
        $tree = New-Tree "$work/t" @{ 'f' = 'content'; 'sub' = $null }
        $null = Invoke-Change $tree 'chmod 6755 f && chmod 1777 sub && ln -s f link && mkfifo fifo && ln f hard'
        $r = Invoke-Quillet $session 'Get-Items (Calculate-Checksum t -System) -Enumerate' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -HaveCount 5
        foreach ($item in $r.Output) {
            $stat = (Get-Item -Force -LiteralPath $item.Path).UnixStat
            $shown = Get-Item -Force -LiteralPath $item.Path
            # pwsh 7.6 shows a FIFO without its type letter (-rw-r--r--); the record shows it as ls -l does.
            $mode = if ($stat.ItemType -eq 'NamedPipe') { & stat -c %A $item.Path } else { $shown.UnixMode }
            $item.psobject.Properties['UnixMode'].Value | Should -BeExactly $mode -Because $item.Path
            $item.psobject.Properties['User'].Value | Should -BeExactly $shown.User -Because $item.Path
            $item.psobject.Properties['Group'].Value | Should -BeExactly $shown.Group -Because $item.Path
            $item.Metadata | Should -Be 'Posix, Identity'
            $item.Mode | Should -Be $stat.Mode
            $item.Uid, $item.Gid | Should -Be $stat.UserId, $stat.GroupId
            $item.Inode | Should -Be $stat.Inode
            $item.LinkCount | Should -Be $stat.HardlinkCount
            $item.Security | Should -BeNullOrEmpty
            $item.psobject.Properties['ChangeTime'].Value | Should -BeOfType [datetime]
        }
        ($r.Output | ForEach-Object { $_.psobject.Properties['UnixMode'].Value }) | Should -Contain '-rwsr-sr-x'
        ($r.Output | ForEach-Object { $_.psobject.Properties['UnixMode'].Value }) | Should -Contain 'drwxrwxrwt'
        $r = Invoke-Quillet $session '(Get-Items (Calculate-Checksum t/f -Security))[0].Security.Length' -Location $work
        $r.Output | Should -Be 32
    }
}

Describe '-Reference trusts change time, inode and device where both snapshots have them' -Skip:$IsWindows {
    It 'reads again a same-size edit behind touch -r; a reference without those values still takes the old checksum' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/reference").FullName)
        $tree = New-Tree "$work/t" @{ 'f' = 'aaaa' }
        $r = Invoke-Quillet $session '
            $first = Calculate-Checksum t
            Store-Data $first old.qsum -NoSeal
            $old = Load-Data old.qsum' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $null = Invoke-Change $work 'touch -r t/f times && printf bbbb > t/f && touch -r times t/f'
        $r = Invoke-Quillet $session '
            (Get-Items (Calculate-Checksum t -Reference $first))[0].Hash
            (Get-Items (Calculate-Checksum t -Reference $old))[0].Hash
            (Get-Items (Calculate-Checksum t))[0].Hash' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $bbbb = (Get-FileHash -Algorithm MD5 -LiteralPath "$tree/f").Hash.ToLowerInvariant()
        $aaaa = [System.Convert]::ToHexString([System.Security.Cryptography.MD5]::HashData([byte[]][char[]]'aaaa')).ToLowerInvariant()
        $r.Output | Should -Be $bbbb, $aaaa, $bbbb
    }
}

Describe 'the metadata section of a checksum file' -Skip:$IsWindows {
    It 'round-trips byte for byte, loads with every value, lies under the seal, and is left out by -NoSeal' {
        $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/section").FullName)
        $tree = New-Tree "$work/t" @{ 'f' = 'content'; 'sub' = $null; 'sub/g' = 'more' }
        $null = Invoke-Change $tree 'chmod 4755 f'
        $null = Invoke-Change $tree 'setfattr -n user.quillet -v 1 sub/g'
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum t -Security
            Store-Data $s sealed.qsum
            Store-Data $s plain.qsum -NoSeal
            $loaded = Load-Data sealed.qsum
            Store-Data $loaded again.qsum
            $loaded.Metadata
            $fields = [Quillet.ChecksumItem].GetFields().Name
            (Get-Items $s | Select-Object $fields | ConvertTo-Json) -eq (Get-Items $loaded | Select-Object $fields | ConvertTo-Json)
            , (Compare-Data $s $loaded -Identity)' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Warnings | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 'Posix, Identity, Security'
        $r.Output[1] | Should -BeTrue
        $r.Output[2] | Should -HaveCount 0
        $sealed = [System.IO.File]::ReadAllBytes("$work/sealed.qsum")
        $plain = [System.IO.File]::ReadAllBytes("$work/plain.qsum")
        [System.IO.File]::ReadAllBytes("$work/again.qsum") | Should -Be $sealed
        # The sealed file is the earlier bytes, the section, then the 20-byte seal.
        $sealed[0..($plain.Length - 1)] | Should -Be $plain
        [System.Text.Encoding]::ASCII.GetString($sealed, $plain.Length, 8) | Should -BeExactly 'QMETADAT'
        [System.Text.Encoding]::ASCII.GetString($sealed, $sealed.Length - 20, 8) | Should -BeExactly 'QSEALC32'
        $flipped = [byte[]]$sealed.Clone()
        $at = $plain.Length + 20 + [int](($sealed.Length - 20 - $plain.Length - 20) / 2)
        $flipped[$at] = $flipped[$at] -bxor 0x10
        [System.IO.File]::WriteAllBytes("$work/flipped.qsum", $flipped)
        $r = Invoke-Quillet $session 'Load-Data flipped.qsum' -Location $work
        $r.Output | Should -BeNullOrEmpty
        $r.Messages | Should -Be 'konnte die Prüfsummendatei nicht lesen (0xd)'
    }
}
