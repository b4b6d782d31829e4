# The README's examples, so that none can rot: every ```powershell block runs, in the
# order of the README, in one session whose ~ is a scratch folder with a small tree in
# ~/data. A block with the line "<!-- not run: reason -->" right above it is skipped
# with that reason; where a later block uses what a skipped one makes, the setup here
# stands in for it ($now: the fleet's snapshots, as if from the hosts web1 and web2;
# ~/keys: the admin's key and certificate, which the admin would bring).
BeforeDiscovery {
    $lines = Get-Content -LiteralPath (Join-Path $PSScriptRoot '../../README.md')
    $blocks = [System.Collections.Generic.List[hashtable]]::new()
    for ($i = 0; $i -lt $lines.Count; $i++) {
        if ($lines[$i] -notmatch '^```powershell\s*$') { continue }
        $start = $i
        $reason = if ($i -gt 0 -and $lines[$i - 1] -match '^<!--\s*not run:\s*(.*?)\s*-->\s*$') { $Matches[1] }
        $code = [System.Collections.Generic.List[string]]::new()
        for ($i++; $i -lt $lines.Count -and $lines[$i] -notmatch '^```\s*$'; $i++) { $code.Add($lines[$i]) }
        $first = @($code | Where-Object { $_ -notmatch '^\s*(#|$)' })[0]
        $blocks.Add(@{
                Line = $start + 1; Code = $code -join "`n"; Reason = $reason
                Title = if ($first.Length -gt 60) { $first.Substring(0, 57) + '...' } else { $first }
            })
    }
}

BeforeAll {
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession

    $readme = Get-Content -Raw -LiteralPath (Join-Path $PSScriptRoot '../../README.md')
    # The block of the README that holds a text.
    function Get-ReadmeBlock([string] $Holding) {
        $found = [regex]::Matches($readme, '(?ms)^```powershell\s*\n(.*?)^```') | ForEach-Object { $_.Groups[1].Value } |
            Where-Object { $_.Contains($Holding) }
        @($found).Count | Should -Be 1 -Because "one README block holds '$Holding'"
        $found
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'the README''s examples' {
    BeforeAll {
        $scratch = New-Tree "$TestDrive/home" @{
            'data/a.txt' = 'alpha'; 'data/b.txt' = 'beta'; 'data/sub/c.bin' = 'gamma'; 'data/node_modules/m.js' = 'm'; 'data/build/cache/x.o' = 'o'
        }
        $setup = Invoke-Quillet $session '
            (Get-PSProvider FileSystem).Home = $scratch
            Store-Data (Calculate-Checksum ~/data) ~/yesterday.qsum
            Set-Content ~/data/a.txt "changed"
            Move-Item ~/data/b.txt ~/data/sub/b.txt
            $now = "web1", "web2" | ForEach-Object { Calculate-Checksum ~/data | Add-Member -PassThru PSComputerName $_ }
            # The key and certificate of the signed-baseline example (the cryptography of
            # wine makes no key: there those blocks are skipped).
            $null = New-Item -ItemType Directory ~/keys
            if (-not ($IsWindows -and (Test-Path "HKCU:\Software\Wine"))) {
                $key = [System.Security.Cryptography.RSA]::Create(2048)
                $request = [System.Security.Cryptography.X509Certificates.CertificateRequest]::new("CN=admin",
                    $key, "SHA256", [System.Security.Cryptography.RSASignaturePadding]::Pkcs1)
                $certificate = $request.CreateSelfSigned([DateTimeOffset]::Now.AddDays(-1), [DateTimeOffset]::Now.AddDays(1))
                [System.IO.File]::WriteAllBytes("$scratch/keys/admin.pfx", $certificate.Export("Pkcs12"))
                [System.IO.File]::WriteAllBytes("$scratch/keys/admin.cer", $certificate.Export("Cert"))
            }' `
            -Location $scratch -Variables @{ scratch = $scratch }
        $setup.Errors | Should -BeNullOrEmpty
    }

    AfterAll {
        $null = Invoke-Quillet $session '(Get-PSProvider FileSystem).Home = $HOME'
    }

    It 'line <Line>: <Title>' -ForEach $blocks {
        if ($Reason) {
            Set-ItResult -Skipped -Because $Reason
            return
        }
        if ($IsWindows -and $Code -match '~/keys/' -and (Test-Path 'HKCU:\Software\Wine')) {
            Set-ItResult -Skipped -Because "wine's cryptography makes no signing key"
            return
        }
        $r = Invoke-Quillet $session $Code -Location $scratch
        $r.Errors | Should -BeNullOrEmpty -Because $Code
    }
}

Describe 'the README''s fleet example' {
    It 'gives one row per host and changed file, and groups the hosts by path' {
        $app = New-Tree "$TestDrive/fleet/app" @{ 'a.txt' = 'alpha'; 'b.txt' = 'beta' }
        $r = Invoke-Quillet $session "
            function Get-Now([string[]] `$Hosts) { `$Hosts | ForEach-Object { Calculate-Checksum app | Add-Member -PassThru PSComputerName `$_ } }
            `$now = Get-Now web1, web2
            $(Get-ReadmeBlock 'New-Item -ItemType Directory -Force baseline')
            Set-Content app/a.txt changed
            `$now = @(Get-Now web2)
            Set-Content app/new.txt new
            `$now += Get-Now web1
            . {
                $(Get-ReadmeBlock 'Changes = $_.Changes')
            } | Where-Object { `$null -ne `$_.Hosts } | ForEach-Object { `"`$(`$_.Count) `$(Split-Path -Leaf `$_.Name) `$(`$_.Hosts)`" }
            '---'
            `$drift | Sort-Object Host, Path | ForEach-Object { `"`$(`$_.Host) `$(`$_.Type) `$(`$_.Changes) `$(Split-Path -Leaf `$_.Path)`" }" `
            -Location "$TestDrive/fleet"
        $r.Errors | Should -BeNullOrEmpty
        $split = $r.Output.IndexOf('---')
        $r.Output[0..($split - 1)] | Should -Be '2 a.txt web1, web2', '1 new.txt web1'
        $r.Output[($split + 1)..($r.Output.Count - 1)] |
            Should -Be 'web1 * Size, Checksum a.txt', 'web1 + None new.txt', 'web2 * Size, Checksum a.txt'
    }
}
