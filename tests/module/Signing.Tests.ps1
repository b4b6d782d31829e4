# Signed checksum files: Store-Data -Certificate signs, Load-Data checks every signed
# file and refuses with -Signer and -RequireSeal what it must; a signed snapshot keeps
# its signer through Export-Clixml and a job. The certificates are made here with
# CertificateRequest and taken from a PFX file, as on a machine without a certificate
# store; the same tests run in the pwsh for Windows. Under wine, whose cryptography
# (CNG) makes no RSA or ECDSA key, imports no public key and crashes signing with a
# key from a PFX, only the tests that need no signature run.
BeforeDiscovery {
    $noKeys = $IsWindows -and (Test-Path 'HKCU:\Software\Wine')
}

BeforeAll {
    $noKeys = $IsWindows -and (Test-Path 'HKCU:\Software\Wine')
    . (Join-Path $PSScriptRoot 'TestHelpers.ps1')
    $session = New-QuilletSession
    if (-not ('QuilletTest.Crc32C' -as [type])) {
        # The seal's CRC-32C (Castagnoli, reflected, initial and final XOR 0xFFFFFFFF),
        # computed here, not by the module, to reseal a changed file.
        Add-Type -TypeDefinition '
            namespace QuilletTest {
                public static class Crc32C {
                    public static uint Of(byte[] data, int count) {
                        uint crc = 0xFFFFFFFF;
                        for (int i = 0; i < count; i++) {
                            crc ^= data[i];
                            for (int k = 0; k < 8; k++) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78 : crc >> 1;
                        }
                        return ~crc;
                    }
                    // Sets the trailer of a sealed file to its bytes: length and CRC.
                    public static byte[] Reseal(byte[] file) {
                        System.BitConverter.GetBytes((ulong)(file.Length - 20)).CopyTo(file, file.Length - 12);
                        System.BitConverter.GetBytes(Of(file, file.Length - 4)).CopyTo(file, file.Length - 4);
                        return file;
                    }
                }
            }'
    }
    $work = ConvertTo-TestText ([System.IO.Directory]::CreateDirectory("$TestDrive/signing").FullName)
    $null = New-Tree "$work/d" @{ 'a.txt' = '123456789'; 'sub' = $null; 'sub/b.txt' = 'abc' }
    $null = New-Tree "$work/e" @{ 'other.txt' = 'other' }

    # A self-signed certificate with its private key, by way of a PFX file.
    function New-TestCertificate([string] $Name, [string] $Key) {
        $now = [DateTimeOffset]::Now
        $request = switch -Wildcard ($Key) {
            'RSA*' {
                $rsa = [System.Security.Cryptography.RSA]::Create([int]$Key.Substring(3))
                [System.Security.Cryptography.X509Certificates.CertificateRequest]::new("CN=$Name", $rsa, 'SHA256', [System.Security.Cryptography.RSASignaturePadding]::Pkcs1)
            }
            'P-*' {
                $curve = [System.Security.Cryptography.ECCurve]::CreateFromFriendlyName('nistP' + $Key.Substring(2))
                [System.Security.Cryptography.X509Certificates.CertificateRequest]::new("CN=$Name", [System.Security.Cryptography.ECDsa]::Create($curve), 'SHA256')
            }
        }
        $made = $request.CreateSelfSigned($now.AddDays(-1), $now.AddDays(30))
        $pfx = "$work/$Name.pfx"
        [System.IO.File]::WriteAllBytes($pfx, $made.Export('Pfx', 'pw'))
        [System.Security.Cryptography.X509Certificates.X509CertificateLoader]::LoadPkcs12FromFile($pfx, 'pw', 'EphemeralKeySet')
    }
    # A certificate without its key, made once for these tests, for what needs no signature.
    $hostCheck = [System.Security.Cryptography.X509Certificates.X509CertificateLoader]::LoadCertificate([Convert]::FromBase64String(
            'MIIBMDCB16ADAgECAgkA+wDnXel8k0cwCgYIKoZIzj0EAwIwHTEbMBkGA1UEAxMSUXVpbGxldCBIb3N0IENoZWNrMCAXDTI2MDEwMTAwMDAwMFoYDzIxMjYwMTAxMDAwMDAwWjAdMRswGQYDVQQDExJRdWlsbGV0IEhvc3QgQ2hlY2swWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARXk6s5BmN8hh9/ZlJlCsWLZJxEATu8JLuEBk144k6LSXmZsn2+QQvYKT3gtYuY99fwDo8eJ9CW5ALOndSYD79xMAoGCCqGSM49BAMCA0gAMEUCIQCnr/BTGubCHY2l4c6RT/F1U9LPSTB7em3PtUaxEv5U/AIgC9VCi3oCCrNN2+7hCEXHaaKlCPRl+5p4iF2eQmZ4U6Y='))
    $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) plain.qcs
        Store-Data (Calculate-Checksum d) unsealed.qcs -NoSeal' -Location $work
    $r.Messages | Should -BeNullOrEmpty
    if (-not $noKeys) {
        $certificates = @{
            'RSA 2048'    = New-TestCertificate 'Quillet RSA' 'RSA2048'
            'ECDSA P-256' = New-TestCertificate 'Quillet P256' 'P-256'
            'ECDSA P-384' = New-TestCertificate 'Quillet P384' 'P-384'
        }
        $admin = $certificates['RSA 2048']
        $stranger = New-TestCertificate 'Stranger' 'P-256'
        $weak = New-TestCertificate 'Weak' 'RSA1024'
        # The certificate alone, as a host holds it: a .cer file and an object without the key.
        [System.IO.File]::WriteAllBytes("$work/admin.cer", $admin.RawData)
        $adminPublic = [System.Security.Cryptography.X509Certificates.X509CertificateLoader]::LoadCertificate($admin.RawData)
        $signed = "$work/signed.qcs"
        $r = Invoke-Quillet $session 'Store-Data (Calculate-Checksum d) signed.qcs -Certificate $admin
            Store-Data (Calculate-Checksum e) other-signed.qcs -Certificate $admin' -Location $work -Variables @{ admin = $admin }
        $r.Messages | Should -BeNullOrEmpty
    }
    # Where the signature section of a signed file starts.
    function Get-SectionStart([byte[]] $File) {
        $marker = [System.Text.Encoding]::ASCII.GetBytes('QSIGNATR')
        for ($i = $File.Length - 28; $i -ge 0; $i--) {
            if ([System.Linq.Enumerable]::SequenceEqual([byte[]]$File[$i..($i + 7)], $marker)) { return $i }
        }
        throw 'no signature section'
    }
}

AfterAll {
    Close-QuilletSession $session
}

Describe 'signed checksum files' {
    It 'a file signed with <_> loads with and without -Signer, with its signer, signing time and digest' -ForEach 'RSA 2048', 'ECDSA P-256', 'ECDSA P-384' -Skip:$noKeys {
        $certificate = $certificates[$_]
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d
            Store-Data $s mine.qcs -Certificate $certificate -Force
            $plain = Load-Data mine.qcs
            $plain.Signer.Thumbprint
            $plain.SignedAt
            $plain.Digest
            (Get-FileHash mine.qcs -Algorithm SHA256).Hash
            (Load-Data mine.qcs -Signer $stranger, $certificate).Signer.Thumbprint
            (Load-Data mine.qcs -Signer admin.cer, $certificate -RequireSeal).EntryCount
            (Compare-Data $s $plain).Count
            ($plain | Format-Table | Out-String -Width 200)' -Location $work -Variables @{ certificate = $certificate; stranger = $stranger }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -Be $certificate.Thumbprint
        $r.Output[1] | Should -BeGreaterThan ([DateTime]::Now.AddMinutes(-10))
        $r.Output[1] | Should -BeLessThan ([DateTime]::Now.AddMinutes(1))
        $r.Output[2] | Should -Match '^[0-9A-F]{64}$'
        $r.Output[2] | Should -BeExactly $r.Output[3]
        $r.Output[4] | Should -Be $certificate.Thumbprint
        $r.Output[5] | Should -Be 3
        $r.Output[6] | Should -Be 0
        $r.Output[7] | Should -Match ([regex]::Escape($r.Output[2].Substring(0, 12)))
        $r.Output[7] | Should -Match $certificate.GetNameInfo('SimpleName', $false)
    }

    It 'an unsigned file loads as before, and a scan''s digest is that of the file Store-Data writes' {
        $r = Invoke-Quillet $session '
            $s = Calculate-Checksum d
            $s.Digest
            Store-Data $s scan.qcs -Force
            (Get-FileHash scan.qcs -Algorithm SHA256).Hash
            $l = Load-Data plain.qcs -RequireSeal
            $null -eq $l.Signer; $null -eq $l.SignedAt
            (Load-Data unsealed.qcs).Digest -eq (Get-FileHash unsealed.qcs -Algorithm SHA256).Hash' -Location $work
        $r.Messages | Should -BeNullOrEmpty
        $r.Output[0] | Should -BeExactly $r.Output[1]
        $r.Output[2..4] | Should -Be $true, $true, $true
    }

    It 'a loaded signed snapshot stored again without -Certificate is unsigned, and signed again with it' -Skip:$noKeys {
        $r = Invoke-Quillet $session '
            $l = Load-Data signed.qcs
            Store-Data $l again.qcs -Force
            $null -eq (Load-Data again.qcs).Signer
            Store-Data $l resigned.qcs -Certificate $stranger -Force
            (Load-Data resigned.qcs -Signer $stranger).Signer.Subject' -Location $work -Variables @{ stranger = $stranger }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -Be $true, 'CN=Stranger'
        # The same bytes up to where the signature was, sealed again.
        $file = [System.IO.File]::ReadAllBytes($signed)
        $unsigned = [byte[]]($file[0..((Get-SectionStart $file) - 1)] + [byte[]]::new(20))
        [System.Text.Encoding]::ASCII.GetBytes('QSEALC32').CopyTo($unsigned, $unsigned.Length - 20)
        [System.IO.File]::ReadAllBytes("$work/again.qcs") | Should -Be ([QuilletTest.Crc32C]::Reseal($unsigned))
    }

    It 'refuses <Case>' -ForEach @(
        @{ Case = 'a changed root path with the seal recomputed'; Make = { param($f) $f[10] = $f[10] -bxor 0x10; $f }; Id = 'SignatureInvalid'; Signer = $false }
        @{ Case = 'a changed signing time'; Make = { param($f) $at = (Get-SectionStart $f) + 24; $f[$at] = $f[$at] -bxor 1; $f }; Id = 'SignatureInvalid'; Signer = $false }
        @{ Case = 'a changed signature'; Make = { param($f) $f[$f.Length - 30] = $f[$f.Length - 30] -bxor 1; $f }; Id = 'SignatureInvalid'; Signer = $false }
        @{ Case = 'the signature section of another file'
            Make = { param($f) $o = [System.IO.File]::ReadAllBytes("$work/other-signed.qcs"); [byte[]]($f[0..((Get-SectionStart $f) - 1)] + $o[(Get-SectionStart $o)..($o.Length - 1)]) }
            Id = 'SignatureInvalid'; Signer = $false }
        @{ Case = 'a stripped signature under -Signer'; Make = { param($f) [byte[]]($f[0..((Get-SectionStart $f) - 1)] + $f[($f.Length - 20)..($f.Length - 1)]) }; Id = 'NotSigned'; Signer = $true }
        @{ Case = 'a file signed by a certificate not in -Signer'; Make = { param($f) $f }; Id = 'SignerNotAccepted'; Signer = $true; Accepted = 'stranger' }
    ) -Skip:$noKeys {
        $file = [QuilletTest.Crc32C]::Reseal((& $Make ([System.IO.File]::ReadAllBytes($signed))))
        [System.IO.File]::WriteAllBytes("$work/bad.qcs", $file)
        $accepted = if ($Accepted) { $stranger } else { $adminPublic }
        $r = Invoke-Quillet $session 'if ($signer) { Load-Data bad.qcs -Signer $accepted } else { Load-Data bad.qcs }' -Location $work -Variables @{ signer = $Signer; accepted = $accepted }
        $r.Output | Should -BeNullOrEmpty
        $r.Errors | Should -HaveCount 1
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike "$Id,*"
        $r.Errors[0].CategoryInfo.Category | Should -Be 'SecurityError'
        $r.Errors[0].TargetObject | Should -Be "$work/bad.qcs"
    }

    It 'refuses <Case>, with or without a private key at hand' -ForEach @(
        @{ Case = 'an unsigned file under -Signer'; Script = 'Load-Data plain.qcs -Signer $hostCheck'; Id = 'NotSigned' }
        @{ Case = 'an unsealed file under -Signer'; Script = 'Load-Data unsealed.qcs -Signer $hostCheck'; Id = 'NotSealed' }
        @{ Case = 'an unsealed file under -RequireSeal'; Script = 'Load-Data unsealed.qcs -RequireSeal'; Id = 'NotSealed' }
        @{ Case = 'a certificate file that is not there'; Script = 'Load-Data plain.qcs -Signer ./missing.cer'; Id = 'ParameterArgumentTransformationError' }
    ) {
        $r = Invoke-Quillet $session $Script -Location $work -Variables @{ hostCheck = $hostCheck }
        $r.Output | Should -BeNullOrEmpty
        $r.Errors | Should -HaveCount 1
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike "$Id,*"
    }

    It 'a signed file changed at any byte and resealed is refused under -Signer, and never loads as signed without it' -Skip:$noKeys {
        # Without -Signer a change that makes the section no signature (its marker) leaves
        # an unsigned file, as a stripped signature does; -Signer refuses that too.
        $r = Invoke-Quillet $session '
            $file = [System.IO.File]::ReadAllBytes("$PWD/signed.qcs")
            $signedAnyway = @(); $accepted = @()
            for ($at = 0; $at -lt $file.Length - 20; $at++) {
                $bad = [byte[]]$file.Clone()
                $bad[$at] = $bad[$at] -bxor 0x41
                [System.IO.File]::WriteAllBytes("$PWD/flip.qcs", [QuilletTest.Crc32C]::Reseal($bad))
                $l = Load-Data flip.qcs -ErrorAction SilentlyContinue
                if ($l.Signer) { $signedAnyway += $at }
                if (Load-Data flip.qcs -Signer $admin -ErrorAction SilentlyContinue) { $accepted += $at }
            }
            "signed: $signedAnyway"
            "accepted: $accepted"' -Location $work -Variables @{ admin = $adminPublic }
        $r.Output | Should -Be 'signed: ', 'accepted: '
    }

    It 'Store-Data refuses <Case> and writes nothing' -ForEach @(
        @{ Case = 'a certificate without its private key'; Certificate = 'public'; Id = 'CertificateWithoutKey' }
        @{ Case = 'an RSA key of 1024 bits'; Certificate = 'weak'; Id = 'CertificateKeyUnsupported' }
        @{ Case = '-Certificate with -NoSeal'; Certificate = 'noseal'; Id = 'AmbiguousParameterSet' }
    ) -Skip:$noKeys {
        $given = @{ public = $adminPublic; weak = $weak; noseal = $admin }[$Certificate]
        $r = Invoke-Quillet $session 'if ($noSeal) { Store-Data (Calculate-Checksum d) refused.qcs -Certificate $given -NoSeal } else { Store-Data (Calculate-Checksum d) refused.qcs -Certificate $given }' -Location $work -Variables @{ given = $given; noSeal = $Certificate -eq 'noseal' }
        $r.Errors | Should -HaveCount 1
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike "$Id,*"
        "$work/refused.qcs" | Should -Not -Exist
    }

    It 'a signed snapshot keeps its signer through Export-Clixml and feeds -Reference; a damaged signature there is refused' -Skip:$noKeys {
        $r = Invoke-Quillet $session '
            $l = Load-Data signed.qcs -Signer $admin
            $l | Export-Clixml signed.xml
            $back = Import-Clixml signed.xml
            $back.Signer.Thumbprint
            $back.Digest -eq $l.Digest
            $back.SignedAt -eq $l.SignedAt
            (Calculate-Checksum d -Reference $back | Compare-Data $l).Count
            $xml = [System.IO.File]::ReadAllText("$PWD/signed.xml")
            $match = [regex]::Match($xml, "<BA N=""ChecksumFile"">([^<]*)</BA>")
            $bytes = [Convert]::FromBase64String($match.Groups[1].Value)
            $bytes[$bytes.Length - 30] = $bytes[$bytes.Length - 30] -bxor 1
            $xml = $xml.Replace($match.Groups[1].Value, [Convert]::ToBase64String([QuilletTest.Crc32C]::Reseal($bytes)))
            [System.IO.File]::WriteAllText("$PWD/damaged.xml", $xml)
            $damaged = Import-Clixml damaged.xml
            $null -eq $damaged.Signer
            Print-Data $damaged' -Location $work -Variables @{ admin = $admin }
        $r.Output[0..4] | Should -Be $admin.Thumbprint, $true, $true, 0, $true
        $r.Errors | Should -HaveCount 1
        $r.Errors[0].FullyQualifiedErrorId | Should -BeLike 'SignatureInvalid,*'
    }

    # Skipped on Windows: the test pwsh under wine does not serve background jobs (pwsh -s).
    It 'a signed snapshot keeps its signer through a job' -Skip:$IsWindows {
        $r = Invoke-Quillet $session '
            $module = $env:QUILLET_MODULE
            $job = Start-Job { Import-Module $using:module -DisableNameChecking; Load-Data $using:work/signed.qcs }
            $got = $job | Receive-Job -Wait -AutoRemoveJob
            $got.GetType().FullName
            $got.Signer.Thumbprint
            $got.Digest -eq (Get-FileHash signed.qcs).Hash' -Location $work -Variables @{ work = $work }
        $r.Messages | Should -BeNullOrEmpty
        $r.Output | Should -Be 'Quillet.ChecksumData', $admin.Thumbprint, $true
    }
}
