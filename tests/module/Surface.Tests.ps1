# What the module shows of itself: manifest, types, parameter declarations, help and
# format views.
BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
    $commands = 'Calculate-Checksum', 'Print-Data', 'Store-Data', 'Load-Data', 'Get-Items', 'Print-Items',
        'Compare-Data', 'Print-Differences', 'Export-ChangeReport'
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'the module manifest' {
    It 'declares version, edition and exactly its nine cmdlets' {
        $manifest = Import-PowerShellDataFile $env:QUILLET_MODULE
        $manifest.ModuleVersion | Should -Be '1.0.23.0'
        $manifest.CompatiblePSEditions | Should -Be @('Core')
        $manifest.RootModule | Should -Be 'Tarvenic.Quillet.dll'
        $manifest.CmdletsToExport | Sort-Object | Should -Be ($commands | Sort-Object)
        foreach ($key in 'FunctionsToExport', 'VariablesToExport', 'AliasesToExport') {
            $manifest.ContainsKey($key) | Should -BeTrue -Because $key
            $manifest[$key].Count | Should -Be 0 -Because $key
        }
        $manifest.FormatsToProcess | Should -Be @('Tarvenic.Quillet.Format.ps1xml')
        $manifest.TypesToProcess | Should -Be @('Tarvenic.Quillet.Types.ps1xml')
        $manifest.PowerShellVersion | Should -Be '7.6'
    }

    It 'takes its version from the manifest alone' {
        $manifest = Import-PowerShellDataFile $env:QUILLET_MODULE
        $r = Invoke-Quillet $session '[Quillet.ChecksumData].Assembly.GetName().Version.ToString()'
        $r.Output | Should -Be $manifest.ModuleVersion
        Get-Content -Raw (Join-Path $env:QUILLET_ROOT 'module/Tarvenic.Quillet.csproj') | Should -Not -Match '\d+\.\d+\.\d+\.\d+</Version>'
    }

    It 'imports the assembly Tarvenic.Quillet 1.0.23.0 with every cmdlet' {
        $r = Invoke-Quillet $session '
            Get-Command -Module Tarvenic.Quillet | ForEach-Object Name
            [Quillet.ChecksumData].Assembly.GetName().Name
            [Quillet.ChecksumData].Assembly.GetName().Version.ToString()'
        $r.Output | Should -Be (@($commands | Sort-Object) + 'Tarvenic.Quillet', '1.0.23.0')
    }
}

Describe 'the public types' {
    It 'ChecksumType <Name> is <Value>' -ForEach @(
        @{ Name = 'crc'; Value = 99 }, @{ Name = 'md5'; Value = 109 },
        @{ Name = 'date'; Value = 100 }, @{ Name = 'none'; Value = 110 }
    ) {
        $r = Invoke-Quillet $session "[int][Quillet.ChecksumType]::$Name" 
        $r.Output | Should -Be $Value
    }

    It 'ChecksumType is int-based and declared crc, md5, date, none, then sha256; -Type completes every kind' {
        $r = Invoke-Quillet $session '
            [Enum]::GetUnderlyingType([Quillet.ChecksumType]).Name
            [Quillet.ChecksumType].GetFields("Public,Static").Name -join ","
            [int][Quillet.ChecksumType]::sha256
            $line = "Calculate-Checksum -Type "
            [System.Management.Automation.CommandCompletion]::CompleteInput($line, $line.Length, $null).CompletionMatches.CompletionText -join ","'
        $r.Output | Should -Be 'Int32', 'crc,md5,date,none,sha256', 115, 'crc,date,md5,none,sha256'
    }

    It '<Type> is a flags enum <Values>' -ForEach @(
        @{ Type = 'DifferenceChanges'; Values = 'None=0', 'Size=1', 'Checksum=2', 'CreationTime=4', 'LastWriteTime=8', 'Kind=16', 'Mode=32', 'Owner=64', 'Group=128', 'Security=256', 'Inode=512', 'LinkCount=1024', 'ChangeTime=2048', 'NotCompared=4096' }
        @{ Type = 'ItemMetadata'; Values = 'None=0', 'Posix=1', 'Identity=2', 'Security=4', 'Sids=8' }
    ) {
        $r = Invoke-Quillet $session "
            [Quillet.$Type].IsDefined([FlagsAttribute], `$false)
            [Enum]::GetValues([Quillet.$Type]) | ForEach-Object { `"`$_=`$([int]`$_)`" }"
        $r.Output | Should -Be (@($true) + $Values)
    }

    It 'record <Type> has the public fields <Fields>' -ForEach @(
        @{ Type = 'Quillet.ChecksumItem'; Fields = 'Path:String,Size:UInt64,ChecksumType:Char,TimeCreated:UInt64,TimeModified:UInt64,Checksum:UInt32[],Metadata:ItemMetadata,Mode:UInt32,Uid:UInt32,Gid:UInt32,Inode:UInt64,Device:UInt64,LinkCount:UInt64,TimeChanged:UInt64,Security:Byte[],OwnerSid:String,GroupSid:String' }
        @{ Type = 'Quillet.DifferenceItem'; Fields = 'Path:String,Type:Char,Changes:DifferenceChanges,MovedFrom:String,MovedTo:String,OldSize:UInt64?,NewSize:UInt64?,OldHash:String,NewHash:String,OldLastWriteTime:DateTime?,NewLastWriteTime:DateTime?,OldMode:String,NewMode:String,OldOwner:String,NewOwner:String,OldGroup:String,NewGroup:String,OldUid:UInt32?,NewUid:UInt32?,OldGid:UInt32?,NewGid:UInt32?,OldSecurity:String,NewSecurity:String,OldInode:UInt64?,NewInode:UInt64?,OldDevice:UInt64?,NewDevice:UInt64?,OldLinkCount:UInt64?,NewLinkCount:UInt64?,OldChangeTime:DateTime?,NewChangeTime:DateTime?' }
    ) {
        $r = Invoke-Quillet $session "([$Type]).GetFields() | ForEach-Object {
            `$value = [Nullable]::GetUnderlyingType(`$_.FieldType)
            `$_.Name + ':' + `$(if (`$value) { `$value.Name + '?' } else { `$_.FieldType.Name }) }"
        ($r.Output -join ',') | Should -Be $Fields
    }
}

Describe 'parameter declarations' {
    # Command, parameter, position (-1 none), mandatory, from pipeline, by property
    # name, remaining arguments, validated not null or empty, type.
    It '<Command> -<Parameter>' -ForEach @(
        @{ Command = 'Calculate-Checksum'; Parameter = 'LiteralPath'; Position = -1; Mandatory = $true; Pipeline = $false; ByName = $true; Remaining = $false; NotEmpty = $false; Type = 'String[]' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Path'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $false; Remaining = $true; NotEmpty = $false; Type = 'String[]' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'System'; Position = -1; Mandatory = $false; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Hidden'; Position = -1; Mandatory = $false; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Type'; Position = -1; Mandatory = $false; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $false; Type = 'ChecksumType' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Reference'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'ChecksumData' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Exclude'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'String[]' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'ThrottleLimit'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'Int32' }
        @{ Command = 'Calculate-Checksum'; Parameter = 'Security'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Print-Data'; Parameter = 'Data'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Store-Data'; Parameter = 'Data'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Store-Data'; Parameter = 'Path'; Position = 1; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'String' }
        @{ Command = 'Store-Data'; Parameter = 'Force'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Store-Data'; Parameter = 'PassThru'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Load-Data'; Parameter = 'Path'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'String' }
        @{ Command = 'Get-Items'; Parameter = 'Data'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Get-Items'; Parameter = 'Enumerate'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Print-Items'; Parameter = 'Items'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumItem[]' }
        @{ Command = 'Compare-Data'; Parameter = 'Data1'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Compare-Data'; Parameter = 'Data2'; Position = 1; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Compare-Data'; Parameter = 'Enumerate'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Compare-Data'; Parameter = 'Identity'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Print-Differences'; Parameter = 'Items'; Position = 0; Mandatory = $true; Pipeline = $true; ByName = $true; Remaining = $false; NotEmpty = $true; Type = 'DifferenceItem[]' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'InputObject'; Position = -1; Mandatory = $true; Pipeline = $true; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'PSObject' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'Data1'; Position = 0; Mandatory = $true; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'Data2'; Position = 1; Mandatory = $true; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $true; Type = 'ChecksumData' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'Title'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $true; Type = 'String' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'Force'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
        @{ Command = 'Export-ChangeReport'; Parameter = 'PassThru'; Position = -1; Mandatory = $false; Pipeline = $false; ByName = $false; Remaining = $false; NotEmpty = $false; Type = 'SwitchParameter' }
    ) {
        $r = Invoke-Quillet $session '(Get-Command $command).Parameters[$parameter]' -Variables @{ command = $Command; parameter = $Parameter }
        $info = $r.Output[0]
        $attribute = $info.Attributes | Where-Object { $_ -is [System.Management.Automation.ParameterAttribute] }
        $position = if ($attribute.Position -eq [int]::MinValue) { -1 } else { $attribute.Position }
        $info.ParameterType.Name | Should -Be $Type
        $position | Should -Be $Position
        $attribute.Mandatory | Should -Be $Mandatory
        $attribute.ValueFromPipeline | Should -Be $Pipeline
        $attribute.ValueFromPipelineByPropertyName | Should -Be $ByName
        $attribute.ValueFromRemainingArguments | Should -Be $Remaining
        [bool]($info.Attributes | Where-Object { $_ -is [ValidateNotNullOrEmpty] }) | Should -Be $NotEmpty
    }

    It '<Command> declares the output type <OutputType>' -ForEach @(
        @{ Command = 'Calculate-Checksum'; OutputType = 'Quillet.ChecksumData' }
        @{ Command = 'Load-Data'; OutputType = 'Quillet.ChecksumData' }
        @{ Command = 'Print-Data'; OutputType = 'System.String' }
        @{ Command = 'Get-Items'; OutputType = 'Quillet.ChecksumItem[]', 'Quillet.ChecksumItem' }
        @{ Command = 'Print-Items'; OutputType = 'System.String' }
        @{ Command = 'Compare-Data'; OutputType = 'Quillet.DifferenceItem[]', 'Quillet.DifferenceItem' }
        @{ Command = 'Print-Differences'; OutputType = 'System.String' }
        @{ Command = 'Store-Data'; OutputType = 'System.Int32', 'System.IO.FileInfo' }
        @{ Command = 'Export-ChangeReport'; OutputType = 'System.IO.FileInfo' }
    ) {
        $r = Invoke-Quillet $session '(Get-Command $command).OutputType.Name' -Variables @{ command = $Command }
        $r.Output | Should -Be $OutputType
    }
}

Describe 'help' {
    It 'answers Get-Help -Parameter with exactly the parameter asked and its description, for every parameter Get-Command declares' {
        $r = Invoke-Quillet $session '
            foreach ($command in Get-Command -Module Tarvenic.Quillet) {
                $declared = @($command.Parameters.Keys | Where-Object { $_ -notin [System.Management.Automation.PSCmdlet]::CommonParameters })
                foreach ($name in $declared) {
                    $help = @(Get-Help $command.Name -Parameter $name -ErrorAction SilentlyContinue)
                    if ($help.Count -ne 1 -or $help[0].name -cne $name) {
                        "$($command.Name) -$name answers: $(@($help.name) -join ", ")"
                    } elseif (-not (@($help[0].description.Text) -join "").Trim()) {
                        "$($command.Name) -$name has no description"
                    }
                }
                $documented = @((Get-Help $command.Name -Full).parameters.parameter.name)
                $extra = @($documented | Where-Object { $_ -notin $declared })
                if ($extra) { "$($command.Name) documents what it does not declare: $($extra -join ", ")" }
                if (-not (Get-Help $command.Name).Synopsis -or (Get-Help $command.Name).Synopsis -match $command.Name) { "$($command.Name) has no synopsis" }
            }
            (Get-Command -Module Tarvenic.Quillet).Count'
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[-1] | Should -Be $commands.Count
        $r.Output | Select-Object -SkipLast 1 | Should -BeNullOrEmpty
    }

    It 'every example of <_> runs as written in a scratch folder, with checksum files named .qsum' -ForEach @(
        'Calculate-Checksum', 'Print-Data', 'Store-Data', 'Load-Data', 'Get-Items', 'Print-Items', 'Compare-Data', 'Print-Differences',
        'Export-ChangeReport'
    ) {
        $r = Invoke-Quillet $session '@((Get-Help $command).examples.example) | ForEach-Object { $_.code -replace "(?m)^PS> ", "" }' -Variables @{ command = $_ }
        $r.Output.Count | Should -BeGreaterThan 0
        $n = 0
        foreach ($code in $r.Output) {
            # wine's cryptography makes no signing key: the examples that sign run on Linux
            # and on Windows itself.
            if ($IsWindows -and $code -match '-Certificate' -and (Test-Path 'HKCU:\Software\Wine')) { continue }
            # ~ is the scratch folder: ~/data a small tree, ~/data.qsum its snapshot from
            # before a change, so a comparison finds something.
            $scratch = New-Tree "$TestDrive/$_-$((++$n))" @{
                'data/a.txt' = 'alpha'; 'data/[draft].txt' = 'draft'; 'data/sub/b.bin' = 'beta'; 'data/node_modules/m.js' = 'm'
            }
            $setup = Invoke-Quillet $session '
                (Get-PSProvider FileSystem).Home = $scratch
                Store-Data (Calculate-Checksum ~/data) ~/data.qsum
                Set-Content ~/data/a.txt "changed"; Set-Content ~/data/new.txt "new"' -Location $scratch -Variables @{ scratch = $scratch }
            $setup.Errors | Should -BeNullOrEmpty
            $run = Invoke-Quillet $session $code -Location $scratch
            $run.Errors | Should -BeNullOrEmpty -Because $code
            [regex]::Matches($code, '~/[\w.-]+\.(\w+)\b').ForEach({ $_.Groups[1].Value }) | Where-Object { $_ -notin 'qsum', 'txt', 'csv', 'html' } |
                Should -BeNullOrEmpty -Because "checksum files are named .qsum: $code"
        }
        $null = Invoke-Quillet $session '(Get-PSProvider FileSystem).Home = $HOME'
    }
}

Describe 'help syntax and the about topic' {
    It 'shows every switch of every command as [-Name] in its syntax, never with a value' {
        $r = Invoke-Quillet $session '
            foreach ($command in Get-Command -Module Tarvenic.Quillet) {
                $syntax = (Get-Help $command.Name).syntax | Out-String -Width 1000
                if ($syntax -match "<SwitchParameter>") { "$($command.Name) shows a switch with a value" }
                foreach ($switch in $command.Parameters.Values | Where-Object { $_.SwitchParameter -and $_.Name -notin [System.Management.Automation.PSCmdlet]::CommonParameters }) {
                    if ($syntax -notmatch "\[-$($switch.Name)\]") { "$($command.Name) -$($switch.Name) is not shown as [-$($switch.Name)]" }
                }
            }'
        $r.Errors | Should -BeNullOrEmpty
        $r.Output | Should -BeNullOrEmpty
    }

    It 'Get-Help about_Tarvenic.Quillet finds the topic, which names every command' {
        $r = Invoke-Quillet $session '
            @(Get-Help about_Tarvenic* | ForEach-Object Name)
            Get-Help about_Tarvenic.Quillet | Out-String'
        $r.Errors | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be 'about_Tarvenic.Quillet'
        $topic = $r.Output[1]
        $topic | Should -Match 'TOPIC\s+about_Tarvenic\.Quillet'
        foreach ($word in $commands + '-Enumerate', '-Reference', 'MovedFrom', 'seal', 'Invoke-Command', '0x5') {
            $topic | Should -Match ([regex]::Escape($word))
        }
    }
}

Describe 'format views' {
    It 'shows <Type> records as a table with German headings' -ForEach @(
        @{ Type = 'ChecksumItem'; Script = '$i = [Quillet.ChecksumItem]::new(); $i.Path = "/d/a"; $i.ChecksumType = "c"; $i.Size = 5; $i.Checksum = [uint32[]]@(0xA1B2C3D); $i'; Expected = '0a1b2c3d', 'Pfad', '/d/a' }
        @{ Type = 'ChecksumItem'; Script = '$i = [Quillet.ChecksumItem]::new(); $i.Path = "/d/s"; $i.ChecksumType = "m"; $i.Metadata = "Posix"; $i.Mode = 0x89ED; $i.Uid = 3999999; $i.Gid = 3999998; $i'; Expected = 'UnixMode', 'User', 'Group', '-rwsr-xr-x', '3999999', '3999998', '/d/s' }
        @{ Type = 'DifferenceItem'; Script = '$i = [Quillet.DifferenceItem]::new(); $i.Path = "/d/neu"; $i.Type = "+"; $i'; Expected = 'Pfad', '/d/neu', 'neu' }
        @{ Type = 'DifferenceItem'; Script = '$i = [Quillet.DifferenceItem]::new(); $i.Path = "/d/x"; $i.Type = "*"; $i.Changes = "Size, Checksum"; $j = [Quillet.DifferenceItem]::new(); $j.Path = "/d/b"; $j.Type = "+"; $j.MovedFrom = "/d/a"; $i, $j'; Expected = 'Änderungen', 'Size, Checksum', '/d/x', 'Verschoben', 'von /d/a' }
    ) {
        $r = Invoke-Quillet $session "$Script | Format-Table | Out-String -Width 200"
        foreach ($text in $Expected) { $r.Output[0] | Should -Match ([regex]::Escape($text)) }
    }
}
